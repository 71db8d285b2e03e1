// Message loops and the test driver: keys and clicks the driver gives while
// a loop runs pass that loop's filter exactly as the system's input would,
// so a program's PreTranslateMessage (dialog, application or control) sees
// them before any window, and a Win32 dialog box inside a framework program
// keeps its own keyboard handling.
#include <afxwin.h>
#include <gtest/gtest.h>
#include <plat/uitest.h>

#include <string>

#include "mfc_fixture.h"

namespace {

using plat::uitest::OnModalIdle;

std::u16string TextOf(HWND hwnd) {
  WCHAR buf[128] = {};
  GetWindowTextW(hwnd, buf, 128);
  return buf;
}

// A dialog whose filter swallows the letter P (key and character) and every
// Enter key-down, as the installer pages filter their keys.
class CKeyFilterDlg : public CDialog {
 public:
  CKeyFilterDlg() : CDialog(102) {}
  int filtered = 0;
  BOOL PreTranslateMessage(MSG* msg) override {
    bool keyboard = msg->message == WM_KEYDOWN || msg->message == WM_KEYUP || msg->message == WM_CHAR;
    if ((keyboard && (msg->wParam == 'P' || msg->wParam == 'p')) ||
        (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN)) {
      ++filtered;
      return TRUE;
    }
    return CDialog::PreTranslateMessage(msg);
  }
};

TEST(MfcLoop, DialogFilterSeesTheDriversKeysInsideDoModal) {
  HMODULE m = LoadMfcFixture();
  CKeyFilterDlg dlg;
  std::u16string typed;
  bool stillOpenAfterEnter = false;
  OnModalIdle([&](HWND hwnd) {
    HWND edit = GetDlgItem(hwnd, 1001);
    plat::uitest::TypeText(edit, u"aPpb");
    typed = TextOf(edit);
    plat::uitest::PressKey(VK_RETURN);  // would press the default button
    stillOpenAfterEnter = IsWindowVisible(hwnd) != FALSE;
    EndDialog(hwnd, 9);
  });
  EXPECT_EQ(dlg.DoModal(), 9);
  EXPECT_EQ(typed, u"ab");
  EXPECT_TRUE(stillOpenAfterEnter);
  EXPECT_GT(dlg.filtered, 0);
  AfxSetResourceHandle(nullptr);
  FreeLibrary(m);
}

// ---- The application's filter ---------------------------------------------------------------
class CHelpDlg : public CDialog {
 public:
  CHelpDlg() : CDialog(102) {}
  int helps = 0;
  BOOL OnHelpInfo(HELPINFO*) {
    ++helps;
    return TRUE;
  }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CHelpDlg, CDialog)
ON_WM_HELPINFO()
END_MESSAGE_MAP()

class CNoHelpApp : public CWinApp {
 public:
  bool swallowF1 = false;
  BOOL PreTranslateMessage(MSG* msg) override {
    if (swallowF1 && msg->message == WM_KEYDOWN && msg->wParam == VK_F1) return TRUE;
    return CWinApp::PreTranslateMessage(msg);
  }
};

TEST(MfcLoop, ApplicationFilterSwallowsF1BeforeAnyWindow) {
  HMODULE m = LoadMfcFixture();
  for (bool swallow : {false, true}) {
    CNoHelpApp app;
    app.swallowF1 = swallow;
    CHelpDlg dlg;
    app.m_pMainWnd = &dlg;
    OnModalIdle([&](HWND hwnd) {
      SetFocus(GetDlgItem(hwnd, 1001));
      plat::uitest::PressF1();
      EndDialog(hwnd, IDOK);
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.helps, swallow ? 0 : 1) << "swallow " << swallow;
  }
  AfxSetResourceHandle(nullptr);
  FreeLibrary(m);
}

// ---- A control's own filter -----------------------------------------------------------------
// A button that keeps Enter and every key release from the dialog manager.
class CEnterProofButton : public CButton {
 public:
  bool filter = true;
  int keysSeen = 0;
  BOOL PreTranslateMessage(MSG* msg) override {
    if (!filter) return FALSE;
    return (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN) || msg->message == WM_KEYUP;
  }
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_KEYDOWN || message == WM_KEYUP) ++keysSeen;
    return CButton::WindowProc(message, wParam, lParam);
  }
};

class CEnterDlg : public CDialog {
 public:
  CEnterDlg() : CDialog(102) {}
  CEnterProofButton m_cancel;
  void DoDataExchange(CDataExchange* dx) override { DDX_Control(dx, IDCANCEL, m_cancel); }
};

TEST(MfcLoop, ButtonFilterKeepsEnterFromPressingTheDialogsButtons) {
  HMODULE m = LoadMfcFixture();
  struct Case {
    bool filter;
    INT_PTR result;  // 77: still open after Enter
  } cases[] = {{true, 77}, {false, IDCANCEL}};
  for (const Case& c : cases) {
    CEnterDlg dlg;
    dlg.m_cancel.filter = c.filter;
    OnModalIdle([&](HWND hwnd) {
      SetFocus(dlg.m_cancel.m_hWnd);
      plat::uitest::PressKey(VK_RETURN);
      if (!IsWindowVisible(hwnd)) return;
      plat::uitest::PressKey('A');  // its key-down reaches the button, its release does not
      EndDialog(hwnd, 77);
    });
    EXPECT_EQ(dlg.DoModal(), c.result) << "filter " << c.filter;
    if (c.filter) {
      EXPECT_EQ(dlg.m_cancel.keysSeen, 1);
    }
  }
  AfxSetResourceHandle(nullptr);
  FreeLibrary(m);
}

// ---- A Win32 dialog box inside a framework program ------------------------------------------
INT_PTR CALLBACK PlainDialogProc(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

class CCountingDlg : public CDialog {
 public:
  CCountingDlg() : CDialog(102) {}
  int keys = 0;
  BOOL PreTranslateMessage(MSG* msg) override {
    if (msg->message == WM_KEYDOWN) ++keys;
    return CDialog::PreTranslateMessage(msg);
  }
};

TEST(MfcLoop, Win32DialogBoxInsideAFrameworkLoopKeepsTabNavigation) {
  HMODULE m = LoadMfcFixture();
  CWinApp app;
  CCountingDlg outer;
  app.m_pMainWnd = &outer;
  int focusBefore = 0, focusAfter = 0, outerKeysInside = -1;
  INT_PTR inner = 0;
  OnModalIdle([&](HWND hwnd) {
    inner = DialogBoxParamW(m, MAKEINTRESOURCEW(102), hwnd, &PlainDialogProc, 0);
    outerKeysInside = outer.keys;
    plat::uitest::PressKey(VK_TAB);  // the framework's loop is the innermost again
  });
  OnModalIdle([&](HWND box) {
    focusBefore = GetDlgCtrlID(GetFocus());
    plat::uitest::PressKey(VK_TAB);
    focusAfter = GetDlgCtrlID(GetFocus());
    EndDialog(box, 4);
  });
  OnModalIdle([&](HWND hwnd) { EndDialog(hwnd, IDOK); });
  EXPECT_EQ(outer.DoModal(), IDOK);
  EXPECT_EQ(inner, 4);
  EXPECT_EQ(focusBefore, IDOK);
  EXPECT_EQ(focusAfter, IDCANCEL);
  EXPECT_EQ(outerKeysInside, 0);  // the dialog box's keys never passed the framework's filter
  EXPECT_EQ(outer.keys, 1);
  AfxSetResourceHandle(nullptr);
  FreeLibrary(m);
}

}  // namespace
