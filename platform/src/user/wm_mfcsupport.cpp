// What the framework needs of the window manager, and the modal loop both
// share: the per-thread stack of running loops (whose top says how a
// message is pre-translated), the one modal loop with its idle wait and
// test-mode guard, the creation hook through which an object attaches to
// the window it makes, and whether a dialog has ended (EndDialog called on
// it directly or through its object).
#include <plat/machine.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "mfc_internal.h"
#include "wm_window.h"

namespace plat::wm {
namespace {

thread_local std::vector<LoopFilter> t_loops;
thread_local CreateHook t_createHook = nullptr;

// Times the idle waits of a modal loop.
struct ModalWatch {
  std::chrono::steady_clock::time_point wallStart;
  uint64_t machineStart = 0;
  void Reset() {
    wallStart = std::chrono::steady_clock::now();
    machineStart = ClockNowMs();
  }
};

// Waits for the next message; in test mode a loop that nothing feeds fails.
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

}  // namespace

RunningLoop::RunningLoop(LoopFilter filter) { t_loops.push_back(filter); }
RunningLoop::~RunningLoop() { t_loops.pop_back(); }

bool CurrentLoopFilter(LoopFilter* out) {
  if (t_loops.empty()) return false;
  *out = t_loops.back();
  return true;
}

void RunModalMessageLoop(HWND dialog, LoopFilter filter, const std::function<bool()>& running) {
  RunningLoop loop(filter);
  ModalWatch watch;
  watch.Reset();
  while (running()) {
    MSG m;
    if (!PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      if (ModalIdle(dialog)) {
        watch.Reset();
        continue;
      }
      if (!running()) break;
      if (HWND owner = GetWindow(dialog, GW_OWNER))
        SendMessageW(owner, WM_ENTERIDLE, 0 /* MSGF_DIALOGBOX */, reinterpret_cast<LPARAM>(dialog));
      if (!running()) break;
      ModalWait(dialog, watch);
      continue;
    }
    if (m.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(m.wParam));  // for the loop outside this one
      break;
    }
    if (!filter(&m)) {
      TranslateMessage(&m);
      DispatchMessageW(&m);
    }
  }
}

void SetCreateHook(CreateHook hook) { t_createHook = hook; }

void RunCreateHook(HWND hwnd) {
  if (t_createHook) t_createHook(hwnd);
}

bool DialogEnded(HWND dialog, INT_PTR* result) {
  WindowRef w = Get(dialog);
  if (!w) return true;
  WmGuard g(WmLock());
  if (!w->dialog || !w->dialog->ended) return false;
  if (result) *result = w->dialog->result;
  return true;
}

}  // namespace plat::wm
