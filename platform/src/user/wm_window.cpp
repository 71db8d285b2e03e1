// Windows: creation and destruction, the parent/child/owner tree, window
// longs, text, geometry, visibility, enabling, enumeration and search.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <unordered_map>

#include <plat/machine.h>

#include "gdi_surface.h"
#include "text_internal.h"
#include "wm_window.h"

namespace plat::wm {
namespace {

// Counts the size changes of every window of the process, so that GDI can
// tell a geometry read before a resize from one read after it.
std::atomic<uint64_t> g_sizeChanges{0};

// The map holds a reference to each window of this process, children and message-only windows
// included, while topLevel holds bare handles. A child is listed in its parent's children instead,
// and a message-only window in neither list. Both members are read and written under WmLock.
struct Table {
  std::unordered_map<HWND, WindowRef> windows;
  std::vector<HWND> topLevel;  // Z order, top first
};

// Allocated once and never freed, so lookups made while the process shuts down still find a live
// table.
Table& T() {
  static Table* t = new Table;
  return *t;
}

// In all three blocks (ASCII, Latin-1, basic Cyrillic) the small letter lies 32 above the capital,
// so 0x410 becomes 0x430. 0xD7 is the multiplication sign in the middle of the Latin-1 capitals
// and has no small form. Everything else comes back unchanged.
char16_t Lower(char16_t c) {
  if (c >= u'A' && c <= u'Z') return static_cast<char16_t>(c + 32);
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<char16_t>(c + 32);
  if (c >= 0x410 && c <= 0x42F) return static_cast<char16_t>(c + 32);
  return c;
}

// A handle that is not in the list leaves it as it is, so callers need not check first.
void RemoveFrom(std::vector<HWND>& v, HWND h) { v.erase(std::remove(v.begin(), v.end(), h), v.end()); }

// Inserts a top-level window at the top of its band (topmost windows above others).
void InsertTopLevel(HWND h, bool topmost) {
  // Removing the handle first keeps it in the list once, which lets the same function add a new
  // window and raise an existing one. The caller holds WmLock.
  auto& v = T().topLevel;
  RemoveFrom(v, h);
  if (topmost) {
    v.insert(v.begin(), h);
    return;
  }
  // Walks past the leading topmost windows: with A and B topmost and C not, D goes in as A, B, D,
  // C. A handle missing from the table also ends the walk.
  auto it = v.begin();
  while (it != v.end()) {
    auto w = T().windows.find(*it);
    if (w == T().windows.end() || !(w->second->exStyle & WS_EX_TOPMOST)) break;
    ++it;
  }
  v.insert(it, h);
}

// Returns the live list, not a copy, so WmLock must stay held for as long as the reference is
// used. A window whose parent has left the table falls back to the top-level list.
std::vector<HWND>& SiblingList(const WindowRef& w) {
  if (w->parent) {
    auto p = T().windows.find(w->parent);
    if (p != T().windows.end()) return p->second->children;
  }
  return T().topLevel;
}

// A window narrower than its own frame has a client width of 0, not a negative one. With 8 pixels
// of frame on each side, 100 wide gives 84 and 10 wide gives 0.
int ClientWidth(const WindowRef& w) {
  RECT in = WindowInsets(*w);
  return std::max<LONG>(0, (w->rect.right - w->rect.left) - in.left - in.right);
}
int ClientHeight(const WindowRef& w) {
  RECT in = WindowInsets(*w);
  return std::max<LONG>(0, (w->rect.bottom - w->rect.top) - in.top - in.bottom);
}

// "AnimateWindow <title> <time> ms <flags>", the flags by name.
void JournalAnimation(HWND hwnd, DWORD time, DWORD flags) {
  static const std::pair<DWORD, const char*> kNames[] = {
      {AW_HOR_POSITIVE, "AW_HOR_POSITIVE"}, {AW_HOR_NEGATIVE, "AW_HOR_NEGATIVE"},
      {AW_VER_POSITIVE, "AW_VER_POSITIVE"}, {AW_VER_NEGATIVE, "AW_VER_NEGATIVE"},
      {AW_CENTER, "AW_CENTER"},             {AW_HIDE, "AW_HIDE"},
      {AW_ACTIVATE, "AW_ACTIVATE"},         {AW_SLIDE, "AW_SLIDE"},
      {AW_BLEND, "AW_BLEND"},
  };
  std::string names;
  // Names are joined in table order, whatever order the caller combined them in: AW_BLEND with
  // AW_HIDE is written "AW_HIDE|AW_BLEND". Bits without a name are left out.
  for (const auto& [bit, name] : kNames)
    if (flags & bit) names += (names.empty() ? "" : "|") + std::string(name);
  if (names.empty()) names = "0";
  WindowRef w = Get(hwnd);
  std::u16string title;
  // If the window is gone the entry is still written, with an empty title.
  if (w) {
    WmGuard g(WmLock());
    title = w->text;
  }
  JournalAdd("window", "AnimateWindow \"" + Utf8(title) + "\" " + std::to_string(time) + " ms " + names);
}

}  // namespace

// The lock is recursive because functions holding it call others that take it again: IsDescendant
// calls Get, and ScreenWindowRect and ScreenClientRect call each other. Guards are closed before a
// window procedure runs, as a procedure may wait for another thread that needs the lock.
std::recursive_mutex& WmLock() {
  static std::recursive_mutex* m = new std::recursive_mutex;
  return *m;
}

// The returned reference keeps the Window object alive even after it has left the table. Code that
// has run a callback therefore calls Get again to learn whether the handle is still registered;
// holding the reference does not prove it.
WindowRef Get(HWND hwnd) {
  if (!hwnd) return nullptr;
  WmGuard g(WmLock());
  auto it = T().windows.find(hwnd);
  return it == T().windows.end() ? nullptr : it->second;
}

// The lookup for API entry points that must report a bad handle. The last error is touched only on
// failure, so a success leaves the caller's value standing.
WindowRef GetOrFail(HWND hwnd) {
  WindowRef w = Get(hwnd);
  if (!w) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return w;
}

// Scans the whole table, so children and message-only windows keep a class in use just as
// top-level ones do.
bool ClassInUse(const ClassRef& cls) {
  WmGuard g(WmLock());
  for (auto& [h, w] : T().windows)
    if (w->cls == cls) return true;
  return false;
}

// A null reference counts as not belonging to this thread.
bool IsOwnThread(const WindowRef& w) { return w && w->thread == CurrentThreadKey(); }

// Hands out a copy so that callers can run callbacks that create, destroy or reorder windows while
// they loop. Handles in the copy may have died meanwhile and need a Get before use.
std::vector<HWND> TopLevelWindows() {
  WmGuard g(WmLock());
  return T().topLevel;
}

// Covers children and message-only windows too, in no particular order, since it walks the hash
// map.
std::vector<HWND> ThreadWindows(ThreadKey thread) {
  WmGuard g(WmLock());
  std::vector<HWND> out;
  for (auto& [h, w] : T().windows)
    if (w->thread == thread) out.push_back(h);
  return out;
}

// Climbs from hwnd through the parent links. A window is not its own descendant, and owner links
// are not followed, so a dialog is no descendant of the window that owns it.
bool IsDescendant(HWND ancestor, HWND hwnd) {
  WmGuard g(WmLock());
  WindowRef w = Get(hwnd);
  while (w && w->parent) {
    if (w->parent == ancestor) return true;
    w = Get(w->parent);
  }
  return false;
}

// Lower maps one code unit to one code unit, so strings of different length can never be equal and
// are turned away first.
bool CaseInsensitiveEqual(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

// Orders by the lower-case code units, not by any language's rules. When one string is the start
// of the other the shorter comes first: "ab" against "ABC" gives -1.
int CompareNoCase(std::u16string_view a, std::u16string_view b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    char16_t x = Lower(a[i]), y = Lower(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool StartsWithNoCase(std::u16string_view text, std::u16string_view prefix) {
  return text.size() >= prefix.size() && CaseInsensitiveEqual(text.substr(0, prefix.size()), prefix);
}

// Only stores the text: no message is sent and nothing is repainted here. A top-level window is
// registered again so that its published title follows, and that is done after the lock is
// released.
void StoreText(HWND hwnd, std::u16string_view text) {
  WindowRef w = Get(hwnd);
  if (!w) return;
  bool top;
  {
    WmGuard g(WmLock());
    w->text.assign(text);
    top = !w->parent && !w->messageOnly;
  }
  if (top) RemoteRegister(hwnd);
}

RECT FrameInsets(DWORD style, DWORD exStyle) {
  // The frame kinds exclude one another and the first match wins, while the client and static
  // edges are added on top. WS_CAPTION contains the WS_DLGFRAME bit, so a captioned window without
  // a sizing frame gets the dialog frame's width.
  int b = 0;
  if (style & WS_THICKFRAME)
    b = GetSystemMetrics(SM_CXFRAME) + GetSystemMetrics(SM_CXPADDEDBORDER);
  else if ((style & WS_DLGFRAME) || (exStyle & WS_EX_DLGMODALFRAME))
    b = GetSystemMetrics(SM_CXDLGFRAME);
  else if (style & WS_BORDER)
    b = GetSystemMetrics(SM_CXBORDER);
  if (exStyle & WS_EX_CLIENTEDGE) b += GetSystemMetrics(SM_CXEDGE);
  if (exStyle & WS_EX_STATICEDGE) b += GetSystemMetrics(SM_CXBORDER);
  RECT r{b, b, b, b};
  // WS_CAPTION is two bits, so the whole mask is compared; WS_BORDER or WS_DLGFRAME alone gives no
  // caption. At 96 dots per inch a captioned window with a sizing frame has b = 4 + 4 = 8 and a
  // top of 8 + 23 = 31.
  if ((style & WS_CAPTION) == WS_CAPTION)
    r.top += (exStyle & WS_EX_TOOLWINDOW) ? GetSystemMetrics(SM_CYSMCAPTION) : GetSystemMetrics(SM_CYCAPTION);
  return r;
}

// The frame plus the scroll bars that are showing, which is what separates the window rectangle
// from the client rectangle. A sizable captioned window with a vertical bar has insets of 8, 31,
// 25 and 8 (left, top, right, bottom) at 96 dots per inch.
RECT WindowInsets(const Window& w) {
  WmGuard g(WmLock());
  RECT r = FrameInsets(w.style, w.exStyle);
  // A mirrored window has its vertical bar on the left.
  if (w.vbar.shown) ((w.exStyle & WS_EX_LAYOUTRTL) ? r.left : r.right) += GetSystemMetrics(SM_CXVSCROLL);
  if (w.hbar.shown) r.bottom += GetSystemMetrics(SM_CYHSCROLL);
  return r;
}

// An unknown handle gives zero insets and leaves the last error alone.
RECT WindowInsets(HWND hwnd) {
  WindowRef w = Get(hwnd);
  return w ? WindowInsets(*w) : RECT{0, 0, 0, 0};
}

// SB_HORZ selects the horizontal bar and any other value the vertical one, here and in
// FrameScrollBar.
void SetFrameScrollBar(HWND hwnd, int bar, const ScrollBarState& state) {
  WindowRef w = Get(hwnd);
  if (!w) return;
  {
    WmGuard g(WmLock());
    ScrollBarState& now = bar == SB_HORZ ? w->hbar : w->vbar;
    // An update that changes nothing ends here, so a program that sets the same range over and
    // over causes no repainting.
    if (now.shown == state.shown && now.min == state.min && now.max == state.max && now.page == state.page &&
        now.pos == state.pos)
      return;
    now = state;
  }
  // The whole window is invalidated, because showing or hiding a bar changes WindowInsets and with
  // it the client area.
  InvalidateRect(hwnd, nullptr, TRUE);
}

// Returns a copy taken under the lock; an unknown handle gives a default state.
ScrollBarState FrameScrollBar(HWND hwnd, int bar) {
  WindowRef w = Get(hwnd);
  if (!w) return {};
  WmGuard g(WmLock());
  return bar == SB_HORZ ? w->hbar : w->vbar;
}

// The buttons are as long as the bar is thick (SM_CYVSCROLL / SM_CXHSCROLL),
// the thumb's length is the page's share of the track between them, never
// less than half SM_CYVTHUMB / SM_CXHTHUMB, and none where it cannot fit.
ScrollBarParts ScrollBarLayout(int length, bool horizontal, const ScrollBarState& s) {
  // For length 200, range 0 to 99, page 10 and position 45 at 96 dots per inch: buttons 17, track
  // 166, thumb MulDiv(166, 10, 100) = 17, and a start of 17 + MulDiv(149, 45, 90) = 92. The early
  // returns leave the thumb fields at their defaults.
  ScrollBarParts p;
  // A bar too short for two full buttons is split between them: length 20 gives 10 each and no
  // track.
  p.button = std::max(0, std::min(GetSystemMetrics(horizontal ? SM_CXHSCROLL : SM_CYVSCROLL), length / 2));
  // Both ends count, so 0 to 99 is a range of 100.
  const int range = s.max - s.min + 1;
  // A page that covers the whole range leaves nowhere to scroll and disables the bar. A page of 0
  // or less means that no page size is set.
  p.enabled = s.max > s.min && (s.page <= 0 || range > s.page);
  const int track = length - 2 * p.button;
  if (!p.enabled || track <= 0) return p;
  const int metric = GetSystemMetrics(horizontal ? SM_CXHTHUMB : SM_CYVTHUMB);
  int thumb = s.page > 0 ? MulDiv(track, s.page, range) : metric;
  thumb = std::max(thumb, metric / 2);
  if (thumb > track) return p;
  // With a page set, the last position is the one that brings the final page into view: range 100
  // and page 10 leave 90 steps. Without one the position can go all the way to max.
  const int steps = s.page > 0 ? range - s.page : s.max - s.min;
  // A stored position past the last step is drawn at the end: with min 0 and 90 steps, 95 is
  // treated as 90. This keeps the thumb inside the track.
  const int pos = std::clamp(s.pos, s.min, s.min + std::max(0, steps));
  p.thumbStart = p.button + (steps > 0 ? MulDiv(track - thumb, pos - s.min, steps) : 0);
  p.thumbLength = thumb;
  return p;
}

// A top-level rect is already in screen coordinates, while a child's is relative to its parent's
// client area. The function goes up the tree by calling ScreenClientRect, which calls back here
// for the parent. If the parent is gone the stored rect is returned as it is.
RECT ScreenWindowRect(const WindowRef& w) {
  WmGuard g(WmLock());
  if (!w->parent) return w->rect;
  WindowRef p = Get(w->parent);
  if (!p) return w->rect;
  RECT pc = ScreenClientRect(p);
  RECT r;
  // In a mirrored parent x runs leftwards from the right edge, so the two sides change places. A
  // child at 10 to 60 in a client area of 100 to 500 covers 440 to 490 on the screen.
  if (p->exStyle & WS_EX_LAYOUTRTL) {
    r.left = pc.right - w->rect.right;
    r.right = pc.right - w->rect.left;
  } else {
    r.left = pc.left + w->rect.left;
    r.right = pc.left + w->rect.right;
  }
  r.top = pc.top + w->rect.top;
  r.bottom = pc.top + w->rect.bottom;
  return r;
}

RECT ScreenClientRect(const WindowRef& w) {
  WmGuard g(WmLock());
  RECT r = ScreenWindowRect(w);
  RECT in = WindowInsets(*w);
  r.left += in.left;
  r.top += in.top;
  r.right -= in.right;
  r.bottom -= in.bottom;
  // When the insets exceed the window the rectangle collapses to an empty one; an inverted one
  // would give negative client sizes.
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

// Calls the procedure directly on the current thread. The pointer is copied under the lock and
// called after it is released, so the procedure may change itself or destroy the window. The
// caller's reference keeps the Window object alive until the call returns. A window without a
// procedure answers 0.
LRESULT CallProc(const WindowRef& w, UINT msg, WPARAM wParam, LPARAM lParam) {
  WNDPROC proc;
  {
    WmGuard g(WmLock());
    proc = w->proc;
  }
  if (!proc) return 0;
  return proc(w->hwnd, msg, wParam, lParam);
}

// A window without a parent reports to its owner, and one with neither stays silent. Only the low
// 16 bits of the id fit beside the code: id 5 with code 0x0300 gives a wParam of 0x03000005.
void NotifyParent(HWND control, UINT code) {
  WindowRef w = Get(control);
  if (!w) return;
  HWND parent;
  LONG_PTR id;
  {
    WmGuard g(WmLock());
    parent = w->parent ? w->parent : w->owner;
    id = w->id;
  }
  if (parent) SendMessageW(parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), code), reinterpret_cast<LPARAM>(control));
}

// Fills in the three header fields itself, so callers need set only what follows the header.
// Returns the receiver's answer, or 0 when there is nobody to tell.
LRESULT NotifyParentHdr(HWND control, NMHDR* header, UINT code) {
  WindowRef w = Get(control);
  if (!w) return 0;
  HWND parent;
  {
    WmGuard g(WmLock());
    parent = w->parent ? w->parent : w->owner;
    header->idFrom = static_cast<UINT_PTR>(w->id);
  }
  header->hwndFrom = control;
  header->code = code;
  if (!parent) return 0;
  return SendMessageW(parent, WM_NOTIFY, header->idFrom, reinterpret_cast<LPARAM>(header));
}

// Destroys one window and its subtree: WM_DESTROY top-down, WM_NCDESTROY bottom-up.
static void SendDestroyMessages(HWND hwnd) {
  WindowRef w = Get(hwnd);
  if (!w) return;
  CallProc(w, WM_DESTROY, 0, 0);
  // The list is read after WM_DESTROY, so children that the handler destroyed itself are not
  // visited. It is a copy because the children's handlers can change the list during the loop.
  std::vector<HWND> kids;
  {
    WmGuard g(WmLock());
    kids = w->children;
  }
  for (HWND k : kids) SendDestroyMessages(k);
}

// The second pass of DestroyWindow. Children finish before their parent, and each window stays in
// the table until its own WM_NCDESTROY has returned, so the handler can still use the handle.
static void FinishDestroy(HWND hwnd) {
  WindowRef w = Get(hwnd);
  if (!w) return;
  std::vector<HWND> kids;
  {
    WmGuard g(WmLock());
    kids = w->children;
  }
  for (HWND k : kids) FinishDestroy(k);
  CallProc(w, WM_NCDESTROY, 0, 0);
  // Input state, timers and queued messages are dropped after the last message, which also catches
  // whatever the WM_NCDESTROY handler has just added.
  ForgetWindowInput(hwnd);
  KillWindowTimers(w->thread, hwnd);
  PurgeWindowMessages(w->thread, hwnd);
  bool paint;
  bool top;
  HMENU sysMenu;
  {
    WmGuard g(WmLock());
    // The pending paint is taken back under the lock and reported once below, so that the thread's
    // count of windows to paint loses this one.
    paint = w->needPaint;
    w->needPaint = false;
    top = !w->parent && !w->messageOnly;
    // The children were finished first, so the parent is still in the table here and the handle is
    // removed from its live list.
    RemoveFrom(SiblingList(w), hwnd);
    T().windows.erase(hwnd);
    // The menu handle is moved out of the window under the lock and destroyed after it, so nobody
    // can find the menu through the window while it is being freed.
    sysMenu = w->sysMenu;
    w->sysMenu = nullptr;
    w->props.clear();
  }
  if (paint) PaintStateChanged(w->thread, -1);
  if (sysMenu) DestroyMenuTree(sysMenu);
  if (top) RemoteUnregister(hwnd);
  // A window without a parent may have had a buffer of its own.
  if (!w->parent) gdi::DropWindowSurface(hwnd);
}

}  // namespace plat::wm

namespace plat {

bool WindowGeometryOf(HWND hwnd, gdi::WindowGeometry* g) {
  using namespace plat::wm;
  WindowRef w = GetOrFail(hwnd);
  if (!w) return false;
  // One lock spans all the reads, so the rectangles and the size serial describe the same moment.
  // SetWindowPos changes both under the same lock.
  WmGuard guard(WmLock());
  WindowRef root = w;
  // Climbs to the top of the parent chain, as a child draws into the buffer of its root.
  while (root->parent) {
    WindowRef p = Get(root->parent);
    if (!p) break;
    root = p;
  }
  g->root = root->hwnd;
  g->rootWindow = ScreenWindowRect(root);
  g->windowRect = ScreenWindowRect(w);
  // The serial comes from the root because the buffer has the root's size; a child's own resize
  // does not show in it.
  g->sizeSerial = root->sizeSerial;
  const RECT client = ScreenClientRect(w);
  g->clientSize = SIZE{client.right - client.left, client.bottom - client.top};
  g->rtl = (w->exStyle & WS_EX_LAYOUTRTL) != 0;
  // A mirrored window's client x grows leftwards from its right edge; the
  // area starts at the client rectangle's left either way.
  g->clientOrigin = POINT{client.left, client.top};
  return true;
}

}  // namespace plat

using namespace plat::wm;

extern "C" {

// Checks the arguments, builds the Window, enters it in the table and only then sends WM_NCCREATE,
// WM_CREATE, WM_SIZE and WM_MOVE. Any of these handlers may destroy the window, which is why the
// handle is looked up again along the way.
HWND WINAPI CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y,
                            int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  RegisterSystemClasses();
  ClassRef cls = FindClass(className, instance);
  if (!cls) {
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return nullptr;
  }
  // HWND_MESSAGE is a marker and not a window in the table, so it is replaced by null before the
  // parent lookup.
  bool messageOnly = parent == HWND_MESSAGE;
  if (messageOnly) parent = nullptr;
  WindowRef parentWnd;
  if (parent) {
    parentWnd = Get(parent);
    if (!parentWnd) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
  }
  if ((style & WS_CHILD) && !parentWnd && !messageOnly) {
    SetLastError(ERROR_TLW_WITH_WSCHILD);
    return nullptr;
  }
  auto w = std::make_shared<Window>();
  w->cls = cls;
  w->thread = plat::CurrentThreadKey();
  w->proc = cls->proc;
  w->instance = instance;
  // The class's extra bytes start as zero; a negative count is treated as none.
  w->extra.assign(static_cast<size_t>(std::max(0, cls->wndExtra)), 0);
  w->messageOnly = messageOnly;
  bool child = (style & WS_CHILD) != 0;
  if (!child && !(style & WS_POPUP)) {
    style |= WS_CLIPSIBLINGS | WS_CAPTION;  // overlapped windows always have a caption
    exStyle |= WS_EX_WINDOWEDGE;
  }
  if (child) {
    w->parent = parent;
    // For a child the menu argument carries the control id, which GetDlgItem and the parent
    // notifications use later.
    w->id = reinterpret_cast<LONG_PTR>(menu);
    if ((parentWnd->exStyle & WS_EX_LAYOUTRTL) && !(parentWnd->exStyle & WS_EX_NOINHERITLAYOUT))
      exStyle |= WS_EX_LAYOUTRTL;
  } else {
    w->id = reinterpret_cast<LONG_PTR>(menu);
    // The owner is always a root: a control passed as parent of a popup is replaced by the
    // top-level window it sits in.
    if (parentWnd) w->owner = GetAncestor(parent, GA_ROOT);
  }
  bool overlapped = !child && !(style & WS_POPUP);
  // A default x decides y as well for an overlapped window: x default with y 50 gives 100, 100. A
  // popup or child keeps the y it was given and lands at 0, 50.
  if (x == CW_USEDEFAULT) {
    x = overlapped ? 100 : 0;
    if (y == CW_USEDEFAULT || overlapped) y = overlapped ? 100 : 0;
  }
  // A default width replaces the height too, whatever the caller passed for it.
  if (width == CW_USEDEFAULT) {
    width = overlapped ? 960 : 0;
    height = overlapped ? 540 : 0;
  }
  // The visible bit is held back until the end, so the creation messages arrive while the window
  // is hidden and ShowWindow later sees a real change from hidden to shown.
  w->style = style & ~WS_VISIBLE;
  w->exStyle = exStyle;
  w->rect = RECT{x, y, x + std::max(0, width), y + std::max(0, height)};
  w->sizeSerial = ++g_sizeChanges;
  // A name that is an ordinal is not a pointer to text and must not be read as a string; the
  // window then starts with empty text.
  w->text = windowName && !IS_INTRESOURCE(windowName) ? windowName : u"";
  if (w->style & WS_SYSMENU) w->sysMenu = CreateSystemMenu(w->style);
  HWND hwnd = AllocateHwnd();
  w->hwnd = hwnd;
  {
    WmGuard g(WmLock());
    // The window has to be in the table before the first message, because its procedure will call
    // functions that look the handle up.
    T().windows[hwnd] = w;
    if (child)
      parentWnd->children.push_back(hwnd);  // bottom of the Z order: tab order is creation order
    else if (!messageOnly)
      InsertTopLevel(hwnd, (exStyle & WS_EX_TOPMOST) != 0);
  }
  QueueOf(w->thread, true);

  // Carries the position and size after the defaults were resolved, but the style with WS_VISIBLE
  // as the caller asked for it. Its string pointers are the caller's own.
  CREATESTRUCTW cs{};
  cs.lpCreateParams = param;
  cs.hInstance = instance;
  cs.hMenu = menu;
  cs.hwndParent = parent;
  cs.cx = width;
  cs.cy = height;
  cs.x = x;
  cs.y = y;
  cs.style = static_cast<LONG>(style);
  cs.lpszName = windowName;
  cs.lpszClass = className;
  cs.dwExStyle = exStyle;
  RunCreateHook(hwnd);
  // Creation fails when the handler answers 0 or destroys the window. The second lookup avoids
  // destroying a window that is already gone.
  if (!CallProc(w, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs)) || !Get(hwnd)) {
    if (Get(hwnd)) DestroyWindow(hwnd);
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return nullptr;
  }
  // Here only -1 means failure; any other answer, 0 included, lets creation go on.
  if (CallProc(w, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1 || !Get(hwnd)) {
    if (Get(hwnd)) DestroyWindow(hwnd);
    return nullptr;
  }
  {
    // Computed from the stored rect, not from the arguments, as the WM_CREATE handler may have
    // resized the window. A plain captioned window of 960 by 540 at 100, 100 reports a client size
    // of 954 by 511 at 103, 126, with a 3 pixel frame and a 23 pixel caption.
    RECT in = WindowInsets(*w);
    int cw = std::max<LONG>(0, (w->rect.right - w->rect.left) - in.left - in.right);
    int ch = std::max<LONG>(0, (w->rect.bottom - w->rect.top) - in.top - in.bottom);
    CallProc(w, WM_SIZE, SIZE_RESTORED, MAKELPARAM(cw, ch));
    CallProc(w, WM_MOVE, 0, MAKELPARAM(w->rect.left + in.left, w->rect.top + in.top));
  }
  if (child && !(exStyle & WS_EX_NOPARENTNOTIFY))
    SendMessageW(parent, WM_PARENTNOTIFY, MAKEWPARAM(WM_CREATE, static_cast<WORD>(w->id)), reinterpret_cast<LPARAM>(hwnd));
  if (!child && !messageOnly) RemoteRegister(hwnd);
  if ((style & WS_VISIBLE) && Get(hwnd)) ShowWindow(hwnd, SW_SHOW);
  // The notifications and ShowWindow can run code that destroys the window, so the handle is
  // returned only if it still exists.
  return Get(hwnd) ? hwnd : nullptr;
}

// Only the thread that created a window may destroy it. Owned windows go first, then the parent is
// told, the window is hidden, activation moves on, and the two passes SendDestroyMessages and
// FinishDestroy take the subtree apart.
BOOL WINAPI DestroyWindow(HWND hwnd) {
  WindowRef w = GetOrFail(hwnd);
  if (!w) return FALSE;
  if (!IsOwnThread(w)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  {
    WmGuard g(WmLock());
    // A handler that calls DestroyWindow again for the same window gets TRUE at once, and the
    // teardown is not started twice.
    if (w->destroying) return TRUE;
    w->destroying = true;
  }
  // Owned windows go first.
  for (HWND h : TopLevelWindows()) {
    // The loop runs over a copy of the top-level list, so windows destroyed in an earlier round
    // simply fail this lookup.
    WindowRef o = Get(h);
    if (o && o->owner == hwnd && h != hwnd) DestroyWindow(h);
  }
  bool child;
  HWND parent;
  LONG_PTR id;
  DWORD exStyle;
  {
    // Read after the owned windows are gone, since their handlers may have changed the parent or
    // the styles.
    WmGuard g(WmLock());
    child = w->parent != nullptr;
    parent = w->parent;
    id = w->id;
    exStyle = w->exStyle;
  }
  if (child && !(exStyle & WS_EX_NOPARENTNOTIFY))
    SendMessageW(parent, WM_PARENTNOTIFY, MAKEWPARAM(WM_DESTROY, static_cast<WORD>(id)), reinterpret_cast<LPARAM>(hwnd));
  // Hiding goes through SetWindowPos so that pending paints are dropped, the position messages are
  // sent and the published visibility is updated while the window still exists.
  if (IsWindowVisible(hwnd))
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                 SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  if (!child && GetActiveWindow() == hwnd) ActivateOtherWindow(hwnd);
  // The whole subtree gets WM_DESTROY before any window of it leaves the table, so a parent's
  // handler can still read its controls.
  SendDestroyMessages(hwnd);
  FinishDestroy(hwnd);
  return TRUE;
}

BOOL WINAPI IsWindow(HWND hwnd) {
  if (Get(hwnd)) return TRUE;
  if (!hwnd) return FALSE;
  RemoteWindow r;
  return RemoteLookup(hwnd, &r) ? TRUE : FALSE;
}

// The style decides which link is reported: the parent for a child, the owner for a popup, and
// null for an overlapped window even if it has an owner. GWLP_HWNDPARENT in GetWindowLongPtrW
// reports the links without looking at the style.
HWND WINAPI GetParent(HWND hwnd) {
  WindowRef w = GetOrFail(hwnd);
  if (!w) return nullptr;
  WmGuard g(WmLock());
  if (w->style & WS_CHILD) return w->parent;
  if (w->style & WS_POPUP) return w->owner;
  return nullptr;
}

// Returns the previous parent, so null means either a failure or a window that was top-level
// before.
HWND WINAPI SetParent(HWND child, HWND newParent) {
  WindowRef w = GetOrFail(child);
  if (!w) return nullptr;
  WindowRef p;
  if (newParent) {
    p = GetOrFail(newParent);
    if (!p) return nullptr;
  }
  HWND old;
  bool wasTop;
  {
    WmGuard g(WmLock());
    old = w->parent;
    wasTop = !w->parent;
    // Must come before the parent link changes: SiblingList reads that link to find the list the
    // window is leaving.
    RemoveFrom(SiblingList(w), child);
    w->parent = newParent;
    if (p) {
      // The window enters at the top of its new siblings, whereas CreateWindowExW appends at the
      // bottom.
      p->children.insert(p->children.begin(), child);
      w->style |= WS_CHILD;
      w->style &= ~WS_POPUP;
    } else {
      InsertTopLevel(child, (w->exStyle & WS_EX_TOPMOST) != 0);
      w->style &= ~WS_CHILD;
    }
    // A window that becomes a child is withdrawn from the top-level windows other processes see,
    // and one that becomes top-level is announced.
    if (wasTop && p) RemoteUnregister(child);
    if (!p) RemoteRegister(child);
  }
  // A window that is no longer a root draws into its new root's buffer: its
  // own is given back.
  if (wasTop && p) plat::gdi::DropWindowSurface(child);
  return old;
}

HWND WINAPI GetWindow(HWND hwnd, UINT cmd) {
  WindowRef w = GetOrFail(hwnd);
  if (!w) return nullptr;
  WmGuard g(WmLock());
  // The lock stays held to the end because sib and it point into the live list.
  auto& sib = SiblingList(w);
  auto it = std::find(sib.begin(), sib.end(), hwnd);
  switch (cmd) {
    case GW_HWNDFIRST: return sib.empty() ? nullptr : sib.front();
    case GW_HWNDLAST: return sib.empty() ? nullptr : sib.back();
    case GW_HWNDNEXT: return (it == sib.end() || it + 1 == sib.end()) ? nullptr : *(it + 1);
    case GW_HWNDPREV: return (it == sib.end() || it == sib.begin()) ? nullptr : *(it - 1);
    case GW_OWNER: return w->owner;
    case GW_CHILD: return w->children.empty() ? nullptr : w->children.front();
    // Returns the highest owned window that is both visible and enabled, or null when there is
    // none.
    case GW_ENABLEDPOPUP: {
      for (HWND h : T().topLevel) {
        WindowRef o = Get(h);
        if (o && o->owner == hwnd && (o->style & WS_VISIBLE) && !(o->style & WS_DISABLED)) return h;
      }
      return nullptr;
    }
    default: SetLastError(ERROR_INVALID_GW_COMMAND); return nullptr;
  }
}

HWND WINAPI GetAncestor(HWND hwnd, UINT flags) {
  WindowRef w = GetOrFail(hwnd);
  if (!w) return nullptr;
  WmGuard g(WmLock());
  switch (flags) {
    case GA_PARENT: return w->parent ? w->parent : GetDesktopWindow();
    case GA_ROOT:
    case GA_ROOTOWNER: {
      // For a button in a dialog owned by a main window, GA_ROOT stops at the dialog by following
      // parents, and GA_ROOTOWNER goes on through the owner link to the main window. A link to a
      // missing window ends the climb at the last one found.
      WindowRef r = w;
      while (r->parent) {
        WindowRef p = Get(r->parent);
        if (!p) break;
        r = p;
      }
      if (flags == GA_ROOTOWNER) {
        while (r->owner) {
          WindowRef o = Get(r->owner);
          if (!o) break;
          r = o;
        }
      }
      return r->hwnd;
    }
    default: return nullptr;
  }
}

// Without a window it returns the first top-level one, otherwise the first child; both lists run
// from the top of the Z order down.
HWND WINAPI GetTopWindow(HWND hwnd) {
  if (!hwnd) {
    auto v = TopLevelWindows();
    return v.empty() ? nullptr : v.front();
  }
  return GetWindow(hwnd, GW_CHILD);
}

// The desktop is a fixed pseudo window that parents every top-level window.
HWND WINAPI GetDesktopWindow(void) { return reinterpret_cast<HWND>(static_cast<uintptr_t>(0x10010)); }

BOOL WINAPI IsChild(HWND parent, HWND hwnd) { return IsDescendant(parent, hwnd) ? TRUE : FALSE; }

// Windows of this process are answered from the table and others from what their process has
// published. On failure *processId is left untouched.
DWORD WINAPI GetWindowThreadProcessId(HWND hwnd, LPDWORD processId) {
  WindowRef w = Get(hwnd);
  if (w) {
    if (processId) *processId = static_cast<DWORD>(getpid());
    return static_cast<DWORD>(w->thread);
  }
  RemoteWindow r;
  if (RemoteLookup(hwnd, &r)) {
    if (processId) *processId = r.pid;
    return r.tid;
  }
  SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return 0;
}

LONG_PTR WINAPI GetWindowLongPtrW(HWND hwnd, int index) {
  WindowRef w = GetOrFail(hwnd);
  if (!w) return 0;
  WmGuard g(WmLock());
  // Indexes from 0 up are byte offsets into the extra bytes, and negative ones name fixed slots.
  if (index >= 0) {
    // With 8-byte LONG_PTRs and 12 extra bytes, index 4 still reads a full value, index 8 only a
    // LONG, and index 9 fails.
    if (static_cast<size_t>(index) + sizeof(LONG_PTR) > w->extra.size()) {
      // A LONG-sized slot at the end of the extra bytes may still be read.
      if (static_cast<size_t>(index) + sizeof(LONG) <= w->extra.size()) {
        LONG v;
        memcpy(&v, w->extra.data() + index, sizeof v);
        return v;
      }
      SetLastError(ERROR_INVALID_INDEX);
      return 0;
    }
    // Copied with memcpy because the offset need not be aligned for a LONG_PTR.
    LONG_PTR v;
    memcpy(&v, w->extra.data() + index, sizeof v);
    return v;
  }
  switch (index) {
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_HINSTANCE: return reinterpret_cast<LONG_PTR>(w->instance);
    case GWLP_HWNDPARENT: return reinterpret_cast<LONG_PTR>(w->parent ? w->parent : w->owner);
    case GWLP_ID: return w->id;
    // Passing through LONG sign-extends the value, so a style with WS_POPUP comes back negative in
    // a 64-bit result.
    case GWL_STYLE: return static_cast<LONG>(w->style);
    case GWL_EXSTYLE: return static_cast<LONG>(w->exStyle);
    case GWLP_USERDATA: return w->userData;
    default: SetLastError(ERROR_INVALID_INDEX); return 0;
  }
}

// The two style slots take a path of their own with messages before and after the change. All
// other slots are swapped under one lock and return the previous value, and a success clears the
// last error so that a previous 0 can be told from a failure.
LONG_PTR WINAPI SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value) {
  WindowRef w = GetOrFail(hwnd);
  if (!w) return 0;
  if (index == GWL_STYLE || index == GWL_EXSTYLE) {
    STYLESTRUCT ss;
    {
      WmGuard g(WmLock());
      ss.styleOld = index == GWL_STYLE ? w->style : w->exStyle;
    }
    ss.styleNew = static_cast<DWORD>(value);
    if (index == GWL_STYLE) {
      // The visible bit set through the style changes visibility without messages.
      CallProc(w, WM_STYLECHANGING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&ss));
    } else {
      CallProc(w, WM_STYLECHANGING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&ss));
    }
    bool visChange;
    {
      // The handler of WM_STYLECHANGING may have edited styleNew, and it is the edited value that
      // gets stored.
      WmGuard g(WmLock());
      if (index == GWL_STYLE) {
        // The XOR leaves only the bits that differ, so a WS_VISIBLE that stays the same causes
        // neither painting nor validating.
        visChange = ((w->style ^ ss.styleNew) & WS_VISIBLE) != 0;
        w->style = ss.styleNew;
      } else {
        visChange = false;
        w->exStyle = ss.styleNew;
      }
    }
    if (visChange) {
      if (ss.styleNew & WS_VISIBLE)
        InvalidateTree(hwnd, true);
      else
        ValidateTree(hwnd);
    }
    CallProc(w, WM_STYLECHANGED, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&ss));
    return static_cast<LONG>(ss.styleOld);
  }
  WmGuard g(WmLock());
  LONG_PTR old = 0;
  if (index >= 0) {
    if (static_cast<size_t>(index) + sizeof(LONG_PTR) > w->extra.size()) {
      if (static_cast<size_t>(index) + sizeof(LONG) <= w->extra.size()) {
        // The short slot at the end takes the low 32 bits of the value; writing a full LONG_PTR
        // would run past the extra bytes.
        LONG o, v = static_cast<LONG>(value);
        memcpy(&o, w->extra.data() + index, sizeof o);
        memcpy(w->extra.data() + index, &v, sizeof v);
        SetLastError(0);
        return o;
      }
      SetLastError(ERROR_INVALID_INDEX);
      return 0;
    }
    memcpy(&old, w->extra.data() + index, sizeof old);
    memcpy(w->extra.data() + index, &value, sizeof value);
    SetLastError(0);  // a previous value of 0 is not an error
    return old;
  }
  switch (index) {
    case GWLP_WNDPROC:
      old = reinterpret_cast<LONG_PTR>(w->proc);
      w->proc = reinterpret_cast<WNDPROC>(value);
      break;
    case GWLP_HINSTANCE:
      old = reinterpret_cast<LONG_PTR>(w->instance);
      w->instance = reinterpret_cast<HINSTANCE>(value);
      break;
    case GWLP_HWNDPARENT:
      // This slot changes only the owner. A window with a parent is refused, as moving it also
      // means changing the sibling lists, which SetParent does.
      if (w->parent) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
      }
      old = reinterpret_cast<LONG_PTR>(w->owner);
      w->owner = reinterpret_cast<HWND>(value);
      break;
    case GWLP_ID:
      old = w->id;
      w->id = value;
      break;
    case GWLP_USERDATA:
      old = w->userData;
      w->userData = value;
      break;
    default: SetLastError(ERROR_INVALID_INDEX); return 0;
  }
  SetLastError(0);
  return old;
}

