// WifiSettings: the network the wizard sends to the printer and the result
// of the last configuration; and the display texts of the security codes.
#pragma once

#include <windows.h>

#include <string>

class WifiSettings {
 public:
  void SetSsid(const std::u16string& ssid) { ssid_ = ssid; }
  void SetPassword(const std::u16string& password) { password_ = password; }
  void SetBand(const std::u16string& band) { band_ = band; }
  std::u16string GetSsid() const { return ssid_; }
  std::u16string GetPassword() const { return password_; }
  std::u16string GetBand() const { return band_; }

  int mode = 0;    // security mode to send: 0 none, 1 WEP, 3 WPA/WPA2
  int result = 2;  // outcome of the last configuration; 2 until one succeeds

 private:
  std::u16string ssid_;
  std::u16string password_;
  std::u16string band_;
};

// The one record of the process, made on first use.
WifiSettings& GetWifiSettings();

// The text of a security code into `out` (512 characters): 0 is UI text 32.
void SecurityModeText(int code, WCHAR* out);
