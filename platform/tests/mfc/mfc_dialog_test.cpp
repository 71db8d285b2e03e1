// Dialogs of the framework: a modal dialog from a resource module with
// bound controls and data exchange, the PreTranslateMessage walk from a
// control through its page to the frame, a modeless child page with a
// timer and posted messages, property pages, and CString.
#include <afxcmn.h>
#include <afxdlgs.h>
#include <gtest/gtest.h>
#include <plat/uitest.h>

#include <string>
#include <thread>

#include "mfc_fixture.h"

namespace {

class CPromptDlg : public CDialog {
 public:
  CPromptDlg() : CDialog(102) {}
  CEdit m_edit;
  CButton m_duplex;
  CString m_name = u"initial";
  int m_check = 0;
  bool ownerDisabledInside = false;
  HWND owner = nullptr;
  void DoDataExchange(CDataExchange* dx) override {
    DDX_Control(dx, 1001, m_edit);
    DDX_Control(dx, 1002, m_duplex);
    DDX_Text(dx, 1001, m_name);
    DDX_Check(dx, 1002, m_check);
  }
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    ownerDisabledInside = owner && !::IsWindowEnabled(owner);
    CString title;
    title.LoadString(5103);
    SetWindowText(title);
    return TRUE;
  }
};

TEST(MfcDialog, ModalDialogFromAResourceModuleExchangesBoundControls) {
  HMODULE m = LoadMfcFixture();
  CWnd frame;
  ASSERT_TRUE(frame.CreateEx(0, AfxRegisterWndClass(0), u"frame", WS_POPUP | WS_VISIBLE, CRect(0, 0, 300, 200),
                             nullptr, 0));
  struct Case {
    bool ok;
    INT_PTR result;
    CString name;
    int check;
  } cases[] = {{true, IDOK, u"initialAB", 1}, {false, IDCANCEL, u"initial", 0}};
  for (const Case& c : cases) {
    CPromptDlg dlg;
    dlg.m_pParentWnd = &frame;
    dlg.owner = frame.m_hWnd;
    std::u16string seenTitle, seenEdit;
    plat::uitest::OnModalIdle([&](HWND hwnd) {
      WCHAR buf[64];
      GetWindowTextW(hwnd, buf, 64);
      seenTitle = buf;
      GetDlgItemTextW(hwnd, 1001, buf, 64);
      seenEdit = buf;
      ASSERT_EQ(dlg.m_edit.m_hWnd, GetDlgItem(hwnd, 1001));  // bound by DDX_Control
      plat::uitest::TypeText(dlg.m_edit.m_hWnd, u"AB");
      plat::uitest::Click(dlg.m_duplex.m_hWnd);
      plat::uitest::Click(GetDlgItem(hwnd, c.ok ? IDOK : IDCANCEL));
    });
    EXPECT_EQ(dlg.DoModal(), c.result);
    EXPECT_EQ(seenTitle, u"Turn the stack over");
    EXPECT_EQ(seenEdit, u"initial");
    EXPECT_TRUE(dlg.ownerDisabledInside);
    EXPECT_TRUE(IsWindowEnabled(frame.m_hWnd));
    EXPECT_EQ(dlg.m_hWnd, nullptr);
    EXPECT_EQ(dlg.m_name, c.name);
    EXPECT_EQ(dlg.m_check, c.check);
  }
  // A template the module lacks: no dialog.
  CDialog missing(999);
  EXPECT_EQ(missing.DoModal(), -1);
  frame.DestroyWindow();
  AfxSetResourceHandle(nullptr);
  FreeLibrary(m);
}

