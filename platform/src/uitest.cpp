/*
 * Supplies a ModalIdle that ignores its window and always reports false.
 */
#include "wm_window.h"
namespace plat::wm {
bool ModalIdle(HWND) { return false; }
}
