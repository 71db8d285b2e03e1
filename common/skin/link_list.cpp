// CListCtrlLink: the cell records, activation through the shell, and the
// records following their rows.
#include "link_list.h"

#include <new>
#include <vector>

namespace {

// Reads a key text back into its row and column.
bool ParseKey(const CString& key, int* row, int* column) {
  // For "3 x 1" the separator is found at 1, so the row is the text before it and the column
  // starts at 4, past its three characters. A missing separator or an empty row is refused.
  int x = key.Find(u" x ");
  if (x <= 0) return false;
  *row = _wtoi(key.Left(x));
  *column = _wtoi(key.Mid(x + 3));
  return true;
}

}  // namespace

BEGIN_MESSAGE_MAP(CListCtrlLink, CListCtrl)
  ON_NOTIFY_REFLECT(LVN_ITEMACTIVATE, &CListCtrlLink::OnItemActivate)
  ON_NOTIFY_REFLECT(LVN_INSERTITEM, &CListCtrlLink::OnInsertItem)
  ON_NOTIFY_REFLECT(LVN_DELETEITEM, &CListCtrlLink::OnDeleteItem)
  ON_NOTIFY_REFLECT(LVN_DELETEALLITEMS, &CListCtrlLink::OnDeleteAllItems)
END_MESSAGE_MAP()

CListCtrlLink::~CListCtrlLink() {
  // The map owns its records; the properties they point to are members of this list and are not
  // freed.
  for (auto& [key, record] : m_CellMap) delete record;
  m_CellMap.clear();
}

CString CListCtrlLink::CellKey(int row, int column) {
  // ParseKey reads this text back when rows move, so the two must keep the same separator.
  WCHAR text[64] = {};
  DWORD_PTR args[] = {static_cast<DWORD_PTR>(row), static_cast<DWORD_PTR>(column)};
  ::FormatMessageW(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ARGUMENT_ARRAY, u"%1!d! x %2!d!", 0, 0, text, 64,
                   reinterpret_cast<va_list*>(args));
  return CString(text);
}

void CListCtrlLink::InitLinkList() {
  ModifyStyle(LVS_SMALLICON, LVS_REPORT);
  SetExtendedStyle(LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT | LVS_EX_ONECLICKACTIVATE);
  SetFocus();
  SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  m_PlainProperties.m_bUnderline = FALSE;
  m_PlainProperties.m_clrText = 0;
  m_PlainProperties.m_clrVisited = 0;
  LOGFONTW font{};
  HFONT current = reinterpret_cast<HFONT>(SendMessage(WM_GETFONT));
  // WM_GETFONT answers null when the control uses the system font, so a stock font serves as the
  // model.
  if (!current) current = static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
  ::GetObjectW(current, sizeof(font), &font);
  // A font that already exists is kept, so calling this again does not create it twice. The
  // underline is therefore the one set in m_LinkProperties at the first call.
  if (!m_LinkFont.m_hObject) {
    font.lfUnderline = static_cast<BYTE>(m_LinkProperties.m_bUnderline ? 1 : 0);
    m_LinkFont.CreateFontIndirect(&font);
  }
  if (!m_PlainFont.m_hObject) {
    font.lfUnderline = 0;
    m_PlainFont.CreateFontIndirect(&font);
  }
}

int CListCtrlLink::InsertLinkItem(int index, LPCWSTR text) {
  auto* record = new (std::nothrow) CLinkItem;
  if (!record) return -1;
  record->m_pProperties = &m_PlainProperties;
  LVITEMW item{};
  item.mask = LVIF_TEXT;
  item.iItem = index;
  item.pszText = const_cast<LPWSTR>(text);
  // The insertion sends its own notice, and OnInsertItem then moves the records from this row on
  // down by one. The new record must be registered after that, or it would be moved too.
  int inserted = InsertItem(&item);
  SetCellLink(index, 0, record);
  return inserted;
}

BOOL CListCtrlLink::SetLinkItemText(int row, int column, LPCWSTR text, LPCWSTR link) {
  auto* record = new (std::nothrow) CLinkItem;
  if (!record) return FALSE;
  BOOL result = SetItemText(row, column, text);
  // A null and an empty link both give the plain look. The record is new on each call, so a cell
  // set again starts as not visited.
  if (link && *link) {
    record->m_strLink = link;
    record->m_pProperties = &m_LinkProperties;
  } else {
    record->m_pProperties = &m_PlainProperties;
  }
  SetCellLink(row, column, record);
  return result;
}

