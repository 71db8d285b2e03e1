// The package's printers connected over USB.
#pragma once

#include <windows.h>

#include <vector>

#include "printer_records.h"
#include "usb_printer_state.h"

// Posted to the one-click page at the end of every USB search pass, found or
// not; wParam 0, lParam 0.
constexpr UINT WM_USB_SEARCH_DONE = 0x605;

// Appends one record per connected USB printer of a package model (the list
// is not cleared first). With `query` set, each idle printer is asked for its
// network addresses and host name.
void SearchUSBPrint(std::vector<PrinterRecord>& found, BOOL query);

// True, with the model key copied to `modelKey` (260 characters), when the
// device instance identifier matches a /SERTUP_INFO/USB/USB_Info entry.
bool CheckPrintHardIdGetName(const WCHAR* instanceId, WCHAR* modelKey);

// Switches the package's IPP-over-USB interfaces that report the IPP
// protocol to the bidirectional printer protocol and asks each package
// printer on that class to add its printing child device.
void JudgeCurrentPrinterCode();
// Takes the printer out of the spooler's work-offline state.
void SetPrinterOfflineReset(const WCHAR* printerName);
