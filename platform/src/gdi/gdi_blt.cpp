// Blits: BitBlt, StretchBlt, MaskBlt, AlphaBlend, TransparentBlt and icons.
// Every blit walks the destination's logical pixels, finds the source
// pixel (nearest, for stretching) and combines through the raster operation.
#include "gdi_internal.h"

#include <algorithm>
#include <cmath>

using namespace plat::gdi;

namespace {

bool UsesSource(DWORD rop) {
  BYTE code = static_cast<BYTE>(rop >> 16);
  return ((code >> 2) & 0x33) != (code & 0x33);
}

// Calls f(deviceX, deviceY, sourceX, sourceY) for each destination pixel of
// (xd, yd, wd, hd) inside the clip; source coordinates are logical pixels of
// (xs, ys, ws, hs). Negative sizes mirror, as StretchBlt does.
// `noMirror` is the blit's own NOMIRRORBITMAP; `srcMirrored` says that the
// source DC is mirrored as well, which already keeps the picture's orientation.
template <class F>
void ForEachMapped(DC& dst, int xd, int yd, int wd, int hd, int xs, int ys, int ws, int hs, F f,
                   bool noMirror = false, bool srcMirrored = false) {
  if (wd == 0 || hd == 0 || ws == 0 || hs == 0) return;
  RECT clip = dst.Clip();
  bool flipX = (wd < 0) != (ws < 0), flipY = (hd < 0) != (hs < 0);
  // A mirrored destination mirrors the picture too, unless told to keep its orientation.
  bool keep = dst.Mirrored() && !srcMirrored && ((dst.s.layout & LAYOUT_BITMAPORIENTATIONPRESERVED) || noMirror);
  if (keep) flipX = !flipX;
  int aw = std::abs(wd), ah = std::abs(hd), sw = std::abs(ws), sh = std::abs(hs);
  int x0 = wd < 0 ? xd + wd : xd, y0 = hd < 0 ? yd + hd : yd;
  int sx0 = ws < 0 ? xs + ws : xs, sy0 = hs < 0 ? ys + hs : ys;
  for (int j = 0; j < ah; ++j) {
    int sj = static_cast<int>((static_cast<int64_t>(j) * sh) / ah);
    if (flipY) sj = sh - 1 - sj;
    for (int i = 0; i < aw; ++i) {
      POINT d = dst.PixelToDevice(x0 + i, y0 + j);
      if (d.x < clip.left || d.x >= clip.right || d.y < clip.top || d.y >= clip.bottom) continue;
      int si = static_cast<int>((static_cast<int64_t>(i) * sw) / aw);
      if (flipX) si = sw - 1 - si;
      f(d.x, d.y, sx0 + si, sy0 + sj, clip);
    }
  }
}

// The source pixel in the destination's colour terms; false outside the source.
bool SourcePixel(const DC& src, const DC& dst, int x, int y, uint32_t* rgb, POINT* device = nullptr) {
  POINT p = src.PixelToDevice(x, y);
  int bx = p.x + src.origin.x, by = p.y + src.origin.y;
  if (bx < 0 || by < 0 || bx >= src.target->width || by >= src.target->height) return false;
  if (device) *device = POINT{bx, by};
  uint32_t s = src.target->Get(bx, by);
  // A 1-bit DIB brings its own colour table; only a device-dependent
  // monochrome bitmap takes its colours from the destination.
  bool srcMono = src.target->Mono() && !src.target->dib, dstMono = dst.target->Mono();
  if (srcMono && !dstMono) {
    // Monochrome to colour: 0 bits take the text colour, 1 bits the background colour.
    bool one = s != 0;
    s = FromColorRef(one ? dst.s.bkColor : dst.s.textColor);
  } else if (!srcMono && dstMono) {
    // Colour to monochrome: the source's background colour becomes 1 (white), all else 0.
    s = s == FromColorRef(src.s.bkColor) ? 0xFFFFFF : 0;
  }
  *rgb = s;
  return true;
}

}  // namespace

