// The print spooler's interface: printers, printer drivers, documents and raw
// writes, as the driver package calls them.
#pragma once

#include <windows.h>
#include <win/devmode.h>

#ifndef ERROR_SPL_NO_STARTDOC
// The guard keeps an existing definition if an earlier header already supplied one. The code means
// a call that needs an open document came without a StartDocPrinterW before it.
#define ERROR_SPL_NO_STARTDOC 3003L
#endif

#define PRINTER_ACCESS_ADMINISTER 0x00000004u
#define PRINTER_ACCESS_USE 0x00000008u
// The two printer rights together with the standard rights: 0x000F0000 | 0x4 | 0x8 = 0x000F000C.
#define PRINTER_ALL_ACCESS 0x000F000Cu

#define PRINTER_ATTRIBUTE_LOCAL 0x00000040u
// Attribute bits belong in PRINTER_INFO_2W.Attributes and status bits in its Status. The two sets
// must not be mixed; test each with a mask, since several bits can be set at once.
#define PRINTER_ATTRIBUTE_WORK_OFFLINE 0x00000400u

#define PRINTER_STATUS_PAUSED 0x00000001u
#define PRINTER_STATUS_ERROR 0x00000002u
#define PRINTER_STATUS_PENDING_DELETION 0x00000004u

// Access to the print server and to port monitors (",XcvMonitor <name>").
#define SERVER_ACCESS_ADMINISTER 0x00000001u
#define SERVER_ACCESS_ENUMERATE 0x00000002u
// Administer (0x1) and enumerate (0x2) over the same standard rights, 0x000F0000, as
// PRINTER_ALL_ACCESS.
#define SERVER_ALL_ACCESS 0x000F0003u

// DeletePrinterDriverExW flags.
#define DPD_DELETE_UNUSED_FILES 0x00000001u
// With this bit set, dwVersionFlag of DeletePrinterDriverExW selects the driver version to remove.
#define DPD_DELETE_SPECIFIC_VERSION 0x00000002u
#define DPD_DELETE_ALL_FILES 0x00000004u

#ifndef ERROR_PRINTER_DELETED
#define ERROR_PRINTER_DELETED 1905L
#endif

// Handed to OpenPrinterW. The access asked for here stays with the handle, so a caller that later
// uses SetPrinterW must already request PRINTER_ACCESS_ADMINISTER when opening.
typedef struct _PRINTER_DEFAULTSW {
  LPWSTR pDatatype;
  LPDEVMODEW pDevMode;
  DWORD DesiredAccess;
} PRINTER_DEFAULTSW, *PPRINTER_DEFAULTSW, *LPPRINTER_DEFAULTSW;

// Thirteen pointers followed by eight DWORDs. After a query the pointers lead into the caller's
// own buffer, so they are valid only as long as that buffer and must not be freed one by one.
typedef struct _PRINTER_INFO_2W {
  LPWSTR pServerName;
  LPWSTR pPrinterName;
  LPWSTR pShareName;
  LPWSTR pPortName;
  LPWSTR pDriverName;
  LPWSTR pComment;
  LPWSTR pLocation;
  LPDEVMODEW pDevMode;
  LPWSTR pSepFile;
  LPWSTR pPrintProcessor;
  LPWSTR pDatatype;
  LPWSTR pParameters;
  PVOID pSecurityDescriptor;
  DWORD Attributes;
  DWORD Priority;
  DWORD DefaultPriority;
  // StartTime and UntilTime are minutes after midnight UTC, not local time; 90 means 01:30 UTC.
  DWORD StartTime;
  DWORD UntilTime;
  DWORD Status;
  DWORD cJobs;
  DWORD AveragePPM;
} PRINTER_INFO_2W, *PPRINTER_INFO_2W, *LPPRINTER_INFO_2W;

typedef struct _DRIVER_INFO_1W {
  LPWSTR pName;
} DRIVER_INFO_1W, *PDRIVER_INFO_1W, *LPDRIVER_INFO_1W;

// These six members open DRIVER_INFO_3W in the same order. In a 64-bit build four bytes of padding
// follow cVersion, so the size is 8 + 5 * 8 = 48.
typedef struct _DRIVER_INFO_2W {
  DWORD cVersion;
  LPWSTR pName;
  LPWSTR pEnvironment;
  LPWSTR pDriverPath;
  LPWSTR pDataFile;
  LPWSTR pConfigFile;
} DRIVER_INFO_2W, *PDRIVER_INFO_2W, *LPDRIVER_INFO_2W;

typedef struct _DRIVER_INFO_3W {
  DWORD cVersion;
  LPWSTR pName;
  LPWSTR pEnvironment;
  LPWSTR pDriverPath;
  LPWSTR pDataFile;
  LPWSTR pConfigFile;
  LPWSTR pHelpFile;
  // To walk the list, advance by the length of each name plus one until an empty name is reached.
  LPWSTR pDependentFiles;  // names one after another, the list ends with two terminators
  LPWSTR pMonitorName;
  LPWSTR pDefaultDataType;
} DRIVER_INFO_3W, *PDRIVER_INFO_3W, *LPDRIVER_INFO_3W;

