// The install page: its progress bar on the timer and on reports, the whole
// install run from the page to the finished page, and the closer thread of
// the new-hardware wizard.
#include <gtest/gtest.h>
#include <plat/machine.h>
#include <plat/spooler.h>
#include <plat/uitest.h>

#include <string>
#include <vector>

#include "config.h"
#include "install_page.h"
#include "package_fixture.h"

namespace {

// A wizard frame that records which pages it was asked to show.
class RecordingFrame : public CDlg_MainManage {
 public:
  // The state is noted first and the real page switch still runs, so tests can check both the
  // request and its effect.
  void ShowPage(int state) override {
    shown.push_back(state);
    CDlg_MainManage::ShowPage(state);
  }
  std::vector<int> shown;
};

// A window procedure has no access to the fixture, so the positions are kept in a global, which
// SetUp empties for each test.
std::vector<LPARAM> g_barPositions;

LRESULT CALLBACK BarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // PBM_SETPOS carries the new position in wParam. Repeated values are kept too, so the size
  // counts messages and not distinct positions.
  if (msg == PBM_SETPOS) g_barPositions.push_back(static_cast<LPARAM>(wParam));
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// The page's window: hands the page its timer and progress messages.
LRESULT CALLBACK PageProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The pointer is null until SetUp stores the page, so messages sent while the window is being
  // created fall through to DefWindowProcW.
  auto* page = reinterpret_cast<CDlg_Install*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (page && msg == WM_TIMER) {
    page->OnTimer(wParam);
    return 0;
  }
  if (page && msg == WM_INSTALL_PROGRESS) return page->OnInstallProgress(wParam, lParam);
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

class InstallPage : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::SetVirtualClock(true);
    g_barPositions.clear();
    WNDCLASSW bar{};
    bar.lpfnWndProc = BarProc;
    bar.lpszClassName = u"TestProgressBar";
    RegisterClassW(&bar);
    WNDCLASSW host{};
    host.lpfnWndProc = PageProc;
    host.lpszClassName = u"TestInstallPage";
    RegisterClassW(&host);
    page_.m_hWnd = CreateWindowExW(0, u"TestInstallPage", u"", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 474, 297, nullptr,
                                   nullptr, nullptr, nullptr);
    ASSERT_TRUE(page_.m_hWnd);
    SetWindowLongPtrW(page_.m_hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&page_));
    // For a child window the menu argument is the control id, by which the page finds its bar,
    // group box and note.
    CreateWindowExW(0, u"TestProgressBar", u"", WS_CHILD | WS_VISIBLE | WS_BORDER, 36, 262, 404, 23, page_.m_hWnd,
                    reinterpret_cast<HMENU>(IDC_INSTALL_PROGRESS), nullptr, nullptr);
    CreateWindowExW(0, u"Button", u"", WS_CHILD | WS_VISIBLE | BS_GROUPBOX, 54, 110, 354, 107, page_.m_hWnd,
                    reinterpret_cast<HMENU>(IDC_INSTALL_GROUP), nullptr, nullptr);
    CreateWindowExW(0, u"Static", u"", WS_CHILD | WS_VISIBLE, 94, 148, 297, 54, page_.m_hWnd,
                    reinterpret_cast<HMENU>(IDC_INSTALL_NOTE), nullptr, nullptr);
  }
  void TearDown() override {
    // The page is detached before the window is destroyed, so no late timer or progress message
    // reaches it.
    SetWindowLongPtrW(page_.m_hWnd, GWLP_USERDATA, 0);
    DestroyWindow(page_.m_hWnd);
    plat::SetVirtualClock(false);
  }
  std::u16string Text(int control) {
    WCHAR text[1024] = {};
    GetDlgItemTextW(page_.m_hWnd, control, text, 1024);
    return text;
  }
  // page_ points to frame_, so frame_ must be declared first and outlive it.
  RecordingFrame frame_;
  CDlg_Install page_{&frame_};
};