CLinkItem* CListCtrlLink::GetCellLink(int row, int column) const {
  // A lookup with find leaves the map as it is, where the index operator would add a null record
  // for an unknown cell.
  auto it = m_CellMap.find(CellKey(row, column));
  return it == m_CellMap.end() ? nullptr : it->second;
}

void CListCtrlLink::SetCellLink(int row, int column, CLinkItem* record) {
  // A cell without a record gets a null slot here, and deleting null does nothing. Registering the
  // record a cell already has must not free it.
  CLinkItem*& slot = m_CellMap[CellKey(row, column)];
  if (slot != record) delete slot;
  slot = record;
}

void CListCtrlLink::ShiftRows(int firstRow, int delta) {
  // Records are all taken out before they go back under new keys. Moving row 2 to row 3 in place
  // would overwrite row 3's record before it had moved. The keys sort as text, "10 x 0" before "2
  // x 0", so the whole map is searched.
  std::vector<std::pair<int, std::pair<int, CLinkItem*>>> moved;
  for (auto it = m_CellMap.begin(); it != m_CellMap.end();) {
    int row = 0, column = 0;
    if (ParseKey(it->first, &row, &column) && row >= firstRow) {
      moved.push_back({row + delta, {column, it->second}});
      it = m_CellMap.erase(it);
    } else {
      ++it;
    }
  }
  // The plain assignment frees nothing, so the target cells must be empty: an insertion has just
  // taken those rows out, and OnDeleteItem frees the deleted row's records first.
  for (auto& [row, cell] : moved) m_CellMap[CellKey(row, cell.first)] = cell.second;
}

void CListCtrlLink::OnInsertItem(NMHDR* header, LRESULT* result) {
  ShiftRows(reinterpret_cast<NMLISTVIEW*>(header)->iItem, 1);
  *result = 0;
}

void CListCtrlLink::OnDeleteItem(NMHDR* header, LRESULT* result) {
  int row = reinterpret_cast<NMLISTVIEW*>(header)->iItem;
  for (auto it = m_CellMap.begin(); it != m_CellMap.end();) {
    int r = 0, column = 0;
    if (ParseKey(it->first, &r, &column) && r == row) {
      delete it->second;
      it = m_CellMap.erase(it);
    } else {
      ++it;
    }
  }
  // Only after the deleted row's records are gone can the rows below move up into its keys.
  ShiftRows(row + 1, -1);
  *result = 0;
}

void CListCtrlLink::OnDeleteAllItems(NMHDR*, LRESULT* result) {
  for (auto& [key, record] : m_CellMap) delete record;
  m_CellMap.clear();
  *result = 0;  // the per-row notices still come; they find no records
}

void CListCtrlLink::OnItemActivate(NMHDR* header, LRESULT* result) {
  auto* nm = reinterpret_cast<NMITEMACTIVATE*>(header);
  if (nm->uChanged == LVIF_STATE) {
    *result = 0;
    return;
  }
  int y = nm->ptAction.y;
  int found = -1;
  // The row is looked up by the pointer's height, from the first visible row down. Both edges
  // count as inside, so a point on an edge shared by two rows goes to the upper one.
  for (int row = GetTopIndex(); row < GetItemCount(); ++row) {
    RECT bounds{};
    if (GetItemRect(row, &bounds, LVIR_BOUNDS) && bounds.top <= y && y <= bounds.bottom) {
      found = row;
      break;
    }
  }
  if (found >= 0) {
    CLinkItem* record = GetCellLink(found, nm->iSubItem);
    if (record && !record->m_strLink.IsEmpty()) {
      ::ShellExecuteW(m_hWnd, nullptr, record->m_strLink, nullptr, nullptr, SW_SHOWNORMAL);
      // The mark lives on the record, so it follows the cell when rows shift and is lost when
      // SetLinkItemText replaces the record.
      record->m_bVisited = TRUE;
    }
  }
  *result = 1;
}
