// CWnd: the object attached to a window. The process keeps one map from
// window handles to their objects; an attached window's procedure becomes
// AfxWndProc, which hands each message to the object's WindowProc and
// keeps the previous procedure as the default handling.
#include "mfc_internal.h"
#include "wm_window.h"

#include <memory>
#include <mutex>
#include <unordered_map>

namespace {

// Ties window handles to objects and carries each message from the window procedure to the right
// one. Objects that own a window sit in a map shared by all threads under this lock, while
// wrappers for other windows are kept per thread and dropped together. A creation hook attaches an
// object while its window is being made, so it sees early messages too. Unhandled messages go to
// the procedure the window had before, and the window's last message undoes the attachment.
std::mutex g_mapLock;
std::unordered_map<HWND, CWnd*>& PermanentMap() {
  // Allocated once and never freed, so window objects destroyed during program exit can still
  // reach the map.
  static auto* map = new std::unordered_map<HWND, CWnd*>();
  return *map;
}

// Temporary objects for windows no object owns; dropped when the thread idles.
thread_local std::unordered_map<HWND, std::unique_ptr<CWnd>> t_tempMap;

}  // namespace

namespace afx_detail {

// Points into a scope object on the stack of AfxWndProc, so it is valid only while that message is
// processed.
thread_local const MSG* t_current = nullptr;
thread_local CWnd* t_creating = nullptr;

// The creation hook: the object being made takes the new window over.
void AttachCreating(HWND hwnd) {
  CWnd* wnd = t_creating;
  // Both are cleared before attaching, so a window created from within the attachment is not taken
  // for this object as well.
  t_creating = nullptr;
  plat::wm::SetCreateHook(nullptr);
  if (wnd) wnd->SubclassWindow(hwnd);
}

CreatingScope::CreatingScope(CWnd* wnd) {
  t_creating = wnd;
  plat::wm::SetCreateHook(&AttachCreating);
}

CreatingScope::~CreatingScope() {
  // Needed when creation fails before the hook runs; otherwise the thread's next window would be
  // attached to this object.
  t_creating = nullptr;
  plat::wm::SetCreateHook(nullptr);
}

const MSG* CurrentMessage() { return t_current; }

CurrentMessageScope::CurrentMessageScope(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
    : previous_(t_current) {
  msg_.hwnd = hwnd;
  msg_.message = message;
  msg_.wParam = wParam;
  msg_.lParam = lParam;
  t_current = &msg_;
}

// Messages nest when a handler sends another one, so the outer message becomes current again.
CurrentMessageScope::~CurrentMessageScope() { t_current = previous_; }

CWnd* WndFromHandle(HWND hwnd) { return CWnd::FromHandle(hwnd); }
CWnd* WndFromLParam(LPARAM lParam) { return CWnd::FromHandle(reinterpret_cast<HWND>(lParam)); }

}  // namespace afx_detail

// These hold special insertion values instead of real windows, to be passed as the first argument
// of SetWindowPos.
const CWnd CWnd::wndTop(HWND_TOP);
const CWnd CWnd::wndBottom(HWND_BOTTOM);
const CWnd CWnd::wndTopMost(HWND_TOPMOST);
const CWnd CWnd::wndNoTopMost(HWND_NOTOPMOST);

CWnd::~CWnd() {
  if (m_hWnd && !m_bTemporary) {
    // An object that goes away before its window: the window keeps running
    // on its own procedure.
    HWND h = m_hWnd;
    // Putting the old procedure back also detaches; the call after it covers windows without one
    // and otherwise does nothing.
    if (m_pfnSuper && ::IsWindow(h)) UnsubclassWindow();
    Detach();
  }
}

CWnd* CWnd::FromHandlePermanent(HWND hwnd) {
  if (!hwnd) return nullptr;
  std::lock_guard<std::mutex> g(g_mapLock);
  auto it = PermanentMap().find(hwnd);
  return it == PermanentMap().end() ? nullptr : it->second;
}

CWnd* CWnd::FromHandle(HWND hwnd) {
  if (!hwnd) return nullptr;
  // An owning object takes precedence, so a wrapper is made only for a window without one.
  if (CWnd* w = FromHandlePermanent(hwnd)) return w;
  auto& slot = t_tempMap[hwnd];
  if (!slot) {
    slot = std::make_unique<CWnd>();
    slot->m_hWnd = hwnd;
    slot->m_bTemporary = true;
  }
  return slot.get();
}

void CWnd::DeleteTempMap() {
  // The handles are cleared before the wrappers are destroyed, so their destructors leave the
  // windows alone. Pointers obtained from FromHandle for such windows end here.
  for (auto& [h, w] : t_tempMap) w->m_hWnd = nullptr;
  t_tempMap.clear();
}

BOOL CWnd::Attach(HWND hwnd) {
  if (!hwnd || m_hWnd) return FALSE;
  {
    // The mutex is not recursive, so FromHandlePermanent must not be called while it is held.
    std::lock_guard<std::mutex> g(g_mapLock);
    auto [it, inserted] = PermanentMap().emplace(hwnd, this);
    // A window has at most one owning object; a second attachment fails and leaves this object
    // unchanged.
    if (!inserted) return FALSE;
  }
  m_hWnd = hwnd;
  // A temporary object made earlier for this window is no longer found.
  if (auto it = t_tempMap.find(hwnd); it != t_tempMap.end()) {
    it->second->m_hWnd = nullptr;
    t_tempMap.erase(it);
  }
  return TRUE;
}

HWND CWnd::Detach() {
  HWND h = m_hWnd;
  if (h) {
    std::lock_guard<std::mutex> g(g_mapLock);
    auto it = PermanentMap().find(h);
    // The entry is removed only if it names this object, so a wrapper cannot drop the owner's
    // registration.
    if (it != PermanentMap().end() && it->second == this) PermanentMap().erase(it);
  }
  m_hWnd = nullptr;
  return h;
}

BOOL CWnd::SubclassWindow(HWND hwnd) {
  if (!::IsWindow(hwnd) || !Attach(hwnd)) return FALSE;
  // Called once the handle is attached but before the procedure is replaced, so an override can
  // use the window while messages still go the old way.
  PreSubclassWindow();
  WNDPROC old = reinterpret_cast<WNDPROC>(
      ::SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&AfxWndProc)));
  // If the window already ran on AfxWndProc, storing that as the previous procedure would make
  // default handling call itself without end.
  if (old != &AfxWndProc) m_pfnSuper = old;
  return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
  if (!parent) return FALSE;
  HWND control = ::GetDlgItem(parent->m_hWnd, static_cast<int>(id));
  return control && SubclassWindow(control);
}

