// The UI context: what every entry point of the UI DLL builds for a printer
// (its driver name, the working devmode with the field table, the resource
// DLLs), and the process-wide state the DLL keeps between calls.
#pragma once

#include <windows.h>

#include "field_table.h"

constexpr size_t kDriverNameChars = 260;
constexpr size_t kProcessDriverNameChars = 256;
constexpr int kProcessCustomPaperCount = 20;

// One per call or per property sheet. The named-access part (the pointer to
// the working devmode and the field table) is the base, so the field helpers
// take any context; `devmode` always points at `workingDevmode`.
struct DriverUiContext : UiContext {
  HANDLE propertySheet;    // Common Property Sheet UI handle of the sheet
  void* documentHeader;    // the caller's document-properties header
  DriverDevmode workingDevmode;
  void* sheetCallback;     // Common Property Sheet UI callback
  PrivateDevmode* privatePart;
  DEVMODEW* standardPart;
  HANDLE printer;
  UINT32 ActivePage;       // 0 none, 1 Basic, 2 Paper/Quality, 3 Layout, 4 Watermark
  WCHAR driverName[kDriverNameChars];
  UINT32 Applied;
  UINT32 DeviceSheet;
  UINT32 networkPrinter;
  UINT32 NoPermission;
  HMODULE LanguageModule;
  HMODULE BitmapModule;    // the language DLL again for right-to-left languages
};

// Builds the context for a printer: its information, the defaults merged
// with the printer's and the caller's devmodes, the resource DLLs. Null on
// failure. Released with FreeUiContext.
DriverUiContext* CreateUiContext(HANDLE printer, const DEVMODEW* callerDevmode);
// Unloads the context's resource DLLs and frees it.
void FreeUiContext(DriverUiContext* context);
// Field table, flags, part pointers, default devmode, process-wide copy.
void InitUiContextTables(DriverUiContext* context);
// Aims the part pointers (and the named-access devmode) at the context's devmode.
void AimContextParts(DriverUiContext* context);

// Printer information of `level` in a new LocalAlloc block (its size in
// *bytes when asked for), or null.
BYTE* Registry_GetHL(HANDLE printer, DWORD level, DWORD* bytes = nullptr);
// True when the file name of this process's executable is `exeName`, without regard to case.
bool IsCallerProcess(const WCHAR* exeName);

// ---- Process-wide state --------------------------------------------------------------
// The DLL's own module handle, kept at process attach.
void SetUiModuleHandle(HMODULE module);
HMODULE UiModuleHandle();
// The driver name of the last context built in this process, or of the
// printer of the last entry point that noted one (empty before).
void GetProcessDriverName(WCHAR* out, size_t cch);
// The process's driver name from a printer's driver, for the entry points
// that build defaults without a context: their texts then follow the
// language setting of that driver, as a sheet's do. Nothing when the
// printer's driver cannot be read.
void NoteProcessDriver(HANDLE printer);
void NoteProcessDriverName(const WCHAR* driver);
// A copy of the last context built, taken right after its defaults were set;
// false before the first build.
bool CopyProcessUiContext(DriverUiContext* out);
// The process-wide table of custom paper sizes the pages read.
void GetProcessCustomPapers(CustomPaperEntry (&out)[kProcessCustomPaperCount]);
// The language DLL shared by the property-sheet entry points, loaded on first use.
HMODULE ProcessLanguageModule();
// The file of the process's language DLL: the one loaded, else the one its
// first use loads. False when there is none that fits `cch`.
bool ProcessLanguageDllPath(WCHAR* out, size_t cch);
// Frees the process-wide state (language DLL, context copy) at process detach.
void ReleaseProcessUiState();
