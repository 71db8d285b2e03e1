// The install page: its progress bar on the timer and on reports, the whole
// install run from the page made in a frame window to the finished page, and
// the closer thread of the new-hardware wizard.
#include <gtest/gtest.h>
#include <plat/machine.h>
#include <plat/spooler.h>
#include <plat/uitest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "config.h"
#include "install_page.h"
#include "package_fixture.h"
#include "res_module.h"

namespace {

// A wizard frame that records which pages it was asked to show.
class RecordingFrame : public CDlg_MainManage {
 public:
  void ShowPage(int state) override {
    shown.push_back(state);
    CDlg_MainManage::ShowPage(state);
  }
  std::vector<int> shown;
};

// Dialog 133 as the language module carries it: a child page in
// "MS Shell Dlg" 8 pt with the bar, the group box and the note.
const char kPageModule[] = R"(LANGUAGE 0x0409
DIALOG 133 { STYLE WS_CHILD | DS_SHELLFONT  POS 0 0 316 183  FONT 8 "MS Shell Dlg"
  CONTROL "" 1028 "msctls_progress32" WS_BORDER 24 161 269 14
  CONTROL "" 1045 "Button" BS_GROUPBOX 36 68 236 66
  CONTROL "" 1044 "Static" SS_LEFT 63 91 198 33 }
STRINGTABLE { 206 "温馨提示：" 207 "驱动软件安装需要一定时间，请您耐心等候。" }
)";

std::vector<LPARAM> g_barPositions;
WNDPROC g_barNext = nullptr;

LRESULT CALLBACK BarRecorder(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == PBM_SETPOS) g_barPositions.push_back(static_cast<LPARAM>(wParam));
  return CallWindowProcW(g_barNext, hwnd, msg, wParam, lParam);
}

// The page with a recorder on its bar from the moment the bar is bound, so
// that every position the page sets is seen.
class RecordedPage : public CDlg_Install {
 public:
  RecordedPage(CDlg_MainManage* frame, bool install) : CDlg_Install(frame), install_(install) {}
  BOOL OnInitDialog() override { return install_ ? CDlg_Install::OnInitDialog() : CDialog::OnInitDialog(); }
  void DoDataExchange(CDataExchange* dx) override {
    CDlg_Install::DoDataExchange(dx);
    HWND bar = ::GetDlgItem(m_hWnd, IDC_INSTALL_PROGRESS);
    g_barNext = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(bar, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&BarRecorder)));
  }

 private:
  bool install_;
};

// A frame window holding the page as a modeless child made from the
// language module's dialog 133.
class InstallPage : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::SetVirtualClock(true);
    g_barPositions.clear();
    std::vector<BYTE> bytes;
    std::string error;
    ASSERT_TRUE(plat::res::CompileModuleText(kPageModule, ".", &bytes, &error)) << error;
    std::string path = plat::MachineRoot() + "/install_page.vxres";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    module_ = plat::res::OpenModule(path, &error);
    ASSERT_TRUE(module_) << error;
    frame_.m_hLanguageDll = module_;
    WNDCLASSW host{};
    host.lpfnWndProc = DefWindowProcW;
    host.lpszClassName = u"TestWizardFrame";
    RegisterClassW(&host);
    frameWnd_ = CreateWindowExW(0, u"TestWizardFrame", u"", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 474, 297, nullptr,
                                nullptr, nullptr, nullptr);
    ASSERT_TRUE(frameWnd_);
  }
  void TearDown() override {
    if (page_ && page_->m_hWnd) page_->DestroyWindow();
    page_.reset();
    DestroyWindow(frameWnd_);
    AfxSetResourceHandle(nullptr);
    if (module_) plat::res::CloseModule(module_);
    plat::SetVirtualClock(false);
  }
  // Makes the page in the frame from the language module, as the frame does.
  void CreatePage(bool install) {
    page_ = std::make_unique<RecordedPage>(&frame_, install);
    AfxSetResourceHandle(module_);
    ASSERT_TRUE(page_->Create(IDD_INSTALL, CWnd::FromHandle(frameWnd_)));
    page_->ShowWindow(SW_SHOW);
  }
  std::u16string Text(int control) {
    WCHAR text[1024] = {};
    GetDlgItemTextW(page_->m_hWnd, control, text, 1024);
    return text;
  }
  RecordingFrame frame_;
  HMODULE module_ = nullptr;
  HWND frameWnd_ = nullptr;
  std::unique_ptr<RecordedPage> page_;
};