TEST_F(InstallPage, TimerStepsAndReportsOnlyMoveTheBarForward) {
  int ticks = 0;
  std::vector<std::pair<int, int>> marks;  // progress after the ticks that cross a rule's limit
  // The limit of 200 ticks ends the loop if the progress stalls below 95.
  while (page_.m_Progress < 95 && ticks < 200) {
    page_.OnTimer(kProgressTimer);
    ++ticks;
    if (ticks == 7 || ticks == 27 || ticks == 61) marks.push_back({ticks, page_.m_Progress});
  }
  // The steps shrink as the bar fills: 7 ticks of 3 give 21, the next 20 of 2 give 61, and the
  // last 34 of 1 give 95.
  EXPECT_EQ(marks, (std::vector<std::pair<int, int>>{{7, 21}, {27, 61}, {61, 95}}));
  page_.OnTimer(kProgressTimer);
  page_.OnTimer(7);  // another timer only shows the value
  EXPECT_EQ(page_.m_Progress, 95);
  EXPECT_EQ(g_barPositions.back(), 95);
  // Each timer call sends one position, even at the cap and for a foreign timer: 61 ticks and the
  // 2 calls above make 63.
  EXPECT_EQ(g_barPositions.size(), 63u);

  // Setting the field directly sends nothing to the bar. Against 34, the reports 30 and 34 are
  // dropped and 100 is taken.
  page_.m_Progress = 34;
  EXPECT_EQ(page_.OnInstallProgress(kInstallProgress, 30), 0);
  EXPECT_EQ(page_.m_Progress, 34);
  page_.OnInstallProgress(kInstallProgress, 34);
  EXPECT_EQ(g_barPositions.size(), 63u);  // equal and smaller reports are not shown
  page_.OnInstallProgress(kInstallProgress, 100);
  EXPECT_EQ(page_.m_Progress, 100);
  EXPECT_EQ(g_barPositions.back(), 100);
}

TEST_F(InstallPage, RunsTheInstallAndSwitchesToTheFinishedPage) {
  ASSERT_FALSE(setup_test::InstallFixturePackage("printer").empty());
  plat::PrinterDriverVersionFolder();
  plat::SetMachineSetting("OsVersion", "6.1.7601");
  wcscpy_s(frame_.m_ProgramFilesFolder, 260, u"C:\\Program Files");
  frame_.DriverOnlyInstall = 1;
  page_.StartInstall();
  EXPECT_EQ(Text(IDC_INSTALL_GROUP), u"温馨提示：");
  EXPECT_EQ(Text(IDC_INSTALL_NOTE).substr(0, 6), u"驱动软件安装");
  ASSERT_TRUE(page_.m_hInstallThread && page_.m_hCloserThread);
  // The install and closer threads run beside this one, which must pump messages for the timer,
  // the progress reports and the page switch to be handled.
  ASSERT_TRUE(plat::uitest::PumpUntil([&] { return frame_.WizardState == kFinishedPageState; }, 600000));
  EXPECT_EQ(frame_.shown, std::vector<int>{kFinishedPageState});
  EXPECT_FALSE(IsWindowVisible(page_.m_hWnd));
  EXPECT_EQ(page_.m_Progress, 100);
  ASSERT_FALSE(g_barPositions.empty());
  EXPECT_EQ(g_barPositions.front(), 0);
  EXPECT_EQ(g_barPositions.back(), 100);
  // A wait of zero succeeds only if the thread has already ended, so both must be finished by the
  // time the last page shows. The code starts as STILL_ACTIVE, so a failed query cannot pass for
  // 0.
  for (HANDLE thread : {page_.m_hInstallThread, page_.m_hCloserThread}) {
    DWORD code = STILL_ACTIVE;
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0);
    GetExitCodeThread(thread, &code);
    EXPECT_EQ(code, 0u);
  }
  // The progress timer is stopped: time passing moves nothing.
  size_t shown = g_barPositions.size();
  plat::uitest::PumpFor(20000);
  EXPECT_EQ(g_barPositions.size(), shown);
}

// ---- The new-hardware wizard closer ------------------------------------------

int g_closes = 0;
bool g_stubborn = false;

