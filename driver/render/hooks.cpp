// The hooked drawing calls. The driver draws almost nothing itself: each
// call resolves its PDEV and hands the call back to the engine on the
// locked 8-bit gray engine bitmap that lies over the page buffer, with the
// device surface replaced by that bitmap wherever it appears, and returns
// the engine's result. Stroke path, text out and bit-block transfer adjust
// their arguments or take a fast path first.
#include "brush.h"
#include "drv.h"

namespace {

// The PDEV of a transfer: the target's, or the source's when the target is
// a bitmap of the engine's own (a copy out of the device surface).
PDEV* PdevOfTransfer(SURFOBJ* target, SURFOBJ* source) {
  if ((!target || !target->dhpdev) && source && source->dhpdev) return PdevFromSurface(source);
  return PdevFromSurface(target);
}

// The engine bitmap in place of this PDEV's device surface; any other
// surface as it is.
SURFOBJ* EngineSide(PDEV* pdev, SURFOBJ* so) {
  if (so && so->iType == STYPE_DEVICE && so->dhsurf == reinterpret_cast<DHSURF>(pdev)) return pdev->lockedBitmap;
  return so;
}

}  // namespace

VX_EXTERN_C BOOL WINAPI DrvLineTo(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, LONG x1, LONG y1, LONG x2, LONG y2,
                                  RECTL* prclBounds, MIX mix) {
  PDEV* pdev = PdevFromSurface(pso);
  if (!pdev) return FALSE;
  return EngLineTo(pdev->lockedBitmap, pco, pbo, x1, y1, x2, y2, prclBounds, mix);
}

// A stroke whose clip is one rectangle ending exactly at the path's right
// or bottom edge would lose the pixels drawn on that edge: the clip is
// widened by one pixel there.
VX_EXTERN_C BOOL WINAPI DrvStrokePath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo,
                                      POINTL* pptlBrushOrg, LINEATTRS* plineattrs, MIX mix) {
  PDEV* pdev = PdevFromSurface(pso);
  if (!pdev) return FALSE;
  if (pco && ppo && pco->iDComplexity == DC_RECT) {
    RECTFX fx;
    PATHOBJ_vGetBounds(ppo, &fx);
    RECTL path = {fx.xLeft >> 4, fx.yTop >> 4, fx.xRight >> 4, fx.yBottom >> 4};
    if (path.left < 0) path.left = 0;
    if (path.top < 0) path.top = 0;
    const RECTL& clip = pco->rclBounds;
    const bool right = clip.right == path.right;
    const bool bottom = clip.bottom == path.bottom;
    if (clip.left == path.left && clip.top == path.top && (right || bottom)) {
      if (CLIPOBJ* wide = EngCreateClip()) {
        wide->rclBounds = clip;
        if (right) ++wide->rclBounds.right;
        if (bottom) ++wide->rclBounds.bottom;
        wide->iDComplexity = DC_RECT;
        wide->iFComplexity = FC_RECT;
        BOOL ok = EngStrokePath(pdev->lockedBitmap, ppo, wide, pxo, pbo, pptlBrushOrg, plineattrs, mix);
        EngDeleteClip(wide);
        return ok;
      }
    }
  }
  return EngStrokePath(pdev->lockedBitmap, ppo, pco, pxo, pbo, pptlBrushOrg, plineattrs, mix);
}

VX_EXTERN_C BOOL WINAPI DrvStrokeAndFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo,
                                             BRUSHOBJ* pboStroke, LINEATTRS* plineattrs, BRUSHOBJ* pboFill,
                                             POINTL* pptlBrushOrg, MIX mixFill, FLONG flOptions) {
  PDEV* pdev = PdevFromSurface(pso);
  if (!pdev) return FALSE;
  return EngStrokeAndFillPath(pdev->lockedBitmap, ppo, pco, pxo, pboStroke, plineattrs, pboFill, pptlBrushOrg,
                              mixFill, flOptions);
}

VX_EXTERN_C BOOL WINAPI DrvFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg,
                                    MIX mix, FLONG flOptions) {
  PDEV* pdev = PdevFromSurface(pso);
  if (!pdev) return FALSE;
  return EngFillPath(pdev->lockedBitmap, ppo, pco, pbo, pptlBrushOrg, mix, flOptions);
}

// The engine halftones solid colours itself.
VX_EXTERN_C ULONG WINAPI DrvDitherColor(DHPDEV, ULONG, ULONG, ULONG*) { return DCR_HALFTONE; }

// A pattern copy into a plainly clipped rectangle is filled from the
// driver's realized brush; everything else goes to the engine.
VX_EXTERN_C BOOL WINAPI DrvBitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                                  RECTL* prclTrg, POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo,
                                  POINTL* pptlBrush, ROP4 rop4) {
  PDEV* pdev = PdevOfTransfer(psoTrg, psoSrc);
  if (!pdev) return FALSE;
  SURFOBJ* target = EngineSide(pdev, psoTrg);
  SURFOBJ* source = EngineSide(pdev, psoSrc);
  if (PatternBlt(target, source, pbo, pco, prclTrg, rop4)) return TRUE;
  return EngBitBlt(target, source, EngineSide(pdev, psoMask), pco, pxlo, prclTrg, pptlSrc, pptlMask, pbo, pptlBrush,
                   rop4);
}

