// The devmode and capability entry points of the UI DLL: what the spooler
// and applications ask of the driver's devmode and paper.
#pragma once

#include <winddiui.h>
#include <windows.h>

VX_EXTERN_C VX_EXPORT DWORD WINAPI DrvDeviceCapabilities(HANDLE printer, PWSTR deviceName, WORD query, PVOID output,
                                                         PDEVMODEW devmode);
VX_EXTERN_C VX_EXPORT BOOL WINAPI DrvConvertDevMode(LPWSTR printerName, PDEVMODEW input, PDEVMODEW output,
                                                    PLONG outputBytes, DWORD mode);
VX_EXTERN_C VX_EXPORT BOOL WINAPI DevQueryPrintEx(PDEVQUERYPRINT_INFO query);
VX_EXTERN_C VX_EXPORT BOOL WINAPI DrvUpgradePrinter(DWORD level, LPBYTE information);
