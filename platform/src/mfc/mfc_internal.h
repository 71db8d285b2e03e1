// Shared state of the framework sources (mfc_*.cpp): the message being
// processed on this thread and the object a Create call is making.
#pragma once

#include <afxwin.h>

namespace afx_detail {

extern thread_local const MSG* t_current;
const MSG* CurrentMessage();

// While in scope, the next window this thread creates is attached to
// `wnd` and runs through its WindowProc from its first message on.
class CreatingScope {
 public:
  explicit CreatingScope(CWnd* wnd);
  ~CreatingScope();
  CreatingScope(const CreatingScope&) = delete;
  CreatingScope& operator=(const CreatingScope&) = delete;
};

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

// The application's message filter in the shape of a message loop's filter.
BOOL AfxLoopFilter(HWND, MSG* msg);

// The child window a parent's notification comes from, or null.
HWND NotifyingChild(UINT message, WPARAM wParam, LPARAM lParam, HWND parent);

}  // namespace afx_detail

namespace plat::wm {
// True (with the EndDialog value) once the dialog ended or is gone.
bool DialogEnded(HWND dialog, INT_PTR* result);
}  // namespace plat::wm
