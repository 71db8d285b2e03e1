// The engine's block transfers and fills on engine bitmaps: bit-block
// transfer with raster operations, copy, stretch, parallelogram transfer,
// alpha blend, transparent transfer, gradient fill and paint, with colour
// translation of 1- to 32-bit sources to the 8-bit gray palette.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine_internal.h"

namespace plat::eng {

namespace {

// Draws into 8-, 24- and 32-bit bitmaps, treating a pixel as one gray value. The Eng functions
// open a call record with BeginCall and return through EndCall; in between they turn surfaces into
// Bits views with DrawTarget and ReadSource, cut the area down with ClipRects and run a pixel
// loop. That loop reads a source or brush value, combines it with the destination where the
// operation asks for it, and stores it with PutGray. The Bits views point into the surfaces' own
// memory, and the pixel helpers check no bounds, so clipping has to come first.
bool Fail(DWORD error) {
  SetLastError(error);
  return false;
}

}  // namespace

// Accepts just the formats that GetGray and PutGray can handle, a narrower set than ReadSource
// takes. The view is written only on success; on refusal the last error is set.
bool DrawTarget(SURFOBJ* so, Bits* out) {
  if (!so || so->iType != STYPE_BITMAP || !so->pvScan0 ||
      (so->iBitmapFormat != BMF_8BPP && so->iBitmapFormat != BMF_24BPP && so->iBitmapFormat != BMF_32BPP))
    return Fail(ERROR_INVALID_PARAMETER);
  *out = Bits{(BYTE*)so->pvScan0, so->lDelta, so->sizlBitmap.cx, so->sizlBitmap.cy, so->iBitmapFormat};
  return true;
}

// The range test relies on the BMF constants running in order from 1 to 32 bits per pixel; the
// run-length, JPEG and PNG formats lie above them and are refused.
bool ReadSource(SURFOBJ* so, Bits* out) {
  if (!so || so->iType != STYPE_BITMAP || !so->pvScan0 || so->iBitmapFormat < BMF_1BPP ||
      so->iBitmapFormat > BMF_32BPP)
    return Fail(ERROR_INVALID_PARAMETER);
  *out = Bits{(BYTE*)so->pvScan0, so->lDelta, so->sizlBitmap.cx, so->sizlBitmap.cy, so->iBitmapFormat};
  return true;
}

// Returns the stored palette index for formats up to 8 bits and 0x00RRGGBB for the deeper ones,
// whose bytes lie in memory as blue, green, red. The caller must keep x and y inside the bitmap.
ULONG RawPixel(const Bits& b, LONG x, LONG y) {
  const BYTE* row = b.Row(y);
  switch (b.format) {
    // The leftmost pixel is the top bit: x = 10 reads bit 5 of byte 1.
    case BMF_1BPP: return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case BMF_4BPP: return (x & 1) ? row[x >> 1] & 0x0F : row[x >> 1] >> 4;
    case BMF_8BPP: return row[x];
    case BMF_16BPP: {
      // 5-6-5 bits of red, green and blue.
      const unsigned v = row[2 * x] | (row[2 * x + 1] << 8);
      const unsigned r = (v >> 11) & 0x1F, g = (v >> 5) & 0x3F, bl = v & 0x1F;
      // Scales each field to 0..255 so that its maximum reaches 255 exactly; a red of 16 becomes
      // 16 * 255 / 31 = 131.
      return ((r * 255 / 31) << 16) | ((g * 255 / 63) << 8) | (bl * 255 / 31);
    }
    case BMF_24BPP: return row[3 * x] | (row[3 * x + 1] << 8) | ((ULONG)row[3 * x + 2] << 16);
    default: return row[4 * x] | (row[4 * x + 1] << 8) | ((ULONG)row[4 * x + 2] << 16);
  }
}

BYTE Luma(ULONG rgb) {
  const ULONG r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
  // The weights add up to 256 and 128 rounds, so white gives (255 * 256 + 128) >> 8 = 255 and the
  // result always fits a byte. Equal channels come back unchanged.
  return (BYTE)((r * 77 + g * 150 + b * 29 + 128) >> 8);
}

// Expects a value from RawPixel together with the format it was read in, since that format decides
// whether it is a colour or an index. Colours go by luminance and ignore the translation table.
BYTE GrayOf(const XLATEOBJ* xlo, ULONG format, ULONG raw) {
  if (format > BMF_8BPP) return Luma(raw);
  // An index past the end of the table becomes 0 instead of reading beyond it.
  if (xlo && (xlo->flXlate & XO_TABLE) && xlo->pulXlate) return raw < xlo->cEntries ? (BYTE)xlo->pulXlate[raw] : 0;
  // Without a table: a one-bit source is black and white, a four-bit one
  // sixteen grays, an eight-bit one the gray palette itself.
  if (format == BMF_1BPP) return raw ? 255 : 0;
  // 17 spreads the sixteen values over the whole range: 15 * 17 = 255.
  if (format == BMF_4BPP) return (BYTE)(raw * 17);
  return (BYTE)raw;
}

// Meant for views from DrawTarget: whatever is neither 8 nor 24 bits is read as four bytes per
// pixel.
BYTE GetGray(const Bits& b, LONG x, LONG y) {
  const BYTE* row = b.Row(y);
  if (b.format == BMF_8BPP) return row[x];
  const int n = b.format == BMF_24BPP ? 3 : 4;
  return Luma(row[n * x] | (row[n * x + 1] << 8) | ((ULONG)row[n * x + 2] << 16));
}

void PutGray(const Bits& b, LONG x, LONG y, BYTE v) {
  BYTE* row = b.Row(y);
  if (b.format == BMF_8BPP) {
    row[x] = v;
    return;
  }
  const int n = b.format == BMF_24BPP ? 3 : 4;
  // Three equal channels make GetGray return exactly v again. The fourth byte of a 32-bit pixel is
  // left as it was.
  row[n * x] = row[n * x + 1] = row[n * x + 2] = v;
}

// Combines pattern, source and destination bytes bit by bit. The codes in the switch are shortcuts
// that give the same result as the general loop below.
BYTE Rop3(BYTE rop, BYTE p, BYTE s, BYTE d) {
  switch (rop) {
    case 0x00: return 0x00;
    case 0xFF: return 0xFF;
    case 0xCC: return s;
    case 0xF0: return p;
    case 0xAA: return d;
    case 0x88: return s & d;
    case 0xEE: return s | d;
    case 0x66: return s ^ d;
    case 0x55: return (BYTE)~d;
    case 0x5A: return p ^ d;
    case 0x33: return (BYTE)~s;
    default: break;
  }
  // Bit i of the code is the result for pattern bit i & 4, source bit i & 2 and destination bit i
  // & 1, so the terms of the set bits are joined. 0xB8 has bits 3, 4, 5 and 7 set, which gives the
  // destination where the source is 1 and the pattern where it is 0.
  BYTE r = 0;
  for (int i = 0; i < 8; ++i)
    if ((rop >> i) & 1)
      r |= (BYTE)(((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d));
  return r;
}

// Compares the half of the truth table where the source bit is 1 with the half where it is 0; if
// they agree, the source has no influence. 0xCC gives 0x33 against 0x00 and needs a source, 0xF0
// gives 0x30 twice and does not.
bool RopUsesSource(BYTE rop) { return ((rop >> 2) & 0x33) != (rop & 0x33); }
// The same test for the pattern, whose two halves are the high and low four bits: 0xF0 gives 0x0F
// against 0x00.
bool RopUsesPattern(BYTE rop) { return ((rop >> 4) & 0x0F) != (rop & 0x0F); }

// Widens the foreground mix, a two-operand code in the low byte, to a three-operand code for Rop3.
BYTE Rop3FromMix(MIX mix) {
  ULONG r2 = mix & 0xFF;
  // Values outside the R2 range act as a plain pen copy.
  if (r2 < R2_BLACK || r2 > R2_WHITE) r2 = R2_COPYPEN;
  const ULONG table = r2 - 1;  // bit (P << 1 | D) is the result
  BYTE rop = 0;
  // The source bit, i & 2, is left out, so the result never depends on a source. R2_COPYPEN is 13,
  // its table is 12 with bits 2 and 3 set, and these land in bits 4 to 7: 0xF0, the pattern copy.
  for (int i = 0; i < 8; ++i) {
    const int p = (i >> 2) & 1, d = i & 1;
    if ((table >> (p * 2 + d)) & 1) rop |= (BYTE)(1 << i);
  }
  return rop;
}

void FillSpan(const Bits& dst, LONG y, LONG x0, LONG x1, const std::vector<RECTL>& clip, const BrushSource& brush,
              BYTE rop3) {
  // x1 and the right and bottom edges are exclusive. The rectangles are painted one by one, so an
  // operation that reads the destination, such as an inversion, is applied twice where two of them
  // overlap.
  for (const RECTL& c : clip) {
    if (y < c.top || y >= c.bottom) continue;
    const LONG a = std::max(x0, c.left), b = std::min(x1, c.right);
    if (a >= b) continue;
    // These results do not depend on the destination, so a row can be set at once. For 0x00 and
    // 0xFF the code itself is the byte to store.
    if (dst.format == BMF_8BPP && (rop3 == 0x00 || rop3 == 0xFF || (rop3 == 0xF0 && brush.solid))) {
      memset(dst.Row(y) + a, rop3 == 0xF0 ? brush.color : rop3, (size_t)(b - a));
      continue;
    }
    // No source takes part here, so an operation that asks for one sees 0.
    for (LONG x = a; x < b; ++x) PutGray(dst, x, y, Rop3(rop3, brush.At(x, y), 0, GetGray(dst, x, y)));
  }
}

void FillRects(const Bits& dst, const std::vector<RECTL>& rects, const BrushSource& brush, BYTE rop3) {
  for (const RECTL& r : rects) {
    // The rectangle serves as its own clip, which makes FillSpan cover its full width. Nothing
    // here tests the bitmap's edges, so callers pass rectangles already cut to them.
    std::vector<RECTL> one{r};
    for (LONG y = r.top; y < r.bottom; ++y) FillSpan(dst, y, r.left, r.right, one, brush, rop3);
  }
}

void PlotClipped(const Bits& dst, LONG x, LONG y, const std::vector<RECTL>& clip, const BrushSource& brush,
                 BYTE rop3) {
  for (const RECTL& c : clip)
    if (x >= c.left && x < c.right && y >= c.top && y < c.bottom) {
      PutGray(dst, x, y, Rop3(rop3, brush.At(x, y), 0, GetGray(dst, x, y)));
      // Stops at the first rectangle that holds the point, so overlapping ones do not apply the
      // operation twice.
      return;
    }
}

}  // namespace plat::eng

namespace {

using namespace plat::eng;

RECTL Bounds(const Bits& b) { return {0, 0, b.cx, b.cy}; }

bool Invalid() {
  SetLastError(ERROR_INVALID_PARAMETER);
  return false;
}

// The bit-block transfer behind EngBitBlt and EngCopyBits.
bool BitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclTrg,
            POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush, ROP4 rop4) {
  Bits dst, src, mask;
  if (!DrawTarget(psoTrg, &dst) || !prclTrg) return Invalid();
  // The low byte applies where the mask bit is 1, the next byte where it is 0. A code of 0xAACC
  // copies the source under set bits and keeps the destination elsewhere; equal bytes make the
  // mask irrelevant, so none is required.
  const BYTE fg = (BYTE)(rop4 & 0xFF), bg = (BYTE)((rop4 >> 8) & 0xFF);
  const bool useMask = fg != bg;
  const bool useS = RopUsesSource(fg) || RopUsesSource(bg);
  const bool useP = RopUsesPattern(fg) || RopUsesPattern(bg);
  const RECTL r = Ordered(*prclTrg);
  RECTL area = Intersect(r, Bounds(dst));
  LONG sdx = 0, sdy = 0, mdx = 0, mdy = 0;
  if (useS) {
    // The source is checked only if an operation reads it, so plain fills may come without one.
    if (!pptlSrc || !ReadSource(psoSrc, &src)) return Invalid();
    // Offsets are added to a target coordinate to get a source one. With a target left of 10 and a
    // source x of 4, sdx is -6 and target pixel 12 reads source pixel 6.
    sdx = pptlSrc->x - r.left;
    sdy = pptlSrc->y - r.top;
    // The source bounds, moved into target coordinates, drop the pixels that have no source: at
    // sdx = -6 a source 8 wide covers target columns 6 to 13.
    area = Intersect(area, {-sdx, -sdy, src.cx - sdx, src.cy - sdy});
  }
  if (useMask) {
    // A mask must be a 1-bit bitmap; its bounds narrow the area just as the source's do.
    if (!pptlMask || !ReadSource(psoMask, &mask) || mask.format != BMF_1BPP) return Invalid();
    mdx = pptlMask->x - r.left;
    mdy = pptlMask->y - r.top;
    area = Intersect(area, {-mdx, -mdy, mask.cx - mdx, mask.cy - mdy});
  }
  BrushSource brush;
  if (useP && !BrushPattern(pbo, pptlBrush, &brush)) return false;
  std::vector<RECTL> rects;
  if (!ClipRects(pco, area, &rects)) return false;
  if (rects.empty()) return true;

  // A source in the target's own memory is read before anything is written.
  std::vector<BYTE> snapshot;
  const bool overlap = useS && src.scan0 == dst.scan0;
  if (overlap) {
    // One translated gray byte per pixel of the area. It is indexed from the area's upper-left
    // corner, not from that of the clip rectangle being drawn.
    snapshot.resize((size_t)(area.right - area.left) * (area.bottom - area.top));
    for (LONG y = area.top; y < area.bottom; ++y)
      for (LONG x = area.left; x < area.right; ++x)
        snapshot[(size_t)(y - area.top) * (area.right - area.left) + (x - area.left)] =
            SourceGray(src, pxlo, x + sdx, y + sdy);
  }
  // Rows may be copied raw only if no byte would change: a pure source copy between two 8-bit
  // bitmaps with no mask and no table to apply. Overlap is excluded as well, because memcpy does
  // not allow it.
  const bool plainCopy = fg == 0xCC && !useMask && !overlap && dst.format == BMF_8BPP && src.format == BMF_8BPP &&
                         (!pxlo || (pxlo->flXlate & XO_TRIVIAL) || !(pxlo->flXlate & XO_TABLE) || !pxlo->pulXlate);
  for (const RECTL& c : rects) {
    // With neither source nor mask a single operation covers the area, so FillRects can use its
    // fast path.
    if (!useS && !useMask) {
      FillRects(dst, {c}, brush, fg);
      continue;
    }
    for (LONG y = c.top; y < c.bottom; ++y) {
      if (plainCopy) {
        memcpy(dst.Row(y) + c.left, src.Row(y + sdy) + c.left + sdx, (size_t)(c.right - c.left));
        continue;
      }
      for (LONG x = c.left; x < c.right; ++x) {
        BYTE s = 0;
        if (useS)
          s = overlap ? snapshot[(size_t)(y - area.top) * (area.right - area.left) + (x - area.left)]
                      : SourceGray(src, pxlo, x + sdx, y + sdy);
        const BYTE p = useP ? brush.At(x, y) : 0;
        // The mask picks between the two operations for each pixel; without it both are the same.
        const BYTE rop = useMask ? (RawPixel(mask, x + mdx, y + mdy) ? fg : bg) : fg;
        PutGray(dst, x, y, Rop3(rop, p, s, GetGray(dst, x, y)));
      }
    }
  }
  return true;
}

// One axis of a stretched transfer: destination pixel -> source pixel,
// nearest by pixel centres; an axis whose destination (or source) runs
// backwards mirrors the image.
struct Axis {
  // Destination and source ends in the order the caller gave them. d0 and d1 must differ, since
  // Map divides by their distance.
  LONG d0, d1, s0, s1;
  LONG Map(LONG x) const {
    // Stretching 2 source pixels over 4, x = 1 gives t = 0.375 and source 0, and x = 2 gives 0.625
    // and source 1. With s0 = 2 and s1 = 0, x = 0 lands on 1.75 and so on pixel 1, the mirrored
    // image. Floor is needed because a cast would round negative positions towards zero.
    const double t = (x + 0.5 - d0) / (double)(d1 - d0);
    return (LONG)std::floor(s0 + t * (s1 - s0));
  }
};

// Visits every destination pixel of a stretched transfer that the clip
// leaves and whose source pixel lies inside the source rectangle and bitmap.
template <class F>
bool MappedBlt(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, RECTL* prclDest, RECTL* prclSrc, F pixel) {
  Bits dst, src;
  if (!DrawTarget(psoDest, &dst) || !ReadSource(psoSrc, &src) || !prclDest || !prclSrc) return Invalid();
  // A destination without width or height draws nothing and succeeds; it must leave here, before
  // Axis would divide by zero.
  if (prclDest->left == prclDest->right || prclDest->top == prclDest->bottom) return true;
  const RECTL srcArea = Intersect(Ordered(*prclSrc), Bounds(src));
  if (IsEmpty(srcArea)) return true;
  std::vector<RECTL> rects;
  if (!ClipRects(pco, Intersect(Ordered(*prclDest), Bounds(dst)), &rects)) return false;
  // Takes the rectangles unordered, while the loops run over the ordered one; this is what
  // preserves mirroring.
  const Axis ax{prclDest->left, prclDest->right, prclSrc->left, prclSrc->right};
  const Axis ay{prclDest->top, prclDest->bottom, prclSrc->top, prclSrc->bottom};
  for (const RECTL& c : rects)
    for (LONG y = c.top; y < c.bottom; ++y) {
      const LONG sy = ay.Map(y);
      // The scale still comes from the full source rectangle, so parts of it outside the bitmap
      // are skipped rather than squeezed in.
      if (sy < srcArea.top || sy >= srcArea.bottom) continue;
      for (LONG x = c.left; x < c.right; ++x) {
        const LONG sx = ax.Map(x);
        if (sx < srcArea.left || sx >= srcArea.right) continue;
        pixel(dst, src, x, y, sx, sy);
      }
    }
  return true;
}

// Luminance on the 16-bit scale of the vertex colours, with the same weights as Luma. The largest
// sum, 65535 * 256, fits in a LONG.
LONG Gray16(const TRIVERTEX& v) { return ((LONG)v.Red * 77 + (LONG)v.Green * 150 + (LONG)v.Blue * 29) >> 8; }

// 65535 / 256 rounds up to 256, so the clamp is needed before the cast, which would otherwise turn
// white into black.
BYTE Gray8(double g16) {
  const double v = std::round(g16 / 256.0);
  return (BYTE)std::clamp(v, 0.0, 255.0);
}

bool GradientRect(const Bits& dst, CLIPOBJ* pco, const RECTL& limit, const TRIVERTEX& a, const TRIVERTEX& b,
                  bool vertical) {
  std::vector<RECTL> rects;
  if (!ClipRects(pco, Intersect(Intersect(Ordered({a.x, a.y, b.x, b.y}), Bounds(dst)), limit), &rects))
    return false;
  // Interpolation runs on 16-bit grays and is rounded once per pixel, which keeps slow gradients
  // smooth.
  const double g0 = Gray16(a), g1 = Gray16(b);
  const double p0 = vertical ? a.y : a.x, p1 = vertical ? b.y : b.x;
  for (const RECTL& c : rects)
    for (LONG y = c.top; y < c.bottom; ++y)
      for (LONG x = c.left; x < c.right; ++x) {
        // t is measured from vertex a at pixel centres, so a and b may come in either order. Over
        // 4 pixels it runs from 0.125 to 0.875; the clamp holds it within the two end colours.
        const double t = ((vertical ? y : x) + 0.5 - p0) / (p1 - p0);
        PutGray(dst, x, y, Gray8(g0 + (g1 - g0) * std::clamp(t, 0.0, 1.0)));
      }
  return true;
}

bool GradientTriangle(const Bits& dst, CLIPOBJ* pco, const RECTL& limit, const TRIVERTEX& a, const TRIVERTEX& b,
                      const TRIVERTEX& c) {
  // The right and bottom edges are exclusive, hence the 1 added to the largest coordinates.
  const RECTL box = {std::min({a.x, b.x, c.x}), std::min({a.y, b.y, c.y}), std::max({a.x, b.x, c.x}) + 1,
                     std::max({a.y, b.y, c.y}) + 1};
  std::vector<RECTL> rects;
  if (!ClipRects(pco, Intersect(Intersect(box, Bounds(dst)), limit), &rects)) return false;
  // Twice the signed area. It is 0 when the corners lie on one line, and that has to be caught
  // before the divisions below.
  const double area = (double)(b.x - a.x) * (c.y - a.y) - (double)(b.y - a.y) * (c.x - a.x);
  if (area == 0) return true;
  const double ga = Gray16(a), gb = Gray16(b), gc = Gray16(c);
  for (const RECTL& r : rects)
    for (LONG y = r.top; y < r.bottom; ++y)
      for (LONG x = r.left; x < r.right; ++x) {
        const double px = x + 0.5, py = y + 0.5;
        // Each weight is the share of the triangle opposite its corner. Dividing by the signed
        // area makes the weights positive inside for either winding. For corners (0,0), (4,0) and
        // (0,4), pixel (1,1) gets 0.25, 0.375 and 0.375.
        const double wa = ((b.x - px) * (c.y - py) - (b.y - py) * (c.x - px)) / area;
        const double wb = ((c.x - px) * (a.y - py) - (c.y - py) * (a.x - px)) / area;
        const double wc = 1.0 - wa - wb;
        // A negative weight means the pixel centre lies outside; centres exactly on an edge are
        // drawn.
        if (wa < 0 || wb < 0 || wc < 0) continue;
        PutGray(dst, x, y, Gray8(wa * ga + wb * gb + wc * gc));
      }
  return true;
}

// For the call record only: a missing brush is noted as colour 0.
ULONG SolidColor(BRUSHOBJ* pbo) { return pbo ? pbo->iSolidColor : 0; }
HSURF Handle(SURFOBJ* so) { return so ? so->hsurf : nullptr; }

}  // namespace

