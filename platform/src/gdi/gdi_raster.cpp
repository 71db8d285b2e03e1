// The raster core: brush colours, raster operations, clipped pixel writes,
// rectangle and polygon fills and pen lines in device space.
#include "gdi_internal.h"

#include <algorithm>
#include <cmath>

namespace plat::gdi {

namespace {
bool InClip(const RECT& c, int x, int y) { return x >= c.left && x < c.right && y >= c.top && y < c.bottom; }

// 8 x 8 hatch patterns, one byte per row, bit 7 the leftmost pixel.
const BYTE kHatch[6][8] = {
    {0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x00},  // horizontal
    {0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08},  // vertical
    {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01},  // forward diagonal
    {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80},  // backward diagonal
    {0x08, 0x08, 0x08, 0xFF, 0x08, 0x08, 0x08, 0x08},  // cross
    {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81},  // diagonal cross
};

int Mod(int a, int m) { return ((a % m) + m) % m; }
}  // namespace

bool BrushPixel(const DC& dc, const Brush& brush, int x, int y, uint32_t* rgb) {
  switch (brush.style) {
    case BS_SOLID:
      *rgb = FromColorRef(brush.dcBrush ? dc.s.dcBrushColor : brush.color);
      return true;
    case BS_HATCHED: {
      int hx = Mod(x - dc.s.brushOrg.x, 8), hy = Mod(y - dc.s.brushOrg.y, 8);
      bool on = (kHatch[brush.hatch][hy] >> (7 - hx)) & 1;
      if (on) {
        *rgb = FromColorRef(brush.color);
        return true;
      }
      if (dc.s.bkMode == TRANSPARENT) return false;
      *rgb = FromColorRef(dc.s.bkColor);
      return true;
    }
    case BS_PATTERN: {
      const Bitmap& p = *brush.pattern;
      int px = Mod(x - dc.s.brushOrg.x, p.width), py = Mod(y - dc.s.brushOrg.y, p.height);
      if (p.Mono()) {
        // A monochrome pattern paints its 0 bits in the text colour and its 1 bits in the background colour.
        size_t index = (p.Row(py)[px >> 3] >> (7 - (px & 7))) & 1;
        *rgb = FromColorRef(index ? dc.s.bkColor : dc.s.textColor);
      } else {
        *rgb = p.Get(px, py);
      }
      return true;
    }
    default: return false;
  }
}

uint32_t Rop3(DWORD rop, uint32_t p, uint32_t s, uint32_t d) {
  BYTE code = static_cast<BYTE>(rop >> 16);
  switch (code) {  // the common ones directly
    case 0xCC: return s;
    case 0xF0: return p;
    case 0x00: return 0;
    case 0xFF: return 0xFFFFFF;
    case 0x88: return s & d;
    case 0xEE: return s | d;
    case 0x66: return s ^ d;
    case 0x33: return ~s & 0xFFFFFF;
    case 0x55: return ~d & 0xFFFFFF;
    case 0xAA: return d;
    default: break;
  }
  uint32_t out = 0;
  for (int i = 0; i < 8; ++i) {
    if (!((code >> i) & 1)) continue;
    uint32_t m = ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
    out |= m;
  }
  return out & 0xFFFFFF;
}

uint32_t Rop2(int rop2, uint32_t pen, uint32_t d) {
  if (rop2 == R2_COPYPEN) return pen;
  // R2 codes are 1 + a truth table: bit (pen << 1 | destination) gives the result bit.
  int code = rop2 - 1;
  uint32_t out = 0;
  for (int pb = 0; pb < 2; ++pb)
    for (int db = 0; db < 2; ++db)
      if ((code >> ((pb << 1) | db)) & 1) out |= (pb ? pen : ~pen) & (db ? d : ~d);
  return out & 0xFFFFFF;
}

void PutDevice(DC& dc, int x, int y, uint32_t rgb, const RECT& clip) {
  if (!InClip(clip, x, y)) return;
  dc.target->Set(x + dc.origin.x, y + dc.origin.y, rgb);
}

uint32_t GetDevice(const DC& dc, int x, int y) { return dc.target->Get(x + dc.origin.x, y + dc.origin.y); }

void PutDeviceSpan(DC& dc, int x0, int x1, int y, uint32_t rgb, const RECT& clip) {
  if (y < clip.top || y >= clip.bottom) return;
  x0 = std::max<int>(x0, clip.left);
  x1 = std::min<int>(x1, clip.right);
  if (x0 < x1) dc.target->FillRow(x0 + dc.origin.x, x1 + dc.origin.x, y + dc.origin.y, rgb);
}

void FillDeviceRect(DC& dc, RECT r, const Brush* brush, DWORD rop) {
  RECT c = dc.Clip();
  r.left = std::max(r.left, c.left);
  r.top = std::max(r.top, c.top);
  r.right = std::min(r.right, c.right);
  r.bottom = std::min(r.bottom, c.bottom);
  BYTE code = static_cast<BYTE>(rop >> 16);
  bool usesPattern = ((code >> 4) & 0x0F) != (code & 0x0F);
  // A solid brush (or none needed) through an operation that does not read
  // the destination paints one colour: rows are filled whole.
  const bool readsDestination = ((code >> 1) & 0x55) != (code & 0x55);
  if (!readsDestination && (!usesPattern || (brush && brush->style == BS_SOLID))) {
    uint32_t p = 0;
    if (usesPattern) BrushPixel(dc, *brush, r.left, r.top, &p);
    const uint32_t colour = Rop3(rop, p, 0, 0);
    for (int y = r.top; y < r.bottom; ++y) PutDeviceSpan(dc, r.left, r.right, y, colour, c);
    return;
  }
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) {
      uint32_t p = 0;
      if (usesPattern && (!brush || !BrushPixel(dc, *brush, x, y, &p))) continue;  // hollow: nothing
      uint32_t d = GetDevice(dc, x, y);
      PutDevice(dc, x, y, Rop3(rop, p, 0, d), c);
    }
}

