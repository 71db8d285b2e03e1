// Window objects in the system's own traffic: an object attached from its
// window's first message (WM_CREATE reaches dialogs and controls alike),
// colour requests painting sends with their kind and window, the test
// driver's mouse going through hit testing, the application's filter for
// windows outside the main window, and run-time class records.
#include <afxcmn.h>
#include <afxdlgs.h>
#include <gtest/gtest.h>
#include <plat/uitest.h>

#include <string>

#include "mfc_fixture.h"

namespace {

// ---- Creation --------------------------------------------------------------------------------
std::string g_created;

// Logs its creation steps to g_created, which the dialog class below also writes to, so the test
// must clear the string before each run.
class CCreatedButton : public CButton {
 public:
  // Called when the object is attached to its handle, which happens ahead of the window's first
  // message, so this token comes first.
  void PreSubclassWindow() override { g_created += "presubclass "; }
  // Observes WM_NCCREATE without a map entry and still passes it on. Creation would fail if the
  // base did not get to answer it.
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_NCCREATE) g_created += "nccreate ";
    return CButton::WindowProc(message, wParam, lParam);
  }
  // The base's result must be returned, since -1 from here would abort the creation.
  int OnCreate(LPCREATESTRUCTW cs) {
    g_created += "create ";
    return CButton::OnCreate(cs);
  }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CCreatedButton, CButton)
ON_WM_CREATE()
END_MESSAGE_MAP()

class CCreatedDlg : public CDialog {
 public:
  CCreatedDlg() : CDialog(102) {}
  void PreSubclassWindow() override { g_created += "presubclass "; }
  int OnCreate(LPCREATESTRUCTW cs) {
    g_created += "create ";
    SetTimer(1, 500);  // a dialog may start its work here, before its controls exist
    return CDialog::OnCreate(cs);
  }
  // The base call performs the data exchange, and its result tells the dialog manager whether to
  // set the default focus.
  BOOL OnInitDialog() override {
    g_created += "init ";
    return CDialog::OnInitDialog();
  }
  void OnTimer(UINT_PTR id) {
    g_created += "timer" + std::to_string(id) + " ";
    // Stops the repeating timer before the dialog ends, so that exactly one timer token is logged.
    KillTimer(id);
    EndDialog(IDOK);
  }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CCreatedDlg, CDialog)
ON_WM_CREATE()
ON_WM_TIMER()
END_MESSAGE_MAP()

TEST(MfcCreation, ObjectSeesItsWindowFromTheFirstMessage) {
  HMODULE m = LoadMfcFixture();
  // Timers follow simulated time from here on, so the wait below does not hang on the speed of the
  // machine. It is switched off again at the end for later tests.
  plat::SetVirtualClock(true);
  g_created.clear();
  // A plain CWnd writes nothing to g_created, so the string holds only the button's steps.
  CWnd parent;
  ASSERT_TRUE(parent.CreateEx(0, AfxRegisterWndClass(0), u"p", WS_POPUP, CRect(0, 0, 100, 50), nullptr, 0));
  CCreatedButton button;
  ASSERT_TRUE(button.Create(u"Go", WS_CHILD | BS_PUSHBUTTON, CRect(0, 0, 40, 20), &parent, 7));
  EXPECT_EQ(g_created, "presubclass nccreate create ");
  EXPECT_EQ(CWnd::FromHandlePermanent(button.m_hWnd), &button);
  parent.DestroyWindow();

  g_created.clear();
  CCreatedDlg dlg;
  // Once the modal loop is idle, 600 ms of pumping passes the 500 ms timer set in OnCreate.
  // OnTimer then ends the dialog with IDOK, and DoModal returns.
  plat::uitest::OnModalIdle([](HWND) { plat::uitest::PumpFor(600); });
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(g_created, "presubclass create init timer1 ");
  plat::SetVirtualClock(false);
  AfxSetResourceHandle(nullptr);
  FreeLibrary(m);
}

// ---- Colour requests of painting ---------------------------------------------------------------
class CColourDlg : public CDialog {
 public:
  CColourDlg() : CDialog(102) {}
  std::string asked;
  // Logs only the dialog itself and the title control, as "kind:window". Requests from the other
  // controls are answered but left out of the log.
  HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT kind) {
    std::string who = wnd == this ? "self" : std::to_string(wnd->GetDlgCtrlID());
    if (kind == CTLCOLOR_DLG || (kind == CTLCOLOR_STATIC && wnd->GetDlgCtrlID() == 1004))
      asked += std::to_string(kind) + ":" + who + " ";
    if (kind == CTLCOLOR_STATIC) dc->SetBkMode(TRANSPARENT);
    return CDialog::OnCtlColor(dc, wnd, kind);
  }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CColourDlg, CDialog)
ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

