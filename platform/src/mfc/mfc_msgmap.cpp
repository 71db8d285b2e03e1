// Message maps: finding the entry for a message, the command and
// notification routing of a window (a control's own reflected entries
// first, then the parent's), and the PreTranslateMessage walk.
#include "mfc_internal.h"

namespace {

// Routes a window message to a handler by searching a class's map and then the maps of its bases.
// Commands and notifications are offered first to the object of the control that sent them, then
// to the parent's map; other messages try the parent's map first and reach the child only if
// nothing there matched. Reflected entries, with which a control answers for itself, are searched
// apart from ordinary ones. A separate walk lets windows claim a message before it is dispatched.
bool IsCtlColor(UINT message) { return message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC; }

bool Matches(const AFX_MSGMAP_ENTRY& e, UINT message, WPARAM wParam, LPARAM lParam, bool reflected) {
  if (((e.nFlags & AfxEntryReflected) != 0) != reflected) return false;
  if (e.nFlags & AfxEntryRegistered) {
    // A registered message gets its number at run time, so the entry points to a variable; while
    // that is still 0 the entry matches nothing, not even message 0.
    if (!e.pMessage || *e.pMessage == 0 || *e.pMessage != message) return false;
  } else if (e.nMessage == AfxAnyCtlColor) {
    if (!IsCtlColor(message)) return false;
  } else if (e.nMessage != message) {
    return false;
  }
  UINT id;
  if (message == WM_COMMAND) {
    if (e.nCode != HIWORD(wParam)) return false;
    id = LOWORD(wParam);
  } else if (message == WM_NOTIFY) {
    const NMHDR* hdr = reinterpret_cast<const NMHDR*>(lParam);
    if (!hdr || e.nCode != hdr->code) return false;
    // WM_NOTIFY takes both code and id from the header, not from wParam.
    id = static_cast<UINT>(hdr->idFrom);
  } else {
    return true;
  }
  // A reflected entry belongs to the control itself, so its id is not compared. Otherwise the
  // range is inclusive: an entry for 100 to 105 takes 100 and 105 but not 106.
  return reflected || (id >= e.nID && id <= e.nLastID);
}

// Hands a notification to the object of the control it came from.
bool ReflectToChild(HWND child, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  // Only a permanently attached object can have a map of its own, so no temporary wrapper is made
  // here.
  CWnd* control = CWnd::FromHandlePermanent(child);
  if (!control) return false;
  LRESULT r = 0;
  if (!control->OnChildNotify(message, wParam, lParam, &r)) return false;
  if (result) *result = r;
  return true;
}

}  // namespace

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap() {
  // The single entry has a null handler, which is the mark that ends the search through a table.
  static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, 0, nullptr, nullptr}};
  static const AFX_MSGMAP map = {nullptr, entries};
  return &map;
}

bool CCmdTarget::DispatchMapEntry(UINT message, WPARAM wParam, LPARAM lParam, bool reflected, LRESULT* result) {
  // The search starts at the most derived class, so its entry wins over one for the same message
  // in a base.
  for (const AFX_MSGMAP* map = GetMessageMap(); map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
    for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e && e->pfn; ++e) {
      if (!Matches(*e, message, wParam, lParam, reflected)) continue;
      LRESULT r = e->pfn(this, message, wParam, lParam);
      // A reflected colour request answered without a brush stays with the parent.
      if (reflected && IsCtlColor(message) && r == 0) return false;
      if (result) *result = r;
      return true;
    }
  }
  return false;
}