VX_EXTERN_C BOOL WINAPI EngBitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                                  RECTL* prclTrg, POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo,
                                  POINTL* pptlBrush, ROP4 rop4) {
  // The record is filled before the transfer validates anything, so refused calls carry their
  // arguments too. The rectangle is noted as given, before ordering or clipping.
  plat::EngineCall call = BeginCall("EngBitBlt", psoTrg, pco);
  call.source = Handle(psoSrc);
  call.rop = rop4;
  call.brushColor = SolidColor(pbo);
  if (prclTrg) call.rect = *prclTrg;
  return EndCall(call, BitBlt(psoTrg, psoSrc, psoMask, pco, pxlo, prclTrg, pptlSrc, pptlMask, pbo, pptlBrush, rop4));
}

VX_EXTERN_C BOOL WINAPI EngCopyBits(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo,
                                    RECTL* prclDest, POINTL* pptlSrc) {
  plat::EngineCall call = BeginCall("EngCopyBits", psoDest, pco);
  call.source = Handle(psoSrc);
  call.rop = ROP4_SRCCOPY;
  if (prclDest) call.rect = *prclDest;
  // Shares BitBlt with a fixed copy operation, so source clipping, overlap and colour translation
  // behave as in EngBitBlt.
  return EndCall(call, BitBlt(psoDest, psoSrc, nullptr, pco, pxlo, prclDest, pptlSrc, nullptr, nullptr, nullptr,
                              ROP4_SRCCOPY));
}