LONG WINAPI GetWindowLongW(HWND hwnd, int index) { return static_cast<LONG>(GetWindowLongPtrW(hwnd, index)); }
LONG WINAPI SetWindowLongW(HWND hwnd, int index, LONG value) {
  return static_cast<LONG>(SetWindowLongPtrW(hwnd, index, value));
}

// Looks at direct children only, in Z order, so the higher one wins when two share an id.
HWND WINAPI GetDlgItem(HWND dialog, int id) {
  WindowRef w = GetOrFail(dialog);
  if (!w) return nullptr;
  WmGuard g(WmLock());
  for (HWND h : w->children) {
    WindowRef c = Get(h);
    if (c && static_cast<int>(c->id) == id) return h;
  }
  SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
  return nullptr;
}

// Zero for anything that is not a child, even though the id field of such a window may be set.
int WINAPI GetDlgCtrlID(HWND hwnd) {
  WindowRef w = GetOrFail(hwnd);
  if (!w) return 0;
  WmGuard g(WmLock());
  return (w->style & WS_CHILD) ? static_cast<int>(w->id) : 0;
}

// A window of this process answers through WM_GETTEXT, so its procedure can supply its own text.
// For a window of another process the published title is copied without any message. The buffer is
// emptied first, so a failure leaves a valid empty string.
int WINAPI GetWindowTextW(HWND hwnd, LPWSTR text, int maxCount) {
  if (text && maxCount > 0) text[0] = 0;
  WindowRef w = Get(hwnd);
  if (w) {
    if (!text || maxCount <= 0) return 0;
    return static_cast<int>(SendMessageW(hwnd, WM_GETTEXT, static_cast<WPARAM>(maxCount), reinterpret_cast<LPARAM>(text)));
  }
  RemoteWindow r;
  if (!RemoteLookup(hwnd, &r)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (!text || maxCount <= 0) return 0;
  // One place is kept for the terminator: a title of 10 characters with maxCount 5 gives 4.
  size_t n = std::min(r.title.size(), static_cast<size_t>(maxCount - 1));
  memcpy(text, r.title.data(), n * sizeof(WCHAR));
  text[n] = 0;
  return static_cast<int>(n);
}

int WINAPI GetWindowTextLengthW(HWND hwnd) {
  if (Get(hwnd)) return static_cast<int>(SendMessageW(hwnd, WM_GETTEXTLENGTH, 0, 0));
  RemoteWindow r;
  if (!RemoteLookup(hwnd, &r)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  return static_cast<int>(r.title.size());
}

// A null text is sent as an empty string. Only windows of this process can be set.
BOOL WINAPI SetWindowTextW(HWND hwnd, LPCWSTR text) {
  if (!GetOrFail(hwnd)) return FALSE;
  return SendMessageW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : u"")) ? TRUE : FALSE;
}

