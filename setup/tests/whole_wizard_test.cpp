// The whole wizard from the licence to the finished page through the
// one-click page's routes, with the real install page installing the driver
// and the printer: a USB printer plugged in while the one-click page shows,
// and printers answering the network search's SLP requests from a network
// namespace beside the PC's. The outcome is the spooler's printers and
// ports, the traces of the searches, the package version on Finish and the
// pages painted to PNG.
#include <plat/gditest.h>

#include <string>
#include <vector>

#include "devices_fixture.h"
#include "net_search.h"
#include "net_search_fixture.h"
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
  EnterPc();
  plat::SetPrinterScript(u"P1", {});
  plat::JournalClear();
  CDlg_MainManage frame(nullptr, u"English");
  plat::uitest::OnModalIdle([&](HWND dialog) {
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
    ASSERT_EQ(WaitForSingleObject(page.m_hSearchNetThread, 60000), WAIT_OBJECT_0);
    auto traces = plat::JournalEntries("debug");
    size_t click = TraceAt(traces, "[]CDlg_InstallOneKey::OnBnClickedButtonUsb: Release Mutex\r\n");
    ASSERT_LT(click, traces.size());
    EXPECT_EQ(CountFrom(traces, kStartPass, click), 0u);
    EXPECT_LT(TraceAt(traces, "InstallPrinterByDifx -->in", click), traces.size());

    EXPECT_EQ(Printers(), (std::vector<std::vector<std::u16string>>{
                              {u"VX ZX5531B7 Series", u"VX ZX5531B7 Series", u"USB001"}}));
    HWND done = frame.m_pInstallComplete->m_hWnd;
    EXPECT_EQ(TextOf(GetDlgItem(done, IDC_DONE_CONGRATULATION)), u"Congratulations, VX ZX5531B7 Series is installed.");
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(done, IDC_DONE_CABLE_HINT)));
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(done, IDC_DONE_TEST_PAGE)));
    EXPECT_FALSE(frame.m_pInstall->IsWindowVisible());
    EXPECT_TRUE(plat::gdi::SaveWindowPng(dialog, Png("whole_usb_finished")));
    ASSERT_TRUE(plat::uitest::Click(GetDlgItem(done, IDC_DONE_FINISH)));
  });
  frame.DoModal();
  EXPECT_EQ(PackageVersion(u"VX ZX5531B7 Series"), u"1.0.2.5");
  EXPECT_TRUE(Boxes().empty());
}

}  // namespace