TEST(MfcMessageMap, PaintingAsksForColoursWithTheirKindAndWindow) {
  HMODULE m = LoadMfcFixture();
  CColourDlg dlg;
  ASSERT_TRUE(dlg.Create(102));
  dlg.ShowWindow(SW_SHOWNORMAL);
  // Paints the dialog at once. The pumping that follows delivers whatever painting is still
  // queued, the controls' included.
  dlg.UpdateWindow();
  plat::uitest::PumpUntilIdle();
  EXPECT_NE(dlg.asked.find("4:self "), std::string::npos) << dlg.asked;  // CTLCOLOR_DLG for the dialog itself
  EXPECT_NE(dlg.asked.find("6:1004 "), std::string::npos) << dlg.asked;  // CTLCOLOR_STATIC for the title
  dlg.DestroyWindow();
  AfxSetResourceHandle(nullptr);
  FreeLibrary(m);
}

// ---- The driver's mouse and hit testing --------------------------------------------------------
class CDragWnd : public CWnd {
 public:
  // When set, each point of the window reports itself as caption, as a window that can be dragged
  // by its whole surface does.
  bool anywhereIsCaption = false;
  std::string log;
  LRESULT OnNcHitTest(CPoint p) {
    if (anywhereIsCaption) return HTCAPTION;
    return CWnd::OnNcHitTest(p);
  }
  // Logs only the cursor request that goes with a button press. Those caused by mere movement
  // would make the log depend on how the pointer got there.
  BOOL OnSetCursor(CWnd* wnd, UINT hit, UINT message) {
    if (message == WM_LBUTTONDOWN) log += "cursor" + std::to_string(hit) + (wnd == this ? "-self " : "-other ");
    return TRUE;
  }
  void OnLButtonDown(UINT, CPoint) { log += "down "; }
  // The non-client press has no map entry, so it is caught here. Its wParam is the hit-test code:
  // HTCAPTION gives "ncdown2 ".
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_NCLBUTTONDOWN) log += "ncdown" + std::to_string(wParam) + " ";
    return CWnd::WindowProc(message, wParam, lParam);
  }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CDragWnd, CWnd)
ON_WM_NCHITTEST()
ON_WM_SETCURSOR()
ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

TEST(MfcMessageMap, DriversPressHitTestsAndACaptionAnswerMakesItANonClientPress) {
  // HTCLIENT is 1 and HTCAPTION is 2. A client press logs the cursor request and then the client
  // handler, while a caption press never reaches OnLButtonDown.
  struct Case {
    bool caption;
    std::string log;
  } cases[] = {{false, "cursor1-self down "}, {true, "cursor2-self ncdown2 "}};
  for (const Case& c : cases) {
    // A new window for each case starts with an empty log.
    CDragWnd w;
    w.anywhereIsCaption = c.caption;
    ASSERT_TRUE(w.CreateEx(0, AfxRegisterWndClass(0), u"splash", WS_POPUP | WS_VISIBLE, CRect(40, 40, 240, 140),
                           nullptr, 0));
    // The driver also releases the button, but only the press leaves tokens in the log.
    ASSERT_TRUE(plat::uitest::Click(w.m_hWnd));
    EXPECT_EQ(w.log, c.log) << "caption " << c.caption;
    w.DestroyWindow();
  }
}

// ---- The application's filter and windows outside the main window ------------------------------
class CMainFilterDlg : public CDialog {
 public:
  CMainFilterDlg() : CDialog(102) {}
  int seen = 0;
  BOOL PreTranslateMessage(MSG* msg) override {
    // Counts and does not consume, so the message goes on to whatever filter comes next.
    if (msg->message == WM_APP + 3) ++seen;
    return CDialog::PreTranslateMessage(msg);
  }
};

// For the inner edit, the walk up the parents passes main, which counts 1. For the other dialog's
// edit, the walk never meets main, so the application asks it afterwards, which makes 2.
TEST(MfcPreTranslate, WindowOutsideTheMainWindowEndsWithTheMainWindowsFilter) {
  HMODULE m = LoadMfcFixture();
  CWinApp app;
  CMainFilterDlg main;
  ASSERT_TRUE(main.Create(102));
  app.m_pMainWnd = &main;
  CDialog other(102);
  ASSERT_TRUE(other.Create(102));
  HWND inside = GetDlgItem(main.m_hWnd, 1001);
  HWND outside = GetDlgItem(other.m_hWnd, 1001);
  for (HWND target : {inside, outside}) {
    // The message is built by hand and given only to the filter. It is never queued or dispatched.
    MSG msg{target, WM_APP + 3, 0, 0, 0, {0, 0}};
    EXPECT_FALSE(AfxPreTranslateMessage(&msg));
  }
  EXPECT_EQ(main.seen, 2);  // once on the walk, once as the last filter
  other.DestroyWindow();
  main.DestroyWindow();
  AfxSetResourceHandle(nullptr);
  FreeLibrary(m);
}

