// The common dialogs: colour choice and the open-file dialog. Both are modal
// dialogs of the headless window manager with the control ids Windows'
// dialogs use (<dlgs.h>), so that a test script (plat::uitest::OnModalIdle)
// answers them as a user does: types into the fields and presses OK or Cancel.
#pragma once

#include <win/base.h>
#include <win/user.h>

#include <cstddef>

// ---- Extended errors (CommDlgExtendedError) ----------------------------------------------------
#define CDERR_DIALOGFAILURE 0xFFFFu
#define CDERR_STRUCTSIZE 0x0001u
#define CDERR_INITIALIZATION 0x0002u
#define FNERR_BUFFERTOOSMALL 0x3003u

// ---- ChooseColorW --------------------------------------------------------------------------
typedef UINT_PTR(CALLBACK* LPCCHOOKPROC)(HWND, UINT, WPARAM, LPARAM);

typedef struct tagCHOOSECOLORW {
  DWORD lStructSize;
  HWND hwndOwner;
  HWND hInstance;
  COLORREF rgbResult;       // in with CC_RGBINIT, out when the user confirms
  COLORREF* lpCustColors;   // 16 custom colours, updated when the user adds one
  DWORD Flags;
  LPARAM lCustData;
  LPCCHOOKPROC lpfnHook;
  LPCWSTR lpTemplateName;
} CHOOSECOLORW, *LPCHOOSECOLORW;

#define CC_RGBINIT 0x00000001u  // the dialog starts on rgbResult (else black)
#define CC_FULLOPEN 0x00000002u // the custom-colour part shows at once

// ---- GetOpenFileNameW -----------------------------------------------------------------------
typedef UINT_PTR(CALLBACK* LPOFNHOOKPROC)(HWND, UINT, WPARAM, LPARAM);

typedef struct tagOFNW {
  DWORD lStructSize;
  HWND hwndOwner;
  HINSTANCE hInstance;
  LPCWSTR lpstrFilter;  // pairs of description and pattern, each NUL-ended, a second NUL at the end
  LPWSTR lpstrCustomFilter;
  DWORD nMaxCustFilter;
  DWORD nFilterIndex;  // 1-based
  LPWSTR lpstrFile;    // in: the initial name; out: the full path chosen
  DWORD nMaxFile;
  LPWSTR lpstrFileTitle;
  DWORD nMaxFileTitle;
  LPCWSTR lpstrInitialDir;
  LPCWSTR lpstrTitle;
  DWORD Flags;
  WORD nFileOffset;
  WORD nFileExtension;
  LPCWSTR lpstrDefExt;
  LPARAM lCustData;
  LPOFNHOOKPROC lpfnHook;
  LPCWSTR lpTemplateName;
  void* pvReserved;
  DWORD dwReserved;
  DWORD FlagsEx;
} OPENFILENAMEW, *LPOPENFILENAMEW;
// The record without the last three members, as older callers pass it.
#define OPENFILENAME_SIZE_VERSION_400W offsetof(OPENFILENAMEW, pvReserved)

#define OFN_OVERWRITEPROMPT 0x00000002u  // save dialogs only
#define OFN_HIDEREADONLY 0x00000004u     // there is no read-only box to hide
#define OFN_NOCHANGEDIR 0x00000008u      // the current folder stays as it was
#define OFN_PATHMUSTEXIST 0x00000800u    // a name in a missing folder is refused with a warning box
#define OFN_NOLONGNAMES 0x00040000u      // the file system has no short names: no effect

VX_BEGIN_C
VX_EXPORT BOOL WINAPI ChooseColorW(LPCHOOSECOLORW cc);
VX_EXPORT BOOL WINAPI GetOpenFileNameW(LPOPENFILENAMEW ofn);
// The reason the last common dialog call of this thread returned FALSE
// (0 when the user cancelled).
VX_EXPORT DWORD WINAPI CommDlgExtendedError(void);
VX_END_C

#define ChooseColor ChooseColorW
#define GetOpenFileName GetOpenFileNameW
#define CHOOSECOLOR CHOOSECOLORW
#define OPENFILENAME OPENFILENAMEW
