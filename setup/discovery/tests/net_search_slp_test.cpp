// The one-click page's SLP search on real sockets: the PC in a network
// namespace of its own, printers played by scripted peers on veth links,
// their hardware addresses set on the links and learned (or not) through
// the PC's neighbour tables.
#include <gtest/gtest.h>
#include <plat/failcall.h>
#include <plat/machine.h>
#include <plat/process.h>
#include <testnet.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "install_one_key.h"
#include "net_search.h"
#include "net_search_fixture.h"
#include "package_fixture.h"
#include "printer_names.h"

namespace {

using plat::testnet::LinkSpec;
using plat::testnet::Network;
using plat::testnet::Peer;

const char kPackage[] = R"(<?xml version="1.0" encoding="utf-8"?>
<SERTUP_INFO>
  <PriName><PriModel ID="VX ZX5531B7 Series">VX ZX5531B7 Series</PriModel></PriName>
  <NETMDL><MDL ID="VX ZX5531B7 Series">VX ZX5531B7</MDL></NETMDL>
</SERTUP_INFO>
)";

const char kPcMac[] = "02:00:00:00:00:02";
const char kMakerMac[] = "02:a0:c6:11:22:33";  // a configured prefix

// The request's service type, which every rule answers.
const std::string kAnyRequest = nstest::Hex("service:printer:raw-tcp");

std::vector<std::string> DebugLines() {
  std::vector<std::string> out;
  for (const auto& e : plat::JournalEntries("debug")) out.push_back(e.text);
  return out;
}

class SlpSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(net_.ok());
    ASSERT_TRUE(setup_test::LoadConfigText(kPackage));
    frame_.m_NetModels.resize(1);
    wcscpy_s(frame_.m_NetModels[0].attr, 256, u"VX ZX5531B7 Series");
    wcscpy_s(frame_.m_NetModels[0].text, 256, u"VX ZX5531B7");
    ASSERT_TRUE(net_.AddNamespace("pc"));
  }
  void TearDown() override {
    if (page_ && page_->m_hWnd) page_->DestroyWindow();
    page_.reset();
    plat::SetVirtualClock(false);
    UnbindNeighbourTableReaders();
    plat::SetMissingModules("");
    if (entered_) net_.Leave();
  }
  // A peer namespace `ns` on the PC's link `pcLink`.
  void AddPrinterHost(const std::string& ns, const std::string& pcLink, const std::string& pcAddress,
                      const std::string& peerAddress, const std::string& mac) {
    ASSERT_TRUE(net_.AddNamespace(ns));
    ASSERT_TRUE(net_.AddLink(LinkSpec{"pc", pcLink, {pcAddress}, ns, "eth0", {peerAddress}, kPcMac, mac}));
  }
  // The peer knows the PC's address without asking, so the PC never learns
  // the peer's hardware address before the merge's echo request.
  void Unannounced(const std::string& ns, const std::string& pcIp) {
    ASSERT_TRUE(net_.Ip(ns, {"neigh", "replace", pcIp, "lladdr", kPcMac, "dev", "eth0", "nud", "permanent"}));
  }
  Peer Agent(const std::string& ns, const std::vector<std::string>& replies, bool joinGroup = false,
             bool once = false) {
    std::vector<std::string> argv{VX_NET_RESPONDER, "427"};
    if (once) argv.push_back("once");
    if (joinGroup) argv.insert(argv.end(), {"join", "eth0"});
    for (const std::string& r : replies) argv.push_back(kAnyRequest + "=" + nstest::Hex(r));
    Peer p = net_.Start(ns, argv);
    std::string line;
    EXPECT_TRUE(p.ReadLine(&line)) << "agent started";
    EXPECT_EQ(line, "ready");
    return p;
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
    BindNeighbourTableReaders();
  }
  std::vector<WPARAM> Posted() {
    std::vector<WPARAM> out;
    MSG msg;
    while (PeekMessageW(&msg, page_->m_hWnd, WM_NET_SEARCH_UPDATE, WM_NET_SEARCH_UPDATE, PM_REMOVE))
      out.push_back(msg.wParam);
    return out;
  }

  Network net_;
  bool entered_ = false;
  CDlg_MainManage frame_;
  std::unique_ptr<CDlg_InstallOneKey> page_;
};

