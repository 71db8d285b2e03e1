// The devmode entry points of the UI DLL: conversion between devmode forms,
// the print query, the printer upgrade, the driver event, and the
// imageable-area adjustment the XPS document converter asks for.
#include <winddiui.h>
#include <winspool.h>

#include <cstddef>
#include <cstring>
#include <memory>

#include "devmode_std.h"
#include "entry_points.h"
#include "page_framework.h"
#include "paper_table.h"
#include "printer_data.h"
#include "settings_store.h"
#include "ui_strings.h"
#include "uicontext.h"

namespace {

constexpr WORD kOldDevmodeSize = 192;
constexpr WORD kOldDriverExtra = 112;
constexpr LONG kOldDevmodeBytes = kOldDevmodeSize + kOldDriverExtra;
constexpr UINT kStringQueryRefused = 207;
constexpr LONG kImageableMargin = 4000;  // micrometres on every side

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

// The driver defaults with the printer's driver name: false when the
// printer or its driver cannot be read.
bool DriverDefault(LPWSTR printerName, DEVMODEW* out) {
  HANDLE printer = nullptr;
  if (!printerName || !OpenPrinterW(printerName, &printer, nullptr)) return false;
  DWORD needed = 0;
  GetPrinterDriverW(printer, nullptr, 2, nullptr, 0, &needed);
  std::unique_ptr<BYTE[]> info(needed ? new (std::nothrow) BYTE[needed]() : nullptr);
  bool read = info && GetPrinterDriverW(printer, nullptr, 2, info.get(), needed, &needed);
  ClosePrinter(printer);
  if (!read) return false;
  NoteProcessDriverName(reinterpret_cast<DRIVER_INFO_2W*>(info.get())->pName);
  InitStandardDevmode(out, reinterpret_cast<DRIVER_INFO_2W*>(info.get())->pName);
  InitPrivateDevmode(reinterpret_cast<PrivateDevmode*>(reinterpret_cast<BYTE*>(out) + kStandardDevmodeSize));
  return true;
}

bool NameIs(const PrintNamedProperty& p, const WCHAR* name) {
  return p.propertyName && lstrcmpW(p.propertyName, name) == 0;
}

// The paper's size in pixels at 600 dots per inch, for the imageable area.
void PaperPixels(const DEVMODEW* dm, DWORD devmodeBytes, int* width, int* length) {
  bool a4 = IsMetricCountry();
  *width = a4 ? 4960 : 5100;
  *length = a4 ? 7015 : 6600;
  int code = dm->dmPaperSize;
  if (code >= kFirstCustomPaperCode && code <= 319) {
    bool privatePart = dm->dmSize == kStandardDevmodeSize && dm->dmDriverExtra == kPrivateDevmodeSize &&
                       devmodeBytes >= kDriverDevmodeSize;
    if (!privatePart) return;
    CustomPaperEntry saved;
    if (LookupCustomPaper(code, &saved)) {
      *width = saved.Width;
      *length = saved.Length;
    } else {
      *width = 4960;
      *length = 7015;
    }
    return;
  }
  if (const PaperRow* row = FindPaperRow(code)) {
    *width = row->widthPixels;
    *length = row->lengthPixels;
  }
}

}  // namespace

VX_EXTERN_C VX_EXPORT BOOL WINAPI DrvConvertDevMode(LPWSTR printerName, PDEVMODEW input, PDEVMODEW output,
                                                    PLONG bytes, DWORD mode) {
  if (!bytes) return Fail(ERROR_INVALID_PARAMETER);
  // The defaults' texts come from the language DLL, loaded in the pages'
  // activation context.
  ScopedPageActivation activation(true);
  switch (mode) {
    case CDM_CONVERT: {
      // The output's own header says how large it is: a buffer too small to
      // hold that header is refused before it is read.
      constexpr LONG kHeaderBytes = offsetof(DEVMODEW, dmDriverExtra) + sizeof(WORD);
      if (!output || *bytes < kHeaderBytes) return Fail(ERROR_INVALID_PARAMETER);
      LONG whole = (LONG)output->dmSize + output->dmDriverExtra;
      if (*bytes < whole || ConvertDevmode(output, (DWORD)*bytes, input) == 0) return Fail(ERROR_INVALID_PARAMETER);
      *bytes = (LONG)output->dmSize + output->dmDriverExtra;
      return TRUE;
    }
    case CDM_CONVERT351: {
      if (!output || *bytes < kOldDevmodeBytes) {
        *bytes = kOldDevmodeBytes;
        return Fail(ERROR_INSUFFICIENT_BUFFER);
      }
      output->dmSpecVersion = 0x320;
      output->dmSize = kOldDevmodeSize;
      output->dmDriverVersion = 0x350;
      output->dmDriverExtra = kOldDriverExtra;
      *bytes = kOldDevmodeBytes;
      // Without an input nothing was converted: that is no success.
      if (ConvertDevmode(output, kOldDevmodeBytes, input) == 0) return Fail(ERROR_INVALID_PARAMETER);
      return TRUE;
    }
    case CDM_DRIVER_DEFAULT:
      if (!output || *bytes < (LONG)kDriverDevmodeSize) {
        *bytes = (LONG)kDriverDevmodeSize;
        return Fail(ERROR_INSUFFICIENT_BUFFER);
      }
      *bytes = (LONG)kDriverDevmodeSize;
      return DriverDefault(printerName, output) ? TRUE : FALSE;
    default: return Fail(ERROR_INVALID_PARAMETER);
  }
}

