// The "Button" class: push and default push buttons, check boxes (plain,
// automatic, three-state), radio buttons (plain and automatic, grouped by
// WS_GROUP), group boxes and owner-drawn buttons, with the BN_* notices
// Windows sends. Only the automatic kinds change their own check state.
#include "ctl_draw.h"
#include "ctl_items.h"

#include <string>

namespace plat::wm {
namespace {

// Marks a press in progress, separately from BST_PUSHED, which BM_SETSTATE can set without any
// input. Release acts only when it is set, and BM_GETSTATE masks it out.
constexpr UINT kPressed = 0x8000;  // mouse or space bar is down on the button (internal)

// The low two bits of state hold the check value, 0 to 2, which is why the code masks with 3. The
// image and font are handles given by messages; they are stored and handed back, not deleted here.
struct ButtonState {
  UINT state = 0;  // BST_* bits, plus kPressed
  HANDLE image = nullptr;
  WPARAM imageType = IMAGE_BITMAP;
  HFONT font = nullptr;
};

// Read from the style at each use, because BM_SETSTYLE can change the type of a living button.
UINT TypeOf(HWND hwnd) { return static_cast<UINT>(GetWindowLongW(hwnd, GWL_STYLE)) & BS_TYPEMASK; }

// The highest check value a type accepts. BM_SETCHECK clamps to it, so BST_INDETERMINATE sent to a
// plain check box becomes BST_CHECKED, and a push button stays at 0.
UINT MaxCheck(UINT type) {
  switch (type) {
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX:
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON: return BST_CHECKED;
    case BS_3STATE:
    case BS_AUTO3STATE: return BST_INDETERMINATE;
    default: return BST_UNCHECKED;
  }
}

// Checking an automatic radio button unchecks the other automatic radio
// buttons of its group.
void UncheckGroup(HWND hwnd) {
  HWND parent = GetParent(hwnd);
  if (!parent) return;
  // Steps back one item in the group, then forward until the walk returns here. The loop tests at
  // its end so that this first item is handled too.
  HWND start = GetNextDlgGroupItem(parent, hwnd, TRUE);
  HWND sibling = start;
  do {
    if (!sibling) break;
    // The button being checked is skipped, or it would clear itself. The message does not start
    // another walk, since ButtonProc calls UncheckGroup only for BST_CHECKED, and it also takes
    // WS_TABSTOP from the sibling.
    if (sibling != hwnd && TypeOf(sibling) == BS_AUTORADIOBUTTON) SendMessageW(sibling, BM_SETCHECK, BST_UNCHECKED, 0);
    sibling = GetNextDlgGroupItem(parent, sibling, FALSE);
  } while (sibling != start);
}

// DrawTextW flags for the button's alignment styles; `push` centres by default.
UINT TextFormat(DWORD style, bool push) {
  // The vertical DT_ flags work only together with DT_SINGLELINE, so a multiline label gets none
  // here and DrawContent places it instead.
  UINT f = (style & BS_MULTILINE) ? DT_WORDBREAK : DT_SINGLELINE;
  // BS_CENTER is the BS_LEFT and BS_RIGHT bits together, so it serves as the mask as well as a
  // case. BS_VCENTER relates to BS_TOP and BS_BOTTOM in the same way.
  switch (style & BS_CENTER) {
    case BS_LEFT: f |= DT_LEFT; break;
    case BS_RIGHT: f |= DT_RIGHT; break;
    case BS_CENTER: f |= DT_CENTER; break;
    default: f |= push ? DT_CENTER : DT_LEFT; break;
  }
  if (!(style & BS_MULTILINE)) {
    switch (style & BS_VCENTER) {
      case BS_TOP: break;
      case BS_BOTTOM: f |= DT_BOTTOM; break;
      default: f |= DT_VCENTER; break;
    }
  }
  return f;
}

// The label: an image set with BM_SETIMAGE for BS_BITMAP / BS_ICON, else the text.
void DrawContent(HDC dc, HWND hwnd, const ButtonState& st, RECT r, UINT format, bool enabled) {
  DWORD style = static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE));
  if (st.image && (style & (BS_BITMAP | BS_ICON))) {
    SIZE s = ImageSize(st.image, st.imageType);
    // Centred in r: between 10 and 50, an image 16 wide starts at (60 - 16) / 2 = 22, leaving 12
    // on each side.
    DrawImage(dc, st.image, st.imageType, POINT{(r.left + r.right - s.cx) / 2, (r.top + r.bottom - s.cy) / 2});
    return;
  }
  if (!enabled) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
  const std::u16string text = WindowText(hwnd);
  // DrawTextW places only a single line vertically: a wrapped label is
  // measured and its block placed by the style (centred unless BS_TOP or
  // BS_BOTTOM), as the single line is and as the check mark beside it is.
  if ((format & DT_WORDBREAK) && dc && !text.empty() && (style & BS_VCENTER) != BS_TOP) {
    // A copy, because DT_CALCRECT overwrites the rectangle it is given; r must keep the full room
    // for the placement below.
    RECT need = r;
    HGDIOBJ old = SelectObject(dc, FontOrDefault(st.font));
    DrawTextW(dc, reinterpret_cast<LPCWSTR>(text.c_str()), static_cast<int>(text.size()), &need, format | DT_CALCRECT);
    SelectObject(dc, old);
    const LONG h = need.bottom - need.top, room = r.bottom - r.top;
    // With room 40 and a block 26 high, the top moves down 7, or 14 for BS_BOTTOM. A block taller
    // than the room keeps its top, so its first lines remain visible.
    if (h < room) r.top += (style & BS_VCENTER) == BS_BOTTOM ? room - h : (room - h) / 2;
  }
  Label(dc, st.font, text, r, format);
}

