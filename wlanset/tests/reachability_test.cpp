// The reachability check against a real SNMP agent on a loopback address and
// the scripted USB printer, on the machine clock; and the SLP reply parser.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "reachability.h"
#include "snmp_agent.h"
#include "wlanset_fixture.h"

namespace {

using wltest::SnmpAgent;

// Runs the reachability check against an SNMP agent on a loopback address, while a scripted USB
// printer reports its addresses. The check reads the addresses over USB, asks the IPv4 one over
// SNMP and reads them again between failed attempts. The tests judge it by its return value,
// g_WifiAutoResult, g_dwLastError, the agent's request count and the time passed on the machine
// clock. The SLP parser is tested apart from this, on plain byte strings.
class Reachability : public wltest::ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    KeepSnmpFilesInRoot();
  }
};

TEST_F(Reachability, FirstSnmpAnswerAfterTheJoinPause) {
  SnmpAgent agent(wltest::AgentAddress(), SnmpAgent::Answer::kNoError);
  ASSERT_TRUE(agent.ok());
  plat::PrinterScript script;
  script.ipv4 = wltest::AgentAddress();
  script.ipv6 = "";
  PlugPrinter(script);
  uint64_t start = plat::ClockNowMs();
  ASSERT_EQ(PrtUserfulIPV6(u"USB001"), 1);
  uint64_t spent = plat::ClockNowMs() - start;
  EXPECT_GE(spent, 2000u);
  EXPECT_LT(spent, 3000u) << "one address read, one question";
  EXPECT_EQ(g_WifiAutoResult.reachability, 1);
  EXPECT_EQ(std::string(g_WifiAutoResult.ipv4), wltest::AgentAddress());
  EXPECT_EQ(agent.requests(), 1);
}

// Runs beside the check and gives the printer its address five seconds in, so only a later read
// over USB can see it.
DWORD WINAPI GiveAddressLater(LPVOID) {
  Sleep(5000);
  plat::SetPrinterAddresses(u"P1", wltest::AgentAddress(), "");
  return 0;
}

TEST_F(Reachability, AnAddressThatComesLaterIsFoundByTheReRead) {
  SnmpAgent agent(wltest::AgentAddress(), SnmpAgent::Answer::kNoError);
  ASSERT_TRUE(agent.ok());
  plat::PrinterScript script;
  script.ipv4 = "";
  script.ipv6 = "";
  PlugPrinter(script);
  uint64_t start = plat::ClockNowMs();
  HANDLE later = CreateThread(nullptr, 0, GiveAddressLater, nullptr, 0, nullptr);
  EXPECT_EQ(PrtUserfulIPV6(u"USB001"), 1);
  // Waited for so that the thread does not outlive the test and change the printer's addresses
  // during another one.
  WaitForSingleObject(later, INFINITE);
  CloseHandle(later);
  EXPECT_GE(plat::ClockNowMs() - start, 5000u);
  EXPECT_EQ(g_WifiAutoResult.reachability, 1);
  EXPECT_EQ(agent.requests(), 1) << "texts that are not addresses open no session";
}

