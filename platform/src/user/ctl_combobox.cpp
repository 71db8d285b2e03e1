// The "ComboBox" class: drop-down lists and drop-down combos (with an edit
// field, id 1001) over the shared item list. Programmatic selection
// (CB_SETCURSEL, CB_SELECTSTRING) is silent; a user's choice sends
// CBN_SELENDOK, CBN_CLOSEUP and then CBN_SELCHANGE, as Windows does.
#include "ctl_draw.h"
#include "ctl_items.h"

namespace plat::wm {
namespace {

constexpr int kEditId = 1001;

// Per-window state, fetched by ComboBoxProc and ComboUserChoose through ControlData. The edit
// handle stays null for a drop-down list, and most branches test it to decide whether the child or
// the box itself holds the text.
struct ComboState {
  ItemList list;
  // Either -1 for no selection or an index into list.items. Paint, UpdateEdit and WM_GETTEXT index
  // with it after testing only the sign, so code that adds or removes items must adjust it in the
  // same step.
  int cur = -1;
  bool dropped = false;
  bool focused = false;
  int droppedWidth = 0;
  // The height asked for at creation, kept because WM_CREATE shrinks the window to its field.
  // CB_GETDROPPEDCONTROLRECT needs it later.
  int fullHeight = 0;
  UINT itemHeight = 16;
  UINT fieldHeight = 18;
  HWND edit = nullptr;
  HFONT font = nullptr;
  bool extendedUi = false;
};

// The low two style bits are a number, not flags: CBS_SIMPLE is 1, CBS_DROPDOWN 2 and
// CBS_DROPDOWNLIST 3. Compare the masked value as a whole, since testing the CBS_DROPDOWN bit
// alone would also match a drop-down list.
DWORD Kind(HWND h) { return static_cast<DWORD>(GetWindowLongW(h, GWL_STYLE)) & 3; }
DWORD StyleOf(HWND h) { return static_cast<DWORD>(GetWindowLongW(h, GWL_STYLE)); }
bool OwnerDraw(HWND h) { return (StyleOf(h) & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) != 0; }

// Copies the selected text to the edit field and selects all of it there. With no selection, or
// with items that carry no strings, the field is emptied.
void UpdateEdit(ComboState& st) {
  if (!st.edit) return;
  std::u16string t = st.cur >= 0 && st.list.hasStrings ? st.list.items[static_cast<size_t>(st.cur)].text : u"";
  SendMessageW(st.edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(t.c_str()));
  SendMessageW(st.edit, EM_SETSEL, 0, -1);
}

// Neither checks the index nor tells the parent. Callers pass -1 or a valid index, and those
// acting for the user send CBN_SELCHANGE themselves.
void Select(HWND hwnd, ComboState& st, int index) {
  st.cur = index;
  UpdateEdit(st);
  InvalidateRect(hwnd, nullptr, TRUE);
}

void DropDown(HWND hwnd, ComboState& st) {
  if (st.dropped || Kind(hwnd) == CBS_SIMPLE) return;
  // Sent before the flag is set, so a parent filling the list in its handler still sees
  // CB_GETDROPPEDSTATE as FALSE.
  NotifyParent(hwnd, CBN_DROPDOWN);
  st.dropped = true;
}

// Closes the list; `ok` tells whether the user's choice stands.
void RollUp(HWND hwnd, ComboState& st, bool ok) {
  // Sent even when the list is closed, as when LoseFocus calls here; only CBN_CLOSEUP depends on
  // the open state.
  NotifyParent(hwnd, ok ? CBN_SELENDOK : CBN_SELENDCANCEL);
  // The handler may have destroyed the window, or closed the list with CB_SHOWDROPDOWN. In the
  // second case the nested call has already sent CBN_CLOSEUP, and stopping here avoids a second
  // one.
  if (!IsWindow(hwnd) || !st.dropped) return;
  st.dropped = false;
  NotifyParent(hwnd, CBN_CLOSEUP);
}

// Reached from WM_SETFOCUS and from the edit's EN_SETFOCUS; the flag keeps the parent to one
// CBN_SETFOCUS for each stay of the focus.
void GainFocus(HWND hwnd, ComboState& st) {
  if (st.focused) return;
  st.focused = true;
  InvalidateRect(hwnd, nullptr, TRUE);
  NotifyParent(hwnd, CBN_SETFOCUS);
}

void LoseFocus(HWND hwnd, ComboState& st, HWND to) {
  if (!st.focused) return;
  // Focus moving between the box and its own edit field has not left the control. A null target
  // counts as leaving.
  if (to && (to == hwnd || to == st.edit)) return;
  // Closing comes first, so the parent gets CBN_SELENDCANCEL, CBN_CLOSEUP if the list was open,
  // and then CBN_KILLFOCUS.
  RollUp(hwnd, st, false);
  if (!IsWindow(hwnd)) return;
  st.focused = false;
  InvalidateRect(hwnd, nullptr, TRUE);
  NotifyParent(hwnd, CBN_KILLFOCUS);
}

// The drop-down button at the right of the field, as wide as a scroll bar,
// with its arrow.
void PaintButton(HDC dc, RECT field, bool pressed) {
  int w = GetSystemMetrics(SM_CXVSCROLL);
  RECT b{field.right - w, field.top, field.right, field.bottom};
  FillSys(dc, b, COLOR_BTNFACE);
  Edge3D(dc, b, pressed);
  ArrowGlyph(dc, b, false, true, GetSysColor(COLOR_BTNTEXT));
}

void Paint(HWND hwnd, ComboState& st) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  RECT rc;
  GetClientRect(hwnd, &rc);
  RECT whole = rc;
  // The field plus three pixels above and below: a field height of 18 gives 24, the same sum
  // WM_CREATE uses to size the window.
  if (Kind(hwnd) != CBS_SIMPLE) whole.bottom = std::min<LONG>(rc.bottom, static_cast<LONG>(st.fieldHeight) + 6);
  bool enabled = IsWindowEnabled(hwnd) != FALSE;
  HBRUSH b = ControlColor(hwnd, dc, enabled ? WM_CTLCOLOREDIT : WM_CTLCOLORSTATIC);
  FillWithBrush(dc, whole, b);
  RECT inner = Inset(whole, 2);
  // Leaves room for the button. In a 100 by 24 client area with a 17-pixel scroll bar, inner runs
  // from 2 to 98, the field from 2 to 81 and the button from 81 to 98.
  RECT field{inner.left, inner.top, inner.right - (Kind(hwnd) == CBS_SIMPLE ? 0 : GetSystemMetrics(SM_CXVSCROLL)), inner.bottom};
  // With an edit child neither branch runs, as the child shows the text. The selected look is used
  // only while the box has the focus and the list is closed.
  if (OwnerDraw(hwnd) && !st.edit) {
    UINT state = ODS_COMBOBOXEDIT | (st.focused && !st.dropped ? ODS_SELECTED | ODS_FOCUS : 0) |
                 (enabled ? 0 : ODS_DISABLED);
    ULONG_PTR data = st.cur >= 0 ? st.list.items[static_cast<size_t>(st.cur)].data : 0;
    // The owner gets the field as high as it measured it (CB_GETITEMHEIGHT
    // of -1), a pixel inside the sunken edge, as it gets each list item at
    // the item height: what it fills that high covers the whole field.
    RECT item{field.left + 1, field.top + 1, field.right - 1, field.top + 1 + static_cast<LONG>(st.fieldHeight)};
    DrawItem(hwnd, ODT_COMBOBOX, dc, st.cur, data, state, item, st.font);
  } else if (!st.edit) {
    bool highlight = st.focused && !st.dropped;
    if (highlight) FillSys(dc, field, COLOR_HIGHLIGHT);
    // Enabled text keeps the colour already on the DC; only the highlighted and disabled states
    // override it.
    if (dc) SetTextColor(dc, highlight ? GetSysColor(COLOR_HIGHLIGHTTEXT) : enabled ? GetTextColor(dc) : GetSysColor(COLOR_GRAYTEXT));
    if (st.cur >= 0 && st.list.hasStrings) {
      RECT tr{field.left + 2, field.top, field.right - 2, field.bottom};
      Label(dc, st.font, st.list.items[static_cast<size_t>(st.cur)].text, tr, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    }
    if (highlight) FocusFrame(dc, field);
  }
  // Drawn after the fill, which covers the whole box and would paint over the edge.
  Edge3D(dc, whole, true);
  if (Kind(hwnd) != CBS_SIMPLE) PaintButton(dc, inner, st.dropped);
  EndPaint(hwnd, &ps);
}

}  // namespace

// A user's choice of an entry in the open list (the test driver and clicks).
void ComboUserChoose(HWND hwnd, int index) {
  auto st = ControlData<ComboState>(hwnd);
  if (!st || !st->list.Valid(static_cast<WPARAM>(index))) return;
  // Opens a closed list first, so the parent sees CBN_DROPDOWN ahead of the closing notices. A
  // simple box is never marked open and gets neither CBN_DROPDOWN nor CBN_CLOSEUP.
  DropDown(hwnd, *st);
  // Set before RollUp so that CB_GETCURSEL gives the new entry inside the parent's handlers.
  st->cur = index;
  RollUp(hwnd, *st, true);
  if (!IsWindow(hwnd)) return;
  NotifyParent(hwnd, CBN_SELCHANGE);
  // The edit field follows after the notification; a selection the parent
  // made while handling it stands.
  if (IsWindow(hwnd)) Select(hwnd, *st, st->cur);
}

// Handlers go through Select, DropDown, RollUp, GainFocus and LoseFocus for changes that need a
// redraw or a notice. Setting the state fields directly skips those.
LRESULT CALLBACK ComboBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto st = ControlData<ComboState>(hwnd);
  if (!st) return 0;
  switch (msg) {
    case WM_CREATE: {
      auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
      // An owner-drawn box without CBS_HASSTRINGS keeps only a data value for each item, so text
      // lookups must test this flag.
      st->list.hasStrings = !OwnerDraw(hwnd) || (StyleOf(hwnd) & CBS_HASSTRINGS);
      st->fullHeight = cs ? cs->cy : 0;
      // The field and the items grow with the screen's resolution, as its fonts do.
      st->fieldHeight = ScaledToScreen(st->fieldHeight);
      // Both heights are scaled before the edit is created and the owner is asked to measure,
      // since both steps start from them. At 144 dots per inch 18 becomes 27 and 16 becomes 24.
      st->itemHeight = ScaledToScreen(st->itemHeight);
      if (Kind(hwnd) != CBS_DROPDOWNLIST) {
        RECT rc;
        GetClientRect(hwnd, &rc);
        DWORD es = WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL;
        // The field sits inside the combo box's sunken edge, left of the button.
        st->edit = CreateWindowExW(0, u"Edit", u"", es, 3, 3, rc.right - GetSystemMetrics(SM_CXVSCROLL) - 5,
                                   static_cast<int>(st->fieldHeight), hwnd,
                                   reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kEditId)), nullptr, nullptr);
      }
      // Item -1 stands for the selection field and 0 for the list items. This has to precede the
      // resize below, which uses the measured field height.
      if (StyleOf(hwnd) & CBS_OWNERDRAWFIXED) {
        MeasureItem(hwnd, ODT_COMBOBOX, -1, 0, &st->fieldHeight);
        MeasureItem(hwnd, ODT_COMBOBOX, 0, 0, &st->itemHeight);
      }
      if (Kind(hwnd) != CBS_SIMPLE) {
        RECT wr;
        GetWindowRect(hwnd, &wr);
        // The window is the selection field; the list opens below it.
        SetWindowPos(hwnd, nullptr, 0, 0, wr.right - wr.left, static_cast<int>(st->fieldHeight) + 6,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOSENDCHANGING);
      }
      return 0;
    }
    case WM_GETDLGCODE: {
      LRESULT code = DLGC_WANTARROWS | DLGC_WANTCHARS;
      auto* m = reinterpret_cast<MSG*>(lParam);
      // Enter and Escape are claimed only while the list is open, so that they close it. Otherwise
      // the dialog keeps them for its default and cancel buttons.
      if (m && m->message == WM_KEYDOWN && (m->wParam == VK_RETURN || m->wParam == VK_ESCAPE) && st->dropped)
        code |= DLGC_WANTMESSAGE;
      return code;
    }
    case WM_COMMAND:
      // The second test matters for a drop-down list: its edit is null, and a menu or accelerator
      // command, whose lParam is 0, would otherwise match.
      if (reinterpret_cast<HWND>(lParam) == st->edit && st->edit) {
        switch (HIWORD(wParam)) {
          case EN_CHANGE: NotifyParent(hwnd, CBN_EDITCHANGE); break;
          case EN_UPDATE: NotifyParent(hwnd, CBN_EDITUPDATE); break;
          case EN_SETFOCUS: GainFocus(hwnd, *st); break;
          // EN_KILLFOCUS does not say where the focus went, so it is asked for here.
          case EN_KILLFOCUS: LoseFocus(hwnd, *st, GetFocus()); break;
          default: break;
        }
      }
      return 0;
    case WM_SETFOCUS:
      // The focus is passed on to the edit, whose EN_SETFOCUS then leads to GainFocus.
      if (st->edit) {
        SetFocus(st->edit);
        return 0;
      }
      GainFocus(hwnd, *st);
      return 0;
    case WM_KILLFOCUS: LoseFocus(hwnd, *st, reinterpret_cast<HWND>(wParam)); return 0;
    case WM_LBUTTONDOWN:
      if (GetFocus() != hwnd && GetFocus() != st->edit) SetFocus(hwnd);
      if (st->dropped)
        RollUp(hwnd, *st, false);
      else
        DropDown(hwnd, *st);
      return 0;
    case WM_KEYDOWN: {
      // Must come before the plain arrow handling, or Alt+Down would move the selection. A
      // negative key state means that Alt is held.
      if (wParam == VK_F4 || ((wParam == VK_DOWN || wParam == VK_UP) && GetKeyState(VK_MENU) < 0)) {
        if (st->dropped) RollUp(hwnd, *st, true);
        else DropDown(hwnd, *st);
        return 0;
      }
      if (wParam == VK_RETURN && st->dropped) {
        RollUp(hwnd, *st, true);
        return 0;
      }
      if (wParam == VK_ESCAPE && st->dropped) {
        RollUp(hwnd, *st, false);
        return 0;
      }
      int n = st->list.Count();
      int next = st->cur;
      switch (wParam) {
        case VK_DOWN:
        // From no selection, -1, this moves to entry 0; on the last entry it stays, and no notice
        // follows.
        case VK_RIGHT: next = std::min(n - 1, st->cur + 1); break;
        case VK_UP:
        case VK_LEFT: next = std::max(0, st->cur - 1); break;
        case VK_HOME: next = 0; break;
        case VK_END: next = n - 1; break;
        default: return DefWindowProcW(hwnd, msg, wParam, lParam);
      }
      // The count test guards an empty list, where Up and Home give 0 although there is no entry
      // 0.
      if (n > 0 && next != st->cur) {
        Select(hwnd, *st, next);
        NotifyParent(hwnd, CBN_SELCHANGE);
      }
      return 0;
    }
    case CB_ADDSTRING: {
      int i = st->list.Add(lParam, (StyleOf(hwnd) & CBS_SORT) != 0);
      // Keeps the same entry selected when a new one lands at or before it: with entry 2 selected,
      // an insertion at 1 makes it 3.
      if (st->cur >= i) ++st->cur;
      if (StyleOf(hwnd) & CBS_OWNERDRAWVARIABLE) {
        UINT h = st->itemHeight;
        MeasureItem(hwnd, ODT_COMBOBOX, i, st->list.items[static_cast<size_t>(i)].data, &h);
      }
      return i;
    }
    case CB_INSERTSTRING: {
      int i = st->list.Insert(wParam, lParam);
      if (i < 0) return CB_ERR;
      if (st->cur >= i) ++st->cur;
      return i;
    }
    case CB_DELETESTRING:
      if (!st->list.Valid(wParam)) return CB_ERR;
      st->list.items.erase(st->list.items.begin() + static_cast<long>(wParam));
      // Deleting the selected entry clears the selection; deleting an earlier one shifts it, so 3
      // becomes 2 after entry 1 goes.
      if (st->cur == static_cast<int>(wParam)) st->cur = -1;
      else if (st->cur > static_cast<int>(wParam)) --st->cur;
      return st->list.Count();
    case CB_RESETCONTENT:
      st->list.items.clear();
      st->cur = -1;
      if (st->edit && st->list.hasStrings) SendMessageW(st->edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(u""));
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    case CB_GETCOUNT: return st->list.Count();
    case CB_GETCURSEL: return st->cur;
    case CB_SETCURSEL:
      // An index of -1 is the usual way to clear the selection, and it too returns CB_ERR although
      // the clearing worked.
      if (!st->list.Valid(wParam)) {
        Select(hwnd, *st, -1);
        return CB_ERR;
      }
      Select(hwnd, *st, static_cast<int>(wParam));
      return st->cur;
    case CB_GETLBTEXT: return st->list.CopyText(wParam, lParam);
    case CB_GETLBTEXTLEN:
      if (!st->list.Valid(wParam)) return CB_ERR;
      return st->list.hasStrings ? static_cast<LRESULT>(st->list.items[wParam].text.size()) : sizeof(ULONG_PTR);
    case CB_GETITEMDATA:
      if (!st->list.Valid(wParam)) return CB_ERR;
      return static_cast<LRESULT>(st->list.items[wParam].data);
    case CB_SETITEMDATA:
      if (!st->list.Valid(wParam)) return CB_ERR;
      st->list.items[wParam].data = static_cast<ULONG_PTR>(lParam);
      return TRUE;
    case CB_FINDSTRING: return st->list.Find(wParam, lParam, false);
    case CB_FINDSTRINGEXACT: return st->list.Find(wParam, lParam, true);
    case CB_SELECTSTRING: {
      int i = st->list.Find(wParam, lParam, false);
      if (i < 0) return CB_ERR;
      Select(hwnd, *st, i);
      return i;
    }
    // Setting also returns the resulting width, which is never below the window's own: asking for
    // 50 on a 120-pixel box stores 50 and returns 120.
    case CB_SETDROPPEDWIDTH:
    case CB_GETDROPPEDWIDTH: {
      if (msg == CB_SETDROPPEDWIDTH) {
        if (static_cast<int>(wParam) < 0) return CB_ERR;
        st->droppedWidth = static_cast<int>(wParam);
      }
      RECT wr;
      GetWindowRect(hwnd, &wr);
      return std::max<LRESULT>(st->droppedWidth, wr.right - wr.left);
    }
    case CB_SETITEMHEIGHT: {
      if (lParam > 255 || lParam <= 0) return CB_ERR;
      // The value -1 addresses the field and resizes the window unless the box is simple. Any
      // other index sets the one height shared by all items.
      if (static_cast<int>(wParam) == -1) {
        st->fieldHeight = static_cast<UINT>(lParam);
        RECT wr;
        GetWindowRect(hwnd, &wr);
        if (Kind(hwnd) != CBS_SIMPLE)
          SetWindowPos(hwnd, nullptr, 0, 0, wr.right - wr.left, static_cast<int>(lParam) + 6,
                       SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
      } else {
        st->itemHeight = static_cast<UINT>(lParam);
      }
      return CB_OKAY;
    }
    case CB_GETITEMHEIGHT:
      return static_cast<int>(wParam) == -1 ? static_cast<LRESULT>(st->fieldHeight)
                                             : static_cast<LRESULT>(st->itemHeight);
    case CB_GETDROPPEDSTATE: return st->dropped ? TRUE : FALSE;
    // Hiding is guarded because RollUp would send CBN_SELENDCANCEL even for a closed list.
    case CB_SHOWDROPDOWN:
      if (wParam) DropDown(hwnd, *st);
      else if (st->dropped) RollUp(hwnd, *st, false);
      return TRUE;
    case CB_GETDROPPEDCONTROLRECT: {
      auto* r = reinterpret_cast<RECT*>(lParam);
      if (!r) return CB_ERR;
      GetWindowRect(hwnd, r);
      // The window covers only the field, so the bottom comes from the creation height: 120 with
      // an 18-pixel field gives 120, while 10 gives 24.
      r->bottom = r->top + std::max(st->fullHeight, static_cast<int>(st->fieldHeight) + 6);
      return TRUE;
    }
    case CB_SETEXTENDEDUI: st->extendedUi = wParam != 0; return CB_OKAY;
    case CB_GETEXTENDEDUI: return st->extendedUi ? TRUE : FALSE;
    case CB_LIMITTEXT: return st->edit ? SendMessageW(st->edit, EM_LIMITTEXT, wParam, 0), TRUE : CB_ERR;
    case CB_GETEDITSEL: return st->edit ? SendMessageW(st->edit, EM_GETSEL, wParam, lParam) : CB_ERR;
    case CB_SETEDITSEL:
      // The start is in the low word and the end in the high word. Going through SHORT turns
      // 0xFFFF into -1, which EM_SETSEL reads as the end of the text or as no selection.
      return st->edit ? SendMessageW(st->edit, EM_SETSEL, static_cast<WPARAM>(static_cast<SHORT>(LOWORD(lParam))),
                                     static_cast<SHORT>(HIWORD(lParam))),
             TRUE : CB_ERR;
    case CB_GETTOPINDEX: return 0;
    case CB_INITSTORAGE: return static_cast<LRESULT>(wParam);
    // Without an edit the text must match an existing entry, which is then selected silently; if
    // none matches, the selection stays as it was.
    case WM_SETTEXT: {
      if (st->edit) return SendMessageW(st->edit, WM_SETTEXT, wParam, lParam);
      int i = st->list.Find(static_cast<WPARAM>(-1), lParam, true);
      if (i < 0) return CB_ERR;
      Select(hwnd, *st, i);
      return TRUE;
    }
    case WM_GETTEXT:
      if (st->edit) return SendMessageW(st->edit, WM_GETTEXT, wParam, lParam);
      if (st->cur < 0) return CopyTextOut(u"", wParam, lParam);
      return CopyTextOut(st->list.items[static_cast<size_t>(st->cur)].text, wParam, lParam);
    case WM_GETTEXTLENGTH:
      if (st->edit) return SendMessageW(st->edit, WM_GETTEXTLENGTH, 0, 0);
      return st->cur < 0 ? 0 : static_cast<LRESULT>(st->list.items[static_cast<size_t>(st->cur)].text.size());
    case WM_SETFONT:
      st->font = reinterpret_cast<HFONT>(wParam);
      if (st->edit) SendMessageW(st->edit, WM_SETFONT, wParam, lParam);
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(st->font);
    case WM_ENABLE:
      if (st->edit) EnableWindow(st->edit, wParam ? TRUE : FALSE);
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    // Reports the background as erased, since Paint fills it and a separate erase would flicker.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: Paint(hwnd, *st); return 0;
    default: return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}

}  // namespace plat::wm
