// The wireless adapter and network scanner.
#include "scanner.h"

#include <objbase.h>
#include <wlanapi.h>
#include <wzcsapi.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "text_convert.h"

namespace {

// Lists the wireless adapters and the networks they see through one of three system interfaces.
// get_adapter_list tries the adapter steps in turn, moving on when one throws; a step that
// completes stores the matching network step in listNetworks_, so get_bss_list can run only after
// it. Each listing empties the shared adapters vector, while the network steps append to networks,
// so what was found before an exception stays there. The WZC and NDIS steps share
// ReadBssidRecords, whereas Native Wi-Fi fills its entries from typed structures.
constexpr DWORD kIoctlNdisuioQueryBinding = 0x12C80C;
constexpr DWORD kIoctlNdisuioBindWait = 0x12C810;
constexpr DWORD kIoctlNdisQueryGlobalStats = 0x170002;
constexpr DWORD kOidBssidListScan = 0x0D01011A;
constexpr DWORD kOidBssidList = 0x0D010217;
constexpr DWORD kNdisListBytes = 6200;
// Both the reply buffer's size and the upper limit on the byte count passed to ReadNdisBinding.
constexpr DWORD kBindingReplyBytes = 1044;
constexpr DWORD kDeviceAttributes = 0x40000080;  // normal, overlapped

// NDIS_WLAN_BSSID, byte offsets.
constexpr size_t kRecLength = 0, kRecMac = 4, kRecSsidLength = 12, kRecSsid = 16, kRecPrivacy = 48, kRecRssi = 52;
// A record of this size covers each fixed field: the SSID ends at 16 + 32 = 48 and the signal
// strength at 52 + 4 = 56. One length check therefore covers all the reads at these offsets.
constexpr size_t kRecMinimum = 64;
// The shortest BSSID list data a WZC query gives: a count and one record.
constexpr DWORD kWzcMinimumList = 68;

void Trace(const char* text) { OutputDebugStringA(text); }

// Copies the bytes because p need not be aligned for a 32-bit read. The value is taken in the
// machine's own byte order.
uint32_t Get32(const BYTE* p) {
  uint32_t v;
  memcpy(&v, p, 4);
  return v;
}

// A system library by its full path in the system folder.
HMODULE LoadSystemLibrary(const char16_t* file) {
  WCHAR folder[MAX_PATH];
  UINT n = GetSystemDirectoryW(folder, MAX_PATH);
  // On success the count excludes the terminator; when the buffer is too small it is the size
  // needed. A value of MAX_PATH or more therefore means that folder holds no usable path.
  if (!n || n >= MAX_PATH) return nullptr;
  // With a full path, the loader does not search the program's or the current folder for a file of
  // the same name.
  std::u16string path = std::u16string(folder, n) + u"\\" + file;
  return LoadLibraryW(path.c_str());
}

// Translates to the codes of WlanBssEntry::security: 0 becomes 1 (WEP), 1 becomes 0 (open) and the
// rest become 3.
int32_t WzcPrivacy(uint32_t privacy) { return privacy == 0 ? 1 : privacy == 1 ? 0 : 3; }
int32_t NdisPrivacy(uint32_t privacy) { return privacy == 0 ? 0 : privacy == 1 ? 3 : 1; }

// The target must hold 256 characters. A text of 300 characters is cut to 255 and the terminator
// goes into the last place.
void CopyBounded(WCHAR* out, const std::u16string& text) {
  size_t n = text.size() < 255 ? text.size() : 255;
  memcpy(out, text.data(), n * sizeof(WCHAR));
  out[n] = 0;
}

using PfnWzcEnum = DWORD(WINAPI*)(LPWSTR, PINTFS_KEY_TABLE);
using PfnWzcQuery = DWORD(WINAPI*)(LPWSTR, DWORD, PINTF_ENTRY, LPDWORD);
using PfnOpen = DWORD(WINAPI*)(DWORD, PVOID, PDWORD, PHANDLE);
using PfnClose = DWORD(WINAPI*)(HANDLE, PVOID);
using PfnFree = VOID(WINAPI*)(PVOID);
using PfnEnum = DWORD(WINAPI*)(HANDLE, PVOID, PWLAN_INTERFACE_INFO_LIST*);
using PfnAvailable = DWORD(WINAPI*)(HANDLE, const GUID*, DWORD, PVOID, PWLAN_AVAILABLE_NETWORK_LIST*);

}  // namespace

