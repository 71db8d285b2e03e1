// Parts of the printer calls kept beside the printer data values.
#pragma once

#include <winspool_data.h>

#include <string>

namespace plat {

// GetPrinterW for level 4: the printer's name, no server, its attributes.
BOOL GetPrinterInfo4(const std::u16string& printer, LPBYTE pPrinter, DWORD cbBuf, LPDWORD pcbNeeded);
// Forgets every data value of a printer (when the printer is deleted).
void DeletePrinterDataValues(const std::u16string& printer);

}  // namespace plat
