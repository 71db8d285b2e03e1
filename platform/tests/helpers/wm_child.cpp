// A second process for the window manager's cross-process tests: shows a
// top-level window of class "VxWmChild" with the property "Duplex" = 100,
// posts WM_APP+1..3 to the window of class "VxWmParent", answers a posted
// WM_APP+11 by posting WM_APP+12 to the window in its wParam, holds its
// thread on WM_APP+13 (posted or sent) until the event "VxWmChildGo" is set,
// posting WM_APP+19 to the "VxWmParent" window first, and ends when its
// window is closed.
// It counts the WM_APP+20 posted to it. A posted WM_APP+21 has it post
// WM_APP+22 to the "VxWmParent" window and then wait up to wParam ms of the
// machine's clock for a posted WM_APP+20: with MsgWaitForMultipleObjects
// (lParam 0), or by sleeping that long and looking once (lParam 1).
// Sent to it: WM_APP+14 sleeps wParam ms of the machine's clock and answers 7;
// WM_APP+15 answers how many WM_APP+14 (wParam 0), WM_SHOWWINDOW (wParam 1) or
// WM_APP+20 (wParam 2) it had, or whether the last wait of WM_APP+21 had its
// post (wParam 3: 1, 0 when its time ran out, -1 before any); WM_APP+16 sends WM_APP+50 with its wParam to the "VxWmParent" window
// and answers what that gave; WM_APP+17 has each later WM_SHOWWINDOW sleep
// wParam ms and, when lParam is not 0, send WM_APP+50 with lParam likewise.
#include <windows.h>

namespace {
LRESULT g_sleeps = 0, g_shows = 0, g_posts = 0, g_awaited = -1;
DWORD g_showSleep = 0;
LPARAM g_showTell = 0;

LRESULT TellParent(WPARAM value) {
  HWND parent = FindWindowW(u"VxWmParent", nullptr);
  return parent ? SendMessageW(parent, WM_APP + 50, value, 0) : -1;
}

// Waits up to `ms` of the machine's clock for a posted WM_APP+20.
bool AwaitPost(DWORD ms, bool sleepFirst) {
  MSG m;
  if (sleepFirst) {
    Sleep(ms);
    return PeekMessageW(&m, nullptr, WM_APP + 20, WM_APP + 20, PM_REMOVE) != FALSE;
  }
  const ULONGLONG until = GetTickCount64() + ms;
  for (;;) {
    if (PeekMessageW(&m, nullptr, WM_APP + 20, WM_APP + 20, PM_REMOVE)) return true;
    const ULONGLONG now = GetTickCount64();
    if (now >= until) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(until - now), QS_POSTMESSAGE);
  }
}

LRESULT CALLBACK ChildProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_DESTROY) PostQuitMessage(0);
  if (msg == WM_APP + 10) return static_cast<LRESULT>(wParam * 2);
  if (msg == WM_APP + 11) PostMessageW(reinterpret_cast<HWND>(wParam), WM_APP + 12, 0, 0);
  if (msg == WM_APP + 13) {
    if (HWND parent = FindWindowW(u"VxWmParent", nullptr)) PostMessageW(parent, WM_APP + 19, 0, 0);
    HANDLE go = CreateEventW(nullptr, TRUE, FALSE, u"VxWmChildGo");
    WaitForSingleObject(go, INFINITE);
    CloseHandle(go);
  }
  if (msg == WM_APP + 14) {
    ++g_sleeps;
    Sleep(static_cast<DWORD>(wParam));
    return 7;
  }
  if (msg == WM_APP + 15) return wParam == 3 ? g_awaited : wParam == 2 ? g_posts : wParam ? g_shows : g_sleeps;
  if (msg == WM_APP + 21) {
    if (HWND parent = FindWindowW(u"VxWmParent", nullptr)) PostMessageW(parent, WM_APP + 22, 0, 0);
    g_awaited = AwaitPost(static_cast<DWORD>(wParam), lParam != 0) ? 1 : 0;
    if (g_awaited) ++g_posts;
  }
  if (msg == WM_APP + 20) ++g_posts;
  if (msg == WM_APP + 16) return TellParent(wParam);
  if (msg == WM_APP + 17) {
    g_showSleep = static_cast<DWORD>(wParam);
    g_showTell = lParam;
    return 0;
  }
  if (msg == WM_SHOWWINDOW) {
    ++g_shows;
    if (g_showSleep) Sleep(g_showSleep);
    if (g_showTell) TellParent(static_cast<WPARAM>(g_showTell));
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
