// The common-control classes' methods that fill a record before they send.
#include <afxcmn.h>

// Turns plain arguments into the records that the list, progress and tooltip windows expect, and
// sends them as messages. Each record starts zeroed, and in the list records that have a mask, its
// bits say which fields count. For tooltips, ToolFor builds the record naming a tool, and adding,
// updating and deleting all go through it so that they agree on the name. In InsertColumn, -1 for
// the width or subitem means not given, so its mask bit stays clear.
int CListCtrl::InsertColumn(int column, LPCWSTR heading, int format, int width, int subItem) {
  LVCOLUMNW c{};
  c.mask = LVCF_FMT | LVCF_TEXT;
  c.fmt = format;
  c.pszText = const_cast<LPWSTR>(heading);
  if (width != -1) {
    c.mask |= LVCF_WIDTH;
    c.cx = width;
  }
  if (subItem != -1) {
    c.mask |= LVCF_SUBITEM;
    c.iSubItem = subItem;
  }
  return static_cast<int>(SendMessage(LVM_INSERTCOLUMNW, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&c)));
}

// Only the text is marked as given; the record overload does the sending.
int CListCtrl::InsertItem(int item, LPCWSTR text) {
  LVITEMW i{};
  i.mask = LVIF_TEXT;
  i.iItem = item;
  i.pszText = const_cast<LPWSTR>(text);
  return InsertItem(&i);
}

// The item's index travels in wParam, so the record needs just the subitem and the text.
BOOL CListCtrl::SetItemText(int item, int subItem, LPCWSTR text) {
  LVITEMW i{};
  i.iSubItem = subItem;
  i.pszText = const_cast<LPWSTR>(text);
  return static_cast<BOOL>(SendMessage(LVM_SETITEMTEXTW, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&i)));
}

CString CListCtrl::GetItemText(int item, int subItem) const {
  // The text is read into a growing buffer until it fits.
  CString text;
  // Capacities run 256, 1024, 4096 and so on up to 1048576, which is the last try; a longer text
  // comes back cut.
  for (int capacity = 256; capacity <= (1 << 20); capacity *= 4) {
    LVITEMW i{};
    i.iSubItem = subItem;
    i.cchTextMax = capacity;
    i.pszText = text.GetBuffer(capacity);
    int n = static_cast<int>(SendMessage(LVM_GETITEMTEXTW, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&i)));
    text.ReleaseBuffer(n > 0 ? n : 0);
    // A count of capacity - 1 may mean a cut text. With 256, a text of 255 characters is read
    // again at 1024, while one of 254 is known to be whole.
    if (n < capacity - 1) break;
  }
  return text;
}

BOOL CListCtrl::SetItemData(int item, DWORD_PTR data) {
  LVITEMW i{};
  i.mask = LVIF_PARAM;
  i.iItem = item;
  i.lParam = static_cast<LPARAM>(data);
  return static_cast<BOOL>(SendMessage(LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&i)));
}

DWORD_PTR CListCtrl::GetItemData(int item) const {
  LVITEMW i{};
  i.mask = LVIF_PARAM;
  i.iItem = item;
  // A result of 0 can mean either a failed read or a stored value of 0.
  if (!SendMessage(LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&i))) return 0;
  return static_cast<DWORD_PTR>(i.lParam);
}

// Only the bits set in mask change: a state of 0 with LVIS_SELECTED in the mask deselects the
// item.
BOOL CListCtrl::SetItemState(int item, UINT state, UINT mask) {
  LVITEMW i{};
  i.state = state;
  i.stateMask = mask;
  return static_cast<BOOL>(SendMessage(LVM_SETITEMSTATE, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&i)));
}

BOOL CListCtrl::GetItemRect(int item, LPRECT rect, UINT code) const {
  if (!rect) return FALSE;
  // The message has a single pointer, so the wanted part of the item goes in through the left
  // field, which the answer then overwrites.
  rect->left = static_cast<LONG>(code);
  return static_cast<BOOL>(SendMessage(LVM_GETITEMRECT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(rect)));
}

void CProgressCtrl::GetRange(int& lower, int& upper) const {
  // Both limits come back through the record; if nothing fills it, they are 0 and 0.
  PBRANGE r{};
  SendMessage(PBM_GETRANGE, TRUE, reinterpret_cast<LPARAM>(&r));
  lower = r.iLow;
  upper = r.iHigh;
}

BOOL CToolTipCtrl::Create(CWnd* parent, DWORD style) {
  RECT none{CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT};
  if (!CreateEx(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | style, none, parent, 0)) return FALSE;
  return TRUE;
}

// A tool is known by hwnd and uId together. TTF_SUBCLASS lets the tooltip watch the tool's mouse
// messages itself, so the program need not relay them.
TTTOOLINFOW CToolTipCtrl::ToolFor(CWnd* tool, bool wholeWindow, UINT_PTR id) {
  TTTOOLINFOW ti{};
  ti.cbSize = sizeof ti;
  HWND window = tool ? tool->m_hWnd : nullptr;
  if (wholeWindow) {
    // The whole window, named by its handle, with its parent told.
    ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    ti.hwnd = ::GetParent(window);
    ti.uId = reinterpret_cast<UINT_PTR>(window);
  } else {
    ti.uFlags = TTF_SUBCLASS;
    ti.hwnd = window;
    ti.uId = id;
  }
  // Used when the tip text is given as a string resource id instead of a pointer.
  ti.hinst = AfxGetResourceHandle();
  return ti;
}

BOOL CToolTipCtrl::AddTool(CWnd* tool, LPCWSTR text, LPCRECT rect, UINT_PTR id) {
  // The whole window becomes the tool only when neither a rectangle nor an id is given.
  TTTOOLINFOW ti = ToolFor(tool, !rect && id == 0, id);
  if (rect) ti.rect = *rect;
  ti.lpszText = const_cast<LPWSTR>(text);
  return static_cast<BOOL>(SendMessage(TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti)));
}

BOOL CToolTipCtrl::AddTool(CWnd* tool, UINT textId, LPCRECT rect, UINT_PTR id) {
  CString text;
  text.LoadString(textId);
  return AddTool(tool, text, rect, id);
}

void CToolTipCtrl::UpdateTipText(LPCWSTR text, CWnd* tool, UINT_PTR id) {
  // An id of 0 names the tool that stands for the whole window; another id names a tool inside it.
  // The id must be the one used when the tool was added.
  TTTOOLINFOW ti = ToolFor(tool, id == 0, id);
  ti.lpszText = const_cast<LPWSTR>(text);
  SendMessage(TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&ti));
}

void CToolTipCtrl::DelTool(CWnd* tool, UINT_PTR id) {
  TTTOOLINFOW ti = ToolFor(tool, id == 0, id);
  SendMessage(TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
}
