// "ZX5531B7pp.dll": the place of the package's print processor, which is not
// part of this system. The machine's spooler plays a job's RAW data to the
// port itself; the module only has to be where the installer registers it.
#include <windows.h>

VXAPI BOOL WINAPI EnumPrintProcessorDatatypesW(LPWSTR, LPWSTR, DWORD, LPBYTE, DWORD, LPDWORD needed, LPDWORD returned) {
  if (needed) *needed = 0;
  if (returned) *returned = 0;
  SetLastError(ERROR_NOT_SUPPORTED);
  return FALSE;
}
