// Small helpers of the UI DLL's tests: whole-file reads and writes through
// the file API, and a driver name of a given length.
#pragma once

#include <windows.h>

#include <plat/machine.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>

inline std::string ReadWholeFile(const WCHAR* path) {
  HANDLE h = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return "<missing>";
  std::string out;
  char buf[4096];
  DWORD got = 0;
  while (ReadFile(h, buf, sizeof(buf), &got, nullptr) && got) out.append(buf, got);
  CloseHandle(h);
  return out;
}

inline bool WriteWholeFile(const WCHAR* path, const std::string& bytes) {
  HANDLE h = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  bool ok = bytes.empty() || (WriteFile(h, bytes.data(), (DWORD)bytes.size(), &written, nullptr) &&
                              written == bytes.size());
  CloseHandle(h);
  return ok;
}

// A deterministic byte source for the bounded mutation loops.
struct TestRandom {
  unsigned long long state;
  explicit TestRandom(unsigned long long seed) : state(seed * 0x9E3779B97F4A7C15ull + 1) {}
  unsigned Next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return (unsigned)(state >> 11);
  }
  unsigned Below(unsigned n) { return n ? Next() % n : 0; }
};

// Asks for the help of control `id` of `page`, as F1 or the context help
// button on the control does.
inline void AskControlHelp(HWND page, int id) {
  HELPINFO info{};
  info.cbSize = sizeof(info);
  info.iContextType = HELPINFO_WINDOW;
  info.iCtrlId = id;
  info.hItemHandle = GetDlgItem(page, id);
  SendMessageW(page, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
}

// The colour at the centre of control `id` of `page`, read through `dc`, a
// device context of the page.
inline COLORREF ControlCentrePixel(HWND page, HDC dc, int id) {
  RECT r;
  GetWindowRect(GetDlgItem(page, id), &r);
  MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(&r), 2);
  return GetPixel(dc, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

// Runs a program of the build on the test's machine; its output and exit code.
inline std::string RunProgram(const std::string& command, int* code) {
  std::string full = "VX_MACHINE_ROOT='" + plat::MachineRoot() + "' " + command + " 2>&1";
  std::string out;
  FILE* p = popen(full.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int status = pclose(p);
  *code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}
