// The hand-off to the wireless tool: its command line, a missing tool, and
// automatic runs of the real tool against the machine's scripted USB
// printer and an SNMP agent on a loopback address, read back through the pipe.
#include <gtest/gtest.h>
#include <plat/devices.h>
#include <plat/machine.h>
#include <plat/spooler.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "config.h"
#include "devices_fixture.h"
#include "main_manage.h"
#include "package_fixture.h"
#include "word_size.h"
#include "snmp_agent.h"
#include "wifi_auto_result.h"
#include "wlanset_handoff.h"

namespace {

namespace fs = std::filesystem;

using Record = WifiAutoResult;

// Builds a target record from a port name and an optional host name. Both lengths count the
// terminator, so "USB002" copies seven units, 14 bytes.
PrinterRecord UsbTarget(const char16_t* port, const char16_t* host = u"") {
  PrinterRecord r;
  memcpy(r.portName, port, (std::u16string(port).size() + 1) * 2);
  memcpy(r.hostName, host, (std::u16string(host).size() + 1) * 2);
  return r;
}

// Changes one frame step by step and compares the complete argument text after each change. The
// target list decides between "EMPTY" and a port name; SSID and security follow the port as a pair
// or not at all. The password is set throughout but appears in none of the expected lines.
TEST(WlansetCommandLine, ThreeFormsQuotedSoThatNoValueAddsArguments) {
  ASSERT_FALSE(setup_test::InstallFixturePackage("printer").empty());
  CDlg_MainManage frame;
  // The byte counts include the terminator: eight characters and the end make 9 * 2 = 18.
  memcpy(frame.m_ModelKey, u"ZX5531B7", 18);
  memcpy(frame.m_UiLanguage, u"Simplified_Chinese", 38);
  frame.m_WifiSsid = u"Home \"Net\" 2 x";
  frame.m_WifiSecurity = 3;
  frame.m_WifiPassword = u"MARKERKEY";
  // With no target the SSID and the security set above are left out too, and "EMPTY" stands in the
  // place of the port.
  EXPECT_EQ(WlansetArguments(frame, 1), u" \"ZX5531B7\" \"Simplified_Chinese\" \"1\" \"EMPTY\"");
  frame.m_WifiTargets.push_back(UsbTarget(u"USB002"));
  // The quotes inside the SSID come out as \", so the blanks after them stay within the same
  // argument.
  EXPECT_EQ(WlansetArguments(frame, 1),
            u" \"ZX5531B7\" \"Simplified_Chinese\" \"1\" \"USB002\" \"Home \\\"Net\\\" 2 x\" \"3\"");
  // Security -1 stands for none chosen and drops the SSID as well, although it is still set.
  frame.m_WifiSecurity = -1;
  EXPECT_EQ(WlansetArguments(frame, 0), u" \"ZX5531B7\" \"Simplified_Chinese\" \"0\" \"USB002\"");
  // Here the security 0 is a value of its own, so it is the empty SSID that shortens the line.
  frame.m_WifiSecurity = 0;
  frame.m_WifiSsid.clear();
  EXPECT_EQ(WlansetArguments(frame, 0), u" \"ZX5531B7\" \"Simplified_Chinese\" \"0\" \"USB002\"");

  // Whatever the values, the splitter gives them back one by one.
  for (const std::u16string value : {u"a b", u"tail\\", u"\\\"q\\", u"x\" \"y", u""}) {
    // A program name comes first because CommandLineToArgvW reads the first word by other rules;
    // the value is then argv[1]. The empty value must still give two arguments, which needs a
    // written pair of quotes, and the backslash ending "tail\" must not escape the closing quote.
    std::u16string line = u"tool.exe" + std::u16string(u" ") + QuoteArgument(value);
    int n = 0;
    LPWSTR* argv = CommandLineToArgvW(line.c_str(), &n);
    ASSERT_EQ(n, 2) << plat::Utf8(value);
    EXPECT_EQ(std::u16string(argv[1]), value);
    // The pointers and the texts lie in one block that the caller has to free.
    LocalFree(argv);
  }
  EXPECT_EQ(WlansetProgramPath(), setup_test::ForWordSize(u"C:\\Package\\printer\\Wlan\\x64\\wlanset.exe"));
}

// The package is installed here without a tool. CallWifiExe then returns 0 and leaves no process
// handle, yet it still hands over a read end, so a reader needs no special case for a tool that
// did not start.
TEST(WlansetCommandLine, AMissingToolStartsNothingAndItsPipeEndsAtOnce) {
  ASSERT_FALSE(setup_test::InstallFixturePackage("printer").empty());
  CDlg_MainManage frame;
  WifiToolHost host;
  host.frame = &frame;
  EXPECT_EQ(CallWifiExe(&host, 1), 0);
  EXPECT_EQ(host.process.hProcess, nullptr);
  ASSERT_NE(host.pipeRead, nullptr);
  char byte;
  DWORD got = 0;
  // The read can fail at once only if no write end is left open; otherwise it would wait for data.
  // The flag checked below is set even though nothing ran.
  EXPECT_FALSE(ReadFile(host.pipeRead, &byte, 1, &got, nullptr));
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(frame.m_bWifiToolUsed, 1);
}

// Automatic runs of the tool, installed where the package configuration
// names it, with the supported printer "P1" on USB001.
class AutomaticRun : public devtest::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    plat::SetVirtualClock(true);
    ASSERT_FALSE(setup_test::InstallFixturePackage("printer").empty());
    fs::path tool = setup_test::OnDriveC(setup_test::ForWordSize("Package/printer/Wlan/x64"));
    fs::create_directories(tool);
    fs::copy_file(VX_WLANSET_PROGRAM, tool / "wlanset.exe", fs::copy_options::overwrite_existing);
    std::ofstream(tool / "wifi.ini", std::ios::binary) << "<Title>VX\r\nUSBPRINT\\VXZX5531B7 ZX5531B7\r\n";
    std::string snmp = plat::MachineRoot() + "/snmp";
    mkdir(snmp.c_str(), 0700);
    // Net-SNMP takes its configuration and its persistent files from these folders, which keeps
    // the settings of the computer running the tests out of the results.
    setenv("SNMP_PERSISTENT_DIR", snmp.c_str(), 1);
    setenv("SNMPCONFPATH", snmp.c_str(), 1);
  }
  void TearDown() override { plat::SetVirtualClock(false); }

  // Runs the tool for the frame's settings; false when no record came.
  bool Run(CDlg_MainManage& frame, Record* out) {
    // Waits for the tool to end before reading, so the record has to fit in the pipe's buffer. A
    // read shorter than the whole record counts as no record.
    WifiToolHost host;
    host.frame = &frame;
    if (!CallWifiExe(&host, 1)) return false;
    EXPECT_EQ(WaitForSingleObject(host.process.hProcess, 90000), WAIT_OBJECT_0);
    CloseHandle(host.process.hProcess);
    CloseHandle(host.process.hThread);
    DWORD got = 0;
    bool ok = ReadFile(host.pipeRead, out, sizeof *out, &got, nullptr) && got == sizeof *out;
    return ok;
  }
};

