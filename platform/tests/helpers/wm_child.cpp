// A second process for the window manager's cross-process tests: shows a
// top-level window of class "VxWmChild" with the property "Duplex" = 100,
// posts WM_APP+1..3 to the window of class "VxWmParent", answers a posted
// WM_APP+11 by posting WM_APP+12 to the window in its wParam, holds its
// thread on a posted WM_APP+13 until the event "VxWmChildGo" is set, and ends
// when its window is closed.
#include <windows.h>

namespace {
LRESULT CALLBACK ChildProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_DESTROY) PostQuitMessage(0);
  if (msg == WM_APP + 10) return static_cast<LRESULT>(wParam * 2);
  if (msg == WM_APP + 11) PostMessageW(reinterpret_cast<HWND>(wParam), WM_APP + 12, 0, 0);
  if (msg == WM_APP + 13) {
    HANDLE go = CreateEventW(nullptr, TRUE, FALSE, u"VxWmChildGo");
    WaitForSingleObject(go, INFINITE);
    CloseHandle(go);
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}
}  // namespace

int main() {
  WNDCLASSW wc{};
  wc.lpfnWndProc = ChildProc;
  wc.lpszClassName = u"VxWmChild";
  if (!RegisterClassW(&wc)) return 2;
  HWND h = CreateWindowExW(0, u"VxWmChild", u"Child window", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr,
                           nullptr, nullptr);
  if (!h) return 3;
  SetPropW(h, u"Duplex", reinterpret_cast<HANDLE>(static_cast<uintptr_t>(100)));
  HWND parent = FindWindowW(u"VxWmParent", nullptr);
  if (!parent) return 4;
  for (WPARAM i = 1; i <= 3; ++i) PostMessageW(parent, WM_APP + static_cast<UINT>(i), i, 0);
  MSG m;
  while (GetMessageW(&m, nullptr, 0, 0) > 0) {
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
  return 0;
}