namespace afx_detail {

HWND NotifyingChild(UINT message, WPARAM, LPARAM lParam, HWND parent) {
  switch (message) {
    case WM_COMMAND:
    case WM_HSCROLL:
    // The standard scroll bars of a window send a null lParam, so they yield no child and the
    // message stays with the window.
    case WM_VSCROLL: return reinterpret_cast<HWND>(lParam);
    case WM_NOTIFY: return lParam ? reinterpret_cast<const NMHDR*>(lParam)->hwndFrom : nullptr;
    case WM_DRAWITEM: {
      auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      return item && item->CtlType != ODT_MENU ? item->hwndItem : nullptr;
    }
    case WM_MEASUREITEM: {
      auto* item = reinterpret_cast<const MEASUREITEMSTRUCT*>(lParam);
      // The measure structure carries no window handle, only the control's id, so the child is
      // looked up in the parent.
      return item && item->CtlType != ODT_MENU ? ::GetDlgItem(parent, static_cast<int>(item->CtlID)) : nullptr;
    }
    default: return IsCtlColor(message) ? reinterpret_cast<HWND>(lParam) : nullptr;
  }
}

LRESULT CallEraseBkgnd(CCmdTarget* t, WPARAM wParam, BOOL (*call)(CCmdTarget*, CDC*)) {
  CDC dc;
  dc.Attach(reinterpret_cast<HDC>(wParam));
  BOOL r = call(t, &dc);
  // The context belongs to the sender of the message, so the wrapper lets go of it before it is
  // destroyed.
  dc.Detach();
  return r;
}

LRESULT CallCtlColor(CCmdTarget* t, UINT message, WPARAM wParam, LPARAM lParam,
                     HBRUSH (*call)(CCmdTarget*, CDC*, CWnd*, UINT)) {
  CDC dc;
  dc.Attach(reinterpret_cast<HDC>(wParam));
  // The difference turns the message into the control type a handler expects: WM_CTLCOLORSTATIC
  // (0x138) less WM_CTLCOLORMSGBOX (0x132) gives 6, CTLCOLOR_STATIC.
  HBRUSH b = call(t, &dc, CWnd::FromHandle(reinterpret_cast<HWND>(lParam)), message - WM_CTLCOLORMSGBOX);
  dc.Detach();
  return reinterpret_cast<LRESULT>(b);
}

LRESULT CallCtlColorReflect(CCmdTarget* t, UINT message, WPARAM wParam, HBRUSH (*call)(CCmdTarget*, CDC*, UINT)) {
  CDC dc;
  dc.Attach(reinterpret_cast<HDC>(wParam));
  HBRUSH b = call(t, &dc, message - WM_CTLCOLORMSGBOX);
  dc.Detach();
  return reinterpret_cast<LRESULT>(b);
}

}  // namespace afx_detail

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  LRESULT r = 0;
  BOOL handled = FALSE;
  if (message == WM_COMMAND) {
    handled = OnCommand(wParam, lParam);
  } else if (message == WM_NOTIFY) {
    handled = OnNotify(wParam, lParam, &r);
  } else if (DispatchMapEntry(message, wParam, lParam, false, &r)) {
    handled = TRUE;
  } else if (HWND child = afx_detail::NotifyingChild(message, wParam, lParam, m_hWnd)) {
    // Drawing, measuring, colour and scroll requests the parent does not
    // map go to the control's own object.
    handled = ReflectToChild(child, message, wParam, lParam, &r);
  }
  if (result) *result = r;
  return handled;
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  HWND control = reinterpret_cast<HWND>(lParam);
  // Menu and accelerator commands have a null lParam and so go straight to this window's map.
  if (control && ReflectToChild(control, WM_COMMAND, wParam, lParam, nullptr)) return TRUE;
  return DispatchMapEntry(WM_COMMAND, wParam, lParam, false, nullptr);
}

BOOL CWnd::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
  const NMHDR* hdr = reinterpret_cast<const NMHDR*>(lParam);
  if (!hdr) return FALSE;
  // A header naming this window itself is not reflected, since there is no child to hand it to.
  if (hdr->hwndFrom && hdr->hwndFrom != m_hWnd && ReflectToChild(hdr->hwndFrom, WM_NOTIFY, wParam, lParam, result))
    return TRUE;
  return DispatchMapEntry(WM_NOTIFY, wParam, lParam, false, result);
}

BOOL CWnd::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  return DispatchMapEntry(message, wParam, lParam, true, result);
}

BOOL CWnd::ReflectLastMsg(HWND child, LRESULT* result) {
  // The arguments come from the message being processed on this thread, so this works only inside
  // a handler; with no current message it returns FALSE.
  const MSG* m = afx_detail::CurrentMessage();
  return m && ReflectToChild(child, m->message, m->wParam, m->lParam, result);
}

void CWnd::OnDrawItem(int id, LPDRAWITEMSTRUCT item) {
  LRESULT r = 0;
  if (item && item->CtlType != ODT_MENU &&
      ReflectToChild(item->hwndItem, WM_DRAWITEM, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(item), &r))
    return;
  // Reached for menu items and for controls that do not draw themselves; the message goes on to
  // the previous window procedure.
  Default();
}

HBRUSH CWnd::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
  LRESULT r = 0;
  if (wnd && wnd->m_hWnd && dc &&
      ReflectToChild(wnd->m_hWnd, WM_CTLCOLORMSGBOX + ctlColor, reinterpret_cast<WPARAM>(dc->m_hDC),
                     reinterpret_cast<LPARAM>(wnd->m_hWnd), &r))
    return reinterpret_cast<HBRUSH>(r);
  return reinterpret_cast<HBRUSH>(Default());
}

// ---- Pre-translation -------------------------------------------------------------------------------
BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

BOOL CWnd::PreTranslateInput(MSG* msg) {
  bool key = msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST;
  bool mouse = msg->message >= WM_MOUSEFIRST && msg->message <= WM_MOUSELAST;
  // IsDialogMessage is asked about keyboard and mouse input only; timers, painting and the like
  // pass by it.
  if (!key && !mouse) return FALSE;
  return IsDialogMessage(msg);
}

BOOL CWnd::WalkPreTranslateTree(HWND stop, MSG* msg) {
  for (HWND h = msg->hwnd; h; h = ::GetParent(h)) {
    CWnd* w = FromHandlePermanent(h);
    if (w && w->PreTranslateMessage(msg)) return TRUE;
    // The test comes after the offer, so the stop window itself still gets its turn. With a null
    // stop the walk ends where no parent is left.
    if (h == stop) break;
  }
  return FALSE;
}

BOOL AfxPreTranslateMessage(MSG* msg) {
  if (CWinApp* app = AfxGetApp()) return app->PreTranslateMessage(msg);
  return CWnd::WalkPreTranslateTree(nullptr, msg);
}

BOOL afx_detail::AfxLoopFilter(HWND, MSG* msg) { return AfxPreTranslateMessage(msg); }