void FillDevicePolygon(DC& dc, const std::vector<std::pair<double, double>>& pts, const Brush& brush) {
  if (pts.size() < 3) return;
  RECT c = dc.Clip();
  double minY = pts[0].second, maxY = pts[0].second;
  for (auto& p : pts) {
    minY = std::min(minY, p.second);
    maxY = std::max(maxY, p.second);
  }
  int y0 = std::max<int>(c.top, static_cast<int>(std::floor(minY))),
      y1 = std::min<int>(c.bottom, static_cast<int>(std::ceil(maxY)));
  std::vector<double> xs;
  for (int y = y0; y < y1; ++y) {
    double sy = y + 0.5;  // sample at pixel centres
    xs.clear();
    for (size_t i = 0; i < pts.size(); ++i) {
      auto a = pts[i], b = pts[(i + 1) % pts.size()];
      if ((a.second <= sy && b.second > sy) || (b.second <= sy && a.second > sy))
        xs.push_back(a.first + (sy - a.second) * (b.first - a.first) / (b.second - a.second));
    }
    std::sort(xs.begin(), xs.end());
    for (size_t i = 0; i + 1 < xs.size(); i += 2) {
      int xa = std::max<int>(c.left, static_cast<int>(std::ceil(xs[i] - 0.5)));
      int xb = std::min<int>(c.right, static_cast<int>(std::ceil(xs[i + 1] - 0.5)));
      for (int x = xa; x < xb; ++x) {
        uint32_t p;
        if (BrushPixel(dc, brush, x, y, &p)) PutDevice(dc, x, y, Rop2(dc.s.rop2, p, GetDevice(dc, x, y)), c);
      }
    }
  }
}

COLORREF PenColor(const DC& dc, const Pen& pen) { return pen.dcPen ? dc.s.dcPenColor : pen.color; }

void DeviceLine(DC& dc, POINT a, POINT b, const Pen& pen, int* styleCounter) {
  if (pen.style == PS_NULL) return;
  RECT c = dc.Clip();
  uint32_t color = FromColorRef(PenColor(dc, pen));
  uint32_t bk = FromColorRef(dc.s.bkColor);
  // On/off lengths of the styled pens, in pixels.
  static const int kDash[] = {18, 6}, kDot[] = {3, 3}, kDashDot[] = {9, 6, 3, 6}, kDashDotDot[] = {9, 3, 3, 3, 3, 3};
  const int* pattern = nullptr;
  int patternLen = 0;
  switch (pen.style) {
    case PS_DASH: pattern = kDash; patternLen = 2; break;
    case PS_DOT: pattern = kDot; patternLen = 2; break;
    case PS_DASHDOT: pattern = kDashDot; patternLen = 4; break;
    case PS_DASHDOTDOT: pattern = kDashDotDot; patternLen = 6; break;
    default: break;
  }
  int total = 0;
  for (int i = 0; i < patternLen; ++i) total += pattern[i];
  auto plot = [&](int x, int y) {
    bool on = true;
    if (pattern) {
      int pos = (*styleCounter)++ % total;
      int seg = 0;
      while (pos >= pattern[seg]) pos -= pattern[seg++];
      on = (seg % 2) == 0;
    }
    uint32_t col = on ? color : bk;
    if (!on && dc.s.bkMode == TRANSPARENT) return;
    int w = pen.width;
    int off = w / 2;
    for (int dy = 0; dy < w; ++dy)
      for (int dx = 0; dx < w; ++dx) {
        int px = x - off + dx, py = y - off + dy;
        if (px >= c.left && px < c.right && py >= c.top && py < c.bottom)
          PutDevice(dc, px, py, Rop2(dc.s.rop2, col, GetDevice(dc, px, py)), c);
      }
  };
  int dx = std::abs(b.x - a.x), dy = -std::abs(b.y - a.y);
  int sx = a.x < b.x ? 1 : -1, sy = a.y < b.y ? 1 : -1;
  int err = dx + dy;
  int x = a.x, y = a.y;
  while (x != b.x || y != b.y) {  // the end point itself is not drawn
    plot(x, y);
    int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y += sy;
    }
  }
}

}  // namespace plat::gdi
