// The interface between the spooler (and applications' GDI) and a printer
// driver's user-interface DLL: the headers of the property-sheet entry
// points, the print query, the upgrade record, the device-capability,
// devmode-conversion, document-event and printer-event codes, and the print
// property collection the XPS document converter hands the driver.
#pragma once

#include <compstui.h>
#include <win/devmode.h>
#include <windows.h>

#include <cstddef>

// ---- Property sheets -------------------------------------------------------------------
typedef struct _DOCUMENTPROPERTYHEADER {
  WORD cbSize;
  WORD Reserved;
  HANDLE hPrinter;
  // The first two WORDs fill four bytes, so on 64-bit builds four bytes of padding precede
  // hPrinter; the asserts below count on that gap.
  LPWSTR pszPrinterName;
  PDEVMODEW pdmIn;
  PDEVMODEW pdmOut;
  DWORD cbOut;
  DWORD fMode;
} DOCUMENTPROPERTYHEADER, *PDOCUMENTPROPERTYHEADER;
// On 64-bit builds this is 4 bytes of WORDs, 4 of padding, four 8-byte pointers or handles and two
// DWORDs: 4 + 4 + 32 + 8 = 48. On 32-bit builds there is no padding: 4 + 16 + 8 = 28.
static_assert(sizeof(DOCUMENTPROPERTYHEADER) == (sizeof(void*) == 8 ? 48 : 28));
static_assert(offsetof(DOCUMENTPROPERTYHEADER, cbOut) == 4 + 4 * sizeof(void*) + (sizeof(void*) == 8 ? 4 : 0));

typedef struct _DEVICEPROPERTYHEADER {
  WORD cbSize;
  WORD Flags;
  HANDLE hPrinter;
  LPWSTR pszPrinterName;
} DEVICEPROPERTYHEADER, *PDEVICEPROPERTYHEADER;
// 4 + 4 of padding + 16 = 24 with 8-byte pointers, and 4 + 8 = 12 with 4-byte ones.
static_assert(sizeof(DEVICEPROPERTYHEADER) == (sizeof(void*) == 8 ? 24 : 12));

// This bit belongs in DEVICEPROPERTYHEADER.Flags, while DM_NOPERMISSION goes in fMode; the values
// differ, so one can't stand in for the other.
#define DPS_NOPERMISSION 0x0001
// fMode bit of a document-properties call by a user who may not change the printer.
#define DM_NOPERMISSION 0x0020

// ---- Print query -----------------------------------------------------------------------
typedef struct _DEVQUERYPRINT_INFO {
  WORD cbSize;
  WORD Level;
  HANDLE hPrinter;
  DEVMODEW* pDevMode;
  LPWSTR pszErrorStr;
  // Both counts are in characters, not bytes: a WCHAR buffer of 128 bytes is passed as 64.
  DWORD cchErrorStr;
  DWORD cchNeeded;
} DEVQUERYPRINT_INFO, *PDEVQUERYPRINT_INFO;
static_assert(sizeof(DEVQUERYPRINT_INFO) == (sizeof(void*) == 8 ? 40 : 24));
// The 8 is cbSize, Level and cchErrorStr together. With three 8-byte pointers and 4 bytes of
// padding, cchNeeded lands at 36; on 32-bit builds it lands at 20.
static_assert(offsetof(DEVQUERYPRINT_INFO, cchNeeded) == 8 + 3 * sizeof(void*) + (sizeof(void*) == 8 ? 4 : 0));

// ---- Upgrade ---------------------------------------------------------------------------
typedef struct _DRIVER_UPGRADE_INFO_1 {
  LPWSTR pPrinterName;
  LPWSTR pOldDriverDirectory;
} DRIVER_UPGRADE_INFO_1, *PDRIVER_UPGRADE_INFO_1;
static_assert(sizeof(DRIVER_UPGRADE_INFO_1) == 2 * sizeof(void*));