HWND CWnd::UnsubclassWindow() {
  // Must come before Detach, which clears the handle needed here.
  if (m_pfnSuper) ::SetWindowLongPtrW(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
  m_pfnSuper = nullptr;
  return Detach();
}

BOOL CWnd::CreateEx(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, const RECT& rect,
                    CWnd* parent, UINT id, LPVOID param) {
  HWND parentHwnd = parent ? parent->m_hWnd : nullptr;
  // For a child window the menu argument of CreateWindowExW carries the control id.
  HMENU menu = (style & WS_CHILD) ? reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)) : nullptr;
  HWND hwnd;
  {
    afx_detail::CreatingScope creating(this);
    hwnd = ::CreateWindowExW(exStyle, className, windowName, style, rect.left, rect.top, rect.right - rect.left,
                             rect.bottom - rect.top, parentHwnd, menu, AfxGetInstanceHandle(), param);
  }
  // The hook has set m_hWnd during creation, so a window that exists but was not attached counts
  // as a failure.
  return hwnd && m_hWnd == hwnd;
}

BOOL CWnd::DestroyWindow() {
  if (!m_hWnd) return FALSE;
  return ::DestroyWindow(m_hWnd);
}

CWnd* CWnd::GetDlgItem(int id) const { return FromHandle(::GetDlgItem(m_hWnd, id)); }
CWnd* CWnd::GetParent() const { return FromHandle(::GetParent(m_hWnd)); }
CWnd* CWnd::GetTopLevelParent() const { return FromHandle(::GetAncestor(m_hWnd, GA_ROOT)); }

