// The "msctls_updown32" class: two arrows over a position within a range
// (by default 100 down to 0, so that the up arrow lowers the number unless
// the range is set). A press on an arrow sends UDN_DELTAPOS first (a
// nonzero answer cancels the step), then moves the position, writes it into
// a UDS_SETBUDDYINT buddy and sends WM_VSCROLL (WM_HSCROLL for UDS_HORZ)
// with SB_THUMBPOSITION; releasing the arrow sends SB_ENDSCROLL. Program
// calls (UDM_SETPOS*) notify nobody.
#include <string>

#include "ctl_draw.h"

namespace plat::wm {
namespace {

// State of one up-down control. The range may run either way, so code that needs ordered bounds
// takes the smaller and larger of `low` and `high`. With a UDS_SETBUDDYINT buddy, `pos` is
// refreshed from its text before use.
struct UpDownState {
  int low = 100;  // the "minimum", at the bottom arrow's end
  int high = 0;   // the "maximum", at the top arrow's end
  int pos = 0;
  HWND buddy = nullptr;
  std::vector<UDACCEL> accel{{0, 1}, {2, 5}, {5, 20}};
  int base = 10;
  int pressed = 0;  // +1 up arrow, -1 down arrow, 0 none
};

DWORD StyleOf(HWND h) { return static_cast<DWORD>(GetWindowLongW(h, GWL_STYLE)); }

// Ordering the bounds first keeps std::clamp valid for an inverted range such as the default 100
// to 0, where 120 becomes 100.
int Clamp(const UpDownState& st, int v) { return std::clamp(v, std::min(st.low, st.high), std::max(st.low, st.high)); }

// The buddy's text as a number (thousands separators skipped); false when it is not one.
bool ReadBuddy(const UpDownState& st, int* out) {
  if (!st.buddy || !IsWindow(st.buddy)) return false;
  WCHAR buf[64];
  int n = GetWindowTextW(st.buddy, buf, 64);
  long long v = 0;
  bool neg = false, digits = false;
  for (int i = 0; i < n; ++i) {
    WCHAR c = buf[i];
    // A minus sign counts only as the first character; anywhere else it makes the text not a
    // number.
    if (i == 0 && c == u'-') neg = true;
    else if (c == u',' && st.base == 10) continue;
    else if (c >= u'0' && c <= u'9') v = v * st.base + (c - u'0'), digits = true;
    else if (st.base == 16 && ((c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')))
      v = v * 16 + ((c | 0x20) - u'a' + 10), digits = true;
    else if (!(st.base == 16 && i == 1 && (c == u'x' || c == u'X')))
      return false;
    // Tested after every character, so `v` cannot overflow on the next one and the final value
    // fits an int.
    if (v > 0x7FFFFFFF) return false;
  }
  // Empty text or a lone minus sign has no digits. `*out` is left untouched on every failure.
  if (!digits) return false;
  *out = static_cast<int>(neg ? -v : v);
  return true;
}

// Writes `pos` in the form ReadBuddy accepts for the base: digits with optional commas, or
// hexadecimal with a prefix. It does nothing without a buddy or the UDS_SETBUDDYINT style.
void WriteBuddy(HWND hwnd, const UpDownState& st) {
  if (!st.buddy || !(StyleOf(hwnd) & UDS_SETBUDDYINT)) return;
  std::u16string text;
  if (st.base == 16) {
    char buf[16];
    // Pads to at least four digits, so 255 becomes 0x00FF.
    snprintf(buf, sizeof buf, "0x%04X", static_cast<unsigned>(st.pos));
    for (const char* p = buf; *p; ++p) text.push_back(static_cast<char16_t>(*p));
  } else {
    // Negated in 64 bits, because the lowest int has no positive counterpart in 32.
    std::string digits = std::to_string(st.pos < 0 ? -static_cast<long long>(st.pos) : st.pos);
    bool groups = !(StyleOf(hwnd) & UDS_NOTHOUSANDS);
    for (size_t i = 0; i < digits.size(); ++i) {
      // A comma goes wherever a multiple of three digits remains: 1234567 gets one before the 2
      // and one before the 5, giving 1,234,567.
      if (groups && i > 0 && (digits.size() - i) % 3 == 0) text.push_back(u',');
      text.push_back(static_cast<char16_t>(digits[i]));
    }
    // The sign is added after grouping, so it does not count as a digit.
    if (st.pos < 0) text.insert(text.begin(), u'-');
  }
  SetWindowTextW(st.buddy, reinterpret_cast<LPCWSTR>(text.c_str()));
}

// The position, refreshed from a UDS_SETBUDDYINT buddy; false when the buddy's text is not a number.
bool CurrentPos(HWND hwnd, UpDownState& st) {
  if (!st.buddy || !(StyleOf(hwnd) & UDS_SETBUDDYINT)) return true;
  int v;
  // On unreadable text the last known position stays in `pos`, and callers that ignore the result
  // go on from it.
  if (!ReadBuddy(st, &v)) return false;
  // A number typed outside the range is limited here: 150 in a range of 0 to 100 counts as 100.
  // The buddy's text is not rewritten by this.
  st.pos = Clamp(st, v);
  return true;
}

LRESULT SetPos(HWND hwnd, UpDownState& st, int v) {
  // Reads the buddy first, so the old position returned is the one the user may have typed, not
  // the last one stored.
  CurrentPos(hwnd, st);
  int old = st.pos;
  st.pos = Clamp(st, v);
  WriteBuddy(hwnd, st);
  return old;
}

// The position goes only with SB_THUMBPOSITION and is cut to 16 bits; UDM_GETPOS32 gives it in
// full.
void Scroll(HWND hwnd, const UpDownState& st, WORD code) {
  HWND parent = GetParent(hwnd);
  if (!parent) return;
  WORD pos = code == SB_THUMBPOSITION ? static_cast<WORD>(st.pos) : 0;
  SendMessageW(parent, (StyleOf(hwnd) & UDS_HORZ) ? WM_HSCROLL : WM_VSCROLL, MAKEWPARAM(code, pos),
               reinterpret_cast<LPARAM>(hwnd));
}

// One press of an arrow: `up` moves towards the maximum.
void Step(HWND hwnd, UpDownState& st, bool up) {
  // Steps from what the buddy shows now, so a number typed by the user is the starting point.
  CurrentPos(hwnd, st);
  // The increment comes from the first acceleration entry, which is 1 by default.
  int inc = st.accel.empty() ? 1 : static_cast<int>(st.accel.front().nInc);
  // The up arrow moves towards `high`, whichever side that is. With the default `low` 100 and
  // `high` 0 this is -1, so the up arrow gives a delta of -1.
  int towardsMax = st.high >= st.low ? 1 : -1;
  NMUPDOWN nm{};
  nm.iPos = st.pos;
  nm.iDelta = (up ? 1 : -1) * towardsMax * inc;
  // The parent may refuse the step, or destroy the control while handling the notification; in
  // both cases nothing further is touched.
  if (NotifyParentHdr(hwnd, &nm.hdr, UDN_DELTAPOS) || !IsWindow(hwnd)) return;
  // Uses the delta from the structure, so a change the parent made to it takes effect. The 64-bit
  // sum cannot overflow before the range test.
  long long next = static_cast<long long>(st.pos) + nm.iDelta;
  int lo = std::min(st.low, st.high), hi = std::max(st.low, st.high);
  if (next < lo || next > hi) {
    // Wrapping goes to the opposite end without carrying the excess: in 0 to 100, a step of 5 from
    // 98 lands on 0, not 2.
    if (StyleOf(hwnd) & UDS_WRAP) next = next < lo ? hi : lo;
    else next = std::clamp<long long>(next, lo, hi);
  }
  st.pos = static_cast<int>(next);
  WriteBuddy(hwnd, st);
  // Sent last, so the parent finds the position and the buddy's text already updated.
  Scroll(hwnd, st, SB_THUMBPOSITION);
}

// Which arrow a client point falls on: +1 the up (or right) arrow, -1 the other.
int ArrowAt(HWND hwnd, POINT p) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  // A client rectangle starts at zero, so half its right or bottom edge is the middle, the same
  // split Paint uses.
  if (StyleOf(hwnd) & UDS_HORZ) return p.x >= rc.right / 2 ? 1 : -1;
  return p.y < rc.bottom / 2 ? 1 : -1;
}

// Places the control beside its buddy for UDS_ALIGNRIGHT / UDS_ALIGNLEFT.
void Align(HWND hwnd) {
  auto st = ControlData<UpDownState>(hwnd);
  DWORD style = StyleOf(hwnd);
  // Without a buddy or an alignment style the control stays where it was placed.
  if (!st->buddy || !(style & (UDS_ALIGNRIGHT | UDS_ALIGNLEFT))) return;
  RECT br, mine;
  GetWindowRect(st->buddy, &br);
  GetWindowRect(hwnd, &mine);
  HWND parent = GetParent(hwnd);
  // SetWindowPos takes a child's position in its parent's client coordinates, while GetWindowRect
  // gives screen coordinates. Both corners of the rectangle are converted together.
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&br), 2);
  int w = mine.right - mine.left;
  // The control sits against the buddy's outer edge and keeps its own width. With a buddy from 10
  // to 60 and a width of 16, x is 60 on the right or -6 on the left.
  int x = (style & UDS_ALIGNRIGHT) ? br.right : br.left - w;
  SetWindowPos(hwnd, nullptr, x, br.top, w, br.bottom - br.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

void Arrow(HDC dc, const RECT& r, bool up, bool horizontal, bool pressed) {
  FillSys(dc, r, COLOR_BTNFACE);
  Edge3D(dc, r, pressed);
  COLORREF c = GetSysColor(COLOR_BTNTEXT);
  int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
  // Draws the triangle as three lines, each reaching one pixel further to both sides than the one
  // before. `up` decides whether the point is at the top or bottom, or at the right or left when
  // horizontal.
  for (int k = 0; k < 3; ++k) {
    if (horizontal) {
      int x = up ? cx - 1 + k : cx + 1 - k;
      Line(dc, x, cy - k, x, cy + k + 1, c);
    } else {
      int y = up ? cy - 1 + k : cy + 1 - k;
      Line(dc, cx - k, y, cx + k + 1, y, c);
    }
  }
}

void Paint(HWND hwnd, const UpDownState& st) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  RECT rc;
  GetClientRect(hwnd, &rc);
  bool horizontal = (StyleOf(hwnd) & UDS_HORZ) != 0;
  RECT first = rc, second = rc;
  if (horizontal) {
    // In a horizontal control the left half is the down arrow and the right half the up arrow; in
    // a vertical one the up arrow is on top. ArrowAt must agree with this.
    first.right = second.left = rc.right / 2;
    Arrow(dc, first, false, true, st.pressed < 0);
    Arrow(dc, second, true, true, st.pressed > 0);
  } else {
    first.bottom = second.top = rc.bottom / 2;
    Arrow(dc, first, true, false, st.pressed > 0);
    Arrow(dc, second, false, false, st.pressed < 0);
  }
  EndPaint(hwnd, &ps);
  DrawNonClient(hwnd);
}

}  // namespace

LRESULT CALLBACK UpDownProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto st = ControlData<UpDownState>(hwnd);
  if (!st) return 0;
  switch (msg) {
    case WM_CREATE:
      if (StyleOf(hwnd) & UDS_AUTOBUDDY) {
        // Takes the window just before this one in the z-order, then aligns to it if a style asks
        // for that.
        st->buddy = GetWindow(hwnd, GW_HWNDPREV);
        Align(hwnd);
      }
      return 0;
    case UDM_SETRANGE:
      // The low word is the maximum and the high word the minimum, both signed 16-bit. The
      // position is not adjusted here.
      st->high = static_cast<SHORT>(LOWORD(lParam));
      st->low = static_cast<SHORT>(HIWORD(lParam));
      return 0;
    case UDM_GETRANGE: return MAKELRESULT(static_cast<WORD>(st->high), static_cast<WORD>(st->low));
    case UDM_SETRANGE32:
      st->low = static_cast<int>(wParam);
      st->high = static_cast<int>(lParam);
      return 0;
    case UDM_GETRANGE32:
      if (wParam) *reinterpret_cast<int*>(wParam) = st->low;
      if (lParam) *reinterpret_cast<int*>(lParam) = st->high;
      return 0;
    case UDM_SETPOS: return static_cast<WORD>(SetPos(hwnd, *st, static_cast<SHORT>(LOWORD(lParam))));
    case UDM_SETPOS32: return SetPos(hwnd, *st, static_cast<int>(lParam));
    case UDM_GETPOS: {
      bool ok = CurrentPos(hwnd, *st);
      // A high word of 1 tells the caller that the buddy's text was not a number and the low word
      // is the last known position.
      return MAKELRESULT(static_cast<WORD>(st->pos), ok ? 0 : 1);
    }
    case UDM_GETPOS32: {
      bool ok = CurrentPos(hwnd, *st);
      // TRUE means failure here: the position returned was not read from the buddy.
      if (lParam) *reinterpret_cast<BOOL*>(lParam) = ok ? FALSE : TRUE;
      return st->pos;
    }
    case UDM_SETBUDDY: {
      HWND old = st->buddy;
      st->buddy = reinterpret_cast<HWND>(wParam);
      Align(hwnd);
      return reinterpret_cast<LRESULT>(old);
    }
    case UDM_GETBUDDY: return reinterpret_cast<LRESULT>(st->buddy);
    case UDM_SETACCEL: {
      // Refusing an empty table keeps at least one entry for Step to use.
      if (!wParam || !lParam) return FALSE;
      auto* a = reinterpret_cast<const UDACCEL*>(lParam);
      st->accel.assign(a, a + wParam);
      return TRUE;
    }
    case UDM_GETACCEL: {
      size_t n = st->accel.size();
      if (wParam && lParam) {
        // Copies no more entries than the caller has room for, but the return value is the full
        // count, so a caller can ask first and allocate afterwards.
        size_t want = std::min<size_t>(*reinterpret_cast<UINT*>(wParam), n);
        memcpy(reinterpret_cast<UDACCEL*>(lParam), st->accel.data(), want * sizeof(UDACCEL));
      }
      return static_cast<LRESULT>(n);
    }
    case UDM_SETBASE: {
      if (wParam != 10 && wParam != 16) return 0;
      int old = st->base;
      st->base = static_cast<int>(wParam);
      return old;
    }
    case UDM_GETBASE: return st->base;
    case WM_LBUTTONDOWN: {
      // Set before Step, whose handlers may repaint the control, so the arrow is drawn pressed
      // while the parent is being notified.
      st->pressed = ArrowAt(hwnd, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      // With the capture, the release arrives here even if the pointer has left the control.
      SetCapture(hwnd);
      InvalidateRect(hwnd, nullptr, FALSE);
      Step(hwnd, *st, st->pressed > 0);
      return 0;
    }
    case WM_LBUTTONUP:
      // Only a press that began on this control sends SB_ENDSCROLL; a stray button release is
      // ignored.
      if (st->pressed) {
        st->pressed = 0;
        ReleaseCapture();
        InvalidateRect(hwnd, nullptr, FALSE);
        Scroll(hwnd, *st, SB_ENDSCROLL);
      }
      return 0;
    case WM_KEYDOWN:
      if ((StyleOf(hwnd) & UDS_ARROWKEYS) && (wParam == VK_UP || wParam == VK_DOWN)) {
        // The keys take the same path as the arrows, including the parent's right to refuse, but
        // `pressed` stays 0 and no arrow is drawn sunken.
        Step(hwnd, *st, wParam == VK_UP);
        return 0;
      }
      return DefWindowProcW(hwnd, msg, wParam, lParam);
    case WM_KEYUP:
      if ((StyleOf(hwnd) & UDS_ARROWKEYS) && (wParam == VK_UP || wParam == VK_DOWN)) {
        Scroll(hwnd, *st, SB_ENDSCROLL);
        return 0;
      }
      return DefWindowProcW(hwnd, msg, wParam, lParam);
    // The two arrows cover the whole client area, so there is no background to erase.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: Paint(hwnd, *st); return 0;
    default: return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}

}  // namespace plat::wm
