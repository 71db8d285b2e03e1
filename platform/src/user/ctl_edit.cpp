// The "Edit" class: single-line (and simple multi-line) text fields with
// selection, a one-step undo, a text limit, a password character,
// read-only and digits-only modes. EN_UPDATE and EN_CHANGE are sent
// synchronously for every change, also when the program sets the text with
// WM_SETTEXT (single-line fields outside combo boxes), so handlers run
// re-entrantly inside SetWindowTextW.
#include <algorithm>

#include "ctl_draw.h"

namespace plat::wm {
namespace {

// Keeps one state record per window and drives it from EditProc, which turns window messages into
// calls on the helpers above it. Typing, deleting, pasting and cutting all end in Replace, which
// checks the limit, saves the undo text, moves the caret and then calls Changed to store, repaint
// and notify. Undo bypasses Replace but also ends in Changed, while WM_SETTEXT resets the state
// itself. Style bits are read from the window when needed, so the record holds only what the
// window style cannot.
struct EditState {
  std::u16string text;
  // Offsets in UTF-16 units. The anchor may lie after the caret, so code that needs an ordered
  // range takes it from Lo and Hi.
  size_t selStart = 0, selEnd = 0;  // selEnd is the caret
  // Bounds what Replace inserts. WM_NCCREATE raises it for multi-line fields and EM_LIMITTEXT
  // changes it.
  size_t limit = 0x7FFE;
  std::u16string undoText;
  // Where the saved change began; after an undo the selection starts here.
  size_t undoSel = 0;
  bool canUndo = false;
  bool typing = false;  // consecutive typed characters undo as one step
  WCHAR password = 0;
  bool modified = false;
  HFONT font = nullptr;
};

DWORD StyleOf(HWND h) { return static_cast<DWORD>(GetWindowLongW(h, GWL_STYLE)); }

bool InCombo(HWND hwnd) {
  HWND p = GetParent(hwnd);
  if (!p) return false;
  // Room for "ComboBox" and its terminator; a longer class name is cut off and cannot compare
  // equal.
  WCHAR cls[16];
  return GetClassNameW(p, cls, 16) && CaseInsensitiveEqual(cls, u"ComboBox");
}

void Notify(HWND hwnd, UINT code) { NotifyParent(hwnd, code); }

// A multi-line field with WS_VSCROLL always shows its scroll bar, enabled
// while the wrapped text is taller than the client area: its range is the
// text's height in pixels, its page the client area's; the field shows its
// text from the top.
void UpdateScrollBar(HWND hwnd, const EditState& st) {
  // Both bits must be set, hence the comparison with the whole mask instead of a test for nonzero.
  if ((StyleOf(hwnd) & (ES_MULTILINE | WS_VSCROLL)) != (ES_MULTILINE | WS_VSCROLL)) return;
  ScrollBarState bar = FrameScrollBar(hwnd, SB_VERT);
  bar.shown = true;
  // The bar is set as shown before the client area is read, because the width and page below are
  // taken from that area.
  SetFrameScrollBar(hwnd, SB_VERT, bar);
  RECT c;
  GetClientRect(hwnd, &c);
  int height = 0;
  if (HDC dc = GetDC(hwnd)) {
    HGDIOBJ old = SelectObject(dc, FontOrDefault(st.font));
    // One pixel is left free on each side, as PaintText does, so the text measured here wraps at
    // the same places as the text drawn.
    RECT r{1, 0, std::max<LONG>(1, c.right - 1), 0};
    const std::u16string shown = st.password ? std::u16string(st.text.size(), st.password) : st.text;
    if (!shown.empty())
      height = DrawTextW(dc, reinterpret_cast<LPCWSTR>(shown.c_str()), static_cast<int>(shown.size()), &r,
                         DT_CALCRECT | DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX | DT_EXPANDTABS);
    SelectObject(dc, old);
    ReleaseDC(hwnd, dc);
  }
  bar.min = 0;
  // Scroll ranges include their last value: a text 200 pixels high in an 80 pixel client area
  // gives 0 to 199 with a page of 80. Empty text gives 0 to 0.
  bar.max = std::max(0, height - 1);
  bar.page = std::max<int>(1, c.bottom);
  bar.pos = 0;
  SetFrameScrollBar(hwnd, SB_VERT, bar);
}

// Callers finish text, selection and undo state before calling, and the text is stored before the
// parent hears of it, because a handler may read or set the field while Notify is still running.
// EN_UPDATE goes out before EN_CHANGE.
void Changed(HWND hwnd, EditState& st) {
  st.modified = true;
  StoreText(hwnd, st.text);
  UpdateScrollBar(hwnd, st);
  InvalidateRect(hwnd, nullptr, TRUE);
  Notify(hwnd, EN_UPDATE);
  Notify(hwnd, EN_CHANGE);
}

size_t Lo(const EditState& st) { return std::min(st.selStart, st.selEnd); }
size_t Hi(const EditState& st) { return std::max(st.selStart, st.selEnd); }

// Replaces the selection with `with`; false when the limit refuses it.
bool Replace(HWND hwnd, EditState& st, std::u16string_view with, bool undoable, bool typed) {
  size_t lo = Lo(st), hi = Hi(st);
  size_t newLen = st.text.size() - (hi - lo) + with.size();
  // Pure deletions pass even when the text is already over the limit, as it can be after
  // WM_SETTEXT, which does not check it.
  if (newLen > st.limit && with.size() > 0) {
    // With 10 units of text, 4 of them selected, and a limit of 8, 6 units remain and the room is
    // 2, so a 5 unit paste is cut to 2. The comparison keeps the unsigned subtraction from
    // wrapping when the rest alone exceeds the limit.
    size_t room = st.limit >= st.text.size() - (hi - lo) ? st.limit - (st.text.size() - (hi - lo)) : 0;
    // Typed input goes in whole or not at all, so the two units that Return inserts are never
    // split. A refusal leaves text and selection as they were.
    if (room == 0 || typed) {
      Notify(hwnd, EN_MAXTEXT);
      return false;
    }
    with = with.substr(0, room);
    Notify(hwnd, EN_MAXTEXT);
  }
  // Within a run of typing only the first character saves the text: after typing "abc", one undo
  // removes all three. Typing over a selection starts a new step, since the selected text must be
  // recoverable.
  if (undoable && !(typed && st.typing && hi == lo)) {
    st.undoText = st.text;
    st.undoSel = lo;
    st.canUndo = true;
  }
  st.typing = typed;
  st.text.replace(lo, hi - lo, with);
  // The selection collapses behind the new text: "xy" put over units 2 to 5 leaves the caret at 4.
  st.selStart = st.selEnd = lo + with.size();
  Changed(hwnd, st);
  return true;
}

// The selection onto the clipboard as text; a password field gives nothing.
void CopySelection(HWND hwnd, const EditState& st) {
  if (st.password || Lo(st) == Hi(st)) return;
  std::u16string part = st.text.substr(Lo(st), Hi(st) - Lo(st));
  // The clipboard format needs the terminating null, hence the extra unit, and SetClipboardData
  // needs movable memory.
  HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, (part.size() + 1) * sizeof(WCHAR));
  if (!mem) return;
  auto* p = static_cast<WCHAR*>(GlobalLock(mem));
  memcpy(p, part.c_str(), (part.size() + 1) * sizeof(WCHAR));
  GlobalUnlock(mem);
  if (!OpenClipboard(hwnd)) {
    GlobalFree(mem);
    return;
  }
  EmptyClipboard();
  // Once SetClipboardData succeeds the system owns the memory, so it is freed here only on
  // failure.
  if (!SetClipboardData(CF_UNICODETEXT, mem)) GlobalFree(mem);
  CloseClipboard();
}

// The clipboard's text in place of the selection; a single-line field
// takes it up to its first line break.
void PasteText(HWND hwnd, EditState& st) {
  if (StyleOf(hwnd) & ES_READONLY) return;
  if (!OpenClipboard(hwnd)) return;
  std::u16string text;
  if (HANDLE mem = GetClipboardData(CF_UNICODETEXT)) {
    if (auto* p = static_cast<const WCHAR*>(GlobalLock(mem))) {
      // The handle belongs to the clipboard, so the text is copied while it is locked and the
      // clipboard still open.
      text = p;
      GlobalUnlock(mem);
    }
  }
  // Closed before Replace runs the parent's handlers, so they do not find the clipboard held open
  // by this field.
  CloseClipboard();
  // "ab\r\ncd" becomes "ab". Without a line break the search yields npos and substr keeps the
  // whole text.
  if (!(StyleOf(hwnd) & ES_MULTILINE)) text = text.substr(0, text.find_first_of(u"\r\n"));
  // Nothing to insert leaves the selection in place instead of deleting it.
  if (text.empty()) return;
  st.typing = false;
  Replace(hwnd, st, text, true, false);
}

void Char(HWND hwnd, EditState& st, WCHAR ch) {
  DWORD style = StyleOf(hwnd);
  if (ch == 3 || ch == 0x18 || ch == 0x16) {  // Ctrl+C, Ctrl+X, Ctrl+V
    // Sent as messages so that a subclassed window procedure sees them too. They come before the
    // read-only test because copying is allowed there; cut and paste test for it themselves.
    SendMessageW(hwnd, ch == 3 ? WM_COPY : ch == 0x18 ? WM_CUT : WM_PASTE, 0, 0);
    return;
  }
  if (ch == 0x1A) {  // Ctrl+Z
    SendMessageW(hwnd, EM_UNDO, 0, 0);
    return;
  }
  if (ch == 1) {  // Ctrl+A
    st.selStart = 0;
    st.selEnd = st.text.size();
    return;
  }
  if (style & ES_READONLY) {
    MessageBeep(0);
    return;
  }
  if (ch == 8) {
    // Without a selection, Backspace selects the unit before the caret and lets Replace delete it:
    // in "abc" with the caret at 2, "b" goes and the caret lands at 1.
    if (Lo(st) == Hi(st)) {
      if (st.selEnd == 0) return;
      st.selStart = st.selEnd - 1;
    }
    st.typing = false;
    Replace(hwnd, st, u"", true, false);
    return;
  }
  // The line break counts as typed, so it joins the current undo step. In a single-line field
  // Return falls through to the control character test and is dropped.
  if (ch == u'\r' && (style & ES_MULTILINE)) {
    Replace(hwnd, st, u"\r\n", true, true);
    return;
  }
  if (ch < 0x20) return;
  if ((style & ES_NUMBER) && (ch < u'0' || ch > u'9')) {
    MessageBeep(0);
    return;
  }
  // Only the ASCII letters are converted, by the distance of 32 between the cases: 97 for "a"
  // becomes 65 for "A". Other letters stay as typed.
  if ((style & ES_UPPERCASE) && ch >= u'a' && ch <= u'z') ch = static_cast<WCHAR>(ch - 32);
  if ((style & ES_LOWERCASE) && ch >= u'A' && ch <= u'Z') ch = static_cast<WCHAR>(ch + 32);
  WCHAR s[2] = {ch, 0};
  Replace(hwnd, st, std::u16string_view(s, 1), true, true);
}

void Key(HWND hwnd, EditState& st, WPARAM vk) {
  // The sign bit of GetKeyState tells that the key is down.
  bool shift = GetKeyState(VK_SHIFT) < 0;
  size_t caret = st.selEnd;
  switch (vk) {
    case VK_LEFT: caret = caret > 0 ? caret - 1 : 0; break;
    case VK_RIGHT: caret = std::min(caret + 1, st.text.size()); break;
    case VK_HOME: caret = 0; break;
    case VK_END: caret = st.text.size(); break;
    case VK_DELETE:
      if (StyleOf(hwnd) & ES_READONLY) return;
      if (Lo(st) == Hi(st)) {
        if (st.selEnd >= st.text.size()) return;
        // Selects the unit after the caret for Replace to delete; the caret keeps its offset
        // because the range starts there.
        st.selEnd = st.selStart + 1;
      }
      st.typing = false;
      Replace(hwnd, st, u"", true, false);
      return;
    // A character key arrives here before its WM_CHAR. Returning without touching `typing` is what
    // lets consecutive characters remain one undo step.
    default: return;
  }
  // Moving the caret ends the run of typing, so the next character saves a fresh undo text.
  st.typing = false;
  st.selEnd = caret;
  // With Shift held the anchor stays and the selection grows or shrinks; otherwise the anchor
  // follows the caret and the selection is dropped.
  if (!shift) st.selStart = caret;
}

int Extent(HDC dc, std::u16string_view t) {
  SIZE s{0, 0};
  // The length is passed explicitly because the view may be a part of a longer string without its
  // own terminator; empty text measures 0.
  if (dc && !t.empty()) GetTextExtentPoint32W(dc, reinterpret_cast<LPCWSTR>(t.data()), static_cast<int>(t.size()), &s);
  return s.cx;
}

// The text (password characters for a password field) with the selection
// shown while the field has the focus (always with ES_NOHIDESEL), and the caret.
void PaintText(HWND hwnd, HDC dc, const EditState& st, RECT rc) {
  if (!dc) return;
  DWORD style = StyleOf(hwnd);
  // One password character per unit of text, so that the selection offsets fit the shown string as
  // well.
  std::u16string shown = st.password ? std::u16string(st.text.size(), st.password) : st.text;
  RECT tr = rc;
  InflateRect(&tr, -1, 0);
  HGDIOBJ old = SelectObject(dc, FontOrDefault(st.font));
  int mode = SetBkMode(dc, TRANSPARENT);
  if (!IsWindowEnabled(hwnd)) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
  if (style & ES_MULTILINE) {
    DrawTextW(dc, reinterpret_cast<LPCWSTR>(shown.c_str()), static_cast<int>(shown.size()), &tr,
              DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX | DT_EXPANDTABS);
  } else {
    int width = Extent(dc, shown);
    int x = tr.left;
    if (style & ES_RIGHT) x = tr.right - width;
    else if (style & ES_CENTER) x = (tr.left + tr.right - width) / 2;
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    // A 16 pixel font in a 20 pixel field starts 2 pixels down; in a field lower than the font the
    // offset stays 0, so the top of the text remains visible.
    int y = tr.top + std::max(0, static_cast<int>((tr.bottom - tr.top) - tm.tmHeight) / 2);
    ExtTextOutW(dc, x, y, ETO_CLIPPED, &tr, reinterpret_cast<LPCWSTR>(shown.c_str()), static_cast<UINT>(shown.size()), nullptr);
    bool focused = GetFocus() == hwnd;
    size_t lo = Lo(st), hi = Hi(st);
    if (lo < hi && (focused || (style & ES_NOHIDESEL))) {
      std::u16string_view view(shown);
      // Both edges come from measuring the text in front of them, starting at the aligned x.
      int x0 = x + Extent(dc, view.substr(0, lo));
      int x1 = x + Extent(dc, view.substr(0, hi));
      RECT sel{x0, y, x1, y + tm.tmHeight};
      IntersectRect(&sel, &sel, &tr);
      FillSys(dc, sel, COLOR_HIGHLIGHT);
      SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
      std::u16string_view part = view.substr(lo, hi - lo);
      // The selected part is drawn again over the highlight from x0, not from the clipped
      // rectangle's left edge, so it lies exactly on the text drawn before.
      ExtTextOutW(dc, x0, y, ETO_CLIPPED, &sel, reinterpret_cast<LPCWSTR>(part.data()), static_cast<UINT>(part.size()), nullptr);
    } else if (focused) {
      int cx = x + Extent(dc, std::u16string_view(shown).substr(0, std::min(st.selEnd, shown.size())));
      Line(dc, cx, y, cx, y + tm.tmHeight, GetSysColor(COLOR_WINDOWTEXT));
    }
  }
  SetBkMode(dc, mode);
  SelectObject(dc, old);
}

}  // namespace