void CWnd::GetWindowText(CString& text) const {
  int n = ::GetWindowTextLengthW(m_hWnd);
  // The buffer has n characters plus its terminator, which matches the n + 1 passed below.
  LPWSTR p = text.GetBuffer(n);
  int got = ::GetWindowTextW(m_hWnd, p, n + 1);
  // The text may have changed since it was measured, so the count actually copied sets the length.
  text.ReleaseBuffer(got);
}

int CWnd::GetDlgItemText(int id, CString& text) const {
  HWND item = ::GetDlgItem(m_hWnd, id);
  if (!item) {
    text.Empty();
    return 0;
  }
  FromHandle(item)->GetWindowText(text);
  return text.GetLength();
}

BOOL CWnd::SetWindowPos(const CWnd* after, int x, int y, int w, int h, UINT flags) {
  // A null object gives a null handle, which is HWND_TOP; pass SWP_NOZORDER to keep the order.
  return ::SetWindowPos(m_hWnd, after ? after->m_hWnd : nullptr, x, y, w, h, flags);
}

// A RECT is laid out as two points, so both corners are converted in one call.
void CWnd::ClientToScreen(LPRECT r) const { ::MapWindowPoints(m_hWnd, nullptr, reinterpret_cast<LPPOINT>(r), 2); }
void CWnd::ScreenToClient(LPRECT r) const { ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<LPPOINT>(r), 2); }

void CWnd::SetFont(CFont* font, BOOL redraw) {
  SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font ? font->m_hObject : nullptr), redraw);
}

CFont* CWnd::GetFont() const {
  // The font belongs to whoever set it; the wrapper only names it.
  thread_local CFont wrapper;
  // Lets go of the last font before it is replaced, so it is not deleted. The returned pointer is
  // shared by all windows of the thread and changes its font with the next call.
  wrapper.Detach();
  HFONT f = reinterpret_cast<HFONT>(SendMessage(WM_GETFONT));
  if (!f) return nullptr;
  wrapper.m_hObject = f;
  return &wrapper;
}

CWnd* CWnd::SetFocus() { return FromHandle(::SetFocus(m_hWnd)); }
CWnd* CWnd::GetFocus() { return FromHandle(::GetFocus()); }
CWnd* CWnd::SetCapture() { return FromHandle(::SetCapture(m_hWnd)); }

// Changes a style long; with `flags`, a frame change follows as SetWindowPos gives it.
static BOOL ModifyLong(HWND hwnd, int index, DWORD remove, DWORD add, UINT flags) {
  DWORD style = static_cast<DWORD>(::GetWindowLongW(hwnd, index));
  // Removal comes first, so a bit given in both ends up set: style 5 with 4 removed and 4 added is
  // 5 again, which the next line reports as unchanged.
  DWORD now = (style & ~remove) | add;
  if (now == style) return FALSE;
  ::SetWindowLongW(hwnd, index, static_cast<LONG>(now));
  // The added flags limit the call to what the caller asked for, such as SWP_FRAMECHANGED; size,
  // position, order and activation stay as they are.
  if (flags) ::SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, flags | SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  return TRUE;
}

BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT flags) { return ModifyLong(m_hWnd, GWL_STYLE, remove, add, flags); }

BOOL CWnd::ModifyStyleEx(DWORD remove, DWORD add, UINT flags) {
  return ModifyLong(m_hWnd, GWL_EXSTYLE, remove, add, flags);
}

