// Keyboard focus, activation, the foreground window (one for the machine's
// desktop), mouse capture, the cursor position, mouse tracking
// (WM_MOUSELEAVE, WM_MOUSEHOVER) and the keyboard state.
#include <algorithm>

#include "wm_window.h"

namespace plat::wm {
namespace {

std::mutex g_inputLock;
POINT g_cursor{960, 540};
HCURSOR g_cursorShape = nullptr;
BYTE g_keys[256] = {};

struct Tracking {
  HWND hwnd = nullptr;
  DWORD flags = 0;
  DWORD hoverTime = 400;
  UINT_PTR hoverTimer = 0;
};
Tracking g_track;

HWND SetFocusWindow(HWND hwnd) {
  ThreadKey me = CurrentThreadKey();
  HWND prev = ThreadFocus(me);
  if (prev == hwnd) return prev;
  SetThreadFocusValue(me, hwnd);
  if (prev && Get(prev)) SendMessageW(prev, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
  if (ThreadFocus(me) != hwnd) return prev;  // changed by the handler
  if (hwnd && Get(hwnd)) SendMessageW(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(prev), 0);
  return prev;
}

// Makes `hwnd` the calling thread's active window; it becomes the machine's
// foreground window too unless `claimForeground` is false.
HWND SetActive(HWND hwnd, bool focus, bool claimForeground = true) {
  ThreadKey me = CurrentThreadKey();
  HWND prev = ThreadActive(me);
  if (prev == hwnd) return prev;
  if (prev && Get(prev)) {
    SendMessageW(prev, WM_NCACTIVATE, FALSE, reinterpret_cast<LPARAM>(hwnd));
    SendMessageW(prev, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, IsIconic(prev) ? 1 : 0), reinterpret_cast<LPARAM>(hwnd));
  }
  SetThreadActiveValue(me, hwnd);
  if (hwnd && claimForeground) SetMachineForeground(hwnd);
  if (hwnd && Get(hwnd)) {
    SendMessageW(hwnd, WM_NCACTIVATE, TRUE, reinterpret_cast<LPARAM>(prev));
    SendMessageW(hwnd, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, IsIconic(hwnd) ? 1 : 0), reinterpret_cast<LPARAM>(prev));
  }
  if (focus && ThreadActive(me) == hwnd) {
    HWND f = ThreadFocus(me);
    if (!f || !hwnd || !Get(f) || GetAncestor(f, GA_ROOT) != hwnd) SetFocusWindow(hwnd);
  }
  return prev;
}

bool CanActivate(HWND h) {
  WindowRef w = Get(h);
  if (!w || !IsOwnThread(w) || w->messageOnly) return false;
  WmGuard g(WmLock());
  return (w->style & WS_VISIBLE) && !(w->style & WS_DISABLED) && !(w->style & WS_CHILD) && !w->destroying;
}

void CALLBACK HoverTimerProc(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  HWND target;
  POINT p;
  {
    std::lock_guard<std::mutex> g(g_inputLock);
    if (g_track.hoverTimer != id) return;
    g_track.hoverTimer = 0;
    if (!(g_track.flags & TME_HOVER)) return;
    g_track.flags &= ~TME_HOVER;
    target = g_track.hwnd;
    p = g_cursor;
  }
  if (!target || !Get(target)) return;
  ScreenToClient(target, &p);
  PostMessageW(target, WM_MOUSEHOVER, 0, MAKELPARAM(p.x, p.y));
}

}  // namespace

void ForgetWindowInput(HWND hwnd) {
  WindowRef w = Get(hwnd);
  if (!w) return;
  if (ThreadFocus(w->thread) == hwnd) SetThreadFocusValue(w->thread, nullptr);
  if (ThreadActive(w->thread) == hwnd) SetThreadActiveValue(w->thread, nullptr);
  if (ThreadCapture(w->thread) == hwnd) SetThreadCaptureValue(w->thread, nullptr);
  ClearMachineForeground(hwnd);
  std::lock_guard<std::mutex> g(g_inputLock);
  if (g_track.hwnd == hwnd) g_track = Tracking{};
}

void ActivateBroughtForward(HWND root) {
  // The foreground is the machine's, set when SetForegroundWindow was called:
  // a window brought forward since keeps it, and this one is not activated.
  if (MachineForeground() != root || !Get(root)) return;
  SetActive(root, true, false);
}

