// The computer's wireless side for the tool's tests: adapters, networks in
// range, stored profiles and connections, on a machine whose user is an
// elevated administrator and whose Native Wi-Fi library is present.
#pragma once

#include <gtest/gtest.h>
#include <plat/failcall.h>
#include <plat/machine.h>
#include <plat/wlan.h>

#include <string>
#include <vector>

#include "network_scan.h"
#include "wifi_profile.h"

namespace wltest {

inline const char* kAdapterA = "{1B2C3D4E-0001-4000-8000-0000000000A1}";
inline const char* kAdapterB = "{1B2C3D4E-0002-4000-8000-0000000000B2}";

inline plat::WlanAdapter Adapter(const char* guid, const char16_t* description = u"Wireless adapter") {
  plat::WlanAdapter a;
  a.guid = guid;
  a.description = description;
  return a;
}

inline plat::WlanNetwork Network(const std::string& ssid, ULONG quality = 80, const std::string& key = "passw0rd!") {
  plat::WlanNetwork n;
  n.ssid = ssid;
  n.quality = quality;
  n.key = key;
  return n;
}

// A stored WPA2-personal profile as the system hands it out; the texts go in
// as they are written (entities included).
inline std::u16string ProfileXml(const std::string& name, const std::string& ssidName, const std::string& key,
                                 const std::string& isProtected = "false") {
  std::string x = "<?xml version=\"1.0\"?>\r<WLANProfile xmlns=\"http://www.microsoft.com/networking/WLAN/profile/v1\">\r";
  x += "\t<name>" + name + "</name>\r\t<SSIDConfig>\r\t\t<SSID>\r\t\t\t<name>" + ssidName +
       "</name>\r\t\t</SSID>\r\t</SSIDConfig>\r";
  x += "\t<connectionType>ESS</connectionType>\r\t<connectionMode>manual</connectionMode>\r";
  x += "\t<MSM>\r\t\t<security>\r\t\t\t<authEncryption>\r\t\t\t\t<authentication>WPA2PSK</authentication>\r"
       "\t\t\t\t<encryption>AES</encryption>\r\t\t\t\t<useOneX>false</useOneX>\r\t\t\t</authEncryption>\r";
  x += "\t\t\t<sharedKey>\r\t\t\t\t<keyType>passPhrase</keyType>\r\t\t\t\t<protected>" + isProtected +
       "</protected>\r\t\t\t\t<keyMaterial>" + key + "</keyMaterial>\r\t\t\t</sharedKey>\r";
  x += "\t\t</security>\r\t</MSM>\r</WLANProfile>";
  return plat::Utf16(x);
}

// Connects an adapter with a stored profile directly (the computer is already on it).
inline void Connect(const char* guid, const std::u16string& profile, const std::string& ssid) {
  plat::WlanConnectionState c;
  c.state = 1;  // connected
  c.profileName = profile;
  c.ssid = ssid;
  plat::SetWlanConnection(guid, c);
}

class WifiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::SetVirtualClock(true);
    plat::SetWlanAdapters({});
    plat::SetMachineSetting("MissingModules", "");
    plat::SetMachineSetting("UserIsAdmin", "1");
    plat::SetMachineSetting("Elevated", "1");
    g_bProtectPassword = false;
    g_NetworkList.clear();
  }
  void TearDown() override {
    FreeWlanLibrary();
    plat::ClearCallFailures();
    plat::SetWlanAdapters({});
    plat::SetMachineSetting("MissingModules", "");
    plat::SetVirtualClock(false);
  }
};

}  // namespace wltest