CMenu* CMenu::FromHandle(HMENU menu) {
  if (!menu) return nullptr;
  // One wrapper per handle is kept for the life of the thread, so repeated calls return the same
  // pointer.
  thread_local std::unordered_map<HMENU, std::unique_ptr<CMenu>> menus;
  auto& slot = menus[menu];
  if (!slot) {
    slot = std::make_unique<CMenu>();
    slot->m_hMenu = menu;
  }
  return slot.get();
}

CMenu* CWnd::GetSystemMenu(BOOL revert) const { return CMenu::FromHandle(::GetSystemMenu(m_hWnd, revert)); }

int CWnd::MessageBox(LPCWSTR text, LPCWSTR caption, UINT type) {
  // Without a caption the application's name is used, or an empty title if there is none.
  if (!caption) caption = AfxGetApp() && AfxGetApp()->m_pszAppName ? AfxGetApp()->m_pszAppName : u"";
  return ::MessageBoxW(m_hWnd, text, caption, type);
}

void CWnd::CenterWindow(CWnd* alternateOwner) {
  RECT me, area;
  ::GetWindowRect(m_hWnd, &me);
  HWND around = alternateOwner ? alternateOwner->m_hWnd : ::GetWindow(m_hWnd, GW_OWNER);
  // A child is centred in its parent, whatever alternate owner was given.
  if (GetStyle() & WS_CHILD) around = ::GetParent(m_hWnd);
  if (around) {
    ::GetWindowRect(around, &area);
  } else {
    area = RECT{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
  }
  // Half the spare room goes on each side: a window 200 wide in an area from 100 to 900 starts at
  // 100 + (800 - 200) / 2 = 400. One larger than the area gets a negative offset and overlaps
  // evenly.
  POINT p{area.left + ((area.right - area.left) - (me.right - me.left)) / 2,
          area.top + ((area.bottom - area.top) - (me.bottom - me.top)) / 2};
  // A child's position is relative to its parent's client area, while the sums above are in screen
  // coordinates.
  if (GetStyle() & WS_CHILD) ::ScreenToClient(::GetParent(m_hWnd), &p);
  ::SetWindowPos(m_hWnd, nullptr, p.x, p.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// ---- Message processing ------------------------------------------------------------------------
LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (!OnWndMsg(message, wParam, lParam, &result)) result = DefWindowProc(message, wParam, lParam);
  return result;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (m_pfnSuper) return ::CallWindowProcW(m_pfnSuper, m_hWnd, message, wParam, lParam);
  return ::DefWindowProcW(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::Default() {
  const MSG* m = afx_detail::CurrentMessage();
  // The current message may belong to another window, whose arguments would be wrong here, so
  // nothing is done then.
  if (!m || m->hwnd != m_hWnd) return 0;
  return DefWindowProc(m->message, m->wParam, m->lParam);
}

LRESULT CALLBACK AfxWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  CWnd* wnd = CWnd::FromHandlePermanent(hwnd);
  // A window can still receive messages after its object has let go of it; these get the system's
  // handling.
  if (!wnd) return ::DefWindowProcW(hwnd, message, wParam, lParam);
  afx_detail::CurrentMessageScope scope(hwnd, message, wParam, lParam);
  LRESULT r = wnd->WindowProc(message, wParam, lParam);
  if (message == WM_NCDESTROY) {
    // WM_NCDESTROY is the last message a window gets. The object has handled it by now and gives
    // up the procedure and handle, so its destructor will not touch the dead window.
    wnd->m_pfnSuper = nullptr;
    wnd->Detach();
    CWinApp* app = AfxGetApp();
    if (app && app->m_pMainWnd == wnd) {
      // The main window closing ends the application's message loop.
      if (app->m_bInRun) ::PostQuitMessage(0);
      app->m_pMainWnd = nullptr;
    }
    // Comes last because an override may delete the object; nothing after it may use wnd.
    wnd->PostNcDestroy();
  }
  return r;
}
