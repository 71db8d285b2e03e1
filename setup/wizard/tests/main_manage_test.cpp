// The installer's start-up and its install wizard frame, driven as a user
// drives them: the program's entry in-process, input in the frame's modal
// loop, scripted boxes and the machine clock.
#include "main_manage.h"

#include <plat/failcall.h>
#include <plat/gditest.h>
#include <plat/spooler.h>
#include <strsafe.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "agreement.h"
#include "ask_show_wifi.h"
#include "build_constants.h"
#include "config.h"
#include "net_print_info.h"
#include "search_net_print.h"
#include "ui_text.h"
#include "wizard_fixture.h"
#include "wlanset_page.h"
#include "word_size.h"

extern char** environ;

namespace {

using namespace wizard_test;

// Closes the frame as the close button does, answering the question OK.
void CloseAnsweringOk(HWND dialog) {
  plat::ScriptMessageBox(IDOK);
  SendMessageW(dialog, WM_CLOSE, 0, 0);
}

// Each line goes into a fresh StartArguments. The table shows that the switches ignore case, that
// -install also asks for the pause, that /install is no switch, and that a language counts only
// after -Languange. A name of 199 characters is kept whole, while one of 300 is dropped, not cut.
TEST(StartArguments, SwitchesLanguageAndPause) {
  const std::u16string longName(300, u'x');
  struct {
    std::u16string line;
    bool uninstall, pause;
    std::u16string language;
  } cases[] = {
      {u"setup.exe", false, false, u""},
      {u"setup.exe -INSTALL -languange French", false, true, u"French"},
      {u"setup.exe -install -Languange", false, true, u""},
      {u"setup.exe -install French", false, true, u""},
      {u"setup.exe -install -Languange " + longName + u" x", false, true, u""},
      {u"setup.exe -install -Languange " + std::u16string(199, u'y') + u" x", false, true, std::u16string(199, u'y')},
      {u"setup.exe -Uninstall", true, false, u""},
      {u"setup.exe /install -Languange French x", false, false, u""},
  };
  for (const auto& c : cases) {
    StartArguments a;
    ASSERT_TRUE(ParseStartArguments(c.line.c_str(), &a));
    EXPECT_EQ(a.uninstall, c.uninstall) << plat::Utf8(c.line);
    EXPECT_EQ(a.pause, c.pause) << plat::Utf8(c.line);
    EXPECT_EQ(std::u16string(a.language), c.language) << plat::Utf8(c.line);
  }
  // The full place must match, ignoring case: a bare name, another drive, a path that stops at
  // spool and a different deeper path under System32 are all refused.
  EXPECT_TRUE(IsInstalledUninstallCopy(u"C:\\Windows\\System32\\spool\\drivers\\x64\\setup.exe"));
  EXPECT_TRUE(IsInstalledUninstallCopy(u"c:\\windows\\system32\\SPOOL\\drivers\\x64\\setup.exe"));
  for (const char16_t* other : {u"D:\\Setup\\setup.exe", u"setup.exe", u"C:\\Windows\\System32\\spool\\setup.exe",
                                u"C:\\Windows\\System32\\a\\b\\c\\d\\setup.exe"})
    EXPECT_FALSE(IsInstalledUninstallCopy(other)) << plat::Utf8(other);
}

TEST_F(WizardTest, InstallRunShowsTheLicenceAndClosesOnlyWhenConfirmed) {
  int idle = 0;
  HWND frameWnd = nullptr;
  plat::uitest::OnModalIdle([&](HWND dialog) {
    // Counted so that the check after the run can prove this block ran, and ran once; otherwise
    // its expectations could be skipped unnoticed.
    ++idle;
    frameWnd = dialog;
    CDlg_MainManage* frame = FrameOf(dialog);
    ASSERT_TRUE(frame);
    EXPECT_EQ(std::u16string(frame->m_UiLanguage), u"English");
    EXPECT_EQ(std::u16string(frame->m_ProductSuffix), u"enus");
    WCHAR title[64] = {}, cls[64] = {};
    GetWindowTextW(dialog, title, 64);
    GetClassNameW(dialog, cls, 64);
    EXPECT_EQ(std::u16string(title), u"Veltrix K7120");
    EXPECT_EQ(std::u16string(cls), kFrameWindowClass);
    EXPECT_EQ(FindWindowW(kFrameWindowClass, nullptr), dialog);
    ASSERT_TRUE(frame->m_pAgreement);
    EXPECT_EQ(frame->m_pAgreement->m_LicenceText, u"English licence");
    EXPECT_TRUE(frame->m_pAgreement->IsWindowVisible());
    EXPECT_EQ(frame->m_PackageModels.size(), 1u);
    EXPECT_EQ(std::u16string(frame->m_PackageModels[0].attr), u"4");
    EXPECT_EQ(std::u16string(frame->m_NetModels[0].attr), u"VX ZX5531B7 Series");
    EXPECT_EQ(std::u16string(frame->m_ProgramFilesPath), u"C:\\Program Files");
    // The close button asks; Cancel keeps the frame, OK ends it.
    plat::ScriptMessageBox(IDCANCEL);
    ASSERT_TRUE(plat::uitest::Click(frame->m_btnClose.m_hWnd));
    EXPECT_TRUE(IsWindowVisible(dialog));
    plat::ScriptMessageBox(IDOK);
    SendMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
  });
  EXPECT_EQ(RunProgram(u"\"D:\\Setup\\setup.exe\""), 0);
  EXPECT_EQ(idle, 1);
  EXPECT_FALSE(IsWindow(frameWnd));
  auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 2u);
  // Records read title|text|type with a hexadecimal type; 1 is MB_OKCANCEL.
  EXPECT_EQ(boxes[0].text, "English Setup|English: quit the Veltrix K7120 setup?|00000001");
  // The mutex went with the frame.
  HANDLE m = CreateMutexW(nullptr, TRUE, kSingleInstanceMutex);
  // CreateMutexW also succeeds when the name is in use, so the last error alone tells whether the
  // object is new; it has to be read before another call can change it.
  EXPECT_NE(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  CloseHandle(m);
}

TEST_F(WizardTest, UninstallRunsOnlyFromItsInstalledPlace) {
  plat::SetProgramImagePath(u"D:\\Setup\\setup.exe");
  EXPECT_EQ(RunProgram(u"\"D:\\Setup\\setup.exe\" -Uninstall"), 0);
  // The trace text serves as the mark that the uninstall branch was entered, because a refused run
  // also returns 0 and shows no box.
  EXPECT_FALSE(Traced("uninstall frame not available"));
  plat::SetProgramImagePath(u"setup.exe");
  EXPECT_EQ(RunProgram(u"setup.exe -uninstall"), 0);
  EXPECT_FALSE(Traced("uninstall frame not available"));
  plat::SetProgramImagePath(u"C:\\Windows\\System32\\spool\\drivers\\x64\\setup.exe");
  // The command line is the same as in the run before, but now the image path is the installed
  // place, and the uninstall branch is reached. So the place is judged by the image path, not by
  // the first argument.
  EXPECT_EQ(RunProgram(u"setup.exe -uninstall"), 0);
  EXPECT_TRUE(Traced("uninstall frame not available"));
  EXPECT_TRUE(Boxes().empty());
}

// The helper that holds a named mutex from another process.
struct MutexHolder {
  pid_t pid = -1;
  int toChild = -1, fromChild = -1;
  // Starts the helper with its standard input and output on two pipes and returns the first line
  // it writes, without the newline. The read blocks until that line is complete, so on return the
  // helper has reported on the mutex. An empty result means that a pipe failed or that the helper
  // ended without a word.
  std::string Start(const char* name) {
    int in[2], out[2];
    if (pipe(in) || pipe(out)) return "";
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    std::string path = VX_SYNC_HELPER;
    char* argv[] = {path.data(), const_cast<char*>("hold-mutex"), const_cast<char*>(name), nullptr};
    posix_spawn(&pid, path.c_str(), &fa, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&fa);
    // The parent gives up the child's ends. If it kept out[1] open, the read below would never see
    // the end of the stream should the helper die before its newline.
    close(in[0]);
    close(out[1]);
    toChild = in[1];
    fromChild = out[0];
    std::string line;
    char c;
    while (read(fromChild, &c, 1) == 1 && c != '\n') line += c;
    return line;
  }
  // Needs a Start that worked. One byte tells the helper to end; waitpid then waits for that end,
  // so the mutex is free and no zombie process is left when this returns.
  void Finish() {
    (void)!write(toChild, "x", 1);
    close(toChild);
    close(fromChild);
    int status = 0;
    waitpid(pid, &status, 0);
  }
};

TEST_F(WizardTest, SecondInstanceReportsAndEndsWithZero) {
  MutexHolder first;
  // Another process must hold the mutex while this one runs the installer. The name must equal the
  // installer's own, or the run would go on and reach ADD_FAILURE.
  ASSERT_EQ(first.Start("Local\\SFP_TOPAZ6_FLAG_INS"), "ready 0");
  plat::ScriptMessageBox(IDOK, u"English: already running");
  // The end of the process arrives here as a ProcessExit exception, so the exit code is read in
  // the handler and not from a return value.
  try {
    RunProgram(u"setup.exe");
    ADD_FAILURE() << "the second installer went on";
  } catch (const plat::ProcessExit& e) {
    EXPECT_EQ(e.code, 0u);
  }
  auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "|English: already running|00000030");
  first.Finish();
}

