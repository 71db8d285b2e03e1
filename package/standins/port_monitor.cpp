// "ZX5531B7tcp.dll": the place of the package's TCP/IP port monitor, which
// is not part of this system. The machine's spooler keeps the ports of a
// package monitor itself, by the monitor's name; the module only has to be in
// the system folder when the installer registers the monitor.
#include <windows.h>

VXAPI PVOID WINAPI InitializePrintMonitor2(PVOID, PHANDLE monitor) {
  if (monitor) *monitor = nullptr;
  SetLastError(ERROR_NOT_SUPPORTED);
  return nullptr;
}
