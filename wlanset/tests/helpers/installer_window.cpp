// The installer's main window as the wireless tool looks for it: a second
// program of the machine with a top-level window of the installer's class.
// Writes "ready" once the window exists, then "done <n>" on WM_CLOSE with
// the number of done messages (1051) it got.
#include <windows.h>

#include <string>

namespace {

int g_done = 0;

LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == 1051) {
    ++g_done;
    return 0;
  }
  if (message == WM_CLOSE) {
    DestroyWindow(hwnd);
    return 0;
  }
  if (message == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

void Put(const std::string& text) {
  DWORD done = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()), &done, nullptr);
}

}  // namespace

int main() {
  WNDCLASSW wc{};
  wc.lpfnWndProc = Procedure;
  wc.lpszClassName = u"TOPAZ6 SFP WNDCLASS_INS";
  if (!RegisterClassW(&wc)) return 2;
  HWND window = CreateWindowExW(0, wc.lpszClassName, u"installer", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr,
                                nullptr, nullptr);
  if (!window) return 3;
  Put("ready\n");
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  Put("done " + std::to_string(g_done) + "\n");
  return 0;
}
