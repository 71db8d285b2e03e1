// The echo test, the merge rules of network finds, the adapter test and the
// address search, on real sockets in network namespaces of their own. The
// peers are Linux hosts that answer echo requests and count them.
#include <gtest/gtest.h>
#include <plat/failcall.h>
#include <plat/machine.h>
#include <testnet.h>

#include <sstream>
#include <string>
#include <vector>

#include "address_search.h"
#include "package_fixture.h"
#include "ping_host.h"
#include "printer_lists.h"

namespace {

using plat::testnet::LinkSpec;
using plat::testnet::Network;

// The echo requests a namespace's host has received (Icmp InEchos).
long EchoesSeen(Network& net, const std::string& ns) {
  plat::testnet::Peer cat = net.Start(ns, {"cat", "/proc/net/snmp"});
  std::string line, names;
  while (cat.ReadLine(&line)) {
    if (line.rfind("Icmp: ", 0) != 0) continue;
    if (names.empty()) {
      names = line;
      continue;
    }
    std::istringstream n(names), v(line);
    std::string name, value;
    while (n >> name && v >> value)
      if (name == "InEchos") return std::stol(value);
  }
  return -1;
}

NetPrintInfo Find(const char16_t* address, const char16_t* host = u"") {
  NetPrintInfo f;
  wcscpy_s(f.address, 256, address);
  wcscpy_s(f.hostName, 256, host);
  wcscpy_s(f.printerModel, 256, u"VX ZX5531B7 Series");
  return f;
}

// The PC on `pcAddress` and a peer on `peerAddress` (more addresses on it
// after a comma), one link between them.
class NetTest : public ::testing::Test {
 protected:
  void Build(const std::vector<std::string>& pc, const std::vector<std::string>& peer) {
    ASSERT_TRUE(net_.ok());
    ASSERT_TRUE(net_.AddNamespace("pc"));
    ASSERT_TRUE(net_.AddNamespace("peer"));
    ASSERT_TRUE(net_.AddLink(LinkSpec{"pc", "eth0", pc, "peer", "eth0", peer, "", ""}));
  }
  void Enter() {
    ASSERT_TRUE(net_.Enter("pc"));
    entered_ = true;
    plat::testnet::HoldClockForEchoReplies();
    plat::SetVirtualClock(true);
  }
  void TearDown() override {
    plat::SetVirtualClock(false);
    plat::ClearCallFailures();
    if (entered_) net_.Leave();
  }
  Network net_;
  bool entered_ = false;
};

// Starts Windows Sockets 2.2 for PingHost; with the caller's own start-up
// beside it, exactly one release leaves that one standing.
bool PingReleasingOnce(const char16_t* address, WORD version = MAKEWORD(2, 2)) {
  WSADATA own, data;
  EXPECT_EQ(WSAStartup(MAKEWORD(2, 2), &own), 0);
  EXPECT_EQ(WSAStartup(version, &data), 0);
  bool answered = PingHost(address, &data);
  EXPECT_EQ(WSACleanup(), 0) << "the caller's start-up is still there";
  EXPECT_EQ(WSACleanup(), SOCKET_ERROR) << "PingHost released its own";
  return answered;
}

TEST_F(NetTest, PingHostCountsOnlyTheTargetsEchoReply) {
  Build({"10.9.0.2/24"}, {"10.9.0.1/24"});
  // The peer routes on, but knows no way beyond: it answers host unreachable.
  ASSERT_TRUE(net_.Sysctl("peer", "net/ipv4/ip_forward", "1"));
  ASSERT_TRUE(net_.Ip("pc", {"route", "add", "default", "via", "10.9.0.1"}));
  ASSERT_TRUE(net_.Sysctl("pc", "net/ipv4/icmp_echo_ignore_all", "1"));
  Enter();
  EXPECT_TRUE(PingReleasingOnce(u"10.9.0.1"));
  EXPECT_EQ(EchoesSeen(net_, "peer"), 1);

  uint64_t start = plat::ClockNowMs();
  EXPECT_FALSE(PingReleasingOnce(u"10.9.0.77")) << "a silent address on the link";
  EXPECT_GE(plat::ClockNowMs() - start, 1000u);
  EXPECT_FALSE(PingReleasingOnce(u"10.77.0.1")) << "the router's unreachable notice is no answer";
  EXPECT_FALSE(PingReleasingOnce(u"127.0.0.1")) << "the request itself on loopback is no answer";
  EXPECT_FALSE(PingReleasingOnce(u"10.9.0.1", MAKEWORD(2, 0))) << "start data of version 2.0";
  EXPECT_FALSE(PingReleasingOnce(u"no such host"));
  EXPECT_EQ(EchoesSeen(net_, "peer"), 1) << "2.0 start data sends nothing";
}

TEST_F(NetTest, MergeOnAPcWithAPrivateAddress) {
  // The peer answers on 192.168.5.1 and on the link-local 169.254.7.7.
  Build({"192.168.5.2/24"}, {"192.168.5.1/24", "169.254.7.7/16"});
  ASSERT_TRUE(net_.Ip("pc", {"route", "add", "169.254.0.0/16", "dev", "eth0"}));
  Enter();
  ASSERT_EQ(CheckAdapters(), 0);

  std::vector<NetPrintInfo> list;
  EXPECT_EQ(MergeNetPrinter(Find(u"192.168.5.1", u"VXP1"), list), 1) << "answers its echo";
  list.push_back(Find(u"192.168.5.1", u"VXP1"));
  EXPECT_EQ(EchoesSeen(net_, "peer"), 1);

  EXPECT_EQ(MergeNetPrinter(Find(u"169.254.7.7"), list), 1) << "link-local, taken without an echo";
  EXPECT_EQ(MergeNetPrinter(Find(u"192.168.5.99"), list), 0) << "silent";
  EXPECT_EQ(MergeNetPrinter(Find(u"fd00::7"), list), 1) << "IPv6 gets no IPv4 echo";

  // Listed already: seen again, no echo.
  list[0].seen = 0;
  EXPECT_EQ(MergeNetPrinter(Find(u"192.168.5.1", u"VXP1"), list), 0);
  EXPECT_EQ(list[0].seen, 1);
  // The printer listed over IPv4 by its host name: its IPv6 find is refused.
  EXPECT_EQ(MergeNetPrinter(Find(u"fd00::1", u"VXP1"), list), 0);
  EXPECT_EQ(EchoesSeen(net_, "peer"), 1) << "169.254.7.7, the duplicate and the refused find were not pinged";

  // Listed over IPv6 first: the IPv4 find replaces that entry once it answers.
  std::vector<NetPrintInfo> v6first{Find(u"fd00::1", u"VXP1")};
  EXPECT_EQ(MergeNetPrinter(Find(u"192.168.5.99", u"VXP1"), v6first), 0) << "silent";
  EXPECT_EQ(v6first.size(), 1u) << "a refused find leaves the IPv6 entry";
  EXPECT_EQ(MergeNetPrinter(Find(u"192.168.5.1", u"VXP1"), v6first), 1);
  EXPECT_TRUE(v6first.empty());

  // Finds without a host name say nothing about each other.
  std::vector<NetPrintInfo> nameless{Find(u"192.168.5.1")};
  EXPECT_EQ(MergeNetPrinter(Find(u"fd00::9"), nameless), 1);
  EXPECT_EQ(nameless.size(), 1u);
}

TEST_F(NetTest, MergeOnALinkLocalPcPingsEveryFind) {
  Build({"169.254.10.20/16"}, {"169.254.10.30/16"});
  Enter();
  std::vector<NetPrintInfo> list;
  EXPECT_EQ(MergeNetPrinter(Find(u"169.254.10.30"), list), 1);
  EXPECT_EQ(MergeNetPrinter(Find(u"169.254.10.99"), list), 0);
  EXPECT_EQ(EchoesSeen(net_, "peer"), 1);
}

TEST_F(NetTest, FirstAdapterWithoutIpv4TakesFindsWithoutEcho) {
  // eth0 (the first adapter) has IPv6 only; the PC's IPv4 address is on eth1.
  ASSERT_TRUE(net_.ok());
  ASSERT_TRUE(net_.AddNamespace("pc"));
  ASSERT_TRUE(net_.AddNamespace("peer"));
  ASSERT_TRUE(net_.AddLink(LinkSpec{"pc", "eth0", {"fd00::2/64"}, "peer", "eth0", {"fd00::1/64"}, "", ""}));
  ASSERT_TRUE(net_.AddLink(LinkSpec{"pc", "eth1", {"192.168.6.2/24"}, "peer", "eth1", {"192.168.6.1/24"}, "", ""}));
  Enter();
  EXPECT_EQ(CheckAdapters(), 1);
  std::vector<NetPrintInfo> list;
  EXPECT_EQ(MergeNetPrinter(Find(u"192.168.6.99"), list), 1) << "silent, but not asked";
  EXPECT_EQ(EchoesSeen(net_, "peer"), 0);
  plat::FailCallOnce("GetAdaptersAddresses", ERROR_NOT_SUPPORTED);
  EXPECT_EQ(CheckAdapters(), 0) << "an unreadable list counts as IPv4";
}

TEST_F(NetTest, FirstAdapterWithNeitherFamily) {
  ASSERT_TRUE(net_.ok());
  ASSERT_TRUE(net_.AddNamespace("pc"));
  ASSERT_TRUE(net_.AddNamespace("peer"));
  ASSERT_TRUE(net_.AddLink(LinkSpec{"pc", "eth0", {}, "peer", "eth0", {}, "", ""}));
  ASSERT_TRUE(net_.Sysctl("pc", "net/ipv6/conf/eth0/disable_ipv6", "1"));
  Enter();
  EXPECT_EQ(CheckAdapters(), 0) << "its interface index is not 0";
}

// ---- The address search -------------------------------------------------------------
const char kNetPackage[] = R"(<?xml version="1.0" encoding="utf-8"?>
<SERTUP_INFO>
  <NETPLATFORM>
    <Nettype>0</Nettype>
    <NetPrinter ID="VX ZX5531B7 Series">%PLATFORM%</NetPrinter>
  </NETPLATFORM>
  <PriName><PriModel ID="VX ZX5531B7 Series">VX ZX5531B7 Series</PriModel></PriName>
</SERTUP_INFO>
)";

