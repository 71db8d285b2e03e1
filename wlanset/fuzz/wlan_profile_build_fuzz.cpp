// Fuzz target of the profile the tool builds for a network and of the
// network name's octets: the input gives a network name and a key (a length
// byte each, then two bytes a character, little-endian) and, in the rest, the
// raw name bytes of a scanned network that the list holds.
#include <pugixml.hpp>

#include <algorithm>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "network_scan.h"
#include "text_convert.h"
#include "wifi_key_text.h"
#include "wifi_profile.h"

namespace {

std::u16string WideText(vxfuzz::Input& in, size_t maxLength) {
  const size_t n = std::min<size_t>(in.Byte(), maxLength);
  std::u16string out;
  for (size_t i = 0; i < n; ++i) out.push_back(static_cast<char16_t>(in.U16()));
  return out;
}

// The text of the first element of that name under `parent`, at any depth.
std::string ElementText(const pugi::xml_node& parent, const char* name) {
  return parent.find_node([&](const pugi::xml_node& n) { return strcmp(n.name(), name) == 0; }).child_value();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  vxfuzz::MachineRoot();
  vxfuzz::Input in(data, size);
  const std::u16string ssid = WideText(in, 40), key = WideText(in, 80);
  const std::vector<uint8_t> scanned = in.Rest();
  g_NetworkList.clear();
  if (!scanned.empty()) {
    WlanBssEntry entry;
    memcpy(entry.ssid, scanned.data(), std::min<size_t>(scanned.size(), 32));
    g_NetworkList.push_back(entry);
  }

  std::string octets = "unset";
  if (SsidFieldOctets(ssid, &octets)) {
    if (octets.empty() || octets.size() > kSsidOctets || octets.find('\0') != std::string::npos) __builtin_trap();
  } else if (!octets.empty()) {
    __builtin_trap();
  }
  BYTE field[kSsidOctets + 1];
  const size_t sent = GetOriSSID(ssid, field, sizeof field);
  if (sent != (octets.size()) || memcmp(field, octets.data(), sent) != 0 || field[sent] != 0) __builtin_trap();

  const std::u16string name = WlanProfileName(ssid);
  if (name.size() != ssid.size()) __builtin_trap();
  // The built profile is a document whatever the name; its hex names the
  // network's octets, and a key that no profile holds is refused before
  // it comes here, so a key that passes reads back as it was.
  const std::string xml = ToUtf8(BuildWlanProfileXml(ssid, key));
  pugi::xml_document doc;
  if (!doc.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8)) __builtin_trap();
  std::string hex;
  char two[3];
  for (unsigned char octet : ProfileSsidOctets(ssid)) snprintf(two, sizeof two, "%02X", octet), hex += two;
  if (ElementText(doc, "hex") != hex) __builtin_trap();
  const std::string keyText = ToUtf8(key);
  const bool blank = keyText.find_first_not_of(" \t") == std::string::npos;
  if (IsWifiKeyText(key) && !blank && ElementText(doc, "keyMaterial") != keyText) __builtin_trap();
  // 64 hexadecimal digits are a network key; every other key a passphrase.
  if (ElementText(doc, "keyType") != (IsWifiHexKey(key) ? "networkKey" : "passPhrase")) __builtin_trap();
  return 0;
}
