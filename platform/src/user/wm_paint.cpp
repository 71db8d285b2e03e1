// Update regions and WM_PAINT. A window's update region is kept as one
// rectangle; WM_PAINT is generated when its thread's queue is otherwise
// empty. Device contexts come from GDI through two hooks that GDI defines
// (plat::GdiWindowDC / plat::GdiReleaseWindowDC); without GDI they are null
// and painting code sees a null DC.
#include <algorithm>

#include "wm_window.h"

namespace plat {
HDC GdiWindowDC(HWND hwnd) __attribute__((weak));
void GdiReleaseWindowDC(HWND hwnd, HDC dc) __attribute__((weak));
}  // namespace plat

extern "C" {
HBRUSH WINAPI CreateSolidBrush(COLORREF color) __attribute__((weak));
int WINAPI FillRect(HDC dc, const RECT* rect, HBRUSH brush) __attribute__((weak));
COLORREF WINAPI SetTextColor(HDC dc, COLORREF color) __attribute__((weak));
COLORREF WINAPI SetBkColor(HDC dc, COLORREF color) __attribute__((weak));
}

namespace plat::wm {
namespace {

RECT ClientRectOf(const WindowRef& w) {
  RECT r;
  ::GetClientRect(w->hwnd, &r);
  return r;
}

void MarkInvalid(const WindowRef& w, const RECT* rect, bool erase, bool children) {
  bool newly = false;
  std::vector<HWND> kids;
  {
    WmGuard g(WmLock());
    if (w->destroying) return;
    RECT c = ClientRectOf(w);
    RECT r = rect ? *rect : c;
    if (!w->needPaint) {
      w->needPaint = true;
      w->update = r;
      newly = true;
    } else {
      UnionRect(&w->update, &w->update, &r);
    }
    if (erase) w->needErase = true;
    if (children) kids = w->children;
  }
  if (newly) PaintStateChanged(w->thread, +1);
  for (HWND k : kids) {
    WindowRef c = Get(k);
    if (!c || !IsWindowVisible(k)) continue;
    bool clip;
    {
      WmGuard g(WmLock());
      clip = (c->style & WS_CLIPCHILDREN) != 0;
    }
    MarkInvalid(c, nullptr, erase, !clip);
  }
}

void MarkValid(const WindowRef& w, bool children) {
  bool was = false;
  std::vector<HWND> kids;
  {
    WmGuard g(WmLock());
    was = w->needPaint;
    w->needPaint = false;
    w->needErase = false;
    if (children) kids = w->children;
  }
  if (was) PaintStateChanged(w->thread, -1);
  for (HWND k : kids)
    if (WindowRef c = Get(k)) MarkValid(c, true);
}

HWND FindIn(const std::vector<HWND>& list, ThreadKey thread) {
  for (HWND h : list) {
    WindowRef w = Get(h);
    if (!w) continue;
    if (w->thread == thread && w->needPaint) return h;
    HWND c = FindIn(w->children, thread);
    if (c) return c;
  }
  return nullptr;
}

}  // namespace

void InvalidateTree(HWND hwnd, bool erase) {
  WindowRef w = Get(hwnd);
  if (!w || !IsWindowVisible(hwnd)) return;
  bool clip;
  {
    WmGuard g(WmLock());
    clip = (w->style & WS_CLIPCHILDREN) != 0;
  }
  MarkInvalid(w, nullptr, erase, !clip);
}

void ValidateTree(HWND hwnd) {
  if (WindowRef w = Get(hwnd)) MarkValid(w, true);
}

HWND FindWindowToPaint(ThreadKey thread) {
  WmGuard g(WmLock());
  return FindIn(TopLevelWindows(), thread);
}

HDC AcquireDC(HWND hwnd) { return GdiWindowDC ? GdiWindowDC(hwnd) : nullptr; }

void ReleaseAcquiredDC(HWND hwnd, HDC dc) {
  if (dc && GdiReleaseWindowDC) GdiReleaseWindowDC(hwnd, dc);
}

HBRUSH ControlColor(HWND control, HDC dc, UINT ctlColorMsg) {
  HWND parent = GetParent(control);
  if (!parent) parent = control;
  LRESULT r = SendMessageW(parent, ctlColorMsg, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(control));
  if (!r) r = DefWindowProcW(parent, ctlColorMsg, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(control));
  return reinterpret_cast<HBRUSH>(r);
}

void FillWithBrush(HDC dc, const RECT& rect, HBRUSH brush) {
  if (dc && brush && FillRect) FillRect(dc, &rect, brush);
}

// Colours of WM_CTLCOLOR* when nobody answers: window colour for edits and
// list boxes, the dialog face for the rest.
LRESULT DefaultControlColor(UINT msg, HDC dc) {
  bool window = msg == WM_CTLCOLOREDIT || msg == WM_CTLCOLORLISTBOX;
  if (dc && SetTextColor) SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
  if (dc && SetBkColor) SetBkColor(dc, GetSysColor(window ? COLOR_WINDOW : COLOR_BTNFACE));
  return reinterpret_cast<LRESULT>(GetSysColorBrush(window ? COLOR_WINDOW : COLOR_BTNFACE));
}

}  // namespace plat::wm

