// The sleep-time exchange against the machine's scripted USB printers: the
// request frame, how replies are judged, and printers that refuse, answer
// short, answer late or stay silent.
#include <gtest/gtest.h>
#include <plat/devices.h>
#include <plat/machine.h>
#include <plat/spooler.h>

#include <cstring>
#include <string>
#include <vector>

#include "acl_command.h"
#include "devices_fixture.h"
#include "usb_sleep.h"

namespace {

// Covers the sleep command at two levels. The SleepFrames tests work on bytes alone: what
// BuildAclFrame produces and what JudgeSleepReply accepts. The SleepExchange tests call
// SendAclSleepCommand, so a request passes through the spooler queue, its port name and the
// scripted printer, and the results are read from the return value, the minutes, the printer state
// and the journal. Their fixture switches the virtual clock on before each test and off after it.
constexpr WCHAR kQueue[] = u"VX Sleep";

// The total is 34 header bytes (9 of exit sequence, 25 of the PJL line), the 16-byte block and 9
// bytes of closing exit sequence.
TEST(SleepFrames, SettingFifteenMinutesIsOneFrameOf59Bytes) {
  const std::vector<BYTE> frame = BuildAclFrame(kAclSetSleep, 15);
  // The length 6 is needed because the literal starts with a NUL, which would otherwise end the
  // string at once. The last two bytes hold 15 as 00 0F, high byte first.
  std::string block("\x00\xAC\xFF\x82\x00\x0F", 6);
  block += std::string(10, '\0');
  EXPECT_EQ(std::string(frame.begin(), frame.end()),
            std::string("\x1B%-12345X") + "@PJL ENTER LANGUAGE=ACL\r\n" + block + "\x1B%-12345X");
}

TEST(SleepFrames, RepliesAreJudgedByCommandAndStatus) {
  const struct {
    BYTE bytes[8];
    bool set;
    bool accepted;
    WORD minutes;
  } cases[] = {
      {{0x00, 0x00, 0xFF, 0x83, 0x00, 0x01, 0x00, 0x1E}, false, true, 30},
      {{0x00, 0x00, 0xFF, 0x83, 0x00, 0x00, 0x00, 0x1E}, false, false, 7},  // refused
      {{0x00, 0x00, 0xFF, 0x82, 0x00, 0x01, 0x00, 0x1E}, false, false, 7},  // an answer to the other command
      {{0x00, 0x00, 0x00, 0x83, 0x00, 0x01, 0x00, 0x1E}, false, false, 7},
      {{0x00, 0xAC, 0xFF, 0x82, 0x00, 0x01, 0x00, 0x00}, true, true, 7},
      {{0x00, 0xAC, 0xFF, 0x82, 0x00, 0x02, 0x00, 0x00}, true, false, 7},
  };
  for (const auto& c : cases) {
    BYTE reply[16] = {};
    memcpy(reply, c.bytes, 8);
    // 7 is a marker: a refused reply and an accepted answer to a set must both leave it alone,
    // while the first row overwrites it with 0x001E = 30.
    WORD minutes = 7;
    EXPECT_EQ(JudgeSleepReply(reply, c.set, &minutes), c.accepted) << (int)c.bytes[3] << " " << (int)c.bytes[5];
    EXPECT_EQ(minutes, c.minutes);
  }
}

class SleepExchange : public devtest::DeviceTest {
 protected:
  void SetUp() override {
    plat::SetVirtualClock(true);
    Fresh();
  }
  // A machine without devices, the test's own queue on USB001 (kept when
  // the spooler still holds it).
  void Fresh() {
    // The qualified call runs the base set-up only; a plain SetUp() would reach the override above
    // and recurse without end.
    DeviceTest::SetUp();
    plat::CreateTestPrinter(kQueue, u"VX ZX5531B7", u"USB001");
  }
  void TearDown() override { plat::SetVirtualClock(false); }
  void Plug(const plat::PrinterScript& script) {
    plat::SetPrinterScript(u"P1", script);
    devtest::PlugAll(devtest::PlainPrinter(u"SN1", u"P1"));
  }
};

TEST_F(SleepExchange, SetThenReadBack) {
  plat::PrinterScript script;
  script.sleepMinutes = 30;
  Plug(script);
  WORD minutes = 0;
  ASSERT_EQ(SendAclSleepCommand(kQueue, &minutes, false), 1);
  EXPECT_EQ(minutes, 30);
  minutes = 15;
  ASSERT_EQ(SendAclSleepCommand(kQueue, &minutes, true), 1);
  EXPECT_EQ(plat::ReadPrinterState(u"P1").sleepMinutes, 15);
  // Cleared so that the 15 expected below can only come from the printer's reply.
  minutes = 0;
  ASSERT_EQ(SendAclSleepCommand(kQueue, &minutes, false), 1);
  EXPECT_EQ(minutes, 15);
  // Three writes per exchange: header, block, exit sequence.
  std::vector<std::string> writes;
  // The journal holds the writes of all three exchanges in order, so the first three belong to the
  // opening read, hence command 83.
  for (const auto& e : plat::JournalEntries("usb"))
    if (e.text.rfind("write ", 0) == 0) writes.push_back(e.text);
  ASSERT_GE(writes.size(), 3u);
  EXPECT_EQ(writes[0], "write 34");
  EXPECT_EQ(writes[1], "write 16 cmd 83");
  EXPECT_EQ(writes[2], "write 9");
}

TEST_F(SleepExchange, RefusedShortLateStaleAndSilentAnswersGiveNothing) {
  struct Case {
    const char* what;
    plat::PrinterScript script;
    std::vector<uint8_t> stale;
  };
  std::vector<Case> cases;
  {
    Case c{"status 0", {}, {}};
    c.script.commands = {{0x83, 0, 0, 1}};
    cases.push_back(c);
  }
  {
    Case c{"short reply", {}, {}};
    // Half of the 16 bytes that ExchangeSleepCommand insists on.
    c.script.readLimit = 8;
    cases.push_back(c);
  }
  {
    Case c{"silent", {}, {}};
    c.script.commands = {{0x83, -1, 0, 0}};
    c.script.readTimeoutMs = 600000;
    cases.push_back(c);
  }
  {
    Case c{"late", {}, {}};
    // The answer is scripted for 600000 ms, far beyond the 3000 ms the read is given.
    c.script.commands = {{0x83, -1, 600000, 1}};
    c.script.readTimeoutMs = 600000;
    cases.push_back(c);
  }
  {
    Case c{"stale", {}, {}};
    // A whole block with status 1, turned down only for its command byte 0F; the sleep exchange
    // reads once and doesn't drain old answers.
    c.stale = {0x00, 0xAC, 0xFF, 0x0F, 0x00, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    cases.push_back(c);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Repeats the set-up so that each case starts with its own printer and script.
    Fresh();
    Plug(c.script);
    if (!c.stale.empty()) plat::QueuePrinterAnswer(u"P1", c.stale);
    WORD minutes = 99;
    // The limit checked below is 500 + 3000 + 1000 = 4500 ms, so sitting out a scripted 600000 ms
    // would fail.
    const uint64_t before = plat::ClockNowMs();
    EXPECT_EQ(SendAclSleepCommand(kQueue, &minutes, false), 0);
    EXPECT_EQ(minutes, 99);
    // A silent printer holds the exchange only for its time-out.
    EXPECT_LE(plat::ClockNowMs() - before, (uint64_t)(kSleepReplyPauseMs + kSleepReplyTimeoutMs + 1000));
  }
}

TEST_F(SleepExchange, PortsOtherThanUsbAreNeverAsked) {
  // A USB printer is present, so a request wrongly sent to it would show up in its frame count.
  Plug({});
  ASSERT_TRUE(plat::CreateTestPrinter(u"VX Net", u"VX ZX5531B7", u"IP_10.0.0.9"));
  WORD minutes = 5;
  EXPECT_EQ(SendAclSleepCommand(u"VX Net", &minutes, true), 0);
  EXPECT_EQ(SendAclSleepCommand(u"No such printer", &minutes, true), 0);
  EXPECT_EQ(plat::ReadPrinterState(u"P1").frames, 0u);
}

}  // namespace