LRESULT CALLBACK WizardProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // DefWindowProcW destroys the window on WM_CLOSE. Returning 0 before it keeps the window open,
  // yet the close is still counted.
  if (msg == WM_CLOSE) {
    ++g_closes;
    if (g_stubborn) return 0;  // a window that stays is found and closed again
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

class HardwareWizard : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::SetVirtualClock(true);
    g_closes = 0;
    g_stubborn = false;
    WNDCLASSW wc{};
    wc.lpfnWndProc = WizardProc;
    wc.lpszClassName = u"TestHardwareWizard";
    RegisterClassW(&wc);
  }
  void TearDown() override { plat::SetVirtualClock(false); }
  static HWND Wizard(LPCWSTR title) {
    // The window has no parent, so it is a top-level window like a real wizard, and it belongs to
    // the test's thread.
    return CreateWindowExW(0, u"TestHardwareWizard", title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 500, 400,
                           nullptr, nullptr, nullptr, nullptr);
  }
  // Runs the closer thread, pumping this thread's windows meanwhile; the
  // machine time it took.
  DWORD RunCloser() {
    DWORD began = GetTickCount();
    HANDLE thread = CreateThread(nullptr, 0, CloseNewHardwareWizard, &page_, 0, nullptr);
    // WAIT_OBJECT_0 + 1 means that messages are waiting, WAIT_OBJECT_0 that the thread has ended.
    // Pumping is needed because the wizard windows belong to this thread and handle WM_CLOSE only
    // here.
    while (MsgWaitForMultipleObjects(1, &thread, FALSE, 600000, QS_ALLINPUT) == WAIT_OBJECT_0 + 1)
      plat::uitest::PumpUntilIdle();
    // Starting from 7 makes the check fail if the exit code cannot be read.
    DWORD code = 7;
    GetExitCodeThread(thread, &code);
    EXPECT_EQ(code, 0u);
    CloseHandle(thread);
    return GetTickCount() - began;
  }
  CDlg_MainManage frame_;
  CDlg_Install page_{&frame_};
};

TEST_F(HardwareWizard, TitleByUiLanguage) {
  EXPECT_EQ(std::u16string(NewHardwareWizardTitle(u"Simplified_Chinese")), u"找到新的硬件向导");
  EXPECT_EQ(std::u16string(NewHardwareWizardTitle(u"Russian")), u"Мастер установки нового оборудования");
  for (const char16_t* other : {u"English", u"Traditional_Chinese", u""})
    EXPECT_EQ(std::u16string(NewHardwareWizardTitle(other)), u"Found New Hardware Wizard");
  // Without a page the thread function returns 1 at once, whereas a normal run ends with 0.
  EXPECT_EQ(CloseNewHardwareWizard(nullptr), 1u);
}

TEST_F(HardwareWizard, MultifunctionPackageClosesTwoWindows) {
  ASSERT_FALSE(setup_test::InstallFixturePackage("mfp").empty());
  HWND other = Wizard(u"Found New Hardware Wizard - Scanner");  // not the exact title
  HWND first = Wizard(u"Found New Hardware Wizard");
  HWND second = Wizard(u"Found New Hardware Wizard");
  // Each close is followed by a wait of 150 ms, so two closes take 300 ms, and the thread ends
  // after the second.
  EXPECT_EQ(RunCloser(), 2u * 150u);
  EXPECT_FALSE(IsWindow(first));
  EXPECT_FALSE(IsWindow(second));
  EXPECT_TRUE(IsWindow(other));
  EXPECT_EQ(g_closes, 2);
  DestroyWindow(other);

  // A window that stays open counts as closed each time it is sent the close.
  g_closes = 0;
  g_stubborn = true;
  HWND stays = Wizard(u"Found New Hardware Wizard");
  EXPECT_EQ(RunCloser(), 2u * 150u);
  EXPECT_EQ(g_closes, 2);
  g_stubborn = false;
  DestroyWindow(stays);

  // No wizard appears: fifty looks, 150 ms apart, then the thread ends.
  EXPECT_EQ(RunCloser(), 50u * 150u);

  // The user's UI language picks the title looked for.
  plat::SetMachineSetting("UILanguage", "0419");
  HWND english = Wizard(u"Found New Hardware Wizard");
  HWND russian = Wizard(u"Мастер установки нового оборудования");
  g_closes = 0;
  // Only the Russian window matches. One close is short of the two the package wants, so the
  // thread uses up all fifty looks, 7500 ms.
  EXPECT_EQ(RunCloser(), 50u * 150u);
  EXPECT_EQ(g_closes, 1);
  EXPECT_FALSE(IsWindow(russian));
  EXPECT_TRUE(IsWindow(english));
  DestroyWindow(english);
}

TEST_F(HardwareWizard, PrinterOnlyPackageEndsAtOnce) {
  ASSERT_FALSE(setup_test::InstallFixturePackage("printer").empty());
  HWND wizard = Wizard(u"Found New Hardware Wizard");
  // No time passes on the virtual clock, so the thread ends without a single wait and leaves even
  // a matching window open.
  EXPECT_EQ(RunCloser(), 0u);
  EXPECT_TRUE(IsWindow(wizard));
  EXPECT_EQ(g_closes, 0);
  DestroyWindow(wizard);
}

}  // namespace
