// "ZX5531B7lm.dll": the place of the printer's language monitor, which is
// not part of this system. The spooler of the machine registers a monitor by
// its DLL's name and writes a job's bytes to the port itself, so the module
// only has to be there; its entry point offers no monitor.
#include <windows.h>

VXAPI PVOID WINAPI InitializePrintMonitor2(PVOID, PHANDLE monitor) {
  if (monitor) *monitor = nullptr;
  SetLastError(ERROR_NOT_SUPPORTED);
  return nullptr;
}
