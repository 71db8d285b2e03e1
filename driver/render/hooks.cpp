// The hooked drawing calls. Until the drawing is handed back to the engine's
// own drawing services, each call resolves its PDEV and reports that it drew
// nothing (FALSE); the two constant answers are final.
#include "drv.h"

namespace {

BOOL NotDrawn(SURFOBJ* pso) {
  if (!PdevFromSurface(pso)) return FALSE;
  SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
  return FALSE;
}

}  // namespace

VX_EXTERN_C BOOL WINAPI DrvLineTo(SURFOBJ* pso, CLIPOBJ*, BRUSHOBJ*, LONG, LONG, LONG, LONG, RECTL*, MIX) {
  return NotDrawn(pso);
}
VX_EXTERN_C BOOL WINAPI DrvStrokePath(SURFOBJ* pso, PATHOBJ*, CLIPOBJ*, XFORMOBJ*, BRUSHOBJ*, POINTL*, LINEATTRS*,
                                      MIX) {
  return NotDrawn(pso);
}
VX_EXTERN_C BOOL WINAPI DrvStrokeAndFillPath(SURFOBJ* pso, PATHOBJ*, CLIPOBJ*, XFORMOBJ*, BRUSHOBJ*, LINEATTRS*,
                                             BRUSHOBJ*, POINTL*, MIX, FLONG) {
  return NotDrawn(pso);
}
VX_EXTERN_C BOOL WINAPI DrvFillPath(SURFOBJ* pso, PATHOBJ*, CLIPOBJ*, BRUSHOBJ*, POINTL*, MIX, FLONG) {
  return NotDrawn(pso);
}
VX_EXTERN_C BOOL WINAPI DrvRealizeBrush(BRUSHOBJ*, SURFOBJ* psoTarget, SURFOBJ*, SURFOBJ*, XLATEOBJ*, ULONG) {
  return NotDrawn(psoTarget);
}
// The engine halftones solid colours itself.
VX_EXTERN_C ULONG WINAPI DrvDitherColor(DHPDEV, ULONG, ULONG, ULONG*) { return DCR_HALFTONE; }
VX_EXTERN_C BOOL WINAPI DrvBitBlt(SURFOBJ* psoTrg, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*, POINTL*,
                                  BRUSHOBJ*, POINTL*, ROP4) {
  return NotDrawn(psoTrg);
}
VX_EXTERN_C BOOL WINAPI DrvStretchBlt(SURFOBJ* psoDest, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, COLORADJUSTMENT*,
                                      POINTL*, RECTL*, RECTL*, POINTL*, ULONG) {
  return NotDrawn(psoDest);
}
VX_EXTERN_C BOOL WINAPI DrvCopyBits(SURFOBJ* psoDest, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*) {
  return NotDrawn(psoDest);
}
VX_EXTERN_C BOOL WINAPI DrvPlgBlt(SURFOBJ* psoTrg, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, COLORADJUSTMENT*, POINTL*,
                                  POINTFIX*, RECTL*, POINTL*, ULONG) {
  return NotDrawn(psoTrg);
}
VX_EXTERN_C BOOL WINAPI DrvAlphaBlend(SURFOBJ* psoDest, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, RECTL*, BLENDOBJ*) {
  return NotDrawn(psoDest);
}
VX_EXTERN_C BOOL WINAPI DrvGradientFill(SURFOBJ* psoDest, CLIPOBJ*, XLATEOBJ*, TRIVERTEX*, ULONG, PVOID, ULONG,
                                        RECTL*, POINTL*, ULONG) {
  return NotDrawn(psoDest);
}
VX_EXTERN_C BOOL WINAPI DrvTransparentBlt(SURFOBJ* psoDst, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, RECTL*, ULONG,
                                          ULONG) {
  return NotDrawn(psoDst);
}
VX_EXTERN_C BOOL WINAPI DrvPaint(SURFOBJ* pso, CLIPOBJ*, BRUSHOBJ*, POINTL*, MIX) { return NotDrawn(pso); }
// Glyphs come as bitmaps.
VX_EXTERN_C ULONG WINAPI DrvGetGlyphMode(DHPDEV, FONTOBJ*) { return FO_GLYPHBITS; }
VX_EXTERN_C BOOL WINAPI DrvTextOut(SURFOBJ* pso, STROBJ*, FONTOBJ*, CLIPOBJ*, RECTL*, RECTL*, BRUSHOBJ*, BRUSHOBJ*,
                                   POINTL*, MIX) {
  return NotDrawn(pso);
}
