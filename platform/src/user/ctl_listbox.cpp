// The "ListBox" class over the shared item list: single and multiple
// selection, item data, searches and owner-drawn items. LB_SETCURSEL is
// silent; a user's click sends LBN_SELCHANGE (and LBN_DBLCLK) when the list
// has LBS_NOTIFY.
#include "ctl_draw.h"
#include "ctl_items.h"

namespace plat::wm {
namespace {

// Holds what one list box window keeps between messages. The selection lives in two places: cur
// for single-selection lists (-1 means none) and the selected flag of each item when Multi() is
// true, so code must ask Multi() before it trusts either. Code that changes the number of items,
// top or itemHeight has to call UpdateScrollBar afterwards, because the bar is computed from those
// three.
struct ListBoxState {
  ItemList list;
  int cur = -1;
  int top = 0;
  // Follows user clicks and LB_SETCARETINDEX. In multiple-selection lists LB_GETCURSEL reports it
  // in place of cur, and painting puts the focus frame on it.
  int caret = 0;
  UINT itemHeight = 16;
  HFONT font = nullptr;
};

DWORD StyleOf(HWND h) { return static_cast<DWORD>(GetWindowLongW(h, GWL_STYLE)); }
bool Multi(HWND h) { return (StyleOf(h) & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0; }
bool Notifies(HWND h) { return (StyleOf(h) & LBS_NOTIFY) != 0; }

// The items that fit the client area whole (at least one).
int ItemsThatFit(HWND hwnd, const ListBoxState& st) {
  RECT c;
  GetClientRect(hwnd, &c);
  // A client height of 100 with 16-pixel items gives 6; the partly visible seventh is not counted.
  // The inner max guards the division against a height of zero.
  return std::max(1, static_cast<int>(c.bottom) / static_cast<int>(std::max(1u, st.itemHeight)));
}

// A list with WS_VSCROLL shows its scroll bar while it holds more items than
// fit, and with LBS_DISABLENOSCROLL always (disabled while they fit): its
// range is the items, its page the items that fit, its position the top item.
void UpdateScrollBar(HWND hwnd, const ListBoxState& st) {
  DWORD style = StyleOf(hwnd);
  if (!(style & WS_VSCROLL)) return;
  const int fit = ItemsThatFit(hwnd, st), n = st.list.Count();
  ScrollBarState bar;
  bar.shown = n > fit || (style & LBS_DISABLENOSCROLL);
  bar.max = std::max(0, n - 1);
  bar.page = fit;
  bar.pos = st.top;
  SetFrameScrollBar(hwnd, SB_VERT, bar);
}

// The user's scroll codes move the top item, never past the last page.
void ScrollTo(HWND hwnd, ListBoxState& st, WORD code, int thumb) {
  // With 20 items of which 6 fit, last is 14, so the final page shows items 14 to 19. A list
  // shorter than its page gets 0 and cannot scroll.
  const int fit = ItemsThatFit(hwnd, st), last = std::max(0, st.list.Count() - fit);
  int top = st.top;
  switch (code) {
    case SB_LINEUP: --top; break;
    case SB_LINEDOWN: ++top; break;
    case SB_PAGEUP: top -= fit; break;
    case SB_PAGEDOWN: top += fit; break;
    case SB_TOP: top = 0; break;
    case SB_BOTTOM: top = last; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: top = thumb; break;
    default: return;
  }
  top = std::clamp(top, 0, last);
  // Scrolling against either end, such as a line up at the top, stops here without a repaint.
  if (top == st.top) return;
  st.top = top;
  InvalidateRect(hwnd, nullptr, TRUE);
  UpdateScrollBar(hwnd, st);
}

}  // namespace

// A user's click on an item (the test driver and mouse clicks).
void ListBoxUserChoose(HWND hwnd, int index, bool doubleClick) {
  auto st = ControlData<ListBoxState>(hwnd);
  if (!st || !st->list.Valid(static_cast<WPARAM>(index))) return;
  // Focus moves before the selection changes, so a parent that is notified hears LBN_SETFOCUS
  // ahead of LBN_SELCHANGE.
  if (GetFocus() != hwnd) SetFocus(hwnd);
  bool changed;
  if (Multi(hwnd)) {
    st->list.items[static_cast<size_t>(index)].selected = !st->list.items[static_cast<size_t>(index)].selected;
    changed = true;
  } else {
    // In a single-selection list, clicking the item that is already selected is no change and
    // sends no LBN_SELCHANGE, whereas in a multiple-selection list a click flips the item and so
    // counts as a change.
    changed = st->cur != index;
    st->cur = index;
  }
  st->caret = index;
  InvalidateRect(hwnd, nullptr, TRUE);
  if (changed && Notifies(hwnd)) NotifyParent(hwnd, LBN_SELCHANGE);
  // The parent may have destroyed the list while handling LBN_SELCHANGE, hence the second look at
  // the window.
  if (doubleClick && IsWindow(hwnd) && Notifies(hwnd)) NotifyParent(hwnd, LBN_DBLCLK);
}

LRESULT CALLBACK ListBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto st = ControlData<ListBoxState>(hwnd);
  if (!st) return 0;
  switch (msg) {
    case WM_CREATE:
      // Owner-drawn lists hold strings only when LBS_HASSTRINGS asks for it. Otherwise an item is
      // just its data value, and LB_GETTEXTLEN answers with the size of that value.
      st->list.hasStrings = !(StyleOf(hwnd) & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) ||
                            (StyleOf(hwnd) & LBS_HASSTRINGS);
      st->itemHeight = ScaledToScreen(st->itemHeight);  // items grow with the screen's resolution, as its fonts do
      // Runs after the scaling, so that the parent is offered the scaled height and can replace
      // it, and before UpdateScrollBar, which divides the client height by the result.
      if (StyleOf(hwnd) & LBS_OWNERDRAWFIXED) MeasureItem(hwnd, ODT_LISTBOX, 0, 0, &st->itemHeight);
      UpdateScrollBar(hwnd, *st);
      return 0;
    case WM_SIZE: UpdateScrollBar(hwnd, *st); return 0;
    case WM_VSCROLL: ScrollTo(hwnd, *st, LOWORD(wParam), static_cast<SHORT>(HIWORD(wParam))); return 0;
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFOCUS:
      if (Notifies(hwnd)) NotifyParent(hwnd, LBN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      if (Notifies(hwnd)) NotifyParent(hwnd, LBN_KILLFOCUS);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      // Rows are counted from the top item: with top 3 and 16-pixel items, a click at y 40 gives 3
      // + 40 / 16 = 5. A click below the last item only takes the focus and leaves the selection
      // alone.
      int i = st->top + GET_Y_LPARAM(lParam) / static_cast<int>(std::max(1u, st->itemHeight));
      if (st->list.Valid(static_cast<WPARAM>(i))) ListBoxUserChoose(hwnd, i, msg == WM_LBUTTONDBLCLK);
      else if (GetFocus() != hwnd) SetFocus(hwnd);
      return 0;
    }
    case WM_KEYDOWN: {
      int n = st->list.Count();
      int next = st->cur;
      switch (wParam) {
        case VK_DOWN: next = std::min(n - 1, st->cur + 1); break;
        case VK_UP: next = std::max(0, st->cur - 1); break;
        case VK_HOME: next = 0; break;
        case VK_END: next = n - 1; break;
        default: return DefWindowProcW(hwnd, msg, wParam, lParam);
      }
      // With nothing selected (cur -1), both Down and Up arrive at item 0. An empty list, a key
      // that leads nowhere new and a multiple-selection list all end here without a notification.
      if (n > 0 && next != st->cur && !Multi(hwnd)) ListBoxUserChoose(hwnd, next, false);
      return 0;
    }
    case LB_ADDSTRING: {
      int i = st->list.Add(lParam, (StyleOf(hwnd) & LBS_SORT) != 0);
      // An item placed at or before the selected one pushes it down, so cur moves along to stay on
      // the same item: cur 2 and a new item at 1 make it 3. A cur of -1 stays as it is.
      if (st->cur >= i) ++st->cur;
      if (StyleOf(hwnd) & LBS_OWNERDRAWVARIABLE) {
        UINT h = st->itemHeight;
        MeasureItem(hwnd, ODT_LISTBOX, i, st->list.items[static_cast<size_t>(i)].data, &h);
      }
      InvalidateRect(hwnd, nullptr, TRUE);
      UpdateScrollBar(hwnd, *st);
      return i;
    }
    case LB_INSERTSTRING: {
      // The position comes from the caller and LBS_SORT is not consulted, unlike in LB_ADDSTRING.
      int i = st->list.Insert(wParam, lParam);
      if (i < 0) return LB_ERR;
      if (st->cur >= i) ++st->cur;
      InvalidateRect(hwnd, nullptr, TRUE);
      UpdateScrollBar(hwnd, *st);
      return i;
    }
    case LB_DELETESTRING:
      if (!st->list.Valid(wParam)) return LB_ERR;
      st->list.items.erase(st->list.items.begin() + static_cast<long>(wParam));
      // Deleting the selected item leaves no selection, and deleting an earlier one shifts cur
      // down by one. Neither case notifies the parent.
      if (st->cur == static_cast<int>(wParam)) st->cur = -1;
      else if (st->cur > static_cast<int>(wParam)) --st->cur;
      InvalidateRect(hwnd, nullptr, TRUE);
      UpdateScrollBar(hwnd, *st);
      return st->list.Count();
    case LB_RESETCONTENT:
      st->list.items.clear();
      st->cur = -1;
      st->top = 0;
      InvalidateRect(hwnd, nullptr, TRUE);
      UpdateScrollBar(hwnd, *st);
      return 0;
    case LB_GETCOUNT: return st->list.Count();
    case LB_GETCURSEL: return Multi(hwnd) ? st->caret : st->cur;
    case LB_SETCURSEL:
      if (Multi(hwnd)) return LB_ERR;
      // An index outside the list clears the selection just as -1 does. The caller sees -1 in both
      // cases, since LB_ERR has that value.
      st->cur = st->list.Valid(wParam) ? static_cast<int>(wParam) : -1;
      InvalidateRect(hwnd, nullptr, TRUE);
      return st->cur < 0 && static_cast<int>(wParam) != -1 ? LB_ERR : st->cur;
    case LB_SETSEL: {
      if (!Multi(hwnd)) return LB_ERR;
      int i = static_cast<int>(lParam);
      if (i == -1) {
        for (auto& it : st->list.items) it.selected = wParam != 0;
      } else {
        if (!st->list.Valid(static_cast<WPARAM>(i))) return LB_ERR;
        st->list.items[static_cast<size_t>(i)].selected = wParam != 0;
      }
      return 0;
    }
    case LB_GETSEL:
      if (!st->list.Valid(wParam)) return LB_ERR;
      return Multi(hwnd) ? (st->list.items[wParam].selected ? 1 : 0) : (st->cur == static_cast<int>(wParam) ? 1 : 0);
    case LB_GETSELCOUNT: {
      if (!Multi(hwnd)) return LB_ERR;
      int n = 0;
      for (auto& it : st->list.items) n += it.selected;
      return n;
    }
    case LB_GETSELITEMS: {
      if (!Multi(hwnd)) return LB_ERR;
      auto* out = reinterpret_cast<int*>(lParam);
      int n = 0;
      // wParam is the capacity of the caller's array; the loop stops once that many indexes are
      // written, even if more items are selected.
      for (int i = 0; i < st->list.Count() && n < static_cast<int>(wParam); ++i)
        if (st->list.items[static_cast<size_t>(i)].selected) out[n++] = i;
      return n;
    }
    case LB_GETTEXT: return st->list.CopyText(wParam, lParam);
    case LB_GETTEXTLEN:
      if (!st->list.Valid(wParam)) return LB_ERR;
      return st->list.hasStrings ? static_cast<LRESULT>(st->list.items[wParam].text.size()) : sizeof(ULONG_PTR);
    case LB_GETITEMDATA:
      if (!st->list.Valid(wParam)) return LB_ERR;
      return static_cast<LRESULT>(st->list.items[wParam].data);
    case LB_SETITEMDATA:
      if (!st->list.Valid(wParam)) return LB_ERR;
      st->list.items[wParam].data = static_cast<ULONG_PTR>(lParam);
      return TRUE;
    case LB_FINDSTRING: return st->list.Find(wParam, lParam, false);
    case LB_FINDSTRINGEXACT: return st->list.Find(wParam, lParam, true);
    case LB_SELECTSTRING: {
      int i = st->list.Find(wParam, lParam, false);
      if (i < 0 || Multi(hwnd)) return LB_ERR;
      st->cur = i;
      InvalidateRect(hwnd, nullptr, TRUE);
      return i;
    }
    case LB_GETTOPINDEX: return st->top;
    case LB_SETTOPINDEX:
      if (!st->list.Valid(wParam)) return LB_ERR;
      st->top = static_cast<int>(wParam);
      InvalidateRect(hwnd, nullptr, TRUE);
      UpdateScrollBar(hwnd, *st);
      return 0;
    case LB_SETITEMHEIGHT:
      if (lParam <= 0 || lParam > 255) return LB_ERR;
      st->itemHeight = static_cast<UINT>(lParam);
      UpdateScrollBar(hwnd, *st);
      return 0;
    case LB_GETITEMHEIGHT: return st->itemHeight;
    case LB_GETITEMRECT: {
      auto* r = reinterpret_cast<RECT*>(lParam);
      if (!r || !st->list.Valid(wParam)) return LB_ERR;
      RECT c;
      GetClientRect(hwnd, &c);
      // The result is relative to the top item, so items scrolled off above get negative
      // coordinates: item 1 with top 3 and height 16 spans -32 to -16.
      int y = (static_cast<int>(wParam) - st->top) * static_cast<int>(st->itemHeight);
      *r = RECT{0, y, c.right, y + static_cast<int>(st->itemHeight)};
      return 1;
    }
    case LB_ITEMFROMPOINT: {
      int i = st->top + GET_Y_LPARAM(lParam) / static_cast<int>(std::max(1u, st->itemHeight));
      // A point below the last item returns the last index with 1 in the high word to mark it as
      // outside; an empty list returns index 0 with the same mark.
      if (!st->list.Valid(static_cast<WPARAM>(i))) return MAKELRESULT(std::max(0, st->list.Count() - 1), 1);
      return MAKELRESULT(i, 0);
    }
    case LB_SETCARETINDEX:
      if (!st->list.Valid(wParam)) return LB_ERR;
      st->caret = static_cast<int>(wParam);
      return 0;
    case LB_GETCARETINDEX: return st->caret;
    case LB_INITSTORAGE: return static_cast<LRESULT>(wParam);
    case WM_SETFONT:
      st->font = reinterpret_cast<HFONT>(wParam);
      if (lParam) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(st->font);
    // Claims the erase as done because WM_PAINT fills the whole client area itself; erasing here
    // as well would cause flicker.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      RECT c;
      GetClientRect(hwnd, &c);
      FillWithBrush(dc, c, ControlColor(hwnd, dc, WM_CTLCOLORLISTBOX));
      int h = static_cast<int>(std::max(1u, st->itemHeight));
      bool ownerDraw = (StyleOf(hwnd) & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) != 0;
      // Read only after ControlColor, since the parent may set the text colour on this DC while
      // answering WM_CTLCOLORLISTBOX.
      COLORREF text = dc ? GetTextColor(dc) : 0;
      // Goes on until an item would start below the client area, so a partly visible last item is
      // drawn too, although ItemsThatFit leaves it out.
      for (int i = st->top; i < st->list.Count() && (i - st->top) * h < c.bottom; ++i) {
        const ListItem& item = st->list.items[static_cast<size_t>(i)];
        bool sel = Multi(hwnd) ? item.selected : i == st->cur;
        RECT r{0, (i - st->top) * h, c.right, (i - st->top + 1) * h};
        UINT state = (sel ? ODS_SELECTED : 0) | (GetFocus() == hwnd && i == st->caret ? ODS_FOCUS : 0);
        if (ownerDraw) {
          // The parent draws the entire item, highlight and focus included, guided by the state
          // flags; none of the default drawing below happens for it.
          DrawItem(hwnd, ODT_LISTBOX, dc, i, item.data, state, r, st->font);
          continue;
        }
        if (sel) FillSys(dc, r, COLOR_HIGHLIGHT);
        // Highlighted text keeps its colour even in a disabled list; graying applies to the
        // unselected items.
        if (dc) SetTextColor(dc, sel ? GetSysColor(COLOR_HIGHLIGHTTEXT) : IsWindowEnabled(hwnd) ? text : GetSysColor(COLOR_GRAYTEXT));
        RECT tr{r.left + 2, r.top, r.right - 2, r.bottom};
        Label(dc, st->font, item.text, tr, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_EXPANDTABS);
        if (state & ODS_FOCUS) FocusFrame(dc, r);
      }
      EndPaint(hwnd, &ps);
      DrawNonClient(hwnd);
      return 0;
    }
    default: return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}

}  // namespace plat::wm
