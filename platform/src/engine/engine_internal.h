// Shared pieces of the engine's drawing: pixel access to engine bitmaps,
// colour translation to gray, raster operations, clip rectangles, brush
// sampling and the record of calls.
#pragma once

#include <plat/engine.h>
#include <winddi.h>

#include <vector>

namespace plat::eng {

// Drops the driver table EngineBindDriver recorded for a device.
void ForgetDeviceDriver(HDEV hdev);

// Bits per pixel of an engine bitmap format (BMF_*), 0 for an unknown one.
ULONG BitsPerPixel(ULONG format);

// Pixel access to an engine bitmap.
struct Bits {
  BYTE* scan0 = nullptr;
  LONG delta = 0;
  LONG cx = 0, cy = 0;
  ULONG format = 0;

  BYTE* Row(LONG y) const { return scan0 + (ptrdiff_t)y * delta; }
};

// A surface the engine can draw on: an engine bitmap of 8, 24 or 32 bits
// per pixel. A device surface has no bits here, so drawing on it fails
// (ERROR_INVALID_PARAMETER).
bool DrawTarget(SURFOBJ* so, Bits* out);
// A surface the engine can read: an engine bitmap of 1, 4, 8, 16, 24 or 32
// bits per pixel.
bool ReadSource(SURFOBJ* so, Bits* out);

// The stored value of a pixel: a palette index up to 8 bits per pixel,
// 0x00RRGGBB above.
ULONG RawPixel(const Bits& b, LONG x, LONG y);
// A stored value as a gray level of the 8-bit gray palette.
BYTE GrayOf(const XLATEOBJ* xlo, ULONG format, ULONG raw);
BYTE Luma(ULONG rgb);
inline BYTE SourceGray(const Bits& b, const XLATEOBJ* xlo, LONG x, LONG y) {
  return GrayOf(xlo, b.format, RawPixel(b, x, y));
}
BYTE GetGray(const Bits& b, LONG x, LONG y);
void PutGray(const Bits& b, LONG x, LONG y, BYTE v);

// Ternary raster operation on 8-bit values: bit i of the code is the
// result for pattern, source and destination bits (P<<2 | S<<1 | D) = i.
BYTE Rop3(BYTE rop, BYTE p, BYTE s, BYTE d);
bool RopUsesSource(BYTE rop);
bool RopUsesPattern(BYTE rop);
// The foreground binary operation of a mix as a ternary one.
BYTE Rop3FromMix(MIX mix);

// Rectangles.
RECTL Intersect(const RECTL& a, const RECTL& b);
inline bool IsEmpty(const RECTL& r) { return r.left >= r.right || r.top >= r.bottom; }
RECTL Ordered(const RECTL& r);

// The parts of `area` (already inside the target) that a clip leaves to
// draw: the area itself without a clip or with a trivial one. False (with
// ERROR_INVALID_PARAMETER) for a complex clip the engine did not make.
bool ClipRects(CLIPOBJ* pco, const RECTL& area, std::vector<RECTL>* out);

// What a brush paints at each pixel.
struct BrushSource {
  bool solid = true;
  BYTE color = 0;
  std::vector<BYTE> cells;  // w x h gray pattern
  LONG w = 0, h = 0;
  POINTL origin = {0, 0};

  BYTE At(LONG x, LONG y) const {
    if (solid) return color;
    LONG px = (x - origin.x) % w, py = (y - origin.y) % h;
    if (px < 0) px += w;
    if (py < 0) py += h;
    return cells[(size_t)py * w + px];
  }
};
// False (ERROR_INVALID_PARAMETER) for a missing brush or a pattern brush
// the engine did not make.
bool BrushPattern(BRUSHOBJ* pbo, const POINTL* origin, BrushSource* out);

// Fills [x0, x1) of row y inside the clip rectangles with the brush.
void FillSpan(const Bits& dst, LONG y, LONG x0, LONG x1, const std::vector<RECTL>& clip, const BrushSource& brush,
              BYTE rop3);
void FillRects(const Bits& dst, const std::vector<RECTL>& rects, const BrushSource& brush, BYTE rop3);
// One pixel, when it lies inside the clip rectangles.
void PlotClipped(const Bits& dst, LONG x, LONG y, const std::vector<RECTL>& clip, const BrushSource& brush,
                 BYTE rop3);

// The record of calls.
EngineCall BeginCall(const char* name, SURFOBJ* target, CLIPOBJ* pco);
BOOL EndCall(EngineCall& call, BOOL result);

}  // namespace plat::eng