// Nearest-pixel scaling in every mode; a mask keeps the destination where
// its bit is clear.
VX_EXTERN_C BOOL WINAPI EngStretchBlt(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                                      XLATEOBJ* pxlo, COLORADJUSTMENT*, POINTL*, RECTL* prclDest, RECTL* prclSrc,
                                      POINTL* pptlMask, ULONG iMode) {
  plat::EngineCall call = BeginCall("EngStretchBlt", psoDest, pco);
  call.source = Handle(psoSrc);
  call.mode = iMode;
  if (prclDest) call.rect = *prclDest;
  Bits mask;
  const bool useMask = psoMask != nullptr;
  // The mode is checked and recorded but does not affect the scaling. The source rectangle is
  // tested here as well, because the mask offsets below read it before MappedBlt checks it.
  if (iMode < BLACKONWHITE || iMode > HALFTONE ||
      (useMask && (!pptlMask || !prclSrc || !ReadSource(psoMask, &mask) || mask.format != BMF_1BPP)))
    return EndCall(call, Invalid());
  // The mask point belongs to the source rectangle's left and top, so the mask is looked up in
  // source coordinates and stretches along with the image.
  const LONG mdx = useMask ? pptlMask->x - prclSrc->left : 0, mdy = useMask ? pptlMask->y - prclSrc->top : 0;
  return EndCall(call, MappedBlt(psoDest, psoSrc, pco, prclDest, prclSrc,
                                 [&](const Bits& dst, const Bits& src, LONG x, LONG y, LONG sx, LONG sy) {
                                   if (useMask) {
                                     const LONG mx = sx + mdx, my = sy + mdy;
                                     // Positions outside the mask count as clear and keep the
                                     // destination.
                                     if (mx < 0 || my < 0 || mx >= mask.cx || my >= mask.cy ||
                                         !RawPixel(mask, mx, my))
                                       return;
                                   }
                                   PutGray(dst, x, y, SourceGray(src, pxlo, sx, sy));
                                 }));
}

