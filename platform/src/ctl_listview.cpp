/*
 * Passes list view messages to the default window procedure and answers false to user ticks.
 */
#include "wm_window.h"

namespace plat::wm {
LRESULT CALLBACK ListViewProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) { return DefWindowProcW(hwnd, msg, wParam, lParam); }
}  // namespace plat::wm
namespace plat::wm {
bool ListViewUserTick(HWND, int) { return false; }
}  // namespace plat::wm