UINT WINAPI GetDlgItemTextW(HWND dialog, int id, LPWSTR text, int maxCount) {
  if (text && maxCount > 0) text[0] = 0;
  HWND item = GetDlgItem(dialog, id);
  if (!item) return 0;
  return static_cast<UINT>(GetWindowTextW(item, text, maxCount));
}

// The window text in the machine's ANSI code page, cut (at a whole
// character) to maxCount - 1 bytes and terminated; the bytes copied.
int WINAPI GetWindowTextA(HWND hwnd, LPSTR text, int maxCount) {
  if (text && maxCount > 0) text[0] = 0;
  RemoteWindow remote;
  if (!Get(hwnd) && !RemoteLookup(hwnd, &remote)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (!text || maxCount <= 0) return 0;
  // One more than the reported length makes room for the terminator; the resize below then cuts
  // the string to what was really copied.
  std::u16string wide(static_cast<size_t>(std::max(0, GetWindowTextLengthW(hwnd))) + 1, u'\0');
  wide.resize(static_cast<size_t>(GetWindowTextW(hwnd, wide.data(), static_cast<int>(wide.size()))));
  std::string ansi = plat::text::WideToAnsi(wide);
  // Shortens the wide text and converts it again, so a multi-byte character is never split. Three
  // characters of two bytes each with maxCount 6 do not fit in 5 bytes, and the result is two
  // characters in 4 bytes.
  while (ansi.size() > static_cast<size_t>(maxCount - 1)) {
    wide.pop_back();
    ansi = plat::text::WideToAnsi(wide);
  }
  memcpy(text, ansi.data(), ansi.size());
  text[ansi.size()] = 0;
  return static_cast<int>(ansi.size());
}

UINT WINAPI GetDlgItemTextA(HWND dialog, int id, LPSTR text, int maxCount) {
  if (text && maxCount > 0) text[0] = 0;
  HWND item = GetDlgItem(dialog, id);
  if (!item) return 0;
  return static_cast<UINT>(GetWindowTextA(item, text, maxCount));
}

BOOL WINAPI SetDlgItemTextW(HWND dialog, int id, LPCWSTR text) {
  HWND item = GetDlgItem(dialog, id);
  if (!item) return FALSE;
  return SetWindowTextW(item, text);
}

// The number at the start of the item's text: blanks, an optional minus
// sign (signed only) and the digits up to the first other character. No digit,
// or a value out of range, gives 0 with *translated FALSE.
UINT WINAPI GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned) {
  if (translated) *translated = FALSE;
  HWND item = GetDlgItem(dialog, id);
  if (!item) return 0;
  // Only the first 63 characters of the text are looked at.
  WCHAR buf[64];
  GetWindowTextW(item, buf, 64);
  const WCHAR* p = buf;
  while (*p == u' ' || *p == u'\t') ++p;
  bool neg = false;
  if (*p == u'-' && isSigned) {
    neg = true;
    ++p;
  }
  // An unsigned read ends here at a minus sign, as the sign was not skipped.
  if (*p < u'0' || *p > u'9') return 0;
  uint64_t v = 0;
  while (*p >= u'0' && *p <= u'9') {
    v = v * 10 + static_cast<uint64_t>(*p - u'0');
    // Checked after every digit, so v stays within 32 bits before the next multiplication and the
    // 64-bit value cannot wrap, however many digits follow.
    if (v > 0xFFFFFFFFull) return 0;
    ++p;
  }
  if (isSigned) {
    // The negative side reaches one further: -2147483648 is accepted and 2147483648 is not.
    if (neg ? v > 0x80000000ull : v > 0x7FFFFFFFull) return 0;
    if (translated) *translated = TRUE;
    int64_t s = neg ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
    // A negative number is returned as its 32-bit pattern, so "-5" gives 0xFFFFFFFB and the caller
    // casts it back to int.
    return static_cast<UINT>(static_cast<int32_t>(s));
  }
  if (translated) *translated = TRUE;
  return static_cast<UINT>(v);
}