// A dialog's template is looked up in the current resource module alone: the
// program's own module while no other is set, else the module set (a language
// module), which then answers for every page. A page the language module
// lacks is not taken from the program's module: the dialog fails to open.
TEST(MfcDialog, TemplatesComeFromTheCurrentResourceModuleOnly) {
  HMODULE program = LoadMfcFixture();  // holds dialogs 102 ("Prompt") and 140
  std::string dir = plat::MachineRoot() + "/c/mfc";
  std::ofstream(dir + "/lang.rc") << R"(
LANGUAGE 0x0407
DIALOG 102 {
  STYLE DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU
  POS 0 0 200 120
  CAPTION "Eingabe"
  FONT 9 "MS Shell Dlg"
  CONTROL "OK" 1 "Button" BS_DEFPUSHBUTTON | WS_TABSTOP 140 100 50 14
}
)";
  std::string error;
  ASSERT_TRUE(plat::res::CompileModule(dir + "/lang.rc", dir + "/lang.dll", &error)) << error;
  HMODULE language = LoadLibraryExW(u"C:\\mfc\\lang.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(language, nullptr);
  CWinApp app;
  app.m_hInstance = program;
  const struct {
    HMODULE resources;  // null: none set, the program's own module answers
    UINT id;
    const char16_t* caption;  // null: the dialog does not open
  } cases[] = {
      {nullptr, 102, u"Prompt"},
      {nullptr, 140, u""},
      {language, 102, u"Eingabe"},
      {language, 140, nullptr},
      {program, 102, u"Prompt"},
  };
  for (const auto& k : cases) {
    AfxSetResourceHandle(k.resources);
    const std::string name = std::to_string(k.id) + (k.resources == language ? " language" : " program");
    CDialog modeless(k.id);
    EXPECT_EQ(modeless.Create(k.id, nullptr) != FALSE, k.caption != nullptr) << name;
    if (k.caption) {
      WCHAR caption[64] = {};
      GetWindowTextW(modeless.m_hWnd, caption, 64);
      EXPECT_EQ(std::u16string(caption), k.caption) << name;
      modeless.DestroyWindow();
    } else {
      EXPECT_EQ(modeless.m_hWnd, nullptr) << name;
      CDialog modal(k.id);
      EXPECT_EQ(modal.DoModal(), -1) << name;
    }
  }
  AfxSetResourceHandle(nullptr);
  FreeLibrary(language);
  FreeLibrary(program);
}

// ---- PreTranslateMessage walk -----------------------------------------------------------------
std::string g_walk;

class CWalkApp : public CWinApp {
 public:
  BOOL PreTranslateMessage(MSG* msg) override {
    if (msg->message == WM_APP + 7) g_walk += "app ";
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_F1) return TRUE;  // swallowed before any window
    return CWinApp::PreTranslateMessage(msg);
  }
};

class CWalkButton : public CButton {
 public:
  BOOL PreTranslateMessage(MSG* msg) override {
    if (msg->message == WM_APP + 7) g_walk += "control ";
    return FALSE;
  }
};

class CWalkPage : public CDialog {
 public:
  CWalkPage() : CDialog(133) {}
  CWalkButton m_go;
  void DoDataExchange(CDataExchange* dx) override { DDX_Control(dx, 1050, m_go); }
  BOOL PreTranslateMessage(MSG* msg) override {
    if (msg->message == WM_APP + 7) g_walk += "page ";
    return CDialog::PreTranslateMessage(msg);
  }
};

class CWalkFrame : public CDialog {
 public:
  CWalkFrame() : CDialog(102) {}
  CWalkPage m_page;
  int f1Seen = 0;
  int appMessages = 0;
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    m_page.Create(133, this);
    return TRUE;
  }
  BOOL PreTranslateMessage(MSG* msg) override {
    if (msg->message == WM_APP + 7) g_walk += "frame ";
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_F1) ++f1Seen;
    return CDialog::PreTranslateMessage(msg);
  }
  LRESULT OnApp(WPARAM, LPARAM) {
    ++appMessages;
    return 0;
  }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CWalkFrame, CDialog)
ON_MESSAGE(WM_APP + 7, &CWalkFrame::OnApp)
END_MESSAGE_MAP()

TEST(MfcPreTranslate, WalkRunsFromControlThroughPageToFrameAfterTheApplication) {
  HMODULE m = LoadMfcFixture();
  CWalkApp app;
  CWalkFrame frame;
  app.m_pMainWnd = &frame;
  g_walk.clear();
  plat::uitest::OnModalIdle([&](HWND) {
    ASSERT_NE(frame.m_page.m_go.m_hWnd, nullptr);
    PostMessageW(frame.m_page.m_go.m_hWnd, WM_APP + 7, 0, 0);
    PostMessageW(frame.m_page.m_go.m_hWnd, WM_KEYDOWN, VK_F1, 0);
  });
  plat::uitest::OnModalIdle([&](HWND hwnd) { EndDialog(hwnd, 5); });
  EXPECT_EQ(frame.DoModal(), 5);  // a direct EndDialog ends the framework's loop too
  EXPECT_EQ(g_walk, "app control page frame ");
  EXPECT_EQ(frame.f1Seen, 0);
  EXPECT_EQ(app.m_pMainWnd, nullptr);  // the main window went away
  AfxSetResourceHandle(nullptr);
  FreeLibrary(m);
}

// ---- A modeless child page -------------------------------------------------------------------
constexpr UINT WM_PAGE_PROGRESS = 0x603;

