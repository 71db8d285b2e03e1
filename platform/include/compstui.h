// The Common Property Sheet UI: the protocol by which a printer driver's UI
// module adds its pages to the system's property sheet. The host calls the
// provider's PFNPROPSHEETUI with a reason; the provider calls back through
// pfnComPropSheet with a CPSFUNC_ function.
#pragma once

#include <prsht.h>

typedef LONG_PTR(CALLBACK* PFNCOMPROPSHEET)(HANDLE hComPropSheet, UINT function, LPARAM lParam1, LPARAM lParam2);

typedef struct _PROPSHEETUI_INFO {
  WORD cbSize;
  WORD Version;
  WORD Flags;
  WORD Reason;
  HANDLE hComPropSheet;
  PFNCOMPROPSHEET pfnComPropSheet;
  LPARAM lParamInit;
  ULONG_PTR UserData;
  ULONG_PTR Result;
} PROPSHEETUI_INFO, *PPROPSHEETUI_INFO;

typedef LONG(CALLBACK* PFNPROPSHEETUI)(PPROPSHEETUI_INFO info, LPARAM lParam);

#define PROPSHEETUI_INFO_VERSION 0x0100
#define PSUIINFO_UNICODE 0x0001

#define PROPSHEETUI_REASON_INIT 0
#define PROPSHEETUI_REASON_GET_INFO_HEADER 1
#define PROPSHEETUI_REASON_DESTROY 2
#define PROPSHEETUI_REASON_SET_RESULT 3
#define PROPSHEETUI_REASON_GET_ICON 4
#define PROPSHEETUI_REASON_BEFORE_INIT 5

typedef struct _PROPSHEETUI_INFO_HEADER {
  WORD cbSize;
  WORD Flags;
  LPWSTR pTitle;
  HWND hWndParent;
  HINSTANCE hInst;
  union {
    HICON hIcon;
    ULONG_PTR IconID;
  };
} PROPSHEETUI_INFO_HEADER, *PPROPSHEETUI_INFO_HEADER;

#define PSUIHDRF_OBSOLETE 0x0001
#define PSUIHDRF_NOAPPLYNOW 0x0002
#define PSUIHDRF_PROPTITLE 0x0004
#define PSUIHDRF_USEHICON 0x0008
#define PSUIHDRF_DEFTITLE 0x0010
#define PSUIHDRF_EXACT_PTITLE 0x0020

typedef struct _SETRESULT_INFO {
  WORD cbSize;
  WORD wReserved;
  HANDLE hSetResult;
  LRESULT Result;
} SETRESULT_INFO, *PSETRESULT_INFO;

#ifdef __cplusplus
// Four words, then pointer-sized fields on pointer bounds.
static_assert(sizeof(PROPSHEETUI_INFO) == 8 + 5 * sizeof(void*) && offsetof(PROPSHEETUI_INFO, hComPropSheet) == 8,
              "PROPSHEETUI_INFO layout");
static_assert(sizeof(PROPSHEETUI_INFO_HEADER) == 5 * sizeof(void*) &&
                  offsetof(PROPSHEETUI_INFO_HEADER, pTitle) == sizeof(void*),
              "PROPSHEETUI_INFO_HEADER layout");
static_assert(sizeof(SETRESULT_INFO) == 3 * sizeof(void*) && offsetof(SETRESULT_INFO, Result) == 2 * sizeof(void*),
              "SETRESULT_INFO layout");
#endif

#define CPSFUNC_ADD_HPROPSHEETPAGE 0
#define CPSFUNC_ADD_PROPSHEETPAGEW 1
#define CPSFUNC_ADD_PCOMPROPSHEETUIA 2
#define CPSFUNC_ADD_PCOMPROPSHEETUIW 3
#define CPSFUNC_ADD_PFNPROPSHEETUIA 4
#define CPSFUNC_ADD_PFNPROPSHEETUIW 5
#define CPSFUNC_DELETE_HCOMPROPSHEET 6
#define CPSFUNC_SET_HSTARTPAGE 7
#define CPSFUNC_GET_PAGECOUNT 8
#define CPSFUNC_SET_RESULT 9
#define CPSFUNC_GET_HPSUIPAGES 10
#define CPSFUNC_LOAD_CPSUI_STRINGA 11
#define CPSFUNC_LOAD_CPSUI_STRINGW 12
#define CPSFUNC_LOAD_CPSUI_ICON 13
#define CPSFUNC_GET_PFNPROPSHEETUI_ICON 14
#define CPSFUNC_ADD_PROPSHEETPAGEA 15

#define CPSUI_CANCEL 0
#define CPSUI_OK 1
#define CPSUI_RESTARTWINDOWS 2
#define CPSUI_REBOOTSYSTEM 3

#define ERR_CPSUI_GETLASTERROR (-1)

VX_BEGIN_C
// Runs a modal property sheet whose pages `provider` adds. Returns a value
// greater than 0 on success (with *result = CPSUI_OK, CPSUI_CANCEL, ...),
// ERR_CPSUI_GETLASTERROR when the sheet could not be made.
VX_EXPORT LONG WINAPI CommonPropertySheetUIW(HWND owner, PFNPROPSHEETUI provider, LPARAM lParam, LPDWORD result);
VX_END_C
