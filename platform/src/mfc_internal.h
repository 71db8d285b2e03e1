// Shared state of the framework sources (mfc_*.cpp): the message being
// processed on this thread and the object a CreateEx call is making.
#pragma once

#include <afxwin.h>

#include <chrono>
#include <cstdint>

namespace afx_detail {

extern thread_local const MSG* t_current;
extern thread_local CWnd* t_creating;
const MSG* CurrentMessage();

// Makes a message the current one for Default() while it is processed.
class CurrentMessageScope {
 public:
  CurrentMessageScope(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  ~CurrentMessageScope();
  CurrentMessageScope(const CurrentMessageScope&) = delete;
  CurrentMessageScope& operator=(const CurrentMessageScope&) = delete;

 private:
  MSG msg_{};
  const MSG* previous_;
};

// The child window a parent's notification comes from, or null.
HWND NotifyingChild(UINT message, WPARAM wParam, LPARAM lParam, HWND parent);

}  // namespace afx_detail

namespace plat::wm {
// Modal-loop support of the window manager for the framework's own loops.
// True (with the EndDialog value) once the dialog ended or is gone.
bool DialogEnded(HWND dialog, INT_PTR* result);
// Times the idle waits of a modal loop.
struct ModalWatch {
  std::chrono::steady_clock::time_point wallStart;
  uint64_t machineStart = 0;
  void Reset();
};
// Waits for the next message; in test mode a loop that nothing feeds fails.
void ModalWait(HWND dialog, ModalWatch& watch);
// Runs the next test script entry of a modal loop; true when one ran.
bool ModalIdle(HWND dialog);
}  // namespace plat::wm
