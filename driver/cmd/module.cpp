// The module's entry point, shared by both command modules.
#include <windows.h>

#include "output.h"

namespace {
HMODULE g_module = nullptr;
}

// The loader calls it on attach and detach; the module keeps its own handle
// and needs nothing else set up. The page blocks it keeps go at detach.
VXAPI BOOL WINAPI DllEntryPoint(HMODULE module, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) g_module = module;
  if (reason == DLL_PROCESS_DETACH) ReleasePageBlocks();
  return TRUE;
}

// The loader of this system calls the entry point under this name.
VXAPI BOOL WINAPI DllMain(HMODULE module, DWORD reason, LPVOID reserved) {
  return DllEntryPoint(module, reason, reserved);
}