std::vector<NetPrintInfo> g_ipv4Finds, g_ipv6Finds;
std::u16string g_platformAsked;
int g_ipv6Asked = 0;

void FakeIpv4(std::vector<NetPrintInfo>& found, const WCHAR*, const WCHAR* platform) {
  g_platformAsked = platform;
  found = g_ipv4Finds;
}
void FakeIpv6(std::vector<NetPrintInfo>& found, const WCHAR*) {
  ++g_ipv6Asked;
  found = g_ipv6Finds;
}

class AddressSearch : public NetTest {
 protected:
  void Load(const std::string& platform) {
    std::string xml = kNetPackage;
    xml.replace(xml.find("%PLATFORM%"), 10, platform);
    ASSERT_TRUE(setup_test::LoadConfigText(xml));
    wcscpy_s(frame_.m_ModelKey, 260, u"VX ZX5531B7 Series");
    g_ipv6Asked = 0;
  }
  std::vector<std::string> Results() {
    SearchNetPrintersByPing(&frame_, AddressSearches{&FakeIpv4, &FakeIpv6});
    std::vector<std::string> out;
    for (const NetPrintInfo& r : frame_.m_AddrSearchResults)
      out.push_back(plat::Utf8(r.address) + "|" + plat::Utf8(r.printerModel) + "|" + plat::Utf8(r.modelKey));
    return out;
  }
  CDlg_MainManage frame_;
};

