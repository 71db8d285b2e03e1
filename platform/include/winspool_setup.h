// Spooler calls the installer needs beyond <winspool.h>.
#pragma once

#include <winspool.h>

VX_BEGIN_C
// "C:\Windows\System32\spool\prtprocs\<x64 | W32X86>" of the environment,
// level 1, with the size protocol of GetPrinterDriverDirectoryW.
VX_EXPORT BOOL WINAPI GetPrintProcessorDirectoryW(LPWSTR pName, LPWSTR pEnvironment, DWORD Level,
                                                  LPBYTE pPrintProcessorInfo, DWORD cbBuf, LPDWORD pcbNeeded);
VX_END_C