class CProgressPage : public CDialog {
 public:
  CProgressPage() : CDialog(133) {}
  CProgressCtrl m_bar;
  int progress = 0;
  std::string reports;
  void DoDataExchange(CDataExchange* dx) override { DDX_Control(dx, 1028, m_bar); }
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    m_bar.SetRange32(0, 100);
    m_bar.SetPos(0);
    SetTimer(1, 4500);
    return TRUE;
  }
  void OnTimer(UINT_PTR id) {
    if (id == 1 && progress < 95) progress += 3;
    m_bar.SetPos(progress);
    CDialog::OnTimer(id);
  }
  LRESULT OnProgress(WPARAM w, LPARAM l) {
    reports += std::to_string(w) + ":" + std::to_string(l) + " ";
    if (w == 1 && l > progress) m_bar.SetPos(progress = static_cast<int>(l));
    if (w == 2) KillTimer(1);
    return 0;
  }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CProgressPage, CDialog)
ON_WM_TIMER()
ON_MESSAGE(WM_PAGE_PROGRESS, &CProgressPage::OnProgress)
END_MESSAGE_MAP()

TEST(MfcDialog, ModelessChildPageRunsTimersAndTakesPostedMessages) {
  HMODULE m = LoadMfcFixture();
  plat::SetVirtualClock(true);
  CDialog host(102);
  ASSERT_TRUE(host.Create(102));
  CProgressPage page;
  ASSERT_TRUE(page.Create(133, &host));
  EXPECT_EQ(GetParent(page.m_hWnd), host.m_hWnd);
  EXPECT_TRUE(GetWindowLongW(page.m_hWnd, GWL_STYLE) & WS_CHILD);
  plat::uitest::PumpFor(3 * 4500 + 100);
  EXPECT_EQ(page.progress, 9);

  HWND target = page.m_hWnd;
  std::thread worker([target] {
    PostMessageW(target, WM_PAGE_PROGRESS, 1, 30);
    PostMessageW(target, WM_PAGE_PROGRESS, 1, 5);  // smaller: ignored
    PostMessageW(target, WM_PAGE_PROGRESS, 2, 0);
  });
  worker.join();
  plat::uitest::PumpUntilIdle();
  EXPECT_EQ(page.reports, "1:30 1:5 2:0 ");
  EXPECT_EQ(page.m_bar.m_hWnd, GetDlgItem(page.m_hWnd, 1028));
  plat::uitest::PumpFor(10000);
  EXPECT_EQ(page.progress, 30);  // the timer is stopped
  host.DestroyWindow();  // takes the child page with it
  EXPECT_EQ(page.m_hWnd, nullptr);
  plat::SetVirtualClock(false);
  AfxSetResourceHandle(nullptr);
  FreeLibrary(m);
}

// ---- CString -------------------------------------------------------------------------------------
TEST(MfcString, FormatLoadAndEditing) {
  HMODULE m = LoadMfcFixture();
  CString s;
  s.Format(u"%s-%d-%04x-%c", u"name", -12, 0xBEEF, u'Z');
  EXPECT_EQ(s, u"name--12-beef-Z");
  CString fmt;
  ASSERT_TRUE(fmt.LoadString(7));
  s.Format(fmt, 3, u"five");
  EXPECT_EQ(s, u"3 of five");
  EXPECT_FALSE(s.LoadString(4242));
  EXPECT_TRUE(s.IsEmpty());
  CString key(u"key");
  s.Format(u"%s=%d", key, 5);  // a CString argument gives its text
  EXPECT_EQ(s, u"key=5");
  s.AppendFormat(u" [%s]", key);
  EXPECT_EQ(s, u"key=5 [key]");
  s.Format(u"%s", std::u16string(3000, u'x').c_str());  // longer than a wsprintf buffer
  EXPECT_EQ(s.GetLength(), 3000);

  CString t(u"  VX ZX5531B7 Series \t");
  t.Trim();
  EXPECT_EQ(t, u"VX ZX5531B7 Series");
  EXPECT_EQ(t.Find(u"ZX5531B7"), 3);
  EXPECT_EQ(t.Find(u"zx5531b7"), -1);  // case counts
  EXPECT_EQ(t.Find(u'S', 4), 12);
  EXPECT_EQ(t.ReverseFind(u' '), 11);
  EXPECT_EQ(t.Left(2), u"VX");
  EXPECT_EQ(t.Right(6), u"Series");
  EXPECT_EQ(t.Mid(3, 8), u"ZX5531B7");
  EXPECT_EQ(t.Mid(100), u"");
  EXPECT_EQ(t.Left(-1), u"");
  EXPECT_EQ(t.CompareNoCase(u"vx zx5531b7 SERIES"), 0);
  EXPECT_NE(t.Compare(u"vx zx5531b7 SERIES"), 0);
  CString r(u"a.b.c");
  EXPECT_EQ(r.Replace(u".", u"::"), 2);
  EXPECT_EQ(r, u"a::b::c");
  EXPECT_EQ(r.Replace(u"", u"x"), 0);

  CString b;
  LPWSTR p = b.GetBuffer(10);
  lstrcpyW(p, u"hello");
  b.ReleaseBuffer();
  EXPECT_EQ(b.GetLength(), 5);
  EXPECT_EQ(b + u"!", u"hello!");
  AfxSetResourceHandle(nullptr);
  FreeLibrary(m);
}

}  // namespace