VX_EXTERN_C BOOL WINAPI EngAlphaBlend(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo,
                                      RECTL* prclDest, RECTL* prclSrc, BLENDOBJ* pBlendObj) {
  plat::EngineCall call = BeginCall("EngAlphaBlend", psoDest, pco);
  call.source = Handle(psoSrc);
  if (prclDest) call.rect = *prclDest;
  if (!pBlendObj) return EndCall(call, Invalid());
  const BLENDFUNCTION bf = pBlendObj->BlendFunction;
  const ULONG sca = bf.SourceConstantAlpha;
  // Pixel alpha needs the fourth byte of a 32-bit source; for other formats the flag is ignored
  // and the constant alpha alone applies.
  const bool perPixel = (bf.AlphaFormat & AC_SRC_ALPHA) && psoSrc && psoSrc->iBitmapFormat == BMF_32BPP;
  return EndCall(call, MappedBlt(psoDest, psoSrc, pco, prclDest, prclSrc,
                                 [&](const Bits& dst, const Bits& src, LONG x, LONG y, LONG sx, LONG sy) {
                                   const ULONG s = SourceGray(src, pxlo, sx, sy);
                                   const ULONG d = GetGray(dst, x, y);
                                   ULONG v;
                                   if (perPixel) {
                                     // Premultiplied source: s already carries its alpha.
                                     const ULONG a = src.Row(sy)[4 * sx + 3] * sca / 255;
                                     // The pixel's alpha, scaled by the constant one, weighs the
                                     // destination alone. With s = 100, alpha 128, constant 255
                                     // and d = 200, this is (25500 + 25400 + 127) / 255 = 200.
                                     v = (s * sca + d * (255 - a) + 127) / 255;
                                   } else {
                                     // Adding 127 rounds to the nearest value: s = 200, d = 100
                                     // and a constant alpha of 128 give 38427 / 255 = 150.
                                     v = (s * sca + d * (255 - sca) + 127) / 255;
                                   }
                                   // A source brighter than its alpha can push the sum over 255,
                                   // so it is capped before the cast to a byte.
                                   PutGray(dst, x, y, (BYTE)std::min<ULONG>(v, 255));
                                 }));
}