std::string Attrs(const std::string& extra) {
  return "(printer-name=VXP-0042),(x-ip-addr=10.9.0.1)," + extra + ",(MDL:VX ZX5531B7)";
}

TEST_F(SlpSearch, FilesByTheHardwareAddressItLearns) {
  const struct {
    const char* what;
    std::string attrs;
    bool announced;       // the PC learns the peer's address before the lookup
    const char* missing;  // neighbour-table readers the machine lacks
    const char16_t* mac;
    bool network;  // m_NetIPInfo, else m_WifiIPInfo
  } cases[] = {
      {"neighbour table", Attrs("(x-mac-addr=00AABBCCDDEE)"), true, "", u"02A0C6112233", true},
      {"unknown host, no value", Attrs("(x=1)"), false, "", u"none", false},
      {"unknown host, the reply's value", Attrs("(x-mac-addr=02A0C6999999)"), false, "", u"02A0C6999999", true},
      {"mixed letter case", Attrs("(x-mac-addr=02A0c6999999)"), false, "", u"02A0c6999999", false},
      {"ARP table", Attrs("(x=1)"), true, "iphlpapi.dll!GetIpNetTable2", u"02A0C6112233", true},
      {"no reader", Attrs("(x-mac-addr=00AABB000000)"), true, "iphlpapi.dll!GetIpNetTable2;iphlpapi.dll!GetIpNetTable",
       u"00AABB000000", false},
      {"model in other letter case", "(printer-name=VXP-0042),(x-mac-addr=02A0C6000001),(MDL:vx zx5531b7)", false, "",
       u"02A0C6000001", true},
  };
  AddPrinterHost("peer", "eth0", "10.9.0.2/24", "10.9.0.1/24", kMakerMac);
  plat::SetMissingModules("");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(net_.Ip("peer", {"neigh", "flush", "dev", "eth0", "nud", "all"}));
    if (!c.announced) Unannounced("peer", "10.9.0.2");
    ASSERT_TRUE(net_.Ip("pc", {"neigh", "flush", "dev", "eth0"}));
    // A host the PC does not know yet answers only the first send: the
    // merge's echo request teaches the PC its address before the second.
    Peer agent = Agent("peer", {nstest::SlpReply(c.attrs, 100)}, false, !c.announced);
    if (!entered_) EnterPc();
    UnbindNeighbourTableReaders();
    plat::SetMissingModules(c.missing);
    BindNeighbourTableReaders();
    frame_.m_NetIPInfo.clear();
    frame_.m_WifiIPInfo.clear();
    plat::JournalClear();

    uint64_t start = plat::ClockNowMs();
    EXPECT_EQ(page_->SlpSearchIPv4(), 1);
    EXPECT_GE(plat::ClockNowMs() - start, 6000u) << "two sends 500 ms apart, then five seconds of quiet";

    std::vector<NetPrintInfo>& filed = c.network ? frame_.m_NetIPInfo : frame_.m_WifiIPInfo;
    std::vector<NetPrintInfo>& other = c.network ? frame_.m_WifiIPInfo : frame_.m_NetIPInfo;
    ASSERT_EQ(filed.size(), 1u) << "the answers to the two sends make one entry";
    EXPECT_TRUE(other.empty());
    const NetPrintInfo& f = filed[0];
    EXPECT_EQ(std::u16string(f.macText), c.mac);
    EXPECT_EQ(std::u16string(f.address), u"10.9.0.1");
    EXPECT_EQ(std::u16string(f.hostName), u"VXP-0042");
    EXPECT_EQ(std::u16string(f.printerModel), NextPrinterName(u"VX ZX5531B7 Series", 0));
    EXPECT_EQ(std::u16string(f.modelKey), u"VX ZX5531B7 Series");
    EXPECT_EQ(f.seen, 1);
    EXPECT_EQ(Posted(), std::vector<WPARAM>{static_cast<WPARAM>(c.network ? 8 : 9)});
    std::vector<std::string> filing;
    for (const std::string& l : DebugLines())
      if (l.find("HandleNetPrinterInfo") != std::string::npos || l.find("***Find") == 0) filing.push_back(l);
    std::vector<std::string> once{"[]CDlg_InstallOneKey::HandleNetPrinterInfo: Waiting Mutex\r\n",
                                  "[]CDlg_InstallOneKey::HandleNetPrinterInfo: Get Mutex\r\n",
                                  c.network ? "***Find Net Printer***\r\n" : "***Find WIFI Printer***\r\n",
                                  "[]CDlg_InstallOneKey::HandleNetPrinterInfo: Release Mutex\r\n"};
    std::vector<std::string> expect = once;
    if (c.announced) expect.insert(expect.end(), {once[0], once[1], once[3]});  // the second only marks it seen
    EXPECT_EQ(filing, expect);
    agent.Stop();
  }
}

