// Page drawing (see page_draw.h).
#include "page_draw.h"

#include <plat/engine.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace vxprint {

namespace {

constexpr ROP4 kPatCopy = 0xF0F0;   // fill with the brush
constexpr MIX kCopyPen = 0x0D0D;    // R2_COPYPEN in both halves
constexpr LONG kInch = 600;         // device pixels per inch

// The part of `rect` (page coordinates) that lies on the target, in target
// coordinates; false when nothing does.
bool ClipToTarget(const SURFOBJ* target, POINTL origin, RECTL rect, RECTL& out) {
  out.left = std::max<LONG>(rect.left - origin.x, 0);
  out.top = std::max<LONG>(rect.top - origin.y, 0);
  out.right = std::min<LONG>(rect.right - origin.x, target->sizlBitmap.cx);
  out.bottom = std::min<LONG>(rect.bottom - origin.y, target->sizlBitmap.cy);
  return out.left < out.right && out.top < out.bottom;
}

// Copies `rows` rows of 8-bit gray pixels, `width` a row, placed with their
// top left at `at` (page coordinates).
BOOL CopyGrayRows(const DrawCalls& calls, SURFOBJ* target, const BYTE* pixels, LONG width, LONG rows, POINTL at,
                  POINTL origin) {
  RECTL dest;
  if (!ClipToTarget(target, origin, RECTL{at.x, at.y, at.x + width, at.y + rows}, dest)) return TRUE;
  HBITMAP bitmap = EngCreateBitmap(SIZEL{width, rows}, width, BMF_8BPP, BMF_TOPDOWN, const_cast<BYTE*>(pixels));
  if (!bitmap) return FALSE;
  SURFOBJ* source = EngLockSurface(reinterpret_cast<HSURF>(bitmap));
  BOOL ok = FALSE;
  if (source) {
    POINTL from{dest.left + origin.x - at.x, dest.top + origin.y - at.y};
    ok = calls.copyBits(target, source, nullptr, nullptr, &dest, &from);
    EngUnlockSurface(source);
  }
  EngDeleteSurface(reinterpret_cast<HSURF>(bitmap));
  return ok;
}

// Copies an 8-bit gray image placed at `at` (page coordinates).
BOOL CopyGray(const DrawCalls& calls, SURFOBJ* target, const GrayImage& image, POINTL at, POINTL origin) {
  return CopyGrayRows(calls, target, image.Pixels(), image.width, image.height, at, origin);
}

// Rows of a band of a page file: about 256 KiB, which stays in the cache
// between its read and its copy.
constexpr size_t kBandBytes = 256u << 10;

BOOL Fill(const DrawCalls& calls, SURFOBJ* target, RECTL rect, BYTE gray, POINTL origin) {
  RECTL dest;
  if (!ClipToTarget(target, origin, rect, dest)) return TRUE;
  BRUSHOBJ brush{gray, nullptr, 0};
  POINTL brushOrigin{0, 0};
  return calls.bitBlt(target, nullptr, nullptr, nullptr, nullptr, &dest, nullptr, nullptr, &brush, &brushOrigin,
                      kPatCopy);
}

BOOL Line(const DrawCalls& calls, SURFOBJ* target, POINTL a, POINTL b, BYTE gray, POINTL origin) {
  RECTL bounds{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x) + 1, std::max(a.y, b.y) + 1};
  RECTL onTarget;
  if (!ClipToTarget(target, origin, bounds, onTarget)) return TRUE;
  CLIPOBJ clip{};
  clip.iDComplexity = DC_RECT;
  clip.rclBounds = RECTL{0, 0, target->sizlBitmap.cx, target->sizlBitmap.cy};
  BRUSHOBJ pen{gray, nullptr, 0};
  RECTL local{bounds.left - origin.x, bounds.top - origin.y, bounds.right - origin.x, bounds.bottom - origin.y};
  return calls.lineTo(target, &clip, &pen, a.x - origin.x, a.y - origin.y, b.x - origin.x, b.y - origin.y, &local,
                      kCopyPen);
}

