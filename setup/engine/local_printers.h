// The machine's local printers at level 2, visited one by one.
#pragma once

#include <windows.h>
#include <winspool_setup.h>

#include <functional>

// Runs `visit` for each local printer, in enumeration order, until it
// returns true. False when the printers cannot be listed (or there are none).
bool ForEachLocalPrinter(const std::function<bool(const PRINTER_INFO_2W&)>& visit);

// True when two printer driver names name one driver: the spooler takes
// driver names without regard to letter case.
bool IsSameDriverName(LPCWSTR a, LPCWSTR b);
