// A wireless machine for the Native Wi-Fi tests: adapters, networks, profile
// texts and an open client handle, with every returned buffer and handle
// checked to be given back when a test ends.
#pragma once

#include <gtest/gtest.h>
#include <plat/failcall.h>
#include <plat/machine.h>
#include <plat/wlan.h>
#include <wlanapi.h>

#include <string>
#include <vector>

#include "wlan_internal.h"

namespace wlantest {

inline const char* kGuidA = "{1B2C3D4E-0001-4000-8000-0000000000A1}";
inline const char* kGuidB = "{1B2C3D4E-0002-4000-8000-0000000000B2}";

// Tests name an adapter by its braced text, while the Wlan calls want a pointer to the binary
// GUID. Callers therefore keep the result in a local, whose address holds for the length of the
// call.
inline GUID Guid(const char* text) {
  GUID g{};
  plat::ParseGuidText(text, &g);
  return g;
}

inline plat::WlanAdapter Adapter(const char* guid, const char16_t* description) {
  plat::WlanAdapter a;
  a.guid = guid;
  a.description = description;
  return a;
}

// The default key equals the default key of ProfileText, so a network and an unchanged profile of
// the same SSID agree on the passphrase.
inline plat::WlanNetwork Network(const std::string& ssid, const std::string& key = "passw0rd!") {
  plat::WlanNetwork n;
  n.ssid = ssid;
  n.key = key;
  return n;
}

// A profile text as programs write them; fields are inserted without escaping.
struct ProfileText {
  // The defaults together make a profile the API accepts, so a test changes just the fields it is
  // about.
  std::string name = "Home";
  std::string ssidHex;  // empty: no hex element
  std::string ssidName = "Home";
  std::string connectionType = "ESS";
  std::string auth = "WPA2PSK";
  std::string encryption = "AES";
  std::string keyType = "passPhrase";
  std::string isProtected = "false";
  std::string key = "passw0rd!";
  bool withKey = true;
  std::string extraSsidConfig;

  // Lines end in a bare carriage return, which an XML parser hands on as a line feed. The text is
  // assembled as bytes and converted from UTF-8 at the end, so fields must hold UTF-8.
  std::u16string Xml() const {
    std::string x =
        "<?xml version=\"1.0\"?>\r<WLANProfile xmlns=\"http://www.microsoft.com/networking/WLAN/profile/v1\">\r";
    x += "\t<name>" + name + "</name>\r\t<SSIDConfig>\r\t\t<SSID>\r";
    if (!ssidHex.empty()) x += "\t\t\t<hex>" + ssidHex + "</hex>\r";
    if (!ssidName.empty()) x += "\t\t\t<name>" + ssidName + "</name>\r";
    x += "\t\t</SSID>\r" + extraSsidConfig + "\t</SSIDConfig>\r";
    x += "\t<connectionType>" + connectionType + "</connectionType>\r\t<connectionMode>manual</connectionMode>\r";
    x += "\t<MSM>\r\t\t<security>\r\t\t\t<authEncryption>\r\t\t\t\t<authentication>" + auth +
         "</authentication>\r\t\t\t\t<encryption>" + encryption +
         "</encryption>\r\t\t\t\t<useOneX>false</useOneX>\r\t\t\t</authEncryption>\r";
    if (withKey)
      x += "\t\t\t<sharedKey>\r\t\t\t\t<keyType>" + keyType + "</keyType>\r\t\t\t\t<protected>" + isProtected +
           "</protected>\r\t\t\t\t<keyMaterial>" + key + "</keyMaterial>\r\t\t\t</sharedKey>\r";
    x += "\t\t</security>\r\t</MSM>\r</WLANProfile>";
    return plat::Utf16(x);
  }
};

class WlanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::SetWlanAdapters({});
    plat::SetMachineSetting("MissingModules", "");
    plat::SetMachineSetting("UserIsAdmin", "1");
    plat::SetMachineSetting("Elevated", "1");
    plat::ClearCallFailures();
    plat::JournalClear();
    DWORD negotiated = 0;
    // A failure here leaves client_ null; GoogleTest then skips the test body but still runs
    // TearDown, hence the null check there.
    ASSERT_EQ(WlanOpenHandle(2, nullptr, &negotiated, &client_), static_cast<DWORD>(ERROR_SUCCESS));
  }
  void TearDown() override {
    if (client_) {
      EXPECT_EQ(WlanCloseHandle(client_, nullptr), static_cast<DWORD>(ERROR_SUCCESS));
    }
    EXPECT_EQ(plat::WlanOutstandingAllocations(), 0u) << "a buffer the API returned was not freed";
    // Counted after the close above, so that the fixture's own handle is not among those still
    // open.
    EXPECT_EQ(plat::WlanOpenClientHandles(), 0u);
    plat::SetVirtualClock(false);
  }

  DWORD SetProfile(const char* guid, const std::u16string& xml, BOOL overwrite = TRUE, DWORD* reason = nullptr,
                   DWORD flags = 0) {
    GUID g = Guid(guid);
    DWORD ignored = 0;
    // A caller that passes no reason pointer still has a valid one sent to the API, aimed at a
    // local that is dropped.
    return WlanSetProfile(client_, &g, flags, xml.c_str(), nullptr, overwrite, nullptr, reason ? reason : &ignored);
  }

  // The profile text WlanGetProfile gives, or the error as text.
  std::string GetProfile(const char* guid, const char16_t* name, DWORD askFlags, DWORD* flagsOut = nullptr) {
    GUID g = Guid(guid);
    LPWSTR xml = nullptr;
    // In and out: the call reads the wish for a plain-text key here and writes the profile's own
    // flags back.
    DWORD flags = askFlags, access = 0;
    DWORD rc = WlanGetProfile(client_, &g, name, nullptr, &xml, &flags, &access);
    // An absent profile gives "error 1168", and flagsOut stays as it was.
    if (rc != ERROR_SUCCESS) return "error " + std::to_string(rc);
    std::string out = plat::Utf8(xml);
    WlanFreeMemory(xml);
    if (flagsOut) *flagsOut = flags;
    return out;
  }

  // WlanConnect returns once the request is taken, so success does not yet mean connected; the
  // state has to be read through InterfaceState.
  DWORD Connect(const char* guid, const char16_t* profile, DWORD flags = 0) {
    GUID g = Guid(guid);
    WLAN_CONNECTION_PARAMETERS p{};
    p.wlanConnectionMode = wlan_connection_mode_profile;
    p.strProfile = profile;
    p.dot11BssType = dot11_BSS_type_infrastructure;
    p.dwFlags = flags;
    return WlanConnect(client_, &g, &p, nullptr);
  }

  DWORD InterfaceState(const char* guid) {
    GUID g = Guid(guid);
    DWORD size = 0;
    PVOID data = nullptr;
    // A failure gives a value outside the WLAN_INTERFACE_STATE range, so a comparison with a real
    // state fails.
    if (WlanQueryInterface(client_, &g, wlan_intf_opcode_interface_state, nullptr, &size, &data, nullptr) != 0)
      return 0xFFFFFFFF;
    DWORD state = *static_cast<DWORD*>(data);
    WlanFreeMemory(data);
    return state;
  }

  HANDLE client_ = nullptr;
};

}  // namespace wlantest
