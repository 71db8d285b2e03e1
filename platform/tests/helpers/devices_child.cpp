// A second process for the device tests.
//   devices_child watch          shows a window of class "VxDevWatch" that counts
//                                WM_DEVICECHANGE; WM_APP+1 answers the count; ends on WM_CLOSE
//   devices_child leave80 PATH   writes a wireless-settings frame to the device and
//                                ends without reading its answer
#include <windows.h>

#include <string>

namespace {

LRESULT g_changes = 0;

LRESULT CALLBACK WatchProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_DEVICECHANGE && wParam == DBT_DEVNODES_CHANGED && lParam == 0) ++g_changes;
  if (msg == WM_APP + 1) return g_changes;
  if (msg == WM_DESTROY) PostQuitMessage(0);
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

int Watch() {
  WNDCLASSW wc{};
  wc.lpfnWndProc = WatchProc;
  wc.lpszClassName = u"VxDevWatch";
  if (!RegisterClassW(&wc)) return 2;
  if (!CreateWindowExW(0, u"VxDevWatch", u"watch", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr))
    return 3;
  MSG m;
  while (GetMessageW(&m, nullptr, 0, 0) > 0) DispatchMessageW(&m);
  return 0;
}

int Leave80(const char* path) {
  std::u16string wide;
  for (const char* p = path; *p; ++p) wide += static_cast<char16_t>(*p);
  HANDLE h = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return 4;
  std::string exit = "\x1B%-12345X";
  std::string block(16, '\0');
  block[1] = static_cast<char>(0xAC), block[2] = static_cast<char>(0xFF), block[3] = static_cast<char>(0x80);
  std::string frame = exit + "@PJL ENTER LANGUAGE=ACL\r\n" + block + std::string(208, 'w') + exit;
  DWORD n = 0;
  BOOL ok = WriteFile(h, frame.data(), static_cast<DWORD>(frame.size()), &n, nullptr);
  CloseHandle(h);
  return ok && n == frame.size() ? 0 : 5;
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "watch") return Watch();
  if (mode == "leave80" && argc > 2) return Leave80(argv[2]);
  return 1;
}
