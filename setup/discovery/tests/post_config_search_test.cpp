// The post-configuration searches against a printer's agent in a test
// namespace: SLP over IPv4 broadcast, SNMP with its sysName.0 and sysDescr.0
// follow-ups, and SLP to the IPv6 group.
#include <gtest/gtest.h>
#include <plat/machine.h>
#include <testnet.h>

#include <cstdio>
#include <string>
#include <vector>

#include "group_warmup.h"
#include "net_probe_bytes.h"
#include "package_fixture.h"
#include "post_config_search.h"

namespace {

using plat::testnet::LinkSpec;
using plat::testnet::Network;

std::string Hex(const std::string& bytes) {
  std::string out = "hex:";
  char two[3];
  for (unsigned char c : bytes) snprintf(two, sizeof two, "%02X", c), out += two;
  return out;
}

// An SLP attribute reply to the search's request (its transaction, no
// error) carrying `attributes`, padded to at least 100 bytes.
std::string SlpReply(const std::string& attributes) {
  std::string r = std::string("\x02\x07\x00\x00\x00\x00\x00\x00\x00\x00\x31\xCC\x00\x02", 14) + "en";
  r += std::string("\x00\x00", 2);  // error code: none
  r += static_cast<char>(attributes.size() >> 8);
  r += static_cast<char>(attributes.size() & 0xFF);
  r += attributes;
  if (r.size() < 100) r += std::string(100 - r.size(), ' ');
  return r;
}

// The sysObjectID probe echoed in short form, followed by `tail`.
std::string SnmpReply(const std::string& tail) {
  std::array<uint8_t, 40> probe = SnmpProbe(kSysObjectId);
  return std::string(probe.begin(), probe.end()) + tail;
}

std::vector<std::string> Entries(const std::vector<NetPrintInfo>& found) {
  std::vector<std::string> out;
  for (const NetPrintInfo& e : found)
    out.push_back(plat::Utf8(e.modelKey) + "|" + plat::Utf8(e.address) + "|" + plat::Utf8(e.hostName));
  return out;
}

// The PC and the printer on one link, the printer's agent on `port`, and
// the test's thread in the PC's namespace on virtual time.
void StartAgent(Network& net, plat::testnet::Peer* agent, const std::string& port, const std::string& reply,
                bool ipv6 = false, const std::string& before = {}) {
  ASSERT_TRUE(net.ok());
  ASSERT_TRUE(net.AddNamespace("pc"));
  ASSERT_TRUE(net.AddNamespace("printer"));
  ASSERT_TRUE(net.AddLink(LinkSpec{"pc", "eth0", {"10.36.1.2/24", "fd36:1::2/64"}, "printer", "eth0",
                                   {"10.36.1.1/24", "fd36:1::1/64"}, "02:00:00:00:00:02", "02:00:00:00:00:01"}));
  std::vector<std::string> argv = {VX_SLP_RESPONDER, ipv6 ? "::" : "0.0.0.0", port, Hex(reply)};
  if (ipv6) argv.insert(argv.end(), {"join", "ff02::116", "eth0"});
  if (!before.empty()) argv.insert(argv.end(), {"before", Hex(before)});
  *agent = net.Start("printer", argv);
  std::string line;
  ASSERT_TRUE(agent->ReadLine(&line, 5000));
  ASSERT_EQ(line, "ready");
  ASSERT_TRUE(net.Enter("pc"));
  if (ipv6) {
    ASSERT_TRUE(wltest::WarmUpSlpGroup(*agent));
  }
  plat::SetVirtualClock(true);
}

class PostConfigSearch : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(setup_test::InstallFixturePackage("printer").empty()); }
  void Start(const std::string& port, const std::string& reply) { StartAgent(net_, &agent_, port, reply); }
  void TearDown() override {
    plat::SetVirtualClock(false);
    net_.Leave();
  }
  Network net_;
  plat::testnet::Peer agent_;
};

TEST_F(PostConfigSearch, SlpOverIPv4AnswersEachOfTheFourRequests) {
  Start("427", SlpReply("(MDL:zx5531b7;),(printer-name=VXHOST),(x-mac-addr=00-11-22-33-44-55)"));
  std::vector<NetPrintInfo> found(3);
  SearchNetPrintersIPv4(found, u"VX ZX5531B7 Series", u"0");
  const std::string entry = "VX ZX5531B7 Series|10.36.1.1|VXHOST";
  EXPECT_EQ(Entries(found), std::vector<std::string>(4, entry)) << "the model compared without letter case";
}

