// The rules every network find passes before it joins the frame's lists,
// the adapter test behind them, and the model test after a USB search.
#pragma once

#include <windows.h>

#include <cstddef>
#include <vector>

#include "printer_records.h"

// 1 when some entry's text equals `name` exactly and its first field is
// exactly "1"; else 0.
int IsKnownUsbModel(const WCHAR* name, const std::vector<ModelEntry>& models);

// 1 when `record` is to be appended to `list` (the caller appends it, holding
// "PrinterList" around the call and the append), 0 when not. A find whose
// address is listed marks that entry seen; an IPv4 find of a printer listed
// by its host name over IPv6 replaces that entry, an IPv6 find of a printer
// listed over IPv4 is refused; while the first adapter has IPv4, an IPv4
// find must answer an echo request unless it is link-local and the PC is not.
int MergeNetPrinter(const NetPrintInfo& record, std::vector<NetPrintInfo>& list);

// 1 when the first adapter the system lists is not enabled for IPv4; 0 when
// it is, and when the adapter list cannot be read.
int CheckAdapters();

// The PC's own address as dotted text (the first address of its host name),
// empty when it cannot be found. Starts and releases Windows Sockets 2.0.
void PcOwnAddress(char* out, size_t width);
// True when the dotted text begins with the link-local prefix "169.254".
bool IsLinkLocalText(const char* address);
bool IsLinkLocalText(const WCHAR* address);
