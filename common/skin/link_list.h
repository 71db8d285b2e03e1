// CListCtrlLink: the report list of the pages that list network printers,
// whose cells can carry a link. It keeps one record per cell filled through
// it, which the owner's custom drawing reads for the cell's colour and font,
// and opens a cell's link through the shell when the user activates it.
// Records follow their rows when rows are inserted or deleted.
#pragma once

#include <afxcmn.h>

#include <map>

struct CLinkProperties {
  BOOL m_bUnderline = TRUE;
  COLORREF m_clrText = RGB(0, 0, 255);
  COLORREF m_clrVisited = RGB(128, 0, 128);
};

class CLinkItem : public CObject {
 public:
  BOOL m_bVisited = FALSE;
  CString m_strLink;
  CLinkProperties* m_pProperties = nullptr;  // one of the list's two; not owned
};

class CListCtrlLink : public CListCtrl {
 public:
  CListCtrlLink() = default;
  ~CListCtrlLink() override;

  // Report view, extended styles exactly check boxes, full-row select and
  // one-click activation, the focus, row 0 selected and focused, and the
  // link and plain fonts made from the list's font.
  void InitLinkList();
  // Inserts a row with a plain record for (index, 0); -1 when the record
  // cannot be had (nothing inserted).
  int InsertLinkItem(int index, LPCWSTR text);
  // Sets a cell's text with a record that holds `link` (the link look) or
  // none (the plain look); 0 when the record cannot be had.
  BOOL SetLinkItemText(int row, int column, LPCWSTR text, LPCWSTR link = nullptr);
  CLinkItem* GetCellLink(int row, int column) const;
  // Registers a record for a cell (owned from now on), freeing the one it had.
  void SetCellLink(int row, int column, CLinkItem* record);
  // The key text of a cell, "row x column".
  static CString CellKey(int row, int column);

  void OnItemActivate(NMHDR* header, LRESULT* result);
  void OnInsertItem(NMHDR* header, LRESULT* result);
  void OnDeleteItem(NMHDR* header, LRESULT* result);
  void OnDeleteAllItems(NMHDR* header, LRESULT* result);

  CLinkProperties m_LinkProperties;
  CLinkProperties m_PlainProperties;
  std::map<CString, CLinkItem*> m_CellMap;
  CFont m_LinkFont;
  CFont m_PlainFont;

 private:
  // Moves the records of rows from `firstRow` on by `delta` rows.
  void ShiftRows(int firstRow, int delta);
  DECLARE_MESSAGE_MAP()
};