// The same bits print by signedness: 0xFFFFFFFF becomes "-1" when signed and "4294967295" when
// not.
BOOL WINAPI SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned) {
  std::string s = isSigned ? std::to_string(static_cast<int>(value)) : std::to_string(value);
  std::u16string t(s.begin(), s.end());
  return SetDlgItemTextW(dialog, id, t.c_str());
}

// Returns whether the window was disabled before, not whether the call worked. WM_ENABLE and
// repainting happen only on a real change, and the style bit is set first so that the handler sees
// the new state.
BOOL WINAPI EnableWindow(HWND hwnd, BOOL enable) {
  WindowRef w = GetOrFail(hwnd);
  if (!w) return FALSE;
  bool wasDisabled;
  {
    WmGuard g(WmLock());
    wasDisabled = (w->style & WS_DISABLED) != 0;
  }
  if (enable && wasDisabled) {
    {
      WmGuard g(WmLock());
      w->style &= ~WS_DISABLED;
    }
    CallProc(w, WM_ENABLE, TRUE, 0);
    InvalidateTree(hwnd, true);
  } else if (!enable && !wasDisabled) {
    {
      WmGuard g(WmLock());
      w->style |= WS_DISABLED;
    }
    // A disabled window must not keep receiving keys, so focus is taken away if it is on the
    // window or anywhere below it. Capture is released only if the window itself holds it.
    HWND focus = GetFocus();
    if (focus == hwnd || IsChild(hwnd, focus)) SetFocus(nullptr);
    if (GetCapture() == hwnd) ReleaseCapture();
    CallProc(w, WM_ENABLE, FALSE, 0);
    InvalidateTree(hwnd, true);
  }
  return wasDisabled ? TRUE : FALSE;
}