// Copies every source pixel whose stored value is not the transparent one.
VX_EXTERN_C BOOL WINAPI EngTransparentBlt(SURFOBJ* psoDst, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo,
                                          RECTL* prclDst, RECTL* prclSrc, ULONG iTransColor, ULONG) {
  plat::EngineCall call = BeginCall("EngTransparentBlt", psoDst, pco);
  call.source = Handle(psoSrc);
  if (prclDst) call.rect = *prclDst;
  return EndCall(call, MappedBlt(psoDst, psoSrc, pco, prclDst, prclSrc,
                                 [&](const Bits& dst, const Bits& src, LONG x, LONG y, LONG sx, LONG sy) {
                                   // The comparison comes before translation, so iTransColor must
                                   // be in RawPixel's form: a palette index up to 8 bits,
                                   // otherwise 0x00RRGGBB. 16-bit pixels are compared after
                                   // widening, and the fourth byte of 32-bit ones is not looked
                                   // at.
                                   const ULONG raw = RawPixel(src, sx, sy);
                                   if (raw != iTransColor) PutGray(dst, x, y, GrayOf(pxlo, src.format, raw));
                                 }));
}

// The source rectangle mapped onto the parallelogram whose upper-left,
// upper-right and lower-left corners are given, nearest by pixel centres.
VX_EXTERN_C BOOL WINAPI EngPlgBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMsk, CLIPOBJ* pco, XLATEOBJ* pxlo,
                                  COLORADJUSTMENT*, POINTL*, POINTFIX* pptfx, RECTL* prcl, POINTL* pptl,
                                  ULONG iMode) {
  plat::EngineCall call = BeginCall("EngPlgBlt", psoTrg, pco);
  call.source = Handle(psoSrc);
  call.mode = iMode;
  Bits dst, src, mask;
  if (!DrawTarget(psoTrg, &dst) || !ReadSource(psoSrc, &src) || !pptfx || !prcl ||
      (psoMsk && (!pptl || !ReadSource(psoMsk, &mask) || mask.format != BMF_1BPP)))
    return EndCall(call, Invalid());
  // The corners are fixed-point numbers with four fraction bits, so 40 means 2.5. u is the upper
  // edge and v the left edge, both starting from the first corner.
  const double ax = pptfx[0].x / 16.0, ay = pptfx[0].y / 16.0;
  const double ux = pptfx[1].x / 16.0 - ax, uy = pptfx[1].y / 16.0 - ay;
  const double vx = pptfx[2].x / 16.0 - ax, vy = pptfx[2].y / 16.0 - ay;
  // Zero when the edges are parallel or one has no length; the parallelogram then covers nothing
  // and the call succeeds without dividing by it.
  const double det = ux * vy - uy * vx;
  const RECTL srcRect = Ordered(*prcl);
  const RECTL srcArea = Intersect(srcRect, Bounds(src));
  if (det == 0 || IsEmpty(srcArea)) return EndCall(call, TRUE);
  // The fourth corner is not passed in but follows from the two edges.
  const double xs[] = {ax, ax + ux, ax + vx, ax + ux + vx}, ys[] = {ay, ay + uy, ay + vy, ay + uy + vy};
  const RECTL box = {(LONG)std::floor(*std::min_element(xs, xs + 4)), (LONG)std::floor(*std::min_element(ys, ys + 4)),
                     (LONG)std::ceil(*std::max_element(xs, xs + 4)), (LONG)std::ceil(*std::max_element(ys, ys + 4))};
  call.rect = box;
  std::vector<RECTL> rects;
  if (!ClipRects(pco, Intersect(box, Bounds(dst)), &rects)) return EndCall(call, FALSE);
  const LONG w = srcRect.right - srcRect.left, h = srcRect.bottom - srcRect.top;
  for (const RECTL& c : rects)
    for (LONG y = c.top; y < c.bottom; ++y)
      for (LONG x = c.left; x < c.right; ++x) {
        const double px = x + 0.5 - ax, py = y + 0.5 - ay;
        // Solves for the position along the two edges. With edges (4,0) and (0,2), pixel (1,1)
        // gives u = 0.375 and v = 0.75; in an 8 by 4 source that is column 3, row 3.
        const double u = (px * vy - py * vx) / det, v = (ux * py - uy * px) / det;
        // The upper limit is exclusive, so parallelograms that share an edge do not both draw it,
        // and u * w stays below w.
        if (u < 0 || u >= 1 || v < 0 || v >= 1) continue;
        const LONG sx = srcRect.left + (LONG)(u * w), sy = srcRect.top + (LONG)(v * h);
        if (sx < srcArea.left || sx >= srcArea.right || sy < srcArea.top || sy >= srcArea.bottom) continue;
        if (psoMsk) {
          // The mask point matches the upper-left corner of the ordered source rectangle; outside
          // the mask nothing is drawn.
          const LONG mx = pptl->x + sx - srcRect.left, my = pptl->y + sy - srcRect.top;
          if (mx < 0 || my < 0 || mx >= mask.cx || my >= mask.cy || !RawPixel(mask, mx, my)) continue;
        }
        PutGray(dst, x, y, SourceGray(src, pxlo, sx, sy));
      }
  return EndCall(call, TRUE);
}

