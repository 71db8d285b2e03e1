// The computer's wireless network for a build without the profile reader
// and the network scanner: the computer is on no wireless network, no
// network is in range, and an SSID is sent as its ANSI text.
#include "wifi_profile.h"

#include <cstring>

bool g_bProtectPassword = false;

std::u16string GetCurProfileName() { return {}; }
std::u16string GetProfileXml(const std::u16string&) { return {}; }
std::u16string GetProfileKey(const std::u16string&) { return {}; }
std::u16string GetProfileSsid(const std::u16string&) { return {}; }
int GetSsidSecurity(const std::u16string&) { return -1; }

size_t GetOriSSID(const std::u16string& ssid, BYTE* out, size_t size) {
  if (!size) return 0;
  memset(out, 0, size);
  if (ssid.empty()) return 0;
  int n = WideCharToMultiByte(CP_ACP, 0, ssid.c_str(), static_cast<int>(ssid.size()), nullptr, 0, nullptr, nullptr);
  if (n <= 0) return 0;
  std::string bytes(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_ACP, 0, ssid.c_str(), static_cast<int>(ssid.size()), bytes.data(), n, nullptr, nullptr);
  size_t count = bytes.size() < size - 1 ? bytes.size() : size - 1;
  memcpy(out, bytes.data(), count);
  return count;
}
