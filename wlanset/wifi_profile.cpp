// The tool's layer over the Native Wi-Fi API, bound at run time from the
// system folder: current profile, profile XML, key and SSID, new profiles and
// connections.
#include "wifi_profile.h"

#include <wlanapi.h>

#include <pugixml.hpp>

#include <cctype>
#include <cstring>
#include <string>

#include "text_convert.h"
#include "wifi_key_text.h"

bool g_bProtectPassword = false;
HMODULE g_hWlanDll = nullptr;

namespace {

void Trace(const char* text) { OutputDebugStringA(text); }

using PfnOpen = DWORD(WINAPI*)(DWORD, PVOID, PDWORD, PHANDLE);
using PfnClose = DWORD(WINAPI*)(HANDLE, PVOID);
using PfnFree = VOID(WINAPI*)(PVOID);
using PfnEnum = DWORD(WINAPI*)(HANDLE, PVOID, PWLAN_INTERFACE_INFO_LIST*);
using PfnGetProfile = DWORD(WINAPI*)(HANDLE, const GUID*, LPCWSTR, PVOID, LPWSTR*, DWORD*, DWORD*);
using PfnQuery = DWORD(WINAPI*)(HANDLE, const GUID*, WLAN_INTF_OPCODE, PVOID, PDWORD, PVOID*,
                                PWLAN_OPCODE_VALUE_TYPE);
using PfnDisconnect = DWORD(WINAPI*)(HANDLE, const GUID*, PVOID);
using PfnConnect = DWORD(WINAPI*)(HANDLE, const GUID*, const PWLAN_CONNECTION_PARAMETERS, PVOID);
using PfnSetProfile = DWORD(WINAPI*)(HANDLE, const GUID*, DWORD, LPCWSTR, LPCWSTR, BOOL, PVOID, DWORD*);

struct WlanFunctions {
  PfnOpen open = nullptr;
  PfnClose close = nullptr;
  PfnFree free = nullptr;
  PfnEnum enumerate = nullptr;
  PfnGetProfile getProfile = nullptr;
  PfnQuery query = nullptr;
  PfnDisconnect disconnect = nullptr;
  PfnConnect connect = nullptr;
  PfnSetProfile setProfile = nullptr;
  bool missing = false;  // a required function is absent: every call answers empty
};

WlanFunctions g_fn;

template <class T>
void Bind(T* slot, const char* name) {
  *slot = reinterpret_cast<T>(GetProcAddress(g_hWlanDll, name));
}

// Loads "wlanapi.dll" from the system folder (never a file beside the tool).
const WlanFunctions* Functions() {
  if (!g_hWlanDll) {
    WCHAR path[MAX_PATH];
    UINT n = GetSystemDirectoryW(path, MAX_PATH);
    std::u16string full = n && n < MAX_PATH ? std::u16string(path, n) + u"\\wlanapi.dll" : std::u16string();
    g_hWlanDll = full.empty() ? nullptr : LoadLibraryW(full.c_str());
    if (!g_hWlanDll) {
      Trace("LoadLibrary(wlanapi.dll) = NULL");
      return nullptr;
    }
    g_fn = WlanFunctions();
    Bind(&g_fn.open, "WlanOpenHandle");
    Bind(&g_fn.close, "WlanCloseHandle");
    Bind(&g_fn.free, "WlanFreeMemory");
    Bind(&g_fn.enumerate, "WlanEnumInterfaces");
    Bind(&g_fn.getProfile, "WlanGetProfile");
    Bind(&g_fn.query, "WlanQueryInterface");
    Bind(&g_fn.disconnect, "WlanDisconnect");
    Bind(&g_fn.connect, "WlanConnect");
    Bind(&g_fn.setProfile, "WlanSetProfile");
    g_fn.missing = !g_fn.open || !g_fn.close || !g_fn.free || !g_fn.enumerate || !g_fn.getProfile || !g_fn.query;
    if (g_fn.missing) Trace("GetProcAddress(g_hWlanDll, WlanOpenHandle) = NULL");
  }
  return g_fn.missing ? nullptr : &g_fn;
}

// One client handle and the interface list for the length of one operation.
class Session {
 public:
  Session() : fn_(Functions()) {
    if (!fn_) return;
    DWORD version = 0;
    if (fn_->open(2, nullptr, &version, &client_) != ERROR_SUCCESS || !client_) {
      client_ = nullptr;
      openFailed_ = true;
      return;
    }
    if (fn_->enumerate(client_, nullptr, &list_) != ERROR_SUCCESS) list_ = nullptr;
  }
  ~Session() {
    if (list_) fn_->free(list_);
    if (client_) fn_->close(client_, nullptr);
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  const WlanFunctions* fn() const { return fn_; }
  HANDLE client() const { return client_; }
  bool openFailed() const { return openFailed_; }
  PWLAN_INTERFACE_INFO_LIST list() const { return list_; }
  DWORD count() const { return list_ ? list_->dwNumberOfItems : 0; }
  const WLAN_INTERFACE_INFO& at(DWORD i) const { return list_->InterfaceInfo[i]; }

 private:
  const WlanFunctions* fn_;
  HANDLE client_ = nullptr;
  bool openFailed_ = false;
  PWLAN_INTERFACE_INFO_LIST list_ = nullptr;
};

// The first element named `name` in document order under `node`.
pugi::xml_node FirstNamed(const pugi::xml_node& node, const char* name) {
  return node.find_node([name](const pugi::xml_node& n) { return strcmp(n.name(), name) == 0; });
}

bool ParseProfile(const std::u16string& xml, pugi::xml_document* doc) {
  if (xml.empty()) return false;
  std::string bytes = ToUtf8(xml);
  return static_cast<bool>(doc->load_buffer(bytes.data(), bytes.size(), pugi::parse_default, pugi::encoding_utf8));
}

}  // namespace

void FreeWlanLibrary() {
  if (g_hWlanDll) FreeLibrary(g_hWlanDll);
  g_hWlanDll = nullptr;
  g_fn = WlanFunctions();
}

std::u16string GetCurProfileName() {
  Session s;
  std::u16string name;
  if (!s.client() || !s.list()) return name;
  for (DWORD i = 0; i < s.count(); ++i) {
    if (s.at(i).isState != wlan_interface_state_connected) continue;
    DWORD size = 0;
    PVOID data = nullptr;
    if (s.fn()->query(s.client(), &s.at(i).InterfaceGuid, wlan_intf_opcode_current_connection, nullptr, &size, &data,
                      nullptr) != ERROR_SUCCESS ||
        !data)
      continue;
    auto* attributes = static_cast<PWLAN_CONNECTION_ATTRIBUTES>(data);
    attributes->strProfileName[WLAN_MAX_NAME_LENGTH - 1] = 0;
    name = attributes->strProfileName;
    s.fn()->free(data);
    std::string line = "Profile name used: " + ToUtf8(name) + "\n";
    Trace(line.c_str());
    break;
  }
  return name;
}

std::u16string GetProfileXml(const std::u16string& profileName) {
  Session s;
  std::u16string result;
  if (!s.client() || !s.list()) return result;
  for (DWORD i = 0; i < s.count(); ++i) {
    LPWSTR xml = nullptr;
    DWORD flags = WLAN_PROFILE_GET_PLAINTEXT_KEY, access = 0;
    if (s.fn()->getProfile(s.client(), &s.at(i).InterfaceGuid, profileName.c_str(), nullptr, &xml, &flags,
                           &access) == ERROR_SUCCESS &&
        xml) {
      result = xml;  // the last interface that knows the profile wins
    }
    if (xml) s.fn()->free(xml);
  }
  return result;
}

std::u16string GetProfileKey(const std::u16string& profileXml) {
  g_bProtectPassword = false;
  pugi::xml_document doc;
  if (!ParseProfile(profileXml, &doc)) return {};
  pugi::xml_node shared = FirstNamed(doc, "sharedKey");
  if (!shared) return {};
  std::string flag = shared.child("protected").child_value();
  for (char& c : flag) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  if (flag.find("TRUE") != std::string::npos) {
    Trace("g_bProtectPassword = TRUE , 密码被加密保护");
    g_bProtectPassword = true;
    return {};
  }
  return FromUtf8(shared.child("keyMaterial").child_value());
}

std::u16string GetProfileSsid(const std::u16string& profileXml) {
  pugi::xml_document doc;
  if (!ParseProfile(profileXml, &doc)) return {};
  pugi::xml_node ssid = FirstNamed(doc, "SSID");
  return ssid ? FromUtf8(ssid.child("name").child_value()) : std::u16string();
}

std::u16string WlanProfileName(const std::u16string& ssid) {
  std::u16string name = ssid;
  for (size_t i = 0; i < name.size(); ++i) {
    const char16_t c = name[i];
    const bool high = c >= 0xD800 && c < 0xDC00, low = c >= 0xDC00 && c < 0xE000;
    if (high && i + 1 < name.size() && name[i + 1] >= 0xDC00 && name[i + 1] < 0xE000) {
      ++i;  // a whole pair
      continue;
    }
    // A line end would not read back as itself either: the text's line ends
    // are written as carriage returns and read as line feeds.
    if ((c < 0x20 && c != u'\t') || c == 0xFFFE || c == 0xFFFF || high || low) name[i] = u'_';
  }
  return name;
}

std::u16string BuildWlanProfileXml(const std::u16string& ssid, const std::u16string& passphrase) {
  // The octets the network carries, two upper-case digits each: the hex
  // alone names the network.
  std::string hex;
  char two[3];
  for (unsigned char octet : ProfileSsidOctets(ssid)) snprintf(two, sizeof two, "%02X", octet), hex += two;
  // The names are text of the document: characters that XML cannot hold
  // (control bytes of a scanned name) would make it no document at all.
  std::string name = ToUtf8(WlanProfileName(ssid)), key = ToUtf8(passphrase);

  pugi::xml_document doc;
  pugi::xml_node decl = doc.append_child(pugi::node_declaration);
  decl.append_attribute("version") = "1.0";
  pugi::xml_node root = doc.append_child("WLANProfile");
  root.append_attribute("xmlns") = "http://www.microsoft.com/networking/WLAN/profile/v1";
  root.append_child("name").text() = name.c_str();
  pugi::xml_node id = root.append_child("SSIDConfig").append_child("SSID");
  id.append_child("hex").text() = hex.c_str();
  id.append_child("name").text() = name.c_str();
  root.append_child("connectionType").text() = "ESS";
  root.append_child("connectionMode").text() = "manual";
  pugi::xml_node security = root.append_child("MSM").append_child("security");
  pugi::xml_node auth = security.append_child("authEncryption");
  auth.append_child("authentication").text() = "WPA2PSK";
  auth.append_child("encryption").text() = "AES";
  auth.append_child("useOneX").text() = "false";
  pugi::xml_node shared = security.append_child("sharedKey");
  // A passphrase holds 8 to 63 characters; 64 hexadecimal digits are the
  // network's key itself, which the system takes only as a network key.
  shared.append_child("keyType").text() = IsWifiHexKey(passphrase) ? "networkKey" : "passPhrase";
  shared.append_child("protected").text() = "false";
  shared.append_child("keyMaterial").text() = key.c_str();

  struct Sink : pugi::xml_writer {
    std::string out;
    void write(const void* data, size_t size) override { out.append(static_cast<const char*>(data), size); }
  } sink;
  doc.save(sink, "\t", pugi::format_default, pugi::encoding_utf8);
  for (char& c : sink.out)
    if (c == '\n') c = '\r';
  for (char& c : key) c = 0;
  Trace("change new ssid profileXml\r\n");
  std::u16string text = FromUtf8(sink.out);
  for (char& c : sink.out) c = 0;
  return text;
}

int ConnectWlanProfile(const std::u16string& profileName, const std::u16string& profileXml) {
  Session s;
  if (!s.fn() || !s.client()) {
    Trace("g_pWlanOpenHandle != ERROR_SUCCESS\r\n");
    return 0;
  }
  if (!s.list()) {
    Trace("g_pWlanEnumInterfaces != ERROR_SUCCESS\r\n");
    return 0;
  }
  if (!s.count() || !s.fn()->connect || !s.fn()->disconnect || !s.fn()->setProfile) {
    Trace("g_pWlanConnect != ERROR_SUCCESS\r\n");
    return 0;
  }
  // One interface for all three steps: the connected one, else the first.
  DWORD use = 0;
  bool connected = false;
  for (DWORD i = 0; i < s.count(); ++i)
    if (s.at(i).isState == wlan_interface_state_connected) {
      use = i, connected = true;
      break;
    }
  const GUID* guid = &s.at(use).InterfaceGuid;
  if (connected) {
    if (s.fn()->disconnect(s.client(), guid, nullptr) != ERROR_SUCCESS) {
      Trace("g_pWlanDisconnect != ERROR_SUCCESS\r\n");
      return 0;
    }
    Trace("g_pWlanDisconnect SUCCESS\r\n");
    Sleep(1000);
  }
  if (!profileXml.empty()) {
    DWORD reason = 0;
    if (s.fn()->setProfile(s.client(), guid, 0, profileXml.c_str(), nullptr, TRUE, nullptr, &reason) !=
        ERROR_SUCCESS) {
      Trace("g_pWlanSetProfile != ERROR_SUCCESS\r\n");
      return 0;
    }
    Sleep(1000);
  }
  WLAN_CONNECTION_PARAMETERS params{};
  params.wlanConnectionMode = wlan_connection_mode_profile;
  params.strProfile = profileName.c_str();
  params.dot11BssType = dot11_BSS_type_infrastructure;
  params.dwFlags = WLAN_CONNECTION_HIDDEN_NETWORK;
  if (s.fn()->connect(s.client(), guid, &params, nullptr) != ERROR_SUCCESS) {
    Trace("g_pWlanConnect != ERROR_SUCCESS\r\n");
    return 0;
  }
  Trace("g_pWlanConnect SUCCESS\r\n");
  return 1;
}

int IsValidUtf8(const BYTE* bytes, size_t length, const char** reason, int* position) {
  struct Form {
    BYTE low, high;      // lead byte range
    int count;           // following bytes
    BYTE second[2];      // range of the 2nd byte
    const char* texts[4];  // missing bytes, bad 2nd, bad 3rd, bad 4th
  };
  static const Form kForms[] = {
      {0xC2, 0xDF, 1, {0x80, 0xBF},
       {"After a first byte between C2 and DF, expecting a 2nd byte.",
        "After a first byte between C2 and DF, expecting a 2nd byte between 80 and BF", nullptr, nullptr}},
      {0xE0, 0xE0, 2, {0xA0, 0xBF},
       {"After a first byte of E0, expecting two following bytes.",
        "After a first byte of E0, expecting a 2nd byte between A0 and BF.",
        "After a first byte of E0, expecting a 3nd byte between 80 and BF.", nullptr}},
      {0xE1, 0xEC, 2, {0x80, 0xBF},
       {"After a first byte between E1 and EC, expecting two following bytes.",
        "After a first byte between E1 and EC, expecting the 2nd byte between 80 and BF.",
        "After a first byte between E1 and EC, expecting the 3rd byte between 80 and BF.", nullptr}},
      {0xED, 0xED, 2, {0x80, 0x9F},
       {"After a first byte of ED, expecting two following bytes.",
        "After a first byte of ED, expecting 2nd byte between 80 and 9F.",
        "After a first byte of ED, expecting 3rd byte between 80 and BF.", nullptr}},
      {0xEE, 0xEF, 2, {0x80, 0xBF},
       {"After a first byte between EE and EF, two following bytes.",
        "After a first byte between EE and EF, expecting 2nd byte between 80 and BF.",
        "After a first byte between EE and EF, expecting 3rd byte between 80 and BF.", nullptr}},
      {0xF0, 0xF0, 3, {0x90, 0xBF},
       {"After a first byte of F0, expecting three following bytes.",
        "After a first byte of F0, expecting 2nd byte between 90 and BF.",
        "After a first byte of F0, expecting 3rd byte between 80 and BF.",
        "After a first byte of F0, expecting 4th byte between 80 and BF."}},
      {0xF1, 0xF3, 3, {0x80, 0xBF},
       {"After a first byte of F1, F2, or F3, expecting three following bytes.",
        "After a first byte of F1, F2, or F3, expecting a 2nd byte between 80 and BF.",
        "After a first byte of F1, F2, or F3, expecting a 3rd byte between 80 and BF.",
        "After a first byte of F1, F2, or F3, expecting a 4th byte between 80 and BF."}},
      {0xF4, 0xF4, 3, {0x80, 0x8F},
       {"After a first byte of F4, expecting three following bytes.",
        "After a first byte of F4, expecting 2nd byte between 80 and 8F.",
        "After a first byte of F4, expecting 3rd byte between 80 and BF.",
        "After a first byte of F4, expecting 4th byte between 80 and BF."}},
  };
  auto fail = [&](size_t at, const char* text, int pos) {
    if (reason) *reason = text;
    if (position) *position = pos;
    return static_cast<int>(at);
  };
  size_t i = 0;
  while (i < length) {
    BYTE lead = bytes[i];
    if (lead <= 0x7F) {
      ++i;
      continue;
    }
    const Form* form = nullptr;
    for (const Form& f : kForms)
      if (lead >= f.low && lead <= f.high) form = &f;
    if (!form) return fail(i, "Expecting bytes in the following ranges: 00..7F C2..F4.", 1);
    if (length - i - 1 < static_cast<size_t>(form->count)) return fail(i, form->texts[0], 1);
    for (int k = 1; k <= form->count; ++k) {
      BYTE b = bytes[i + static_cast<size_t>(k)];
      BYTE low = k == 1 ? form->second[0] : 0x80, high = k == 1 ? form->second[1] : 0xBF;
      if (b < low || b > high) return fail(i, form->texts[k], k + 1);
    }
    i += static_cast<size_t>(form->count) + 1;
  }
  if (reason) *reason = nullptr;
  if (position) *position = 0;
  return -1;
}