TEST_F(Reachability, SnmpErrorsAndTextsThatAreNoAddressAreFailedAttempts) {
  SnmpAgent agent(wltest::AgentAddress(), SnmpAgent::Answer::kNoSuchName);
  ASSERT_TRUE(agent.ok());
  // 2 means the agent answered with an SNMP error; 1, below, means the text was refused before
  // anything was sent.
  EXPECT_EQ(SnmpGet(wltest::AgentAddress().c_str()), 2);
  for (const char* text : {"", "localhost", "tcp:127.0.0.1", "127.0.0.1:162", "1.2.3", "1.2.3.4.5", "256.1.1.1",
                           "1.2.3.4 ", "01234.1.1.1"}) {
    EXPECT_FALSE(IsDottedIPv4(text)) << text;
    EXPECT_EQ(SnmpGet(text), 1) << text;
  }
  // Only the first call reached the agent; the nine texts above added no request.
  EXPECT_EQ(agent.requests(), 1);

  // Eight failed attempts; no IPv6 address to look for, so the check ends
  // without asking over SLP.
  plat::PrinterScript script;
  script.ipv4 = wltest::AgentAddress();
  script.ipv6 = "";
  PlugPrinter(script);
  EXPECT_EQ(PrtUserfulIPV6(u"USB001"), 0);
  EXPECT_EQ(g_WifiAutoResult.reachability, 0);
  EXPECT_EQ(agent.requests(), 1 + 8);
  // Access denied is the code left when the printer has gone from USB, so a printer that merely
  // stays unreachable must not set it.
  EXPECT_NE(g_dwLastError, static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

TEST_F(Reachability, ReReadFailuresKeepTheAddressesUnlessTheDeviceIsGone) {
  SnmpAgent agent(wltest::AgentAddress(), SnmpAgent::Answer::kNoSuchName);
  ASSERT_TRUE(agent.ok());
  plat::PrinterScript script;
  script.ipv4 = wltest::AgentAddress();
  script.ipv6 = "";
  PlugPrinter(script);
  // Every re-read fails: the attempts go on with the first addresses.
  plat::FailCallFrom("ReadFile", ERROR_GEN_FAILURE, 3);
  EXPECT_EQ(PrtUserfulIPV6(u"USB001"), 0);
  // Eight requests although the re-reads failed: each attempt still had the first address to ask.
  EXPECT_EQ(agent.requests(), 8);
  EXPECT_EQ(std::string(g_WifiAutoResult.ipv4), wltest::AgentAddress());
  // Without this the failing ReadFile would carry over, and the second half would not test the
  // unplugging alone.
  plat::ClearCallFailures();

  // The printer leaves USB after its first address answer.
  DeviceTest::SetUp();
  script.unplugAfterExchange = 1;
  PlugPrinter(script);
  EXPECT_EQ(PrtUserfulIPV6(u"USB001"), 0);
  EXPECT_EQ(g_dwLastError, static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

TEST(SlpAddress, ValueUpToItsTerminatorWithinTheDatagram) {
  struct Case {
    const char* name;
    std::string datagram;
    const char* value;  // null: the characters between the key and the last byte
    size_t length = 0;  // bytes of the datagram given to the parser; 0: all
  };
  // The limit comes from the 256-byte output: 255 characters and the terminating zero fill it
  // exactly, and a longer value gives an empty text instead of a cut one. In the last case the key
  // takes 10 bytes and "fe80" 4, so a length of 14 leaves the bracket just outside.
  const Case cases[] = {
      {"plain", "(x-ip-addr=fe80::1234),(printer-name=VX)", "fe80::1234"},
      {"first of two", "(x-ip-addr=fd00::1)(x-ip-addr=fd00::2)", "fd00::1"},
      {"no terminator", "(x-ip-addr=fe80::1234", ""},
      {"key at the end", "x-ip-addr=", ""},
      {"no key", "(x-mac-addr=00-11)", ""},
      {"a value of 40 characters", "x-ip-addr=" + std::string(40, 'a') + ")", nullptr},
      {"255 characters", "x-ip-addr=" + std::string(255, 'b') + ")", nullptr},
      {"256 characters are too many", "x-ip-addr=" + std::string(256, 'c') + ")", ""},
      {"terminator past the datagram", "x-ip-addr=fe80)", "", 14},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    char out[256];
    // Filled with non-zero bytes so that an empty result must have been written by the parser.
    memset(out, 'x', sizeof out);
    ParseSlpAddress(reinterpret_cast<const uint8_t*>(c.datagram.data()), c.length ? c.length : c.datagram.size(),
                    "x-ip-addr=", out);
    // Takes off the 10 key characters and the closing bracket: for 40 characters the datagram has
    // 51 bytes, and 51 - 11 = 40 are expected.
    std::string expected = c.value ? c.value : c.datagram.substr(10, c.datagram.size() - 11);
    EXPECT_EQ(std::string(out), expected);
  }
}

}  // namespace
