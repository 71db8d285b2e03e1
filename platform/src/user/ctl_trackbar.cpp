// The "msctls_trackbar32" class: a thumb on a channel between a minimum and
// a maximum. Program calls (TBM_SETPOS, TBM_SETRANGE*) move it silently;
// a user's keys and mouse send WM_HSCROLL (WM_VSCROLL for TBS_VERT) to the
// parent with the TB_* codes, the trackbar's handle in lParam, and
// TB_ENDTRACK when the key or button is released.
#include "ctl_draw.h"

namespace plat::wm {
namespace {

// An odd length gives the thumb a middle pixel: 5 on each side of the centre.
constexpr int kThumbLength = 11;  // along the channel
// Leaves room for half the thumb at either end of the channel, so it stays inside the client area
// at the minimum and maximum.
constexpr int kMargin = 8;        // between the client edge and the channel ends

// State of one trackbar. `pos` is clamped again whenever it or the range changes. At most one of
// `dragging` and `paging` is set during a mouse press, and both are cleared when capture goes.
struct TrackbarState {
  int low = 0;
  int high = 100;
  int pos = 0;
  int page = 20;
  int line = 1;
  int ticFreq = 1;
  bool dragging = false;
  bool paging = false;
  // Index 0 belongs to a nonzero wParam in TBM_SETBUDDY and TBM_GETBUDDY, index 1 to zero.
  HWND buddy[2] = {nullptr, nullptr};
};

bool Vertical(HWND h) { return (GetWindowLongW(h, GWL_STYLE) & TBS_VERT) != 0; }

// std::clamp needs an ordered pair of bounds. When the program sets a maximum below the minimum,
// the inner max collapses the range to `low`.
int Clamp(const TrackbarState& st, int v) { return std::clamp(v, st.low, std::max(st.low, st.high)); }

// The channel along which the thumb's centre moves, in client coordinates.
RECT Channel(HWND hwnd) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  if (Vertical(hwnd)) {
    int x = (rc.right - rc.left) / 2;
    return RECT{x - 2, rc.top + kMargin, x + 2, rc.bottom - kMargin};
  }
  int y = (rc.bottom - rc.top) / 2;
  return RECT{rc.left + kMargin, y - 2, rc.right - kMargin, y + 2};
}

// At least 1, because PosAt divides by it and a tiny window can give an empty or negative channel.
int Length(const RECT& ch, bool vertical) { return std::max<int>(1, vertical ? ch.bottom - ch.top : ch.right - ch.left); }

// Pixel offset of a position along the channel and back.
int OffsetOf(HWND hwnd, const TrackbarState& st, int pos) {
  RECT ch = Channel(hwnd);
  int span = std::max(1, st.high - st.low);
  // The product is formed in 64 bits, since a large range times the pixel length can exceed an
  // int. With range 0 to 100 and a 200-pixel channel, position 25 lies at offset 50.
  return static_cast<int>(static_cast<long long>(pos - st.low) * Length(ch, Vertical(hwnd)) / span);
}

int PosAt(HWND hwnd, const TrackbarState& st, POINT p) {
  RECT ch = Channel(hwnd);
  bool v = Vertical(hwnd);
  int along = v ? p.y - ch.top : p.x - ch.left;
  int len = Length(ch, v);
  // A drag may run past the window's edge, as the mouse is captured; the point then counts as the
  // channel's end.
  along = std::clamp(along, 0, len);
  long long span = st.high - st.low;
  // Adding half the length rounds to the nearest position. With 200 pixels for 0 to 100, offset 51
  // gives (5100 + 100) / 200 = 26.
  return Clamp(st, st.low + static_cast<int>((along * span + len / 2) / len));
}

// The thumb is centred on the offset of `pos`. Painting, hit testing and TBM_GETTHUMBRECT all use
// this rectangle, so what is drawn is what can be grabbed.
RECT ThumbRect(HWND hwnd, const TrackbarState& st) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  RECT ch = Channel(hwnd);
  int at = OffsetOf(hwnd, st, st.pos);
  if (Vertical(hwnd)) {
    int y = ch.top + at;
    return RECT{rc.left + 4, y - kThumbLength / 2, rc.right - 4, y + kThumbLength / 2 + 1};
  }
  int x = ch.left + at;
  return RECT{x - kThumbLength / 2, rc.top + 4, x + kThumbLength / 2 + 1, rc.bottom - 4};
}

// Reports to the parent, if there is one. The position travels only with the two thumb codes and
// is cut to 16 bits; for larger ranges the parent can ask with TBM_GETPOS.
void Scroll(HWND hwnd, const TrackbarState& st, WORD code) {
  HWND parent = GetParent(hwnd);
  if (!parent) return;
  WORD pos = (code == TB_THUMBTRACK || code == TB_THUMBPOSITION) ? static_cast<WORD>(st.pos) : 0;
  SendMessageW(parent, Vertical(hwnd) ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, pos), reinterpret_cast<LPARAM>(hwnd));
}