TEST_F(InstallPage, TimerStepsAndReportsOnlyMoveTheBarForward) {
  CreatePage(false);
  CDlg_Install& page = *page_;
  int ticks = 0;
  std::vector<std::pair<int, int>> marks;  // progress after the ticks that cross a rule's limit
  while (page.m_Progress < 95 && ticks < 200) {
    SendMessageW(page.m_hWnd, WM_TIMER, kProgressTimer, 0);
    ++ticks;
    if (ticks == 7 || ticks == 27 || ticks == 61) marks.push_back({ticks, page.m_Progress});
  }
  EXPECT_EQ(marks, (std::vector<std::pair<int, int>>{{7, 21}, {27, 61}, {61, 95}}));
  SendMessageW(page.m_hWnd, WM_TIMER, kProgressTimer, 0);
  SendMessageW(page.m_hWnd, WM_TIMER, 7, 0);  // another timer only shows the value
  EXPECT_EQ(page.m_Progress, 95);
  EXPECT_EQ(g_barPositions.back(), 95);
  EXPECT_EQ(g_barPositions.size(), 63u);

  page.m_Progress = 34;
  EXPECT_EQ(SendMessageW(page.m_hWnd, WM_INSTALL_PROGRESS, kInstallProgress, 30), 0);
  EXPECT_EQ(page.m_Progress, 34);
  SendMessageW(page.m_hWnd, WM_INSTALL_PROGRESS, kInstallProgress, 34);
  EXPECT_EQ(g_barPositions.size(), 63u);  // equal and smaller reports are not shown
  SendMessageW(page.m_hWnd, WM_INSTALL_PROGRESS, kInstallProgress, 100);
  EXPECT_EQ(page.m_Progress, 100);
  EXPECT_EQ(g_barPositions.back(), 100);
}

TEST_F(InstallPage, RunsTheInstallAndSwitchesToTheFinishedPage) {
  ASSERT_FALSE(setup_test::InstallFixturePackage("printer").empty());
  plat::PrinterDriverVersionFolder();
  plat::SetMachineSetting("OsVersion", "6.1.7601");
  wcscpy_s(frame_.m_ProgramFilesPath, 260, u"C:\\Program Files");
  frame_.m_bNoPrinterInstall = 1;
  CreatePage(true);
  CDlg_Install& page = *page_;
  EXPECT_EQ(AfxGetResourceHandle(), module_);
  EXPECT_EQ(GetParent(page.m_hWnd), frameWnd_);
  EXPECT_EQ(Text(IDC_INSTALL_GROUP), u"温馨提示：");
  EXPECT_EQ(Text(IDC_INSTALL_NOTE).substr(0, 6), u"驱动软件安装");
  ASSERT_TRUE(page.m_hInstallThread && page.m_hCloserThread);

  // Every control draws black text on the page's white brush.
  HWND note = ::GetDlgItem(page.m_hWnd, IDC_INSTALL_NOTE);
  HDC dc = GetDC(note);
  SetTextColor(dc, RGB(0x80, 0x80, 0x80));
  EXPECT_EQ(reinterpret_cast<HBRUSH>(SendMessageW(page.m_hWnd, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                                                  reinterpret_cast<LPARAM>(note))),
            page.m_WhiteBrush);
  EXPECT_EQ(GetTextColor(dc), RGB(0, 0, 0));
  ReleaseDC(note, dc);

  ASSERT_TRUE(plat::uitest::PumpUntil([&] { return frame_.WizardState == kFinishedPageState; }, 600000));
  EXPECT_EQ(frame_.shown, std::vector<int>{kFinishedPageState});
  EXPECT_TRUE(IsWindow(page.m_hWnd));
  EXPECT_FALSE(IsWindowVisible(page.m_hWnd));
  EXPECT_EQ(page.m_Progress, 100);
  ASSERT_FALSE(g_barPositions.empty());
  EXPECT_EQ(g_barPositions.front(), 0);
  EXPECT_EQ(g_barPositions.back(), 100);
  for (HANDLE thread : {page.m_hInstallThread, page.m_hCloserThread}) {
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
    return CreateWindowExW(0, u"TestHardwareWizard", title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 500, 400,
                           nullptr, nullptr, nullptr, nullptr);
  }
  // Runs the closer thread, pumping this thread's windows meanwhile; the
  // machine time it took.
  DWORD RunCloser() {
    DWORD began = GetTickCount();
    HANDLE thread = CreateThread(nullptr, 0, CloseNewHardwareWizard, &page_, 0, nullptr);
    while (MsgWaitForMultipleObjects(1, &thread, FALSE, 600000, QS_ALLINPUT) == WAIT_OBJECT_0 + 1)
      plat::uitest::PumpUntilIdle();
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
  EXPECT_EQ(CloseNewHardwareWizard(nullptr), 1u);
}

TEST_F(HardwareWizard, MultifunctionPackageClosesTwoWindows) {
  ASSERT_FALSE(setup_test::InstallFixturePackage("mfp").empty());
  HWND other = Wizard(u"Found New Hardware Wizard - Scanner");  // not the exact title
  HWND first = Wizard(u"Found New Hardware Wizard");
  HWND second = Wizard(u"Found New Hardware Wizard");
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
  EXPECT_EQ(RunCloser(), 50u * 150u);
  EXPECT_EQ(g_closes, 1);
  EXPECT_FALSE(IsWindow(russian));
  EXPECT_TRUE(IsWindow(english));
  DestroyWindow(english);
}

TEST_F(HardwareWizard, PrinterOnlyPackageEndsAtOnce) {
  ASSERT_FALSE(setup_test::InstallFixturePackage("printer").empty());
  HWND wizard = Wizard(u"Found New Hardware Wizard");
  EXPECT_EQ(RunCloser(), 0u);
  EXPECT_TRUE(IsWindow(wizard));
  EXPECT_EQ(g_closes, 0);
  DestroyWindow(wizard);
}

}  // namespace