// The base class gets the raw format; the formatted text lives in message_, which what() returns.
// vsnprintf cuts a longer text to 511 characters and still terminates it. The arguments must match
// the format, as with printf.
wlanapi_exception::wlanapi_exception(const char* format, ...) : std::runtime_error(format) {
  va_list args;
  va_start(args, format);
  vsnprintf(message_, sizeof message_, format, args);
  va_end(args);
}

bool ReadBssidRecords(const BYTE* data, size_t size, uint32_t count, int32_t (*privacyToSecurity)(uint32_t),
                      std::vector<WlanBssEntry>* out) {
  size_t at = 0;
  for (uint32_t i = 0; i < count; ++i) {
    // The position never passes size, because each accepted length fits in what was left, so this
    // unsigned subtraction cannot wrap.
    if (size - at < kRecMinimum) return false;
    uint32_t length = Get32(data + at + kRecLength);
    // The lower limit also guarantees that the loop advances; a length of 0 would read the same
    // record again. With 200 bytes and a first record of 120, 80 remain, so a second record
    // claiming 90 is refused.
    if (length < kRecMinimum || length > size - at) return false;
    // A fresh entry starts zeroed, so the SSID stays terminated however few bytes are copied.
    WlanBssEntry e;
    memcpy(e.bssid, data + at + kRecMac, 6);
    // The SSID by its own length field, at most 32 bytes; a zero byte ends it.
    uint32_t ssidLength = Get32(data + at + kRecSsidLength);
    // A larger length would carry the copy past the 32-byte SSID field into the privacy value
    // behind it.
    if (ssidLength > 32) ssidLength = 32;
    for (uint32_t k = 0; k < ssidLength && data[at + kRecSsid + k]; ++k) e.ssid[k] = data[at + kRecSsid + k];
    // The field is signed but read as unsigned bits: 0xFFFFFFC4 becomes -60.
    e.rssi = static_cast<int32_t>(Get32(data + at + kRecRssi));
    e.security = privacyToSecurity(Get32(data + at + kRecPrivacy));
    out->push_back(e);
    // Records vary in length, so the step is the record's own length and not the 64-byte minimum.
    at += length;
  }
  return true;
}

// The reply begins with five 32-bit fields, 20 bytes in all. Those at 4 and 8 give the name's
// offset and byte length, those at 12 and 16 the description's; both offsets count from the start
// of the reply.
bool ReadNdisBinding(const BYTE* reply, size_t size, std::u16string* name, std::u16string* description) {
  if (size < 20) return false;
  auto text = [&](size_t offsetAt, size_t lengthAt, std::u16string* out) {
    uint32_t offset = Get32(reply + offsetAt), bytes = Get32(reply + lengthAt);
    // An offset below 20 would point into the header. The offset is compared with size first so
    // that size - offset cannot wrap: in a reply of 1044 bytes, offset 1000 allows 44 bytes but
    // not 46.
    if (bytes >= 1024 || bytes < 2 || offset < 20 || offset > size || bytes > size - offset) return false;
    out->assign(bytes / 2, u'\0');
    memcpy(out->data(), reply + offset, (bytes / 2) * 2);
    // The stated length may include a terminator or padding, so the text ends at the first zero
    // character.
    if (size_t nul = out->find(u'\0'); nul != std::u16string::npos) out->resize(nul);
    return !out->empty() && out->size() <= 255;
  };
  if (!text(4, 8, name)) return false;
  // "\DEVICE\" is eight characters long, so "\DEVICE\{GUID}" becomes "{GUID}", the form
  // NdisNetworks needs to build its device path. The search is case-sensitive, and a name without
  // the prefix stays whole.
  if (size_t at = name->find(u"\\DEVICE\\"); at != std::u16string::npos) name->erase(0, at + 8);
  // The description passes the same checks before the adapter is taken.
  if (!text(12, 16, description)) {
    name->clear();
    description->clear();
    return false;
  }
  // A name that was nothing but the prefix passed the check in text() and is empty only now.
  return !name->empty();
}

