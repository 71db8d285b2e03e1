// The whole wizard from the licence to the finished page through the
// one-click page's routes, with the real install page installing the driver
// and the printer: a USB printer plugged in while the one-click page shows,
// and printers answering the network search's SLP requests from a network
// namespace beside the PC's. The outcome is the spooler's printers and
// ports, the traces of the searches, the package version on Finish and the
// pages painted to PNG.
#include <plat/gditest.h>
#include <snapshot.h>

#include <string>
#include <vector>

#include "build_constants.h"
#include "devices_fixture.h"
#include "net_search.h"
#include "net_search_fixture.h"
#include "real_time.h"
#include "tcp_ports.h"
#include "whole_wizard_fixture.h"

namespace {

using namespace wizard_test;
using plat::testnet::LinkSpec;
using plat::testnet::Peer;

size_t CountFrom(const std::vector<plat::JournalEntry>& traces, const std::string& text, size_t from) {
  size_t n = 0;
  for (size_t i = from; i < traces.size(); ++i) n += traces[i].text == text;
  return n;
}

constexpr char kStartPass[] = "Start IPV4 Search.....\r\n";

TEST_F(WholeWizardTest, UsbPrinterPluggedInIsInstalledThroughTheInstallPage) {
  plat::test::WaitsInRealTime("the network search's pauses of 100 ms go on while the install thread works, and on a "
                              "loaded machine its work, which holds the machine clock, can outlast a pause");
  EnterPc();
  plat::SetPrinterScript(u"P1", {});
  plat::JournalClear();
  CDlg_MainManage frame(nullptr, u"English");
  RunFrame(frame, [&](HWND dialog) {
    Agree(frame);
    CDlg_InstallOneKey& page = *frame.m_pInstallOneKey;
    ASSERT_TRUE(plat::uitest::PumpUntil([&] { return !frame.m_bUsbSearchRunning; }, 60000));
    EXPECT_TRUE(frame.m_UsbPrinters.empty());
    EXPECT_TRUE(plat::gdi::SaveWindowPng(dialog, Png("whole_usb_searching")));

    // The printer comes while the page shows; its search finds it.
    devtest::PlugAll(PackagePrinterOnUsb001(u"P1"));
    ASSERT_TRUE(plat::uitest::PumpUntil([&] { return !frame.m_UsbPrinters.empty() && !frame.m_bUsbSearchRunning; },
                                        60000));
    plat::uitest::PumpUntilIdle();
    ASSERT_EQ(frame.m_UsbPrinters.size(), 1u);
    EXPECT_EQ(std::u16string(frame.m_UsbPrinters[0].portName), u"USB001");
    EXPECT_EQ(std::u16string(frame.m_UsbPrinters[0].modelKey), u"VX ZX5531B7 Series");
    // The network search is in its passes when the user clicks.
    ASSERT_TRUE(plat::uitest::PumpUntil(
        [] { return CountFrom(plat::JournalEntries("debug"), kStartPass, 0) >= 2; }, 60000));
    EXPECT_TRUE(plat::gdi::SaveWindowPng(dialog, Png("whole_usb_found")));

    ASSERT_TRUE(plat::uitest::Click(page.m_btnUsb.m_hWnd));
    EXPECT_EQ(frame.ConnectionKind, kConnectionUsb);
    ASSERT_TRUE(frame.m_pInstall);
    WaitForFinishedPage(frame);
    // The pass running at the click was the last one.
    ASSERT_TRUE(NetSearchThreadEnded(page));
    auto traces = plat::JournalEntries("debug");
    size_t click = TraceAt(traces, "[]CDlg_InstallOneKey::OnBnClickedButtonUsb: Release Mutex\r\n");
    ASSERT_LT(click, traces.size());
    EXPECT_EQ(CountFrom(traces, kStartPass, click), 0u);
    EXPECT_LT(TraceAt(traces, "InstallPrinterByDifx -->in", click), traces.size());

    EXPECT_EQ(devtest::Queues(), (std::vector<std::vector<std::u16string>>{
                              {u"VX ZX5531B7 Series", u"VX ZX5531B7 Series", u"USB001"}}));
    HWND done = frame.m_pInstallComplete->m_hWnd;
    EXPECT_EQ(TextOf(GetDlgItem(done, IDC_DONE_CONGRATULATION)), u"Congratulations, VX ZX5531B7 Series is installed.");
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(done, IDC_DONE_CABLE_HINT)));
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(done, IDC_DONE_TEST_PAGE)));
    EXPECT_FALSE(frame.m_pInstall->IsWindowVisible());
    EXPECT_TRUE(plat::gdi::SaveWindowPng(dialog, Png("whole_usb_finished")));
    // A test page on the installed printer, through the system's printer UI.
    plat::ScriptMessageBox(IDOK);
    ASSERT_TRUE(plat::uitest::Click(GetDlgItem(done, IDC_DONE_TEST_PAGE)));
    ASSERT_TRUE(plat::uitest::PumpUntil([] { return !plat::SpoolJobs().empty(); }, 60000));
    ASSERT_TRUE(plat::uitest::Click(GetDlgItem(done, IDC_DONE_FINISH)));
  });
  EXPECT_EQ(PackageVersion(u"VX ZX5531B7 Series"), u"1.0.2.5");
  size_t testPages = 0;
  for (const auto& e : plat::JournalEntries("process"))
    testPages += e.text.find("printui.dll,PrintUIEntry /n \"VX ZX5531B7 Series\" /k") != std::string::npos;
  EXPECT_EQ(testPages, 1u);
  std::vector<plat::SpoolJob> jobs = plat::SpoolJobs();
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].printer, u"VX ZX5531B7 Series");
  EXPECT_EQ(jobs[0].document, u"Test Page");
  auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "VX ZX5531B7 Series|English: the test page was sent|00000000");
}

