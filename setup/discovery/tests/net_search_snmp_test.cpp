// The one-click page's SNMP search on real sockets: Debian's snmpd with a
// configuration of the test's own, and scripted hosts for the answers snmpd
// does not give (two-byte lengths, other communities, many hosts).
#include <gtest/gtest.h>

#include <cstring>
#include <plat/machine.h>
#include <testnet.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "install_one_key.h"
#include "net_search.h"
#include "net_search_fixture.h"
#include "package_fixture.h"

namespace {

using plat::testnet::LinkSpec;
using plat::testnet::Network;
using plat::testnet::Peer;

const char kPackage[] = R"(<?xml version="1.0" encoding="utf-8"?>
<SERTUP_INFO>
  <PriName><PriModel ID="VX ZX5531B7 Series">VX ZX5531B7 Series</PriModel></PriName>
  <NETPLATFORM><Nettype>1</Nettype></NETPLATFORM>
</SERTUP_INFO>
)";

// The probes' object identifiers as they appear in the request bytes.
const std::string kAskObject = nstest::Hex(std::string("\x2b\x06\x01\x02\x01\x01\x02\x00", 8));
const std::string kAskName = nstest::Hex(std::string("\x2b\x06\x01\x02\x01\x01\x05\x00", 8));
const std::string kAskDescr = nstest::Hex(std::string("\x2b\x06\x01\x02\x01\x01\x01\x00", 8));

class SnmpSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(net_.ok());
    ASSERT_TRUE(setup_test::LoadConfigText(kPackage));
    frame_.m_NetModels.resize(1);
    wcscpy_s(frame_.m_NetModels[0].attr, 256, u"VX ZX5531B7 Series");
    wcscpy_s(frame_.m_NetModels[0].text, 256, u"VX ZX5531B7");
    ASSERT_TRUE(net_.AddNamespace("pc"));
    ASSERT_TRUE(net_.AddNamespace("peer"));
    ASSERT_TRUE(net_.AddLink(LinkSpec{"pc", "eth0", {"10.9.0.2/16"}, "peer", "eth0", {"10.9.0.1/16"}, "", ""}));
  }
  void TearDown() override {
    if (page_ && page_->m_hWnd) page_->DestroyWindow();
    page_.reset();
    plat::SetVirtualClock(false);
    if (entered_) net_.Leave();
  }
  void EnterPc() {
    ASSERT_TRUE(net_.Enter("pc"));
    entered_ = true;
    // The merge pings each find.
    plat::testnet::HoldClockForEchoReplies();
    plat::SetVirtualClock(true);
    page_ = std::make_unique<CDlg_InstallOneKey>(&frame_);
    HWND hwnd = CreateWindowExW(0, u"Static", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(hwnd);
    ASSERT_TRUE(page_->SubclassWindow(hwnd));
  }
  Peer Host(const std::vector<std::string>& rules, const std::string& from = {}) {
    std::vector<std::string> argv{VX_NET_RESPONDER, "161"};
    if (!from.empty()) argv.insert(argv.end(), {"from", from});
    argv.insert(argv.end(), rules.begin(), rules.end());
    Peer p = net_.Start("peer", argv);
    std::string line;
    EXPECT_TRUE(p.ReadLine(&line) && line == "ready");
    return p;
  }
  // The probes a scripted host received, by object asked.
  static std::vector<std::string> Asked(Peer& p) {
    std::vector<std::string> out;
    std::string line;
    while (p.ReadLine(&line, 300)) {
      if (line.find(kAskObject) != std::string::npos) out.push_back("object");
      if (line.find(kAskName) != std::string::npos) out.push_back("name");
      if (line.find(kAskDescr) != std::string::npos) out.push_back("descr");
    }
    return out;
  }
  size_t Posted8() {
    size_t n = 0;
    MSG msg;
    while (PeekMessageW(&msg, page_->m_hWnd, WM_NET_SEARCH_UPDATE, WM_NET_SEARCH_UPDATE, PM_REMOVE))
      if (msg.wParam == 8) ++n;
    return n;
  }

  Network net_;
  bool entered_ = false;
  CDlg_MainManage frame_;
  std::unique_ptr<CDlg_InstallOneKey> page_;
};

std::string Rule(const std::string& match, const std::string& reply) { return match + "=" + nstest::Hex(reply); }

TEST_F(SnmpSearch, AgainstSnmpd) {
  const struct {
    const char* sysName;
    const char* sysDescr;
    bool filed;
  } cases[] = {
      {"office-VX ZX5531B7", "a printer", true},
      {"office", "Network printer VX ZX5531B7 firmware 1.0", true},
      {"office", "another printer", false},
  };
  std::filesystem::path dir = std::filesystem::path(plat::MachineRoot()) / "snmpd";
  std::filesystem::create_directories(dir);
  EnterPc();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sysName + std::string(" / ") + c.sysDescr);
    std::filesystem::path conf = dir / "snmpd.conf";
    std::ofstream(conf) << "agentaddress udp:161\n"
                        << "rocommunity rdcomm\n"
                        << "sysobjectid .1.3.6.1.4.1.45869.1.1\n"
                        << "sysname " << c.sysName << "\n"
                        << "sysdescr " << c.sysDescr << "\n";
    Peer snmpd = net_.Start("peer", {"env", "SNMP_PERSISTENT_DIR=" + dir.string(), "SNMPCONFPATH=" + dir.string(),
                                     "/usr/sbin/snmpd", "-f", "-Lo", "-C", "-c", conf.string()});
    std::string line;
    bool started = false;
    while (!started && snmpd.ReadLine(&line, 10000)) started = line.find("NET-SNMP version") != std::string::npos;
    ASSERT_TRUE(started) << "snmpd did not start";
    frame_.m_NetIPInfo.clear();
    Posted8();
    EXPECT_EQ(page_->SnmpSearch(), 1);
    ASSERT_EQ(frame_.m_NetIPInfo.size(), c.filed ? 1u : 0u);
    EXPECT_EQ(Posted8(), c.filed ? 1u : 0u);
    if (c.filed) {
      EXPECT_EQ(std::u16string(frame_.m_NetIPInfo[0].address), u"10.9.0.1");
      EXPECT_EQ(std::u16string(frame_.m_NetIPInfo[0].modelKey), u"VX ZX5531B7 Series");
      EXPECT_EQ(frame_.m_NetIPInfo[0].seen, 1);
    }
    EXPECT_TRUE(frame_.m_WifiIPInfo.empty()) << "SNMP finds go to the network list";
    snmpd.Stop();
  }
}