void ActivateOtherWindow(HWND leaving) {
  HWND next = nullptr;
  if (WindowRef w = Get(leaving)) {
    HWND owner;
    {
      WmGuard g(WmLock());
      owner = w->owner;
    }
    if (owner) {
      HWND root = GetAncestor(owner, GA_ROOT);
      if (CanActivate(root)) next = root;
    }
  }
  if (!next)
    for (HWND h : TopLevelWindows())
      if (h != leaving && CanActivate(h)) {
        next = h;
        break;
      }
  SetActive(next, true);
}

POINT CursorPos() {
  std::lock_guard<std::mutex> g(g_inputLock);
  return g_cursor;
}

void SetKeyDown(int vk, bool down) {
  std::lock_guard<std::mutex> g(g_inputLock);
  BYTE& k = g_keys[vk & 0xFF];
  if (down && !(k & 0x80)) k ^= 1;  // toggle state flips on each press
  k = static_cast<BYTE>(down ? (k | 0x80) : (k & ~0x80));
}

void MouseMovedTo(POINT screen, HWND over) {
  HWND leave = nullptr;
  {
    std::lock_guard<std::mutex> g(g_inputLock);
    g_cursor = screen;
    if (g_track.hwnd && g_track.hwnd != over && (g_track.flags & TME_LEAVE)) {
      leave = g_track.hwnd;
      g_track = Tracking{};
    }
  }
  if (leave && Get(leave)) PostMessageW(leave, WM_MOUSELEAVE, 0, 0);
}

}  // namespace plat::wm

using namespace plat::wm;