// The printer's SLP agent in the namespace "printer", on the PC's link; its
// hardware address tells the search whether it is a wired printer of the
// maker or one on a wireless network.
class NetworkWizardTest : public WholeWizardTest {
 protected:
  void SetUp() override {
    WholeWizardTest::SetUp();
    // The SLP search, and the package's TCP/IP port names for the model.
    PlacePackage({{"<Nettype>1</Nettype>", "<Nettype>0</Nettype>"},
                  {">VX ZX5531B7 Series</NetPrinter>", ">1</NetPrinter>"}});
  }
  Peer StartPrinter(const std::string& mac) {
    EXPECT_TRUE(net_.AddNamespace("printer"));
    EXPECT_TRUE(net_.AddLink(LinkSpec{"pc", "eth0", {"10.9.0.2/24"}, "printer", "eth0", {"10.9.0.1/24"},
                                      "02:00:00:00:00:02", mac}));
    const std::string reply =
        nstest::SlpReply("(printer-name=VXP-0042),(x-ip-addr=10.9.0.1),(x=1),(MDL:ZX5531B7)", 100);
    Peer agent = net_.Start("printer", {VX_NET_RESPONDER, "427",
                                        nstest::Hex("service:printer:raw-tcp") + "=" + nstest::Hex(reply)});
    std::string line;
    EXPECT_TRUE(agent.ReadLine(&line));
    EXPECT_EQ(line, "ready");
    return agent;
  }
};

struct NetworkCase {
  const char* name;
  std::string mac;
  int button;
  bool wired;  // found as a wired printer, else as one on a wireless network
};

class NetworkRoute : public NetworkWizardTest, public ::testing::WithParamInterface<NetworkCase> {};

TEST_P(NetworkRoute, PrinterFoundBySlpIsInstalledAtItsHostName) {
  const NetworkCase& c = GetParam();
  Peer agent = StartPrinter(c.mac);
  EnterPc();
  plat::JournalClear();
  CDlg_MainManage frame(nullptr, u"English");
  RunFrame(frame, [&](HWND dialog) {
    Agree(frame);
    CDlg_InstallOneKey& page = *frame.m_pInstallOneKey;
    std::vector<NetPrintInfo>& list = c.wired ? frame.m_NetIPInfo : frame.m_WifiIPInfo;
    ASSERT_TRUE(plat::uitest::PumpUntil([&] { return !list.empty() && page.m_bNetPassDone; }, 600000));
    plat::uitest::PumpUntilIdle();
    EXPECT_TRUE((c.wired ? frame.m_WifiIPInfo : frame.m_NetIPInfo).empty());
    EXPECT_TRUE(plat::gdi::SaveWindowPng(dialog, Png(std::string("whole_net_found_") + (c.wired ? "wired" : "wifi"))));

    CxSkinButton& button = c.button == IDC_OK_NET_BUTTON ? page.m_btnNet : page.m_btnWifi;
    ASSERT_TRUE(plat::uitest::Click(button.m_hWnd));
    EXPECT_EQ(frame.ConnectionKind, kConnectionNetwork);
    ASSERT_EQ(frame.m_NetInstallTargets.size(), 1u);
    const NetInstallTarget& target = frame.m_NetInstallTargets[0];
    EXPECT_EQ(std::u16string(target.address), u"VXP-0042");
    EXPECT_EQ(std::u16string(target.portName).rfind(u"VNET", 0), 0u) << plat::Utf8(target.portName);
    WaitForFinishedPage(frame);

    const std::u16string name = target.printerName;
    EXPECT_EQ(name, u"VX ZX5531B7 Series 0001");
    auto printers = devtest::Queues();
    ASSERT_EQ(printers.size(), 1u);
    EXPECT_EQ(printers[0][0], name);
    EXPECT_EQ(printers[0][1], u"VX ZX5531B7 Series");
    // The SLP search's package has the printer's port made by its own TCP
    // monitor, at the host name; the route's "VNET" name is not used.
    EXPECT_EQ(printers[0][2], u"IPP_VXP-0042_1");
    plat::PortState port = plat::PortOf(printers[0][2]);
    EXPECT_EQ(port.monitor, u"VX TCP Port Monitor");
    ASSERT_EQ(port.configEx.size(), sizeof(TcpPortConfigEx));
    EXPECT_EQ(std::u16string(reinterpret_cast<const TcpPortConfigEx*>(port.configEx.data())->address), u"VXP-0042");
    HWND done = frame.m_pInstallComplete->m_hWnd;
    EXPECT_EQ(TextOf(GetDlgItem(done, IDC_DONE_CONGRATULATION)), u"Congratulations, " + name + u" is installed.");
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(done, IDC_DONE_TEST_PAGE)));
    EXPECT_TRUE(plat::gdi::SaveWindowPng(dialog, Png(std::string("whole_net_finished_") + (c.wired ? "wired" : "wifi"))));
    ASSERT_TRUE(plat::uitest::Click(GetDlgItem(done, IDC_DONE_FINISH)));
  });
  EXPECT_EQ(PackageVersion(u"VX ZX5531B7 Series"), u"1.0.2.5");
  EXPECT_TRUE(Boxes().empty());
  agent.Stop();
}