wlanapi::~wlanapi() {
  // WlanAdapters resolves the close function before it opens the handle, so an open client_ has
  // its wlanClose_.
  if (client_ && wlanClose_) reinterpret_cast<PfnClose>(wlanClose_)(client_, nullptr);
}

std::vector<WlanAdapterEntry>& wlanapi::get_adapter_list() {
  adapters.clear();
  // Once a method is chosen there is no falling back: an exception from it goes straight to the
  // caller.
  if (listAdapters_) {
    (this->*listAdapters_)();
    return adapters;
  }
  try {
    WzcAdapters();
  } catch (const std::exception&) {
    try {
      WlanAdapters();
    } catch (const std::exception&) {
      try {
        NdisAdapters();
      } catch (const std::exception&) {
        throw wlanapi_exception("Unable to find a valid method for retrieving a list of network adapters");
      }
    }
  }
  return adapters;
}

std::vector<WlanBssEntry>& wlanapi::get_bss_list() {
  if (!listNetworks_) throw wlanapi_exception("You have to call get_adapter_list() first!");
  // The loop runs over a copy, so the name pointer given to each step does not depend on the
  // public adapters vector staying unchanged. An exception for one adapter ends the loop, and the
  // adapters after it are not asked.
  for (const WlanAdapterEntry& a : std::vector<WlanAdapterEntry>(adapters)) (this->*listNetworks_)(a.name);
  return networks;
}

// ---- Wireless Zero Configuration ----------------------------------------------------------

void wlanapi::WzcAdapters() {
  if (!wzc_) wzc_ = LoadSystemLibrary(u"wzcsapi.dll");
  if (!wzc_) throw wlanapi_exception("WZC: Unable to load wzcsapi!\n");
  if (!wzcEnum_) wzcEnum_ = GetProcAddress(wzc_, "WZCEnumInterfaces");
  if (!wzcEnum_)
    throw wlanapi_exception("WZC: Unable to find process address of function 'WZCEnumInterfaces' (error code: %d)\n",
                            static_cast<int>(GetLastError()));
  // The service allocates the interface array, and this method must release it with LocalFree on
  // every way out after the enumeration succeeded.
  INTFS_KEY_TABLE table{};
  if (reinterpret_cast<PfnWzcEnum>(wzcEnum_)(nullptr, &table) != 0)
    throw wlanapi_exception("WZC: Interface enumeration failed; WCZ service is probably not running\n");
  if (!wzcQuery_) wzcQuery_ = GetProcAddress(wzc_, "WZCQueryInterface");
  if (!wzcQuery_) {
    LocalFree(table.pIntfs);
    throw wlanapi_exception("WZC: Unable to find process address of function 'WZCQueryInterface' (error code: %d)\n",
                            static_cast<int>(GetLastError()));
  }
  if (!wzcRefresh_) wzcRefresh_ = GetProcAddress(wzc_, "WZCRefreshInterface");
  if (!wzcRefresh_) {
    LocalFree(table.pIntfs);
    throw wlanapi_exception(
        "WZC: Unable to find process address of function 'WZCRefreshInterface' (error code: %d)\n",
        static_cast<int>(GetLastError()));
  }
  adapters.clear();
  for (DWORD i = 0; i < table.dwNumIntfs; ++i) {
    INTF_ENTRY entry{};
    // The query finds its interface by this string, which belongs to the table. The table must
    // therefore outlive the loop, and the name is copied into the adapter entry.
    entry.wszGuid = table.pIntfs[i].wszGuid;
    DWORD out = 1;
    if (reinterpret_cast<PfnWzcQuery>(wzcQuery_)(nullptr, INTF_DESCR, &entry, &out) != 0) {
      LocalFree(table.pIntfs);
      throw wlanapi_exception("WZC: Interface query failed; WCZ service is probably not running\n");
    }
    std::u16string key = entry.wszGuid ? entry.wszGuid : u"";
    // An overlong name is skipped and not cut, since a shortened one would no longer identify the
    // interface. An overlong description merely stays empty and the adapter is kept.
    if (key.empty() || key.size() > 255) continue;
    WlanAdapterEntry a;
    CopyBounded(a.name, key);
    std::u16string description = entry.wszDescr ? entry.wszDescr : u"";
    if (!description.empty() && description.size() <= 255) CopyBounded(a.description, description);
    adapters.push_back(a);
  }
  LocalFree(table.pIntfs);
  // The method is fixed only here, after the whole listing succeeded; a throw above leaves the
  // choice open for the next step.
  listAdapters_ = &wlanapi::WzcAdapters;
  listNetworks_ = &wlanapi::WzcNetworks;
  listConnected_ = &wlanapi::WzcConnected;
}

