// Message maps: every entry kind reaches its typed handler with the
// message's parameters, derived entries win over base ones, unmapped
// messages reach the default procedure, and notifications are reflected to
// the control's own object before the parent's entries.
#include <afxcmn.h>
#include <gtest/gtest.h>
#include <plat/uitest.h>

#include <string>

#include "mfc_fixture.h"

namespace {

// Sends messages straight to a window and compares the text its handlers log, and the result that
// comes back, with expected values. The handlers of CTestWnd append a token with their decoded
// parameters to the log kept in CBaseWnd, so one string shows which handler ran and what it
// received. The second half checks reflection with controls that record their own calls inside a
// dialog that records the parent's. The message number declared here must be registered before it
// is sent, because the map entry refers to this variable.
UINT g_registered = 0;

class CBaseWnd : public CWnd {
 public:
  std::string log;
  // Does not call the base handler, whose default action would destroy the window, so later cases
  // can still use it.
  void OnClose() { log += "base-close "; }
  // Its token and its result 1 both differ from those of OnPingDerived, so a lookup that wrongly
  // reached this entry would show in either check.
  LRESULT OnPing(WPARAM w, LPARAM) {
    log += "base-ping" + std::to_string(w) + " ";
    return 1;
  }
  DECLARE_MESSAGE_MAP()
};

// These entries are consulted through CTestWnd only after its own map has no match: WM_CLOSE falls
// through to here, WM_APP + 1 does not.
BEGIN_MESSAGE_MAP(CBaseWnd, CWnd)
ON_WM_CLOSE()
ON_MESSAGE(WM_APP + 1, &CBaseWnd::OnPing)
END_MESSAGE_MAP()

class CTestWnd : public CBaseWnd {
 public:
  void OnTimer(UINT_PTR id) { log += "timer" + std::to_string(id) + " "; }
  void OnDestroy() { log += "destroy "; }
  void OnOk() { log += "ok "; }
  void OnRange(UINT id) { log += "range" + std::to_string(id) + " "; }
  void OnEditChange() { log += "en-change "; }
  void OnEditKill() { log += "en-kill "; }
  void OnComboSel() { log += "cbn-sel "; }
  // The value stored through r becomes the result of the WM_NOTIFY message, so the sender gets 7.
  void OnItemClick(NMHDR* h, LRESULT* r) {
    log += "nm-click" + std::to_string(h->idFrom) + " ";
    *r = 7;
  }
  LRESULT OnPingDerived(WPARAM w, LPARAM l) {
    log += "ping" + std::to_string(w) + "," + std::to_string(l) + " ";
    return 42;
  }
  LRESULT OnRegistered(WPARAM, LPARAM) {
    log += "registered ";
    return 5;
  }
  // flags is the message's wParam and p is unpacked from lParam: MK_LBUTTON at 5,6 logs
  // "ldown1@5,6 ".
  void OnLButtonDown(UINT flags, CPoint p) {
    log += "ldown" + std::to_string(flags) + "@" + std::to_string(p.x) + "," + std::to_string(p.y) + " ";
  }
  // Coordinates are signed 16-bit halves of lParam. The case with x = -3 must log "lup@-3 ", not
  // 65533.
  void OnLButtonUp(UINT, CPoint p) { log += "lup@" + std::to_string(p.x) + " "; }
  void OnMouseMove(UINT, CPoint p) { log += "move@" + std::to_string(p.x) + "," + std::to_string(p.y) + " "; }
  // Logs whether the window passed in is this very object, which shows that the handle in wParam
  // was mapped back to the permanent object and not to a temporary wrapper.
  BOOL OnSetCursor(CWnd* w, UINT hit, UINT msg) {
    log += std::string("cursor") + (w == this ? "-self" : "-other") + std::to_string(hit) + "/" +
           std::to_string(msg) + " ";
    return TRUE;
  }
  BOOL OnDeviceChange(UINT type, DWORD_PTR) {
    log += "device" + std::to_string(type) + " ";
    return TRUE;
  }
  BOOL OnHelpInfo(HELPINFO* h) {
    log += "help" + std::to_string(h->iCtrlId) + " ";
    return TRUE;
  }
  void OnSysCommand(UINT id, LPARAM) { log += "syscmd" + std::to_string(id) + " "; }
  LRESULT OnNcHitTest(CPoint p) {
    log += "hittest" + std::to_string(p.x) + " ";
    return HTCAPTION;
  }
  // The handle 0x1234 is a mere marker carried in wParam. The handler may compare it but must not
  // draw with it.
  BOOL OnEraseBkgnd(CDC* dc) {
    log += dc && dc->m_hDC == reinterpret_cast<HDC>(0x1234) ? "erase-dc " : "erase-nodc ";
    return TRUE;
  }
  void OnPaint() {
    // Constructing the paint DC validates the update region. Without it the window would stay
    // dirty and WM_PAINT would be generated again and again.
    CPaintDC dc(this);
    log += "paint ";
  }
  // kind is the message's distance from WM_CTLCOLORMSGBOX (0x132): WM_CTLCOLORSTATIC, 0x138, gives
  // 6 and WM_CTLCOLOREDIT, 0x133, gives 1. The stock brush needs no deletion.
  HBRUSH OnCtlColor(CDC*, CWnd*, UINT kind) {
    log += "ctlcolor" + std::to_string(kind) + " ";
    return static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  }
  void OnDrawItem(int id, LPDRAWITEMSTRUCT) { log += "drawitem" + std::to_string(id) + " "; }
  DECLARE_MESSAGE_MAP()
};

// Command entries match on both notification code and id. The range includes both ends, so 2005
// would match and 2006 does not.
BEGIN_MESSAGE_MAP(CTestWnd, CBaseWnd)
ON_WM_TIMER()
ON_WM_DESTROY()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_MOUSEMOVE()
ON_WM_SETCURSOR()
ON_WM_DEVICECHANGE()
ON_WM_HELPINFO()
ON_WM_SYSCOMMAND()
ON_WM_NCHITTEST()
ON_WM_ERASEBKGND()
ON_WM_PAINT()
ON_WM_CTLCOLOR()
ON_WM_DRAWITEM()
ON_BN_CLICKED(IDOK, &CTestWnd::OnOk)
ON_COMMAND_RANGE(2000, 2005, &CTestWnd::OnRange)
ON_EN_CHANGE(1001, &CTestWnd::OnEditChange)
ON_EN_KILLFOCUS(1001, &CTestWnd::OnEditKill)
ON_CBN_SELCHANGE(1003, &CTestWnd::OnComboSel)
ON_NOTIFY(NM_CLICK, 1006, &CTestWnd::OnItemClick)
ON_MESSAGE(WM_APP + 1, &CTestWnd::OnPingDerived)
ON_REGISTERED_MESSAGE(g_registered, &CTestWnd::OnRegistered)
END_MESSAGE_MAP()

TEST(MfcMessageMap, EachEntryKindReachesItsTypedHandler) {
  // Must run before the cases are built and sent, since both the table and the map entry take the
  // number from g_registered.
  g_registered = RegisterWindowMessageW(u"VX framework test message");
  CTestWnd w;
  ASSERT_TRUE(w.CreateEx(0, AfxRegisterWndClass(0), u"t", WS_POPUP, CRect(0, 0, 100, 80), nullptr, 0));
  EXPECT_EQ(CWnd::FromHandlePermanent(w.m_hWnd), &w);

  // The sender handle belongs to no control object of this test, so nothing can take the
  // notification by reflection and the parent's entry decides. The second header differs only in
  // its id, which is enough to miss the entry.
  NMHDR click{reinterpret_cast<HWND>(0x77), 1006, static_cast<UINT>(NM_CLICK)};
  NMHDR otherId{reinterpret_cast<HWND>(0x77), 1007, static_cast<UINT>(NM_CLICK)};
  HELPINFO help{sizeof(HELPINFO), HELPINFO_WINDOW, 1002, nullptr, 0, {0, 0}};
  DRAWITEMSTRUCT draw{};
  draw.CtlType = ODT_BUTTON;
  draw.CtlID = 1005;
  // log is the exact expected text, trailing space included. An empty log means that no handler
  // ran and the default answer, 0, is expected.
  struct Case {
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
    std::string log;
    LRESULT result;
  } cases[] = {
      {WM_TIMER, 7, 0, "timer7 ", 0},
      {WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0, "ok ", 0},
      {WM_COMMAND, MAKEWPARAM(2003, 0), 0, "range2003 ", 0},
      {WM_COMMAND, MAKEWPARAM(2006, 0), 0, "", 0},  // outside the range
      {WM_COMMAND, MAKEWPARAM(1001, EN_CHANGE), 0, "en-change ", 0},
      {WM_COMMAND, MAKEWPARAM(1001, EN_KILLFOCUS), 0, "en-kill ", 0},
      {WM_COMMAND, MAKEWPARAM(1003, CBN_SELCHANGE), 0, "cbn-sel ", 0},
      {WM_COMMAND, MAKEWPARAM(1003, CBN_DROPDOWN), 0, "", 0},  // code not mapped
      {WM_NOTIFY, 1006, reinterpret_cast<LPARAM>(&click), "nm-click1006 ", 7},
      {WM_NOTIFY, 1007, reinterpret_cast<LPARAM>(&otherId), "", 0},
      {WM_APP + 1, 3, 4, "ping3,4 ", 42},  // the derived entry hides the base one
      {g_registered, 0, 0, "registered ", 5},
      {WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 6), "ldown1@5,6 ", 0},
      {WM_LBUTTONUP, 0, MAKELPARAM(-3, 2), "lup@-3 ", 0},
      {WM_MOUSEMOVE, 0, MAKELPARAM(9, 8), "move@9,8 ", 0},
      {WM_DEVICECHANGE, 7, 0, "device7 ", TRUE},
      {WM_HELP, 0, reinterpret_cast<LPARAM>(&help), "help1002 ", TRUE},
      {WM_SYSCOMMAND, 0x10, 0, "syscmd16 ", 0},
      {WM_NCHITTEST, 0, MAKELPARAM(11, 12), "hittest11 ", HTCAPTION},
      {WM_ERASEBKGND, 0x1234, 0, "erase-dc ", TRUE},
      {WM_CTLCOLORSTATIC, 0, 0, "ctlcolor6 ", reinterpret_cast<LRESULT>(GetStockObject(WHITE_BRUSH))},
      {WM_CTLCOLOREDIT, 0, 0, "ctlcolor1 ", reinterpret_cast<LRESULT>(GetStockObject(WHITE_BRUSH))},
      {WM_DRAWITEM, 1005, reinterpret_cast<LPARAM>(&draw), "drawitem1005 ", TRUE},
      {WM_CLOSE, 0, 0, "base-close ", 0},  // inherited entry; the window stays
  };
  for (const Case& c : cases) {
    w.log.clear();
    // Sending is synchronous, so the log is complete when the call returns.
    LRESULT r = w.SendMessage(c.msg, c.wParam, c.lParam);
    EXPECT_EQ(w.log, c.log) << "message 0x" << std::hex << c.msg;
    EXPECT_EQ(r, c.result) << "message 0x" << std::hex << c.msg;
  }
  w.log.clear();
  EXPECT_EQ(w.SendMessage(WM_SETCURSOR, reinterpret_cast<WPARAM>(w.m_hWnd), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)), TRUE);
  // HTCLIENT is 1 and WM_MOUSEMOVE is 0x200, which is 512 in decimal.
  EXPECT_EQ(w.log, "cursor-self1/512 ");

  // Unmapped messages keep the window's own behaviour.
  w.SetWindowText(u"caption");
  CString text;
  w.GetWindowText(text);
  EXPECT_EQ(text, u"caption");

  w.log.clear();
  w.Invalidate();
  w.ShowWindow(SW_SHOWNA);
  plat::uitest::PumpUntilIdle();
  // Showing the window can bring other mapped messages, such as the background erase, so the log
  // is searched for the paint token instead of compared whole.
  EXPECT_NE(w.log.find("paint "), std::string::npos);

  // Saved first because destroying the window clears m_hWnd, and the old value is needed to show
  // that the handle map has dropped it.
  HWND h = w.m_hWnd;
  w.log.clear();
  EXPECT_TRUE(w.DestroyWindow());
  EXPECT_EQ(w.log, "destroy ");
  EXPECT_EQ(w.m_hWnd, nullptr);
  EXPECT_EQ(CWnd::FromHandlePermanent(h), nullptr);
}

