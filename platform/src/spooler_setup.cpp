// Spooler calls the installer needs beyond the printing path.
#include <windows.h>
#include <winspool_setup.h>

#include <cstring>
#include <string>

VX_EXTERN_C BOOL WINAPI GetPrintProcessorDirectoryW(LPWSTR pName, LPWSTR pEnvironment, DWORD Level,
                                                    LPBYTE pPrintProcessorInfo, DWORD cbBuf, LPDWORD pcbNeeded) {
  if (pName && *pName) {
    SetLastError(ERROR_INVALID_NAME);
    return FALSE;
  }
  if (Level != 1) {
    SetLastError(ERROR_INVALID_LEVEL);
    return FALSE;
  }
  std::u16string env = pEnvironment ? pEnvironment : u"";
  std::u16string dir = u"C:\\Windows\\System32\\spool\\prtprocs\\";
  if (env.empty() || env == u"Windows x64")
    dir += u"x64";
  else if (env == u"Windows NT x86")
    dir += u"W32X86";
  else {
    SetLastError(ERROR_INVALID_ENVIRONMENT);
    return FALSE;
  }
  DWORD needed = static_cast<DWORD>((dir.size() + 1) * sizeof(WCHAR));
  if (pcbNeeded) *pcbNeeded = needed;
  if (!pPrintProcessorInfo || cbBuf < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  memcpy(pPrintProcessorInfo, dir.c_str(), needed);
  return TRUE;
}
