// Printers of the package already installed on the machine, found by their
// driver names.
#include <strsafe.h>
#include <winspool_setup.h>

#include <functional>
#include <vector>

#include "config.h"
#include "local_printers.h"

bool ForEachLocalPrinter(const std::function<bool(const PRINTER_INFO_2W&)>& visit) {
  DWORD needed = 0, returned = 0;
  std::vector<BYTE> buffer;
  // The list can grow between the size query and the read: ask again then.
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, buffer.data(), static_cast<DWORD>(buffer.size()), &needed,
                      &returned))
      break;
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return false;
    buffer.resize(needed);
    returned = 0;
  }
  if (returned == 0) return false;
  const auto* printers = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
  for (DWORD i = 0; i < returned; ++i)
    if (visit(printers[i])) break;
  return true;
}

bool IsSameDriverName(LPCWSTR a, LPCWSTR b) { return a && b && _wcsicmp(a, b) == 0; }

namespace {

bool Equal(LPCWSTR a, LPCWSTR b) { return a && b && wcscmp(a, b) == 0; }

}  // namespace

bool IsPackagePrinterInstalled() {
  ConfigList models;
  ReadConfigList("/SERTUP_INFO/MODEL/Model_Info", "type", models);
  bool installed = false;
  ForEachLocalPrinter([&](const PRINTER_INFO_2W& printer) {
    for (const ConfigListEntry& model : models)
      if (IsSameDriverName(printer.pDriverName, model.text)) installed = true;
    return installed;
  });
  return installed;
}

int FindInstalledPrinterName(WCHAR* name, LPCWSTR modelKey, LPCWSTR portName) {
  WCHAR driver[1024] = {};
  ReadConfigAttr("/SERTUP_INFO/PriName/PriModel", modelKey, driver, std::size(driver));
  if (!driver[0]) return 1;  // a model without a driver name has no printer
  ForEachLocalPrinter([&](const PRINTER_INFO_2W& printer) {
    if (!IsSameDriverName(printer.pDriverName, driver) || !Equal(printer.pPortName, portName)) return false;
    // A name that does not fit is not taken: a cut name is another printer's.
    WCHAR found[260];
    if (SUCCEEDED(StringCchCopyW(found, std::size(found), printer.pPrinterName)))
      StringCchCopyW(name, 260, found);
    return true;
  });
  return 1;
}

bool IsInstalledPrinter(LPCWSTR name, LPCWSTR modelKey) {
  WCHAR driver[1024] = {};
  ReadConfigAttr("/SERTUP_INFO/PriName/PriModel", modelKey, driver, std::size(driver));
  if (!name || !name[0] || !driver[0]) return false;
  bool installed = false;
  ForEachLocalPrinter([&](const PRINTER_INFO_2W& printer) {
    installed = printer.pPrinterName && _wcsicmp(printer.pPrinterName, name) == 0 &&
                IsSameDriverName(printer.pDriverName, driver);
    return installed;
  });
  return installed;
}
