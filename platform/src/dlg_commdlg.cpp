// The common dialogs' own error state: CommDlgExtendedError answers the
// reason the calling thread's last common dialog returned FALSE.
#include <commdlg.h>

#include "dlg_build.h"

namespace {
thread_local DWORD t_commDlgError = 0;
}

namespace plat::wm {
void SetCommDlgError(DWORD error) { t_commDlgError = error; }
}  // namespace plat::wm

extern "C" DWORD WINAPI CommDlgExtendedError(void) { return t_commDlgError; }