using namespace plat::wm;

extern "C" {


BOOL WINAPI InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
  if (!hwnd) {
    for (HWND h : TopLevelWindows()) InvalidateRect(h, nullptr, erase);
    return TRUE;
  }
  WindowRef w = GetOrFail(hwnd);
  if (!w) return FALSE;
  if (!IsWindowVisible(hwnd)) return TRUE;
  bool clip;
  {
    WmGuard g(WmLock());
    clip = (w->style & WS_CLIPCHILDREN) != 0;
  }
  MarkInvalid(w, rect, erase != FALSE, !clip);
  return TRUE;
}

BOOL WINAPI ValidateRect(HWND hwnd, const RECT*) {
  WindowRef w = GetOrFail(hwnd);
  if (!w) return FALSE;
  MarkValid(w, false);
  return TRUE;
}

BOOL WINAPI UpdateWindow(HWND hwnd) {
  WindowRef w = GetOrFail(hwnd);
  if (!w) return FALSE;
  bool need;
  {
    WmGuard g(WmLock());
    need = w->needPaint;
  }
  if (need && IsOwnThread(w)) CallProc(w, WM_PAINT, 0, 0);
  return TRUE;
}

static void UpdateNow(HWND hwnd, bool children) {
  UpdateWindow(hwnd);
  if (!children) return;
  WindowRef w = Get(hwnd);
  if (!w) return;
  std::vector<HWND> kids;
  {
    WmGuard g(WmLock());
    kids = w->children;
  }
  for (HWND k : kids) UpdateNow(k, true);
}

BOOL WINAPI RedrawWindow(HWND hwnd, const RECT* rect, HRGN, UINT flags) {
  if (!hwnd) {
    for (HWND h : TopLevelWindows()) RedrawWindow(h, rect, nullptr, flags);
    return TRUE;
  }
  WindowRef w = GetOrFail(hwnd);
  if (!w) return FALSE;
  bool children;
  {
    WmGuard g(WmLock());
    children = (flags & RDW_ALLCHILDREN) || (!(flags & RDW_NOCHILDREN) && !(w->style & WS_CLIPCHILDREN));
  }
  if ((flags & RDW_INVALIDATE) && IsWindowVisible(hwnd)) MarkInvalid(w, rect, (flags & RDW_ERASE) != 0, children);
  if (flags & RDW_VALIDATE) MarkValid(w, children);
  if (flags & (RDW_UPDATENOW | RDW_ERASENOW)) UpdateNow(hwnd, children);
  return TRUE;
}

BOOL WINAPI GetUpdateRect(HWND hwnd, LPRECT rect, BOOL) {
  WindowRef w = GetOrFail(hwnd);
  if (!w) return FALSE;
  WmGuard g(WmLock());
  if (rect) *rect = w->needPaint ? w->update : RECT{0, 0, 0, 0};
  return w->needPaint ? TRUE : FALSE;
}

HDC WINAPI BeginPaint(HWND hwnd, LPPAINTSTRUCT paint) {
  WindowRef w = GetOrFail(hwnd);
  if (!w || !paint) return nullptr;
  memset(paint, 0, sizeof *paint);
  bool erase;
  {
    WmGuard g(WmLock());
    paint->rcPaint = w->needPaint ? w->update : RECT{0, 0, 0, 0};
    erase = w->needErase;
  }
  if (IsRectEmpty(&paint->rcPaint)) ::GetClientRect(hwnd, &paint->rcPaint);
  MarkValid(w, false);
  HDC dc = AcquireDC(hwnd);
  paint->hdc = dc;
  paint->fErase = FALSE;
  if (erase) paint->fErase = CallProc(w, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) ? FALSE : TRUE;
  return dc;
}

BOOL WINAPI EndPaint(HWND hwnd, const PAINTSTRUCT* paint) {
  if (paint) ReleaseAcquiredDC(hwnd, paint->hdc);
  return TRUE;
}

HDC WINAPI GetDC(HWND hwnd) {
  if (hwnd && !GetOrFail(hwnd)) return nullptr;
  return AcquireDC(hwnd);
}

HDC WINAPI GetWindowDC(HWND hwnd) { return GetDC(hwnd); }

int WINAPI ReleaseDC(HWND hwnd, HDC dc) {
  if (!dc) return 0;
  ReleaseAcquiredDC(hwnd, dc);
  return 1;
}

}  // extern "C"
