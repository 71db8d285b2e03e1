// Automatic mode with the computer's own wireless network: its profile's
// name, key and security go to the printer, or the run ends early.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "auto_wlanset.h"
#include "snmp_agent.h"
#include "usb_config.h"
#include "wifi_fixture.h"
#include "wlanset_fixture.h"

namespace {

// Runs AutoWlanset against a simulated printer, wireless adapter and SNMP agent, and checks the
// result code and what reached the printer. One table-driven test covers success and two early
// ends, so the loop rebuilds the state that SetUp prepares for its first case. SetUp and TearDown
// also reset the globals and machine settings, which outlive a single test.
class AutoNetwork : public wltest::ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    KeepSnmpFilesInRoot();
    plat::SetWlanAdapters({});
    plat::SetMachineSetting("MissingModules", "");
    plat::SetMachineSetting("UserIsAdmin", "1");
    g_NetworkList.clear();
    g_bProtectPassword = false;
    plat::JournalClear();
  }
  void TearDown() override {
    FreeWlanLibrary();
    plat::SetWlanAdapters({});
    plat::SetMachineSetting("UserIsAdmin", "1");
    ToolTest::TearDown();
  }
};

TEST_F(AutoNetwork, TheComputersNetworkDecidesTheOutcome) {
  // A distinctive key, so that finding it in a journal entry can only mean the key was written
  // there.
  const std::string marker = "M4rk3rAutoKey";
  struct Case {
    const char* name;
    bool onWifi;
    const char* admin;
    int result;
  };
  const Case cases[] = {
      {"configured with the computer's network", true, "1", 0},
      {"the computer is on no wireless network", false, "1", 4},
      {"the computer's key is protected", true, "0", 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetToolState();
    wltest::SnmpAgent agent(wltest::AgentAddress(), wltest::SnmpAgent::Answer::kNoError);
    ASSERT_TRUE(agent.ok());
    plat::PrinterScript script;
    script.ipv4 = wltest::AgentAddress();
    script.ipv6 = "";
    PlugPrinter(script);
    plat::SetWlanAdapters({});
    plat::SetWlanAdapters({wltest::Adapter(wltest::kAdapterA)});
    plat::SetWlanNetworks(wltest::kAdapterA, {wltest::Network("Home", 90, marker)});
    ASSERT_TRUE(plat::AddWlanProfile(wltest::kAdapterA, wltest::ProfileXml("Home", "Home", marker)));
    // The profile and the visible network exist in all the cases; only the connection is left out
    // here, so it alone accounts for result 4.
    if (c.onWifi) wltest::Connect(wltest::kAdapterA, u"Home", "Home");
    plat::SetMachineSetting("UserIsAdmin", c.admin);
    // Counted after the printer is plugged in, so frames from the set-up do not count as sent by
    // the run.
    unsigned framesBefore = plat::ReadPrinterState(u"P1").frames;
    EXPECT_EQ(AutoWlanset(-1, u"", u"", u""), c.result);
    std::vector<uint8_t> payload = plat::ReadPrinterState(u"P1").wifiPayload;
    if (c.result == 0) {
      ASSERT_EQ(payload.size(), kSetWifiPayload);
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(&payload[kSsidField])), "Home");
      EXPECT_EQ(payload[kModeField], 3) << "the scanned network's security";
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(&payload[kPassphraseField])), marker);
      EXPECT_EQ(g_WifiAutoResult.reachability, 1);
    } else {
      EXPECT_EQ(plat::ReadPrinterState(u"P1").frames, framesBefore) << "nothing is sent";
    }
    // Checked for successful and failed runs alike: the key may reach the printer but no journal
    // entry.
    for (const auto& e : plat::JournalEntries())
      EXPECT_EQ(e.text.find(marker), std::string::npos) << e.kind << ": " << e.text;
    plat::JournalClear();
    FreeWlanLibrary();
    // The framework calls SetUp once per test, not per table row, so the next case needs its
    // devices prepared here.
    DeviceTest::SetUp();
  }
}

}  // namespace
