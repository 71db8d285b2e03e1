// Property sheets and their pages: the page record a page provider fills,
// the page callback, the PSN_ notifications a sheet sends its pages and the
// PSM_ messages pages send their sheet.
#pragma once

#include <win/base.h>
#include <win/user.h>

#include <cstddef>

// Declares the data exchanged between page providers, a property sheet and its pages. A provider
// fills a page record and either turns it into a handle with CreatePropertySheetPageW or leaves it
// in an array, and a sheet header points at the handles or the array for PropertySheetW. While the
// sheet runs, it talks to its pages through PSN_ codes carried by WM_NOTIFY, and pages answer or
// make requests with PSM_ messages. The helper macros mix sent and posted messages, so some
// requests have finished on return and others are still queued.
struct _PROPSHEETPAGEW;
typedef int(CALLBACK* PFNPROPSHEETCALLBACK)(HWND sheet, UINT msg, LPARAM lParam);
// The callback needs the page type before its definition, because the record itself holds a
// pointer of this callback type.
typedef UINT(CALLBACK* LPFNPSPCALLBACKW)(HWND hwnd, UINT msg, struct _PROPSHEETPAGEW* page);

typedef struct _PROPSHEETPAGEW {
  DWORD dwSize;
  DWORD dwFlags;
  HINSTANCE hInstance;
  // The flags choose the member: pResource with PSP_DLGINDIRECT, otherwise pszTemplate.
  union {
    LPCWSTR pszTemplate;
    LPCDLGTEMPLATEW pResource;
  };
  union {
    HICON hIcon;
    LPCWSTR pszIcon;
  };
  LPCWSTR pszTitle;
  DLGPROC pfnDlgProc;
  LPARAM lParam;
  LPFNPSPCALLBACKW pfnCallback;
  UINT* pcRefParent;
  LPCWSTR pszHeaderTitle;
  LPCWSTR pszHeaderSubTitle;
  HANDLE hActCtx;
  union {
    HBITMAP hbmHeader;
    LPCWSTR pszbmHeader;
  };
} PROPSHEETPAGEW, *LPPROPSHEETPAGEW;
typedef const PROPSHEETPAGEW* LPCPROPSHEETPAGEW;
// Two DWORDs and twelve pointer-sized fields: 8 + 12 * 8 = 104, or 8 + 12 * 4 = 56. A field added
// or reordered here would break callers that fill the record by its binary layout.
static_assert(sizeof(PROPSHEETPAGEW) == (sizeof(void*) == 8 ? 104 : 56), "the page record is 104 bytes (56 in 32-bit builds)");
static_assert(offsetof(PROPSHEETPAGEW, lParam) == 8 + 5 * sizeof(void*), "lParam follows the dialog procedure");
// The first form of the record ends after pcRefParent.
#define PROPSHEETPAGEW_V1_SIZE (offsetof(PROPSHEETPAGEW, pcRefParent) + sizeof(UINT*))

#define PSP_DEFAULT 0x00000000u
#define PSP_DLGINDIRECT 0x00000001u
#define PSP_USEHICON 0x00000002u
#define PSP_USEICONID 0x00000004u
#define PSP_USETITLE 0x00000008u
#define PSP_RTLREADING 0x00000010u
#define PSP_HASHELP 0x00000020u
#define PSP_USEREFPARENT 0x00000040u
#define PSP_USECALLBACK 0x00000080u
#define PSP_PREMATURE 0x00000400u
#define PSP_HIDEHEADER 0x00000800u
#define PSP_USEHEADERTITLE 0x00001000u
#define PSP_USEHEADERSUBTITLE 0x00002000u
#define PSP_USEFUSIONCONTEXT 0x00004000u

#define PSPCB_ADDREF 0
#define PSPCB_RELEASE 1
#define PSPCB_CREATE 2

// hdr has to stay first, since WM_NOTIFY's lParam is read both as an NMHDR pointer and as a
// pointer to this record.
typedef struct _PSHNOTIFY {
  NMHDR hdr;
  LPARAM lParam;
} PSHNOTIFY, *LPPSHNOTIFY;

// Unsigned arithmetic wraps on purpose to match the UINT code in NMHDR: PSN_APPLY is 0U - 202U, or
// 4294967094.
#define PSN_FIRST (0U - 200U)
#define PSN_SETACTIVE (PSN_FIRST - 0)
#define PSN_KILLACTIVE (PSN_FIRST - 1)
#define PSN_APPLY (PSN_FIRST - 2)
#define PSN_RESET (PSN_FIRST - 3)
#define PSN_HELP (PSN_FIRST - 5)
#define PSN_WIZBACK (PSN_FIRST - 6)
#define PSN_WIZNEXT (PSN_FIRST - 7)
#define PSN_WIZFINISH (PSN_FIRST - 8)
#define PSN_QUERYCANCEL (PSN_FIRST - 9)

// A page returns these through DWLP_MSGRESULT, not as the dialog procedure's plain return value.
#define PSNRET_NOERROR 0
#define PSNRET_INVALID 1
#define PSNRET_INVALID_NOCHANGEPAGE 2