extern "C" {

HWND WINAPI SetFocus(HWND hwnd) {
  plat::ThreadKey me = plat::CurrentThreadKey();
  if (hwnd) {
    WindowRef w = GetOrFail(hwnd);
    if (!w) return nullptr;
    if (!IsOwnThread(w)) {
      SetLastError(ERROR_ACCESS_DENIED);
      return nullptr;
    }
    if (hwnd == ThreadFocus(me)) return hwnd;
    // A minimised or disabled window, or one inside such a window, takes no focus.
    HWND top = hwnd;
    for (;;) {
      WindowRef t = Get(top);
      if (!t) return nullptr;
      DWORD style;
      HWND parent;
      {
        WmGuard g(WmLock());
        style = t->style;
        parent = t->parent;
      }
      if (style & (WS_MINIMIZE | WS_DISABLED)) return nullptr;
      if (!parent) break;
      top = parent;
    }
    if (top != ThreadActive(me)) {
      SetActive(top, false);
      if (!Get(hwnd)) return nullptr;
      if (top != ThreadActive(me)) return nullptr;
    }
  }
  return SetFocusWindow(hwnd);
}

HWND WINAPI GetFocus(void) { return ThreadFocus(plat::CurrentThreadKey()); }

HWND WINAPI SetActiveWindow(HWND hwnd) {
  if (hwnd) {
    WindowRef w = GetOrFail(hwnd);
    if (!w) return nullptr;
    WmGuard g(WmLock());
    if (w->style & WS_CHILD) return nullptr;
    if (!IsOwnThread(w)) return nullptr;
  }
  return SetActive(hwnd, true);
}

HWND WINAPI GetActiveWindow(void) { return ThreadActive(plat::CurrentThreadKey()); }

BOOL WINAPI SetForegroundWindow(HWND hwnd) {
  WindowRef w = Get(hwnd);
  if (!w) {
    RemoteWindow r;
    if (hwnd && RemoteLookup(hwnd, &r)) {
      // In front at once for every process; its own process activates it.
      SetMachineForeground(hwnd);
      return RemoteForeground(hwnd);
    }
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  HWND root = GetAncestor(hwnd, GA_ROOT);
  SetMachineForeground(root);
  if (IsOwnThread(w))
    SetActive(root, true);
  else
    PostAction(w->thread, [root] { ActivateBroughtForward(root); });
  return TRUE;
}

// The machine's foreground window, while it is there: a window of this
// process, or a top-level window of another live one.
HWND WINAPI GetForegroundWindow(void) {
  HWND h = MachineForeground();
  if (!h || Get(h)) return h;
  RemoteWindow r;
  return RemoteLookup(h, &r) ? h : nullptr;
}

HWND WINAPI SetCapture(HWND hwnd) {
  plat::ThreadKey me = plat::CurrentThreadKey();
  HWND prev = ThreadCapture(me);
  if (hwnd && !GetOrFail(hwnd)) return nullptr;
  SetThreadCaptureValue(me, hwnd);
  if (prev && prev != hwnd && Get(prev)) SendMessageW(prev, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
  return prev;
}

BOOL WINAPI ReleaseCapture(void) {
  plat::ThreadKey me = plat::CurrentThreadKey();
  HWND prev = ThreadCapture(me);
  if (!prev) return TRUE;
  SetThreadCaptureValue(me, nullptr);
  if (Get(prev)) SendMessageW(prev, WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}

HWND WINAPI GetCapture(void) { return ThreadCapture(plat::CurrentThreadKey()); }

BOOL WINAPI GetCursorPos(LPPOINT point) {
  if (!point) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *point = CursorPos();
  return TRUE;
}

BOOL WINAPI SetCursorPos(int x, int y) {
  x = std::clamp(x, 0, 1919);
  y = std::clamp(y, 0, 1079);
  POINT p{x, y};
  MouseMovedTo(p, WindowFromPoint(p));
  return TRUE;
}

HCURSOR WINAPI SetCursor(HCURSOR cursor) {
  std::lock_guard<std::mutex> g(g_inputLock);
  HCURSOR old = g_cursorShape;
  g_cursorShape = cursor;
  return old;
}

HCURSOR WINAPI GetCursor(void) {
  std::lock_guard<std::mutex> g(g_inputLock);
  return g_cursorShape;
}


BOOL WINAPI TrackMouseEvent(LPTRACKMOUSEEVENT track) {
  if (!track || track->cbSize != sizeof(TRACKMOUSEEVENT)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (track->dwFlags & TME_QUERY) {
    std::lock_guard<std::mutex> g(g_inputLock);
    track->dwFlags = g_track.flags;
    track->hwndTrack = g_track.hwnd;
    track->dwHoverTime = g_track.hoverTime;
    return TRUE;
  }
  if (!GetOrFail(track->hwndTrack)) return FALSE;
  POINT cursor = CursorPos();
  HWND over = WindowFromPoint(cursor);
  bool leaveNow = false;
  UINT_PTR killTimer = 0;
  {
    std::lock_guard<std::mutex> g(g_inputLock);
    if (track->dwFlags & TME_CANCEL) {
      if (g_track.hwnd == track->hwndTrack) {
        g_track.flags &= ~(track->dwFlags & (TME_LEAVE | TME_HOVER));
        if (!(g_track.flags & TME_HOVER)) killTimer = g_track.hoverTimer, g_track.hoverTimer = 0;
        if (!g_track.flags) g_track.hwnd = nullptr;
      }
    } else if (over != track->hwndTrack && (track->dwFlags & TME_LEAVE)) {
      leaveNow = true;  // the pointer is not over the window: it has left already
    } else {
      if (g_track.hwnd != track->hwndTrack) {
        killTimer = g_track.hoverTimer;
        g_track = Tracking{};
      }
      g_track.hwnd = track->hwndTrack;
      g_track.flags |= track->dwFlags & (TME_LEAVE | TME_HOVER);
      if (track->dwFlags & TME_HOVER)
        g_track.hoverTime = track->dwHoverTime == HOVER_DEFAULT ? 400 : track->dwHoverTime;
    }
  }
  if (killTimer) KillTimer(nullptr, killTimer);
  if (leaveNow) {
    PostMessageW(track->hwndTrack, WM_MOUSELEAVE, 0, 0);
    return TRUE;
  }
  if ((track->dwFlags & TME_HOVER) && !(track->dwFlags & TME_CANCEL)) {
    DWORD t;
    {
      std::lock_guard<std::mutex> g(g_inputLock);
      t = g_track.hoverTime;
    }
    UINT_PTR id = SetTimer(nullptr, 0, t, HoverTimerProc);
    std::lock_guard<std::mutex> g(g_inputLock);
    g_track.hoverTimer = id;
  }
  return TRUE;
}

SHORT WINAPI GetKeyState(int vk) {
  std::lock_guard<std::mutex> g(g_inputLock);
  BYTE k = g_keys[vk & 0xFF];
  if (vk == VK_SHIFT) k |= g_keys[VK_LSHIFT] | g_keys[VK_RSHIFT];
  if (vk == VK_CONTROL) k |= g_keys[VK_LCONTROL] | g_keys[VK_RCONTROL];
  if (vk == VK_MENU) k |= g_keys[VK_LMENU] | g_keys[VK_RMENU];
  return static_cast<SHORT>(((k & 0x80) ? 0x8000 : 0) | (k & 1));
}

SHORT WINAPI GetAsyncKeyState(int vk) { return static_cast<SHORT>(GetKeyState(vk) & 0x8000); }

}  // extern "C"