TEST_F(SlpSearch, ShortRepliesOtherModelsAndOtherMessagesAreDropped) {
  AddPrinterHost("peer", "eth0", "10.9.0.2/24", "10.9.0.1/24", kMakerMac);
  std::string ok = nstest::SlpReply(Attrs("(x=1)"), 100);
  ASSERT_EQ(ok.size(), 100u);
  std::string ninetyNine = nstest::SlpReply(Attrs("(x=1)"), 99);
  ASSERT_EQ(ninetyNine.size(), 99u);
  std::string otherModel = nstest::SlpReply("(printer-name=X),(MDL:VX ZX9999)", 100);
  std::string otherXid = nstest::SlpReply(Attrs("(x=2)"), 100, 0x1111);
  Peer agent = Agent("peer", {ninetyNine, otherModel, otherXid});
  EnterPc();
  EXPECT_EQ(page_->SlpSearchIPv4(), 1);
  EXPECT_TRUE(frame_.m_NetIPInfo.empty());
  EXPECT_TRUE(frame_.m_WifiIPInfo.empty());
  EXPECT_TRUE(Posted().empty());
}

TEST_F(SlpSearch, APrinterWhoseAddressIsLearntBetweenItsRepliesIsListedOnce) {
  AddPrinterHost("peer", "eth0", "10.9.0.2/24", "10.9.0.1/24", kMakerMac);
  Unannounced("peer", "10.9.0.2");
  // It answers both requests, as printers do; the first reply's merge sends
  // the echo request that teaches the PC its hardware address.
  Peer agent = Agent("peer", {nstest::SlpReply(Attrs("(x=1)"), 100)});
  EnterPc();
  EXPECT_EQ(page_->SlpSearchIPv4(), 1);
  ASSERT_EQ(frame_.m_WifiIPInfo.size() + frame_.m_NetIPInfo.size(), 1u);
  ASSERT_EQ(frame_.m_WifiIPInfo.size(), 1u) << "where its first reply filed it";
  EXPECT_EQ(std::u16string(frame_.m_WifiIPInfo[0].printerModel), NextPrinterName(u"VX ZX5531B7 Series", 0));
  EXPECT_EQ(frame_.m_WifiIPInfo[0].seen, 1);
  EXPECT_EQ(Posted(), std::vector<WPARAM>{9});
  // The hardware address was learnt: the second reply would have gone to the network list.
  WCHAR mac[20] = {};
  EXPECT_TRUE(LookupMacText(AF_INET, u"10.9.0.1", mac, std::size(mac)));
  EXPECT_EQ(std::u16string(mac), u"02A0C6112233");
}

TEST_F(SlpSearch, ADatagramTooLongForTheBufferEndsNothing) {
  AddPrinterHost("peer", "eth0", "10.9.0.2/24", "10.9.0.1/24", kMakerMac);
  // Another host's datagram, longer than the receive buffer, comes first.
  Peer agent = Agent("peer", {std::string(1125, 'x'), nstest::SlpReply(Attrs("(x=1)"), 100)});
  EnterPc();
  EXPECT_EQ(page_->SlpSearchIPv4(), 1);
  ASSERT_EQ(frame_.m_NetIPInfo.size(), 1u) << "the printer's answer after it is read";
  EXPECT_EQ(std::u16string(frame_.m_NetIPInfo[0].address), u"10.9.0.1");
}

