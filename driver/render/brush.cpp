// Pattern brushes: DrvRealizeBrush keeps a copy of an 8-pixel-wide pattern
// with the engine's brush, and a pattern copy into a plainly clipped
// rectangle is filled from it here instead of by the engine.
#include "brush.h"

#include <cstdlib>
#include <cstring>

#include "drv.h"

ULONG PatternRowBytes(ULONG format) {
  ULONG bpp = 0;
  switch (format) {
    case BMF_1BPP: bpp = 1; break;
    case BMF_4BPP: bpp = 4; break;
    case BMF_8BPP: bpp = 8; break;
    case BMF_16BPP: bpp = 16; break;
    case BMF_24BPP: bpp = 24; break;
    case BMF_32BPP: bpp = 32; break;
    default: return 0;
  }
  // Eight pixels a row, rounded up to whole 32-bit words.
  const ULONG bits = 8 * bpp;
  return (bits + 31) / 32 * 4;
}

// The engine asks for the driver's form of a brush. Pattern brushes of
// 8-pixel-wide patterns are kept; hatch brushes are realized without their
// pattern, so the engine draws them.
VX_EXTERN_C BOOL WINAPI DrvRealizeBrush(BRUSHOBJ* pbo, SURFOBJ* psoTarget, SURFOBJ* psoPattern, SURFOBJ* psoMask,
                                        XLATEOBJ*, ULONG iHatch) {
  if (!PdevFromSurface(psoTarget)) return FALSE;
  if (!pbo || !psoPattern || psoMask || psoPattern->sizlBitmap.cx != 8 || psoPattern->sizlBitmap.cy <= 0)
    return FALSE;
  const ULONG rowBytes = PatternRowBytes(psoPattern->iBitmapFormat);
  const LONG height = psoPattern->sizlBitmap.cy;
  const LONG step = psoPattern->lDelta;
  const ULONG absStep = (ULONG)std::labs(step);
  // Each row of the copy is read from the pattern's own rows.
  if (!rowBytes || !psoPattern->pvScan0 || absStep < rowBytes || height > 4096) return FALSE;
  const ULONG patternBytes = rowBytes * (ULONG)height;
  auto* rb = static_cast<RealizedBrush*>(BRUSHOBJ_pvAllocRbrush(pbo, patternBytes + kRealizedBrushFixedBytes));
  if (!rb) return FALSE;
  // The engine's memory is not ours to assume zeroed: a hatch brush says
  // outright that it carries no pattern (size and format 0), so the fill
  // leaves it to the engine.
  rb->hatch = iHatch;
  rb->rowBytes = 0;
  rb->patternWidth = rb->patternHeight = 0;
  rb->patternFlags = 0;
  rb->patternFormat = 0;
  if (iHatch >= HS_DDI_MAX) {
    rb->rowBytes = (LONG)absStep;
    rb->patternWidth = psoPattern->sizlBitmap.cx;
    rb->patternHeight = height;
    rb->patternFlags = psoPattern->fjBitmap;
    rb->patternFormat = psoPattern->iBitmapFormat;
    const BYTE* rows = static_cast<const BYTE*>(psoPattern->pvScan0);
    if (step == (LONG)rowBytes) {
      memcpy(rb->pattern, rows, patternBytes);
    } else {
      for (LONG y = 0; y < height; ++y) memcpy(rb->pattern + (size_t)y * rowBytes, rows + (ptrdiff_t)y * step, rowBytes);
    }
  }
  rb->cellWidth = kFillCell;
  rb->cellHeight = kFillCell;
  return TRUE;
}

// Fills the rectangle from an 8 x 8 pattern of 1 or 8 bits per pixel,
// enlarged to the 32 x 32 fill cell and anchored at the rectangle's
// top-left corner. Only the part of the rectangle inside the bitmap is
// written.
BOOL PatternFill(SURFOBJ* bitmap, const RECTL* rect, const RealizedBrush* brush) {
  if (!bitmap || !rect || !brush || !bitmap->pvScan0 || bitmap->iBitmapFormat != BMF_8BPP) return FALSE;
  if (brush->patternWidth != 8 || brush->patternHeight != 8) return FALSE;
  if (brush->patternFormat != BMF_1BPP && brush->patternFormat != BMF_8BPP) return FALSE;
  BYTE gray[64];
  if (brush->patternFormat == BMF_1BPP) {
    const ULONG step = PatternRowBytes(BMF_1BPP);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) gray[y * 8 + x] = (brush->pattern[y * step] >> (7 - x)) & 1 ? 255 : 0;
  } else {
    memcpy(gray, brush->pattern, sizeof(gray));
  }
  BYTE cell[kFillCell * kFillCell];
  for (int y = 0; y < kFillCell; ++y)
    for (int x = 0; x < kFillCell; ++x) cell[y * kFillCell + x] = gray[(y / 4) * 8 + x / 4];

  const LONG left = rect->left, top = rect->top;
  const LONG x0 = left < 0 ? 0 : left, y0 = top < 0 ? 0 : top;
  const LONG x1 = rect->right > bitmap->sizlBitmap.cx ? bitmap->sizlBitmap.cx : rect->right;
  const LONG y1 = rect->bottom > bitmap->sizlBitmap.cy ? bitmap->sizlBitmap.cy : rect->bottom;
  for (LONG y = y0; y < y1; ++y) {
    BYTE* row = static_cast<BYTE*>(bitmap->pvScan0) + (ptrdiff_t)y * bitmap->lDelta;
    const BYTE* cellRow = cell + ((y - top) % kFillCell) * kFillCell;
    for (LONG x = x0; x < x1; ++x) row[x] = cellRow[(x - left) % kFillCell];
  }
  return TRUE;
}

bool PatternBlt(SURFOBJ* bitmap, SURFOBJ* source, BRUSHOBJ* brush, CLIPOBJ* clip, const RECTL* rect, ROP4 rop4) {
  if (source || !brush || !rect || brush->iSolidColor != BRUSHOBJ_NOT_SOLID) return false;
  auto* rb = static_cast<const RealizedBrush*>(brush->pvRbrush ? brush->pvRbrush : BRUSHOBJ_pvGetRbrush(brush));
  if (!rb || !clip || clip->iDComplexity != DC_TRIVIAL) return false;
  const RECTL& b = clip->rclBounds;
  if (b.left != rect->left || b.top != rect->top || b.right != rect->right || b.bottom != rect->bottom) return false;
  if (rop4 != ROP4_PATCOPY) return false;
  return PatternFill(bitmap, rect, rb) != FALSE;
}