// ---- Device capabilities ---------------------------------------------------------------
#define DC_FIELDS 1
// These codes are plain indexes for the WORD argument of PFN_DrvDeviceCapabilities, not bits to
// combine: DC_PAPERS | DC_MINEXTENT would be 6, which is DC_BINS.
#define DC_PAPERS 2
#define DC_PAPERSIZE 3
#define DC_MINEXTENT 4
#define DC_MAXEXTENT 5
#define DC_BINS 6
#define DC_DUPLEX 7
#define DC_SIZE 8
#define DC_EXTRA 9
#define DC_VERSION 10
#define DC_DRIVER 11
#define DC_BINNAMES 12
#define DC_ENUMRESOLUTIONS 13
#define DC_FILEDEPENDENCIES 14
#define DC_TRUETYPE 15
#define DC_PAPERNAMES 16
#define DC_ORIENTATION 17
#define DC_COPIES 18
#define DC_BINADJUST 19
#define DC_EMF_COMPLIANT 20
#define DC_DATATYPE_PRODUCED 21
#define DC_COLLATE 22
#define DC_MANUFACTURER 23
#define DC_MODEL 24
#define DC_PERSONALITY 25
#define DC_PRINTRATE 26
#define DC_PRINTRATEUNIT 27
#define DC_PRINTERMEM 28
#define DC_MEDIAREADY 29
#define DC_STAPLE 30
#define DC_PRINTRATEPPM 31
#define DC_COLORDEVICE 32
#define DC_NUP 33
#define DC_MEDIATYPENAMES 34
#define DC_MEDIATYPES 35

// ---- Devmode conversion ----------------------------------------------------------------
#define CDM_CONVERT 0x01
// The conversion modes travel in the last DWORD of PFN_DrvConvertDevMode.
#define CDM_CONVERT351 0x02
#define CDM_DRIVER_DEFAULT 0x04

// ---- Document events -------------------------------------------------------------------
#define DOCUMENTEVENT_FIRST 1
#define DOCUMENTEVENT_CREATEDCPRE 1
#define DOCUMENTEVENT_CREATEDCPOST 2
#define DOCUMENTEVENT_RESETDCPRE 3
#define DOCUMENTEVENT_RESETDCPOST 4
#define DOCUMENTEVENT_STARTDOC 5
// STARTDOC and STARTDOCPRE are one value, as are ENDDOC and ENDDOCPRE below, so a switch that
// lists both names of a pair does not compile.
#define DOCUMENTEVENT_STARTDOCPRE 5
#define DOCUMENTEVENT_STARTPAGE 6
#define DOCUMENTEVENT_ENDPAGE 7
#define DOCUMENTEVENT_ENDDOC 8
#define DOCUMENTEVENT_ENDDOCPRE 8
#define DOCUMENTEVENT_ABORTDOC 9
#define DOCUMENTEVENT_DELETEDC 10
#define DOCUMENTEVENT_ESCAPE 11
// The two POST codes were numbered after ESCAPE, so numeric order is not the order of events:
// ENDDOCPOST (12) is below STARTDOCPOST (13).
#define DOCUMENTEVENT_ENDDOCPOST 12
#define DOCUMENTEVENT_STARTDOCPOST 13
#define DOCUMENTEVENT_QUERYFILTER 14
// One above the highest event, QUERYFILTER at 14, so as a range limit it is exclusive.
#define DOCUMENTEVENT_LAST 15

// Compare with the exact value: a plain non-zero test would take DOCUMENTEVENT_FAILURE (-1) for
// success.
#define DOCUMENTEVENT_SUCCESS 1
#define DOCUMENTEVENT_UNSUPPORTED 0
#define DOCUMENTEVENT_FAILURE (-1)

// ---- Printer events --------------------------------------------------------------------
#define PRINTER_EVENT_CONFIGURATION_CHANGE 0
// Event codes are sequential and start at 0, so zero is a real event and can't mean "none".
#define PRINTER_EVENT_ADD_CONNECTION 1
#define PRINTER_EVENT_DELETE_CONNECTION 2
#define PRINTER_EVENT_INITIALIZE 3
#define PRINTER_EVENT_DELETE 4
#define PRINTER_EVENT_CACHE_REFRESH 5
#define PRINTER_EVENT_CACHE_DELETE 6
#define PRINTER_EVENT_ATTRIBUTES_CHANGED 7