// ---- Reflection -------------------------------------------------------------------------------
class CTransStatic : public CStatic {
 public:
  int asked = 0;
  // A brush returned from here is the final answer to the parent's colour request. The background
  // mode is set on the DC the parent was given, so the sender can read it back.
  HBRUSH CtlColor(CDC* dc, UINT) {
    ++asked;
    dc->SetBkMode(TRANSPARENT);
    return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
  }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CTransStatic, CStatic)
ON_WM_CTLCOLOR_REFLECT()
END_MESSAGE_MAP()

class CDrawnButton : public CButton {
 public:
  std::string drawn;
  // Reached as a virtual call from the parent's default owner-draw handling, so this class needs
  // no message map.
  void DrawItem(LPDRAWITEMSTRUCT item) override { drawn += "draw" + std::to_string(item->CtlID) + " "; }
};

class CSelfEdit : public CEdit {
 public:
  int changes = 0;
  // A plain reflected handler returns nothing and counts as having handled the notification, which
  // ends the search before the parent's own entry.
  void OnChange() { ++changes; }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CSelfEdit, CEdit)
ON_CONTROL_REFLECT(EN_CHANGE, &CSelfEdit::OnChange)
END_MESSAGE_MAP()

class CClickList : public CListCtrl {
 public:
  int clicks = 0;
  // The stored 3 travels back through the dialog as the result of WM_NOTIFY.
  void OnClick(NMHDR*, LRESULT* r) {
    ++clicks;
    *r = 3;
  }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CClickList, CListCtrl)
