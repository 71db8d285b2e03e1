// The tool's SLP question to the IPv6 group, answered by a printer's agent
// in a test namespace.
#include <gtest/gtest.h>
#include <plat/machine.h>
#include <testnet.h>

#include <cstdio>
#include <string>
#include <vector>

#include "group_warmup.h"
#include "reachability.h"

namespace {

using plat::testnet::LinkSpec;
using plat::testnet::Network;

// The reply as the agent's argument: hexadecimal, since it holds NUL bytes.
std::string Reply(const std::string& address) {
  std::string bytes = std::string("\x02\x07\x00\x00\x40\x00\x00\x00\x00\x00\x31\xCC\x00\x02", 14) +
         "en(x-ip-addr=" + address + "),(printer-name=VXHOST)";
  std::string hex = "hex:";
  char two[3];
  for (unsigned char c : bytes) snprintf(two, sizeof two, "%02X", c), hex += two;
  return hex;
}

TEST(SlpProbe, OnlyTheExactAddressTextMatches) {
  struct Case {
    const char* name;
    std::string replied;
    const char* asked;
    int result;
    std::string before;  // a datagram that comes ahead of each answer
  };
  // Longer than the receive buffer: what any host on the link may send.
  const std::string tooLong = "hex:" + std::string(2 * 1125, 'A');
  const Case cases[] = {
      {"the printer's address", "fd36::1", "fd36::1", 0, {}},
      {"the address in other letter case", "FD36::1", "fd36::1", 1, {}},
      {"another address", "fd36::9", "fd36::1", 1, {}},
      {"the answer after a datagram too long for the buffer", "fd36::1", "fd36::1", 0, tooLong},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Network net;
    ASSERT_TRUE(net.ok());
    ASSERT_TRUE(net.AddNamespace("pc"));
    ASSERT_TRUE(net.AddNamespace("printer"));
    ASSERT_TRUE(net.AddLink(LinkSpec{"pc", "eth0", {"fd36::2/64"}, "printer", "eth0", {"fd36::1/64"}, "", ""}));
    std::vector<std::string> argv = {VX_SLP_RESPONDER, "::", "427", Reply(c.replied), "join", "ff02::116", "eth0"};
    if (!c.before.empty()) argv.insert(argv.end(), {"before", c.before});
    plat::testnet::Peer agent = net.Start("printer", argv);
    std::string line;
    ASSERT_TRUE(agent.ReadLine(&line, 5000));
    ASSERT_EQ(line, "ready");
    ASSERT_TRUE(net.Enter("pc"));
    ASSERT_TRUE(wltest::WarmUpSlpGroup(agent));
    plat::SetVirtualClock(true);
    uint64_t start = plat::ClockNowMs();
    EXPECT_EQ(SlpProbePrinter(c.asked), c.result);
    if (c.result) {
      EXPECT_EQ(plat::ClockNowMs() - start, 5000u) << "the answers are listened for 5 s in all";
    }
    plat::SetVirtualClock(false);
    net.Leave();
    EXPECT_TRUE(agent.ReadLine(&line, 5000));
    EXPECT_EQ(line, "got 56") << "the attribute request";
  }
}

}  // namespace
