// Tests run in a network namespace of their own with only loopback up: a
// network search started without a test network finds nothing and sends
// nothing on the networks of the machine the suite was started on.
#include <gtest/gtest.h>
#include <own_network.h>
#include <plat/machine.h>

#include <memory>
#include <string>
#include <vector>

#include "install_one_key.h"
#include "net_search.h"
#include "package_fixture.h"

namespace {

using plat::testnet::StartingNetworkCapture;

TEST(OwnNetwork, TheTestProgramHasANamespaceWithOnlyLoopback) {
  EXPECT_TRUE(plat::testnet::InOwnNetwork());
  EXPECT_EQ(plat::testnet::LinkNames(), std::vector<std::string>{"lo"});
}

// The one-click page's passes (SLP over IPv4 and IPv6, then SNMP) with no
// test network: nothing found, and no datagram of theirs on any link of the
// starting namespace. The capture is shown to work by a datagram the test
// sends to the starting namespace's own loopback.
TEST(OwnNetwork, ASearchWithoutATestNetworkFindsNothingAndSendsNothingOutside) {
  StartingNetworkCapture capture;
  ASSERT_TRUE(capture.ok());
  capture.UdpSentTo({});  // what came before

  plat::SetVirtualClock(true);
  CDlg_MainManage frame;
  frame.m_NetModels.resize(1);
  wcscpy_s(frame.m_NetModels[0].attr, 256, u"VX ZX5531B7 Series");
  wcscpy_s(frame.m_NetModels[0].text, 256, u"VX ZX5531B7");
  frame.m_hStopSearchEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  auto page = std::make_unique<CDlg_InstallOneKey>(&frame);
  HWND hwnd = CreateWindowExW(0, u"Static", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(hwnd);
  ASSERT_TRUE(page->SubclassWindow(hwnd));
  BindNeighbourTableReaders();
  for (const char* netType : {"0", "1"}) {
    ASSERT_TRUE(setup_test::LoadConfigText(setup_test::NetSearchPackage(netType)));
    page->SearchNetOnce();
  }
  EXPECT_TRUE(frame.m_NetIPInfo.empty());
  EXPECT_TRUE(frame.m_WifiIPInfo.empty());
  UnbindNeighbourTableReaders();
  page->DestroyWindow();
  CloseHandle(frame.m_hStopSearchEvent);
  plat::SetVirtualClock(false);

  ASSERT_TRUE(plat::testnet::SendToStartingLoopback(kSlpPort));
  std::vector<std::string> seen;
  for (int i = 0; i < 200 && seen.empty(); ++i) {
    Sleep(10);
    for (const std::string& d : capture.UdpSentTo({kSlpPort, kSnmpPort})) seen.push_back(d);
  }
  EXPECT_EQ(seen, std::vector<std::string>{"127.0.0.1:427"}) << "only the loopback datagram of the test itself";
}

}  // namespace