// Looks at the window's own bit only: a control in a disabled dialog still reports enabled.
BOOL WINAPI IsWindowEnabled(HWND hwnd) {
  WindowRef w = GetOrFail(hwnd);
  if (!w) return FALSE;
  WmGuard g(WmLock());
  return (w->style & WS_DISABLED) ? FALSE : TRUE;
}

BOOL WINAPI IsWindowVisible(HWND hwnd) {
  WindowRef w = Get(hwnd);
  if (!w) {
    RemoteWindow r;
    if (hwnd && RemoteLookup(hwnd, &r)) return r.visible ? TRUE : FALSE;
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  WmGuard g(WmLock());
  // Every window up the parent chain must have the visible bit, so a shown button in a hidden
  // dialog is not visible. A chain that ends at a missing parent counts as not visible.
  while (w) {
    if (!(w->style & WS_VISIBLE)) return FALSE;
    if (!w->parent) return TRUE;
    w = Get(w->parent);
  }
  return FALSE;
}

BOOL WINAPI IsIconic(HWND hwnd) {
  WindowRef w = Get(hwnd);
  if (!w) {
    RemoteWindow r;
    return hwnd && RemoteLookup(hwnd, &r) && r.minimized ? TRUE : FALSE;
  }
  WmGuard g(WmLock());
  return (w->style & WS_MINIMIZE) ? TRUE : FALSE;
}

BOOL WINAPI IsZoomed(HWND hwnd) {
  WindowRef w = Get(hwnd);
  if (!w) return FALSE;
  WmGuard g(WmLock());
  return (w->style & WS_MAXIMIZE) ? TRUE : FALSE;
}

// Returns whether the window was visible before, not whether the call worked.
BOOL WINAPI ShowWindow(HWND hwnd, int cmd) {
  WindowRef w = Get(hwnd);
  if (!w) {
    RemoteWindow r;
    if (hwnd && RemoteLookup(hwnd, &r)) return RemoteShow(hwnd, cmd);
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (!IsOwnThread(w)) {
    // Shown by its own thread, as the system does for windows of other threads.
    PostAction(w->thread, [hwnd, cmd] { ShowWindow(hwnd, cmd); });
    return TRUE;
  }
  bool wasVisible, child, wasMinimized, minimized;
  {
    WmGuard g(WmLock());
    wasVisible = (w->style & WS_VISIBLE) != 0;
    child = (w->style & WS_CHILD) != 0;
    wasMinimized = (w->style & WS_MINIMIZE) != 0;
    // The minimise and maximise bits exclude each other, so setting one clears the other. Only the
    // style changes here; the stored rectangle keeps its size. Commands such as SW_SHOW and
    // SW_HIDE leave both bits alone.
    switch (cmd) {
      case SW_MINIMIZE:
      case SW_SHOWMINIMIZED:
      case SW_SHOWMINNOACTIVE:
      case SW_FORCEMINIMIZE:
        w->style = (w->style | WS_MINIMIZE) & ~WS_MAXIMIZE;
        break;
      case SW_MAXIMIZE: w->style = (w->style | WS_MAXIMIZE) & ~WS_MINIMIZE; break;
      case SW_SHOWNORMAL:
      case SW_RESTORE:
      case SW_SHOWDEFAULT: w->style &= ~(WS_MINIMIZE | WS_MAXIMIZE); break;
      default: break;
    }
    minimized = (w->style & WS_MINIMIZE) != 0;
  }
  // Other processes see a top-level window minimised and restored.
  if (minimized != wasMinimized && !child) RemoteRegister(hwnd);
  if (cmd == SW_HIDE) {
    if (!wasVisible) return FALSE;
    CallProc(w, WM_SHOWWINDOW, FALSE, 0);
    // The focus is looked up before hiding, because the calls that follow may move it.
    HWND focus = GetFocus();
    bool hadFocus = focus == hwnd || IsChild(hwnd, focus);
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (!child && GetActiveWindow() == hwnd) ActivateOtherWindow(hwnd);
    if (hadFocus && Get(hwnd)) {
      // Focus goes to the parent. A top-level window's GA_PARENT is the desktop, which cannot take
      // focus, so it is cleared instead.
      HWND parent = GetAncestor(hwnd, GA_PARENT);
      SetFocus(parent == GetDesktopWindow() ? nullptr : parent);
    }
    return TRUE;
  }
  bool activate = !child && cmd != SW_SHOWNA && cmd != SW_SHOWNOACTIVATE && cmd != SW_SHOWMINNOACTIVE &&
                  cmd != SW_MINIMIZE && cmd != SW_FORCEMINIMIZE;
  if (!wasVisible) CallProc(w, WM_SHOWWINDOW, TRUE, 0);
  // The WM_SHOWWINDOW handler may have destroyed the window.
  if (!Get(hwnd)) return wasVisible;
  // The null insertAfter equals HWND_TOP, so an activating command also raises the window within
  // its band. The others pass SWP_NOZORDER and leave the order alone.
  SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | (activate ? 0 : SWP_NOACTIVATE | SWP_NOZORDER) |
                   (wasVisible ? 0 : SWP_SHOWWINDOW));
  return wasVisible ? TRUE : FALSE;
}

// Shows or hides a window with an effect that takes `time` milliseconds of
// the machine clock; nothing moves on the screen here, but the caller waits
// as long as on Windows, and the effect is journalled.
BOOL WINAPI AnimateWindow(HWND hwnd, DWORD time, DWORD flags) {
  if (!GetOrFail(hwnd)) return FALSE;
  bool visible = IsWindowVisible(hwnd) != FALSE;
  // A window already in the wanted state fails at once, with no wait and no journal entry.
  if ((flags & AW_HIDE) ? !visible : visible) return FALSE;
  JournalAnimation(hwnd, time, flags);
  if (time) Sleep(time);
  // The window may have been destroyed from elsewhere during the wait.
  if (!Get(hwnd)) return FALSE;
  if (flags & AW_HIDE)
    ShowWindow(hwnd, SW_HIDE);
  else
    ShowWindow(hwnd, (flags & AW_ACTIVATE) ? SW_SHOW : SW_SHOWNA);
  return TRUE;
}

BOOL WINAPI MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
  return SetWindowPos(hwnd, nullptr, x, y, width, height,
                      SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

// Moves, sizes, Z order changes and showing or hiding all come together here. The request is put
// into a WINDOWPOS, offered to the window, applied under the lock, and then followed by painting,
// WM_WINDOWPOSCHANGED, publishing and activation in that order.
BOOL WINAPI SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  WindowRef w = GetOrFail(hwnd);
  if (!w) return FALSE;
  WINDOWPOS wp{};
  RECT old;
  {
    WmGuard g(WmLock());
    old = w->rect;
  }
  wp.hwnd = hwnd;
  wp.hwndInsertAfter = insertAfter;
  // Values the flags say to ignore are replaced by the current ones, so the handler sees real
  // numbers and the comparison below finds no change.
  wp.x = (flags & SWP_NOMOVE) ? old.left : x;
  wp.y = (flags & SWP_NOMOVE) ? old.top : y;
  wp.cx = (flags & SWP_NOSIZE) ? old.right - old.left : std::max(0, cx);
  wp.cy = (flags & SWP_NOSIZE) ? old.bottom - old.top : std::max(0, cy);
  wp.flags = flags;
  // The handler may edit the position, size, order and flags in wp, so the code that applies them
  // reads wp and not the arguments.
  if (!(flags & SWP_NOSENDCHANGING)) CallProc(w, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&wp));
  if (!Get(hwnd)) return FALSE;
  bool moved, sized, shown = false, hidden = false;
  {
    WmGuard g(WmLock());
    RECT nr{wp.x, wp.y, wp.x + wp.cx, wp.y + wp.cy};
    moved = nr.left != old.left || nr.top != old.top;
    sized = (nr.right - nr.left) != (old.right - old.left) || (nr.bottom - nr.top) != (old.bottom - old.top);
    w->rect = nr;
    // Raised under the same lock as the rect, so WindowGeometryOf cannot see a new size with an
    // old serial.
    if (sized) w->sizeSerial = ++g_sizeChanges;
    if (!(wp.flags & SWP_NOZORDER)) {
      auto& sib = SiblingList(w);
      HWND after = wp.hwndInsertAfter;
      // For a top-level window the two topmost markers change the style bit and move it to the
      // other band. A child has no bands, and for it both act like HWND_TOP.
      if (!w->parent && after == HWND_TOPMOST) {
        w->exStyle |= WS_EX_TOPMOST;
        InsertTopLevel(hwnd, true);
      } else if (!w->parent && after == HWND_NOTOPMOST) {
        w->exStyle &= ~WS_EX_TOPMOST;
        InsertTopLevel(hwnd, false);
      } else if (after == HWND_TOP || after == HWND_TOPMOST || after == HWND_NOTOPMOST) {
        if (w->parent) {
          RemoveFrom(sib, hwnd);
          sib.insert(sib.begin(), hwnd);
        } else {
          InsertTopLevel(hwnd, (w->exStyle & WS_EX_TOPMOST) != 0);
        }
      } else if (after == HWND_BOTTOM) {
        RemoveFrom(sib, hwnd);
        sib.push_back(hwnd);
      } else if (after != hwnd) {
        // Places the window directly below the given one. If that is not among the siblings the
        // order stays as it was.
        auto it = std::find(sib.begin(), sib.end(), after);
        if (it != sib.end()) {
          RemoveFrom(sib, hwnd);
          // Searched again because the removal shifts the list and invalidates the iterator.
          // Moving A below C in A, B, C first leaves B, C and then gives B, C, A.
          it = std::find(sib.begin(), sib.end(), after);
          sib.insert(it + 1, hwnd);
        }
      }
    }
    if ((wp.flags & SWP_SHOWWINDOW) && !(w->style & WS_VISIBLE)) {
      w->style |= WS_VISIBLE;
      shown = true;
    }
    if ((wp.flags & SWP_HIDEWINDOW) && (w->style & WS_VISIBLE)) {
      w->style &= ~WS_VISIBLE;
      hidden = true;
    }
  }
  if (hidden) ValidateTree(hwnd);
  if (shown || ((sized || moved) && !(wp.flags & SWP_NOREDRAW))) InvalidateTree(hwnd, true);
  // The flags are corrected so that the WM_WINDOWPOSCHANGED handler can tell from them what really
  // changed.
  if (!moved) wp.flags |= SWP_NOMOVE;
  if (!sized) wp.flags |= SWP_NOSIZE;
  CallProc(w, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&wp));
  bool top;
  {
    // Read after the message, as its handler may have given the window another parent.
    WmGuard g(WmLock());
    top = !w->parent && !w->messageOnly;
  }
  if (top && (shown || hidden)) RemoteRegister(hwnd);
  if (top && !(flags & SWP_NOACTIVATE) && IsWindowVisible(hwnd) && IsOwnThread(w)) SetActiveWindow(hwnd);
  return TRUE;
}

