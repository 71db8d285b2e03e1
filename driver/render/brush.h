// The driver's realization of pattern brushes and the pattern fill that
// uses it.
#pragma once

#include "pdev.h"

// What DrvRealizeBrush keeps with an engine brush. The pattern rows follow
// the fixed part, each row padded to a multiple of 4 bytes.
struct RealizedBrush {
  ULONG hatch;
  LONG patternWidth, patternHeight;
  ULONG patternFormat;
  ULONG patternFlags;
  LONG rowBytes;  // the pattern bitmap's own row length, without sign
  LONG cellWidth, cellHeight;
  BYTE pattern[1];
};
// The allocation is the pattern's bytes plus this fixed part.
constexpr ULONG kRealizedBrushFixedBytes = 8048;
static_assert(offsetof(RealizedBrush, pattern) < kRealizedBrushFixedBytes);
constexpr LONG kFillCell = 32;

// Bytes of one copied pattern row for a bitmap format; 0 for a format
// patterns do not come in.
ULONG PatternRowBytes(ULONG format);
// The pattern copy fast path of DrvBitBlt; true when it drew.
bool PatternBlt(SURFOBJ* bitmap, SURFOBJ* source, BRUSHOBJ* brush, CLIPOBJ* clip, const RECTL* rect, ROP4 rop4);
BOOL PatternFill(SURFOBJ* bitmap, const RECTL* rect, const RealizedBrush* brush);
