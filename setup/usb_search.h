// The package's printers connected over USB.
#pragma once

#include <windows.h>

#include <vector>

#include "printer_records.h"

// Appends one record per connected USB printer of a package model (the list
// is not cleared first). With `query` set, each idle printer is asked for its
// network addresses and host name.
void SearchUSBPrint(std::vector<PrinterRecord>& found, BOOL query);

// True, with the model key copied to `modelKey` (260 characters), when the
// device instance identifier matches a /SERTUP_INFO/USB/USB_Info entry.
bool CheckPrintHardIdGetName(const WCHAR* instanceId, WCHAR* modelKey);
