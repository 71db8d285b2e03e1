// What the framework's own modal loops need of the window manager: whether
// a dialog has ended (EndDialog called on it directly or through its
// object) and the idle wait with the test-mode guard of a modal loop.
#include <plat/machine.h>

#include <cstdio>
#include <cstdlib>

#include "mfc_internal.h"
#include "wm_window.h"

namespace plat::wm {

bool DialogEnded(HWND dialog, INT_PTR* result) {
  WindowRef w = Get(dialog);
  if (!w) return true;
  WmGuard g(WmLock());
  if (!w->dialog || !w->dialog->ended) return false;
  if (result) *result = w->dialog->result;
  return true;
}

void ModalWatch::Reset() {
  wallStart = std::chrono::steady_clock::now();
  machineStart = ClockNowMs();
}

void ModalWait(HWND dialog, ModalWatch& watch) {
  WaitForMessage(TestMode() ? 1000 : INFINITE);
  if (!TestMode() || HasPendingMessages()) {
    watch.Reset();
    return;
  }
  // A dialog that waits for a user no test script provides fails the test.
  bool longWall = std::chrono::steady_clock::now() - watch.wallStart > std::chrono::seconds(30);
  bool longMachine = ClockNowMs() - watch.machineStart > 600000;
  if (longWall || longMachine) {
    WCHAR title[256];
    GetWindowTextW(dialog, title, 256);
    fprintf(stderr, "modal dialog \"%s\" waits for input that no test script gives\n", Utf8(title).c_str());
    abort();
  }
}

}  // namespace plat::wm