ON_NOTIFY_REFLECT(NM_CLICK, &CClickList::OnClick)
END_MESSAGE_MAP()

class CReflectDlg : public CDialog {
 public:
  CReflectDlg() : CDialog(102) {}
  CTransStatic m_title;
  CDrawnButton m_drawn;
  CSelfEdit m_edit;
  CClickList m_list;
  CStatic m_plain;  // no reflected entries of its own
  bool colourFirst = false;
  int parentEditChanges = 0;
  int parentClicks = 0;
  std::string parentColours;
  // Runs during dialog initialisation and attaches each member to its control. Until then the
  // members have no window and nothing can be reflected to them.
  void DoDataExchange(CDataExchange* dx) override {
    DDX_Control(dx, 1004, m_title);
    DDX_Control(dx, 1005, m_drawn);
    DDX_Control(dx, 1001, m_edit);
    DDX_Control(dx, 1006, m_list);
  }
  void OnEditChange() { ++parentEditChanges; }
  void OnListClick(NMHDR*, LRESULT*) { ++parentClicks; }
  // Logs each request's control id, then either answers itself (1003) or passes it to the base,
  // which reflects it to the control.
  HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT kind) {
    parentColours += std::to_string(wnd->GetDlgCtrlID()) + " ";
    if (wnd->GetDlgCtrlID() == 1003) return static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));
    return CDialog::OnCtlColor(dc, wnd, kind);  // the default: the control's own answer
  }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CReflectDlg, CDialog)