bool plat::gdi::BlitCore(DC& d, int xd, int yd, int wd, int hd, DC* src, int xs, int ys, int ws, int hs, DWORD rop,
                         const Bitmap* maskBits, int xm, int ym) {
  // Without a mask the high byte holds only flags (NOMIRRORBITMAP, CAPTUREBLT).
  const bool noMirror = !maskBits && (rop & NOMIRRORBITMAP);
  if (!maskBits) rop &= 0x00FFFFFF;
  DWORD fore = rop & 0x00FFFFFF, back = (rop >> 8) & 0x00FF0000;
  bool needSource = UsesSource(fore) || (maskBits && UsesSource(back));
  if (needSource && !src) return false;
  if (d.Rotated()) return false;  // blits under a rotating transform are not supported
  const Brush* brush = d.s.brush.get();
  // The mask goes with the source bitmap: its pixel offset names the bitmap
  // pixel at the source rectangle's device corner, so a mirrored source DC,
  // whose logical left is its bitmap's right, pairs each mask pixel with the
  // bitmap pixel under it. Without a source the mask follows the rectangle.
  RECT sourceBox{};
  const bool maskOnSource = maskBits && needSource;
  if (maskOnSource && !src->RectToDevice(RECT{xs, ys, xs + ws, ys + hs}, &sourceBox)) return false;
  ForEachMapped(d, xd, yd, wd, hd, xs, ys, needSource ? ws : wd, needSource ? hs : hd,
                [&](int x, int y, int sx, int sy, const RECT& clip) {
                  DWORD r = fore;
                  if (maskBits) {
                    int mx = xm + (sx - xs), my = ym + (sy - ys);
                    if (maskOnSource) {
                      const POINT p = src->PixelToDevice(sx, sy);
                      mx = xm + (p.x - sourceBox.left), my = ym + (p.y - sourceBox.top);
                    }
                    bool bit = mx >= 0 && my >= 0 && mx < maskBits->width && my < maskBits->height &&
                               maskBits->Get(mx, my) != 0;
                    r = bit ? fore : back;
                  }
                  uint32_t s = 0, p = 0;
                  if (UsesSource(r) && !SourcePixel(*src, d, sx, sy, &s)) return;
                  BYTE code = static_cast<BYTE>(r >> 16);
                  if (((code >> 4) & 0x0F) != (code & 0x0F) && (!brush || !BrushPixel(d, *brush, x, y, &p))) return;
                  PutDevice(d, x, y, Rop3(r, p, s, GetDevice(d, x, y)), clip);
                }, noMirror, src && src->Mirrored());
  return true;
}

namespace {

BOOL Blit(HDC hdcDest, int xd, int yd, int wd, int hd, HDC hdcSrc, int xs, int ys, int ws, int hs, DWORD rop,
          HBITMAP mask, int xm, int ym) {
  VX_GDI_LOCK;
  auto dst = FindDC(hdcDest);
  if (!dst) return FALSE;
  std::shared_ptr<DC> src;
  if (hdcSrc) {
    src = FindDC(hdcSrc);
    if (!src) return FALSE;
  }
  std::shared_ptr<Bitmap> maskBits;
  if (mask) {
    maskBits = FindAs<Bitmap>(mask, Kind::Bitmap);
    if (!maskBits || !maskBits->Mono()) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
  }
  return BlitCore(*dst, xd, yd, wd, hd, src.get(), xs, ys, ws, hs, rop, maskBits.get(), xm, ym) ? TRUE : FALSE;
}

}  // namespace

VX_EXPORT BOOL WINAPI BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop) {
  return Blit(hdc, x, y, cx, cy, hdcSrc, x1, y1, cx, cy, rop, nullptr, 0, 0);
}

VX_EXPORT BOOL WINAPI StretchBlt(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc, int xSrc,
                                 int ySrc, int wSrc, int hSrc, DWORD rop) {
  return Blit(hdcDest, xDest, yDest, wDest, hDest, hdcSrc, xSrc, ySrc, wSrc, hSrc, rop, nullptr, 0, 0);
}

VX_EXPORT BOOL WINAPI MaskBlt(HDC hdcDest, int xDest, int yDest, int width, int height, HDC hdcSrc, int xSrc,
                              int ySrc, HBITMAP hbmMask, int xMask, int yMask, DWORD rop) {
  return Blit(hdcDest, xDest, yDest, width, height, hdcSrc, xSrc, ySrc, width, height, rop, hbmMask, xMask, yMask);
}