TEST_F(AddressSearch, LinkLocalPcKeepsOnlyTheFindsThatAnswer) {
  Build({"169.254.10.20/16"}, {"169.254.10.30/16"});
  Enter();
  Load("0");
  g_ipv4Finds = {Find(u"169.254.10.99"), Find(u"169.254.10.30")};
  EXPECT_EQ(Results(), (std::vector<std::string>{"169.254.10.30|VX ZX5531B7 Series 0001|VX ZX5531B7 Series"}));
  EXPECT_EQ(g_platformAsked, u"0");
  EXPECT_EQ(g_ipv6Asked, 0);
}

TEST_F(AddressSearch, PrivatePcPingsOnlyLinkLocalFindsAndNamesByIndex) {
  Build({"10.0.0.5/8"}, {"10.0.0.9/8"});
  ASSERT_TRUE(net_.Ip("pc", {"route", "add", "169.254.0.0/16", "dev", "eth0"}));
  Enter();
  Load("0");
  g_ipv4Finds = {Find(u"169.254.1.2"), Find(u"10.0.0.9"), Find(u"10.0.0.9"), Find(u"10.0.0.10")};
  EXPECT_EQ(Results(), (std::vector<std::string>{"10.0.0.9|VX ZX5531B7 Series 0001|VX ZX5531B7 Series",
                                                 "10.0.0.10|VX ZX5531B7 Series 0002|VX ZX5531B7 Series"}));
  EXPECT_EQ(EchoesSeen(net_, "peer"), 0);

  // Nothing over IPv4: the IPv6 search, unless the platform is SNMP.
  g_ipv4Finds.clear();
  g_ipv6Finds = {Find(u"fd00::9"), Find(u"fd00::9")};
  EXPECT_EQ(Results(), (std::vector<std::string>{"fd00::9|VX ZX5531B7 Series 0001|VX ZX5531B7 Series"}));
  EXPECT_EQ(g_ipv6Asked, 1);
  Load("1");
  EXPECT_TRUE(Results().empty());
  EXPECT_EQ(g_platformAsked, u"1");
  EXPECT_EQ(g_ipv6Asked, 0);
}

}  // namespace