LRESULT CALLBACK EditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto st = ControlData<EditState>(hwnd);
  // Without a state record 0 is returned, which for WM_NCCREATE makes the window's creation fail.
  if (!st) return 0;
  switch (msg) {
    case WM_NCCREATE: {
      auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
      // The name may be a resource number in place of a pointer, and such a value must not be read
      // as a string.
      if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName)) st->text = cs->lpszName;
      if (cs && (cs->style & ES_PASSWORD)) st->password = u'*';
      if (cs && (cs->style & ES_MULTILINE)) st->limit = 0xFFFFFFFE;
      StoreText(hwnd, st->text);
      return TRUE;
    }
    case WM_CREATE:
    // A new width wraps the text differently, so its height has to be measured again.
    case WM_SIZE: UpdateScrollBar(hwnd, *st); return 0;
    case WM_GETDLGCODE: {
      LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
      if (StyleOf(hwnd) & ES_MULTILINE) {
        auto* m = reinterpret_cast<MSG*>(lParam);
        bool enterOrEscape = m && m->message == WM_KEYDOWN && (m->wParam == VK_RETURN || m->wParam == VK_ESCAPE);
        // A multi-line field leaves Return and Escape to the dialog for its default and cancel
        // buttons, unless ES_WANTRETURN claims Return. `m` is read here only when enterOrEscape is
        // true, which implies it is not null.
        if (!enterOrEscape || ((StyleOf(hwnd) & ES_WANTRETURN) && m->wParam == VK_RETURN)) code |= DLGC_WANTALLKEYS;
      }
      return code;
    }
    case WM_SETTEXT: {
      std::u16string t = lParam ? reinterpret_cast<LPCWSTR>(lParam) : u"";
      st->text = t;
      st->selStart = st->selEnd = 0;
      st->canUndo = false;
      st->typing = false;
      // Text set by the program counts as unmodified, whereas Changed would set the flag. All
      // fields are reset before the notifications because handlers may look at them.
      st->modified = false;
      StoreText(hwnd, st->text);
      UpdateScrollBar(hwnd, *st);
      InvalidateRect(hwnd, nullptr, TRUE);
      if (!(StyleOf(hwnd) & ES_MULTILINE) && !InCombo(hwnd)) {
        Notify(hwnd, EN_UPDATE);
        Notify(hwnd, EN_CHANGE);
      }
      return TRUE;
    }
    case WM_GETTEXT: return CopyTextOut(st->text, wParam, lParam);
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(st->text.size());
    case WM_CHAR: Char(hwnd, *st, static_cast<WCHAR>(wParam)); return 0;
    case WM_KEYDOWN:
      if (wParam == VK_F1) return DefWindowProcW(hwnd, msg, wParam, lParam);
      Key(hwnd, *st, wParam);
      return 0;
    case WM_SETFOCUS:
      InvalidateRect(hwnd, nullptr, TRUE);
      Notify(hwnd, EN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      st->typing = false;
      InvalidateRect(hwnd, nullptr, TRUE);
      Notify(hwnd, EN_KILLFOCUS);
      return 0;
    case WM_LBUTTONDOWN:
      if (GetFocus() != hwnd) SetFocus(hwnd);
      st->selStart = st->selEnd = st->text.size();
      return 0;
    case WM_LBUTTONDBLCLK:
      st->selStart = 0;
      st->selEnd = st->text.size();
      return 0;
    case EM_GETSEL: {
      DWORD lo = static_cast<DWORD>(Lo(*st)), hi = static_cast<DWORD>(Hi(*st));
      if (wParam) *reinterpret_cast<DWORD*>(wParam) = lo;
      if (lParam) *reinterpret_cast<DWORD*>(lParam) = hi;
      // The packed result has 16 bits for each offset, so a selection reaching 70000 returns -1
      // and the caller must use the pointers, which receive the full values.
      return (lo > 0xFFFF || hi > 0xFFFF) ? -1 : MAKELRESULT(lo, hi);
    }
    case EM_SETSEL: {
      // Going through int keeps a 32-bit -1 negative when the message parameters are wider.
      long s = static_cast<long>(static_cast<int>(wParam)), e = static_cast<long>(static_cast<int>(lParam));
      long n = static_cast<long>(st->text.size());
      st->typing = false;
      if (s == -1) {
        st->selStart = st->selEnd;
        return 0;
      }
      // A negative or too large end means the end of the text: 0 and -1 select everything, and 3
      // and 50 in a text of 10 select 3 to 10.
      if (e < 0 || e > n) e = n;
      s = std::clamp(s, 0L, n);
      st->selStart = static_cast<size_t>(s);
      st->selEnd = static_cast<size_t>(e);
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    }
    case EM_REPLACESEL: {
      std::u16string t = lParam ? reinterpret_cast<LPCWSTR>(lParam) : u"";
      st->typing = false;
      Replace(hwnd, *st, t, wParam != 0, false);
      return 0;
    }
    case EM_LIMITTEXT:
      // Zero asks for the largest limit. Text already longer is not shortened; the limit matters
      // at the next insertion.
      st->limit = wParam ? static_cast<size_t>(wParam) : ((StyleOf(hwnd) & ES_MULTILINE) ? 0xFFFFFFFF : 0x7FFFFFFE);
      return 0;
    case EM_GETLIMITTEXT: return static_cast<LRESULT>(st->limit);
    case EM_CANUNDO: return st->canUndo ? TRUE : FALSE;
    case EM_EMPTYUNDOBUFFER:
      st->canUndo = false;
      st->typing = false;
      return 0;
    case EM_UNDO:
    case WM_UNDO: {
      if (!st->canUndo) return FALSE;
      // Undo swaps the text with the saved one, so a second undo redoes.
      std::u16string previous = st->text;
      st->text.swap(st->undoText);
      st->undoText = previous;
      // After "abc" typed behind "x", undo restores "x" with the caret at 1, and a second undo
      // brings back "xabc" with 1 to 4 selected. `canUndo` stays set for that.
      st->selStart = std::min(st->undoSel, st->text.size());
      st->selEnd = st->text.size();
      st->typing = false;
      Changed(hwnd, *st);
      return TRUE;
    }
    case EM_SETREADONLY: {
      DWORD style = StyleOf(hwnd);
      // The style bit is the only record of the mode; the editing code reads it anew through
      // StyleOf.
      SetWindowLongW(hwnd, GWL_STYLE, static_cast<LONG>(wParam ? (style | ES_READONLY) : (style & ~ES_READONLY)));
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    }
    case EM_SETPASSWORDCHAR: {
      st->password = static_cast<WCHAR>(wParam);
      DWORD style = StyleOf(hwnd);
      // Painting and copying go by the stored character; the style bit is kept in step for code
      // that looks at the window. Zero turns the mode off.
      SetWindowLongW(hwnd, GWL_STYLE, static_cast<LONG>(wParam ? (style | ES_PASSWORD) : (style & ~ES_PASSWORD)));
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    }
    case EM_GETPASSWORDCHAR: return st->password;
    case EM_GETMODIFY: return st->modified ? TRUE : FALSE;
    case EM_SETMODIFY: st->modified = wParam != 0; return 0;
    case EM_GETLINECOUNT: {
      LRESULT lines = 1;
      // Counts line feeds, so "a\r\nb" gives 2 and empty text 1.
      for (size_t i = 0; i + 1 < st->text.size() + 1 && i < st->text.size(); ++i)
        if (st->text[i] == u'\n') ++lines;
      return lines;
    }
    case EM_LINELENGTH: return static_cast<LRESULT>(st->text.size());
    case EM_SCROLLCARET:
    case EM_SETMARGINS:
    case EM_SETRECT: return TRUE;
    case WM_CLEAR:
      if (!(StyleOf(hwnd) & ES_READONLY) && Lo(*st) != Hi(*st)) Replace(hwnd, *st, u"", true, false);
      return 0;
    case WM_COPY: CopySelection(hwnd, *st); return 0;
    case WM_CUT:
      // A password is refused before anything happens, since CopySelection would copy nothing and
      // the deletion would then lose the text.
      if (st->password || (StyleOf(hwnd) & ES_READONLY)) return 0;
      CopySelection(hwnd, *st);
      if (Lo(*st) != Hi(*st)) Replace(hwnd, *st, u"", true, false);
      return 0;
    case WM_PASTE: PasteText(hwnd, *st); return 0;
    case WM_SETFONT:
      st->font = reinterpret_cast<HFONT>(wParam);
      UpdateScrollBar(hwnd, *st);
      if (lParam) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(st->font);
    case WM_ENABLE: InvalidateRect(hwnd, nullptr, TRUE); return 0;
    // Reported as erased because WM_PAINT fills the whole client area itself, which avoids
    // flicker.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      // A read-only or disabled field is coloured as a static.
      bool asStatic = (StyleOf(hwnd) & ES_READONLY) || !IsWindowEnabled(hwnd);
      // Asked for before the text is drawn, because the parent may set the DC's text colour while
      // answering.
      HBRUSH b = ControlColor(hwnd, dc, asStatic ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT);
      RECT rc;
      GetClientRect(hwnd, &rc);
      FillWithBrush(dc, rc, b);
      PaintText(hwnd, dc, *st, rc);
      EndPaint(hwnd, &ps);
      DrawNonClient(hwnd);
      return 0;
    }
    default: return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}

// The text as an edit shows it (password characters instead of the text).
std::u16string EditDisplayText(HWND hwnd) {
  auto st = ControlData<EditState>(hwnd);
  if (!st) return {};
  if (st->password) return std::u16string(st->text.size(), st->password);
  return st->text;
}

}  // namespace plat::wm