// SWP_NOACTIVATE is not passed, so a visible top-level window of this thread is activated as well
// as raised.
BOOL WINAPI BringWindowToTop(HWND hwnd) {
  return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

BOOL WINAPI GetWindowRect(HWND hwnd, LPRECT rect) {
  WindowRef w = GetOrFail(hwnd);
  if (!w || !rect) return FALSE;
  *rect = ScreenWindowRect(w);
  return TRUE;
}

BOOL WINAPI GetClientRect(HWND hwnd, LPRECT rect) {
  WindowRef w = GetOrFail(hwnd);
  if (!w || !rect) return FALSE;
  WmGuard g(WmLock());
  *rect = RECT{0, 0, ClientWidth(w), ClientHeight(w)};
  return TRUE;
}

BOOL WINAPI ClientToScreen(HWND hwnd, LPPOINT point) {
  WindowRef w = GetOrFail(hwnd);
  if (!w || !point) return FALSE;
  RECT c = ScreenClientRect(w);
  // With a client area of 100 to 500 on the screen, client x 10 maps to 110, or to 490 in a
  // mirrored window.
  if (w->exStyle & WS_EX_LAYOUTRTL)
    point->x = c.right - point->x;
  else
    point->x += c.left;
  point->y += c.top;
  return TRUE;
}

BOOL WINAPI ScreenToClient(HWND hwnd, LPPOINT point) {
  WindowRef w = GetOrFail(hwnd);
  if (!w || !point) return FALSE;
  RECT c = ScreenClientRect(w);
  // The mirrored formula is its own inverse: 490 maps back to 500 - 490 = 10.
  if (w->exStyle & WS_EX_LAYOUTRTL)
    point->x = c.right - point->x;
  else
    point->x -= c.left;
  point->y -= c.top;
  return TRUE;
}

int WINAPI MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count) {
  if ((from && !GetOrFail(from)) || (to && !GetOrFail(to))) return 0;
  POINT o{0, 0};
  if (from) ClientToScreen(from, &o);
  POINT d{0, 0};
  if (to) ClientToScreen(to, &d);
  // Each point goes through screen coordinates, which handles a mirrored window on either side. A
  // null from or to stands for the screen itself and skips its step.
  for (UINT i = 0; i < count && points; ++i) {
    if (from) ClientToScreen(from, &points[i]);
    if (to) ScreenToClient(to, &points[i]);
  }
  SetLastError(0);
  return MAKELONG(static_cast<WORD>(static_cast<SHORT>(d.x - o.x)), static_cast<WORD>(static_cast<SHORT>(d.y - o.y)));
}

