// The document and printer events of the UI DLL and the programs they start.
#pragma once

#include <win/devmode.h>
#include <windows.h>

VX_EXTERN_C VX_EXPORT INT WINAPI DrvDocumentEvent(HANDLE printer, HDC dc, INT event, ULONG inputBytes, PVOID input,
                                                  ULONG outputBytes, PVOID output);
VX_EXTERN_C VX_EXPORT BOOL WINAPI DrvPrinterEvent(LPWSTR printerName, INT event, DWORD flags, LPARAM parameter);

// Starts the status monitor, hidden, with the printer name.
void ExecutePrinterMonitor(const WCHAR* printerName);
// Writes "UserCloseFlipdlg"="0" into the printer's section of the status
// monitor's settings file.
void ResetFlipPromptFlag(const WCHAR* printerName);
// Starts the manual-duplex prompt with the driver name; does not wait.
void StartFlipPrompt(const WCHAR* driverName);
// True when the job devmode (inside a job information block of `blockBytes`
// bytes at `block`) carries this driver's private part and asks for the
// manual-duplex prompt: two-sided printing, or its DuplexPrompt word set.
bool JobNeedsFlipPrompt(const BYTE* block, DWORD blockBytes, const DEVMODEW* devmode);