void wlanapi::WzcNetworks(const WCHAR* name) {
  INTF_ENTRY entry{};
  entry.wszGuid = const_cast<LPWSTR>(name);
  DWORD out = 1;
  if (reinterpret_cast<PfnWzcQuery>(wzcQuery_)(nullptr, INTF_BSSIDLIST | INTF_LIST_SCAN, &entry, &out) != 0)
    throw wlanapi_exception("WZC: Interface query failed; WCZ service is probably not running\n");
  // On return, out holds the flags of the fields that were really filled in, so success alone does
  // not prove that there is a list.
  if (!(out & INTF_BSSIDLIST)) {
    if (entry.rdBSSIDList.pData) LocalFree(entry.rdBSSIDList.pData);
    throw wlanapi_exception("WZC: Interface query consistency failure: incorrect flags\n");
  }
  // A short list where it belongs may still be the library's block.
  BYTE* first = entry.rdBSSIDList.pData;
  if (entry.rdBSSIDList.dwDataLen < kWzcMinimumList) {
    // No list where it belongs: the record is taken to have eight more bytes
    // ahead of it; moving them out brings the fields to their usual place.
    auto* record = reinterpret_cast<BYTE*>(&entry);
    // Source and target overlap, hence memmove. It overwrites the list's pointer field, which is
    // why the pointer was saved in first.
    memmove(record + kIntfShortRecordTo, record + kIntfShortRecordFrom, sizeof entry - kIntfShortRecordFrom);
  }
  BYTE* data = entry.rdBSSIDList.pData;
  // As a signed value, a length with the top bit set turns negative and fails the minimum check
  // below: 0xFFFFFFF0 becomes -16.
  long length = static_cast<long>(entry.rdBSSIDList.dwDataLen);
  if (!data || length < static_cast<long>(kWzcMinimumList)) {
    if (first) LocalFree(first);
    // The comparison prevents the same block from being freed twice when the record was not moved.
    if (data && data != first) LocalFree(data);
    throw wlanapi_exception(
        "WZC: Interface query consistency failure: no data or incorrect data length (length: %ld)\n", length);
  }
  // A count, four bytes that align the records, then the records; the data
  // ends four bytes past the length.
  size_t total = static_cast<size_t>(length) + 4;
  uint32_t count = Get32(data);
  // A count of zero is a valid empty list. Otherwise the records go directly into networks, so
  // those ahead of a bad one remain when the exception follows.
  bool ok = count == 0 || ReadBssidRecords(data + 8, total - 8, count, WzcPrivacy, &networks);
  LocalFree(data);
  if (!ok) throw wlanapi_exception("WZC: Bssid structure looks odd. Break!\n");
}

