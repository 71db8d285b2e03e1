// Finding and ending processes by the file name of their program.
#include "sysutil.h"

namespace {

// Calls `onMatch` with an open query handle of the first process whose first
// module has the base name `exeName` (any letter case). False when none.
template <class F>
bool FindProcessByName(LPCWSTR exeName, F onMatch) {
  DWORD ids[1024];
  DWORD bytes = 0;
  if (!EnumProcesses(ids, sizeof ids, &bytes)) return false;
  for (DWORD i = 0; i < bytes / sizeof(DWORD); ++i) {
    if (ids[i] == 0) continue;
    HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, ids[i]);
    if (!process) continue;
    HMODULE module = nullptr;
    DWORD needed = 0;
    WCHAR name[MAX_PATH] = {};
    bool match = EnumProcessModules(process, &module, sizeof module, &needed) &&
                 GetModuleBaseNameW(process, module, name, MAX_PATH) && _wcsicmp(name, exeName) == 0;
    CloseHandle(process);
    if (match) {
      onMatch(ids[i]);
      return true;
    }
  }
  return false;
}

}  // namespace

void KillProcessByName(LPCWSTR exeName) {
  FindProcessByName(exeName, [](DWORD id) {
    HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, id);
    if (!process) return;
    TerminateProcess(process, 0);  // a process that is already gone needs nothing more
    CloseHandle(process);
  });
}

int IsProcessRunning(LPCWSTR exeName) { return FindProcessByName(exeName, [](DWORD) {}) ? 0 : 3; }
