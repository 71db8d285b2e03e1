// GDI+ drawing: Graphics on a device context or on a bitmap, DrawImage with
// scaling, source rectangles and gamma, and image attributes.
#include <gdiplus.h>

#include "gdi_internal.h"
#include "gdiplus_internal.h"

#include <algorithm>
#include <cmath>

namespace Gdiplus {

namespace {

// Gamma table: out = 255 * (in / 255) ^ gamma.
void GammaTable(float gamma, BYTE* table) {
  for (int i = 0; i < 256; ++i) {
    // With gamma 2 an input of 128 gives 255 * (128 / 255)^2 = 64.25, stored as 64. A gamma of
    // exactly 1 skips the power, so the table is the identity.
    double v = gamma == 1.0f ? i : 255.0 * std::pow(i / 255.0, static_cast<double>(gamma));
    table[i] = static_cast<BYTE>(std::clamp(static_cast<int>(std::lround(v)), 0, 255));
  }
}

// Blends each colour channel by the alpha of s; the gamma table changes only the source channel,
// before the blend. With alpha 128, a source of 200 over 100 gives (200 * 128 + 100 * 127) / 255 =
// 150. The top byte of the result stays 0, so a caller that keeps alpha must add it.
uint32_t Over(uint32_t s, uint32_t d, const BYTE* gamma) {
  int a = static_cast<int>(s >> 24);
  uint32_t o = 0;
  for (int sh = 0; sh <= 16; sh += 8) {
    int sc = gamma[(s >> sh) & 0xFF], dc = static_cast<int>((d >> sh) & 0xFF);
    o |= static_cast<uint32_t>((sc * a + dc * (255 - a)) / 255) << sh;
  }
  return o;
}

// Picks one source pixel for each destination position, rounding down and without smoothing, and
// calls put only for pixels inside the image that are not fully transparent. The source range is
// checked here; the destination range is left to put.
template <class Put>
void Scale(const plat::img::Image& src, int x, int y, int w, int h, int sx, int sy, int sw, int sh, Put put) {
  if (w <= 0 || h <= 0 || sw <= 0 || sh <= 0) return;
  // Destination column i takes source column sx + i * sw / w, stepped
  // without a division: i * sw / w grows by sw / w and a carry of the rest.
  const int64_t whole = sw / w, rest = sw % w;
  for (int j = 0; j < h; ++j) {
    // The product is taken in 64 bits so that large sizes do not overflow. Two source rows spread
    // over four destination rows give rows 0, 0, 1, 1.
    int yy = sy + static_cast<int>(static_cast<int64_t>(j) * sh / h);
    if (yy < 0 || yy >= src.height) continue;
    const uint32_t* row = src.argb.data() + static_cast<size_t>(yy) * src.width;
    int64_t step = 0, carry = 0;
    for (int i = 0; i < w; ++i, step += whole, carry += rest) {
      // For sw = 5 and w = 3, whole is 1 and rest is 2: at i = 2 step is 2 and carry is 4, which
      // become 3 and 1, matching 2 * 5 / 3 = 3. One subtraction is enough because both the
      // previous carry and rest are below w.
      if (carry >= w) {
        carry -= w;
        ++step;
      }
      int xx = sx + static_cast<int>(step);
      if (xx < 0 || xx >= src.width) continue;
      uint32_t px = row[xx];
      if ((px >> 24) == 0) continue;
      put(x + i, y + j, px);
    }
  }
}

}  // namespace

bool DrawImageOnDC(HDC hdc, const plat::img::Image& src, int x, int y, int w, int h, int sx, int sy, int sw, int sh,
                   float gamma) {
  VX_GDI_LOCK;
  auto dc = plat::gdi::FindDC(hdc);
  if (!dc) return false;
  BYTE table[256];
  GammaTable(gamma, table);
  RECT clip = dc->Clip();
  plat::gdi::DC& d = *dc;
  Scale(src, x, y, w, h, sx, sy, sw, sh, [&](int lx, int ly, uint32_t px) {
    POINT p = d.PixelToDevice(lx, ly);
    // The clip is tested in device coordinates and before GetDevice, so no pixel outside it is
    // read or blended; right and bottom are exclusive.
    if (p.x < clip.left || p.x >= clip.right || p.y < clip.top || p.y >= clip.bottom) return;
    plat::gdi::PutDevice(d, p.x, p.y, Over(px, plat::gdi::GetDevice(d, p.x, p.y), table), clip);
  });
  return true;
}

Status ImageAttributes::SetGamma(REAL gamma, ColorAdjustType) {
  if (gamma <= 0) return InvalidParameter;
  gamma_ = gamma;
  return Ok;
}

Status ImageAttributes::ClearGamma(ColorAdjustType) {
  gamma_ = 1.0f;
  return Ok;
}

Graphics::Graphics(HDC hdc) : hdc_(hdc) {
  if (!Started()) status_ = GdiplusNotInitialized;
  else if (!hdc || !plat::gdi::FindDC(hdc)) status_ = InvalidParameter;
}

Graphics::Graphics(Image* image) : target_(image) {
  if (!Started()) status_ = GdiplusNotInitialized;
  else if (!image || !image->Data()) status_ = InvalidParameter;
}

Graphics::~Graphics() = default;
Graphics* Graphics::FromHDC(HDC hdc) { return new Graphics(hdc); }
Graphics* Graphics::FromImage(Image* image) { return new Graphics(image); }

Status Graphics::Clear(const Color& color) {
  // InvalidParameter left by an earlier failed draw does not stop a clear.
  if (status_ != Ok && status_ != InvalidParameter) return status_;
  if (target_ && target_->Data()) {
    // Pixels of the current frame are replaced, alpha included, not blended.
    auto& im = target_->Data()->Frame();
    std::fill(im.argb.begin(), im.argb.end(), color.GetValue());
    return Ok;
  }
  HBRUSH b = CreateSolidBrush(color.ToCOLORREF());
  RECT all{-0x4000, -0x4000, 0x4000, 0x4000};
  int ok = FillRect(hdc_, &all, b);
  DeleteObject(b);
  return ok ? Ok : (status_ = InvalidParameter);
}

Status Graphics::DrawImage(Image* image, INT x, INT y) {
  if (!image || !image->Data()) return status_ = InvalidParameter;
  const auto& f = image->Data()->Frame();
  return DrawImage(image, Rect(x, y, f.width, f.height), 0, 0, f.width, f.height, UnitPixel);
}

Status Graphics::DrawImage(Image* image, INT x, INT y, INT width, INT height) {
  if (!image || !image->Data()) return status_ = InvalidParameter;
  const auto& f = image->Data()->Frame();
  return DrawImage(image, Rect(x, y, width, height), 0, 0, f.width, f.height, UnitPixel);
}

Status Graphics::DrawImage(Image* image, const Rect& r) { return DrawImage(image, r.X, r.Y, r.Width, r.Height); }

// The other overloads end here. The target's current frame is looked up at each call, so selecting
// another frame redirects later draws.
Status Graphics::DrawImage(Image* image, const Rect& d, INT sx, INT sy, INT sw, INT sh, Unit unit,
                           const ImageAttributes* attributes, void*, void*) {
  if (!Started()) return status_ = GdiplusNotInitialized;
  if (!image || !image->Data() || unit != UnitPixel) return status_ = InvalidParameter;
  float gamma = attributes ? attributes->Gamma() : 1.0f;
  const plat::img::Image& src = image->Data()->Frame();
  if (target_) {
    if (!target_->Data()) return status_ = InvalidParameter;
    plat::img::Image& dst = target_->Data()->Frame();
    BYTE table[256];
    GammaTable(gamma, table);
    Scale(src, d.X, d.Y, d.Width, d.Height, sx, sy, sw, sh, [&](int x, int y, uint32_t px) {
      if (x < 0 || y < 0 || x >= dst.width || y >= dst.height) return;
      uint32_t& o = dst.argb[static_cast<size_t>(y) * dst.width + x];
      // The old alpha must be read before o is overwritten. The combined alpha fills the byte Over
      // leaves at 0: 128 over 128 gives 128 + 128 * 127 / 255 = 191.
      int a = static_cast<int>(px >> 24), da = static_cast<int>(o >> 24);
      o = Over(px, o, table) | (static_cast<uint32_t>(a + da * (255 - a) / 255) << 24);
    });
    return Ok;
  }
  if (!DrawImageOnDC(hdc_, src, d.X, d.Y, d.Width, d.Height, sx, sy, sw, sh, gamma)) return status_ = InvalidParameter;
  return Ok;
}

// Position and size are rounded separately, halves away from zero: 2.5 becomes 3 and -2.5 becomes
// -3.
Status Graphics::DrawImage(Image* image, const RectF& d, REAL sx, REAL sy, REAL sw, REAL sh, Unit unit,
                           const ImageAttributes* attributes, void* cb, void* data) {
  auto r = [](REAL v) { return static_cast<INT>(std::lround(v)); };
  return DrawImage(image, Rect(r(d.X), r(d.Y), r(d.Width), r(d.Height)), r(sx), r(sy), r(sw), r(sh), unit, attributes,
                   cb, data);
}

}  // namespace Gdiplus