VX_EXTERN_C BOOL WINAPI EngGradientFill(SURFOBJ* psoDest, CLIPOBJ* pco, XLATEOBJ*, TRIVERTEX* pVertex, ULONG nVertex,
                                        PVOID pMesh, ULONG nMesh, RECTL* prclExtents, POINTL*, ULONG ulMode) {
  plat::EngineCall call = BeginCall("EngGradientFill", psoDest, pco);
  call.mode = ulMode;
  if (prclExtents) call.rect = *prclExtents;
  Bits dst;
  // The triangle mode is the highest of the three, so one comparison rejects unknown modes. A
  // missing mesh is accepted when the element count is 0.
  if (!DrawTarget(psoDest, &dst) || !pVertex || (!pMesh && nMesh) || ulMode > GRADIENT_FILL_TRIANGLE)
    return EndCall(call, Invalid());
  const RECTL limit = prclExtents ? Ordered(*prclExtents) : Bounds(dst);
  for (ULONG i = 0; i < nMesh; ++i) {
    if (ulMode == GRADIENT_FILL_TRIANGLE) {
      const GRADIENT_TRIANGLE& t = static_cast<GRADIENT_TRIANGLE*>(pMesh)[i];
      // Indices are checked as each element is reached, so elements before a bad one have already
      // been drawn when the call fails.
      if (t.Vertex1 >= nVertex || t.Vertex2 >= nVertex || t.Vertex3 >= nVertex) return EndCall(call, Invalid());
      if (!GradientTriangle(dst, pco, limit, pVertex[t.Vertex1], pVertex[t.Vertex2], pVertex[t.Vertex3]))
        return EndCall(call, FALSE);
    } else {
      const GRADIENT_RECT& r = static_cast<GRADIENT_RECT*>(pMesh)[i];
      if (r.UpperLeft >= nVertex || r.LowerRight >= nVertex) return EndCall(call, Invalid());
      if (!GradientRect(dst, pco, limit, pVertex[r.UpperLeft], pVertex[r.LowerRight],
                        ulMode == GRADIENT_FILL_RECT_V))
        return EndCall(call, FALSE);
    }
  }
  return EndCall(call, TRUE);
}