TEST_F(PostConfigSearch, ADatagramTooLongForTheBufferEndsNoReceive) {
  StartAgent(net_, &agent_, "427", SlpReply("(MDL:ZX5531B7;),(printer-name=VXHOST)"), false, std::string(1125, 'x'));
  std::vector<NetPrintInfo> found;
  SearchNetPrintersIPv4(found, u"VX ZX5531B7 Series", u"0");
  EXPECT_EQ(Entries(found), std::vector<std::string>(4, "VX ZX5531B7 Series|10.36.1.1|VXHOST"));
}

// The local addresses are served in address order, as the thread search
// serves them, whatever order the links were made in.
TEST(PostConfigSearchOrder, LocalAddressesInAddressOrder) {
  ASSERT_FALSE(setup_test::InstallFixturePackage("printer").empty());
  Network net;
  ASSERT_TRUE(net.ok());
  ASSERT_TRUE(net.AddNamespace("pc"));
  std::vector<plat::testnet::Peer> agents;
  // The first link made carries the higher address.
  const struct {
    const char* ns;
    const char* link;
    const char* pc;
    const char* printer;
    const char* mac;
    const char* host;
  } links[] = {{"upper", "eth0", "10.36.2.2/24", "10.36.2.1/24", "02:00:00:00:02:01", "UPPER"},
               {"lower", "eth1", "10.36.1.2/24", "10.36.1.1/24", "02:00:00:00:01:01", "LOWER"}};
  for (const auto& l : links) {
    ASSERT_TRUE(net.AddNamespace(l.ns));
    ASSERT_TRUE(net.AddLink(LinkSpec{"pc", l.link, {l.pc}, l.ns, "eth0", {l.printer}, "", l.mac}));
    agents.push_back(net.Start(l.ns, {VX_SLP_RESPONDER, "0.0.0.0", "427",
                                      Hex(SlpReply(std::string("(MDL:ZX5531B7;),(printer-name=") + l.host + ")"))}));
    std::string line;
    ASSERT_TRUE(agents.back().ReadLine(&line, 5000));
    ASSERT_EQ(line, "ready");
  }
  ASSERT_TRUE(net.Enter("pc"));
  plat::SetVirtualClock(true);
  std::vector<NetPrintInfo> found;
  SearchNetPrintersIPv4(found, u"VX ZX5531B7 Series", u"0");
  std::vector<std::string> expected(4, "VX ZX5531B7 Series|10.36.1.1|LOWER");
  expected.insert(expected.end(), 4, "VX ZX5531B7 Series|10.36.2.1|UPPER");
  EXPECT_EQ(Entries(found), expected);
  plat::SetVirtualClock(false);
  net.Leave();
}

// The printer-name value becomes the install target's address: a value that
// is no host name is not taken, and the sender's address serves.
TEST_F(PostConfigSearch, APrinterNameThatIsNoHostNameIsNotTaken) {
  Start("427", SlpReply("(MDL:ZX5531B7;),(printer-name=h,COM1:,x),(x-mac-addr=00-11-22-33-44-55)"));
  std::vector<NetPrintInfo> found;
  SearchNetPrintersIPv4(found, u"VX ZX5531B7 Series", u"0");
  EXPECT_EQ(Entries(found), std::vector<std::string>(4, "VX ZX5531B7 Series|10.36.1.1|"));
}

TEST_F(PostConfigSearch, SlpRepliesOfAnotherModelAreIgnored) {
  Start("427", SlpReply("(MDL:ZX9999;),(printer-name=VXHOST)"));
  std::vector<NetPrintInfo> found(2);
  SearchNetPrintersIPv4(found, u"VX ZX5531B7 Series", u"0");
  EXPECT_TRUE(found.empty());
}

TEST_F(PostConfigSearch, SnmpResponderNamedBySysName) {
  Start("161", (SnmpReply("printer ZX5531B7")));
  std::vector<NetPrintInfo> found;
  SearchNetPrintersIPv4(found, u"VX ZX5531B7 Series", u"1");
  EXPECT_EQ(Entries(found), std::vector<std::string>{"VX ZX5531B7 Series|10.36.1.1|"});
}