// Runs the tool once for each row and compares the record, the debug text and what reached the
// printer. The results 0 to 2 come from runs that got as far as sending the settings; 3 to 5 end
// before that.
TEST_F(AutomaticRun, ResultRecordOfEachOutcome) {
  struct Case {
    const char* name;
    plat::PrinterScript script;
    bool plug, queueJobs, withNetwork;
    int result, reachability;
    const char* ipv4;
    const char* banner;
  };
  // A printer with neither address takes the settings but cannot be reached afterwards. The other
  // scripts start from it and change one thing.
  plat::PrinterScript silent;
  silent.ipv4 = "";
  silent.ipv6 = "";
  plat::PrinterScript refused = silent;
  refused.wifiStatus = 2;
  plat::PrinterScript leaves = silent;
  leaves.unplugAfterExchange = 2;  // after the settings and the first address request
  plat::PrinterScript answering = silent;
  answering.ipv4 = wltest::AgentAddress();
  wltest::SnmpAgent agent(wltest::AgentAddress(), wltest::SnmpAgent::Answer::kNoError);
  ASSERT_TRUE(agent.ok());
  // The rows keep bare pointers, so the address needs a string that outlives the table.
  const std::string agentIpv4 = wltest::AgentAddress();
  const Case cases[] = {
      {"the printer answers SNMP", answering, true, false, true, 0, 1, agentIpv4.c_str(), "AutoWlanset_OK ="},
      {"nothing answers on the network", silent, true, false, true, 1, 0, "", "AutoWlanset_OK_NOT_CONN"},
      {"settings refused", refused, true, false, true, 2, 0, "", "AutoWlanset_Fail ="},
      {"printer gone after accepting", leaves, true, false, true, 2, 0, "", "AutoWlanset_Fail(g_dwLastError == 5)"},
      {"no supported printer, with an SSID", silent, false, false, true, 3, 0, "", "AutoWlanset_NoConnectUSB"},
      {"no SSID and no wireless network", silent, true, false, false, 4, 0, "", "AutoWlanset_NoConnectWIFI"},
      {"jobs queued", silent, true, true, true, 5, 0, "", "AutoWlanset_PrinterBusy"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Repeats the base class's part for each row, not this fixture's: the tool placed once by
    // SetUp has to serve the later rows as well.
    DeviceTest::SetUp();
    plat::SetPrinterScript(u"P1", c.script);
    if (c.plug) devtest::PlugAll(devtest::PlainPrinter(u"SN1", u"P1"));
    if (c.queueJobs) {
      // The queue is held so that the job is still waiting when the tool looks at USB001.
      ASSERT_TRUE(plat::CreateTestPrinter(u"Busy", u"VX ZX5531B7 Series", u"USB001"));
      plat::HoldPrintQueue(u"Busy", true);
      ASSERT_NE(plat::QueueTestJob(u"Busy", u"page", nullptr, 0), 0u);
    }
    CDlg_MainManage frame;
    memcpy(frame.m_ModelKey, u"ZX5531B7", 18);
    memcpy(frame.m_UiLanguage, u"English", 16);
    if (c.withNetwork) {
      // Without a printer the record has no port, so the tool looks for one.
      frame.m_WifiTargets.push_back(UsbTarget(c.plug ? u"USB001" : u""));
      frame.m_WifiSsid = u"HomeNet";
      frame.m_WifiSecurity = 3;
      frame.m_WifiPassword = u"MARKERKEY36";
    }
    // Entries of an earlier row could otherwise satisfy the search for the banner.
    plat::JournalClear();
    Record r{};
    ASSERT_TRUE(Run(frame, &r));
    EXPECT_EQ(r.result, c.result);
    EXPECT_EQ(r.reachability, c.reachability);
    EXPECT_STREQ(r.ipv4, c.ipv4);
    // One matching entry is enough. The " =" in some banners matters: without it "AutoWlanset_OK"
    // would also match "AutoWlanset_OK_NOT_CONN".
    bool banner = false;
    for (const auto& e : plat::JournalEntries("debug")) banner |= e.text.find(c.banner) != std::string::npos;
    EXPECT_TRUE(banner) << c.banner;
    for (const auto& e : plat::JournalEntries()) EXPECT_EQ(e.text.find("MARKERKEY36"), std::string::npos) << e.text;
    // Even the printer that refuses and the one that is unplugged have received the settings by
    // then, so the key must stand in their payload, at byte 34.
    if (c.plug && c.result <= 2 && c.withNetwork) {
      std::vector<uint8_t> payload = plat::ReadPrinterState(u"P1").wifiPayload;
      ASSERT_EQ(payload.size(), 208u);
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(&payload[34])), "MARKERKEY36") << "the key came by the pipe";
    }
    if (c.queueJobs) plat::HoldPrintQueue(u"Busy", false);
  }
}

