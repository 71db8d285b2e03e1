// The "msctls_progress32" class: a range, a position and a step. Setting
// the position clamps it to the range; PBM_STEPIT past the end wraps round
// to the start, keeping the overshoot, as the system's bar does. The bar
// sends no notifications.
#include "ctl_draw.h"
#include "module_internal.h"

namespace plat::wm {
namespace {

// Keeps a bar's range, position, step and colours in per-window state and draws the filled part in
// proportion to the position. ProgressProc fetches that state for every message and hands it to
// the helpers, which change it and invalidate the window; the drawing happens later, on WM_PAINT.
// Every write to the position is clamped or wrapped, so it stays between the two limits. The two
// exported functions at the end register the system window classes.
struct ProgressState {
  int low = 0;
  int high = 100;
  int pos = 0;
  int step = 10;
  COLORREF bar = CLR_DEFAULT;
  COLORREF background = CLR_DEFAULT;
};

// std::clamp needs its lower bound first, so a reversed range such as 100 to 0 has its limits
// swapped here.
int Clamp(const ProgressState& st, int v) {
  if (st.low <= st.high) return std::clamp(v, st.low, st.high);
  return std::clamp(v, st.high, st.low);
}

// Moves to `v`; returns the previous position.
LRESULT MoveTo(HWND hwnd, ProgressState& st, int v) {
  int old = st.pos;
  st.pos = Clamp(st, v);
  if (st.pos != old) InvalidateRect(hwnd, nullptr, TRUE);
  return old;
}

// The return value packs the old limits into 16 bits each, so an old high of 70000 comes back as
// 4464. The stored limits keep their full width.
LRESULT SetRange(HWND hwnd, ProgressState& st, int low, int high) {
  LRESULT old = MAKELRESULT(static_cast<WORD>(st.low), static_cast<WORD>(st.high));
  st.low = low;
  st.high = high;
  // The old position may lie outside the new limits: 80 becomes 50 when the range shrinks to 0 to
  // 50.
  st.pos = Clamp(st, st.pos);
  InvalidateRect(hwnd, nullptr, TRUE);
  return old;
}

// One step; past either end the position wraps round into the range.
LRESULT StepIt(HWND hwnd, ProgressState& st) {
  int old = st.pos;
  // Both sums are done in 64 bits because a wide range or a large step could overflow an int.
  long long span = static_cast<long long>(st.high) - st.low;
  long long next = static_cast<long long>(st.pos) + st.step;
  if (span > 0) {
    // With range 0 to 100, position 95 and step 10, next is 105 and wraps to 5. Landing exactly on
    // 100 does not wrap, so a full bar can be shown.
    if (next > st.high) next = st.low + (next - st.high) % span;
    // A negative step wraps the other way: from 5 with step -10, next is -5 and becomes 95.
    if (next < st.low) next = st.high - (st.low - next) % span;
  } else {
    // An empty or reversed range has no span to take a remainder by, so the position goes to low.
    next = st.low;
  }
  st.pos = static_cast<int>(next);
  if (st.pos != old) InvalidateRect(hwnd, nullptr, TRUE);
  return old;
}

void Paint(HWND hwnd, const ProgressState& st) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  RECT rc;
  GetClientRect(hwnd, &rc);
  if (st.background == CLR_DEFAULT) FillSys(dc, rc, COLOR_BTNFACE);
  else FillColor(dc, rc, st.background);
  Edge3D(dc, rc, true);
  RECT in = Inset(rc, 2);
  long long span = static_cast<long long>(st.high) - st.low;
  // This test also keeps a zero span out of the divisions below.
  if (span > 0 && st.pos > st.low) {
    bool vertical = (GetWindowLongW(hwnd, GWL_STYLE) & PBS_VERTICAL) != 0;
    RECT fill = in;
    long long done = st.pos - st.low;
    // The fill grows upward from the bottom edge. The 64-bit product is divided last to keep
    // precision: 25 of 100 over 200 pixels gives 50.
    if (vertical) fill.top = in.bottom - static_cast<int>((in.bottom - in.top) * done / span);
    else fill.right = in.left + static_cast<int>((in.right - in.left) * done / span);
    if (st.bar == CLR_DEFAULT) FillSys(dc, fill, COLOR_HIGHLIGHT);
    else FillColor(dc, fill, st.bar);
  }
  EndPaint(hwnd, &ps);
  DrawNonClient(hwnd);
}

}  // namespace

LRESULT CALLBACK ProgressProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto st = ControlData<ProgressState>(hwnd);
  if (!st) return 0;
  switch (msg) {
    case PBM_SETRANGE: return SetRange(hwnd, *st, LOWORD(lParam), HIWORD(lParam));
    case PBM_SETRANGE32: return SetRange(hwnd, *st, static_cast<int>(wParam), static_cast<int>(lParam));
    case PBM_GETRANGE:
      if (lParam) {
        auto* r = reinterpret_cast<PBRANGE*>(lParam);
        r->iLow = st->low;
        r->iHigh = st->high;
      }
      return wParam ? st->low : st->high;
    case PBM_SETPOS: return MoveTo(hwnd, *st, static_cast<int>(wParam));
    // The cast makes the delta signed, so a negative one moves the bar back.
    case PBM_DELTAPOS: return MoveTo(hwnd, *st, st->pos + static_cast<int>(wParam));
    case PBM_SETSTEP: {
      int old = st->step;
      st->step = static_cast<int>(wParam);
      return old;
    }
    case PBM_STEPIT: return StepIt(hwnd, *st);
    case PBM_GETPOS: return st->pos;
    case PBM_SETBARCOLOR: {
      COLORREF old = st->bar;
      st->bar = static_cast<COLORREF>(lParam);
      InvalidateRect(hwnd, nullptr, TRUE);
      return old;
    }
    case PBM_SETBKCOLOR: {
      COLORREF old = st->background;
      st->background = static_cast<COLORREF>(lParam);
      InvalidateRect(hwnd, nullptr, TRUE);
      return old;
    }
    case PBM_GETBARCOLOR: return st->bar;
    case PBM_GETBKCOLOR: return st->background;
    // Paint fills the whole client area itself, so a separate erase would only add flicker.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: Paint(hwnd, *st); return 0;
    default: return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}

}  // namespace plat::wm

extern "C" BOOL WINAPI InitCommonControlsEx(const INITCOMMONCONTROLSEX* init) {
  // Only the exact structure size is accepted; a null pointer or another size fails before
  // anything is registered.
  if (!init || init->dwSize != sizeof(INITCOMMONCONTROLSEX)) return FALSE;
  plat::JournalInActCtx("InitCommonControlsEx", {});
  plat::wm::RegisterSystemClasses();
  return TRUE;
}
extern "C" void WINAPI InitCommonControls(void) { plat::wm::RegisterSystemClasses(); }
