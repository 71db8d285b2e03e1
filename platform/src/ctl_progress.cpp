/*
 * Hands progress bar messages to the default window procedure, and holds the two common-control
 * entry points, which both register the system window classes.
 */
#include "wm_window.h"

namespace plat::wm {
LRESULT CALLBACK ProgressProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) { return DefWindowProcW(hwnd, msg, wParam, lParam); }
}  // namespace plat::wm
extern "C" BOOL WINAPI InitCommonControlsEx(const INITCOMMONCONTROLSEX* init) {
  if (!init || init->dwSize != sizeof(INITCOMMONCONTROLSEX)) return FALSE;
  plat::wm::RegisterSystemClasses();
  return TRUE;
}
extern "C" void WINAPI InitCommonControls(void) { plat::wm::RegisterSystemClasses(); }
