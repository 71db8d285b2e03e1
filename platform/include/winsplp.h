// What "spoolss.dll" gives the spooler's own components (monitors, processors).
#pragma once

#include <windows.h>

VX_BEGIN_C
// Returns to the spooler's own security context; the token to give back to
// ImpersonatePrinterClient.
VX_EXPORT HANDLE WINAPI RevertToPrinterSelf(void);
VX_EXPORT BOOL WINAPI ImpersonatePrinterClient(HANDLE hToken);
VX_END_C
