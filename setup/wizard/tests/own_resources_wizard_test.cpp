// The whole wizard on the installer's own resources: the package's language
// module is missing, so its Simplified Chinese texts and dialogs serve while
// the image module beside the program still supplies the pictures. Every
// page the route opens must come from the program itself, with its texts,
// from the licence to the finished page; the pages are painted to PNG.
#include <plat/gditest.h>

#include <string>

#include "ask_show_wifi.h"
#include "devices_fixture.h"
#include "install_for_all.h"
#include "install_page.h"
#include "net_print_info.h"
#include "search_net_print.h"
#include "whole_wizard_fixture.h"
#include "wlanset_page.h"
#include "word_size.h"

namespace {

using namespace wizard_test;

class OwnResourcesWizardTest : public WholeWizardTest {
 protected:
  void SetUp() override {
    WholeWizardTest::SetUp();
    // The configured language module is not there; the image module is.
    fs::remove(OnDrive('d', ForWordSize("Setup/Lang/x64/SetupEN.dll")));
  }
  static std::u16string ItemText(CWnd* page, int id) { return TextOf(GetDlgItem(page->m_hWnd, id)); }
};

TEST_F(OwnResourcesWizardTest, EveryPageOfTheRouteComesFromTheProgramWithItsTexts) {
  EnterPc();
  plat::SetPrinterScript(u"P1", {});
  plat::JournalClear();
  CDlg_MainManage frame(nullptr, u"English");
  ASSERT_FALSE(frame.m_hLanguageDll);
  ASSERT_TRUE(frame.m_hImageDll);
  RunFrame(frame, [&](HWND dialog) {
    ASSERT_TRUE(frame.m_pAgreement);
    EXPECT_EQ(ItemText(frame.m_pAgreement, IDC_LICENCE_AGREE), u"我同意");
    EXPECT_EQ(ItemText(frame.m_pAgreement, IDC_LICENCE_DECLINE), u"我不同意");
    Agree(frame);
    if (HasFatalFailure()) return;

    // The one-click page: its buttons say that nothing is connected once
    // the first USB search has ended.
    CDlg_InstallOneKey& oneClick = *frame.m_pInstallOneKey;
    ASSERT_TRUE(oneClick.IsWindowVisible());
    ASSERT_TRUE(plat::uitest::PumpUntil([&] { return !frame.m_bUsbSearchRunning; }, 60000));
    plat::uitest::PumpUntilIdle();
    EXPECT_EQ(TextOf(oneClick.m_btnUsb.m_hWnd), u"未连接");
    EXPECT_TRUE(plat::gdi::SaveWindowPng(dialog, Png("own_one_click")));

    // The manual route: no USB printer, so the connection-type page, with
    // its options in radio order; the wireless one leads to the Wi-Fi question.
    ASSERT_TRUE(plat::uitest::ClickLink(GetDlgItem(oneClick.m_hWnd, IDC_OK_MANUAL_LINK)));
    ASSERT_EQ(frame.WizardState, kStateConnectionType);
    ASSERT_TRUE(frame.m_pInstallForAll && frame.m_pInstallForAll->IsWindowVisible());
    CDlg_InstallForAll& connection = *frame.m_pInstallForAll;
    EXPECT_EQ(ItemText(&connection, 1039), u"安装语言：");
    EXPECT_EQ(ItemText(&connection, IDC_IFA_USB), u"USB连接");
    EXPECT_EQ(ItemText(&connection, IDC_IFA_WIRELESS), u"连接至新的网络的打印机");
    EXPECT_EQ(ItemText(&connection, IDC_IFA_INSTALL), u"安装");
    EXPECT_TRUE(plat::gdi::SaveWindowPng(dialog, Png("own_connection_type")));
    ASSERT_TRUE(plat::uitest::Click(GetDlgItem(connection.m_hWnd, IDC_IFA_WIRELESS)));
    ASSERT_TRUE(plat::uitest::Click(GetDlgItem(connection.m_hWnd, IDC_IFA_INSTALL)));
    ASSERT_EQ(frame.WizardState, kStateAskWifi);
    ASSERT_TRUE(frame.m_pAskShowWifi && frame.m_pAskShowWifi->IsWindowVisible());
    EXPECT_EQ(ItemText(frame.m_pAskShowWifi, IDC_ASK_NEXT), u"下一步");

    // "No": the address search and then the network printer page, whose
    // texts follow its pictures from the image module.
    ASSERT_TRUE(plat::uitest::Click(GetDlgItem(frame.m_pAskShowWifi->m_hWnd, IDC_ASK_NO)));
    ASSERT_TRUE(plat::uitest::Click(GetDlgItem(frame.m_pAskShowWifi->m_hWnd, IDC_ASK_NEXT)));
    ASSERT_TRUE(frame.m_pSearchNetPrint);
    EXPECT_EQ(ItemText(frame.m_pSearchNetPrint, IDC_SNP_TEXT), u"安装程序正在搜索可用的打印机，请稍候...");
    ASSERT_TRUE(plat::uitest::PumpUntil([&] { return frame.WizardState == kStateNetPrinter; }, 600000));
    plat::uitest::PumpUntilIdle();
    ASSERT_TRUE(frame.m_pNetPrintInfo && frame.m_pNetPrintInfo->IsWindowVisible());
    CDlg_NetPrintInfo& netPage = *frame.m_pNetPrintInfo;
    EXPECT_EQ(ItemText(&netPage, IDC_NPI_NEXT), u"下一步");
    EXPECT_EQ(ItemText(&netPage, IDC_NPI_BACK), u"上一步");
    EXPECT_EQ(ItemText(&netPage, IDC_NPI_EXIT), u"退出");
    EXPECT_EQ(ItemText(&netPage, IDC_NPI_LIST_MODE), u"已搜索到的打印机");
    EXPECT_TRUE(plat::gdi::SaveWindowPng(dialog, Png("own_net_printer")));

    // Back to the connection type, the printer plugged in, USB: the install
    // page and then the finished page.
    ASSERT_TRUE(plat::uitest::Click(GetDlgItem(netPage.m_hWnd, IDC_NPI_BACK)));
    ASSERT_EQ(frame.WizardState, kStateConnectionType);
    devtest::PlugAll(PackagePrinterOnUsb001(u"P1"));
    plat::uitest::PumpUntilIdle();
    ASSERT_TRUE(plat::uitest::Click(GetDlgItem(connection.m_hWnd, IDC_IFA_USB)));
    ASSERT_TRUE(plat::uitest::Click(GetDlgItem(connection.m_hWnd, IDC_IFA_INSTALL)));
    ASSERT_EQ(frame.WizardState, kStateInstalling);
    ASSERT_TRUE(frame.m_pInstall && frame.m_pInstall->IsWindowVisible());
    EXPECT_EQ(ItemText(frame.m_pInstall, IDC_INSTALL_GROUP), u"温馨提示：");
    EXPECT_EQ(ItemText(frame.m_pInstall, IDC_INSTALL_NOTE),
              u"驱动软件安装需要一定时间，请您耐心等候。\n\n请不要断掉电脑电源或进行其他影响正常安装的操作。");
    EXPECT_TRUE(plat::gdi::SaveWindowPng(dialog, Png("own_installing")));
    WaitForFinishedPage(frame);
    EXPECT_EQ(devtest::Queues(), (std::vector<std::vector<std::u16string>>{
                                     {u"VX ZX5531B7 Series", u"VX ZX5531B7 Series", u"USB001"}}));
    HWND done = frame.m_pInstallComplete->m_hWnd;
    EXPECT_EQ(TextOf(GetDlgItem(done, IDC_DONE_CONGRATULATION)), u"恭喜，您已经完成 VX ZX5531B7 Series 打印机驱动安装。");
    EXPECT_EQ(TextOf(GetDlgItem(done, IDC_DONE_FINISH)), u"完成");
    EXPECT_TRUE(plat::gdi::SaveWindowPng(dialog, Png("own_finished")));
    ASSERT_TRUE(plat::uitest::Click(GetDlgItem(done, IDC_DONE_FINISH)));
  });
  EXPECT_EQ(PackageVersion(u"VX ZX5531B7 Series"), u"1.0.2.5");
}

// The one-click page with neither the language nor the image module: the
// program's own dialog and texts, no pictures, and none of its controls
// shows what nothing reads.
TEST_F(OwnResourcesWizardTest, OneClickPageWithNeitherModuleShowsOnlyItsOwnWorkingControls) {
  fs::remove(OnDrive('d', ForWordSize("Setup/Bmprcx64.dll")));
  EnterPc();
  plat::JournalClear();
  CDlg_MainManage frame(nullptr, u"English");
  ASSERT_FALSE(frame.m_hLanguageDll);
  ASSERT_FALSE(frame.m_hImageDll);
  RunFrame(frame, [&](HWND dialog) {
    Agree(frame);
    if (HasFatalFailure()) return;
    CDlg_InstallOneKey& oneClick = *frame.m_pInstallOneKey;
    ASSERT_TRUE(oneClick.IsWindowVisible());
    ASSERT_TRUE(plat::uitest::PumpUntil([&] { return !frame.m_bUsbSearchRunning; }, 60000));
    plat::uitest::PumpUntilIdle();
    EXPECT_EQ(TextOf(oneClick.m_btnUsb.m_hWnd), u"未连接");
    struct {
      int id;
      bool visible;
    } controls[] = {
        {IDC_OK_USB_BUTTON, true}, {IDC_OK_NET_BUTTON, true}, {IDC_OK_WIFI_BUTTON, true},
        {IDC_OK_MANUAL_LINK, true}, {IDC_OK_LICENCE_LINK, true}, {1003, false},
    };
    for (const auto& c : controls) {
      HWND control = GetDlgItem(oneClick.m_hWnd, c.id);
      ASSERT_TRUE(control) << c.id;
      EXPECT_EQ(IsWindowVisible(control) != FALSE, c.visible) << c.id;
    }
    // Its pictures are the image module's: none of them is found.
    EXPECT_TRUE(Traced("Load play_small jpeg fail."));
    EXPECT_FALSE(Traced("Load play_small jpeg success."));
    EXPECT_TRUE(plat::gdi::SaveWindowPng(dialog, Png("own_one_click_no_modules")));
    plat::ScriptMessageBox(IDOK);
    SendMessageW(dialog, WM_CLOSE, 0, 0);
  });
}

// The Wi-Fi configuration progress page of state 3 from the program's own
// template: the tool is not in the package, so no record is read; the page
// says so in the program's own words and the wizard is back at its start,
// where it can be closed again.
TEST_F(OwnResourcesWizardTest, WifiProgressPageWithoutAToolReturnsToTheStart) {
  EnterPc();
  plat::JournalClear();
  CDlg_MainManage frame(nullptr, u"English");
  ASSERT_FALSE(frame.m_hLanguageDll);
  RunFrame(frame, [&](HWND dialog) {
    Agree(frame);
    if (HasFatalFailure()) return;
    frame.m_pInstallOneKey->ShowWindow(SW_HIDE);
    plat::ScriptMessageBox(IDOK, u"读取配置信息失败，请重试安装，或选择其他安装方式。");
    frame.WizardState = kStateWifiProgress;
    frame.ShowPage(kStateWifiProgress);
    ASSERT_TRUE(frame.m_pWlanset && frame.m_pWlanset->m_hWnd);
    EXPECT_EQ(ItemText(frame.m_pWlanset, IDC_WLANSET_GROUP), u"温馨提示：");
    EXPECT_TRUE(plat::gdi::SaveWindowPng(dialog, Png("own_wifi_progress")));
    ASSERT_TRUE(plat::uitest::PumpUntil([&] { return frame.WizardState == kStateOneClick; }, 600000));
    plat::uitest::PumpUntilIdle();
    EXPECT_TRUE(frame.m_pInstallOneKey->IsWindowVisible());
    EXPECT_EQ(plat::uitest::PendingModalScript(), 0u);
    // Back at the start the frame closes after its question.
    plat::ScriptMessageBox(IDOK);
    SendMessageW(dialog, WM_CLOSE, 0, 0);
  });
  auto boxes = Boxes();
  ASSERT_FALSE(boxes.empty());
  EXPECT_NE(boxes[0].text.find("读取配置信息失败，请重试安装，或选择其他安装方式。"), std::string::npos) << boxes[0].text;
}

}  // namespace