// Uses the same FrameInsets as the client area, so a window of the result has the wanted client
// size as long as no scroll bar shows. A client of 300 by 200 with caption and sizing frame
// becomes -8, -31, 308, 208 at 96 dots per inch. The menu argument has no effect.
BOOL WINAPI AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL, DWORD exStyle) {
  if (!rect) return FALSE;
  RECT in = FrameInsets(style, exStyle);
  rect->left -= in.left;
  rect->top -= in.top;
  rect->right += in.right;
  rect->bottom += in.bottom;
  return TRUE;
}

BOOL WINAPI AdjustWindowRect(LPRECT rect, DWORD style, BOOL menu) { return AdjustWindowRectEx(rect, style, menu, 0); }

// The point is in the parent's client coordinates. Only direct children are tested, from the top
// down, and hidden or disabled ones count too. The parent itself is the answer when no child is
// hit inside its client area, and null outside it.
HWND WINAPI ChildWindowFromPoint(HWND parent, POINT point) {
  WindowRef p = GetOrFail(parent);
  if (!p) return nullptr;
  POINT s = point;
  ClientToScreen(parent, &s);
  std::vector<HWND> kids;
  {
    WmGuard g(WmLock());
    kids = p->children;
  }
  for (HWND k : kids) {
    WindowRef c = Get(k);
    if (!c) continue;
    RECT r = ScreenWindowRect(c);
    if (s.x >= r.left && s.x < r.right && s.y >= r.top && s.y < r.bottom) return k;
  }
  RECT pc = ScreenClientRect(p);
  return (s.x >= pc.left && s.x < pc.right && s.y >= pc.top && s.y < pc.bottom) ? parent : nullptr;
}

