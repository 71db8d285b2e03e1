// Wireless profiles: the reader that checks a profile text against the WLAN
// profile schema, and the writer of the one normal form the API hands back.
#include <plat/machine.h>
#include <wlanapi.h>

#include <cctype>
#include <cstring>
#include <pugixml.hpp>

#include "wlan_internal.h"

namespace plat {
namespace {

constexpr const char* kProfileNamespace = "http://www.microsoft.com/networking/WLAN/profile/v1";

// A protected key is handed out as an opaque blob: a marker and the key's
// bytes folded with a running pad. It keeps the key out of plain sight; it is
// not encryption.
constexpr std::string_view kBlobMarker = "VXK1";

// The pad byte for position i is 0xA7 + 31 * i cut to eight bits: A7, C6, E5, then 04, since 0x104
// loses its top bit. XOR with the same pad undoes itself, so this one function both folds and
// unfolds. Changing the pad makes blobs already handed out unreadable.
std::string FoldKey(std::string_view bytes) {
  std::string out(bytes);
  for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<char>(out[i] ^ static_cast<char>(0xA7 + 31 * i));
  return out;
}

// The result is hexadecimal text that fits in an XML element: a key of 8 bytes gives (4 + 8) * 2 =
// 24 digits.
std::string ProtectKey(const std::string& key) { return HexOf(std::string(kBlobMarker) + FoldKey(key)); }

bool UnprotectKey(std::string_view blob, std::string* key) {
  std::string bytes;
  // The marker is checked after decoding. A blob shorter than the marker compares unequal, so the
  // substr below always starts within the bytes. The key is left untouched on failure.
  if (!BytesOfHex(blob, &bytes) || bytes.compare(0, kBlobMarker.size(), kBlobMarker) != 0) return false;
  *key = FoldKey(std::string_view(bytes).substr(kBlobMarker.size()));
  return true;
}

// True for an empty text, so callers check the length themselves. The cast matters because
// isxdigit is undefined for negative values, which bytes above 7F can be in a plain char.
bool IsHex(std::string_view s) {
  for (char c : s)
    if (!isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// Used for both tables below; in the cipher table the auth field holds a cipher value.
struct AuthName {
  const char* name;
  DWORD auth;
};
// The names are the exact schema spellings, used for reading as well as writing. The first entry
// is also what NameOf falls back to, so the order matters there.
constexpr AuthName kAuthNames[] = {
    {"open", DOT11_AUTH_ALGO_80211_OPEN},  {"shared", DOT11_AUTH_ALGO_80211_SHARED_KEY},
    {"WPA", DOT11_AUTH_ALGO_WPA},          {"WPAPSK", DOT11_AUTH_ALGO_WPA_PSK},
    {"WPA2", DOT11_AUTH_ALGO_RSNA},        {"WPA2PSK", DOT11_AUTH_ALGO_RSNA_PSK},
    {"WPA3SAE", DOT11_AUTH_ALGO_WPA3_SAE},
};
constexpr AuthName kCipherNames[] = {
    {"none", DOT11_CIPHER_ALGO_NONE},
    {"WEP", DOT11_CIPHER_ALGO_WEP},
    {"TKIP", DOT11_CIPHER_ALGO_TKIP},
    {"AES", DOT11_CIPHER_ALGO_CCMP},
};

// The comparison is case-sensitive: "WPA2PSK" is found, "wpa2psk" is not. The value stays
// unchanged when the name is unknown.
template <size_t N>
bool Lookup(const AuthName (&table)[N], std::string_view name, DWORD* value) {
  for (const AuthName& a : table)
    if (name == a.name) return (*value = a.auth), true;
  return false;
}

// A value missing from the table yields the first name. Profiles that came through the parser hold
// table values, since Lookup set them.
template <size_t N>
const char* NameOf(const AuthName (&table)[N], DWORD value) {
  for (const AuthName& a : table)
    if (a.auth == value) return a.name;
  return table[0].name;
}

// WPA3 SAE is included because it too takes its secret from the sharedKey element.
bool IsPsk(DWORD auth) {
  return auth == DOT11_AUTH_ALGO_WPA_PSK || auth == DOT11_AUTH_ALGO_RSNA_PSK || auth == DOT11_AUTH_ALGO_WPA3_SAE;
}
bool IsEnterprise(DWORD auth) { return auth == DOT11_AUTH_ALGO_WPA || auth == DOT11_AUTH_ALGO_RSNA; }

bool PairAllowed(DWORD auth, DWORD cipher) {
  switch (auth) {
    case DOT11_AUTH_ALGO_80211_OPEN:
      return cipher == DOT11_CIPHER_ALGO_NONE || cipher == DOT11_CIPHER_ALGO_WEP;
    case DOT11_AUTH_ALGO_80211_SHARED_KEY:
      return cipher == DOT11_CIPHER_ALGO_WEP;
    case DOT11_AUTH_ALGO_WPA3_SAE:
      return cipher == DOT11_CIPHER_ALGO_CCMP;
    // Covers the WPA and WPA2 kinds, with or without a pre-shared key. A new name in kAuthNames
    // lands here too unless it gets a case of its own.
    default:
      return cipher == DOT11_CIPHER_ALGO_TKIP || cipher == DOT11_CIPHER_ALGO_CCMP;
  }
}

// Optional "true"/"false" element; false for anything else is a schema fault.
bool ReadFlag(pugi::xml_node parent, const char* name, bool* value) {
  pugi::xml_node n = parent.child(name);
  // A missing element is no fault and leaves the value the caller set beforehand, so that value
  // acts as the default.
  if (!n) return true;
  std::string_view v = n.child_value();
  if (v == "true") return (*value = true), true;
  if (v == "false") return (*value = false), true;
  return false;
}

// Sets the reason and returns the error in one step, so that a check can end with a single return
// statement.
DWORD Refuse(DWORD* reason, DWORD code) {
  *reason = code;
  return ERROR_BAD_PROFILE;
}

DWORD ReadSsid(pugi::xml_node root, WlanProfile* p, DWORD* reason) {
  pugi::xml_node config = root.child("SSIDConfig");
  pugi::xml_node ssid = config.child("SSID");
  if (!ssid) return Refuse(reason, WLAN_REASON_CODE_PROFILE_SSID_INVALID);
  p->ssidName = ssid.child("name").child_value();
  // When hex is present it decides the bytes, and name is kept only as text. The limit of 32 bytes
  // means 64 digits; an odd number of digits is refused by BytesOfHex.
  if (pugi::xml_node hex = ssid.child("hex")) {
    std::string_view text = hex.child_value();
    if (text.empty() || text.size() > 2 * DOT11_SSID_MAX_LENGTH || !BytesOfHex(text, &p->ssid))
      return Refuse(reason, WLAN_REASON_CODE_PROFILE_SSID_INVALID);
  } else {
    p->ssid = p->ssidName;
  }
  // Needed for the name branch, where nothing has been checked yet. The limit counts UTF-8 bytes,
  // not characters: 11 characters of three bytes each make 33 and are refused.
  if (p->ssid.empty() || p->ssid.size() > DOT11_SSID_MAX_LENGTH)
    return Refuse(reason, WLAN_REASON_CODE_PROFILE_SSID_INVALID);
  if (!ReadFlag(config, "nonBroadcast", &p->nonBroadcast))
    return Refuse(reason, WLAN_REASON_CODE_INVALID_PROFILE_SCHEMA);
  return ERROR_SUCCESS;
}

DWORD CheckPassPhrase(const std::string& key, DWORD* reason) {
  // 63 is the upper limit because a text of 64 characters is the form of a raw key, which CheckKey
  // expects under networkKey.
  if (key.size() < 8 || key.size() > 63) return Refuse(reason, WLAN_REASON_CODE_MSMSEC_PROFILE_PSK_LENGTH);
  for (char c : key)
    if (c < 0x20 || c > 0x7E) return Refuse(reason, WLAN_REASON_CODE_MSMSEC_PROFILE_PASSPHRASE_CHAR);
  return ERROR_SUCCESS;
}

DWORD CheckKey(const WlanProfile& p, DWORD* reason) {
  if (p.cipher == DOT11_CIPHER_ALGO_WEP) {
    if (p.keyType != WlanKeyType::NetworkKey) return Refuse(reason, WLAN_REASON_CODE_MSMSEC_PROFILE_WRONG_KEYTYPE);
    size_t n = p.key.size();
    // The length tells the form of a WEP key: 10 or 26 must be hexadecimal digits, 5 or 13 are
    // taken as the key's own characters. Other lengths are refused.
    if (n == 10 || n == 26)
      return IsHex(p.key) ? ERROR_SUCCESS : Refuse(reason, WLAN_REASON_CODE_MSMSEC_PROFILE_KEYMATERIAL_CHAR);
    return n == 5 || n == 13 ? ERROR_SUCCESS : Refuse(reason, WLAN_REASON_CODE_MSMSEC_PROFILE_KEY_LENGTH);
  }
  if (p.keyType == WlanKeyType::PassPhrase) return CheckPassPhrase(p.key, reason);
  // What remains is a raw pre-shared key: 32 bytes written as 64 digits.
  if (p.key.size() != 64) return Refuse(reason, WLAN_REASON_CODE_MSMSEC_PROFILE_PSK_LENGTH);
  return IsHex(p.key) ? ERROR_SUCCESS : Refuse(reason, WLAN_REASON_CODE_MSMSEC_PROFILE_KEYMATERIAL_CHAR);
}

DWORD ReadSharedKey(pugi::xml_node security, WlanProfile* p, DWORD* reason) {
  pugi::xml_node shared = security.child("sharedKey");
  bool needsKey = p->cipher == DOT11_CIPHER_ALGO_WEP || IsPsk(p->auth);
  // A key is refused where none is used, which covers open networks without a cipher and the
  // enterprise kinds.
  if (!needsKey) return shared ? Refuse(reason, WLAN_REASON_CODE_MSMSEC_PROFILE_PSK_PRESENT) : ERROR_SUCCESS;
  if (!shared)
    return Refuse(reason, p->cipher == DOT11_CIPHER_ALGO_WEP ? WLAN_REASON_CODE_MSMSEC_PROFILE_KEY_LENGTH
                                                             : WLAN_REASON_CODE_MSMSEC_PROFILE_PSK_LENGTH);
  std::string_view type = shared.child("keyType").child_value();
  if (type == "passPhrase") {
    p->keyType = WlanKeyType::PassPhrase;
  } else if (type == "networkKey") {
    p->keyType = WlanKeyType::NetworkKey;
  } else {
    return Refuse(reason, WLAN_REASON_CODE_MSMSEC_PROFILE_WRONG_KEYTYPE);
  }
  // Without a protected element the material is read as plain text.
  bool isProtected = false;
  if (!ReadFlag(shared, "protected", &isProtected)) return Refuse(reason, WLAN_REASON_CODE_INVALID_PROFILE_SCHEMA);
  std::string material = shared.child("keyMaterial").child_value();
  // The key must be unfolded before CheckKey, whose length rules apply to the plain key: a
  // passphrase of 8 characters arrives here as 24 digits.
  if (isProtected) {
    if (!UnprotectKey(material, &p->key)) return Refuse(reason, WLAN_REASON_CODE_MSMSEC_PROFILE_KEYMATERIAL_CHAR);
  } else {
    p->key = std::move(material);
  }
  return CheckKey(*p, reason);
}

DWORD ReadSecurity(pugi::xml_node root, WlanProfile* p, DWORD* reason) {
  // Looking up a child of a missing node gives another empty node, so the single test of ae also
  // covers a missing MSM or security element.
  pugi::xml_node security = root.child("MSM").child("security");
  pugi::xml_node ae = security.child("authEncryption");
  if (!ae) return Refuse(reason, WLAN_REASON_CODE_SECURITY_MISSING);
  if (!Lookup(kAuthNames, ae.child("authentication").child_value(), &p->auth) ||
      !Lookup(kCipherNames, ae.child("encryption").child_value(), &p->cipher) || !ReadFlag(ae, "useOneX", &p->useOneX))
    return Refuse(reason, WLAN_REASON_CODE_INVALID_PROFILE_SCHEMA);
  // The checks run from spelling to meaning, and the first one that fails decides the reason code.
  // The key comes last because its rules depend on the authentication and cipher read here.
  if (!PairAllowed(p->auth, p->cipher)) return Refuse(reason, WLAN_REASON_CODE_MSMSEC_PROFILE_INVALID_AUTH_CIPHER);
  if (IsEnterprise(p->auth) && !p->useOneX) return Refuse(reason, WLAN_REASON_CODE_MSMSEC_PROFILE_ONEX_DISABLED);
  return ReadSharedKey(security, p, reason);
}

// Compares hexadecimal texts without regard to case, so "ab12" equals "AB12". Texts with any other
// character never match here and are left to the exact comparison in WlanKeyMatches.
bool SameHexText(std::string_view a, std::string_view b) {
  if (a.size() != b.size() || !IsHex(a) || !IsHex(b)) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (toupper(static_cast<unsigned char>(a[i])) != toupper(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// The written text. The XML writer leaves a carriage return in text as it
// is, which a reader gives back as a line feed ("\r\n" and a lone "\r" are
// line ends): each one goes out as a character reference, so that a name
// holding one reads back the same. The layout's own line ends are line
// feeds, and attribute values have theirs escaped already.
struct StringWriter : pugi::xml_writer {
  std::string out;
  // The XML library may deliver the document in several pieces, so each call appends. Looking for
  // a single character means that a piece can end anywhere without hiding a match.
  void write(const void* data, size_t size) override {
    const std::string_view text(static_cast<const char*>(data), size);
    for (size_t start = 0;;) {
      const size_t cr = text.find('\r', start);
      // Without a further carriage return cr is npos, the count becomes larger than the rest and
      // substr stops at the end of the text. For "a\rb" the output is a, the reference, then b.
      out.append(text.substr(start, cr - start));
      if (cr == std::string_view::npos) break;
      out += "&#13;";
      start = cr + 1;
    }
  }
};

void AddText(pugi::xml_node parent, const char* name, std::string_view text) {
  // The copy provides the terminating zero that set_value needs and a string_view does not
  // promise. Escaping of characters such as & is left to the save step.
  parent.append_child(name).append_child(pugi::node_pcdata).set_value(std::string(text).c_str());
}

}  // namespace

DWORD ParseWlanProfile(std::string_view utf8Xml, WlanProfile* out, DWORD* reason) {
  *reason = WLAN_REASON_CODE_SUCCESS;
  // Everything is read into a local profile and moved to the caller at the very end, so a refused
  // text leaves *out unchanged.
  WlanProfile p;
  pugi::xml_document doc;
  // A value of white space only (a name of one blank) stays a value.
  pugi::xml_parse_result parsed = doc.load_buffer(
      utf8Xml.data(), utf8Xml.size(), pugi::parse_default | pugi::parse_ws_pcdata_single, pugi::encoding_utf8);
  pugi::xml_node root = doc.document_element();
  // An empty or broken text may have no root; its name then reads as an empty string, so strcmp is
  // still valid. The namespace must match exactly.
  if (!parsed || strcmp(root.name(), "WLANProfile") != 0 ||
      std::string_view(root.attribute("xmlns").value()) != kProfileNamespace)
    return Refuse(reason, WLAN_REASON_CODE_INVALID_PROFILE_SCHEMA);

  p.name = Utf16(root.child("name").child_value());
  // WLAN_MAX_NAME_LENGTH counts the terminator, hence >=. The length is in UTF-16 units, as
  // callers of the API see it.
  if (p.name.empty() || p.name.size() >= WLAN_MAX_NAME_LENGTH)
    return Refuse(reason, WLAN_REASON_CODE_INVALID_PROFILE_NAME);
  // The reader's order is visible to callers: a text with several faults reports the reason of the
  // first one met.
  if (DWORD rc = ReadSsid(root, &p, reason); rc != ERROR_SUCCESS) return rc;

  pugi::xml_node type = root.child("connectionType");
  if (!type) return Refuse(reason, WLAN_REASON_CODE_INVALID_PROFILE_SCHEMA);
  std::string_view typeText = type.child_value();
  if (typeText == "ESS") {
    p.bssType = dot11_BSS_type_infrastructure;
  } else if (typeText == "IBSS") {
    p.bssType = dot11_BSS_type_independent;
  } else {
    return Refuse(reason, WLAN_REASON_CODE_INVALID_BSS_TYPE);
  }
  // Optional: without the element the mode stays empty, and the writer then leaves it out again.
  if (pugi::xml_node mode = root.child("connectionMode")) {
    p.connectionMode = mode.child_value();
    if (p.connectionMode != "auto" && p.connectionMode != "manual")
      return Refuse(reason, WLAN_REASON_CODE_INVALID_PROFILE_SCHEMA);
  }
  if (DWORD rc = ReadSecurity(root, &p, reason); rc != ERROR_SUCCESS) return rc;
  *out = std::move(p);
  return ERROR_SUCCESS;
}

std::string WriteWlanProfile(const WlanProfile& p, WlanKeyForm keyForm) {
  pugi::xml_document doc;
  pugi::xml_node decl = doc.append_child(pugi::node_declaration);
  decl.append_attribute("version") = "1.0";
  pugi::xml_node root = doc.append_child("WLANProfile");
  root.append_attribute("xmlns") = kProfileNamespace;
  AddText(root, "name", Utf8(p.name));
  pugi::xml_node config = root.append_child("SSIDConfig");
  pugi::xml_node ssid = config.append_child("SSID");
  // The bytes are always written as hex, which the reader prefers, so an SSID that is not valid
  // text survives a round trip.
  AddText(ssid, "hex", HexOf(p.ssid));
  // With no name given, the text is derived from the SSID bytes by way of UTF-16.
  AddText(ssid, "name", p.ssidName.empty() ? Utf8(Utf16(p.ssid)) : p.ssidName);
  // Written just when true, because the reader takes a missing element as false.
  if (p.nonBroadcast) AddText(config, "nonBroadcast", "true");
  AddText(root, "connectionType", p.bssType == dot11_BSS_type_independent ? "IBSS" : "ESS");
  if (!p.connectionMode.empty()) AddText(root, "connectionMode", p.connectionMode);
  pugi::xml_node security = root.append_child("MSM").append_child("security");
  pugi::xml_node ae = security.append_child("authEncryption");
  AddText(ae, "authentication", NameOf(kAuthNames, p.auth));
  AddText(ae, "encryption", NameOf(kCipherNames, p.cipher));
  AddText(ae, "useOneX", p.useOneX ? "true" : "false");
  if (p.keyType != WlanKeyType::None) {
    pugi::xml_node shared = security.append_child("sharedKey");
    AddText(shared, "keyType", p.keyType == WlanKeyType::PassPhrase ? "passPhrase" : "networkKey");
    bool plain = keyForm == WlanKeyForm::Plain;
    AddText(shared, "protected", plain ? "false" : "true");
    // The protected flag and the form of the material must change together, since the reader
    // unfolds the material exactly when the flag is true.
    AddText(shared, "keyMaterial", plain ? p.key : ProtectKey(p.key));
  }
  StringWriter writer;
  doc.save(writer, "\t", pugi::format_indent, pugi::encoding_utf8);
  return writer.out;
}

// The parser itself stores the cipher without a stated length; the two other values cover a cipher
// that names one.
bool IsWepCipher(DWORD cipher) {
  return cipher == DOT11_CIPHER_ALGO_WEP40 || cipher == DOT11_CIPHER_ALGO_WEP104 || cipher == DOT11_CIPHER_ALGO_WEP;
}

bool WlanKeyMatches(const WlanProfile& p, const std::string& networkKey) {
  // A profile without a key fits just a network that has none.
  if (p.keyType == WlanKeyType::None) return networkKey.empty();
  // The exact comparison serves passphrases. The second one lets a hexadecimal key match when the
  // two sides differ in letter case.
  return p.key == networkKey || SameHexText(p.key, networkKey);
}

std::string HexOf(std::string_view bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() * 2);
  // The unsigned type keeps both table indexes within 0 to 15: byte E9 gives 'E' and '9'. A
  // negative char would index before the table.
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

bool BytesOfHex(std::string_view hex, std::string* out) {
  // An empty text passes and yields no bytes, so a caller that needs some must test for that, as
  // ReadSsid does.
  if (hex.size() % 2 != 0 || !IsHex(hex)) return false;
  std::string bytes;
  for (size_t i = 0; i < hex.size(); i += 2) {
    // strtoul needs a terminated text, and two digits at a time keep it from reading on into the
    // next byte. Since the digits were checked above, its result needs no test.
    char pair[3] = {hex[i], hex[i + 1], 0};
    bytes += static_cast<char>(strtoul(pair, nullptr, 16));
  }
  *out = std::move(bytes);
  return true;
}

}  // namespace plat
