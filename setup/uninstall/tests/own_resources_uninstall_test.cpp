// The uninstall wizard on the installer's own resources: the configured
// language modules are missing, so the program's frame, pages and Simplified
// Chinese texts serve through a whole removal of the package's printers.
#include <string>
#include <vector>

#include "painted_pixels.h"
#include "uninst_complete.h"
#include "uninst_doing.h"
#include "uninst_fixture.h"
#include "uninst_list.h"

namespace {

using namespace uninst_test;

// Takes the uninstaller through a complete removal after both language modules are deleted, and
// checks the texts it then shows from its own resources. One callback, run when the frame's modal
// loop is idle, plays the user: it reads the list page, clicks delete all, waits for the finished
// page and clicks Finish. What remains is checked after the program has ended: its exit code, the
// printers and the message boxes it raised.
std::u16string WindowText(HWND hwnd) {
  WCHAR text[512] = {};
  GetWindowTextW(hwnd, text, 512);
  return text;
}

TEST_F(UninstallTest, WholeRemovalWithoutALanguageModuleRunsOnTheProgramsOwnPages) {
  fs::remove(ProgramFolder() / "UnsetupEN.dll");
  fs::remove(ProgramFolder() / "UnsetupAR.dll");
  plat::CreateTestPrinter(u"Office K7120", kModelA, u"USB001");
  plat::CreateTestPrinter(u"Office K7150", kModelB, u"USB002");
  plat::JournalClear();
  EXPECT_EQ(RunUninstall([&](HWND dialog) {
              // A failed ASSERT leaves this callback only; the checks after RunUninstall still
              // run.
              CDlg_UnistallMainManage* frame = FrameOf(dialog);
              ASSERT_TRUE(frame);
              EXPECT_FALSE(frame->m_hLanguageDll);
              CDlg_Unistall* list = frame->m_pListPage;
              ASSERT_TRUE(list && list->IsWindowVisible());
              EXPECT_EQ(WindowText(list->m_Welcome.m_hWnd),
                        u"欢迎您使用Veltrix K7120-K7150-K7160系列打印机卸载向导，要删除一台打印机请在列表中选择一台后"
                        u"单击“删除一台”，删除全部驱动和打印机请直接单击“全部删除”。");
              EXPECT_EQ(ListView_GetItemCount(list->m_PrinterList.m_hWnd), 2);
              EXPECT_EQ(WindowText(list->m_btnDeleteAll.m_hWnd), u"全部删除");
              Paint(dialog, "own-uninstall-list");
              // The close button shows on the frame: its disc is dark around the white cross.
              HWND close = GetDlgItem(dialog, 1109);
              ASSERT_TRUE(close && IsWindowVisible(close));
              EXPECT_GT(plat::uitest::CountPixelsIn(dialog, close, [](unsigned p) { return plat::uitest::IsDark(p, 0xA0); }), 60);
              ASSERT_TRUE(plat::uitest::Click(list->m_btnDeleteAll.m_hWnd));
              ASSERT_TRUE(frame->m_pRemovingPage);
              EXPECT_EQ(WindowText(frame->m_pRemovingPage->m_Status.m_hWnd), u"卸载正在进行中，请您等待...");
              // The removal goes on while messages are pumped, so the test waits for the page
              // number to change before it touches m_pDonePage.
              ASSERT_TRUE(plat::uitest::PumpUntil([&] { return frame->UninstallPage == kUninstallDonePage; }, 60000));
              EXPECT_EQ(WindowText(frame->m_pDonePage->m_Message.m_hWnd),
                        u"已成功卸载Veltrix K7120-K7150-K7160系列打印机驱动，感谢您的使用。");
              Paint(dialog, "own-uninstall-done");
              // The answer has to be queued before Finish is clicked, because the click leads to
              // the restart question; IDCANCEL declines the restart.
              plat::ScriptMessageBox(IDCANCEL);
              ASSERT_TRUE(plat::uitest::Click(frame->m_pDonePage->m_btnFinish.m_hWnd));
            }),
            0);
  EXPECT_FALSE(PrinterExists(u"Office K7120"));
  EXPECT_FALSE(PrinterExists(u"Office K7150"));
  EXPECT_EQ(BoxTexts(),
            std::vector<std::string>{"Veltrix K7120-K7150-K7160 Series|为了不影响您下次使用，完成Veltrix K7150-K7160系列"
                                     "驱动软件的卸载需要重启电脑。\n\n您确定要执行重启电脑的操作吗？|00000001"});
}

}  // namespace
