// What the common dialogs share: their frame, how they run, and their error
// state (CommDlgExtendedError answers the reason the calling thread's last
// common dialog returned FALSE).
#include <commdlg.h>

#include "dlg_build.h"

namespace {
thread_local DWORD t_commDlgError = 0;
}

namespace plat::wm {

void SetCommDlgError(DWORD error) { t_commDlgError = error; }

DialogTemplate CommonDialogTemplate(short cx, short cy, std::u16string_view caption) {
  return CodeDialog(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 0, cx, cy, caption);
}

INT_PTR RunCommonDialog(const DialogTemplate& t, HWND owner, DLGPROC proc, LPARAM param) {
  INT_PTR r = RunModalDialog(GetModuleHandleW(nullptr), t, owner, proc, param);
  SetCommDlgError(r < 0 ? CDERR_DIALOGFAILURE : 0);
  return r;
}

}  // namespace plat::wm

extern "C" DWORD WINAPI CommDlgExtendedError(void) { return t_commDlgError; }
