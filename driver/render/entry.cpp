// The graphics DLL's exported entry: the DLL entry point, the driver enable
// call with the table of hooked driver functions, and the driver query.
#include "drv.h"

namespace {

HMODULE g_module = nullptr;

// Through void (*)(void), the one function type any other converts to cleanly.
#define DRV(index, fn) {INDEX_##fn, reinterpret_cast<PFN>(reinterpret_cast<void (*)(void)>(&fn))}

const DRVFN kDriverFunctions[] = {
    DRV(8, DrvDisableDriver),   DRV(0, DrvEnablePDEV),       DRV(7, DrvResetPDEV),
    DRV(1, DrvCompletePDEV),    DRV(2, DrvDisablePDEV),      DRV(3, DrvEnableSurface),
    DRV(4, DrvDisableSurface),  DRV(31, DrvLineTo),          DRV(14, DrvStrokePath),
    DRV(16, DrvStrokeAndFillPath), DRV(15, DrvFillPath),     DRV(12, DrvRealizeBrush),
    DRV(13, DrvDitherColor),    DRV(18, DrvBitBlt),          DRV(20, DrvStretchBlt),
    DRV(19, DrvCopyBits),       DRV(70, DrvPlgBlt),          DRV(71, DrvAlphaBlend),
    DRV(68, DrvGradientFill),   DRV(74, DrvTransparentBlt),  DRV(17, DrvPaint),
    DRV(37, DrvGetGlyphMode),   DRV(23, DrvTextOut),         DRV(32, DrvSendPage),
    DRV(33, DrvStartPage),      DRV(35, DrvStartDoc),        DRV(34, DrvEndDoc),
    DRV(57, DrvStartBanding),   DRV(58, DrvNextBand),        DRV(75, DrvQueryPerBandInfo),
    DRV(24, DrvEscape),
};
static_assert(sizeof(kDriverFunctions) / sizeof(kDriverFunctions[0]) == 31);

constexpr ULONG kDriverVersion = 0x20000;

}  // namespace

// Keeps the module handle on process attach.
VXAPI BOOL WINAPI DllEntryPoint(HMODULE module, DWORD reason, LPVOID) {
  if (reason == 1 /* process attach */) g_module = module;
  return TRUE;
}

// Called once per load: hands the engine the driver's version and its table
// of hooked functions. Fails for an engine older than this interface or a
// buffer too small for the enable data.
VXAPI BOOL WINAPI DrvEnableDriver(ULONG iEngineVersion, ULONG cj, DRVENABLEDATA* pded) {
  if (iEngineVersion < kDriverVersion) {
    SetLastError(ERROR_BAD_DRIVER_LEVEL);
    return FALSE;
  }
  if (cj < sizeof(DRVENABLEDATA) || !pded) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  pded->iDriverVersion = kDriverVersion;
  pded->c = sizeof(kDriverFunctions) / sizeof(kDriverFunctions[0]);
  pded->pdrvfn = const_cast<DRVFN*>(kDriverFunctions);
  return TRUE;
}

// Nothing is held between enable and disable.
VXAPI VOID WINAPI DrvDisableDriver() {}

// Answers that the driver runs in user mode.
VXAPI BOOL WINAPI DrvQueryDriverInfo(DWORD dwMode, PVOID pBuffer, DWORD cbBuf, PDWORD pcbNeeded) {
  if (dwMode != DRVQUERY_USERMODE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (pcbNeeded) *pcbNeeded = sizeof(DWORD);
  if (!pBuffer || cbBuf < sizeof(DWORD)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  *static_cast<DWORD*>(pBuffer) = TRUE;
  return TRUE;
}

// The loader calls the module's entry under this name.
VXAPI BOOL WINAPI DllMain(HMODULE module, DWORD reason, LPVOID reserved) {
  return DllEntryPoint(module, reason, reserved);
}
