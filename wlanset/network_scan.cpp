// The scan operations of the pages.
#include "network_scan.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "text_convert.h"
#include "tool_state.h"
#include "wifi_key_text.h"
#include "wifi_profile.h"

std::vector<WlanBssEntry> g_NetworkList;

namespace {

void TraceSsid(const char* form, const std::u16string& text) {
  std::string line = form + ToUtf8(text) + " \r\n";
  OutputDebugStringA(line.c_str());
}

size_t SsidLength(const BYTE* ssid) {
  size_t n = 0;
  while (n < 32 && ssid[n]) ++n;
  return n;
}

}  // namespace

bool ScanNetworks() {
  g_NetworkList.clear();
  mywlanapi scanner;
  try {
    if (scanner.get_adapter_list().empty()) return false;
  } catch (const std::exception& e) {
    OutputDebugStringA(e.what());
    return false;
  }
  try {
    g_NetworkList = scanner.get_bss_list();
  } catch (const std::exception& e) {
    // What the scanner found before the fault is kept.
    OutputDebugStringA(e.what());
    g_NetworkList = scanner.networks();
  }
  return true;
}

std::u16string SsidToText(const BYTE* ssid) {
  size_t n = SsidLength(ssid);
  std::string bytes(reinterpret_cast<const char*>(ssid), n);
  if (IsValidUtf8(ssid, n, nullptr, nullptr) == -1) {
    std::u16string text = FromUtf8(bytes);
    TraceSsid("CP_UTF8  SSID: ", text);
    return text;
  }
  std::u16string text = FromCodePage(CP_ACP, bytes);
  TraceSsid("CP_ACP   SSID: ", text);
  return text;
}

int GetSsidSecurity(const std::u16string& ssid) {
  if (!ScanNetworks()) return -1;
  for (const WlanBssEntry& e : g_NetworkList)
    if (SsidToText(e.ssid) == ssid) return e.security;
  return -1;
}

namespace {

// The raw bytes of the scanned network shown under that name, else the
// name's UTF-8 text, as the network itself is named.
std::string NetworkOctets(const std::u16string& ssid) {
  for (const WlanBssEntry& e : g_NetworkList) {
    if (SsidToText(e.ssid) != ssid) continue;
    return std::string(reinterpret_cast<const char*>(e.ssid), SsidLength(e.ssid));
  }
  return ToUtf8(ssid);
}

}  // namespace

bool SsidFieldOctets(const std::u16string& ssid, std::string* octets) {
  octets->clear();
  if (ssid.empty()) return false;
  std::string bytes = NetworkOctets(ssid);
  // A NUL would end the name early in the printer's field.
  if (bytes.empty() || bytes.size() > kSsidOctets || bytes.find('\0') != std::string::npos) {
    OutputDebugStringA("GetOriSSID(): the name does not fit the printer's field\r\n");
    return false;
  }
  *octets = std::move(bytes);
  return true;
}

size_t GetOriSSID(const std::u16string& ssid, BYTE* out, size_t size) {
  if (!size) return 0;
  memset(out, 0, size);
  std::string bytes;
  if (!SsidFieldOctets(ssid, &bytes) || bytes.size() > size - 1) return 0;
  memcpy(out, bytes.data(), bytes.size());
  return bytes.size();
}

std::string ProfileSsidOctets(const std::u16string& ssid) {
  std::string bytes = NetworkOctets(ssid);
  if (bytes.size() > kSsidOctets) bytes.resize(kSsidOctets);
  return bytes;
}

int SignalPercent(int rssi) {
  if (rssi <= -100) return 0;
  if (rssi >= -50) return 100;
  return 2 * (rssi + 100);
}

std::u16string SignalText(int percent) {
  std::u16string number = FromUtf8(std::to_string(percent));
  return UiLanguageIndex == 11 ? u"%" + number : number + u"%";
}

int SignalFromText(const std::u16string& text) {
  int value = 0;
  for (char16_t c : text)
    if (c >= u'0' && c <= u'9') value = value * 10 + (c - u'0');
  return value;
}

bool IsPasswordValid(int selection, const std::u16string& password) {
  switch (selection) {
    case 0: return true;
    case 1: return IsWifiKeyLengthValid(kWifiModeWep, password);
    case 2: return IsWifiKeyLengthValid(kWifiModeWpa, password);
    default: return false;
  }
}
