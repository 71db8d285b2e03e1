// The rows, link cells, network type and port names of the network printer
// lists.
#include "net_printer_rows.h"

#include <strsafe.h>

#include <cwchar>

#include "address_check.h"
#include "config.h"
#include "printer_names.h"

namespace {
// Fills and draws the rows of a network printer list and works out the network type and port names
// for install targets. An inserted row may carry a link on its address cell, which DrawLinkCells
// later looks up to choose colour and font. FirstFreeVnetPort supplies the name from which
// RowPortName derives one port per row.
constexpr size_t kLinkChars = 255;
constexpr size_t kNetworkTypeChars = 129;
}  // namespace

// Returns the row's real index, which the other cells must use, or a negative value when the
// insertion failed and no cell was set.
int InsertNetPrinterRow(CListCtrlLink& list, int row, const NetPrintInfo& find) {
  const int inserted = list.InsertLinkItem(row, find.printerModel);
  if (inserted < 0) return inserted;
  if (ValidateIpAddress(find.address) == 1) {
    list.SetLinkItemText(inserted, kColumnAddress, find.address);
  } else {
    WCHAR link[kLinkChars + 1] = {};
    StringCchCopyW(link, std::size(link), u"http://");
    StringCchCatW(link, std::size(link), find.address);
    list.SetLinkItemText(inserted, kColumnAddress, find.address, link);
  }
  list.SetLinkItemText(inserted, kColumnHost, find.hostName);
  return inserted;
}

LRESULT DrawLinkCells(CListCtrlLink& list, const NMHDR* header) {
  auto* draw = reinterpret_cast<NMLVCUSTOMDRAW*>(const_cast<NMHDR*>(header));
  switch (draw->nmcd.dwDrawStage) {
    case CDDS_PREPAINT:
    case CDDS_ITEMPREPAINT:
      return CDRF_NOTIFYITEMDRAW;  // the same value asks for the sub-item stage
    case CDDS_ITEMPREPAINT | CDDS_SUBITEM: {
      // A cell without a link record, or without link properties, is left to the list's default
      // drawing.
      const CLinkItem* record = list.GetCellLink(static_cast<int>(draw->nmcd.dwItemSpec), draw->iSubItem);
      if (!record || !record->m_pProperties) return CDRF_DODEFAULT;
      const CLinkProperties& look = *record->m_pProperties;
      draw->clrText = record->m_bVisited ? look.m_clrVisited : look.m_clrText;
      CFont& font = look.m_bUnderline ? list.m_LinkFont : list.m_PlainFont;
      if (!font.m_hObject) return CDRF_DODEFAULT;
      SelectObject(draw->nmcd.hdc, font.m_hObject);
      // The list draws with the font only when told so.
      return CDRF_NEWFONT;
    }
    default:
      return CDRF_DODEFAULT;
  }
}

std::u16string CellText(CListCtrl& list, int row, int column) {
  CString text = list.GetItemText(row, column);
  return std::u16string(static_cast<LPCWSTR>(text));
}

int CheckedRowCount(CListCtrl& list) {
  int count = 0;
  for (int i = 0; i < list.GetItemCount(); ++i)
    if (list.GetCheck(i)) ++count;
  return count;
}

// The general type is read first, and a non-empty entry for the model replaces it. A null key
// gives the general type.
std::u16string NetworkType(const WCHAR* modelKey) {
  WCHAR type[kNetworkTypeChars + 1] = {};
  ReadConfigText("/SERTUP_INFO/NETPLATFORM/Nettype", type, std::size(type));
  if (modelKey) {
    WCHAR own[kNetworkTypeChars + 1] = {};
    if (ReadConfigAttr("/SERTUP_INFO/NETPLATFORM/NetPrinter", modelKey, own, std::size(own)) && own[0])
      StringCchCopyW(type, std::size(type), own);
  }
  return type;
}

// Adds the row to the number in the last three characters: VNET005 with row 2 gives VNET007. A
// first name shorter than three characters, including the empty one from a failed port lookup,
// gives an empty name.
std::u16string RowPortName(const std::u16string& first, int row) {
  if (first.size() < 3) return {};
  const std::u16string digits = first.substr(first.size() - 3);
  int number = 0;
  for (char16_t c : digits) number = c >= u'0' && c <= u'9' ? number * 10 + (c - u'0') : number;
  // The number is padded to at least three digits, so 7 becomes 007.
  WCHAR name[32];
  StringCchPrintfW(name, std::size(name), u"VNET%.3d", number + row);
  return name;
}

std::u16string FirstFreeVnetPort() {
  WCHAR name[256] = {};
  if (!FindTcpPort(name, std::size(name), u"VNET")) return {};
  return name;
}

// Takes only arrays of 256 characters. Longer text is cut to 255 and still ends with a null.
void CopyTargetField(WCHAR (&field)[256], const std::u16string& text) {
  StringCchCopyW(field, std::size(field), text.c_str());
}