void PaintPush(HDC dc, HWND hwnd, const ButtonState& st, RECT rc, bool down, bool isDefault) {
  FillSys(dc, rc, COLOR_BTNFACE);
  RECT face = rc;
  // The default button's extra frame takes the outer pixel, and everything after it is drawn
  // inside the smaller face.
  if (isDefault) {
    FrameSys(dc, face, COLOR_WINDOWFRAME);
    face = Inset(face, 1);
  }
  if (down) {
    FrameSys(dc, face, COLOR_BTNSHADOW);
  } else {
    Edge3D(dc, face, false);
  }
  RECT text = Inset(face, 3);
  // Moves the label with the press. The focus frame below is computed from face, so it stays where
  // it is.
  if (down) OffsetRect(&text, 1, 1);
  // Must come before DrawContent, which replaces this colour with grey when the button is
  // disabled.
  SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
  bool enabled = IsWindowEnabled(hwnd) != FALSE;
  DrawContent(dc, hwnd, st, text, TextFormat(static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE)), true) | DT_NOCLIP, enabled);
  if (st.state & BST_FOCUS) FocusFrame(dc, Inset(face, 3));
}

void PaintCheck(HDC dc, HWND hwnd, const ButtonState& st, RECT rc, UINT type) {
  DWORD style = static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE));
  bool enabled = IsWindowEnabled(hwnd) != FALSE;
  bool radio = type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
  // Radio circles are a pixel smaller but placed in a check box's square.
  const int box = CheckBoxSize();
  const int gap = CheckTextGap();
  bool right = (style & BS_LEFTTEXT) != 0;
  int y = (style & BS_VCENTER) == BS_TOP ? rc.top : (style & BS_VCENTER) == BS_BOTTOM ? rc.bottom - box
                                                                                      : (rc.top + rc.bottom - box) / 2;
  POINT at{right ? rc.right - box : rc.left, y};
  // A radio button shows only on or off, while the check box glyph is given the whole value so
  // that it can show the third state.
  if (radio) RadioGlyph(dc, at, (st.state & 3) == BST_CHECKED, enabled);
  else CheckBoxGlyph(dc, at, st.state & 3, enabled);
  // The label gives up the box and the gap on the side where the box stands. With a box of 13 and
  // a gap of 4, a label to the right of the box starts 17 in.
  RECT text = rc;
  if (right) text.right -= box + gap;
  else text.left += box + gap;
  DrawContent(dc, hwnd, st, text, TextFormat(style, false), enabled);
  if (st.state & BST_FOCUS) {
    RECT f = text;
    if (dc) {
      HGDIOBJ old = SelectObject(dc, FontOrDefault(st.font));
      std::u16string t = WindowText(hwnd);
      // DT_CALCRECT only measures here, so the focus frame is fitted to the text instead of the
      // whole label area.
      DrawTextW(dc, reinterpret_cast<LPCWSTR>(t.c_str()), static_cast<int>(t.size()), &f,
                TextFormat(style, false) | DT_CALCRECT);
      SelectObject(dc, old);
      int h = f.bottom - f.top;
      f.top = (text.top + text.bottom - h) / 2;
      f.bottom = f.top + h;
      InflateRect(&f, 1, 1);
      FocusFrame(dc, f);
    }
  }
}