// Changes and repaints without telling the parent, so program calls can share it with user moves.
// An unchanged position causes no repaint.
void Move(HWND hwnd, TrackbarState& st, int to) {
  to = Clamp(st, to);
  if (to == st.pos) return;
  st.pos = to;
  InvalidateRect(hwnd, nullptr, TRUE);
}

// A user's move by `code`; the new position is taken before the parent hears of it.
void UserMove(HWND hwnd, TrackbarState& st, WORD code) {
  switch (code) {
    case TB_LINEUP: Move(hwnd, st, st.pos - st.line); break;
    case TB_LINEDOWN: Move(hwnd, st, st.pos + st.line); break;
    case TB_PAGEUP: Move(hwnd, st, st.pos - st.page); break;
    case TB_PAGEDOWN: Move(hwnd, st, st.pos + st.page); break;
    case TB_TOP: Move(hwnd, st, st.low); break;
    case TB_BOTTOM: Move(hwnd, st, st.high); break;
    default: break;
  }
  // Sent even when the position was already at its end and Move did nothing.
  Scroll(hwnd, st, code);
}

void Paint(HWND hwnd, const TrackbarState& st) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  RECT rc;
  GetClientRect(hwnd, &rc);
  FillWithBrush(dc, rc, ControlColor(hwnd, dc, WM_CTLCOLORSTATIC));
  RECT ch = Channel(hwnd);
  FillSys(dc, ch, COLOR_WINDOW);
  Edge3D(dc, ch, true);
  DWORD style = static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE));
  if ((style & TBS_AUTOTICKS) && !(style & TBS_NOTICKS) && st.ticFreq > 0 && st.high > st.low) {
    COLORREF c = GetSysColor(COLOR_WINDOWTEXT);
    bool v = Vertical(hwnd);
    // A 64-bit counter, because the step past a maximum near the int limit would overflow. For 0
    // to 10 with frequency 3, ticks fall at 0, 3, 6 and 9, with none added at 10.
    for (long long p = st.low; p <= st.high; p += st.ticFreq) {
      int at = OffsetOf(hwnd, st, static_cast<int>(p));
      if (v) Line(dc, rc.right - 4, ch.top + at, rc.right - 1, ch.top + at, c);
      else Line(dc, ch.left + at, rc.bottom - 4, ch.left + at, rc.bottom - 1, c);
    }
  }
  if (!(style & TBS_NOTHUMB)) {
    RECT th = ThumbRect(hwnd, st);
    FillSys(dc, th, COLOR_BTNFACE);
    Edge3D(dc, th, false);
  }
  if (GetFocus() == hwnd) FocusFrame(dc, rc);
  EndPaint(hwnd, &ps);
  DrawNonClient(hwnd);
}

}  // namespace

