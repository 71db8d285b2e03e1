// What the two pages that list network printers share: a find as a row of a
// link list (name, address with a link to the printer's web page unless it
// is IPv6, host name), the custom drawing of link cells, the cells and
// check marks of a list, the network type of a model and the port names of
// the checked rows.
#pragma once

#include <afxcmn.h>

#include <string>

#include "link_list.h"
#include "printer_records.h"

enum NetListColumn { kColumnName = 0, kColumnAddress = 1, kColumnHost = 2 };

// Inserts the find as row `row`: its name, its address (a link "http://"
// and the address, unless the address is IPv6) and its host name (plain).
int InsertNetPrinterRow(CListCtrlLink& list, int row, const NetPrintInfo& find);

// The custom drawing of a list with link cells: item and sub-item
// notifications asked for, and each cell with a record drawn in its
// record's colour and font (CDRF_NEWFONT where the font was set).
LRESULT DrawLinkCells(CListCtrlLink& list, const NMHDR* header);

std::u16string CellText(CListCtrl& list, int row, int column);
int CheckedRowCount(CListCtrl& list);

// The text of /SERTUP_INFO/NETPLATFORM/Nettype; with a model key whose
// NetPrinter text is not empty, that text instead.
std::u16string NetworkType(const WCHAR* modelKey = nullptr);

// The port of checked row `row` when the network type is "1": `first` is
// the new TCP/IP port name FindTcpPort gave (the row's number is added to
// its number); empty when `first` is.
std::u16string RowPortName(const std::u16string& first, int row);
// Copies `text` into a target's field, cut to the field.
void CopyTargetField(WCHAR (&field)[256], const std::u16string& text);

// FindTcpPort("VNET"), empty when it gives no name.
std::u16string FirstFreeVnetPort();