// One line of text in the sans face, its baseline's left end at `at`.
BOOL Text(const DrawCalls& calls, SURFOBJ* target, const std::u16string& text, LONG height, POINTL at,
          POINTL origin) {
  FONTOBJ* font = plat::EngineCreateFont(u"Arial", height);
  if (!font) return FALSE;
  STROBJ* str = plat::EngineCreateString(font, text, POINTL{at.x - origin.x, at.y - origin.y});
  BOOL ok = FALSE;
  if (str) {
    CLIPOBJ clip{};
    clip.iDComplexity = DC_RECT;
    clip.rclBounds = RECTL{0, 0, target->sizlBitmap.cx, target->sizlBitmap.cy};
    BRUSHOBJ ink = plat::EngineSolidBrush(0);
    POINTL brushOrigin{0, 0};
    ok = calls.textOut(target, str, font, &clip, nullptr, nullptr, &ink, nullptr, &brushOrigin, kCopyPen);
    plat::EngineDeleteString(str);
  }
  plat::EngineDeleteFont(font);
  return ok;
}

// An image of `width` x `height` whose pixel (x, y) is pixel(x, y).
template <class F>
GrayImage MakeImage(LONG width, LONG height, F pixel) {
  GrayImage image;
  image.width = width;
  image.height = height;
  image.pixels.resize((size_t)width * height);
  for (LONG y = 0; y < height; ++y)
    for (LONG x = 0; x < width; ++x) image.pixels[(size_t)y * width + x] = pixel(x, y);
  return image;
}

// A ramp of 16 gray steps from black to white.
GrayImage GrayRamp(LONG width, LONG height) {
  return MakeImage(width, height, [&](LONG x, LONG) { return (BYTE)(x * 16 / width * 17); });
}

// A photo-like picture: soft rings over a diagonal shading. The rings depend
// only on the distance from the centre, which pixel (x, y) shares with its
// mirror images across the centre lines (width - x, height - y): each ring
// value is worked out once for the four of them.
GrayImage Picture(LONG width, LONG height) {
  const double cx = width / 2.0, cy = height / 2.0;
  GrayImage image;
  image.width = width;
  image.height = height;
  image.pixels.resize((size_t)width * height);
  std::vector<double> rings((size_t)width);
  auto fill = [&](LONG y) {
    BYTE* row = image.pixels.data() + (size_t)y * width;
    for (LONG x = 0; x < width; ++x) {
      double v = 128 + rings[(size_t)x] + (x + y) * 60.0 / (width + height) - 30;
      row[x] = (BYTE)std::clamp(v, 0.0, 255.0);
    }
  };
  for (LONG y = 0; y <= (LONG)cy && y < height; ++y) {
    for (LONG x = 0; x < width; ++x) {
      if (x > cx) {
        rings[(size_t)x] = rings[(size_t)(width - x)];
        continue;
      }
      double r = std::hypot(x - cx, y - cy) / (width / 2.0);
      rings[(size_t)x] = 80 * std::cos(r * 12) * (1 - std::min(r, 1.0));
    }
    fill(y);
    const LONG mirror = height - y;
    if (mirror > cy && mirror < height) fill(mirror);
  }
  return image;
}

}  // namespace

DrawCalls EngineDrawCalls() {
  DrawCalls calls;
  calls.copyBits = EngCopyBits;
  calls.bitBlt = EngBitBlt;
  calls.lineTo = EngLineTo;
  calls.textOut = EngTextOut;
  return calls;
}

BOOL DrawPageImage(const DrawCalls& calls, SURFOBJ* target, const GrayImage& image, POINTL bandOrigin) {
  return CopyGray(calls, target, image, POINTL{0, 0}, bandOrigin);
}

