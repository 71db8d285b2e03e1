// Names for new printers and TCP/IP ports, numbered past the ones in use.
#include "printer_names.h"

#include <strsafe.h>
#include <winspool_ports.h>
#include <winspool_setup.h>

#include <algorithm>
#include <vector>

namespace {

// The number the last `digits` characters of `name` spell (0 when they are
// not a number; a leading number counts as far as it goes).
int TailNumber(const WCHAR* name, size_t digits) {
  size_t length = wcslen(name);
  return std::max(0, _wtoi(name + (length > digits ? length - digits : 0)));
}

// True when `name` contains `base` (letter case counts) and is longer.
bool Extends(const WCHAR* name, const WCHAR* base) {
  return name && wcslen(name) > wcslen(base) && wcsstr(name, base);
}

}  // namespace

std::u16string NextPrinterName(const WCHAR* base, int start) {
  if (!base) base = u"";
  int highest = 0;
  DWORD needed = 0, count = 0;
  EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &count);
  std::vector<BYTE> buffer(needed);
  if (needed && EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, buffer.data(), needed, &needed, &count)) {
    const auto* printers = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
    for (DWORD i = 0; i < count; ++i)
      if (Extends(printers[i].pPrinterName, base)) highest = std::max(highest, TailNumber(printers[i].pPrinterName, 4));
  }
  WCHAR number[16];
  StringCchPrintfW(number, std::size(number), u"%.4d", start + highest + 1);
  return std::u16string(base) + u" " + number;
}

bool FindTcpPort(WCHAR* out, size_t outCount, const WCHAR* base) {
  if (!out || !outCount) return false;
  out[0] = 0;
  if (!base) return false;
  DWORD needed = 0, count = 0;
  EnumPortsW(nullptr, 2, nullptr, 0, &needed, &count);
  Sleep(200);
  std::vector<BYTE> buffer(needed ? needed : 1);
  if (!EnumPortsW(nullptr, 2, buffer.data(), needed, &needed, &count)) return false;
  Sleep(200);
  // Every standard TCP/IP port counts, however many the machine has.
  const auto* ports = reinterpret_cast<const PORT_INFO_2W*>(buffer.data());
  int highest = 1;
  bool found = false;
  for (DWORD i = 0; i < count; ++i) {
    if (!ports[i].pMonitorName || wcscmp(ports[i].pMonitorName, u"TCPMON.DLL") != 0) continue;
    if (!Extends(ports[i].pPortName, base)) continue;
    highest = std::max(highest, TailNumber(ports[i].pPortName, 3));
    found = true;
  }
  if (found) ++highest;
  if (FAILED(StringCchPrintfW(out, outCount, u"%s%.3d", base, highest))) {
    out[0] = 0;
    return false;
  }
  return true;
}
