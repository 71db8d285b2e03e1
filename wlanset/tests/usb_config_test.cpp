// The USB route against the machine's scripted printers: the settings frame
// byte for byte, the answer poll and its limits, the information page and
// the address read.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "network_scan.h"
#include "usb_config.h"
#include "wlanset_fixture.h"

namespace {

using wltest::Block;

// Exercises the three USB operations, sending the Wi-Fi settings, printing the information page
// and reading the addresses, against a scripted printer. A test plugs the printer, may queue stale
// answers or make reads fail, calls the operation and then looks at two witnesses: the state of
// the printer and the journal of device calls. The journal is cleared after plugging, so it shows
// only what the operation did. The network list, the last error and the result record are globals
// of the tool, and tests that depend on them set or clear them.
class UsbRoute : public wltest::ToolTest {};

// The payload as the printer must receive it, written out field by field.
std::vector<uint8_t> Payload(const std::string& ssid, uint8_t mode, size_t keyAt, const std::string& key) {
  // The name starts at offset 0 and the mode is at 33, which leaves room for 32 octets and a zero.
  // The key's place depends on the mode: 100 for WEP and 34 for a WPA passphrase. All other bytes
  // must be zero.
  std::vector<uint8_t> p(208, 0);
  memcpy(p.data(), ssid.data(), ssid.size());
  p[33] = mode;
  if (!key.empty()) memcpy(p.data() + keyAt, key.data(), key.size());
  return p;
}

// The printer is given the octets the network's name has: UTF-8 for a typed
// name, the scan's own octets for a name chosen from the scan; a name its
// field cannot carry is refused before anything is sent.
TEST_F(UsbRoute, SettingsFrameCarriesTheFieldsOfEachMode) {
  const std::string hex64(64, 'a');
  struct Case {
    const char* name;
    std::u16string ssid, password;
    int mode;
    std::vector<uint8_t> expected;  // empty: refused, nothing sent
    std::string scanned = {};       // the octets of a scanned network shown under that name
  };
  // Sixteen times the two octets C3 A9 make 32, the longest name the field carries.
  const std::string e16 = [] {
    std::string s;
    for (int i = 0; i < 16; ++i) s += "\xC3\xA9";
    return s;
  }();
  // The limit counts octets, not characters: 16 accented letters pass as 32 octets, 17 would need
  // 34 and are refused. The scanned name holds the single octet E9, which is not valid UTF-8
  // there; it must go out unchanged, since a network is found by its exact octets and C3 A9 would
  // be another name.
  const Case cases[] = {
      {"mode 0 sends no password", u"HomeNet", u"secret", 0, Payload("HomeNet", 0, 0, "")},
      {"WEP key cut to 26", u"HomeNet", std::u16string(30, u'k'), 1, Payload("HomeNet", 1, 100, std::string(26, 'k'))},
      {"WPA passphrase of 64 hex digits", u"HomeNet", plat::Utf16(hex64), 3, Payload("HomeNet", 3, 34, hex64)},
      {"a typed name goes as UTF-8", u"Caf\u00E9\u4E2D\u6587", u"pass1234", 3,
       Payload("Caf\xC3\xA9\xE4\xB8\xAD\xE6\x96\x87", 3, 34, "pass1234")},
      {"a typed name of 32 octets", std::u16string(16, u'\u00E9'), u"pass1234", 3, Payload(e16, 3, 34, "pass1234")},
      {"a scanned name goes as the scan's octets", u"Caf\u00E9", u"pass1234", 3, Payload("Caf\xE9", 3, 34, "pass1234"),
       "Caf\xE9"},
      {"a typed name of 33 octets is refused", std::u16string(33, u's'), u"pass1234", 3, {}},
      {"a typed name of 17 two-octet characters is refused", std::u16string(17, u'\u00E9'), u"pass1234", 3, {}},
      {"an empty name is refused", u"", u"pass1234", 3, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeviceTest::SetUp();
    PlugPrinter();
    // The list is global, so a scanned name from one case would otherwise decide the octets of the
    // next.
    g_NetworkList.clear();
    if (!c.scanned.empty()) {
      WlanBssEntry e;
      memcpy(e.ssid, c.scanned.data(), c.scanned.size());
      g_NetworkList.push_back(e);
    }
    plat::JournalClear();
    EXPECT_EQ(SetWifiCfgInfo(c.ssid, c.password, u"USB001", c.mode), c.expected.empty() ? 0 : 1);
    plat::PrinterState state = plat::ReadPrinterState(u"P1");
    if (c.expected.empty()) {
      EXPECT_EQ(state.frames, 0u);
      // The name is checked before the port is opened, so a refusal leaves no trace on the device.
      EXPECT_TRUE(UsbJournal("open").empty());
      continue;
    }
    EXPECT_EQ(state.wifiPayload, c.expected);
    // 64 digits fill offsets 34 to 97 completely, so the zero that ends them has to be at 98.
    if (c.mode == 3 && c.password.size() == 64) {
      EXPECT_EQ(state.wifiPayload[98], 0);
    }
    EXPECT_EQ(state.frames, 1u);
    EXPECT_EQ(UsbJournal("write"), std::vector<std::string>{"write 267 cmd 80"}) << "one write of the whole frame";
  }
  g_NetworkList.clear();
}

TEST_F(UsbRoute, AnswerPollEndsOnItsAnswerItsLimitsOrAGoneDevice) {
  struct Case {
    const char* name;
    plat::PrinterScript script;
    std::vector<std::vector<uint8_t>> stale;
    DWORD failCode;
    unsigned failTimes;
    int result;
    uint64_t elapsedMs;  // machine time of the whole exchange
  };
  plat::PrinterScript refused;
  refused.wifiStatus = 0x0002;
  plat::PrinterScript never;
  never.commands = {{0x80, -1, 0, 0}};
  never.readTimeoutMs = 10;
  // A late reply to the address command, 16 bytes of header and 240 of data, waits in front of the
  // settings answer.
  std::vector<uint8_t> staleAddress = Block(0x0F);
  staleAddress.resize(16 + 240, 0);
  // Each read comes after a pause of 200 ms, so an answer found at once costs 200 and one behind a
  // stale block 400. A failed read adds 1000 ms except after the last: 61 * 200 + 60 * 1000 is
  // 72200 ms. Empty reads have a limit of their own, 60 * 210 or 12600 ms. Access denied is not
  // tried again.
  const Case cases[] = {
      {"accepted", {}, {}, 0, 0, 1, 200},
      {"refused with status 2", refused, {}, 0, 0, 0, 200},
      {"a stale address answer is consumed first", {}, {staleAddress}, 0, 0, 1, 400},
      // 61 failed reads: 61 pauses of 200 ms and 60 of 1000 ms.
      {"61 failed reads", {}, {}, ERROR_GEN_FAILURE, 61, 0, 61 * 200 + 60 * 1000},
      {"access denied stops at once", {}, {}, ERROR_ACCESS_DENIED, 1, 0, 200},
      // Each empty read waits out the printer's read time-out.
      {"never answered: 60 empty blocks", never, {}, 0, 0, 0, 60 * (200 + 10)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeviceTest::SetUp();
    PlugPrinter(c.script);
    for (const auto& a : c.stale) plat::QueuePrinterAnswer(u"P1", a);
    if (c.failTimes) plat::FailCallTimes("ReadFile", c.failCode, c.failTimes);
    uint64_t start = plat::ClockNowMs();
    EXPECT_EQ(SetWifiCfgInfo(u"HomeNet", u"pass1234", u"USB001", 3), c.result);
    // The clock belongs to the simulated machine, so the times can be compared exactly; any change
    // to a pause or a retry limit has to be carried over to the table.
    EXPECT_EQ(plat::ClockNowMs() - start, c.elapsedMs);
    if (!c.stale.empty()) {
      EXPECT_EQ(plat::ReadPrinterState(u"P1").queuedAnswers, 0u);
    }
    plat::ClearCallFailures();
  }
}

TEST_F(UsbRoute, NoModeAndNonUsbPortsTouchNoDevice) {
  PlugPrinter();
  plat::JournalClear();
  EXPECT_EQ(SetWifiCfgInfo(u"HomeNet", u"pass1234", u"USB001", -1), 0) << "a missing mode is never sent as FF";
  // The port must begin with USB in capitals; "usb001" is turned away like a printer port of
  // another kind.
  for (const char16_t* port : {u"", u"LPT1:", u"VNET001", u"usb001"}) {
    SCOPED_TRACE(plat::Utf8(port));
    char ipv4[16] = "unchanged", ipv6[64] = "unchanged";
    EXPECT_EQ(SetWifiCfgInfo(u"HomeNet", u"pass1234", port, 3), 0);
    EXPECT_EQ(PrintWifiCfgInfo(port), 0);
    EXPECT_EQ(GetPrinterIP(port, ipv4, ipv6), 0);
    EXPECT_STREQ(ipv4, "unchanged");
  }
  EXPECT_TRUE(UsbJournal("open").empty());
  EXPECT_EQ(plat::ReadPrinterState(u"P1").frames, 0u);
}

TEST_F(UsbRoute, InformationPageIsThreeWritesAndNoRead) {
  PlugPrinter();
  plat::JournalClear();
  EXPECT_EQ(PrintWifiCfgInfo(u"USB001"), 1);
  EXPECT_EQ(plat::ReadPrinterState(u"P1").infoPages, 1u);
  EXPECT_EQ(UsbJournal("write").size(), 3u);
  // The result 1 therefore tells only that the writes went through, not that the printer answered.
  EXPECT_TRUE(UsbJournal("read").empty());
}

TEST_F(UsbRoute, AddressReadFillsTheRecordOrKeepsTheError) {
  plat::PrinterScript script;
  // The text has 17 characters and is cut to 15, which with the ending zero fill the 16 bytes of
  // the buffer.
  script.ipv4 = "192.168.100.200.1";  // longer than 15 characters
  script.ipv6 = "fd00::20";
  PlugPrinter(script);
  // This block answers another command, so it has to be passed over and not read as an address.
  plat::QueuePrinterAnswer(u"P1", Block(0x80));  // a late settings answer
  char ipv4[16] = {}, ipv6[64] = {};
  ASSERT_EQ(GetPrinterIP(u"USB001", ipv4, ipv6), 1);
  EXPECT_STREQ(ipv4, "192.168.100.200");
  EXPECT_STREQ(ipv6, "fd00::20");
  EXPECT_STREQ(g_WifiAutoResult.ipv4, "192.168.100.200");
  EXPECT_STREQ(g_WifiAutoResult.ipv6, "fd00::20");
  EXPECT_EQ(g_dwLastError, 0u);

  // One failed read is final here, unlike the settings poll, which tries again up to its limit.
  // The caller's buffer must then stay as it was.
  plat::FailCallOnce("ReadFile", ERROR_GEN_FAILURE);
  strcpy(ipv4, "kept");
  EXPECT_EQ(GetPrinterIP(u"USB001", ipv4, ipv6), 0) << "a failed read is a failure";
  EXPECT_EQ(g_dwLastError, static_cast<DWORD>(ERROR_GEN_FAILURE));
  EXPECT_STREQ(ipv4, "kept");

  ASSERT_TRUE(plat::UnplugDevice(u"USB\\VID_2B5D&PID_0120\\SN1"));
  EXPECT_EQ(GetPrinterIP(u"USB001", ipv4, ipv6), 0);
  // A device that is gone is reported as access denied, the same code that stops the settings poll
  // at once.
  EXPECT_EQ(g_dwLastError, static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

}  // namespace