void wlanapi::WzcConnected(const WCHAR* name) {
  INTF_ENTRY entry{};
  entry.wszGuid = const_cast<LPWSTR>(name);
  DWORD out = 1;
  if (reinterpret_cast<PfnWzcQuery>(wzcQuery_)(nullptr, INTF_SSID, &entry, &out) != 0)
    throw wlanapi_exception("WZC: Interface query failed; WCZ service is probably not running\n");
  if (entry.rdSSID.pData) {
    // The SSID is counted bytes without a promised terminator, so the string is built with its
    // explicit length.
    connectedSsids.emplace_back(reinterpret_cast<const char*>(entry.rdSSID.pData), entry.rdSSID.dwDataLen);
    LocalFree(entry.rdSSID.pData);
  }
}

// ---- Native Wi-Fi -------------------------------------------------------------------------

void wlanapi::WlanAdapters() {
  if (!wlan_) wlan_ = LoadSystemLibrary(u"wlanapi.dll");
  if (!wlan_) return;
  // Resolves an entry point once and keeps it in its member, so a repeated listing does not look
  // it up again.
  auto bind = [&](FARPROC* slot, const char* fn) {
    if (!*slot) *slot = GetProcAddress(wlan_, fn);
    return *slot != nullptr;
  };
  if (!bind(&wlanOpen_, "WlanOpenHandle") || !bind(&wlanEnum_, "WlanEnumInterfaces") ||
      !bind(&wlanBssList_, "WlanGetNetworkBssList") || !bind(&wlanClose_, "WlanCloseHandle") ||
      !bind(&wlanFree_, "WlanFreeMemory") || !bind(&wlanAvailable_, "WlanGetAvailableNetworkList"))
    return;
  // The handle is opened once and shared by later listings and by the network queries; the
  // destructor closes it.
  if (!client_) {
    DWORD version = 0;
    if (reinterpret_cast<PfnOpen>(wlanOpen_)(1, nullptr, &version, &client_) != ERROR_SUCCESS || !client_) {
      client_ = nullptr;
      Trace("WlanOpenHandle != ERROR_SUCCESS");
      return;
    }
  }
  PWLAN_INTERFACE_INFO_LIST list = nullptr;
  if (reinterpret_cast<PfnEnum>(wlanEnum_)(client_, nullptr, &list) != ERROR_SUCCESS || !list) return;
  adapters.clear();
  for (DWORD i = 0; i < list->dwNumberOfItems; ++i) {
    const WLAN_INTERFACE_INFO& info = list->InterfaceInfo[i];
    WlanAdapterEntry a;
    char name[64];
    const GUID& g = info.InterfaceGuid;
    // Gives the braced form that IIDFromString parses back: 32 hex digits, 4 hyphens and 2 braces
    // make the 38 characters WlanNetworks insists on.
    snprintf(name, sizeof name, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", static_cast<unsigned>(g.Data1),
             g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6],
             g.Data4[7]);
    // The text is plain ASCII, so each character widens by itself; the zeroed name array supplies
    // the terminator.
    for (size_t k = 0; name[k]; ++k) a.name[k] = static_cast<WCHAR>(name[k]);
    std::u16string description(info.strInterfaceDescription,
                               std::char_traits<WCHAR>::length(info.strInterfaceDescription) < WLAN_MAX_NAME_LENGTH
                                   ? std::char_traits<WCHAR>::length(info.strInterfaceDescription)
                                   : WLAN_MAX_NAME_LENGTH - 1);
    CopyBounded(a.description, description);
    adapters.push_back(a);
  }
  reinterpret_cast<PfnFree>(wlanFree_)(list);
  listAdapters_ = &wlanapi::WlanAdapters;
  listNetworks_ = &wlanapi::WlanNetworks;
  listConnected_ = &wlanapi::WlanConnected;
}