LRESULT CALLBACK TrackbarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto st = ControlData<TrackbarState>(hwnd);
  if (!st) return 0;
  switch (msg) {
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    case TBM_GETPOS: return st->pos;
    case TBM_GETRANGEMIN: return st->low;
    case TBM_GETRANGEMAX: return st->high;
    case TBM_SETPOS:
      Move(hwnd, *st, static_cast<int>(lParam));
      return 0;
    case TBM_SETPOSNOTIFY:
      // Unlike TBM_SETPOS, this tells the parent, and does so after the new position is in place.
      Move(hwnd, *st, static_cast<int>(lParam));
      Scroll(hwnd, *st, TB_THUMBPOSITION);
      return 0;
    case TBM_SETRANGE:
      // Both bounds are signed 16-bit halves of lParam. Wider ranges need TBM_SETRANGEMIN and
      // TBM_SETRANGEMAX.
      st->low = static_cast<SHORT>(LOWORD(lParam));
      st->high = static_cast<SHORT>(HIWORD(lParam));
      st->pos = Clamp(*st, st->pos);
      if (wParam) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case TBM_SETRANGEMIN:
    case TBM_SETRANGEMAX:
      (msg == TBM_SETRANGEMIN ? st->low : st->high) = static_cast<int>(lParam);
      // A narrower range can leave the old position outside, so it is pulled in here, even when
      // wParam asks for no repaint.
      st->pos = Clamp(*st, st->pos);
      if (wParam) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case TBM_SETTICFREQ:
      st->ticFreq = static_cast<int>(wParam);
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case TBM_GETNUMTICS:
      if (GetWindowLongW(hwnd, GWL_STYLE) & TBS_NOTICKS) return 0;
      // Counts the ticks Paint would place: 0 to 100 with frequency 20 gives 6. Without a usable
      // frequency the answer is 2.
      return st->ticFreq > 0 ? (st->high - st->low) / st->ticFreq + 1 : 2;
    case TBM_SETPAGESIZE: {
      int old = st->page;
      st->page = static_cast<int>(lParam);
      return old;
    }
    case TBM_GETPAGESIZE: return st->page;
    case TBM_SETLINESIZE: {
      int old = st->line;
      st->line = static_cast<int>(lParam);
      return old;
    }
    case TBM_GETLINESIZE: return st->line;
    case TBM_GETCHANNELRECT:
      if (lParam) *reinterpret_cast<RECT*>(lParam) = Channel(hwnd);
      return 0;
    case TBM_GETTHUMBRECT:
      if (lParam) *reinterpret_cast<RECT*>(lParam) = ThumbRect(hwnd, *st);
      return 0;
    case TBM_SETBUDDY: {
      HWND& slot = st->buddy[wParam ? 0 : 1];
      HWND old = slot;
      slot = reinterpret_cast<HWND>(lParam);
      return reinterpret_cast<LRESULT>(old);
    }
    case TBM_GETBUDDY: return reinterpret_cast<LRESULT>(st->buddy[wParam ? 0 : 1]);
    case WM_KEYDOWN: {
      WORD code;
      switch (wParam) {
        case VK_LEFT:
        case VK_UP: code = TB_LINEUP; break;
        case VK_RIGHT:
        case VK_DOWN: code = TB_LINEDOWN; break;
        case VK_PRIOR: code = TB_PAGEUP; break;
        case VK_NEXT: code = TB_PAGEDOWN; break;
        case VK_HOME: code = TB_TOP; break;
        case VK_END: code = TB_BOTTOM; break;
        // Other keys leave before UserMove, so `code` has a value whenever it is used.
        default: return DefWindowProcW(hwnd, msg, wParam, lParam);
      }
      UserMove(hwnd, *st, code);
      return 0;
    }
    case WM_KEYUP:
      switch (wParam) {
        case VK_LEFT:
        case VK_UP:
        case VK_RIGHT:
        case VK_DOWN:
        case VK_PRIOR:
        case VK_NEXT:
        case VK_HOME:
        // Releasing any key that moves the thumb closes the series of moves begun by its key-down
        // messages.
        case VK_END: Scroll(hwnd, *st, TB_ENDTRACK); return 0;
        default: return DefWindowProcW(hwnd, msg, wParam, lParam);
      }
    case WM_LBUTTONDOWN: {
      if (GetFocus() != hwnd) SetFocus(hwnd);
      POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      RECT th = ThumbRect(hwnd, *st);
      // Capture keeps moves and the button release coming here when the pointer leaves the
      // control.
      SetCapture(hwnd);
      if (PtInRect(&th, p)) {
        st->dragging = true;
        return 0;
      }
      // A click on the channel pages towards the point.
      st->paging = true;
      int at = PosAt(hwnd, *st, p);
      // One page per press, whatever the distance to the point, so the thumb can stop short of it
      // or pass it. A point that maps to the current position pages down.
      UserMove(hwnd, *st, at < st->pos ? TB_PAGEUP : TB_PAGEDOWN);
      return 0;
    }
    case WM_MOUSEMOVE:
      if (st->dragging) {
        int at = PosAt(hwnd, *st, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        // Many pixels can map to one position, so the parent hears only of real changes.
        if (at != st->pos) {
          Move(hwnd, *st, at);
          Scroll(hwnd, *st, TB_THUMBTRACK);
        }
      }
      return 0;
    case WM_LBUTTONUP:
      if (st->dragging) {
        // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED back to this procedure.
        st->dragging = false;
        ReleaseCapture();
        // The final position is reported first, then the end of the drag.
        Scroll(hwnd, *st, TB_THUMBPOSITION);
        Scroll(hwnd, *st, TB_ENDTRACK);
      } else if (st->paging) {
        st->paging = false;
        ReleaseCapture();
        Scroll(hwnd, *st, TB_ENDTRACK);
      }
      return 0;
    case WM_CAPTURECHANGED:
      // If another window takes the capture, the press is over; a later button release finds no
      // flag and sends nothing.
      st->dragging = st->paging = false;
      return 0;
    case WM_SETFOCUS:
    // The focus frame is part of Paint, so gaining or losing focus needs a repaint.
    case WM_KILLFOCUS: InvalidateRect(hwnd, nullptr, TRUE); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: Paint(hwnd, *st); return 0;
    default: return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}

}  // namespace plat::wm