typedef struct _PRINTER_INFO_8W {
  LPDEVMODEW pDevMode;  // the printer's global default devmode
} PRINTER_INFO_8W, *PPRINTER_INFO_8W, *LPPRINTER_INFO_8W;

// Describes the document for StartDocPrinterW at level 1. A null pOutputFile sends the output to
// the printer's port instead of a file.
typedef struct _DOC_INFO_1W {
  LPWSTR pDocName;
  LPWSTR pOutputFile;
  LPWSTR pDatatype;
} DOC_INFO_1W, *PDOC_INFO_1W, *LPDOC_INFO_1W;

#ifdef __cplusplus
#if __SIZEOF_POINTER__ == 4
// These records cross a binary interface, so a changed member order or packing must stop the
// build. Here 13 pointers and 8 DWORDs give 52 + 32 = 84 bytes.
static_assert(sizeof(PRINTER_INFO_2W) == 84, "PRINTER_INFO_2W of the 32-bit build");
static_assert(offsetof(PRINTER_INFO_2W, pDevMode) == 28 && offsetof(PRINTER_INFO_2W, Attributes) == 52,
              "PRINTER_INFO_2W offsets of the 32-bit build");
static_assert(sizeof(DRIVER_INFO_2W) == 24, "DRIVER_INFO_2W of the 32-bit build");
static_assert(sizeof(DRIVER_INFO_3W) == 40, "DRIVER_INFO_3W of the 32-bit build");
static_assert(offsetof(DRIVER_INFO_3W, pDependentFiles) == 28, "DRIVER_INFO_3W offsets of the 32-bit build");
static_assert(sizeof(PRINTER_DEFAULTSW) == 12 && offsetof(PRINTER_DEFAULTSW, DesiredAccess) == 8,
              "PRINTER_DEFAULTSW of the 32-bit build");
static_assert(sizeof(DRIVER_INFO_1W) == 4 && sizeof(PRINTER_INFO_8W) == 4, "one-pointer records of the 32-bit build");
static_assert(sizeof(DOC_INFO_1W) == 12 && offsetof(DOC_INFO_1W, pDatatype) == 8, "DOC_INFO_1W of the 32-bit build");
#else
// With 8-byte pointers the same members give 13 * 8 + 8 * 4 = 136; pDevMode follows seven
// pointers, hence 56.
static_assert(sizeof(PRINTER_INFO_2W) == 136, "PRINTER_INFO_2W of the 64-bit build");
static_assert(offsetof(PRINTER_INFO_2W, pDevMode) == 56 && offsetof(PRINTER_INFO_2W, Attributes) == 104,
              "PRINTER_INFO_2W offsets of the 64-bit build");
static_assert(sizeof(DRIVER_INFO_2W) == 48, "DRIVER_INFO_2W of the 64-bit build");
static_assert(sizeof(DRIVER_INFO_3W) == 80, "DRIVER_INFO_3W of the 64-bit build");
static_assert(offsetof(DRIVER_INFO_3W, pDependentFiles) == 56, "DRIVER_INFO_3W offsets of the 64-bit build");
// Two pointers and a DWORD make 20 bytes, and tail padding brings the record to 24 to keep pointer
// alignment.
static_assert(sizeof(PRINTER_DEFAULTSW) == 24 && offsetof(PRINTER_DEFAULTSW, DesiredAccess) == 16,
              "PRINTER_DEFAULTSW of the 64-bit build");
static_assert(sizeof(DRIVER_INFO_1W) == 8 && sizeof(PRINTER_INFO_8W) == 8, "one-pointer records of the 64-bit build");
static_assert(sizeof(DOC_INFO_1W) == 24 && offsetof(DOC_INFO_1W, pDatatype) == 16, "DOC_INFO_1W of the 64-bit build");
#endif
#endif

