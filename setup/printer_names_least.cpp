// Printer names for a branch built without the printer-name module: the
// base, a blank and start + 1 in four digits, as on a machine without a
// printer of that base yet.
#include <strsafe.h>

#include "printer_names.h"

std::u16string NextPrinterName(const WCHAR* base, int start) {
  WCHAR name[300] = {};
  StringCchPrintfW(name, std::size(name), u"%s %.4d", base, start + 1);
  return name;
}