TEST_F(WizardTest, AMutexThatCannotBeMadeRunsAsOneInstance) {
  // Named events and mutexes share one name space, so the event makes the installer's CreateMutexW
  // fail outright instead of reporting an existing mutex. That must not be taken for a second
  // instance.
  HANDLE squatter = CreateEventW(nullptr, TRUE, FALSE, kSingleInstanceMutex);
  ASSERT_TRUE(squatter);
  EXPECT_EQ(RunProgram(u"setup.exe", CloseAnsweringOk), 0);
  ASSERT_EQ(Boxes().size(), 1u);  // only the closing question
  CloseHandle(squatter);
}

TEST_F(WizardTest, StartChecksEndTheFrameAsOkWithNoPage) {
  struct {
    const char* setting;
    const char* value;
    bool as32;
    const char* text;
    const char* reset;
  } cases[] = {
      {"UserIsAdmin", "0", false, "权限不足，请以管理员权限安装Veltrix K7120-K7150-K7160系列打印机。", "1"},
      {"PlatformId", "1", false, "本应用程序不支持Windows 98。", "2"},
      {"NativeArchitecture", "x64", true, "您所运行的安装向导不支持64位操作系统。", "x64"},
  };
  // Each row breaks one start condition and restores it afterwards, so the message found belongs
  // to that condition alone. The third row needs both parts: an x64 system and the 32-bit check
  // switched on.
  for (const auto& c : cases) {
    plat::JournalClear();
    plat::SetMachineSetting(c.setting, c.value);
    g_bStartChecks32Bit = c.as32;
    plat::ScriptMessageBox(IDOK);
    {
      // German has no module: the installer's own texts speak.
      CDlg_MainManage frame(nullptr, u"German");
      // A failed check ends the dialog with IDOK, whereas ordinary closing gives IDCANCEL; the run
      // after the loop relies on that difference.
      EXPECT_EQ(frame.DoModal(), IDOK) << c.setting;
      EXPECT_EQ(frame.m_pAgreement, nullptr);
    }
    auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u) << c.setting;
    EXPECT_EQ(boxes[0].text, std::string("Veltrix K7120-K7150-K7160 Series|") + c.text + "|00000000");
    plat::SetMachineSetting(c.setting, c.reset);
    g_bStartChecks32Bit = kIs32BitBuild;
  }
  plat::SetMachineSetting("PlatformId", "2");
  // A 32-bit system passes the 32-bit build's check.
  plat::SetMachineSetting("NativeArchitecture", "x86");
  g_bStartChecks32Bit = true;
  CDlg_MainManage frame(nullptr, u"English");
  plat::uitest::OnModalIdle(CloseAnsweringOk);
  EXPECT_EQ(frame.DoModal(), IDCANCEL);
  g_bStartChecks32Bit = kIs32BitBuild;
}

