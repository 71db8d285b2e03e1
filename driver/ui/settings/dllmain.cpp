// The DLL entry of the driver UI DLL: keeps the module handle, by which the
// DLL finds its folder and the resource DLLs beside it, and releases the
// process-wide state at detach.
#include <windows.h>

#include "page_framework.h"
#include "uicontext.h"

VX_EXTERN_C VX_EXPORT BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      SetUiModuleHandle(instance);
      break;
    case DLL_PROCESS_DETACH:
      ReleasePageActivationContext();
      ReleaseProcessUiState();
      break;
    default:
      break;
  }
  return TRUE;
}

// The DLL holds no objects that others could still use.
VX_EXTERN_C VX_EXPORT HRESULT WINAPI DllCanUnloadNow(void) { return S_OK; }