// The package's own TCP port monitor refuses the found printer's port: the
// install tells the user that the printer does not exist and makes no
// printer, and the finished page says that no printer was installed and
// offers no test page, where it would congratulate with no name.
TEST_F(NetworkWizardTest, AnInstallWhosePortIsRefusedEndsSayingNoPrinterWasInstalled) {
  Peer agent = StartPrinter("02:a0:c6:11:22:33");
  EnterPc();
  plat::PackageMonitorModel monitor;
  monitor.statusByPort = {{u"IPP_VXP-0042_1", ERROR_INVALID_PARAMETER}};
  plat::SetPackageMonitorModel(u"VX TCP Port Monitor", monitor);
  plat::JournalClear();
  plat::ScriptMessageBox(IDOK);  // the install's word that the printer does not exist
  CDlg_MainManage frame(nullptr, u"English");
  RunFrame(frame, [&](HWND dialog) {
    Agree(frame);
    CDlg_InstallOneKey& page = *frame.m_pInstallOneKey;
    ASSERT_TRUE(plat::uitest::PumpUntil([&] { return !frame.m_NetIPInfo.empty() && page.m_bNetPassDone; }, 600000));
    plat::uitest::PumpUntilIdle();
    ASSERT_TRUE(plat::uitest::Click(page.m_btnNet.m_hWnd));
    WaitForFinishedPage(frame);
    EXPECT_TRUE(devtest::Queues().empty());
    HWND done = frame.m_pInstallComplete->m_hWnd;
    EXPECT_EQ(TextOf(GetDlgItem(done, IDC_DONE_CONGRATULATION)), u"English: no printer was installed");
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(done, IDC_DONE_CABLE_HINT)));
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(done, IDC_DONE_TEST_HINT)));
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(done, IDC_DONE_TEST_PAGE)));
    EXPECT_TRUE(plat::gdi::SaveWindowPng(dialog, Png("whole_net_finished_no_printer")));
    ASSERT_TRUE(plat::uitest::Click(GetDlgItem(done, IDC_DONE_FINISH)));
  });
  agent.Stop();
  const auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Veltrix K7120-K7150-K7160 Series|VX ZX5531B7 Series 0001English:  is missing|00000030");
  EXPECT_EQ(plat::PendingMessageBoxScript(), 0u);
  EXPECT_TRUE(Traced("No printer was installed"));
}

// The 32-bit installer started on a 64-bit Windows with its printer plugged
// in: the start checks refuse it with their one message, no page shows, and
// the machine is as it was. The 64-bit build plays the 32-bit one here.
TEST_F(WholeWizardTest, The32BitInstallerOnA64BitWindowsIsRefusedAndChangesNothing) {
  plat::SetMachineSetting("NativeArchitecture", "x64");
  g_bStartChecks32Bit = true;
  devtest::PlugAll(PackagePrinterOnUsb001(u"P1"));
  const plat::testing::MachineSnapshot before = plat::testing::TakeSnapshot();
  plat::JournalClear();
  plat::ScriptMessageBox(IDOK);
  bool frameWaited = false;
  EXPECT_EQ(RunProgram(u"setup.exe", [&](HWND dialog) {
              frameWaited = true;
              SendMessageW(dialog, WM_CLOSE, 0, 0);
            }),
            0);
  g_bStartChecks32Bit = kIs32BitBuild;
  // The frame ended in its start checks, before its modal loop ran.
  EXPECT_FALSE(frameWaited);
  plat::uitest::OnModalIdle([](HWND) {});
  const auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "English Setup|English: this setup does not run on a 64-bit Windows|00000000");
  EXPECT_TRUE(plat::JournalEntries("process").empty()) << "no program was started";
  const std::vector<std::string> diff = plat::testing::SnapshotDiff(before, plat::testing::TakeSnapshot());
  EXPECT_TRUE(diff.empty()) << ::testing::PrintToString(diff);
}

INSTANTIATE_TEST_SUITE_P(
    Routes, NetworkRoute,
    ::testing::Values(NetworkCase{"wired", "02:a0:c6:11:22:33", IDC_OK_NET_BUTTON, true},
                      NetworkCase{"wireless", "02:00:00:00:00:09", IDC_OK_WIFI_BUTTON, false}),
    [](const ::testing::TestParamInfo<NetworkCase>& info) { return std::string(info.param.name); });

}  // namespace