// Fills the clip region with the brush under the mix's foreground operation.
VX_EXTERN_C BOOL WINAPI EngPaint(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, MIX mix) {
  plat::EngineCall call = BeginCall("EngPaint", pso, pco);
  call.mix = mix;
  call.brushColor = SolidColor(pbo);
  Bits dst;
  BrushSource brush;
  std::vector<RECTL> rects;
  if (!DrawTarget(pso, &dst)) return EndCall(call, FALSE);
  const BYTE rop = Rop3FromMix(mix);
  // The brush is fetched only if the operation reads it: R2_NOT turns into 0x55, which inverts the
  // destination and needs none.
  if ((RopUsesPattern(rop) && !BrushPattern(pbo, pptlBrushOrg, &brush)) || !ClipRects(pco, Bounds(dst), &rects))
    return EndCall(call, FALSE);
  FillRects(dst, rects, brush, rop);
  return EndCall(call, TRUE);
}

VX_EXTERN_C ULONG WINAPI XLATEOBJ_iXlate(XLATEOBJ* pxlo, ULONG iColor) {
  if (!pxlo || (pxlo->flXlate & XO_TRIVIAL)) return iColor;
  // The result is the table entry itself, not cut to a byte as in GrayOf; an index past the end
  // gives 0.
  if ((pxlo->flXlate & XO_TABLE) && pxlo->pulXlate) return iColor < pxlo->cEntries ? pxlo->pulXlate[iColor] : 0;
  // A colour source reaches the gray palette by its luminance.
  return Luma(iColor);
}