TEST_F(AutomaticRun, AProgramFolderWithABlankStillStartsTheTool) {
  fs::path tool = setup_test::OnDriveC(setup_test::ForWordSize("Pkg Dir/Wlan/x64"));
  fs::create_directories(tool);
  fs::copy_file(VX_WLANSET_PROGRAM, tool / "wlanset.exe", fs::copy_options::overwrite_existing);
  // Moves the package root after the package was installed, so the tool's path is now built on a
  // folder with a blank. Eleven characters and the terminator make 24 bytes.
  memcpy(PackageRoot, u"C:\\Pkg Dir\\", 24);
  CDlg_MainManage frame;
  memcpy(frame.m_ModelKey, u"ZX5531B7", 18);
  Record r{};
  ASSERT_TRUE(Run(frame, &r));
  EXPECT_EQ(r.result, 4) << "no network given and none of the computer's";
  // The expected text holds the quoted path and the first argument together, which shows that the
  // blank did not split the program name.
  bool started = false;
  for (const auto& e : plat::JournalEntries("process"))
    started |= e.text.find(setup_test::ForWordSize("\"C:\\Pkg Dir\\Wlan\\x64\\wlanset.exe\" \"ZX5531B7\"")) != std::string::npos;
  EXPECT_TRUE(started);
}

}  // namespace
