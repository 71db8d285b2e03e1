// The escapes the driver answers: the support query, the copy count (which
// the driver leaves to the devmode) and raw pass-through to the printer.
#include "drv.h"

#include <cstring>

VX_EXTERN_C ULONG WINAPI DrvEscape(SURFOBJ* pso, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG, PVOID) {
  PDEV* pdev = PdevFromSurface(pso);
  if (!pdev) return 0;
  switch (iEsc) {
    case QUERYESCSUPPORT: {
      if (cjIn != sizeof(DWORD) || !pvIn) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
      }
      DWORD queried;
      memcpy(&queried, pvIn, sizeof(queried));
      return (queried == QUERYESCSUPPORT || queried == SETCOPYCOUNT || queried == PASSTHROUGH) ? 1 : 0;
    }
    case SETCOPYCOUNT:
      return 0;
    case PASSTHROUGH: {
      if (!pvIn || cjIn < 3) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
      }
      const BYTE* in = static_cast<const BYTE*>(pvIn);
      const DWORD count = (DWORD)in[0] | ((DWORD)in[1] << 8);
      if (count == 0 || cjIn - 2 < count) {
        SetLastError(ERROR_INVALID_DATA);
        return 0;
      }
      DWORD written = 0;
      if (!WritePrinter(pdev->hPrinter, const_cast<BYTE*>(in + 2), count, &written) || written != count) return 0;
      return count;
    }
    default:
      SetLastError(ERROR_INVALID_FUNCTION);
      return 0;
  }
}