// A flag for the DWORD argument of PFN_DrvPrinterEvent, apart from the INT that holds the event
// code; its value equals PRINTER_EVENT_ADD_CONNECTION.
#define PRINTER_EVENT_FLAG_NO_UI 0x00000001

// ---- Print property collections --------------------------------------------------------
typedef enum {
  // Numbering starts at 1, so a zero-filled PrintPropertyValue carries no valid type. The rest
  // count up from here, which puts kPropertyTypeBuffer at 10; inserting an entry would shift the
  // later ones.
  kPropertyTypeString = 1,
  kPropertyTypeInt32,
  kPropertyTypeInt64,
  kPropertyTypeByte,
  kPropertyTypeTime,
  kPropertyTypeDevMode,
  kPropertyTypeSD,
  kPropertyTypeNotificationReply,
  kPropertyTypeNotificationOptions,
  kPropertyTypeBuffer
} EPrintPropertyType;

// A tagged union: ePropertyType must be read first, as it alone tells which member of value holds
// data.
typedef struct {
  EPrintPropertyType ePropertyType;
  union {
    BYTE propertyByte;
    PWSTR propertyString;
    LONG propertyInt32;
    LONGLONG propertyInt64;
    struct {
      DWORD cbBuf;
      LPVOID pBuf;
    } propertyBlob;
  } value;
} PrintPropertyValue;
// The 64-bit size is 4 + 4 of padding + a 16-byte blob. The 32-bit 16 needs LONGLONG aligned to 8
// (4 + 4 + 8); with 4-byte alignment the struct would shrink to 12 and the build would stop here.
static_assert(sizeof(PrintPropertyValue) == (sizeof(void*) == 8 ? 24 : 16));

typedef struct {
  WCHAR* propertyName;
  PrintPropertyValue propertyValue;
} PrintNamedProperty;

// The array has no end marker, so numberOfProperties is the only bound for a walk over it.
typedef struct {
  ULONG numberOfProperties;
  PrintNamedProperty* propertiesCollection;
} PrintPropertiesCollection;

// ---- The entry points a driver UI DLL exports ------------------------------------------
typedef LONG(WINAPI* PFN_DrvDocumentPropertySheets)(PPROPSHEETUI_INFO, LPARAM);
typedef LONG(WINAPI* PFN_DrvDevicePropertySheets)(PPROPSHEETUI_INFO, LPARAM);
// The PVOID output has no size argument, and its element type depends on the DC_ code in the WORD.
typedef DWORD(WINAPI* PFN_DrvDeviceCapabilities)(HANDLE, PWSTR, WORD, PVOID, PDEVMODEW);
typedef BOOL(WINAPI* PFN_DrvConvertDevMode)(LPWSTR, PDEVMODEW, PDEVMODEW, PLONG, DWORD);
typedef BOOL(WINAPI* PFN_DevQueryPrintEx)(PDEVQUERYPRINT_INFO);
// The INT takes a DOCUMENTEVENT_ code and the result is one of the three DOCUMENTEVENT_ outcomes.
// Each ULONG is the byte size of the buffer that follows it, input first and then output.
typedef INT(WINAPI* PFN_DrvDocumentEvent)(HANDLE, HDC, INT, ULONG, PVOID, ULONG, PVOID);
typedef BOOL(WINAPI* PFN_DrvPrinterEvent)(LPWSTR, INT, DWORD, LPARAM);
// The DWORD is the level that tells how to read the bytes; level 1 means DRIVER_UPGRADE_INFO_1.
typedef BOOL(WINAPI* PFN_DrvUpgradePrinter)(DWORD, LPBYTE);
typedef BOOL(WINAPI* PFN_DrvDriverEvent)(DWORD, DWORD, LPBYTE, LPARAM);
typedef HRESULT(WINAPI* PFN_MxdcGetPDEVAdjustment)(HANDLE, DWORD, PDEVMODEW, PVOID, PrintPropertiesCollection*);
