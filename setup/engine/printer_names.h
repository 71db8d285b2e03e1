// Names for new printers and TCP/IP ports, numbered past the ones in use.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

// The base, a blank and a four-digit number: `start` plus the highest number
// in the last four characters of the local printers' names that contain the
// base and are longer than it, plus 1.
std::u16string NextPrinterName(const WCHAR* base, int start);

// A new standard TCP/IP port name: the base and a three-digit number one
// above the largest in use. False, with `out` empty, when none can be made.
bool FindTcpPort(WCHAR* out, size_t outCount, const WCHAR* base);