ON_EN_CHANGE(1001, &CReflectDlg::OnEditChange)
ON_NOTIFY(NM_CLICK, 1006, &CReflectDlg::OnListClick)
ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

TEST(MfcReflection, NotificationsReachTheControlsOwnObjectFirst) {
  HMODULE m = LoadMfcFixture();
  CReflectDlg dlg;
  ASSERT_TRUE(dlg.Create(102));
  ASSERT_NE(dlg.m_title.m_hWnd, nullptr);

  // Colour: the parent's handler passes to its base, which asks the control.
  HDC dc = CreateCompatibleDC(nullptr);
  HWND title = dlg.m_title.m_hWnd;
  // Traced: the dialog logs "1004 ", its base reflects to m_title, and the NULL_BRUSH from there
  // returns as the result.
  LRESULT brush = SendMessageW(dlg.m_hWnd, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(title));
  EXPECT_EQ(brush, reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH)));
  // A new DC starts out opaque, so this value proves the control worked on the same DC.
  EXPECT_EQ(GetBkMode(dc), TRANSPARENT);
  EXPECT_EQ(dlg.m_title.asked, 1);
  // A control the parent answers itself is not asked.
  HWND combo = GetDlgItem(dlg.m_hWnd, 1003);
  // The combo box has no member attached. The handler gets a wrapper made from the handle, which
  // is enough to read its id.
  brush = SendMessageW(dlg.m_hWnd, WM_CTLCOLORLISTBOX, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(combo));
  EXPECT_EQ(brush, reinterpret_cast<LRESULT>(GetStockObject(GRAY_BRUSH)));
  EXPECT_EQ(dlg.parentColours, "1004 1003 ");
  DeleteDC(dc);

  // Owner draw: the parent has no map entry, the button draws itself.
  DRAWITEMSTRUCT draw{};
  draw.CtlType = ODT_BUTTON;
  draw.CtlID = 1005;
  // The default handling finds the button through this handle, so it must be the attached window.
  draw.hwndItem = dlg.m_drawn.m_hWnd;
  EXPECT_EQ(SendMessageW(dlg.m_hWnd, WM_DRAWITEM, 1005, reinterpret_cast<LPARAM>(&draw)), TRUE);
  EXPECT_EQ(dlg.m_drawn.drawn, "draw1005 ");

  // A command reflected to the control is not seen by the parent's entry;
  // setting the text sends EN_CHANGE synchronously.
  dlg.m_edit.SetWindowText(u"abc");
  EXPECT_EQ(dlg.m_edit.changes, 1);
  EXPECT_EQ(dlg.parentEditChanges, 0);

  // Unlike the earlier made-up sender, this is the list's real handle, which lets the dialog find
  // m_list.
  NMHDR click{dlg.m_list.m_hWnd, 1006, static_cast<UINT>(NM_CLICK)};
  EXPECT_EQ(SendMessageW(dlg.m_hWnd, WM_NOTIFY, 1006, reinterpret_cast<LPARAM>(&click)), 3);
  EXPECT_EQ(dlg.m_list.clicks, 1);
  EXPECT_EQ(dlg.parentClicks, 0);

  dlg.DestroyWindow();
  // Cleared before the module is freed, so that the framework does not keep a handle to an
  // unloaded module.
  AfxSetResourceHandle(nullptr);
  FreeLibrary(m);
}

}  // namespace