TEST_F(SnmpSearch, ReplyFormsAndFollowUps) {
  using nstest::ObjectId;
  using nstest::OctetString;
  using nstest::SnmpResponse;
  const std::string ours = ObjectId(nstest::kOurEnterprise);
  const std::string other = ObjectId(std::string("\x81\x98\xcb\x21", 4));
  const struct {
    const char* what;
    std::string object, name, descr;
    bool filed;
    std::vector<std::string> asked;
  } cases[] = {
      {"long form, name tells", SnmpResponse(2, ours, true), SnmpResponse(5, OctetString("lobby VX ZX5531B7"), true),
       SnmpResponse(1, OctetString("x"), true), true, {"object", "name"}},
      {"long form, description tells", SnmpResponse(2, ours, true), SnmpResponse(5, OctetString("lobby"), true),
       SnmpResponse(1, OctetString("VX ZX5531B7 rev 2"), true), true, {"object", "name", "descr"}},
      {"short form, any value", SnmpResponse(2, OctetString("?"), false), SnmpResponse(5, OctetString("lobby"), false),
       SnmpResponse(1, OctetString("the VX ZX5531B7"), false), true, {"object", "name", "descr"}},
      {"another enterprise", SnmpResponse(2, other, true), SnmpResponse(5, OctetString("VX ZX5531B7"), true), "", false,
       {"object"}},
      {"another community, long", SnmpResponse(2, ours, true, "public"), SnmpResponse(5, OctetString("VX ZX5531B7"), true),
       "", false, {"object"}},
      {"another community, short", SnmpResponse(2, ours, false, "public"),
       SnmpResponse(5, OctetString("VX ZX5531B7"), false), "", false, {"object"}},
      {"follow-ups in another community", SnmpResponse(2, ours, false),
       SnmpResponse(5, OctetString("VX ZX5531B7"), false, "public"),
       SnmpResponse(1, OctetString("VX ZX5531B7"), false, "public"), false, {"object", "name"}},  // no answer: next host
  };
  EnterPc();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> rules{Rule(kAskObject, c.object), Rule(kAskName, c.name)};
    if (!c.descr.empty()) rules.push_back(Rule(kAskDescr, c.descr));
    Peer host = Host(rules);
    frame_.m_NetIPInfo.clear();
    EXPECT_EQ(page_->SnmpSearch(), 1);
    EXPECT_EQ(frame_.m_NetIPInfo.size(), c.filed ? 1u : 0u);
    EXPECT_EQ(Asked(host), c.asked);
    host.Stop();
  }
}

// A sysDescr.0 answer in a buffer that holds more than the datagram (the
// rest of an earlier, longer one): only the bytes received are read.
TEST_F(SnmpSearch, ASysDescrAnswerIsReadWithinTheBytesReceived) {
  EnterPc();
  const std::string reply = nstest::SnmpResponse(1, nstest::OctetString("lobby VX ZX5531B7"), false);
  BYTE buffer[1024] = {};
  memcpy(buffer, reply.data(), reply.size());
  NetPrintInfo record;
  wcscpy_s(record.address, 256, u"10.9.0.1");
  EXPECT_FALSE(page_->HandleSNMPPrinterInfo(record, buffer, 0, reply.size() - strlen("VX ZX5531B7")))
      << "the model name lies past the datagram";
  EXPECT_TRUE(frame_.m_NetIPInfo.empty());
  EXPECT_TRUE(page_->HandleSNMPPrinterInfo(record, buffer, 0, reply.size()));
  EXPECT_EQ(frame_.m_NetIPInfo.size(), 1u);
  EXPECT_EQ(Posted8(), 1u);
}

TEST_F(SnmpSearch, AtMost128RespondersPerLocalAddress) {
  std::string from;
  for (int i = 1; i <= 129; ++i) {
    std::string a = "10.9.1." + std::to_string(i);
    ASSERT_TRUE(net_.Ip("peer", {"addr", "add", a + "/16", "dev", "eth0"}));
    from += (from.empty() ? "" : ",") + a;
  }
  Peer host = Host({Rule(kAskObject, nstest::SnmpResponse(2, nstest::OctetString("x"), false)),
                    Rule(kAskName, nstest::SnmpResponse(5, nstest::OctetString("VX ZX5531B7"), false))},
                   from);
  EnterPc();
  EXPECT_EQ(page_->SnmpSearch(), 1);
  std::vector<std::string> asked = Asked(host);
  EXPECT_EQ(std::count(asked.begin(), asked.end(), "name"), 128);
  EXPECT_EQ(frame_.m_NetIPInfo.size(), 128u);
  std::set<std::u16string> addresses;
  for (const NetPrintInfo& f : frame_.m_NetIPInfo) addresses.insert(f.address);
  EXPECT_EQ(addresses.size(), 128u);
}

}  // namespace