VX_EXTERN_C BOOL WINAPI DrvStretchBlt(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                                      XLATEOBJ* pxlo, COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest,
                                      RECTL* prclSrc, POINTL* pptlMask, ULONG iMode) {
  PDEV* pdev = PdevOfTransfer(psoDest, psoSrc);
  if (!pdev) return FALSE;
  return EngStretchBlt(EngineSide(pdev, psoDest), EngineSide(pdev, psoSrc), EngineSide(pdev, psoMask), pco, pxlo,
                       pca, pptlHTOrg, prclDest, prclSrc, pptlMask, iMode);
}

// Copies into the device surface, and out of it into a bitmap of the
// engine's, both on the engine bitmap.
VX_EXTERN_C BOOL WINAPI DrvCopyBits(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo,
                                    RECTL* prclDest, POINTL* pptlSrc) {
  PDEV* pdev = PdevOfTransfer(psoDest, psoSrc);
  if (!pdev) return FALSE;
  return EngCopyBits(EngineSide(pdev, psoDest), EngineSide(pdev, psoSrc), pco, pxlo, prclDest, pptlSrc);
}

VX_EXTERN_C BOOL WINAPI DrvPlgBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMsk, CLIPOBJ* pco, XLATEOBJ* pxlo,
                                  COLORADJUSTMENT* pca, POINTL* pptlBrushOrg, POINTFIX* pptfx, RECTL* prcl,
                                  POINTL* pptl, ULONG iMode) {
  PDEV* pdev = PdevOfTransfer(psoTrg, psoSrc);
  if (!pdev) return FALSE;
  return EngPlgBlt(EngineSide(pdev, psoTrg), EngineSide(pdev, psoSrc), EngineSide(pdev, psoMsk), pco, pxlo, pca,
                   pptlBrushOrg, pptfx, prcl, pptl, iMode);
}

VX_EXTERN_C BOOL WINAPI DrvAlphaBlend(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo,
                                      RECTL* prclDest, RECTL* prclSrc, BLENDOBJ* pBlendObj) {
  PDEV* pdev = PdevOfTransfer(psoDest, psoSrc);
  if (!pdev) return FALSE;
  return EngAlphaBlend(EngineSide(pdev, psoDest), EngineSide(pdev, psoSrc), pco, pxlo, prclDest, prclSrc,
                       pBlendObj);
}

VX_EXTERN_C BOOL WINAPI DrvGradientFill(SURFOBJ* psoDest, CLIPOBJ* pco, XLATEOBJ* pxlo, TRIVERTEX* pVertex,
                                        ULONG nVertex, PVOID pMesh, ULONG nMesh, RECTL* prclExtents,
                                        POINTL* pptlDitherOrg, ULONG ulMode) {
  PDEV* pdev = PdevFromSurface(psoDest);
  if (!pdev) return FALSE;
  return EngGradientFill(pdev->lockedBitmap, pco, pxlo, pVertex, nVertex, pMesh, nMesh, prclExtents, pptlDitherOrg,
                         ulMode);
}

VX_EXTERN_C BOOL WINAPI DrvTransparentBlt(SURFOBJ* psoDst, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo,
                                          RECTL* prclDst, RECTL* prclSrc, ULONG iTransColor, ULONG ulReserved) {
  PDEV* pdev = PdevOfTransfer(psoDst, psoSrc);
  if (!pdev) return FALSE;
  return EngTransparentBlt(EngineSide(pdev, psoDst), EngineSide(pdev, psoSrc), pco, pxlo, prclDst, prclSrc,
                           iTransColor, ulReserved);
}

VX_EXTERN_C BOOL WINAPI DrvPaint(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, MIX mix) {
  PDEV* pdev = PdevFromSurface(pso);
  if (!pdev) return FALSE;
  return EngPaint(pdev->lockedBitmap, pco, pbo, pptlBrushOrg, mix);
}

// Glyphs come as bitmaps.
VX_EXTERN_C ULONG WINAPI DrvGetGlyphMode(DHPDEV, FONTOBJ*) { return FO_GLYPHBITS; }

// The engine draws the text as the font's plain face: simulated bold and
// the double-byte flag are cleared first.
VX_EXTERN_C BOOL WINAPI DrvTextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra,
                                   RECTL* prclOpaque, BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg,
                                   MIX mix) {
  PDEV* pdev = PdevFromSurface(pso);
  if (!pdev) return FALSE;
  if (pfo) pfo->flFontType &= ~(FO_SIM_BOLD | FO_DBCS_FONT);
  return EngTextOut(pdev->lockedBitmap, pstro, pfo, pco, prclExtra, prclOpaque, pboFore, pboOpaque, pptlOrg, mix);
}