TEST_F(SlpSearch, EveryLocalAddressOnItsOwnLink) {
  AddPrinterHost("peer", "eth0", "10.9.0.2/24", "10.9.0.1/24", kMakerMac);
  AddPrinterHost("peer2", "eth1", "10.8.0.2/24", "10.8.0.1/24", "02:a0:c7:00:00:01");
  Peer a = Agent("peer", {nstest::SlpReply(Attrs("(x=1)"), 100)});
  Peer b = Agent("peer2", {nstest::SlpReply("(printer-name=VXP-2),(MDL:VX ZX5531B7)", 100)});
  EnterPc();
  EXPECT_EQ(page_->SlpSearchIPv4(), 1);
  ASSERT_EQ(frame_.m_NetIPInfo.size(), 2u);
  std::map<std::u16string, std::u16string> byAddress;
  for (const NetPrintInfo& f : frame_.m_NetIPInfo) byAddress[f.address] = f.macText;
  EXPECT_EQ(byAddress[u"10.9.0.1"], u"02A0C6112233");
  EXPECT_EQ(byAddress[u"10.8.0.1"], u"02A0C7000001");
  EXPECT_NE(std::u16string(frame_.m_NetIPInfo[0].printerModel), std::u16string(frame_.m_NetIPInfo[1].printerModel))
      << "the second find is numbered past the first";
}

TEST_F(SlpSearch, OnlyLoopbackEndsAtOnce) {
  EnterPc();
  uint64_t start = plat::ClockNowMs();
  EXPECT_EQ(page_->SlpSearchIPv4(), 0);
  EXPECT_EQ(plat::ClockNowMs(), start);
}

TEST_F(SlpSearch, IPv6GroupReplyOfSeventyBytes) {
  ASSERT_TRUE(net_.AddNamespace("peer"));
  // The link-local addresses the group request goes out from and comes back
  // to are usable as soon as they are given, which is once the link carries.
  for (const char* ns : {"pc", "peer"}) ASSERT_TRUE(net_.Sysctl(ns, "net/ipv6/conf/default/accept_dad", "0"));
  ASSERT_TRUE(net_.AddLink(LinkSpec{"pc", "eth0", {"fd00::2/64"}, "peer", "eth0", {"fd00::1/64"}, kPcMac, kMakerMac}));
  for (const char* ns : {"pc", "peer"}) ASSERT_TRUE(net_.WaitLinkLocal(ns, "eth0"));
  std::string reply = nstest::SlpReply("(printer-name=V6),(MDL:VX ZX5531B7)", 70);
  ASSERT_EQ(reply.size(), 70u);
  std::string shorter = nstest::SlpReply("(printer-name=S),(MDL:VX ZX5531B7)", 69);
  ASSERT_EQ(shorter.size(), 69u);
  Peer agent = Agent("peer", {reply, shorter}, true);
  EnterPc();
  // The new link's IPv6 may still be settling: a few passes, as the search
  // thread repeats them, until the group request gets through.
  for (int pass = 0; pass < 10 && frame_.m_NetIPInfo.empty(); ++pass) EXPECT_EQ(page_->SlpSearchIPv6(), 1);
  ASSERT_EQ(frame_.m_NetIPInfo.size(), 1u);
  const NetPrintInfo& f = frame_.m_NetIPInfo[0];
  EXPECT_EQ(std::u16string(f.hostName), u"V6");
  EXPECT_EQ(std::u16string(f.macText), u"02A0C6112233") << "from the IPv6 neighbour table";
  EXPECT_EQ(std::u16string(f.address).substr(0, 6), u"fe80::") << "the link-local sender";
  EXPECT_TRUE(frame_.m_WifiIPInfo.empty());
}

}  // namespace