void wlanapi::WlanNetworks(const WCHAR* name) {
  if (!name || std::char_traits<WCHAR>::length(name) != 38)
    throw wlanapi_exception("WLAN: No adapter name given or length mismatch (should be 38 wchars long)");
  GUID guid{};
  IIDFromString(name, &guid);
  PWLAN_AVAILABLE_NETWORK_LIST list = nullptr;
  if (reinterpret_cast<PfnAvailable>(wlanAvailable_)(client_, &guid, WLAN_AVAILABLE_NETWORK_INCLUDE_ALL_ADHOC_PROFILES,
                                                       nullptr, &list) != ERROR_SUCCESS ||
      !list) {
    // A failed query adds nothing and returns normally, so get_bss_list goes on to the next
    // adapter.
    Trace("result != ERROR_SUCCESS");
    return;
  }
  for (DWORD i = 0; i < list->dwNumberOfItems; ++i) {
    const WLAN_AVAILABLE_NETWORK& n = list->Network[i];
    if (n.strProfileName[0]) continue;  // the same network is listed again without the profile
    // This list describes networks and not single access points, so bssid stays zero on this path.
    WlanBssEntry e;
    ULONG length = n.dot11Ssid.uSSIDLength < 32 ? n.dot11Ssid.uSSIDLength : 32;
    for (ULONG k = 0; k < length && n.dot11Ssid.ucSSID[k]; ++k) e.ssid[k] = n.dot11Ssid.ucSSID[k];
    ULONG quality = n.wlanSignalQuality > 100 ? 100 : n.wlanSignalQuality;
    // Maps quality 0 to 100 linearly onto -100 to -50 dBm: 90 gives 45 - 100 = -55. The cast comes
    // before the subtraction because in unsigned arithmetic the result would wrap.
    e.rssi = static_cast<int32_t>(quality / 2) - 100;
    DWORD auth = n.dot11DefaultAuthAlgorithm, cipher = n.dot11DefaultCipherAlgorithm;
    // Open authentication says nothing about encryption, so the cipher decides between WEP (1) and
    // open (0). Shared key is WEP by definition, and other algorithms become 3.
    if (auth == DOT11_AUTH_ALGO_80211_OPEN)
      e.security = cipher == DOT11_CIPHER_ALGO_WEP40 || cipher == DOT11_CIPHER_ALGO_WEP104 ||
                           cipher == DOT11_CIPHER_ALGO_WEP
                       ? 1
                       : 0;
    else if (auth == DOT11_AUTH_ALGO_80211_SHARED_KEY)
      e.security = 1;
    else
      e.security = 3;
    e.phyType = n.uNumberOfPhyTypes ? static_cast<int32_t>(n.dot11PhyTypes[0]) : 0;
    networks.push_back(e);
  }
  reinterpret_cast<PfnFree>(wlanFree_)(list);
}

void wlanapi::WlanConnected(const WCHAR* name) {
  if (!name || std::char_traits<WCHAR>::length(name) != 38)
    throw wlanapi_exception("WLAN: No adapter name given or length mismatch (should be 38 wchars long)");
  GUID guid{};
  IIDFromString(name, &guid);
  PWLAN_AVAILABLE_NETWORK_LIST list = nullptr;
  DWORD rc = reinterpret_cast<PfnAvailable>(wlanAvailable_)(client_, &guid,
                                                             WLAN_AVAILABLE_NETWORK_INCLUDE_ALL_ADHOC_PROFILES,
                                                             nullptr, &list);
  // Unlike WlanNetworks, this throws when the query fails, so a failure is not mistaken for an
  // adapter without a connection.
  if (rc != ERROR_SUCCESS || !list)
    throw wlanapi_exception("WLAN: Unable to get BSS list using WlanGetAvailableNetworkList (return code: %ld)\n",
                            static_cast<long>(rc));
  for (DWORD i = 0; i < list->dwNumberOfItems; ++i) {
    const WLAN_AVAILABLE_NETWORK& n = list->Network[i];
    if (!(n.dwFlags & WLAN_AVAILABLE_NETWORK_CONNECTED)) continue;
    ULONG length = n.dot11Ssid.uSSIDLength < 32 ? n.dot11Ssid.uSSIDLength : 32;
    connectedSsids.emplace_back(reinterpret_cast<const char*>(n.dot11Ssid.ucSSID), length);
  }
  reinterpret_cast<PfnFree>(wlanFree_)(list);
}

// ---- NDIS user-mode I/O -------------------------------------------------------------------

