// Printer data values (GetPrinterDataW / SetPrinterDataW) and printer
// information of levels 1 and 4, as the spooler answers them.
#pragma once

#include <winspool.h>

#define PRINTER_ATTRIBUTE_NETWORK 0x00000010u
#define PRINTER_ENUM_ICON8 0x00800000u

typedef struct _PRINTER_INFO_1W {
  DWORD Flags;
  LPWSTR pDescription;
  LPWSTR pName;
  LPWSTR pComment;
} PRINTER_INFO_1W, *PPRINTER_INFO_1W, *LPPRINTER_INFO_1W;
typedef PRINTER_INFO_1W PRINTER_INFO_1;

typedef struct _PRINTER_INFO_4W {
  LPWSTR pPrinterName;
  LPWSTR pServerName;
  DWORD Attributes;
} PRINTER_INFO_4W, *PPRINTER_INFO_4W, *LPPRINTER_INFO_4W;
typedef PRINTER_INFO_4W PRINTER_INFO_4;

#ifdef __cplusplus
static_assert(sizeof(PRINTER_INFO_4W) == (sizeof(void*) == 8 ? 24 : 12), "PRINTER_INFO_4W");
static_assert(sizeof(PRINTER_INFO_1W) == (sizeof(void*) == 8 ? 32 : 16) &&
                  offsetof(PRINTER_INFO_1W, pDescription) == sizeof(void*),
              "PRINTER_INFO_1W: the flags, then three pointers");
#endif

VX_BEGIN_C
// The value's bytes and type. *pcbNeeded is always the value's true size;
// ERROR_MORE_DATA when nSize is smaller, ERROR_FILE_NOT_FOUND when the
// printer has no such value. Value names are compared without case.
VX_EXPORT DWORD WINAPI GetPrinterDataW(HANDLE hPrinter, LPWSTR pValueName, LPDWORD pType, LPBYTE pData, DWORD nSize,
                                       LPDWORD pcbNeeded);
// Stores cbData bytes of type Type under the value name, replacing the old value.
VX_EXPORT DWORD WINAPI SetPrinterDataW(HANDLE hPrinter, LPWSTR pValueName, DWORD Type, LPBYTE pData, DWORD cbData);
VX_END_C

#define GetPrinterData GetPrinterDataW
#define SetPrinterData SetPrinterDataW
