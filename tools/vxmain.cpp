// The main job of scripts/run until the print harness exists: starts the
// simulated machine and exercises its core once: a file in the user's
// templates folder, a registry value, a named mutex and the clock.
#include <windows.h>
#include <plat/machine.h>
#include <strsafe.h>

#include <cstdio>

// Goes through the machine's services in a fixed order and prints the results only at the end. A
// failure to find the folder, write the file or open the registry key ends the run with 1, while
// the mutex and clock results are only reported.
int main() {
  OutputDebugStringW(u"vxmain: machine started");

  WCHAR templates[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_TEMPLATES | CSIDL_FLAG_CREATE, nullptr, 0, templates))) {
    fprintf(stderr, "vxmain: no templates folder (error %u)\n", GetLastError());
    return 1;
  }
  WCHAR file[MAX_PATH] = {};
  StringCchPrintfW(file, MAX_PATH, u"%s\\vxmain.txt", templates);
  HANDLE h = CreateFileW(file, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    fprintf(stderr, "vxmain: cannot create %s (error %u)\n", plat::Utf8(file).c_str(), GetLastError());
    return 1;
  }
  const char text[] = "machine check\r\n";
  DWORD written = 0;
  // The - 1 leaves out the literal's NUL, so 15 bytes are written.
  BOOL ok = WriteFile(h, text, sizeof text - 1, &written, nullptr);
  CloseHandle(h);
  // The count is compared too, so a short write also counts as a failure.
  if (!ok || written != sizeof text - 1) {
    fprintf(stderr, "vxmain: write failed (error %u)\n", GetLastError());
    return 1;
  }

  HKEY key = nullptr;
  LONG rc = RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\VX\\vxmain", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr);
  if (rc != ERROR_SUCCESS) {
    fprintf(stderr, "vxmain: registry unavailable (error %d)\n", rc);
    return 1;
  }
  // Starting from 0 makes a missing value count as the first run: 0 becomes 1 below.
  DWORD runs = 0, size = sizeof runs;
  RegQueryValueExW(key, u"Runs", nullptr, nullptr, reinterpret_cast<BYTE*>(&runs), &size);  // absent on the first run
  ++runs;
  RegSetValueExW(key, u"Runs", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&runs), sizeof runs);
  RegCloseKey(key);

  HANDLE mutex = CreateMutexW(nullptr, TRUE, u"vxmain");
  // Read straight after CreateMutexW, before another call can replace the last error.
  const bool another = GetLastError() == ERROR_ALREADY_EXISTS;
  DWORD start = GetTickCount();
  Sleep(10);
  // Unsigned subtraction stays right when the tick count wraps: 5 - 0xFFFFFFFB gives 10.
  DWORD slept = GetTickCount() - start;
  if (mutex) {
    ReleaseMutex(mutex);
    CloseHandle(mutex);
  }

  printf("machine root: %s\n", plat::MachineRoot().c_str());
  printf("templates folder: %s\n", plat::Utf8(templates).c_str());
  printf("runs on this machine: %u%s\n", runs, another ? " (another copy is running)" : "");
  printf("clock: slept %u ms\n", slept);
  return 0;
}