// ---- CPropertyPage ------------------------------------------------------------------------------------
namespace {

class CRefusingPage : public CPropertyPage {
 public:
  CRefusingPage() : CPropertyPage(133) {}
  bool refuse = true;
  BOOL OnKillActive() override { return !refuse; }
};

class CWizardPage : public CPropertyPage {
 public:
  CWizardPage() : CPropertyPage(133) {}
  LRESULT OnWizardNext() override { return 7; }
  BOOL OnWizardFinish() override { return FALSE; }
};

TEST(MfcPropertyPage, SheetNotificationsBecomeVirtualCallsWithTheirResults) {
  HMODULE m = LoadMfcFixture();
  CDialog host(102);
  ASSERT_TRUE(host.Create(102));
  CRefusingPage page;
  ASSERT_TRUE(page.Create(133, &host));
  PSHNOTIFY n{};
  n.hdr.hwndFrom = host.m_hWnd;
  n.hdr.code = PSN_KILLACTIVE;
  EXPECT_EQ(page.SendMessage(WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&n)), TRUE);  // refused
  page.refuse = false;
  EXPECT_EQ(page.SendMessage(WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&n)), FALSE);
  n.hdr.code = PSN_APPLY;
  EXPECT_EQ(page.SendMessage(WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&n)), PSNRET_NOERROR);

  // Wizard buttons: a page that does not override them moves on and may
  // finish; a finish it refuses answers nonzero, which keeps the wizard open.
  CWizardPage wizard;
  ASSERT_TRUE(wizard.Create(133, &host));
  struct Case {
    CPropertyPage* page;
    UINT code;
    LRESULT result;
  } cases[] = {{&page, PSN_WIZNEXT, 0},    {&page, PSN_WIZBACK, 0},    {&page, PSN_WIZFINISH, FALSE},
               {&wizard, PSN_WIZNEXT, 7}, {&wizard, PSN_WIZBACK, 0}, {&wizard, PSN_WIZFINISH, TRUE}};
  for (const Case& c : cases) {
    n.hdr.code = c.code;
    EXPECT_EQ(c.page->SendMessage(WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&n)), c.result) << c.code;
  }
  EXPECT_EQ(page.OnWizardFinish(), TRUE);
  host.DestroyWindow();
  AfxSetResourceHandle(nullptr);
  FreeLibrary(m);
}

}  // namespace

// DDX_Radio counts the radio buttons of the group its control starts
// (other controls in the group are passed over) and stops at the next group.
class CRadioDlg : public CDialog {
 public:
  CRadioDlg() : CDialog(140) {}
  void DoDataExchange(CDataExchange* dx) override { DDX_Radio(dx, 1060, m_choice); }
  int m_choice = 1;
};

TEST(MfcDialog, RadioExchangeGivesTheCheckedIndexOfTheGroup) {
  HMODULE m = LoadMfcFixture();
  CRadioDlg dlg;
  ASSERT_TRUE(dlg.Create(140));  // the initial exchange checks index 1
  EXPECT_EQ(dlg.IsDlgButtonChecked(1060), 0u);
  EXPECT_EQ(dlg.IsDlgButtonChecked(1062), 1u);
  EXPECT_EQ(dlg.IsDlgButtonChecked(1063), 0u);
  dlg.CheckDlgButton(1064, BST_CHECKED);
  dlg.CheckRadioButton(1060, 1063, 1063);
  ASSERT_TRUE(dlg.UpdateData(TRUE));
  EXPECT_EQ(dlg.m_choice, 2);
  dlg.CheckDlgButton(1063, BST_UNCHECKED);
  ASSERT_TRUE(dlg.UpdateData(TRUE));
  EXPECT_EQ(dlg.m_choice, -1);
  dlg.m_choice = 0;
  ASSERT_TRUE(dlg.UpdateData(FALSE));
  EXPECT_EQ(dlg.IsDlgButtonChecked(1060), 1u);
  EXPECT_EQ(dlg.IsDlgButtonChecked(1064), 1u);  // another group
  dlg.DestroyWindow();
  FreeLibrary(m);
}