void PaintGroup(HDC dc, HWND hwnd, const ButtonState& st, RECT rc, HBRUSH brush) {
  std::u16string text = WindowText(hwnd);
  // Used when there is no device context or its metrics can't be read.
  int textHeight = 13;
  SIZE extent{0, 0};
  if (dc) {
    HGDIOBJ old = SelectObject(dc, FontOrDefault(st.font));
    TEXTMETRICW tm{};
    if (GetTextMetricsW(dc, &tm)) textHeight = tm.tmHeight;
    GetTextExtentPoint32W(dc, reinterpret_cast<LPCWSTR>(text.c_str()), static_cast<int>(text.size()), &extent);
    SelectObject(dc, old);
  }
  // The top line starts half a text height down so that the caption straddles it: with a height of
  // 16 it lies 8 below the top.
  RECT frame{rc.left, rc.top + textHeight / 2, rc.right, rc.bottom};
  // An etched frame: shadow, then highlight one pixel in.
  RECT outer{frame.left, frame.top, frame.right - 1, frame.bottom - 1};
  FrameSys(dc, outer, COLOR_BTNSHADOW);
  RECT inner{frame.left + 1, frame.top + 1, frame.right, frame.bottom};
  FrameSys(dc, inner, COLOR_BTNHIGHLIGHT);
  if (text.empty()) return;
  RECT label{rc.left + 8, rc.top, rc.left + 8 + extent.cx + 4, rc.top + textHeight};
  // Erases the frame behind the caption, so it must follow both FrameSys calls. A caption 50 wide
  // in a box at 0 clears 8 to 62, and its text runs from 10 to 60, with two pixels free on each
  // side.
  FillWithBrush(dc, label, brush);
  label.left += 2;
  DrawContent(dc, hwnd, st, label, DT_SINGLELINE | DT_LEFT | DT_TOP | DT_NOCLIP, IsWindowEnabled(hwnd) != FALSE);
}

void Paint(HWND hwnd, ButtonState& st) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  UINT type = TypeOf(hwnd);
  RECT rc;
  GetClientRect(hwnd, &rc);
  if (type == BS_OWNERDRAW) {
    // The owner draws the whole button from these state flags; no control colour is asked for and
    // no background is filled.
    DrawItem(hwnd, ODT_BUTTON, dc, 0, 0, ((st.state & BST_PUSHED) ? ODS_SELECTED : 0) | ((st.state & BST_FOCUS) ? ODS_FOCUS : 0) |
                    (IsWindowEnabled(hwnd) ? 0 : ODS_DISABLED), rc);
  } else {
    bool push = type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON || type == BS_PUSHBOX || type == BS_USERBUTTON;
    bool pushLike = !push && type != BS_GROUPBOX && (GetWindowLongW(hwnd, GWL_STYLE) & BS_PUSHLIKE);
    // Push buttons ask with WM_CTLCOLORBTN, the others as statics; the answer colours the background.
    HBRUSH b = ControlColor(hwnd, dc, push || pushLike ? WM_CTLCOLORBTN : WM_CTLCOLORSTATIC);
    if (push || pushLike) {
      // A push-like check box or radio button stays down while it has any check value, the
      // indeterminate one included.
      bool down = (st.state & BST_PUSHED) || (pushLike && (st.state & 3));
      PaintPush(dc, hwnd, st, rc, down, type == BS_DEFPUSHBUTTON);
    } else {
      // Needed because WM_ERASEBKGND reports the background as erased without painting it.
      FillWithBrush(dc, rc, b);
      if (type == BS_GROUPBOX) PaintGroup(dc, hwnd, st, rc, b);
      else PaintCheck(dc, hwnd, st, rc, type);
    }
  }
  EndPaint(hwnd, &ps);
  DrawNonClient(hwnd);
}

// Replaces the whole state, so callers pass along the bits they want kept. A change in kPressed
// alone shows nothing and causes no repaint.
void SetState(HWND hwnd, ButtonState& st, UINT bits) {
  if ((st.state & ~kPressed) == (bits & ~kPressed)) {
    st.state = bits;
    return;
  }
  st.state = bits;
  InvalidateRect(hwnd, nullptr, FALSE);
}