TEST_F(WizardTest, ClosingFollowsThePageState) {
  CDlg_MainManage frame(nullptr, u"English");
  plat::uitest::OnModalIdle([&](HWND dialog) {
    // With FALSE, GetSystemMenu returns the window's own menu and does not reset it, so the lambda
    // sees the greying that ShowPage applied.
    HMENU menu = GetSystemMenu(dialog, FALSE);
    auto closeGreyed = [&] { return (GetMenuState(menu, SC_CLOSE, MF_BYCOMMAND) & MF_GRAYED) != 0; };
    for (int state : {kStateWifiProgress, kStateNetSearch}) {
      frame.WizardState = state;
      frame.ShowPage(state);
      EXPECT_TRUE(closeGreyed()) << state;
    }
    frame.WizardState = kStateNetPrinter;
    frame.ShowPage(kStateNetPrinter);
    EXPECT_FALSE(closeGreyed());
    // Greying only stops the menu entry. WM_CLOSE can still arrive directly, so in these states
    // the frame has to ignore it itself, without a question.
    for (int state : {kStateWifiProgress, kStateNetSearch, kStateInstalling}) {
      frame.WizardState = state;
      SendMessageW(dialog, WM_CLOSE, 0, 0);
      EXPECT_TRUE(IsWindowVisible(dialog)) << state;
    }
    EXPECT_TRUE(Boxes().empty());
    EXPECT_TRUE(Traced("now cannot exit"));
    // In the finished state the frame closes without a question; other tests set it for that
    // reason before they send WM_CLOSE.
    frame.WizardState = kStateFinished;
    SendMessageW(dialog, WM_CLOSE, 0, 0);
  });
  EXPECT_EQ(frame.DoModal(), IDCANCEL);
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(WizardTest, PagesAreMadeOnceAndPlacedOnThePageArea) {
  CDlg_MainManage frame(nullptr, u"English");
  plat::uitest::OnModalIdle([&](HWND dialog) {
    RECT area;
    GetWindowRect(GetDlgItem(dialog, IDC_PAGE_AREA), &area);
    auto placed = [&](CWnd* page) {
      RECT r;
      page->GetWindowRect(&r);
      return EqualRect(&r, &area) && page->IsWindowVisible() && GetParent(page->m_hWnd) == dialog;
    };
    frame.m_pAgreement->ShowWindow(SW_HIDE);
    frame.WizardState = kStateNetSearch;
    frame.ShowPage(kStateNetSearch);
    CDlg_SearchNetPrint* search = frame.m_pSearchNetPrint;
    ASSERT_TRUE(search);
    EXPECT_TRUE(placed(search));
    EXPECT_TRUE(search->IsChild(CWnd::GetFocus()) || CWnd::GetFocus() == search);
    frame.ShowPage(kStateNetSearch);
    EXPECT_EQ(frame.m_pSearchNetPrint, search);
    EXPECT_TRUE(placed(search));
    frame.ShowPage(kStateWifiProgress);
    // The window handle is kept, not the page pointer, because the old page may be gone after the
    // next ShowPage. This page differs from the search page above: a second showing replaces its
    // window.
    HWND first = frame.m_pWlanset->m_hWnd;
    frame.ShowPage(kStateWifiProgress);
    EXPECT_FALSE(IsWindow(first));  // made anew
    EXPECT_TRUE(placed(frame.m_pWlanset));
    frame.ShowPage(kStateOneClick);
    // The cast changes no address, so it is right only while CWnd stands at the very start of the
    // page's class.
    EXPECT_TRUE(frame.m_pInstallOneKey && placed(reinterpret_cast<CWnd*>(frame.m_pInstallOneKey)));
    EXPECT_TRUE(Traced("创建对话框."));
    frame.WizardState = kStateFinished;
    SendMessageW(dialog, WM_CLOSE, 0, 0);
  });
  frame.DoModal();
}

TEST_F(WizardTest, FrameKeyFilterConsumesKeysNotCharactersOrPosts) {
  CDlg_MainManage frame;
  struct {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    BOOL consumed;
  } cases[] = {
      {WM_KEYDOWN, VK_RETURN, 0, TRUE},   {WM_KEYDOWN, VK_ESCAPE, 0, TRUE},  {WM_KEYDOWN, VK_SPACE, 0, TRUE},
      {WM_SYSKEYDOWN, VK_F4, 0x20000000, TRUE}, {WM_KEYUP, VK_INSERT, 0, TRUE}, {WM_KEYDOWN, 109, 0, TRUE},
      {WM_KEYDOWN, 3, 0, TRUE},           {WM_USER, 0, 0x2000, TRUE},
      {WM_CHAR, 'm', 0, FALSE},           {WM_CHAR, 's', 0, FALSE},          {WM_CHAR, '-', 0, FALSE},
      {WM_KEYDOWN, VK_TAB, 0, FALSE},     {0x603, 3, 0, FALSE},              {WM_KEYUP, VK_RETURN, 0, FALSE},
  };
  // The same number means different things by message: 109 is VK_SUBTRACT in WM_KEYDOWN but 'm' in
  // WM_CHAR, 45 is VK_INSERT or '-', 115 is VK_F4 or 's'. The key form is consumed and the
  // character form passes, so the filter has to look at the message before the value. Tab passes
  // too, which leaves it free to move the focus.
  for (const auto& c : cases) {
    MSG m{nullptr, c.message, c.wParam, c.lParam, 0, {}};
    EXPECT_EQ(frame.PreTranslateMessage(&m), c.consumed) << std::hex << c.message << " " << c.wParam;
  }
}

TEST_F(WizardTest, KeysNeverPressAPageButtonAndTypingReachesTheField) {
  CDlg_MainManage frame(nullptr, u"English");
  plat::uitest::OnModalIdle([&](HWND dialog) {
    HWND licence = frame.m_pAgreement->m_hWnd;
    // With the focus on the licence's OK button, Enter or Space would normally press it, so a
    // licence page that stays visible shows that the keys were held back.
    SetFocus(GetDlgItem(licence, IDOK));
    for (UINT vk : {VK_RETURN, VK_ESCAPE, VK_SPACE}) plat::uitest::PressKey(vk);
    plat::uitest::PressKeyWith(VK_MENU, VK_F4);
    EXPECT_TRUE(IsWindowVisible(licence));
    EXPECT_TRUE(IsWindowVisible(dialog));
    EXPECT_TRUE(Boxes().empty());
    frame.m_pAgreement->ShowWindow(SW_HIDE);
    frame.WizardState = kStateNetPrinter;
    frame.ShowPage(kStateNetPrinter);
    ASSERT_TRUE(plat::uitest::Click(GetDlgItem(frame.m_pNetPrintInfo->m_hWnd, IDC_NPI_ADDRESS_MODE)));
    HWND edit = GetDlgItem(frame.m_pNetPrintInfo->m_hWnd, IDC_NPI_ADDRESS);
    // These three characters have the codes 109, 45 and 115, which as virtual keys are subtract,
    // Insert and F4, so a filter that mixed characters with keys would swallow them.
    plat::uitest::TypeText(edit, u"m-s");
    WCHAR text[16] = {};
    GetWindowTextW(edit, text, 16);
    EXPECT_EQ(std::u16string(text), u"m-s");
    plat::uitest::PressKey(VK_TAB);
    EXPECT_NE(GetFocus(), edit);
    frame.WizardState = kStateFinished;
    SendMessageW(dialog, WM_CLOSE, 0, 0);
  });
  frame.DoModal();
}

TEST_F(WizardTest, WifiToolDoneActsOnlyOnTheAskPage) {
  CDlg_MainManage frame(nullptr, u"English");
  plat::uitest::OnModalIdle([&](HWND dialog) {
    HWND found = FindWindowW(kFrameWindowClass, nullptr);
    EXPECT_EQ(found, dialog);
    // Before the ask-Wi-Fi page exists, and later in another state: nothing.
    PostMessageW(found, WM_WIFI_TOOL_DONE, 0, 0);
    plat::uitest::PumpUntilIdle();
    EXPECT_EQ(frame.WizardState, kStateConnectionType);
    frame.WizardState = kStateAskWifi;
    frame.ShowPage(kStateAskWifi);
    // Now the ask page exists but the state has moved on; the existence of the page alone must not
    // let the message act.
    frame.WizardState = kStateOneClick;
    PostMessageW(found, WM_WIFI_TOOL_DONE, 0, 0);
    plat::uitest::PumpUntilIdle();
    EXPECT_EQ(frame.WizardState, kStateOneClick);
    EXPECT_EQ(frame.m_pSearchNetPrint, nullptr);
    // Page and state now agree, and the message moves the wizard from the ask page to the network
    // search.
    frame.WizardState = kStateAskWifi;
    PostMessageW(found, WM_WIFI_TOOL_DONE, 0, 0);
    plat::uitest::PumpUntilIdle();
    EXPECT_EQ(frame.WizardState, kStateNetSearch);
    EXPECT_EQ(frame.ConnectionKind, kConnectionNetwork);
    EXPECT_FALSE(frame.m_pAskShowWifi->IsWindowVisible());
    ASSERT_TRUE(frame.m_pSearchNetPrint);
    EXPECT_TRUE(frame.m_pSearchNetPrint->IsWindowVisible());
    SendMessageW(dialog, WM_DEVICECHANGE, 7, 0);
    EXPECT_TRUE(Traced("nEventType 7"));
    frame.WizardState = kStateFinished;
    SendMessageW(dialog, WM_CLOSE, 0, 0);
  });
  frame.DoModal();
}

// The colour painted at a point of the frame's background, away from pages.
COLORREF BackgroundPixel(HWND dialog) {
  HDC dc = GetDC(dialog);
  COLORREF c = GetPixel(dc, 4, 4);
  ReleaseDC(dialog, dc);
  return c;
}

TEST_F(WizardTest, BackgroundComesFromTheImageOrTheLanguageModule) {
  // The rows cover three sources: English takes its background from the image module, Arabic from
  // its language module, and German has no language module. White marks the row whose pixel is not
  // compared; its picture is just saved.
  struct {
    const char16_t* language;
    COLORREF background;
    bool imageModule;
    const char* png;
  } cases[] = {{u"English", RGB(40, 120, 200), true, "frame_english.png"},
               {u"Arabic", RGB(200, 120, 40), false, "frame_arabic.png"},
               {u"German", RGB(255, 255, 255), true, "frame_no_module.png"}};
  for (const auto& c : cases) {
    CDlg_MainManage frame(nullptr, c.language);
    EXPECT_EQ(frame.m_bUseImageDll, c.imageModule ? 1 : 0);
    plat::uitest::OnModalIdle([&](HWND dialog) {
      InvalidateRect(dialog, nullptr, TRUE);
      UpdateWindow(dialog);
      plat::uitest::PumpUntilIdle();
      if (c.background != RGB(255, 255, 255)) {
        EXPECT_EQ(BackgroundPixel(dialog), c.background) << plat::Utf8(c.language);
      }
      EXPECT_TRUE(plat::gdi::SaveWindowPng(dialog, plat::MachineRoot() + "/" + c.png));
      // A press on the background moves the frame.
      RECT before, after;
      GetWindowRect(dialog, &before);
      // The press lands 6 pixels in from the window's corner and ends 30 to the right and 20 down;
      // the window must travel by the same amounts.
      POINT from{before.left + 6, before.top + 6}, to{from.x + 30, from.y + 20};
      EXPECT_TRUE(plat::uitest::Drag(dialog, from, to));
      GetWindowRect(dialog, &after);
      EXPECT_EQ(after.left - before.left, 30);
      EXPECT_EQ(after.top - before.top, 20);
      EXPECT_EQ(reinterpret_cast<HICON>(SendMessageW(dialog, WM_GETICON, ICON_BIG, 0)), frame.m_hIcon);
      EXPECT_TRUE(frame.m_hIcon);
      ShowWindow(dialog, SW_MINIMIZE);
      plat::uitest::PumpUntilIdle();
      EXPECT_EQ(reinterpret_cast<HICON>(SendMessageW(dialog, WM_QUERYDRAGICON, 0, 0)), frame.m_hIcon);
      frame.WizardState = kStateFinished;
      SendMessageW(dialog, WM_CLOSE, 0, 0);
    });
    frame.DoModal();
  }
  plat::ScriptMessageBox(IDOK);
  {
    CDlg_MainManage arabic(nullptr, u"Arabic");
    plat::uitest::OnModalIdle([](HWND dialog) {
      plat::ScriptMessageBox(IDOK);
      SendMessageW(dialog, WM_CLOSE, 0, 0);
    });
    arabic.DoModal();
  }
  auto boxes = Boxes();
  ASSERT_FALSE(boxes.empty());
  // The type is MB_RTLREADING 100000 plus MB_RIGHT 80000 plus MB_OKCANCEL 1, in hexadecimal:
  // Arabic boxes read from right to left.
  EXPECT_EQ(boxes.back().text, "Arabic Setup|Arabic: quit the Veltrix K7120 setup?|00180001");
}

TEST_F(WizardTest, UiLanguageChoice) {
  struct {
    const char16_t* requested;
    const char* installed;  // nullptr: no product key
    const char* uiLanguage;
    const char* extra;      // extra DLL_SETUP entries
    std::vector<std::u16string> list;
    std::u16string language;
    BYTE installedFlag;
    bool printerInstalled;
  } cases[] = {
      {u"French", "German", "0409", "", {u"English", u"French", u"Arabic", u"Broken"}, u"French", 0, false},
      {u"", "", "0409", "", {u"English", u"French", u"Arabic", u"Broken"}, u"", 1, false},
      {u"", nullptr, "0411", "", {u"English", u"French", u"Arabic", u"Broken"}, u"English", 0, false},
      {u"", nullptr, "040C", "", {u"English", u"French", u"Arabic", u"Broken"}, u"French", 1, true},
  };
  // A requested language wins over the stored one and leaves the installed flag at 0, as the first
  // row shows with French over German. Without a key the user's interface language is tried: 040C
  // gives French, while 0411, Japanese, is not offered and falls to English, the first in the
  // list. A printer of the product sets the flag even with no key.
  for (const auto& c : cases) {
    HKEY key = nullptr;
    if (c.installed) {
      RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\VX ZX5531B7 Series", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                      nullptr);
      std::u16string v = plat::Utf16(c.installed);
      RegSetValueExW(key, u"Language", 0, REG_SZ, reinterpret_cast<const BYTE*>(v.c_str()),
                     static_cast<DWORD>((v.size() + 1) * 2));
      RegCloseKey(key);
    }
    plat::SetMachineSetting("UILanguage", c.uiLanguage);
    if (c.printerInstalled) {
      // The printer stays in place afterwards, so this row has to be the last one in the table.
      ASSERT_TRUE(plat::CreateTestPrinter(u"Office", u"VX ZX5531B7 Series", u"USB001"));
    }
    CDlg_MainManage frame(nullptr, c.requested);
    std::vector<std::u16string> names;
    for (const LanguageEntry& l : frame.m_Languages) names.push_back(l.name);
    EXPECT_EQ(names, c.list);
    EXPECT_EQ(std::u16string(frame.m_UiLanguage), c.language) << plat::Utf8(c.requested) << c.uiLanguage;
    EXPECT_EQ(frame.m_bPackageInstalled, c.installedFlag) << c.uiLanguage;
    EXPECT_EQ(frame.m_Languages[1].displayName, u"Français");
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Software\\VX ZX5531B7 Series");
  }
  // The list order decides when the user's language is not offered; names
  // match exactly.
  WritePackage(ForWordSize(R"(<SERTUP_INFO><Headingline><Content>H</Content></Headingline>
  <DLL_SETUP><source_dll ID="French">Setup\Lang\x64\SetupFR.dll</source_dll>
  <source_dll ID="english">Setup\Lang\x64\SetupEN.dll</source_dll></DLL_SETUP></SERTUP_INFO>)"));
  plat::SetMachineSetting("UILanguage", "0411");
  EXPECT_EQ(std::u16string(CDlg_MainManage(nullptr, nullptr).m_UiLanguage), u"French");
  // 0409 is American English, but the list has english in lower case, which is no match, so the
  // first entry, French, is taken.
  plat::SetMachineSetting("UILanguage", "0409");
  EXPECT_EQ(std::u16string(CDlg_MainManage(nullptr, nullptr).m_UiLanguage), u"French");
}

TEST_F(WizardTest, ModulesFallBackToTheInstallersOwnResources) {
  {
    CDlg_MainManage arabic(nullptr, u"Arabic");
    EXPECT_TRUE(arabic.m_hLanguageDll);
    EXPECT_FALSE(arabic.m_hImageDll);
    EXPECT_EQ(arabic.BoxDirection(), static_cast<UINT>(MB_RTLREADING | MB_RIGHT));
  }
  // English still has its language module on the disk here. Even so the frame ends up without it
  // once the image module is gone, and the texts come from the installer's own table.
  fs::remove(OnDrive('d', ForWordSize("Setup/Bmprcx64.dll")));
  for (const char16_t* language : {u"English", u"Broken", u"German"}) {
    CDlg_MainManage frame(nullptr, language);
    EXPECT_FALSE(frame.m_hLanguageDll) << plat::Utf8(language);
    WCHAR text[kUiTextWidth] = {};
    EXPECT_TRUE(LoadUiText(156, text));
    EXPECT_EQ(std::u16string(text), u"Veltrix K7120-K7150-K7160 Series");
  }
}

TEST_F(WizardTest, TheOwnLicenceDialogIsPlacedOnTheScreenOverThePageArea) {
  // A malformed language module: the installer's own dialogs and texts serve,
  // and its licence dialog is a pop-up.
  CDlg_MainManage frame(nullptr, u"Broken");
  EXPECT_FALSE(frame.m_hLanguageDll);
  plat::uitest::OnModalIdle([&](HWND dialog) {
    ASSERT_TRUE(frame.m_pAgreement);
    HWND page = frame.m_pAgreement->m_hWnd;
    EXPECT_FALSE(GetWindowLongW(page, GWL_STYLE) & WS_CHILD);
    RECT area, placed;
    GetWindowRect(GetDlgItem(dialog, IDC_PAGE_AREA), &area);
    // A pop-up is placed in screen coordinates, a child in its parent's. Placing the page twice
    // shows that a second call lands on the same rectangle and does not drift.
    for (int i = 0; i < 2; ++i) {
      PlacePageInFrame(&frame, frame.m_pAgreement);
      GetWindowRect(page, &placed);
      EXPECT_TRUE(EqualRect(&area, &placed));
      EXPECT_TRUE(GetFocus() == page || IsChild(page, GetFocus()));
    }
    frame.WizardState = kStateFinished;
    SendMessageW(dialog, WM_CLOSE, 0, 0);
  });
  frame.DoModal();
}

TEST_F(WizardTest, SuffixByConfigurationThenByName) {
  struct {
    const char16_t* language;
    const char16_t* suffix;
  } cases[] = {{u"English", u"enus"}, {u"Spanish", u"esmx"}, {u"Traditional_Chinese", u"zhtw"},
               {u"Hebrew", u"he"},    {u"Klingon", u"enus"}, {u"", u"enus"}};
  CDlg_MainManage frame;
  LoadConfigFile(u"D:\\Setup\\SetupCFG.xml");
  for (const auto& c : cases) {
    // The language is written straight into the frame, so LanguageSuffix can be tried with names
    // that have no module. A name that nothing knows, such as Klingon, falls back to enus.
    StringCchCopyW(frame.m_UiLanguage, std::size(frame.m_UiLanguage), c.language);
    frame.LanguageSuffix();
    EXPECT_EQ(std::u16string(frame.m_ProductSuffix), c.suffix) << plat::Utf8(c.language);
  }
}

TEST_F(WizardTest, UiTextsFromTheCurrentModule) {
  CDlg_MainManage frame(nullptr, u"English");
  WCHAR text[kUiTextWidth] = {};
  EXPECT_TRUE(LoadUiText(400, text));
  EXPECT_EQ(std::u16string(text), u"English: Veltrix K7120 and Veltrix K7120");
  // No fallback to the installer's own table.
  WCHAR missing[kUiTextWidth] = {u'x', 0};
  // A failed load returns false and leaves the buffer as it was, so the x put in beforehand is
  // still there. Callers need to look at the result before they use the text.
  EXPECT_FALSE(LoadUiText(399, missing));
  EXPECT_EQ(std::u16string(missing), u"x");
  EXPECT_FALSE(LoadUiText(1, nullptr));
  CStatic a, b;
  // The first entry has no text in the module and gets the fixed error text; the second must still
  // be filled, so one missing text does not stop the rest.
  ControlText table[] = {{&a, 999}, {&b, 401}};
  CWnd host;
  ASSERT_TRUE(host.CreateEx(0, u"Static", u"", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0));
  ASSERT_TRUE(a.Create(u"", WS_CHILD, CRect(0, 0, 10, 10), &host, 1));
  ASSERT_TRUE(b.Create(u"", WS_CHILD, CRect(0, 0, 10, 10), &host, 2));
  ApplyControlTexts(table, 2);
  WCHAR got[64];
  a.GetWindowText(got, 64);
  EXPECT_EQ(std::u16string(got), u"Load String Error!");
  b.GetWindowText(got, 64);
  EXPECT_EQ(std::u16string(got), u"English text");
  host.DestroyWindow();

  // The installer's own table, and a text that is cut at 1023 characters.
  AfxSetResourceHandle(nullptr);
  EXPECT_TRUE(LoadUiText(351, text));
  EXPECT_EQ(std::u16string(text), u"恭喜，您已经完成 Veltrix K7120 打印机驱动安装。");
  // Text 351 takes in the product headline. With 1100 characters there the whole cannot fit, and
  // 1023 characters plus the terminator remain.
  std::u16string longHeadline(1100, u'h');
  StringCchCopyW(ProductHeadline, std::size(ProductHeadline), longHeadline.c_str());
  // Eight marks stand beyond the allowed width; the last check reads the first of them to show
  // that nothing was written past the end.
  std::u16string buffer(kUiTextWidth + 8, u'#');
  buffer[0] = 0;
  EXPECT_TRUE(LoadUiText(351, buffer.data()));
  EXPECT_EQ(wcslen(buffer.c_str()), 1023u);
  EXPECT_EQ(buffer[kUiTextWidth], u'#');
}

TEST_F(WizardTest, LicencesOfBothEncodingsAndNone) {
  {
    CDlg_MainManage french(nullptr, u"French");
    plat::uitest::OnModalIdle([&](HWND dialog) {
      ASSERT_TRUE(french.m_pAgreement);
      EXPECT_EQ(french.m_pAgreement->m_LicenceText, u"许可协议");
      WCHAR shown[32] = {};
      GetDlgItemTextW(french.m_pAgreement->m_hWnd, IDC_LICENCE_TEXT, shown, 32);
      EXPECT_EQ(std::u16string(shown), u"许可协议");
      french.WizardState = kStateFinished;
      SendMessageW(dialog, WM_CLOSE, 0, 0);
    });
    french.DoModal();
  }
  struct {
    std::string bytes;
    std::u16string text;
  } cases[] = {{Utf16Le(u"ab") + "c", u"ab"}, {"\xFF\xFE", u""}, {"", u""}, {"plain", u"plain"},
               {Utf16Le(std::u16string(30, u'z')), std::u16string(9, u'z')}};
  // Reading returns 0 even for an empty file or a text that is cut. In UTF-16 an odd last byte is
  // dropped, so ab plus one byte gives ab; in a buffer of 10, thirty letters leave 9 and the
  // terminator. Bytes without the UTF-16 mark are read as plain text.
  for (const auto& c : cases) {
    WriteBytes(OnDrive('d', "Licence/t.txt"), c.bytes);
    WCHAR buffer[10];
    EXPECT_EQ(ReadTextFileWide(u"D:\\Licence\\t.txt", buffer, std::size(buffer)), 0);
    EXPECT_EQ(std::u16string(buffer), c.text);
  }
  WCHAR buffer[4];
  // 2 is the failure result: for a missing file here, and for a null buffer in the next line
  // although that file exists.
  EXPECT_EQ(ReadTextFileWide(u"D:\\Licence\\none.txt", buffer, 4), 2);
  EXPECT_EQ(ReadTextFileWide(u"D:\\Licence\\t.txt", nullptr, 4), 2);

  // No licence: no page, and closing asks.
  fs::remove(OnDrive('d', "Licence/licence_en.txt"));
  CDlg_MainManage frame(nullptr, u"English");
  plat::uitest::OnModalIdle([&](HWND dialog) {
    EXPECT_EQ(frame.m_pAgreement, nullptr);
    CloseAnsweringOk(dialog);
  });
  EXPECT_EQ(frame.DoModal(), IDCANCEL);
  EXPECT_EQ(Boxes().size(), 1u);
}

TEST_F(WizardTest, RestartHandsTheInstanceToTheNewInstaller) {
  // The new installer: a program of the machine at the installer's path.
  fs::copy_file(VX_PROCESS_HELPER, OnDrive('d', "Setup/setup.exe"), fs::copy_options::overwrite_existing);
  int result = -1;
  plat::uitest::OnModalIdle([&](HWND dialog) {
    CDlg_MainManage* frame = FrameOf(dialog);
    frame->WizardState = kStateOneClick;
    EXPECT_EQ(frame->RestartWithLanguage(u"French"), 0);
    frame->WizardState = kStateUsbOnly;
    EXPECT_EQ(frame->RestartWithLanguage(u""), 0);
    frame->WizardState = kStateConnectionType;
    // This block sends no WM_CLOSE: the successful restart ends the frame itself, which is why
    // RunProgram can return.
    result = frame->RestartWithLanguage(u"French");
  });
  RunProgram(u"\"D:\\Setup\\setup.exe\"");
  EXPECT_EQ(result, 1);
  auto started = plat::JournalEntries("process");
  ASSERT_EQ(started.size(), 1u);
  EXPECT_NE(started[0].text.find("|\"D:\\Setup\\setup.exe\" -install -Languange French |5|"), std::string::npos)
      << started[0].text;

  // The line the new installer gets: French, not counted as installed.
  plat::uitest::OnModalIdle([&](HWND dialog) {
    CDlg_MainManage* frame = FrameOf(dialog);
    EXPECT_EQ(std::u16string(frame->m_UiLanguage), u"French");
    EXPECT_EQ(frame->m_bPackageInstalled, 0);
    frame->WizardState = kStateFinished;
    SendMessageW(dialog, WM_CLOSE, 0, 0);
  });
  // The time is taken from the test machine's clock. The second run has to move it on by at least
  // 200 milliseconds, the pause that -install asks for.
  const uint64_t before = plat::ClockNowMs();
  RunProgram(u"\"D:\\Setup\\setup.exe\" -install -Languange French ");
  EXPECT_GE(plat::ClockNowMs() - before, 200u);
}

TEST_F(WizardTest, FailedRestartKeepsTheFrameAndTheInstance) {
  fs::remove(OnDrive('d', "Setup/setup.exe"));
  plat::uitest::OnModalIdle([&](HWND dialog) {
    CDlg_MainManage* frame = FrameOf(dialog);
    EXPECT_EQ(frame->RestartWithLanguage(u"French"), 0);
    EXPECT_TRUE(IsWindowVisible(dialog));
    // The mutex must still be held after a failed restart. Closing this second handle leaves the
    // frame's own untouched, so the instance stays claimed while the frame is open.
    HANDLE m = CreateMutexW(nullptr, FALSE, kSingleInstanceMutex);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    CloseHandle(m);
    CloseAnsweringOk(dialog);
  });
  EXPECT_EQ(RunProgram(u"\"D:\\Setup\\setup.exe\""), 0);
}

TEST_F(WizardTest, UserGuideByLanguage) {
  CDlg_MainManage frame(nullptr, u"English");
  WCHAR path[1024];
  EXPECT_TRUE(frame.UserGuidePath(path));
  EXPECT_EQ(std::u16string(path), u"D:\\Manual\\guide_en.pdf");
  // The frame's language stays English, yet 040D brings the Hebrew guide: the path follows the
  // user's interface language, not the language of the wizard.
  plat::SetMachineSetting("UILanguage", "040D");
  EXPECT_TRUE(frame.UserGuidePath(path));
  EXPECT_EQ(std::u16string(path), u"D:\\Manual\\guide_he.pdf");
  plat::SetMachineSetting("UILanguage", "0409");

  frame.OpenUserGuide();
  auto shell = plat::JournalEntries("shell");
  ASSERT_EQ(shell.size(), 1u);
  EXPECT_EQ(shell[0].text, "|D:\\Manual\\guide_en.pdf||3");
  // ShellExecuteW reports failure by a value of 32 or less, and SE_ERR_NOASSOC is 31. The file
  // exists, so the message is that it did not open, with type 0.
  plat::FailCallOnce("ShellExecuteW", SE_ERR_NOASSOC);
  plat::ScriptMessageBox(IDOK);
  frame.OpenUserGuide();
  fs::remove(OnDrive('d', "Manual/guide_en.pdf"));
  plat::ScriptMessageBox(IDOK);
  frame.OpenUserGuide();
  auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, "|English: the user guide did not open|00000000");
  EXPECT_EQ(boxes[1].text, "|English: no user guide|00000030");
}

}  // namespace
