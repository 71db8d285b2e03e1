// The network search thread and the network-change monitor in a network
// namespace of their own: passes and their messages, the aging of a printer
// that stops answering, the pause after failed passes, and the monitor's
// reaction to address changes, a link going down and the stop event.
#include <gtest/gtest.h>
#include <plat/machine.h>
#include <plat/network.h>
#include <testnet.h>

#include <memory>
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

std::vector<plat::JournalEntry> Lines(const std::string& text) {
  std::vector<plat::JournalEntry> out;
  for (const auto& e : plat::JournalEntries("debug"))
    if (e.text.find(text) != std::string::npos) out.push_back(e);
  return out;
}

// Waits (20 s of real time at most, for a loaded machine) until `text` has
// been traced `count` times.
bool WaitForTrace(const std::string& text, size_t count = 1) {
  for (int i = 0; i < 2000; ++i) {
    if (Lines(text).size() >= count) return true;
    Sleep(10);
  }
  return false;
}

// Waits until the monitor's address-change request is armed: it compares
// with the table it read when armed, so a change made before then is missed.
bool WaitUntilArmed() {
  for (int i = 0; i < 500; ++i) {
    if (plat::PendingAddressChangeRequests() > 0) return true;
    Sleep(10);
  }
  return false;
}

class NetThreads : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(net_.ok());
    frame_.m_NetModels.resize(1);
    wcscpy_s(frame_.m_NetModels[0].attr, 256, u"VX ZX5531B7 Series");
    wcscpy_s(frame_.m_NetModels[0].text, 256, u"VX ZX5531B7");
    frame_.m_hStopSearchEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    ASSERT_TRUE(net_.AddNamespace("pc"));
  }
  void TearDown() override {
    // A test that stopped early leaves its threads running: they are told to end.
    frame_.m_bNetSearchRunning = 0;
    SetEvent(frame_.m_hStopSearchEvent);
    for (HANDLE h : threads_) {
      EXPECT_EQ(WaitForSingleObject(h, 60000), WAIT_OBJECT_0) << "a search thread did not end";
      CloseHandle(h);
    }
    if (page_ && page_->m_hWnd) page_->DestroyWindow();
    page_.reset();
    CloseHandle(frame_.m_hStopSearchEvent);
    frame_.m_hStopSearchEvent = nullptr;
    plat::SetVirtualClock(false);
    UnbindNeighbourTableReaders();
    if (entered_) net_.Leave();
  }
  void Link() {
    ASSERT_TRUE(net_.AddNamespace("peer"));
    ASSERT_TRUE(net_.AddLink(
        LinkSpec{"pc", "eth0", {"10.9.0.2/24"}, "peer", "eth0", {"10.9.0.1/24"}, "", "02:a0:c6:11:22:33"}));
  }
  void EnterPc(bool virtualClock) {
    ASSERT_TRUE(net_.Enter("pc"));
    entered_ = true;
    plat::SetVirtualClock(virtualClock);
    page_ = std::make_unique<CDlg_InstallOneKey>(&frame_);
    HWND hwnd = CreateWindowExW(0, u"Static", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(hwnd);
    ASSERT_TRUE(page_->SubclassWindow(hwnd));
    BindNeighbourTableReaders();
    plat::JournalClear();
  }
  void Start(LPTHREAD_START_ROUTINE routine) {
    HANDLE h = CreateThread(nullptr, 0, routine, page_.get(), 0, nullptr);
    ASSERT_TRUE(h);
    threads_.push_back(h);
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
  std::vector<HANDLE> threads_;
};

TEST_F(NetThreads, APrinterThatStopsAnsweringIsGoneAfterTheNextPass) {
  ASSERT_TRUE(setup_test::LoadConfigText(setup_test::NetSearchPackage("0")));
  Link();
  Peer agent = net_.Start("peer", {VX_NET_RESPONDER, "427",
                                   nstest::Hex("service:printer:raw-tcp") + "=" +
                                       nstest::Hex(nstest::SlpReply("(printer-name=P),(MDL:VX ZX5531B7)", 100))});
  std::string line;
  ASSERT_TRUE(agent.ReadLine(&line) && line == "ready");
  EnterPc(true);
  page_->SearchNetOnce();
  page_->CleanNetPrinterInfo();
  ASSERT_EQ(frame_.m_NetIPInfo.size(), 1u);
  EXPECT_EQ(frame_.m_NetIPInfo[0].seen, 0) << "unmarked for the next pass";
  agent.Stop();
  // The next pass runs on the thread; the run flag is cleared once it has begun.
  Posted();
  frame_.m_bNetSearchRunning = 1;
  Start(SearchNetThread);
  ASSERT_TRUE(WaitForTrace("Start IPV4 Search....."));
  frame_.m_bNetSearchRunning = 0;
  ASSERT_EQ(WaitForSingleObject(threads_[0], INFINITE), WAIT_OBJECT_0);
  EXPECT_TRUE(frame_.m_NetIPInfo.empty());
  EXPECT_EQ(Posted(), (std::vector<WPARAM>{8, 9, 10})) << "the pass begun runs to its end and tells the page";
  EXPECT_EQ(Lines("Start IPV4 Search.....").size(), 1u);
}

TEST_F(NetThreads, FailedSnmpPassesPauseTwoSeconds) {
  ASSERT_TRUE(setup_test::LoadConfigText(setup_test::NetSearchPackage("1")));
  EnterPc(true);  // only loopback: every SNMP pass fails at once
  frame_.m_bNetSearchRunning = 1;
  Start(SearchNetThread);
  ASSERT_TRUE(WaitForTrace("Start IPV4 Search.....", 3));
  frame_.m_bNetSearchRunning = 0;
  ASSERT_EQ(WaitForSingleObject(threads_[0], INFINITE), WAIT_OBJECT_0);
  auto starts = Lines("Start IPV4 Search.....");
  ASSERT_GE(starts.size(), 3u);
  // The pause and the 100 ms between passes; the test's own polling may add
  // a few of its 10 ms steps, never a second pause.
  for (size_t i = 1; i < starts.size(); ++i) {
    EXPECT_GE(starts[i].timeMs - starts[i - 1].timeMs, 2000u + 100u);
    EXPECT_LT(starts[i].timeMs - starts[i - 1].timeMs, 2000u + 100u + 1000u);
  }
  std::vector<WPARAM> posted = Posted();
  ASSERT_EQ(posted.size(), 3 * starts.size());
  for (size_t i = 0; i < posted.size(); ++i) EXPECT_EQ(posted[i], 8 + i % 3);
}

TEST_F(NetThreads, MonitorReadsTheStateAgainAtEachChangeAndEmptiesTheListsOffline) {
  Link();
  EnterPc(false);
  frame_.m_NetIPInfo.resize(2);
  frame_.m_WifiIPInfo.resize(1);
  frame_.usbPrintWifi_Vec.resize(1);
  Start(LocalNetMonitor_THREAD);
  ASSERT_TRUE(WaitForTrace("Set Notify Addr Change"));
  ASSERT_TRUE(WaitUntilArmed());

  // An address added: the PC is still online, the lists stay.
  ASSERT_TRUE(net_.Ip("pc", {"addr", "add", "10.9.0.5/24", "dev", "eth0"}));
  ASSERT_TRUE(WaitForTrace("Set Notify Addr Change", 2)) << "woken, and armed again on a new event";
  EXPECT_EQ(Lines("PC Network Has Changed.\n").size(), 1u);
  EXPECT_EQ(Lines("PC connect to Net.").size(), 1u);
  EXPECT_EQ(frame_.m_NetIPInfo.size(), 2u);
  EXPECT_TRUE(Posted().empty());
  ASSERT_TRUE(WaitUntilArmed());

  // The link goes down: offline, the lists are emptied and the page told.
  ASSERT_TRUE(net_.Ip("pc", {"link", "set", "dev", "eth0", "down"}));
  ASSERT_TRUE(WaitForTrace("Clear Printer List.\n"));
  ASSERT_TRUE(WaitForTrace("Set Notify Addr Change", 3));
  EXPECT_TRUE(frame_.m_NetIPInfo.empty());
  EXPECT_TRUE(frame_.m_WifiIPInfo.empty());
  EXPECT_TRUE(frame_.usbPrintWifi_Vec.empty());
  std::vector<WPARAM> posted;
  for (int i = 0; i < 100 && posted.size() < 2; ++i) {
    for (WPARAM w : Posted()) posted.push_back(w);
    Sleep(10);
  }
  EXPECT_EQ(posted, (std::vector<WPARAM>{8, 9}));
  std::vector<std::string> lock;
  for (const auto& e : plat::JournalEntries("debug"))
    if (e.text.rfind("[]LocalNetMonitor_THREAD", 0) == 0) lock.push_back(e.text);
  EXPECT_EQ(lock, (std::vector<std::string>{"[]LocalNetMonitor_THREAD: Waiting Mutex\r\n",
                                             "[]LocalNetMonitor_THREAD: Get Mutex\r\n",
                                             "[]LocalNetMonitor_THREAD: Release Mutex\r\n"}));

  // The stop event ends it.
  SetEvent(frame_.m_hStopSearchEvent);
  EXPECT_EQ(WaitForSingleObject(threads_[0], 5000), WAIT_OBJECT_0);
}

}  // namespace