#define PSM_SETCURSEL (WM_USER + 101)
#define PSM_REMOVEPAGE (WM_USER + 102)
#define PSM_ADDPAGE (WM_USER + 103)
#define PSM_CHANGED (WM_USER + 104)
#define PSM_RESTARTWINDOWS (WM_USER + 105)
#define PSM_REBOOTSYSTEM (WM_USER + 106)
#define PSM_CANCELTOCLOSE (WM_USER + 107)
#define PSM_QUERYSIBLINGS (WM_USER + 108)
#define PSM_UNCHANGED (WM_USER + 109)
#define PSM_APPLY (WM_USER + 110)
#define PSM_SETWIZBUTTONS (WM_USER + 112)
// PropSheet_PressButton posts this message, so the button's effect has not happened yet when the
// macro returns.
#define PSM_PRESSBUTTON (WM_USER + 113)
#define PSM_GETCURRENTPAGEHWND (WM_USER + 118)
#define PSM_SETTITLEW (WM_USER + 120)

#define PSBTN_BACK 0
#define PSBTN_NEXT 1
#define PSBTN_FINISH 2
#define PSBTN_OK 3
#define PSBTN_APPLYNOW 4
#define PSBTN_CANCEL 5
#define PSBTN_HELP 6

#define ID_PSRESTARTWINDOWS 0x2
// Contains the restart bit: 0x2 | 0x1 = 3. Testing only bit 0x2 therefore matches both results;
// compare the whole value to tell them apart.
#define ID_PSREBOOTSYSTEM (ID_PSRESTARTWINDOWS | 0x1)

typedef struct _PROPSHEETHEADERW {
  DWORD dwSize;
  DWORD dwFlags;
  HWND hwndParent;
  HINSTANCE hInstance;
  union {
    HICON hIcon;
    LPCWSTR pszIcon;
  };
  LPCWSTR pszCaption;
  UINT nPages;
  union {
    UINT nStartPage;
    LPCWSTR pStartPage;
  };
  // PSH_PROPSHEETPAGE selects ppsp, an array of nPages records; without it phpage is read as an
  // array of nPages handles.
  union {
    LPCPROPSHEETPAGEW ppsp;
    HPROPSHEETPAGE* phpage;
  };
  PFNPROPSHEETCALLBACK pfnCallback;
} PROPSHEETHEADERW, *LPPROPSHEETHEADERW;
typedef const PROPSHEETHEADERW* LPCPROPSHEETHEADERW;

#define PSH_DEFAULT 0x00000000u
#define PSH_PROPTITLE 0x00000001u
#define PSH_USEHICON 0x00000002u
#define PSH_USEICONID 0x00000004u
#define PSH_PROPSHEETPAGE 0x00000008u
#define PSH_NOAPPLYNOW 0x00000080u
#define PSH_HASHELP 0x00000200u
#define PSH_USECALLBACK 0x00000100u
#define PSH_MODELESS 0x00000400u

VX_BEGIN_C
VX_EXPORT HPROPSHEETPAGE WINAPI CreatePropertySheetPageW(LPCPROPSHEETPAGEW page);
// Only for a page that never reached a sheet; a sheet destroys the pages it was given.
VX_EXPORT BOOL WINAPI DestroyPropertySheetPage(HPROPSHEETPAGE page);
// Modal sheets only: 1 (or ID_PSREBOOTSYSTEM / ID_PSRESTARTWINDOWS) after
// OK, 0 after Cancel, -1 when the sheet cannot be made.
VX_EXPORT INT_PTR WINAPI PropertySheetW(LPCPROPSHEETHEADERW header);
VX_END_C

#define PropSheet_Changed(sheet, page) SendMessageW((sheet), PSM_CHANGED, (WPARAM)(page), 0)
#define PropSheet_UnChanged(sheet, page) SendMessageW((sheet), PSM_UNCHANGED, (WPARAM)(page), 0)
#define PropSheet_SetCurSel(sheet, hpage, index) SendMessageW((sheet), PSM_SETCURSEL, (WPARAM)(index), (LPARAM)(hpage))
#define PropSheet_GetCurrentPageHwnd(sheet) (HWND) SendMessageW((sheet), PSM_GETCURRENTPAGEHWND, 0, 0)
#define PropSheet_PressButton(sheet, button) PostMessageW((sheet), PSM_PRESSBUTTON, (WPARAM)(button), 0)
#define PropSheet_CancelToClose(sheet) PostMessageW((sheet), PSM_CANCELTOCLOSE, 0, 0)
#define PropSheet_RebootSystem(sheet) SendMessageW((sheet), PSM_REBOOTSYSTEM, 0, 0)
#define PropSheet_RestartWindows(sheet) SendMessageW((sheet), PSM_RESTARTWINDOWS, 0, 0)
#define PropSheet_Apply(sheet) SendMessageW((sheet), PSM_APPLY, 0, 0)