void wlanapi::NdisAdapters() {
  HANDLE uio = CreateFileW(u"\\\\.\\Ndisuio", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           kDeviceAttributes, nullptr);
  if (uio == INVALID_HANDLE_VALUE)
    throw wlanapi_exception("NDIS: Failed to open connection to NDISUIO with error code: %d",
                            static_cast<int>(GetLastError()));
  DWORD got = 0;
  // The wait precedes the first query so that the enumeration starts after NDISUIO has bound to
  // the adapters.
  if (!DeviceIoControl(uio, kIoctlNdisuioBindWait, nullptr, 0, nullptr, 0, &got, nullptr)) {
    // The code is saved first because CloseHandle may change the last error.
    DWORD e = GetLastError();
    CloseHandle(uio);
    throw wlanapi_exception("NDIS: IOCTL_NDISUIO_BIND_WAIT failed with error code: %d", static_cast<int>(e));
  }
  adapters.clear();
  // The driver gives no count; the index rises until a query fails, and that failure is the normal
  // end of the list.
  for (DWORD index = 0;; ++index) {
    DWORD query[5] = {index, 0, 0, 0, 0};
    // A new zeroed buffer for each index keeps text from the previous reply out of this one.
    std::vector<BYTE> reply(kBindingReplyBytes, 0);
    if (!DeviceIoControl(uio, kIoctlNdisuioQueryBinding, query, sizeof query, reply.data(), kBindingReplyBytes, &got,
                         nullptr))
      break;
    std::u16string name, description;
    // An unusable reply skips just this index; bindings behind it are still read.
    if (!ReadNdisBinding(reply.data(), got < kBindingReplyBytes ? got : kBindingReplyBytes, &name, &description))
      continue;
    WlanAdapterEntry a;
    CopyBounded(a.name, name);
    CopyBounded(a.description, description);
    adapters.push_back(a);
  }
  CloseHandle(uio);
  listAdapters_ = &wlanapi::NdisAdapters;
  listNetworks_ = &wlanapi::NdisNetworks;
}

void wlanapi::NdisNetworks(const WCHAR* name) {
  std::string ansi = ToCodePage(CP_ACP, name ? std::u16string_view(name) : std::u16string_view());
  if (ansi.size() > 255) ansi.resize(255);
  // Builds "\\.\{GUID}" from the name that ReadNdisBinding stripped of its device prefix.
  std::u16string path = u"\\\\.\\" + FromCodePage(CP_ACP, ansi);
  HANDLE dev = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, kDeviceAttributes,
                           nullptr);
  if (dev == INVALID_HANDLE_VALUE)
    throw wlanapi_exception("NDIS: Failed to open connection to NDISUIO with error code: %d",
                            static_cast<int>(GetLastError()));
  DWORD got = 0;
  DWORD oid = kOidBssidListScan;
  // Asks for a new scan before the list is read. The result is ignored, since the adapter may
  // still hold a list when it refuses to scan.
  DeviceIoControl(dev, kIoctlNdisQueryGlobalStats, &oid, sizeof oid, nullptr, 0, &got, nullptr);
  oid = kOidBssidList;
  std::vector<BYTE> out(kNdisListBytes, 0);
  got = 0;
  if (!DeviceIoControl(dev, kIoctlNdisQueryGlobalStats, &oid, sizeof oid, out.data(), kNdisListBytes, &got, nullptr))
    got = 0;
  // A failed query has set got to 0 and ends here without an exception. Otherwise the records
  // follow the 4-byte count directly, without the alignment bytes of the WZC list, and those ahead
  // of a malformed one are kept.
  if (got >= 4 && got <= kNdisListBytes)
    ReadBssidRecords(out.data() + 4, got - 4, Get32(out.data()), NdisPrivacy, &networks);
  CloseHandle(dev);
}

// ---- The pages' scanner -------------------------------------------------------------------

mywlanapi::mywlanapi() : api_(new (std::nothrow) wlanapi) {}

// The constructor's non-throwing new may have left a null pointer, which delete accepts.
mywlanapi::~mywlanapi() { delete api_; }