// ---- Tooltips and Z order -------------------------------------------------------------------------
TEST(MfcToolTip, WholeWindowToolsShowTheirTextAndTakeUpdates) {
  HMODULE m = LoadMfcFixture();
  // Tooltips appear after a hover delay, which simulated time can pass without a real wait.
  plat::SetVirtualClock(true);
  CDialog page(102);
  ASSERT_TRUE(page.Create(102));
  page.ShowWindow(SW_SHOWNORMAL);
  CToolTipCtrl tip;
  ASSERT_TRUE(tip.Create(&page));
  CWnd* ok = page.GetDlgItem(IDOK);
  CWnd* cancel = page.GetDlgItem(IDCANCEL);
  ASSERT_TRUE(tip.AddTool(ok, u"Install now"));
  // The unsigned suffix selects the overload that takes a string id, so the text comes from the
  // module loaded above.
  ASSERT_TRUE(tip.AddTool(cancel, 5103u));  // a string of the resource module
  EXPECT_EQ(tip.GetToolCount(), 2);
  EXPECT_EQ(plat::uitest::HoverForToolTip(ok->m_hWnd), u"Install now");
  // Hides the visible tip, so that the next hover has to bring up its own.
  tip.Pop();
  EXPECT_EQ(plat::uitest::HoverForToolTip(cancel->m_hWnd), u"Turn the stack over");
  tip.Pop();
  // Replaces the text of this tool only and leaves the tool count as it was.
  tip.UpdateTipText(u"Searching", ok);
  EXPECT_EQ(plat::uitest::HoverForToolTip(ok->m_hWnd), u"Searching");
  tip.DelTool(ok);
  EXPECT_EQ(tip.GetToolCount(), 1);
  tip.DestroyWindow();
  page.DestroyWindow();
  plat::SetVirtualClock(false);
  AfxSetResourceHandle(nullptr);
  FreeLibrary(m);
}

// wndTopMost and wndNoTopMost are static objects that wrap special handle values, not real
// windows. The extended style shows that those values arrived unchanged.
TEST(MfcWindow, ZOrderPlacesReachSetWindowPos) {
  CWnd w;
  ASSERT_TRUE(w.CreateEx(0, AfxRegisterWndClass(0), u"front", WS_POPUP, CRect(0, 0, 50, 50), nullptr, 0));
  // With these flags the four zeros for position and size are ignored and only the Z order
  // changes.
  const UINT keep = SWP_NOMOVE | SWP_NOSIZE;
  w.SetWindowPos(&CWnd::wndTopMost, 0, 0, 0, 0, keep);
  EXPECT_TRUE(w.GetExStyle() & WS_EX_TOPMOST);
  w.SetWindowPos(&CWnd::wndNoTopMost, 0, 0, 0, 0, keep);
  EXPECT_FALSE(w.GetExStyle() & WS_EX_TOPMOST);
  w.DestroyWindow();
}

// ---- Run-time classes ---------------------------------------------------------------------------
class CPageA : public CDialog {
  DECLARE_DYNAMIC(CPageA)
 public:
  // Only the template id is given here. No window is created in this test, so no resource module
  // has to be loaded.
  CPageA() : CDialog(133) {}
};
IMPLEMENT_DYNAMIC(CPageA, CDialog)

class CSkinLike : public CButton {
  DECLARE_DYNAMIC(CSkinLike)
};
IMPLEMENT_DYNAMIC(CSkinLike, CButton)

TEST(MfcRuntimeClass, ClassesNameThemselvesAndKnowTheirBases) {
  CPageA page;
  CSkinLike skin;
  CPropertyPage wizardPage(133);
  // Held as base pointers, so the class name has to come from the virtual GetRuntimeClass and not
  // from the static type.
  CObject* objects[] = {&page, &skin, &wizardPage};
  struct Case {
    CObject* object;
    const char* name;
    CRuntimeClass* kindOf;
    bool is;
  } cases[] = {
      {objects[0], "CPageA", RUNTIME_CLASS(CDialog), true},   {objects[0], "CPageA", RUNTIME_CLASS(CWnd), true},
      {objects[0], "CPageA", RUNTIME_CLASS(CButton), false},  {objects[1], "CSkinLike", RUNTIME_CLASS(CButton), true},
      {objects[1], "CSkinLike", RUNTIME_CLASS(CDialog), false}, {objects[2], "CPropertyPage", RUNTIME_CLASS(CDialog), true},
      {objects[2], "CPropertyPage", RUNTIME_CLASS(CObject), true},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(c.object->GetRuntimeClass()->m_lpszClassName, c.name);
    // IsKindOf follows the chain of bases: CPageA leads to CDialog and then CWnd, and never meets
    // CButton. The comparison turns BOOL into bool.
    EXPECT_EQ(c.object->IsKindOf(c.kindOf) != FALSE, c.is) << c.name << " of " << c.kindOf->m_lpszClassName;
  }
}

}  // namespace