VX_EXPORT BOOL WINAPI TransparentBlt(HDC hdcDest, int xd, int yd, int wd, int hd, HDC hdcSrc, int xs, int ys, int ws,
                                     int hs, UINT crTransparent) {
  VX_GDI_LOCK;
  auto dst = FindDC(hdcDest);
  auto src = FindDC(hdcSrc);
  if (!dst || !src || wd < 0 || hd < 0 || ws < 0 || hs < 0) return FALSE;
  uint32_t key = FromColorRef(crTransparent);
  DC& d = *dst;
  ForEachMapped(d, xd, yd, wd, hd, xs, ys, ws, hs, [&](int x, int y, int sx, int sy, const RECT& clip) {
    POINT p = src->PixelToDevice(sx, sy);
    int bx = p.x + src->origin.x, by = p.y + src->origin.y;
    if (bx < 0 || by < 0 || bx >= src->target->width || by >= src->target->height) return;
    uint32_t raw = src->target->Get(bx, by);
    if (raw == key) return;
    uint32_t s;
    if (SourcePixel(*src, d, sx, sy, &s)) PutDevice(d, x, y, s, clip);
  });
  return TRUE;
}

VX_EXPORT BOOL WINAPI AlphaBlend(HDC hdcDest, int xd, int yd, int wd, int hd, HDC hdcSrc, int xs, int ys, int ws,
                                 int hs, BLENDFUNCTION ftn) {
  VX_GDI_LOCK;
  auto dst = FindDC(hdcDest);
  auto src = FindDC(hdcSrc);
  if (!dst || !src || ftn.BlendOp != AC_SRC_OVER || wd < 0 || hd < 0 || ws < 0 || hs < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The source rectangle must lie inside the source bitmap.
  RECT sr;
  if (!src->RectToDevice(RECT{xs, ys, xs + ws, ys + hs}, &sr) || sr.left + src->origin.x < 0 ||
      sr.top + src->origin.y < 0 || sr.right + src->origin.x > src->target->width ||
      sr.bottom + src->origin.y > src->target->height) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  bool perPixel = (ftn.AlphaFormat & AC_SRC_ALPHA) && src->target->bpp == 32;
  int sca = ftn.SourceConstantAlpha;
  DC& d = *dst;
  ForEachMapped(d, xd, yd, wd, hd, xs, ys, ws, hs, [&](int x, int y, int sx, int sy, const RECT& clip) {
    uint32_t s;
    POINT bp;
    if (!SourcePixel(*src, d, sx, sy, &s, &bp)) return;
    uint32_t dp = GetDevice(d, x, y);
    int sa = perPixel ? src->target->Alpha(bp.x, bp.y) : 255;
    uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
      int sc = (s >> shift) & 0xFF, dc = (dp >> shift) & 0xFF;
      int v;
      if (perPixel) {
        // Premultiplied source: result = src * SCA + (1 - srcAlpha * SCA) * dst.
        int a = sa * sca / 255;
        v = sc * sca / 255 + (255 - a) * dc / 255;
      } else {
        v = (sc * sca + dc * (255 - sca)) / 255;
      }
      out |= static_cast<uint32_t>(std::min(v, 255)) << shift;
    }
    PutDevice(d, x, y, out, clip);
  });
  return TRUE;
}

VX_EXPORT BOOL WINAPI DrawIconEx(HDC hdc, int xLeft, int yTop, HICON hIcon, int cxWidth, int cyWidth, UINT,
                                 HBRUSH hbrFlickerFreeDraw, UINT diFlags) {
  VX_GDI_LOCK;
  auto dc = FindDC(hdc);
  auto icon = FindAs<Icon>(hIcon, Kind::Icon);
  if (!dc || !icon) return FALSE;
  const plat::img::Image& im = icon->image;
  int w = cxWidth ? cxWidth : im.width, h = cyWidth ? cyWidth : im.height;
  if (hbrFlickerFreeDraw) {
    RECT r{xLeft, yTop, xLeft + w, yTop + h};
    FillRect(hdc, &r, hbrFlickerFreeDraw);
  }
  if (!(diFlags & DI_IMAGE) && !(diFlags & DI_MASK)) return TRUE;
  DC& d = *dc;
  ForEachMapped(d, xLeft, yTop, w, h, 0, 0, im.width, im.height, [&](int x, int y, int sx, int sy, const RECT& clip) {
    uint32_t px = im.At(sx, sy);
    int a = static_cast<int>(px >> 24);
    if (a == 0) return;
    uint32_t dp = GetDevice(d, x, y), out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
      int v = (static_cast<int>((px >> shift) & 0xFF) * a + static_cast<int>((dp >> shift) & 0xFF) * (255 - a)) / 255;
      out |= static_cast<uint32_t>(v) << shift;
    }
    PutDevice(d, x, y, out, clip);
  });
  return TRUE;
}

VX_EXPORT BOOL WINAPI DrawIcon(HDC hDC, int X, int Y, HICON hIcon) {
  return DrawIconEx(hDC, X, Y, hIcon, 0, 0, 0, nullptr, DI_NORMAL);
}