// The deepest visible, enabled window under a screen point that does not
// answer HTTRANSPARENT (group boxes and plain statics let clicks through).
static HWND HitChild(HWND parent, POINT s) {
  // Works on a copy, since the hit test messages below can run code that changes the list.
  std::vector<HWND> kids;
  {
    WindowRef p = Get(parent);
    if (!p) return nullptr;
    WmGuard g(WmLock());
    kids = p->children;
  }
  for (HWND k : kids) {
    WindowRef c = Get(k);
    if (!c) continue;
    DWORD style;
    {
      WmGuard g(WmLock());
      style = c->style;
    }
    if (!(style & WS_VISIBLE)) continue;
    RECT r = ScreenWindowRect(c);
    if (!(s.x >= r.left && s.x < r.right && s.y >= r.top && s.y < r.bottom)) continue;
    if (style & WS_DISABLED) return k;  // a disabled control takes the point and ignores it
    // Descendants are tried before the child is asked, so a control inside a transparent group is
    // still found.
    HWND deeper = HitChild(k, s);
    if (deeper) return deeper;
    // Only windows of the calling thread are asked; the others count as hit, so a search never
    // waits for another thread.
    LRESULT ht = IsOwnThread(c) ? SendMessageW(k, WM_NCHITTEST, 0, MAKELPARAM(s.x, s.y)) : HTCLIENT;
    if (ht == HTTRANSPARENT) continue;
    return k;
  }
  return nullptr;
}

HWND WINAPI WindowFromPoint(POINT point) {
  for (HWND h : TopLevelWindows()) {
    WindowRef w = Get(h);
    if (!w) continue;
    DWORD style;
    {
      WmGuard g(WmLock());
      style = w->style;
    }
    if (!(style & WS_VISIBLE)) continue;
    RECT r = ScreenWindowRect(w);
    if (!(point.x >= r.left && point.x < r.right && point.y >= r.top && point.y < r.bottom)) continue;
    if (style & WS_DISABLED) return h;
    // The first visible top-level window containing the point settles the search. If none of its
    // children takes the point, the window itself is the answer.
    HWND c = HitChild(h, point);
    return c ? c : h;
  }
  return nullptr;
}

// Runs through this process's windows from the top down and then those of other processes. The
// list is a copy, so each handle is checked before its call. The callback ends the enumeration by
// returning FALSE, which is also the result.
BOOL WINAPI EnumWindows(WNDENUMPROC proc, LPARAM param) {
  if (!proc) return FALSE;
  for (HWND h : TopLevelWindows())
    if (Get(h) && !proc(h, param)) return FALSE;
  for (const RemoteWindow& r : RemoteWindows())
    if (!proc(r.hwnd, param)) return FALSE;
  return TRUE;
}

static bool EnumChildren(HWND parent, WNDENUMPROC proc, LPARAM param) {
  std::vector<HWND> kids;
  {
    WindowRef p = Get(parent);
    if (!p) return true;
    WmGuard g(WmLock());
    kids = p->children;
  }
  for (HWND k : kids) {
    if (!Get(k)) continue;
    if (!proc(k, param)) return false;
    // Goes down right after the parent's call, so a window comes before its descendants and they
    // before its next sibling. False travels up through all levels to stop the walk; a child that
    // the callback destroyed just yields no children.
    if (!EnumChildren(k, proc, param)) return false;
  }
  return true;
}

BOOL WINAPI EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM param) {
  if (!proc) return FALSE;
  // Without a parent the top-level windows are enumerated, without their children.
  if (!parent) return EnumWindows(proc, param);
  return EnumChildren(parent, proc, param) ? TRUE : FALSE;
}

// Covers top-level windows only; a thread that has none still gives TRUE.
BOOL WINAPI EnumThreadWindows(DWORD threadId, WNDENUMPROC proc, LPARAM param) {
  if (!proc) return FALSE;
  for (HWND h : TopLevelWindows()) {
    WindowRef w = Get(h);
    if (w && static_cast<DWORD>(w->thread) == threadId && !proc(h, param)) return FALSE;
  }
  return TRUE;
}

// A null class name matches everything, an ordinal is compared as an atom, and a string is
// compared without regard to case.
static bool ClassMatches(const std::u16string& clsName, ATOM atom, LPCWSTR wanted) {
  if (!wanted) return true;
  if (IS_INTRESOURCE(wanted)) return atom == static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(wanted));
  return CaseInsensitiveEqual(clsName, wanted);
}

HWND WINAPI FindWindowExW(HWND parent, HWND childAfter, LPCWSTR className, LPCWSTR windowName) {
  std::vector<HWND> list;
  if (parent && parent != GetDesktopWindow()) {
    WindowRef p = GetOrFail(parent);
    if (!p) return nullptr;
    WmGuard g(WmLock());
    list = p->children;
  } else {
    list = TopLevelWindows();
  }
  // The search starts behind childAfter, so passing in the last result finds the next match. If
  // the handle is never met, nothing matches.
  bool started = childAfter == nullptr;
  for (HWND h : list) {
    if (!started) {
      started = h == childAfter;
      continue;
    }
    WindowRef w = Get(h);
    if (!w) continue;
    WmGuard g(WmLock());
    if (w->messageOnly) continue;
    if (!ClassMatches(w->cls->name, w->cls->atom, className)) continue;
    // Titles must match exactly, case included, unlike class names. A null title matches any
    // window.
    if (windowName && w->text != windowName) continue;
    return h;
  }
  if (!parent || parent == GetDesktopWindow()) {
    // The started flag carries over, so a search can go on from a window of this process into
    // those of others, or from one of theirs.
    for (const RemoteWindow& r : RemoteWindows()) {
      if (!started) {
        started = r.hwnd == childAfter;
        continue;
      }
      if (className && !IS_INTRESOURCE(className) && !CaseInsensitiveEqual(r.className, className)) continue;
      // Published windows carry a class name but no atom to compare, so a search by atom never
      // finds one.
      if (className && IS_INTRESOURCE(className)) continue;
      if (windowName && r.title != windowName) continue;
      return r.hwnd;
    }
  }
  SetLastError(ERROR_FILE_NOT_FOUND);
  return nullptr;
}

HWND WINAPI FindWindowW(LPCWSTR className, LPCWSTR windowName) {
  return FindWindowExW(nullptr, nullptr, className, windowName);
}

// The sizes of the frame's parts follow the screen's dots per inch as
// Windows scales them: captions, their buttons, scroll bars, menus, sizing
// frames and check marks are given here at 96 dots per inch and grow in
// proportion. The one- and two-pixel lines (borders, edges, the dialog
// frame) stay as they are, as do icons and cursors.
int WINAPI GetSystemMetrics(int index) {
  // The resolution is read only for the sizes that scale: the screen DC that
  // reports it asks for the screen's size.
  auto scaled = [](int at96) { return MulDiv(at96, plat::wm::ScreenDpi(), 96); };
  // MulDiv rounds to the nearest number, so at 144 dots per inch 17 becomes 26, 23 becomes 35 and
  // 4 becomes 6.
  switch (index) {
    case SM_CXSCREEN:
    case SM_CXFULLSCREEN:
    case SM_CXVIRTUALSCREEN: return 1920;
    // A maximized window's frame lies just outside the screen.
    case SM_CXMAXIMIZED: return 1920 + 2 * (scaled(4) + scaled(4));
    case SM_CYSCREEN:
    case SM_CYVIRTUALSCREEN: return 1080;
    // The caption term must stay equal to SM_CYCAPTION. At 96 dots per inch the result is 1080 -
    // 40 - 23 = 1017.
    case SM_CYFULLSCREEN: return 1080 - 40 - scaled(23);
    // Adds the sizing frame and its padding on both sides, the same sum FrameInsets uses: 1040 + 2
    // * 8 = 1056 at 96 dots per inch.
    case SM_CYMAXIMIZED: return 1080 - 40 + 2 * (scaled(4) + scaled(4));
    case SM_XVIRTUALSCREEN:
    case SM_YVIRTUALSCREEN: return 0;
    // ScrollBarLayout takes its button length and smallest thumb from these values and
    // WindowInsets the bar's thickness, so a change here moves both the drawing and the client
    // area.
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
    case SM_CYVSCROLL:
    case SM_CXHSCROLL:
    case SM_CYVTHUMB:
    case SM_CXHTHUMB: return scaled(17);
    case SM_CYCAPTION: return scaled(23);
    case SM_CYSMCAPTION: return scaled(23);
    case SM_CXBORDER:
    case SM_CYBORDER: return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME: return 3;
    case SM_CXFRAME:
    case SM_CYFRAME: return scaled(4);
    // FrameInsets adds this to SM_CXFRAME for sizable windows, so the visible frame is 8 at 96
    // dots per inch.
    case SM_CXPADDEDBORDER: return scaled(4);
    case SM_CXEDGE:
    case SM_CYEDGE: return 2;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR: return 32;
    case SM_CXSMICON:
    case SM_CYSMICON: return 16;
    case SM_CYMENU: return scaled(20);
    case SM_CXSIZE:
    case SM_CYSIZE: return scaled(36);
    case SM_CXMENUCHECK:
    case SM_CYMENUCHECK: return scaled(13);
    case SM_CXMIN:
    case SM_CXMINTRACK: return scaled(136);
    case SM_CYMIN:
    case SM_CYMINTRACK: return scaled(39);
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK: return 4;
    case SM_MOUSEPRESENT: return 1;
    case SM_CMONITORS: return 1;
    case SM_NETWORK: return 1;
    // An unknown index gives 0 and does not set the last error.
    default: return 0;
  }
}

}  // extern "C"
