// DrvPrinterEvent: when a printer is initialised or the spooler refreshes
// its cache, the driver's default devmode is stored as the user's printer
// data and as the printer's global default devmode.
#include <strsafe.h>
#include <winddiui.h>
#include <winspool.h>

#include <memory>

#include "events.h"
#include "printer_data.h"
#include "trace.h"
#include "uicontext.h"

namespace {

using RevertProc = HANDLE(WINAPI*)(void);
using ImpersonateProc = BOOL(WINAPI*)(HANDLE);

// The printer's global default devmode (level 8), written through a handle
// that the calling user opens with the right to administer the printer, so
// that a user without that right changes nothing.
void WriteGlobalDevmode(const WCHAR* printerName, HANDLE printer, DEVMODEW* devmode) {
  DWORD needed = 0;
  GetPrinterW(printer, 8, nullptr, 0, &needed);
  if (needed < sizeof(PRINTER_INFO_8W)) return;
  std::unique_ptr<BYTE[]> info(new (std::nothrow) BYTE[needed]());
  if (!info || !GetPrinterW(printer, 8, info.get(), needed, &needed)) return;
  reinterpret_cast<PRINTER_INFO_8W*>(info.get())->pDevMode = devmode;
  PRINTER_DEFAULTSW admin{nullptr, nullptr, PRINTER_ACCESS_ADMINISTER | PRINTER_ACCESS_USE};
  HANDLE writer = nullptr;
  if (!OpenPrinterW(const_cast<LPWSTR>(printerName), &writer, &admin)) {
    DebugTrace("DrvPrinterEvent: no right to set the default devmode, error %d\n", (int)GetLastError());
    return;
  }
  if (!SetPrinterW(writer, 8, info.get(), 0))
    DebugTrace("DrvPrinterEvent: SetPrinter level 8 failed, error %d\n", (int)GetLastError());
  ClosePrinter(writer);
}

// The context's whole devmode as the user's value and the global default.
void StoreDefaultDevmode(const WCHAR* printerName, HANDLE printer) {
  DriverUiContext* context = CreateUiContext(printer, nullptr);
  if (!context) return;
  WritePrinterBlob(printer, &context->workingDevmode, kDriverDevmodeSize, kUserDevmodeBlob);
  WriteGlobalDevmode(printerName, printer, &context->workingDevmode.dmPublic);
  FreeUiContext(context);
}

// The spooler's own library from the system folder, with its two calls.
struct SpoolerLibrary {
  HMODULE module = nullptr;
  RevertProc revert = nullptr;
  ImpersonateProc impersonate = nullptr;
  bool Load() {
    WCHAR path[MAX_PATH] = {};
    UINT n = GetSystemDirectoryW(path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH || FAILED(StringCchCatW(path, MAX_PATH, u"\\spoolss.dll"))) return false;
    module = LoadLibraryW(path);
    if (!module) return false;
    revert = reinterpret_cast<RevertProc>(GetProcAddress(module, "RevertToPrinterSelf"));
    impersonate = reinterpret_cast<ImpersonateProc>(GetProcAddress(module, "ImpersonatePrinterClient"));
    return revert && impersonate;
  }
  ~SpoolerLibrary() {
    if (module) FreeLibrary(module);
  }
};

BOOL InitializePrinter(LPWSTR printerName) {
  PRINTER_DEFAULTSW defaults{};
  HANDLE printer = nullptr;
  if (!OpenPrinterW(printerName, &printer, &defaults)) return FALSE;
  StoreDefaultDevmode(printerName, printer);
  ClosePrinter(printer);
  return TRUE;
}

// The printer is opened as the spooler; the client's identity comes back
// at once, on every path, so that everything written is written with the
// client's rights and the per-user value is named for the client.
BOOL RefreshPrinterCache(LPWSTR printerName) {
  SpoolerLibrary spooler;
  if (!spooler.Load()) return FALSE;
  HANDLE token = spooler.revert();
  HANDLE printer = nullptr;
  BOOL opened = OpenPrinterW(printerName, &printer, nullptr);
  if (token) spooler.impersonate(token);
  if (!opened) return FALSE;
  StoreDefaultDevmode(printerName, printer);
  ClosePrinter(printer);
  return TRUE;
}

}  // namespace

VX_EXTERN_C VX_EXPORT BOOL WINAPI DrvPrinterEvent(LPWSTR printerName, INT event, DWORD, LPARAM) {
  switch (event) {
    case PRINTER_EVENT_INITIALIZE: return printerName ? InitializePrinter(printerName) : FALSE;
    case PRINTER_EVENT_CACHE_REFRESH: return printerName ? RefreshPrinterCache(printerName) : FALSE;
    default: return TRUE;
  }
}