VX_EXTERN_C VX_EXPORT BOOL WINAPI DevQueryPrintEx(PDEVQUERYPRINT_INFO query) {
  if (!query || query->Level < 1) return FALSE;
  if (!query->pDevMode) return TRUE;
  NoteProcessDriver(query->hPrinter);
  // The language DLL is loaded and read in the pages' activation context.
  ScopedPageActivation activation(true);
  auto dm = std::unique_ptr<DriverDevmode>(new (std::nothrow) DriverDevmode());
  if (!dm) return TRUE;
  WCHAR device[CCHDEVICENAME + 1] = {};
  memcpy(device, query->pDevMode->dmDeviceName, sizeof(query->pDevMode->dmDeviceName));
  if (InitDefaultDevmode(dm.get(), device) && AcceptDevmode(dm.get(), query->pDevMode)) return TRUE;
  // The refusal text comes from the process-wide language DLL, loaded here
  // when no sheet of the process has loaded it yet.
  int needed = 0;
  FormatResourceMessage(ProcessLanguageModule(), query->pszErrorStr, (int)query->cchErrorStr, &needed, u"%!",
                        kStringQueryRefused);
  query->cchNeeded = (DWORD)needed;
  return FALSE;
}

VX_EXTERN_C VX_EXPORT BOOL WINAPI DrvUpgradePrinter(DWORD level, LPBYTE information) {
  auto* upgrade = reinterpret_cast<DRIVER_UPGRADE_INFO_1*>(information);
  if (level != 1 || !upgrade) return Fail(ERROR_INVALID_PARAMETER);
  PRINTER_DEFAULTSW defaults{};
  HANDLE printer = nullptr;
  if (!upgrade->pPrinterName || !OpenPrinterW(upgrade->pPrinterName, &printer, &defaults))
    return Fail(ERROR_INVALID_PARAMETER);
  WritePrinterDataRecord(printer);
  ClosePrinter(printer);
  return TRUE;
}

VX_EXTERN_C VX_EXPORT BOOL WINAPI DrvDriverEvent(DWORD, DWORD, LPBYTE, LPARAM) { return FALSE; }

VX_EXTERN_C VX_EXPORT HRESULT WINAPI MxdcGetPDEVAdjustment(HANDLE, DWORD devmodeBytes, PDEVMODEW devmode, PVOID,
                                                           PrintPropertiesCollection* properties) {
  if (!properties || properties->numberOfProperties == 0 || !properties->propertiesCollection) return E_NOTIMPL;
  // Fields are read only from a devmode that holds its standard part.
  const DEVMODEW* dm = devmode && devmodeBytes >= sizeof(DEVMODEW) ? devmode : nullptr;
  bool answered = false;
  for (ULONG i = 0; i < properties->numberOfProperties; ++i) {
    PrintNamedProperty& p = properties->propertiesCollection[i];
    PrintPropertyValue& v = p.propertyValue;
    if (NameIs(p, u"MxdcImageableArea")) {
      if (v.ePropertyType != kPropertyTypeBuffer || v.value.propertyBlob.cbBuf != 16 || !v.value.propertyBlob.pBuf ||
          !dm)
        break;
      int width = 0, length = 0;
      PaperPixels(dm, devmodeBytes, &width, &length);
      LONG area[4] = {kImageableMargin, kImageableMargin,
                      (LONG)(WORD)PixelsToTenthMillimetres(width) * 100 - kImageableMargin,
                      (LONG)(WORD)PixelsToTenthMillimetres(length) * 100 - kImageableMargin};
      memcpy(v.value.propertyBlob.pBuf, area, sizeof(area));
      answered = true;
    } else if (NameIs(p, u"MxdcImageCompressionType")) {
      if (v.ePropertyType != kPropertyTypeInt32) break;
      v.value.propertyInt32 = 0;
      answered = true;
    } else if (NameIs(p, u"MxdcDotsPerInch")) {
      if (v.ePropertyType != kPropertyTypeInt32) break;
      if (dm && dm->dmPrintQuality <= 0) {
        v.value.propertyInt32 = 600;
        answered = true;
      }
    }
  }
  return answered ? S_OK : E_NOTIMPL;
}
