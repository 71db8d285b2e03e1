// Spooler calls the installer needs beyond <winspool.h>.
#pragma once

#include <winspool.h>

#define PRINTER_ENUM_DEFAULT 0x00000001u
#define PRINTER_ENUM_LOCAL 0x00000002u
#define PRINTER_ENUM_CONNECTIONS 0x00000004u
#define PRINTER_ENUM_NAME 0x00000008u

VX_BEGIN_C
// "C:\Windows\System32\spool\prtprocs\<x64 | W32X86>" of the environment,
// level 1, with the size protocol of GetPrinterDriverDirectoryW.
VX_EXPORT BOOL WINAPI GetPrintProcessorDirectoryW(LPWSTR pName, LPWSTR pEnvironment, DWORD Level,
                                                  LPBYTE pPrintProcessorInfo, DWORD cbBuf, LPDWORD pcbNeeded);
// The machine's printers as PRINTER_INFO_2W records (level 2 only), the
// records first and their strings behind them. PRINTER_ENUM_LOCAL (and
// PRINTER_ENUM_NAME without a name) lists every local printer,
// PRINTER_ENUM_CONNECTIONS the user's connections to shared printers of print
// servers. A buffer too small fails with ERROR_INSUFFICIENT_BUFFER and gives the size in *pcbNeeded.
VX_EXPORT BOOL WINAPI EnumPrintersW(DWORD Flags, LPWSTR Name, DWORD Level, LPBYTE pPrinterEnum, DWORD cbBuf,
                                    LPDWORD pcbNeeded, LPDWORD pcReturned);
// The user's default printer; *pcchBuffer counts characters with the
// terminating zero. ERROR_FILE_NOT_FOUND when the user has none.
VX_EXPORT BOOL WINAPI GetDefaultPrinterW(LPWSTR pszBuffer, LPDWORD pcchBuffer);
// Makes a printer of the machine the user's default printer
// (ERROR_INVALID_PRINTER_NAME for one that does not exist). An empty name
// keeps the default there is, or makes the first printer the default when
// there is none.
VX_EXPORT BOOL WINAPI SetDefaultPrinterW(LPCWSTR pszPrinter);
VX_END_C

#define EnumPrinters EnumPrintersW
#define GetDefaultPrinter GetDefaultPrinterW
#define SetDefaultPrinter SetDefaultPrinterW