// Ends a press begun by the mouse or the space bar; without one it does nothing. `click` is false
// when the mouse was let go outside the button, which lifts it without a notice.
void Release(HWND hwnd, ButtonState& st, bool click) {
  if (!(st.state & kPressed)) return;
  // Cleared before ReleaseCapture, whose WM_CAPTURECHANGED would otherwise be handled as a
  // cancelled press. BST_PUSHED is read next because BM_SETSTATE is about to clear it.
  st.state &= ~kPressed;
  bool wasPushed = (st.state & BST_PUSHED) != 0;
  SendMessageW(hwnd, BM_SETSTATE, FALSE, 0);
  ReleaseCapture();
  if (!wasPushed || !click) return;
  UINT check = st.state & 3;
  switch (TypeOf(hwnd)) {
    case BS_AUTOCHECKBOX: SendMessageW(hwnd, BM_SETCHECK, check ? BST_UNCHECKED : BST_CHECKED, 0); break;
    case BS_AUTORADIOBUTTON: SendMessageW(hwnd, BM_SETCHECK, BST_CHECKED, 0); break;
    // Cycles 0, 1, 2 and back to 0: unchecked, checked, indeterminate.
    case BS_AUTO3STATE: SendMessageW(hwnd, BM_SETCHECK, (check & BST_INDETERMINATE) ? 0 : check + 1, 0); break;
    default: break;
  }
  // Sent after the check has changed, so a parent that asks with BM_GETCHECK in its handler gets
  // the new value.
  NotifyParent(hwnd, BN_CLICKED);
}

}  // namespace