TEST_F(PostConfigSearch, SnmpResponderNamedBySysDescr) {
  Start("161", (SnmpReply(std::string("VX ZX5531B7 laser\0pad", 21))));
  std::vector<NetPrintInfo> found;
  SearchNetPrintersIPv4(found, u"VX ZX5531B7 Series", u"1");
  EXPECT_EQ(Entries(found), std::vector<std::string>{"VX ZX5531B7 Series|10.36.1.1|"});
}

// A model key the configuration gives no model name for finds no printer,
// whatever an SNMP agent describes itself as.
TEST_F(PostConfigSearch, AModelKeyWithoutAModelNameFindsNothing) {
  Start("161", (SnmpReply(std::string("VX ZX5531B7 laser\0pad", 21))));
  std::vector<NetPrintInfo> found(1);
  SearchNetPrintersIPv4(found, u"VX ZX9999 Series", u"1");
  EXPECT_TRUE(found.empty());
}

// Replies are taken as the thread search takes them: only answers to the
// search's own request, and of each printer no more entries than requests
// were sent to it, however often it answers.
TEST(PostConfigSearchReplies, OnlyAnswersToTheRequestAndOncePerRequest) {
  ASSERT_FALSE(setup_test::InstallFixturePackage("printer").empty());
  const std::string attributes = "(MDL:ZX5531B7;),(printer-name=VXHOST)";
  std::string otherTransaction = SlpReply(attributes), otherFunction = SlpReply(attributes),
              withError = SlpReply(attributes);
  otherTransaction[11] = '\xCD';
  otherFunction[1] = 8;
  withError[17] = 3;
  const std::string slpEntry = "VX ZX5531B7 Series|10.36.1.1|VXHOST", snmpEntry = "VX ZX5531B7 Series|10.36.1.1|";
  struct Case {
    const char* name;
    const char* port;
    std::string reply, before;
    std::vector<std::string> entries;
  };
  const Case cases[] = {
      {"another transaction", "427", otherTransaction, "", {}},
      {"another function", "427", otherFunction, "", {}},
      {"an error answer", "427", withError, "", {}},
      {"two answers to each request: four entries", "427", SlpReply(attributes), SlpReply(attributes),
       std::vector<std::string>(4, slpEntry)},
      {"an SNMP printer answering each probe twice: asked once, one entry", "161", SnmpReply("printer ZX5531B7"),
       SnmpReply("printer ZX5531B7"), {snmpEntry}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Network net;
    plat::testnet::Peer agent;
    StartAgent(net, &agent, c.port, c.reply, false, c.before);
    std::vector<NetPrintInfo> found;
    SearchNetPrintersIPv4(found, u"VX ZX5531B7 Series", std::string(c.port) == "161" ? u"1" : u"0");
    EXPECT_EQ(Entries(found), c.entries);
    plat::SetVirtualClock(false);
    net.Leave();
  }
}

TEST(PostConfigSearchIPv6, SearchTakesThePrintersOwnAddress) {
  ASSERT_FALSE(setup_test::InstallFixturePackage("printer").empty());
  struct Case {
    const char* name;
    std::string attributes;
    std::vector<std::string> entries;
  };
  const Case cases[] = {
      {"the reply comes from another address than it names: no name",
       "(MDL:ZX5531B7;),(printer-name=VXHOST),(x-ip-addr=fd36:1::1)", {"VX ZX5531B7 Series|fd36:1::1|"}},
      {"the reply comes from the address it names",
       "(MDL:ZX5531B7;),(printer-name=VXHOST),(x-ip-addr=fe80::ff:fe00:1)",
       {"VX ZX5531B7 Series|fe80::ff:fe00:1|VXHOST"}},
      {"no address: dropped", "(MDL:ZX5531B7;),(printer-name=VXHOST)", {}},
      {"an address that is none: dropped", "(MDL:ZX5531B7;),(printer-name=VXHOST),(x-ip-addr=fd36:1::1\\Ports)", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Network net;
    plat::testnet::Peer agent;
    StartAgent(net, &agent, "427", SlpReply(c.attributes), true);
    std::vector<NetPrintInfo> found;
    SearchNetPrintersIPv6(found, u"VX ZX5531B7 Series");
    EXPECT_EQ(Entries(found), c.entries);
    plat::SetVirtualClock(false);
    net.Leave();
  }
}

}  // namespace
