// A small module that the module tests copy into the machine root and load
// with LoadLibraryW: two exports and a DllMain that counts its calls.
#include <windows.h>

namespace {
int g_attached = 0;
HINSTANCE g_instance = nullptr;
}  // namespace

VXAPI BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    ++g_attached;
    g_instance = instance;
  }
  return TRUE;
}

VXAPI int TestModuleAdd(int a, int b) { return a + b; }

// How often DllMain saw the module attach, and the handle it was given.
VXAPI int TestModuleAttachCount(void) { return g_attached; }
VXAPI HINSTANCE TestModuleInstance(void) { return g_instance; }