// Input handlers set kPressed and send BM_SETSTATE; the matching release goes through Release,
// which sends BM_SETCHECK for the automatic kinds and then notifies the parent. Going through
// messages keeps clamping, tab stops and group handling in one place, whether the user or the
// program makes the change.
LRESULT CALLBACK ButtonProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto st = ControlData<ButtonState>(hwnd);
  if (!st) return 0;
  UINT type = TypeOf(hwnd);
  switch (msg) {
    // The dialog manager uses these codes to move the default button and to handle radio buttons
    // with the arrow keys.
    case WM_GETDLGCODE:
      switch (type) {
        case BS_PUSHBUTTON:
        case BS_PUSHBOX:
        case BS_USERBUTTON: return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
        case BS_DEFPUSHBUTTON: return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
        case BS_RADIOBUTTON:
        case BS_AUTORADIOBUTTON: return DLGC_BUTTON | DLGC_RADIOBUTTON;
        case BS_GROUPBOX: return DLGC_STATIC;
        default: return DLGC_BUTTON;
      }
    case WM_NCHITTEST:
      // Lets the mouse reach the controls that lie inside the group box's frame.
      if (type == BS_GROUPBOX) return HTTRANSPARENT;
      return DefWindowProcW(hwnd, msg, wParam, lParam);
    case WM_LBUTTONDBLCLK:
      // These types report the double click and start no press, so the button-up that follows
      // finds kPressed clear and does nothing. For the others the second click is an ordinary
      // press, and fast clicking toggles a check box each time.
      if (type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON || type == BS_OWNERDRAW || type == BS_USERBUTTON) {
        NotifyParent(hwnd, BN_DOUBLECLICKED);
        return 0;
      }
      [[fallthrough]];
    case WM_LBUTTONDOWN:
      if (type == BS_GROUPBOX) return 0;
      // With the capture held, the button-up arrives here even when the mouse has left the button.
      SetCapture(hwnd);
      SetFocus(hwnd);
      st->state |= kPressed;
      SendMessageW(hwnd, BM_SETSTATE, TRUE, 0);
      return 0;
    case WM_LBUTTONUP: {
      RECT rc;
      GetClientRect(hwnd, &rc);
      // The coordinates are signed: with the capture held, a release left of or above the button
      // gives negative values.
      POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      Release(hwnd, *st, PtInRect(&rc, p) != FALSE);
      return 0;
    }
    case WM_KEYDOWN:
      if (wParam == VK_SPACE && type != BS_GROUPBOX) {
        // Key repeat comes through here again without harm, since the bits are already set and
        // SetState sees no change.
        st->state |= kPressed;
        SendMessageW(hwnd, BM_SETSTATE, TRUE, 0);
        SetCapture(hwnd);
        return 0;
      }
      return DefWindowProcW(hwnd, msg, wParam, lParam);
    case WM_KEYUP:
      if (wParam == VK_SPACE) Release(hwnd, *st, true);
      return 0;
    case WM_CAPTURECHANGED:
      // Another window took the capture, so the press is cancelled: the button is lifted, and a
      // later release finds no press and sends no click.
      if (reinterpret_cast<HWND>(lParam) != hwnd && (st->state & kPressed)) {
        st->state &= ~kPressed;
        if (st->state & BST_PUSHED) SendMessageW(hwnd, BM_SETSTATE, FALSE, 0);
      }
      return 0;
    case WM_SETFOCUS:
      SetState(hwnd, *st, st->state | BST_FOCUS);
      if (GetWindowLongW(hwnd, GWL_STYLE) & BS_NOTIFY) NotifyParent(hwnd, BN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      // Losing the focus during a press cancels it without a click. kPressed goes first so that
      // the WM_CAPTURECHANGED from ReleaseCapture is ignored.
      if ((st->state & kPressed) && GetCapture() == hwnd) {
        st->state &= ~kPressed;
        ReleaseCapture();
        SendMessageW(hwnd, BM_SETSTATE, FALSE, 0);
      }
      SetState(hwnd, *st, st->state & ~BST_FOCUS);
      if (GetWindowLongW(hwnd, GWL_STYLE) & BS_NOTIFY) NotifyParent(hwnd, BN_KILLFOCUS);
      return 0;
    case WM_ENABLE: InvalidateRect(hwnd, nullptr, TRUE); return 0;
    case BM_GETCHECK: return st->state & 3;
    case BM_SETCHECK: {
      WPARAM check = std::min<WPARAM>(wParam, MaxCheck(type));
      if (type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON) {
        // The checked radio button is the group's tab stop.
        DWORD style = static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE));
        DWORD ns = check ? (style | WS_TABSTOP) : (style & ~WS_TABSTOP);
        if (ns != style) SetWindowLongW(hwnd, GWL_STYLE, static_cast<LONG>(ns));
      }
      // Only the check bits are replaced; the pushed, focus and kPressed bits carry over.
      SetState(hwnd, *st, (st->state & ~3u) | static_cast<UINT>(check));
      if (type == BS_AUTORADIOBUTTON && check == BST_CHECKED && (GetWindowLongW(hwnd, GWL_STYLE) & WS_CHILD))
        UncheckGroup(hwnd);
      return 0;
    }
    case BM_GETSTATE: return st->state & ~kPressed;
    case BM_SETSTATE: {
      UINT s = wParam ? (st->state | BST_PUSHED) : (st->state & ~BST_PUSHED);
      // Compared before SetState overwrites the old value, so that repeating the same state sends
      // no second BN_HILITE or BN_UNHILITE.
      bool change = s != st->state;
      SetState(hwnd, *st, s);
      if (change && type == BS_USERBUTTON) NotifyParent(hwnd, wParam ? BN_HILITE : BN_UNHILITE);
      return 0;
    }
    case BM_SETSTYLE: {
      DWORD style = static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE));
      // Only the type bits are taken from wParam. Switching between BS_PUSHBUTTON and
      // BS_DEFPUSHBUTTON thus keeps the alignment and the other styles.
      style = (style & ~static_cast<DWORD>(BS_TYPEMASK)) | (static_cast<DWORD>(wParam) & BS_TYPEMASK);
      SetWindowLongW(hwnd, GWL_STYLE, static_cast<LONG>(style));
      if (lParam) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    }
    case BM_CLICK:
      // As a mouse click: down and up inside the button.
      SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, 0);
      // An lParam of 0 is the client point (0, 0), which PtInRect counts as inside unless the
      // client area is empty, so the release becomes a click.
      SendMessageW(hwnd, WM_LBUTTONUP, 0, 0);
      return 0;
    // One slot holds either kind of image; asking for a kind other than the stored one returns 0.
    case BM_GETIMAGE: return wParam == st->imageType ? reinterpret_cast<LRESULT>(st->image) : 0;
    case BM_SETIMAGE: {
      HANDLE old = st->imageType == wParam ? st->image : nullptr;
      st->image = reinterpret_cast<HANDLE>(lParam);
      st->imageType = wParam;
      InvalidateRect(hwnd, nullptr, TRUE);
      return reinterpret_cast<LRESULT>(old);
    }
    case WM_SETFONT:
      st->font = reinterpret_cast<HFONT>(wParam);
      if (lParam) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(st->font);
    case WM_PAINT: Paint(hwnd, *st); return 0;
    case WM_ERASEBKGND: return 1;
    default: return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}

}  // namespace plat::wm