BOOL DrawPageFile(const DrawCalls& calls, SURFOBJ* target, PageImageFile& file, std::vector<BYTE>& band,
                  POINTL bandOrigin, std::string& error) {
  const LONG width = file.Width();
  // The image's rows that fall on the target.
  RECTL onTarget;
  if (!ClipToTarget(target, bandOrigin, RECTL{0, 0, width, file.Height()}, onTarget)) return TRUE;
  const LONG top = onTarget.top + bandOrigin.y, bottom = onTarget.bottom + bandOrigin.y;
  const LONG bandRows = (LONG)std::max<size_t>(1, kBandBytes / (size_t)width);
  if (band.size() < (size_t)bandRows * (size_t)width) band.resize((size_t)bandRows * (size_t)width);
  for (LONG y = top; y < bottom; y += bandRows) {
    const LONG rows = std::min(bandRows, bottom - y);
    if (!file.ReadRows(y, rows, band.data(), error)) return FALSE;
    if (!CopyGrayRows(calls, target, band.data(), width, rows, POINTL{0, y}, bandOrigin)) {
      error.clear();
      return FALSE;
    }
  }
  return TRUE;
}

BOOL DrawTestPage(const DrawCalls& calls, SURFOBJ* target, SIZEL page, POINTL o, TestPageImages* images) {
  TestPageImages own;
  if (!images) images = &own;
  const LONG margin = kInch / 2;
  const LONG inner = std::max<LONG>(page.cx - 2 * margin, kInch);
  // A frame around the page and a cross through it.
  const POINTL tl{margin / 2, margin / 2}, br{page.cx - margin / 2, page.cy - margin / 2};
  BOOL ok = Line(calls, target, tl, POINTL{br.x, tl.y}, 0, o) && Line(calls, target, POINTL{br.x, tl.y}, br, 0, o) &&
            Line(calls, target, br, POINTL{tl.x, br.y}, 0, o) && Line(calls, target, POINTL{tl.x, br.y}, tl, 0, o) &&
            Line(calls, target, tl, br, 96, o) && Line(calls, target, POINTL{br.x, tl.y}, POINTL{tl.x, br.y}, 96, o);
  // The title and a line of smaller text.
  if (ok) ok = Text(calls, target, u"VX ZX5531B7 test page", kInch / 2, POINTL{margin, margin + kInch / 2}, o);
  if (ok)
    ok = Text(calls, target, u"The quick brown fox jumps over the lazy dog 0123456789", kInch / 6,
              POINTL{margin, margin + kInch - kInch / 8}, o);
  // Fills: black, mid gray and light gray boxes under the title area.
  LONG y = margin + kInch;
  for (int i = 0; i < 3 && ok; ++i) {
    LONG x = margin + i * (inner / 3);
    ok = Fill(calls, target, RECTL{x, y, x + inner / 3 - kInch / 6, y + kInch}, (BYTE)(i * 100), o);
  }
  // A thin line pattern: 1, 2 and 4 pixel wide bars.
  y += kInch + kInch / 4;
  for (LONG i = 0; i < 60 && ok; ++i) {
    LONG x = margin + i * (inner / 60);
    LONG w = 1 << (i % 3);
    ok = Fill(calls, target, RECTL{x, y, x + w, y + kInch / 2}, 0, o);
  }
  // The gray ramp and the picture.
  y += kInch / 2 + kInch / 4;
  const LONG rampY = y;
  y += kInch / 2 + kInch / 4;
  const LONG side = std::min<LONG>(inner, std::max<LONG>(page.cy - y - margin, kInch));
  if (images->pageSize.cx != page.cx || images->pageSize.cy != page.cy || images->picture.pixels.empty()) {
    images->ramp = GrayRamp(inner, kInch / 2);
    images->picture = Picture(side, side);
    images->pageSize = page;
  }
  if (ok) ok = CopyGray(calls, target, images->ramp, POINTL{margin, rampY}, o);
  if (ok) ok = CopyGray(calls, target, images->picture, POINTL{margin, y}, o);
  return ok;
}

}  // namespace vxprint
