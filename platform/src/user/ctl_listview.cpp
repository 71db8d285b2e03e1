// The "SysListView32" class in report view: columns, items with sub-item
// texts, item data, states (selection, focus, the check-box state image of
// LVS_EX_CHECKBOXES), sorting, geometry and hit tests, custom draw. State
// changes send LVN_ITEMCHANGING (a nonzero answer refuses the change) and
// LVN_ITEMCHANGED, whoever causes them; a user's clicks add NM_CLICK,
// NM_DBLCLK, LVN_ITEMACTIVATE and LVN_COLUMNCLICK.
#include "ctl_draw.h"

namespace plat::wm {
namespace {

// The state-image column of LVS_EX_CHECKBOXES: a check box and its margins.
int CheckWidth() { return CheckBoxSize() + 3; }
// Horizontal padding in pixels. Headers use it whole on both sides, cells use halves of it, and
// AutoWidth adds it twice to the widest text.
constexpr int kCellPad = 6;

// Describes one column. Its position in the vector is its place on screen, while subItem says
// which of an item's texts it shows; the two can differ, so code must convert between them with
// ColumnOfSubItem or Column::subItem.
struct Column {
  int fmt = LVCFMT_LEFT;
  int cx = 50;
  std::u16string text;
  int subItem = 0;
};

// One row of the list. Its texts are stored by sub-item number rather than by column, so inserting
// or deleting columns leaves them untouched.
struct Item {
  std::vector<std::u16string> texts;  // by sub-item
  LPARAM param = 0;
  // Holds the LVIS_* bits. The state image sits in bits 12 to 15, where image 1 is an unchecked
  // box, 2 a checked one and 0 no box at all.
  UINT state = 0;
  int image = 0;
  // A missing sub-item yields a shared empty string, so callers need no range check. The returned
  // reference points into the item and lasts only until its texts change.
  const std::u16string& Text(int sub) const {
    static const std::u16string kEmpty;
    return sub >= 0 && sub < static_cast<int>(texts.size()) ? texts[static_cast<size_t>(sub)] : kEmpty;
  }
  void SetText(int sub, const WCHAR* t) {
    if (sub < 0) return;
    // Grows the vector just far enough and leaves the gaps empty: setting sub-item 2 on an item
    // with one text makes three, with an empty text at 1.
    if (static_cast<size_t>(sub) >= texts.size()) texts.resize(static_cast<size_t>(sub) + 1);
    // A callback text is asked of the parent on Windows; here it shows as empty.
    texts[static_cast<size_t>(sub)] = t && t != LPSTR_TEXTCALLBACKW ? reinterpret_cast<const char16_t*>(t) : u"";
  }
};

// Everything one list view window remembers. The notification helpers call out to the parent,
// which may change or destroy the list before they return, so an index or reference taken earlier
// has to be checked or fetched again after each such call.
struct ListViewState {
  std::vector<Column> columns;
  std::vector<Item> items;
  DWORD exStyle = 0;
  // Index of the first visible row. Scrolling moves by whole rows, so row geometry is measured
  // from this index and not from a pixel offset.
  int top = 0;
  // The selection mark, -1 for none. SetState moves it to an item that becomes selected;
  // inserting, deleting and sorting adjust it to stay with its item.
  int mark = -1;
  HFONT font = nullptr;
  int rowHeight = 17;
  // CLR_DEFAULT is kept as it is and resolved to a system colour when painting or answering a
  // query, so a later change of the system colours still takes effect.
  COLORREF bk = CLR_DEFAULT, text = CLR_DEFAULT, textBk = CLR_DEFAULT;
  // The header pressed by the mouse, or -1. WM_LBUTTONDOWN sets it and WM_LBUTTONUP clears it;
  // DrawHeader shows that column sunken.
  int pressedColumn = -1;
};

DWORD StyleOf(HWND h) { return static_cast<DWORD>(GetWindowLongW(h, GWL_STYLE)); }
// The conversion to int turns a -1 that travelled through WPARAM back into a negative number,
// which is then refused.
bool Valid(const ListViewState& st, WPARAM i) { return static_cast<int>(i) >= 0 && static_cast<int>(i) < static_cast<int>(st.items.size()); }
bool Checkboxes(const ListViewState& st) { return (st.exStyle & LVS_EX_CHECKBOXES) != 0; }

int HeaderHeight(HWND hwnd, const ListViewState& st) {
  // The header is drawn inside the client area, not in a window of its own, so vertical geometry
  // and hit tests have to add this height; without a header it is 0.
  return (StyleOf(hwnd) & LVS_NOCOLUMNHEADER) ? 0 : st.rowHeight + 4;
}

int RowsPerPage(HWND hwnd, const ListViewState& st) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  // With a client height of 200, a header of 21 and rows of 17 this is 179 / 17 = 10 whole rows.
  // It never drops below 1, so paging and scrolling arithmetic always has a page to work with.
  return std::max(1, static_cast<int>((rc.bottom - HeaderHeight(hwnd, st)) / std::max(1, st.rowHeight)));
}

// Left edge of column `c` (in display order, which is insertion order here).
int ColumnLeft(const ListViewState& st, int c) {
  int x = 0;
  // Adds up the widths of the columns before `c`. Passing the number of columns gives the right
  // edge of the last one, which TotalWidth relies on, as does code that asks for the left edge of
  // column `c` + 1.
  for (int i = 0; i < c && i < static_cast<int>(st.columns.size()); ++i) x += st.columns[static_cast<size_t>(i)].cx;
  return x;
}

int TotalWidth(const ListViewState& st) { return ColumnLeft(st, static_cast<int>(st.columns.size())); }

RECT RowRect(HWND hwnd, const ListViewState& st, int i) {
  // Row 5 with top 3, a header of 21 and rows of 17 starts at 21 + 2 * 17 = 55. Rows above the top
  // one get positions higher up, behind the header or outside the client area.
  int y = HeaderHeight(hwnd, st) + (i - st.top) * st.rowHeight;
  return RECT{0, y, std::max(TotalWidth(st), 1), y + st.rowHeight};
}

// The rectangle of a cell; column 0 starts after the check box.
RECT CellRect(HWND hwnd, const ListViewState& st, int i, int c) {
  RECT r = RowRect(hwnd, st, i);
  r.left = ColumnLeft(st, c);
  // A column that does not exist gives an empty rectangle at the right end of the row. For column
  // 0 the rectangle includes the check box, which callers subtract themselves.
  r.right = c < static_cast<int>(st.columns.size()) ? r.left + st.columns[static_cast<size_t>(c)].cx : r.left;
  return r;
}

RECT CheckRect(HWND hwnd, const ListViewState& st, int i) {
  RECT r = RowRect(hwnd, st, i);
  r.right = r.left + (Checkboxes(st) ? CheckWidth() : 0);
  return r;
}

// Finds the first column that shows the given sub-item, or -1 when no column does.
int ColumnOfSubItem(const ListViewState& st, int sub) {
  for (size_t c = 0; c < st.columns.size(); ++c)
    if (st.columns[c].subItem == sub) return static_cast<int>(c);
  return -1;
}

// Measures a text in the list's font.
int TextWidth(const ListViewState& st, const std::u16string& text) {
  HDC dc = CreateCompatibleDC(nullptr);
  // Without a DC the width is only estimated, at 6 pixels a character.
  if (!dc) return static_cast<int>(text.size()) * 6;
  HGDIOBJ old = SelectObject(dc, FontOrDefault(st.font));
  SIZE s{0, 0};
  GetTextExtentPoint32W(dc, reinterpret_cast<LPCWSTR>(text.c_str()), static_cast<int>(text.size()), &s);
  SelectObject(dc, old);
  DeleteDC(dc);
  return s.cx;
}

void MeasureRows(ListViewState& st) {
  HDC dc = CreateCompatibleDC(nullptr);
  if (!dc) return;
  HGDIOBJ old = SelectObject(dc, FontOrDefault(st.font));
  TEXTMETRICW tm{};
  // A row is at least one pixel taller than CheckWidth() so that the check box fits even with a
  // small font. If the font cannot be measured, the previous height stays.
  if (GetTextMetricsW(dc, &tm)) st.rowHeight = std::max<int>(CheckWidth() + 1, tm.tmHeight + 3);
  SelectObject(dc, old);
  DeleteDC(dc);
}

// ---- Notifications ----------------------------------------------------------------
LRESULT NotifyItem(HWND hwnd, UINT code, int item, int sub, UINT newState, UINT oldState, UINT changed, LPARAM param) {
  NMLISTVIEW nm{};
  nm.iItem = item;
  nm.iSubItem = sub;
  nm.uNewState = newState;
  nm.uOldState = oldState;
  nm.uChanged = changed;
  nm.lParam = param;
  return NotifyParentHdr(hwnd, &nm.hdr, code);
}

LRESULT NotifyActivate(HWND hwnd, UINT code, int item, int sub, POINT at) {
  NMITEMACTIVATE nm{};
  nm.iItem = item;
  nm.iSubItem = sub;
  nm.ptAction = at;
  // GetKeyState is negative while a key is down, so these flags tell the parent which modifiers
  // were held at the time of the click or activation.
  if (GetKeyState(VK_SHIFT) < 0) nm.uKeyFlags |= LVKF_SHIFT;
  if (GetKeyState(VK_CONTROL) < 0) nm.uKeyFlags |= LVKF_CONTROL;
  if (GetKeyState(VK_MENU) < 0) nm.uKeyFlags |= LVKF_ALT;
  return NotifyParentHdr(hwnd, &nm.hdr, code);
}

// Changes the state bits `mask` of item `i`, with LVN_ITEMCHANGING (which may
// refuse) and LVN_ITEMCHANGED. Only one item holds the focus, and in
// LVS_SINGLESEL lists only one is selected. False when refused or invalid.
bool SetState(HWND hwnd, ListViewState& st, int i, UINT state, UINT mask) {
  if (!Valid(st, static_cast<WPARAM>(i))) return false;
  UINT old = st.items[static_cast<size_t>(i)].state;
  // Only bits in the mask change: with old state selected, a mask of selected and focused and a
  // new state of focused, the result is focused alone.
  UINT next = (old & ~mask) | (state & mask);
  // Nothing to change counts as success and sends no notification.
  if (next == old) return true;
  LPARAM param = st.items[static_cast<size_t>(i)].param;
  if (NotifyItem(hwnd, LVN_ITEMCHANGING, i, 0, next, old, LVIF_STATE, param)) return false;
  // The parent may have deleted items or the whole window in its handler, so both are checked
  // before the state is touched.
  if (!IsWindow(hwnd) || !Valid(st, static_cast<WPARAM>(i))) return false;
  // Others give up the focus, and the selection in single-selection lists.
  UINT exclusive = (next & ~old) & (LVIS_FOCUSED | ((StyleOf(hwnd) & LVS_SINGLESEL) ? LVIS_SELECTED : 0u));
  // Only bits that are newly turned on are taken from the other items. The nested call turns bits
  // off, so its own exclusive set is empty and the recursion goes one level deep.
  if (exclusive)
    for (int k = 0; k < static_cast<int>(st.items.size()); ++k)
      if (k != i && (st.items[static_cast<size_t>(k)].state & exclusive)) SetState(hwnd, st, k, 0, exclusive);
  if (!Valid(st, static_cast<WPARAM>(i))) return false;
  // Computed a second time because the notifications above may have altered this item's state;
  // storing the earlier value would undo that.
  old = st.items[static_cast<size_t>(i)].state;
  next = (old & ~mask) | (state & mask);
  st.items[static_cast<size_t>(i)].state = next;
  if ((next & LVIS_SELECTED) && !(old & LVIS_SELECTED)) st.mark = i;
  InvalidateRect(hwnd, nullptr, TRUE);
  NotifyItem(hwnd, LVN_ITEMCHANGED, i, 0, next, old, LVIF_STATE, param);
  return true;
}

// ---- Messages ---------------------------------------------------------------------------
int InsertItem(HWND hwnd, ListViewState& st, const LVITEMW* it) {
  // Only whole items can be inserted. Texts of further sub-items are added afterwards through
  // LVM_SETITEMTEXTW or LVM_SETITEMW.
  if (!it || it->iSubItem != 0) return -1;
  Item item;
  if (it->mask & LVIF_TEXT) item.SetText(0, it->pszText);
  if (it->mask & LVIF_PARAM) item.param = it->lParam;
  if (it->mask & LVIF_IMAGE) item.image = it->iImage;
  // Selection and focus are stored straight away without LVN_ITEMCHANGING; the state image is held
  // back and applied through SetState once the item is in the list.
  if (it->mask & LVIF_STATE) item.state = it->state & it->stateMask & ~LVIS_STATEIMAGEMASK;
  int n = static_cast<int>(st.items.size());
  int at = std::clamp(it->iItem, 0, n);
  DWORD style = StyleOf(hwnd);
  // A sorting style overrides the requested position. The scan stops at the first item that
  // belongs after the new one, so equal texts keep their order of insertion: ascending, "b" put
  // into "a", "c" passes "a", stops at "c" and lands at 1.
  if (style & (LVS_SORTASCENDING | LVS_SORTDESCENDING)) {
    bool desc = (style & LVS_SORTDESCENDING) != 0;
    at = 0;
    while (at < n) {
      int c = CompareNoCase(st.items[static_cast<size_t>(at)].Text(0), item.Text(0));
      if (desc ? c < 0 : c > 0) break;
      ++at;
    }
  }
  UINT stateImage = (it->mask & LVIF_STATE) ? (it->state & it->stateMask & LVIS_STATEIMAGEMASK) : 0;
  st.items.insert(st.items.begin() + at, std::move(item));
  // The mark follows its item when the new one is inserted at or before it.
  if (st.mark >= at) ++st.mark;
  InvalidateRect(hwnd, nullptr, TRUE);
  NotifyItem(hwnd, LVN_INSERTITEM, at, 0, 0, 0, 0, st.items[static_cast<size_t>(at)].param);
  // A list with check boxes gives the new item its check box (unchecked
  // unless the caller chose a state image) as a state change, so the
  // parent hears LVN_ITEMCHANGING and LVN_ITEMCHANGED for it.
  if (!stateImage && Checkboxes(st)) stateImage = INDEXTOSTATEIMAGEMASK(1);
  // LVN_INSERTITEM has just run in the parent, so the window and the index are checked before the
  // state image is set.
  if (stateImage && IsWindow(hwnd) && Valid(st, static_cast<WPARAM>(at)))
    SetState(hwnd, st, at, stateImage, LVIS_STATEIMAGEMASK);
  return at;
}

bool DeleteItem(HWND hwnd, ListViewState& st, int i, bool notify) {
  if (!Valid(st, static_cast<WPARAM>(i))) return false;
  if (notify) {
    // Sent while the item still exists, so that the parent can read it or free what its data
    // refers to. The notification's result is not used, so it cannot prevent the deletion.
    NotifyItem(hwnd, LVN_DELETEITEM, i, 0, 0, 0, 0, st.items[static_cast<size_t>(i)].param);
    if (!IsWindow(hwnd) || !Valid(st, static_cast<WPARAM>(i))) return false;
  }
  st.items.erase(st.items.begin() + i);
  if (st.mark == i) st.mark = -1;
  else if (st.mark > i) --st.mark;
  int maxTop = std::max(0, static_cast<int>(st.items.size()) - RowsPerPage(hwnd, st));
  // Pulls the view back when the list has become too short for it: 10 items at 4 a page with top 6
  // become 9 items, the largest top is then 5, and top moves to 5.
  st.top = std::clamp(st.top, 0, maxTop);
  InvalidateRect(hwnd, nullptr, TRUE);
  return true;
}

bool DeleteAll(HWND hwnd, ListViewState& st) {
  if (st.items.empty()) return true;
  // A nonzero answer to LVN_DELETEALLITEMS spares the per-item notices.
  bool quiet = NotifyItem(hwnd, LVN_DELETEALLITEMS, -1, 0, 0, 0, 0, 0) != 0;
  if (!IsWindow(hwnd)) return false;
  if (!quiet)
    for (size_t i = 0; i < st.items.size(); ++i) NotifyItem(hwnd, LVN_DELETEITEM, static_cast<int>(i), 0, 0, 0, 0, st.items[i].param);
  st.items.clear();
  st.top = 0;
  st.mark = -1;
  InvalidateRect(hwnd, nullptr, TRUE);
  return true;
}

LRESULT CopyOut(const std::u16string& text, WCHAR* buf, int cap) {
  if (!buf || cap <= 0) return 0;
  // Keeps one character for the terminator: "hello" into a buffer of 4 becomes "hel" and returns
  // 3. A missing buffer or a capacity of zero or less writes nothing and returns 0.
  size_t n = std::min(text.size(), static_cast<size_t>(cap - 1));
  memcpy(buf, text.data(), n * sizeof(WCHAR));
  buf[n] = 0;
  return static_cast<LRESULT>(n);
}

bool GetItem(const ListViewState& st, LVITEMW* it) {
  if (!it || !Valid(st, static_cast<WPARAM>(it->iItem))) return false;
  const Item& item = st.items[static_cast<size_t>(it->iItem)];
  if (it->mask & LVIF_TEXT) CopyOut(item.Text(it->iSubItem), it->pszText, it->cchTextMax);
  // Data, image and state belong to the item as a whole, so a request for a sub-item fills in the
  // text at most and still succeeds.
  if (it->iSubItem != 0) return true;
  if (it->mask & LVIF_PARAM) it->lParam = item.param;
  if (it->mask & LVIF_IMAGE) it->iImage = item.image;
  if (it->mask & LVIF_STATE) it->state = item.state & it->stateMask;
  return true;
}

bool SetItem(HWND hwnd, ListViewState& st, const LVITEMW* it) {
  if (!it || !Valid(st, static_cast<WPARAM>(it->iItem))) return false;
  int i = it->iItem;
  if (it->iSubItem != 0) {
    // For a sub-item, an empty mask or one with only the image is accepted without storing
    // anything; a mask that asks for data or state, without text, fails.
    if (!(it->mask & LVIF_TEXT)) return it->mask == 0 || (it->mask & ~LVIF_TEXT & ~LVIF_IMAGE) == 0;
    st.items[static_cast<size_t>(i)].SetText(it->iSubItem, it->pszText);
    InvalidateRect(hwnd, nullptr, TRUE);
    return true;
  }
  // Text, data and image of the item itself change with LVN_ITEMCHANGING/ITEMCHANGED too.
  UINT changed = it->mask & (LVIF_TEXT | LVIF_PARAM | LVIF_IMAGE);
  if (changed) {
    Item& item = st.items[static_cast<size_t>(i)];
    if (NotifyItem(hwnd, LVN_ITEMCHANGING, i, 0, 0, 0, changed, item.param)) return false;
    if (!IsWindow(hwnd) || !Valid(st, static_cast<WPARAM>(i))) return false;
    // Looked up again because the parent's handler may have inserted or deleted items, which can
    // move the vector's storage and leave the earlier reference dangling.
    Item& same = st.items[static_cast<size_t>(i)];
    if (changed & LVIF_TEXT) same.SetText(0, it->pszText);
    if (changed & LVIF_PARAM) same.param = it->lParam;
    if (changed & LVIF_IMAGE) same.image = it->iImage;
    InvalidateRect(hwnd, nullptr, TRUE);
    NotifyItem(hwnd, LVN_ITEMCHANGED, i, 0, 0, 0, changed, same.param);
  }
  // State goes last and through SetState, with its own pair of notifications. If the parent
  // refuses it, the call fails although text, data or image from the same request have already
  // been stored.
  if ((it->mask & LVIF_STATE) && IsWindow(hwnd)) return SetState(hwnd, st, i, it->state, it->stateMask);
  return true;
}

int NextItem(HWND hwnd, const ListViewState& st, int start, UINT flags) {
  int n = static_cast<int>(st.items.size());
  UINT want = ((flags & LVNI_SELECTED) ? LVIS_SELECTED : 0u) | ((flags & LVNI_FOCUSED) ? LVIS_FOCUSED : 0u);
  int step = (flags & LVNI_ABOVE) ? -1 : 1;
  // The search excludes the starting item itself, and -1 begins before the first one, so searching
  // upward from -1 finds nothing.
  int i = start < 0 ? (step > 0 ? 0 : n - 1) : start + step;
  if (start < 0 && step < 0) return -1;
  (void)hwnd;
  for (; i >= 0 && i < n; i += step)
    if ((st.items[static_cast<size_t>(i)].state & want) == want) return i;
  return -1;
}

bool ItemRect(HWND hwnd, const ListViewState& st, int i, int code, RECT* out) {
  if (!out || !Valid(st, static_cast<WPARAM>(i))) return false;
  RECT row = RowRect(hwnd, st, i);
  // A list without columns has no first column to measure, so its label runs to the right edge of
  // the row.
  int col0 = st.columns.empty() ? row.right : st.columns[0].cx;
  switch (code) {
    case LVIR_BOUNDS: *out = row; break;
    case LVIR_ICON: *out = RECT{row.left, row.top, row.left + (Checkboxes(st) ? CheckWidth() : 0), row.bottom}; break;
    case LVIR_LABEL: *out = RECT{row.left + (Checkboxes(st) ? CheckWidth() : 0), row.top, col0, row.bottom}; break;
    case LVIR_SELECTBOUNDS:
      *out = (st.exStyle & LVS_EX_FULLROWSELECT) ? row : RECT{row.left, row.top, col0, row.bottom};
      break;
    default: return false;
  }
  return true;
}

// Hit test of a client point: item, sub-item (column) and LVHT_* flags.
int HitTest(HWND hwnd, const ListViewState& st, LVHITTESTINFO* ht) {
  ht->flags = LVHT_NOWHERE;
  ht->iItem = -1;
  ht->iSubItem = 0;
  // Moves y below the header, so a point on the header comes out negative and counts as no item.
  // With a header of 21 and rows of 17, y 60 gives 39 / 17 = 2 rows below the top one.
  int y = ht->pt.y - HeaderHeight(hwnd, st);
  if (y < 0 || ht->pt.x < 0 || ht->pt.x >= TotalWidth(st)) return -1;
  int i = st.top + y / std::max(1, st.rowHeight);
  if (!Valid(st, static_cast<WPARAM>(i))) return -1;
  ht->iItem = i;
  for (size_t c = 0; c < st.columns.size(); ++c)
    if (ht->pt.x >= ColumnLeft(st, static_cast<int>(c)) && ht->pt.x < ColumnLeft(st, static_cast<int>(c) + 1))
      ht->iSubItem = static_cast<int>(c);
  ht->flags = (Checkboxes(st) && ht->pt.x < CheckWidth()) ? LVHT_ONITEMSTATEICON : LVHT_ONITEMLABEL;
  return i;
}

int HeaderColumnAt(HWND hwnd, const ListViewState& st, POINT p) {
  if (p.y < 0 || p.y >= HeaderHeight(hwnd, st)) return -1;
  for (size_t c = 0; c < st.columns.size(); ++c)
    if (p.x >= ColumnLeft(st, static_cast<int>(c)) && p.x < ColumnLeft(st, static_cast<int>(c) + 1)) return static_cast<int>(c);
  return -1;
}

void EnsureVisible(HWND hwnd, ListViewState& st, int i) {
  if (!Valid(st, static_cast<WPARAM>(i))) return;
  int page = RowsPerPage(hwnd, st);
  if (i < st.top) st.top = i;
  else if (i >= st.top + page) st.top = i - page + 1;
  InvalidateRect(hwnd, nullptr, TRUE);
}

void ToggleCheck(HWND hwnd, ListViewState& st, int i) {
  UINT image = (st.items[static_cast<size_t>(i)].state & LVIS_STATEIMAGEMASK) >> 12;
  // Anything but image 2 becomes checked, so an item without a state image gets a checked box. As
  // this goes through SetState, the parent can refuse it.
  SetState(hwnd, st, i, INDEXTOSTATEIMAGEMASK(image == 2 ? 1 : 2), LVIS_STATEIMAGEMASK);
}

// A user's choice of item `i`: it alone is selected and focused.
void UserSelect(HWND hwnd, ListViewState& st, int i) {
  // The others are cleared before the new item is selected. An `i` of -1 selects nothing
  // afterwards and so just clears the selection.
  for (int k = 0; k < static_cast<int>(st.items.size()); ++k)
    if (k != i && (st.items[static_cast<size_t>(k)].state & LVIS_SELECTED)) SetState(hwnd, st, k, 0, LVIS_SELECTED);
  if (Valid(st, static_cast<WPARAM>(i))) SetState(hwnd, st, i, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
}

// A Ctrl+click on item `i` of a multiple-selection list: the item's
// selection flips and it takes the focus; the others keep theirs.
void UserToggle(HWND hwnd, ListViewState& st, int i) {
  // Read before the change, because the same call turns the focus on whichever way the selection
  // flips.
  const bool selected = st.items[static_cast<size_t>(i)].state & LVIS_SELECTED;
  SetState(hwnd, st, i, (selected ? 0u : LVIS_SELECTED) | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
}

void MouseDown(HWND hwnd, ListViewState& st, POINT p, bool twice, bool control) {
  if (GetFocus() != hwnd) SetFocus(hwnd);
  int column = HeaderColumnAt(hwnd, st, p);
  if (column >= 0) {
    // A press on a header only remembers the column; the click is reported when the button is
    // released over the same one.
    if (!(StyleOf(hwnd) & LVS_NOSORTHEADER)) st.pressedColumn = column;
    return;
  }
  LVHITTESTINFO ht{};
  ht.pt = p;
  int i = HitTest(hwnd, st, &ht);
  if (i >= 0 && (ht.flags & LVHT_ONITEMSTATEICON)) {
    ToggleCheck(hwnd, st, i);
  } else {
    // Has to be taken before UserSelect runs, since afterwards the item is selected in any case
    // and LVS_EX_TWOCLICKACTIVATE would activate it on the first click.
    bool wasSelected = i >= 0 && (st.items[static_cast<size_t>(i)].state & LVIS_SELECTED);
    // A double click with Ctrl held selects the item instead of flipping it, and in a
    // single-selection list Ctrl makes no difference. Ctrl beside the items leaves the selection
    // alone.
    if (i >= 0 && control && !twice && !(StyleOf(hwnd) & LVS_SINGLESEL)) UserToggle(hwnd, st, i);
    else if (i >= 0) UserSelect(hwnd, st, i);
    else if (!control) UserSelect(hwnd, st, -1);  // a click beside the items clears the selection
    if (!IsWindow(hwnd)) return;
    // Sent for clicks beside the items as well, then with item -1. The selection has already
    // changed by now, so a parent that queries it sees the new one.
    NotifyActivate(hwnd, twice ? NM_DBLCLK : NM_CLICK, i, ht.iSubItem, p);
    if (!IsWindow(hwnd) || i < 0) return;
    bool activate = twice || (st.exStyle & LVS_EX_ONECLICKACTIVATE) ||
                    ((st.exStyle & LVS_EX_TWOCLICKACTIVATE) && wasSelected);
    if (activate) NotifyActivate(hwnd, LVN_ITEMACTIVATE, i, ht.iSubItem, p);
    return;
  }
  if (IsWindow(hwnd)) NotifyActivate(hwnd, twice ? NM_DBLCLK : NM_CLICK, i, ht.iSubItem, p);
}

void KeyDown(HWND hwnd, ListViewState& st, WPARAM vk) {
  int n = static_cast<int>(st.items.size());
  if (n == 0) return;
  // Arrow keys start from the focused item, or from -1 if there is none; Down then gives min(n -
  // 1, 0) and Up gives max(0, -2), both item 0.
  int focus = NextItem(hwnd, st, -1, LVNI_FOCUSED);
  int next = focus;
  switch (vk) {
    case VK_DOWN: next = std::min(n - 1, focus + 1); break;
    case VK_UP: next = std::max(0, focus - 1); break;
    case VK_HOME: next = 0; break;
    case VK_END: next = n - 1; break;
    case VK_SPACE:
      if (Checkboxes(st) && focus >= 0) ToggleCheck(hwnd, st, focus);
      return;
    case VK_RETURN: {
      NMHDR h{};
      NotifyParentHdr(hwnd, &h, NM_RETURN);
      // NM_RETURN comes first and its handler may close the window. The activation names the first
      // selected item and is skipped when none is selected.
      if (IsWindow(hwnd) && NextItem(hwnd, st, -1, LVNI_SELECTED) >= 0)
        NotifyActivate(hwnd, LVN_ITEMACTIVATE, NextItem(hwnd, st, -1, LVNI_SELECTED), 0, POINT{0, 0});
      return;
    }
    default: return;
  }
  if (next < 0) next = 0;
  UserSelect(hwnd, st, next);
  // Comes after the selection, whose notifications may have shortened the list; EnsureVisible
  // ignores an index that is no longer valid.
  EnsureVisible(hwnd, st, next);
}

// ---- Painting ---------------------------------------------------------------------------
struct Drawing {
  HWND hwnd;
  HDC dc;
  NMLVCUSTOMDRAW cd{};
};

LRESULT CustomDraw(Drawing& d, DWORD stage, int item, int sub, RECT rc, UINT itemState, LPARAM param) {
  // Fills in everything but the colours, which the caller sets beforehand and picks up again
  // afterwards. The result holds the parent's CDRF_* flags, which decide what is drawn and which
  // stages follow.
  d.cd.nmcd.dwDrawStage = stage;
  d.cd.nmcd.hdc = d.dc;
  d.cd.nmcd.rc = rc;
  d.cd.nmcd.dwItemSpec = static_cast<DWORD_PTR>(item);
  d.cd.nmcd.uItemState = itemState;
  d.cd.nmcd.lItemlParam = param;
  d.cd.iSubItem = sub;
  d.cd.dwItemType = 0;
  return NotifyParentHdr(d.hwnd, &d.cd.nmcd.hdr, NM_CUSTOMDRAW);
}

// Neither CLR_DEFAULT nor CLR_NONE can be painted with, so both are replaced by the given system
// colour.
COLORREF Or(COLORREF c, int sys) { return c == CLR_DEFAULT || c == CLR_NONE ? GetSysColor(sys) : c; }

void DrawHeader(HDC dc, HWND hwnd, const ListViewState& st, const RECT& client) {
  int h = HeaderHeight(hwnd, st);
  if (!h) return;
  RECT bar{0, 0, client.right, h};
  FillSys(dc, bar, COLOR_BTNFACE);
  SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
  for (size_t c = 0; c < st.columns.size(); ++c) {
    RECT r{ColumnLeft(st, static_cast<int>(c)), 0, ColumnLeft(st, static_cast<int>(c) + 1), h};
    Edge3D(dc, r, st.pressedColumn == static_cast<int>(c));
    RECT tr{r.left + kCellPad, r.top, r.right - kCellPad, r.bottom};
    UINT align = st.columns[c].fmt & LVCFMT_RIGHT ? DT_RIGHT : (st.columns[c].fmt & LVCFMT_CENTER ? DT_CENTER : DT_LEFT);
    Label(dc, st.font, st.columns[c].text, tr, align | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
  }
}

void DrawCell(Drawing& d, const ListViewState& st, int i, int c, bool selected, HFONT font, COLORREF fg, COLORREF bg) {
  const Item& item = st.items[static_cast<size_t>(i)];
  RECT cell = CellRect(d.hwnd, st, i, c);
  bool full = (st.exStyle & LVS_EX_FULLROWSELECT) != 0;
  // Without LVS_EX_FULLROWSELECT only the first column shows the selection.
  bool highlight = selected && (c == 0 || full);
  RECT fill = cell;
  // The fill starts to the right of the check box, so neither the highlight nor the cell colour
  // runs beneath it.
  if (c == 0 && Checkboxes(st)) fill.left += CheckWidth();
  // A CLR_NONE background lets what is already painted show through, except where the highlight
  // has to be seen.
  if (bg != CLR_NONE || highlight) FillColor(d.dc, fill, highlight ? GetSysColor(COLOR_HIGHLIGHT) : bg);
  if (c == 0 && Checkboxes(st)) {
    UINT image = (item.state & LVIS_STATEIMAGEMASK) >> 12;
    if (image) CheckBoxGlyph(d.dc, POINT{cell.left + 2, cell.top + (st.rowHeight - CheckBoxSize()) / 2}, image == 2 ? BST_CHECKED : BST_UNCHECKED);
  }
  SetTextColor(d.dc, highlight ? GetSysColor(COLOR_HIGHLIGHTTEXT) : fg);
  const Column& col = st.columns[static_cast<size_t>(c)];
  // A first column's text starts 3 pixels after the fill edge, other columns' 6. A second column
  // from 50 to 110 therefore has its text between 56 and 107.
  RECT tr{fill.left + kCellPad / 2 + (c == 0 ? 0 : kCellPad / 2), cell.top, cell.right - kCellPad / 2, cell.bottom};
  UINT align = col.fmt & LVCFMT_RIGHT ? DT_RIGHT : (col.fmt & LVCFMT_CENTER ? DT_CENTER : DT_LEFT);
  // The font is the one the parent selected for the cell (CDRF_NEWFONT), else the list's own.
  HGDIOBJ old = SelectObject(d.dc, font);
  int mode = SetBkMode(d.dc, TRANSPARENT);
  const std::u16string& text = item.Text(col.subItem);
  DrawTextW(d.dc, reinterpret_cast<LPCWSTR>(text.c_str()), static_cast<int>(text.size()), &tr,
            align | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
  SetBkMode(d.dc, mode);
  SelectObject(d.dc, old);
}

void Paint(HWND hwnd, ListViewState& st) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  RECT client;
  GetClientRect(hwnd, &client);
  Drawing d{hwnd, dc, {}};
  FillColor(dc, client, Or(st.bk, COLOR_WINDOW));
  // The answer governs the rest of the pass: skipping the default leaves out rows, grid and
  // header, and the per-item stages are sent only if the parent asks for them here.
  LRESULT pre = CustomDraw(d, CDDS_PREPAINT, 0, 0, client, 0, 0);
  if (!IsWindow(hwnd)) return;
  if (!(pre & CDRF_SKIPDEFAULT)) {
    HFONT listFont = FontOrDefault(st.font);
    // The highlight shows only while the list has the focus, unless LVS_SHOWSELALWAYS is set. The
    // parent is told the true state through `cdis` either way.
    bool focus = GetFocus() == hwnd || (StyleOf(hwnd) & LVS_SHOWSELALWAYS);
    // One row more than fits, so that a partly visible row at the bottom is painted too.
    int page = RowsPerPage(hwnd, st) + 1;
    for (int i = st.top; i < static_cast<int>(st.items.size()) && i < st.top + page; ++i) {
      const Item& item = st.items[static_cast<size_t>(i)];
      bool selected = focus && (item.state & LVIS_SELECTED);
      UINT cdis = ((item.state & LVIS_SELECTED) ? CDIS_SELECTED : 0u) | ((item.state & LVIS_FOCUSED) ? CDIS_FOCUS : 0u);
      RECT row = RowRect(hwnd, st, i);
      d.cd.clrText = Or(st.text, COLOR_WINDOWTEXT);
      // Set again for every row, so colours the parent chose for one row do not carry over to the
      // next. An unset text background follows the list's own background.
      d.cd.clrTextBk = st.textBk == CLR_DEFAULT ? Or(st.bk, COLOR_WINDOW) : st.textBk;
      HFONT rowFont = listFont;
      LRESULT itemResult = CDRF_DODEFAULT;
      if (pre & CDRF_NOTIFYITEMDRAW) {
        SelectObject(dc, listFont);
        itemResult = CustomDraw(d, CDDS_ITEMPREPAINT, i, 0, row, cdis, item.param);
        if (!IsWindow(hwnd) || i >= static_cast<int>(st.items.size())) return;
        if (itemResult & CDRF_SKIPDEFAULT) continue;
        // CDRF_NEWFONT means the parent has selected another font into the DC, so it is read back
        // from there. The list font was selected before the call to give the parent a known start.
        if ((itemResult & CDRF_NEWFONT) && dc) rowFont = static_cast<HFONT>(GetCurrentObject(dc, OBJ_FONT));
      }
      COLORREF rowFg = d.cd.clrText, rowBg = d.cd.clrTextBk;
      for (size_t c = 0; c < st.columns.size(); ++c) {
        HFONT font = rowFont;
        COLORREF fg = rowFg, bg = rowBg;
        if (itemResult & CDRF_NOTIFYSUBITEMDRAW) {
          // Each cell starts from the row's colours and font, so a change made for one cell does
          // not spill into the following ones.
          d.cd.clrText = rowFg;
          d.cd.clrTextBk = rowBg;
          if (dc) SelectObject(dc, rowFont);
          LRESULT r = CustomDraw(d, CDDS_ITEMPREPAINT | CDDS_SUBITEM, i, static_cast<int>(c), CellRect(hwnd, st, i, static_cast<int>(c)), cdis, item.param);
          if (!IsWindow(hwnd) || i >= static_cast<int>(st.items.size())) return;
          if (r & CDRF_SKIPDEFAULT) continue;
          if ((r & CDRF_NEWFONT) && dc) font = static_cast<HFONT>(GetCurrentObject(dc, OBJ_FONT));
          fg = d.cd.clrText;
          bg = d.cd.clrTextBk;
        }
        DrawCell(d, st, i, static_cast<int>(c), selected, font, fg, bg);
      }
      if (st.exStyle & LVS_EX_GRIDLINES) {
        // The horizontal line takes the row's last pixel line, so it lies inside the row and is
        // drawn after the cells, whose fill would cover it.
        Line(dc, 0, row.bottom - 1, TotalWidth(st), row.bottom - 1, GetSysColor(COLOR_3DLIGHT));
      }
      if ((item.state & LVIS_FOCUSED) && GetFocus() == hwnd) FocusFrame(dc, RECT{Checkboxes(st) ? CheckWidth() : 0, row.top, (st.exStyle & LVS_EX_FULLROWSELECT) ? row.right : (st.columns.empty() ? row.right : st.columns[0].cx), row.bottom});
      if (itemResult & CDRF_NOTIFYPOSTPAINT) CustomDraw(d, CDDS_ITEMPOSTPAINT, i, 0, row, cdis, item.param);
      if (!IsWindow(hwnd)) return;
    }
    if (dc) SelectObject(dc, listFont);
    if (st.exStyle & LVS_EX_GRIDLINES)
      for (size_t c = 1; c <= st.columns.size(); ++c) {
        // Each vertical line sits on the last pixel of its column and runs down to the client's
        // bottom, past the last row.
        int x = ColumnLeft(st, static_cast<int>(c)) - 1;
        Line(dc, x, HeaderHeight(hwnd, st), x, client.bottom, GetSysColor(COLOR_3DLIGHT));
      }
    DrawHeader(dc, hwnd, st, client);
  }
  if (pre & CDRF_NOTIFYPOSTPAINT) CustomDraw(d, CDDS_POSTPAINT, 0, 0, client, 0, 0);
  EndPaint(hwnd, &ps);
  DrawNonClient(hwnd);
}

int AutoWidth(const ListViewState& st, int c, bool header) {
  int w = 0;
  int sub = st.columns[static_cast<size_t>(c)].subItem;
  for (const Item& it : st.items) w = std::max(w, TextWidth(st, it.Text(sub)));
  if (header) w = std::max(w, TextWidth(st, st.columns[static_cast<size_t>(c)].text));
  // A widest text of 40 pixels gives 40 + 2 * 6 = 52, and the first column adds the check box
  // width when the list has check boxes.
  return w + 2 * kCellPad + (c == 0 && (st.exStyle & LVS_EX_CHECKBOXES) ? CheckWidth() : 0);
}

}  // namespace

// The client point of row `row`'s check box (scrolled into view first), for
// the test driver; false without check boxes or for a row that is not there.
bool ListViewCheckBoxPoint(HWND hwnd, int row, POINT* out) {
  auto st = ControlData<ListViewState>(hwnd);
  if (!st || !Checkboxes(*st) || !Valid(*st, static_cast<WPARAM>(row))) return false;
  // Must come before CheckRect, whose result depends on the top row.
  EnsureVisible(hwnd, *st, row);
  RECT r = CheckRect(hwnd, *st, row);
  *out = POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  return true;
}

// The client point in the middle of a cell (row, column), scrolled into view.
bool ListViewCellPoint(HWND hwnd, int row, int column, POINT* out) {
  auto st = ControlData<ListViewState>(hwnd);
  if (!st || !Valid(*st, static_cast<WPARAM>(row)) || column < 0 || column >= static_cast<int>(st->columns.size()))
    return false;
  EnsureVisible(hwnd, *st, row);
  RECT r = CellRect(hwnd, *st, row, column);
  // Leaves the check box out, so that a click at the resulting point selects the row instead of
  // toggling it.
  if (column == 0 && Checkboxes(*st)) r.left += CheckWidth();
  *out = POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  return true;
}

// The client point in the middle of a column header.
bool ListViewHeaderPoint(HWND hwnd, int column, POINT* out) {
  auto st = ControlData<ListViewState>(hwnd);
  if (!st || column < 0 || column >= static_cast<int>(st->columns.size()) || !HeaderHeight(hwnd, *st)) return false;
  *out = POINT{(ColumnLeft(*st, column) + ColumnLeft(*st, column + 1)) / 2, HeaderHeight(hwnd, *st) / 2};
  return true;
}

LRESULT CALLBACK ListViewProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto st = ControlData<ListViewState>(hwnd);
  if (!st) return 0;
  switch (msg) {
    case WM_CREATE: MeasureRows(*st); return 0;
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFONT:
      st->font = reinterpret_cast<HFONT>(wParam);
      MeasureRows(*st);
      if (lParam) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(st->font);
    case WM_SETFOCUS:
    case WM_KILLFOCUS: {
      // Gaining or losing the focus changes how selected rows look, so the list repaints before
      // telling the parent.
      InvalidateRect(hwnd, nullptr, TRUE);
      NMHDR h{};
      NotifyParentHdr(hwnd, &h, msg == WM_SETFOCUS ? NM_SETFOCUS : NM_KILLFOCUS);
      return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      MouseDown(hwnd, *st, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, msg == WM_LBUTTONDBLCLK,
                (wParam & MK_CONTROL) || GetKeyState(VK_CONTROL) < 0);
      return 0;
    case WM_LBUTTONUP: {
      int pressed = st->pressedColumn;
      // Cleared before the parent is notified, so the header is no longer pressed if the handler
      // causes a repaint. Releasing the button elsewhere cancels the click.
      st->pressedColumn = -1;
      if (pressed >= 0 && HeaderColumnAt(hwnd, *st, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}) == pressed) {
        InvalidateRect(hwnd, nullptr, TRUE);
        NotifyItem(hwnd, LVN_COLUMNCLICK, -1, pressed, 0, 0, 0, 0);
      }
      return 0;
    }
    case WM_KEYDOWN:
      if (wParam == VK_F1) return DefWindowProcW(hwnd, msg, wParam, lParam);
      KeyDown(hwnd, *st, wParam);
      return 0;
    case LVM_INSERTCOLUMNW: {
      auto* c = reinterpret_cast<const LVCOLUMNW*>(lParam);
      if (!c) return -1;
      Column col;
      // A position outside the range is moved to the nearest end: -1 inserts in front and a large
      // number appends. Without LVCF_SUBITEM the column shows the sub-item with that position's
      // number.
      int at = std::clamp(static_cast<int>(wParam), 0, static_cast<int>(st->columns.size()));
      col.subItem = (c->mask & LVCF_SUBITEM) ? c->iSubItem : at;
      if (c->mask & LVCF_FMT) col.fmt = c->fmt;
      if (c->mask & LVCF_WIDTH) col.cx = std::max(0, c->cx);
      if ((c->mask & LVCF_TEXT) && c->pszText && c->pszText != LPSTR_TEXTCALLBACKW)
        col.text = reinterpret_cast<const char16_t*>(c->pszText);
      // The first column is always left-aligned.
      if (at == 0) col.fmt &= ~(LVCFMT_RIGHT | LVCFMT_CENTER);
      st->columns.insert(st->columns.begin() + at, col);
      InvalidateRect(hwnd, nullptr, TRUE);
      return at;
    }
    case LVM_SETCOLUMNW:
    case LVM_GETCOLUMNW: {
      auto* c = reinterpret_cast<LVCOLUMNW*>(lParam);
      if (!c || static_cast<int>(wParam) < 0 || static_cast<int>(wParam) >= static_cast<int>(st->columns.size())) return FALSE;
      Column& col = st->columns[wParam];
      if (msg == LVM_GETCOLUMNW) {
        if (c->mask & LVCF_FMT) c->fmt = col.fmt;
        if (c->mask & LVCF_WIDTH) c->cx = col.cx;
        if (c->mask & LVCF_SUBITEM) c->iSubItem = col.subItem;
        if (c->mask & LVCF_TEXT) CopyOut(col.text, c->pszText, c->cchTextMax);
        return TRUE;
      }
      if (c->mask & LVCF_FMT) col.fmt = c->fmt;
      if (c->mask & LVCF_WIDTH) col.cx = std::max(0, c->cx);
      if (c->mask & LVCF_SUBITEM) col.subItem = c->iSubItem;
      if ((c->mask & LVCF_TEXT) && c->pszText && c->pszText != LPSTR_TEXTCALLBACKW)
        col.text = reinterpret_cast<const char16_t*>(c->pszText);
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    }
    case LVM_DELETECOLUMN:
      if (static_cast<int>(wParam) < 0 || static_cast<int>(wParam) >= static_cast<int>(st->columns.size())) return FALSE;
      // The items keep their texts, and the remaining columns keep their subItem, so each goes on
      // showing the same data after moving left.
      st->columns.erase(st->columns.begin() + static_cast<long>(wParam));
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    case LVM_SETCOLUMNWIDTH: {
      int c = static_cast<int>(wParam);
      if (c < 0 || c >= static_cast<int>(st->columns.size())) return FALSE;
      // The low word is read as a signed number because the two automatic widths are negative
      // constants that would otherwise look like large widths.
      int w = static_cast<int>(static_cast<SHORT>(LOWORD(lParam)));
      if (w == LVSCW_AUTOSIZE) w = AutoWidth(*st, c, false);
      else if (w == LVSCW_AUTOSIZE_USEHEADER) {
        w = AutoWidth(*st, c, true);
        if (c == static_cast<int>(st->columns.size()) - 1) {
          // The last column fills the rest of the client area.
          RECT rc;
          GetClientRect(hwnd, &rc);
          w = std::max<int>(w, rc.right - ColumnLeft(*st, c));
        }
      }
      st->columns[static_cast<size_t>(c)].cx = std::max(0, w);
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    }
    case LVM_GETCOLUMNWIDTH:
      if (static_cast<int>(wParam) < 0 || static_cast<int>(wParam) >= static_cast<int>(st->columns.size())) return 0;
      return st->columns[wParam].cx;
    case LVM_GETHEADER: return 0;
    case LVM_SETEXTENDEDLISTVIEWSTYLE: {
      DWORD old = st->exStyle;
      // A mask of 0 means that all style bits are replaced, not that none are.
      DWORD mask = wParam ? static_cast<DWORD>(wParam) : 0xFFFFFFFFu;
      st->exStyle = (old & ~mask) | (static_cast<DWORD>(lParam) & mask);
      bool on = !(old & LVS_EX_CHECKBOXES) && (st->exStyle & LVS_EX_CHECKBOXES);
      bool off = (old & LVS_EX_CHECKBOXES) && !(st->exStyle & LVS_EX_CHECKBOXES);
      // Switching the check boxes on gives every item an unchecked box; off removes them.
      for (Item& it : st->items) {
        // Written directly into the items without notifications, unlike the box that InsertItem
        // gives a new item. A state image the item already has is kept.
        if (on && !(it.state & LVIS_STATEIMAGEMASK)) it.state |= INDEXTOSTATEIMAGEMASK(1);
        if (off) it.state &= ~LVIS_STATEIMAGEMASK;
      }
      InvalidateRect(hwnd, nullptr, TRUE);
      return old;
    }
    case LVM_GETEXTENDEDLISTVIEWSTYLE: return st->exStyle;
    case LVM_INSERTITEMW: return InsertItem(hwnd, *st, reinterpret_cast<const LVITEMW*>(lParam));
    case LVM_SETITEMW: return SetItem(hwnd, *st, reinterpret_cast<const LVITEMW*>(lParam)) ? TRUE : FALSE;
    case LVM_GETITEMW: return GetItem(*st, reinterpret_cast<LVITEMW*>(lParam)) ? TRUE : FALSE;
    case LVM_SETITEMTEXTW: {
      auto* it = reinterpret_cast<const LVITEMW*>(lParam);
      if (!it) return FALSE;
      LVITEMW copy = *it;
      copy.iItem = static_cast<int>(wParam);
      // The row comes from wParam and only the text is touched, whatever the caller left in the
      // structure's mask. On sub-item 0 the parent is still asked and may refuse.
      copy.mask = LVIF_TEXT;
      return SetItem(hwnd, *st, &copy) ? TRUE : FALSE;
    }
    case LVM_GETITEMTEXTW: {
      auto* it = reinterpret_cast<LVITEMW*>(lParam);
      if (!it) return 0;
      // For a row that does not exist the buffer receives an empty string, so the caller does not
      // read stale text.
      if (!Valid(*st, wParam)) return CopyOut(u"", it->pszText, it->cchTextMax);
      return CopyOut(st->items[wParam].Text(it->iSubItem), it->pszText, it->cchTextMax);
    }
    case LVM_SETITEMSTATE: {
      auto* it = reinterpret_cast<const LVITEMW*>(lParam);
      if (!it) return FALSE;
      if (static_cast<int>(wParam) == -1) {
        bool ok = true;
        // Index -1 applies the change to every item. The loop carries on after a refusal, and the
        // result is FALSE if at least one item did not change.
        for (int i = 0; i < static_cast<int>(st->items.size()); ++i) ok &= SetState(hwnd, *st, i, it->state, it->stateMask);
        return ok ? TRUE : FALSE;
      }
      return SetState(hwnd, *st, static_cast<int>(wParam), it->state, it->stateMask) ? TRUE : FALSE;
    }
    case LVM_GETITEMSTATE:
      if (!Valid(*st, wParam)) return 0;
      return st->items[wParam].state & static_cast<UINT>(lParam);
    case LVM_GETITEMCOUNT: return static_cast<LRESULT>(st->items.size());
    // Only reserves memory for the expected number of items; the count itself stays the same.
    case LVM_SETITEMCOUNT: st->items.reserve(wParam); return TRUE;
    case LVM_DELETEITEM: return DeleteItem(hwnd, *st, static_cast<int>(wParam), true) ? TRUE : FALSE;
    case LVM_DELETEALLITEMS: return DeleteAll(hwnd, *st) ? TRUE : FALSE;
    case LVM_GETNEXTITEM: return NextItem(hwnd, *st, static_cast<int>(wParam), LOWORD(lParam));
    case LVM_GETSELECTEDCOUNT: {
      int n = 0;
      for (const Item& it : st->items) n += (it.state & LVIS_SELECTED) ? 1 : 0;
      return n;
    }
    case LVM_GETSELECTIONMARK: return st->mark;
    case LVM_SETSELECTIONMARK: {
      int old = st->mark;
      st->mark = static_cast<int>(lParam);
      return old;
    }
    case LVM_SORTITEMS:
    case LVM_SORTITEMSEX: {
      auto compare = reinterpret_cast<PFNLVCOMPARE>(lParam);
      if (!compare) return FALSE;
      // The comparison sees item data (LVM_SORTITEMSEX: indexes into the unsorted list).
      std::vector<size_t> order(st->items.size());
      for (size_t i = 0; i < order.size(); ++i) order[i] = i;
      // The comparison calls back into the parent, so the sort works on a copy and reorders plain
      // indexes. No item is moved until the sort is over, which keeps the data and indexes handed
      // to the callback steady throughout.
      std::vector<Item> items = st->items;
      bool byIndex = msg == LVM_SORTITEMSEX;
      std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        LPARAM x = byIndex ? static_cast<LPARAM>(a) : items[a].param;
        LPARAM y = byIndex ? static_cast<LPARAM>(b) : items[b].param;
        return compare(x, y, static_cast<LPARAM>(wParam)) < 0;
      });
      int mark = st->mark;
      std::vector<Item> sorted;
      sorted.reserve(items.size());
      for (size_t k = 0; k < order.size(); ++k) {
        sorted.push_back(std::move(items[order[k]]));
        // Moves the mark with its item: if the marked item was at 4 and is sorted to the front,
        // the mark becomes 0.
        if (static_cast<int>(order[k]) == mark) st->mark = static_cast<int>(k);
      }
      // The sorted copy is taken over only if the list still has the same number of items as
      // before the callbacks.
      if (sorted.size() == st->items.size()) st->items = std::move(sorted);
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    }
    case LVM_FINDITEMW: {
      auto* f = reinterpret_cast<const LVFINDINFOW*>(lParam);
      if (!f) return -1;
      int n = static_cast<int>(st->items.size());
      // The search starts after the given item, so -1 covers the list from the start. With
      // LVFI_WRAP it continues at the top: in a list of 5, starting after item 3, it visits 4, 0,
      // 1, 2, 3.
      int start = static_cast<int>(wParam) + 1;
      for (int k = 0; k < n; ++k) {
        int i = start + k;
        if (i >= n) {
          if (!(f->flags & LVFI_WRAP)) break;
          i -= n;
        }
        const Item& it = st->items[static_cast<size_t>(i)];
        if ((f->flags & LVFI_PARAM) && it.param == f->lParam) return i;
        if ((f->flags & (LVFI_STRING | LVFI_PARTIAL)) && f->psz) {
          std::u16string_view want = reinterpret_cast<const char16_t*>(f->psz);
          if ((f->flags & LVFI_PARTIAL) ? StartsWithNoCase(it.Text(0), want) : CaseInsensitiveEqual(it.Text(0), want))
            return i;
        }
      }
      return -1;
    }
    case LVM_GETTOPINDEX: return st->top;
    case LVM_GETCOUNTPERPAGE: return RowsPerPage(hwnd, *st);
    case LVM_ENSUREVISIBLE: EnsureVisible(hwnd, *st, static_cast<int>(wParam)); return Valid(*st, wParam) ? TRUE : FALSE;
    case LVM_SCROLL: {
      // The distance is in pixels and is cut to whole rows towards zero: 40 pixels with rows of 17
      // scroll by 2, and less than one row does not scroll.
      int rows = static_cast<int>(lParam) / std::max(1, st->rowHeight);
      int maxTop = std::max(0, static_cast<int>(st->items.size()) - RowsPerPage(hwnd, *st));
      st->top = std::clamp(st->top + rows, 0, maxTop);
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    }
    case LVM_GETITEMRECT: {
      auto* r = reinterpret_cast<RECT*>(lParam);
      // The caller passes the wanted LVIR_* code in r->left. It is handed over by value before
      // ItemRect writes the result into the same rectangle.
      return r && ItemRect(hwnd, *st, static_cast<int>(wParam), r->left, r) ? TRUE : FALSE;
    }
    case LVM_GETSUBITEMRECT: {
      auto* r = reinterpret_cast<RECT*>(lParam);
      if (!r || !Valid(*st, wParam)) return FALSE;
      // On input, top holds the sub-item number and left the LVIR_* code, so both must be read
      // before the result overwrites them. The code is used for sub-item 0 only; the others get
      // their whole cell.
      int sub = r->top;
      if (sub == 0) return ItemRect(hwnd, *st, static_cast<int>(wParam), r->left, r) ? TRUE : FALSE;
      int c = ColumnOfSubItem(*st, sub);
      if (c < 0) return FALSE;
      *r = CellRect(hwnd, *st, static_cast<int>(wParam), c);
      return TRUE;
    }
    case LVM_HITTEST:
    case LVM_SUBITEMHITTEST: {
      auto* ht = reinterpret_cast<LVHITTESTINFO*>(lParam);
      if (!ht) return -1;
      int i = HitTest(hwnd, *st, ht);
      // Plain LVM_HITTEST reports no column, so the one HitTest found is reset to 0.
      if (msg == LVM_HITTEST) ht->iSubItem = 0;
      return i;
    }
    case LVM_GETSTRINGWIDTHW:
      return lParam ? TextWidth(*st, reinterpret_cast<const char16_t*>(lParam)) : 0;
    case LVM_SETBKCOLOR: st->bk = static_cast<COLORREF>(lParam); InvalidateRect(hwnd, nullptr, TRUE); return TRUE;
    case LVM_GETBKCOLOR: return st->bk == CLR_DEFAULT ? GetSysColor(COLOR_WINDOW) : st->bk;
    case LVM_SETTEXTCOLOR: st->text = static_cast<COLORREF>(lParam); InvalidateRect(hwnd, nullptr, TRUE); return TRUE;
    case LVM_GETTEXTCOLOR: return st->text == CLR_DEFAULT ? GetSysColor(COLOR_WINDOWTEXT) : st->text;
    case LVM_SETTEXTBKCOLOR: st->textBk = static_cast<COLORREF>(lParam); InvalidateRect(hwnd, nullptr, TRUE); return TRUE;
    case LVM_GETTEXTBKCOLOR: return st->textBk == CLR_DEFAULT ? GetSysColor(COLOR_WINDOW) : st->textBk;
    case LVM_REDRAWITEMS:
    case LVM_UPDATE: InvalidateRect(hwnd, nullptr, TRUE); return TRUE;
    // Clears the items while the window still exists, so that the parent gets its delete notices
    // and can free the data it attached to them.
    case WM_DESTROY: DeleteAll(hwnd, *st); return 0;
    // Paint fills the whole client area, so a separate erase would only add flicker.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: Paint(hwnd, *st); return 0;
    default: return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}

}  // namespace plat::wm
