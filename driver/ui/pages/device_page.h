// The Device page's helpers: the installed driver version, the printer's
// queue, port kind and the caller's rights.
#pragma once

#include <windows.h>

// The version part of "DriverVer" of the installed oem INF of this driver; empty when none is found.
void ReadInfDriverVersion(WCHAR (&out)[128]);
// 1 when the printer (exact name, local or connection) has no queued job or
// is not listed; 0 when it has jobs or the printers cannot be listed.
int PrinterHasNoJobs(const WCHAR* printerName);
// The printer's port and driver names (at most 129 characters each).
bool GetPrinterPortAndDriver(const WCHAR* printerName, WCHAR (&port)[130], WCHAR (&driver)[130]);
// 1 when the page's printer is on a port of a network port monitor.
int IsNetworkPort(HWND page);
// 1 when the caller's token grants membership of the built-in Administrators.
int IsCallerAdmin();