VX_BEGIN_C
VX_EXPORT BOOL WINAPI OpenPrinterW(LPWSTR pPrinterName, LPHANDLE phPrinter, LPPRINTER_DEFAULTSW pDefault);
// Ends the use of a handle from OpenPrinterW or AddPrinterW; each such handle needs its own call.
VX_EXPORT BOOL WINAPI ClosePrinter(HANDLE hPrinter);
VX_EXPORT HANDLE WINAPI AddPrinterW(LPWSTR pName, DWORD Level, LPBYTE pPrinter);
// Deletes the printer but not the handle, which still has to go to ClosePrinter. While jobs
// remain, the printer is only marked, which shows as PRINTER_STATUS_PENDING_DELETION.
VX_EXPORT BOOL WINAPI DeletePrinter(HANDLE hPrinter);
// Usually called twice: first with cbBuf 0 to learn the size from *pcbNeeded, then with a buffer
// of that many bytes. The size can grow in between, so the second call may also report a buffer
// that is too small.
VX_EXPORT BOOL WINAPI GetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD cbBuf, LPDWORD pcbNeeded);
// Levels 2 and 8 (Command 0); needs a handle opened with administer access.
VX_EXPORT BOOL WINAPI SetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD Command);
// Level tells how pDriverInfo is read: 2 for DRIVER_INFO_2W, 3 for DRIVER_INFO_3W. A mismatch
// cannot be caught by the compiler because the parameter is a plain byte pointer.
VX_EXPORT BOOL WINAPI AddPrinterDriverW(LPWSTR pName, DWORD Level, LPBYTE pDriverInfo);
VX_EXPORT BOOL WINAPI GetPrinterDriverW(HANDLE hPrinter, LPWSTR pEnvironment, DWORD Level, LPBYTE pDriverInfo,
                                        DWORD cbBuf, LPDWORD pcbNeeded);
VX_EXPORT BOOL WINAPI EnumPrinterDriversW(LPWSTR pName, LPWSTR pEnvironment, DWORD Level, LPBYTE pDriverInfo,
                                          DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned);
VX_EXPORT BOOL WINAPI DeletePrinterDriverExW(LPWSTR pName, LPWSTR pEnvironment, LPWSTR pDriverName,
                                             DWORD dwDeleteFlag, DWORD dwVersionFlag);
// The processor's file must be in GetPrintProcessorDirectoryW of the environment.
VX_EXPORT BOOL WINAPI AddPrintProcessorW(LPWSTR pName, LPWSTR pEnvironment, LPWSTR pPathName,
                                         LPWSTR pPrintProcessorName);
// Adds the driver named in a driver-store INF (its models sections) from its
// install section; an HRESULT.
VX_EXPORT HRESULT WINAPI InstallPrinterDriverFromPackageW(LPCWSTR pszServer, LPCWSTR pszInfPath,
                                                          LPCWSTR pszDriverName, LPCWSTR pszEnvironment,
                                                          DWORD dwFlags);
// The result is a wide string, but cbBuf and *pcbNeeded count bytes, two for each character.
VX_EXPORT BOOL WINAPI GetPrinterDriverDirectoryW(LPWSTR pName, LPWSTR pEnvironment, DWORD Level,
                                                 LPBYTE pDriverDirectory, DWORD cbBuf, LPDWORD pcbNeeded);
// With fMode 0 the return value is the byte size to allocate for the devmode, including the
// driver's private data, so sizeof(DEVMODEW) is not enough. A negative result is a failure.
VX_EXPORT LONG WINAPI DocumentPropertiesW(HWND hWnd, HANDLE hPrinter, LPWSTR pDeviceName, PDEVMODEW pDevModeOutput,
                                          PDEVMODEW pDevModeInput, DWORD fMode);
// Returns the job's identifier, or 0 on failure. Raw output then runs StartPagePrinter,
// WritePrinter, EndPagePrinter and finally EndDocPrinter on the same handle.
VX_EXPORT DWORD WINAPI StartDocPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pDocInfo);
VX_EXPORT BOOL WINAPI EndDocPrinter(HANDLE hPrinter);
VX_EXPORT BOOL WINAPI AbortPrinter(HANDLE hPrinter);
VX_EXPORT BOOL WINAPI StartPagePrinter(HANDLE hPrinter);
VX_EXPORT BOOL WINAPI EndPagePrinter(HANDLE hPrinter);
// Success alone does not tell how much was taken; compare *pcWritten with cbBuf.
VX_EXPORT BOOL WINAPI WritePrinter(HANDLE hPrinter, LPVOID pBuf, DWORD cbBuf, LPDWORD pcWritten);
VX_END_C

#define OpenPrinter OpenPrinterW
#define AddPrinter AddPrinterW
#define GetPrinter GetPrinterW
#define SetPrinter SetPrinterW
#define EnumPrinterDrivers EnumPrinterDriversW
#define DeletePrinterDriverEx DeletePrinterDriverExW
#define AddPrintProcessor AddPrintProcessorW
#define AddPrinterDriver AddPrinterDriverW
#define GetPrinterDriver GetPrinterDriverW
#define GetPrinterDriverDirectory GetPrinterDriverDirectoryW
#define DocumentProperties DocumentPropertiesW
#define StartDocPrinter StartDocPrinterW
typedef PRINTER_INFO_2W PRINTER_INFO_2;
typedef DRIVER_INFO_2W DRIVER_INFO_2;
typedef DRIVER_INFO_3W DRIVER_INFO_3;
typedef PRINTER_INFO_8W PRINTER_INFO_8;
typedef DOC_INFO_1W DOC_INFO_1;

#include <winspool_jobs.h>
#include <winspool_ports.h>
