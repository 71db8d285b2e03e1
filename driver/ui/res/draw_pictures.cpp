// draw_pictures: draws the pictures of the driver's property pages as BMP
// files and an icon into a folder, with a resource description naming them:
//   draw_pictures <folder> ltr|rtl
// The "rtl" set is for languages read right to left, whose pages are laid out
// mirrored: a picture that shows a sequence (the order in which sheets come
// out, a sheet turned over) appears mirrored there, with its digits reading
// as they are; a picture of a thing (printer, sample image, page icons, the
// printed sheet of the Layout page's preview) appears as in every language. Which of the two a stored picture needs
// depends on how the page draws it (see Drawn).
// It writes <folder>/pictures.rc (every bitmap and the info icon) and
// <folder>/language_pictures.rc (the two pictures every language DLL holds).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

struct Rgb {
  uint8_t r, g, b;
};
constexpr Rgb kFace{240, 240, 240};
constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kInk{40, 40, 40};
constexpr Rgb kEdge{110, 110, 110};
constexpr Rgb kLine{150, 150, 150};
constexpr Rgb kShadow{190, 190, 190};
constexpr Rgb kBack{222, 226, 232};  // the back side of a sheet
constexpr Rgb kBlue{0, 102, 204};
constexpr Rgb kArrow{0, 120, 60};
constexpr Rgb kRed{200, 40, 40};

bool g_rtl = false;
// Digits and letters are drawn flipped while a direction picture of the
// right-to-left set is drawn (the whole picture is flipped afterwards).
bool g_flipGlyphs = false;

// 5 x 7 glyphs, rows top down, bit 4 the left column.
const uint8_t* Glyph(char c) {
  static const uint8_t digits[10][7] = {
      {14, 17, 19, 21, 25, 17, 14}, {4, 12, 4, 4, 4, 4, 14},   {14, 17, 1, 2, 4, 8, 31},
      {31, 2, 4, 2, 1, 17, 14},     {2, 6, 10, 18, 31, 2, 2},  {31, 16, 30, 1, 1, 17, 14},
      {6, 8, 16, 30, 17, 17, 14},   {31, 1, 2, 4, 8, 8, 8},    {14, 17, 17, 14, 17, 17, 14},
      {14, 17, 17, 15, 1, 2, 12}};
  static const uint8_t letterA[7] = {14, 17, 17, 31, 17, 17, 17};
  static const uint8_t letterF[7] = {31, 16, 16, 30, 16, 16, 16};
  static const uint8_t letterR[7] = {30, 17, 17, 30, 20, 18, 17};
  static const uint8_t letterI[7] = {14, 4, 4, 4, 4, 4, 14};
  if (c >= '0' && c <= '9') return digits[c - '0'];
  if (c == 'A') return letterA;
  if (c == 'F') return letterF;
  if (c == 'R') return letterR;
  if (c == 'i') return letterI;
  return nullptr;
}

class Canvas {
 public:
  Canvas(int w, int h, Rgb bg) : w_(w), h_(h), px_((size_t)w * h, bg) {}
  int W() const { return w_; }
  int H() const { return h_; }
  void Set(int x, int y, Rgb c) {
    if (x >= 0 && y >= 0 && x < w_ && y < h_) px_[(size_t)y * w_ + x] = c;
  }
  Rgb Get(int x, int y) const { return px_[(size_t)y * w_ + x]; }
  void Fill(int x, int y, int w, int h, Rgb c) {
    for (int j = y; j < y + h; ++j)
      for (int i = x; i < x + w; ++i) Set(i, j, c);
  }
  void Frame(int x, int y, int w, int h, Rgb c, int t = 1) {
    Fill(x, y, w, t, c);
    Fill(x, y + h - t, w, t, c);
    Fill(x, y, t, h, c);
    Fill(x + w - t, y, t, h, c);
  }
  void Line(double x0, double y0, double x1, double y1, Rgb c, double t = 1.0) {
    const double len = std::hypot(x1 - x0, y1 - y0);
    const int steps = std::max(1, (int)(len * 3));
    for (int s = 0; s <= steps; ++s) {
      const double x = x0 + (x1 - x0) * s / steps, y = y0 + (y1 - y0) * s / steps;
      Dot(x, y, t, c);
    }
  }
  void Dot(double x, double y, double t, Rgb c) {
    const double r = t / 2.0;
    for (int j = (int)std::floor(y - r); j <= (int)std::ceil(y + r); ++j)
      for (int i = (int)std::floor(x - r); i <= (int)std::ceil(x + r); ++i)
        if ((i + 0.5 - x) * (i + 0.5 - x) + (j + 0.5 - y) * (j + 0.5 - y) <= r * r + 0.25) Set(i, j, c);
  }
  void Disc(double cx, double cy, double r, Rgb c) {
    for (int j = (int)(cy - r - 1); j <= (int)(cy + r + 1); ++j)
      for (int i = (int)(cx - r - 1); i <= (int)(cx + r + 1); ++i)
        if ((i + 0.5 - cx) * (i + 0.5 - cx) + (j + 0.5 - cy) * (j + 0.5 - cy) <= r * r) Set(i, j, c);
  }
  // A filled triangle.
  void Triangle(double ax, double ay, double bx, double by, double cx, double cy, Rgb c) {
    const int x0 = (int)std::floor(std::min({ax, bx, cx})), x1 = (int)std::ceil(std::max({ax, bx, cx}));
    const int y0 = (int)std::floor(std::min({ay, by, cy})), y1 = (int)std::ceil(std::max({ay, by, cy}));
    auto side = [](double px, double py, double qx, double qy, double rx, double ry) {
      return (px - rx) * (qy - ry) - (qx - rx) * (py - ry);
    };
    for (int j = y0; j <= y1; ++j)
      for (int i = x0; i <= x1; ++i) {
        const double px = i + 0.5, py = j + 0.5;
        const double d1 = side(px, py, ax, ay, bx, by), d2 = side(px, py, bx, by, cx, cy),
                     d3 = side(px, py, cx, cy, ax, ay);
        const bool neg = d1 < 0 || d2 < 0 || d3 < 0, pos = d1 > 0 || d2 > 0 || d3 > 0;
        if (!(neg && pos)) Set(i, j, c);
      }
  }
  // An arrow from (x0, y0) to (x1, y1) with its head at the end.
  void Arrow(double x0, double y0, double x1, double y1, Rgb c, double t = 2.0, double head = 6.0) {
    const double len = std::hypot(x1 - x0, y1 - y0);
    const double ux = (x1 - x0) / len, uy = (y1 - y0) / len;
    Line(x0, y0, x1 - ux * head * 0.8, y1 - uy * head * 0.8, c, t);
    Triangle(x1, y1, x1 - ux * head - uy * head * 0.6, y1 - uy * head + ux * head * 0.6,
             x1 - ux * head + uy * head * 0.6, y1 - uy * head - ux * head * 0.6, c);
  }
  // An arc of a circle from angle a0 to a1 (degrees, counter-clockwise on
  // the screen), with an arrow head at a1 when asked.
  void Arc(double cx, double cy, double rx, double ry, double a0, double a1, Rgb c, double t, bool head) {
    const int steps = 60;
    double px = 0, py = 0;
    for (int s = 0; s <= steps; ++s) {
      const double a = (a0 + (a1 - a0) * s / steps) * M_PI / 180.0;
      const double x = cx + rx * std::cos(a), y = cy - ry * std::sin(a);
      if (s) Line(px, py, x, y, c, t);
      px = x, py = y;
    }
    if (head) {
      const double a = a1 * M_PI / 180.0, b = (a1 - (a1 > a0 ? 12 : -12)) * M_PI / 180.0;
      Arrow(cx + rx * std::cos(b), cy - ry * std::sin(b), cx + rx * std::cos(a), cy - ry * std::sin(a), c, t, 6);
    }
  }
  // A character of the 5 x 7 font, `scale` pixels a dot; flipped for the
  // right-to-left set so that it reads correctly in a mirrored page.
  void Char(char ch, int x, int y, int scale, Rgb c, bool upsideDown = false) {
    const uint8_t* g = Glyph(ch);
    if (!g) return;
    for (int row = 0; row < 7; ++row)
      for (int col = 0; col < 5; ++col) {
        if (!(g[row] & (16 >> col))) continue;
        int gx = g_flipGlyphs ? 4 - col : col, gy = row;
        if (upsideDown) gx = 4 - gx, gy = 6 - gy;
        Fill(x + gx * scale, y + gy * scale, scale, scale, c);
      }
  }
  void Text(const std::string& s, int x, int y, int scale, Rgb c) {
    for (char ch : s) {
      Char(ch, x, y, scale, c);
      x += 6 * scale;
    }
  }
  void FlipHorizontally() {
    for (int y = 0; y < h_; ++y) std::reverse(px_.begin() + (size_t)y * w_, px_.begin() + (size_t)(y + 1) * w_);
  }
  void FlipVertically() {
    for (int y = 0; y < h_ / 2; ++y)
      std::swap_ranges(px_.begin() + (size_t)y * w_, px_.begin() + (size_t)(y + 1) * w_,
                       px_.begin() + (size_t)(h_ - 1 - y) * w_);
  }
  void Invert() {
    for (Rgb& p : px_) p = Rgb{(uint8_t)(255 - p.r), (uint8_t)(255 - p.g), (uint8_t)(255 - p.b)};
  }
  // A BMP file: 8 bits a pixel with a palette when the picture has at most
  // 256 colours (all but the smoothest do), 24 bits otherwise.
  bool Write(const std::string& path) const {
    std::vector<uint32_t> palette;
    std::vector<uint8_t> index(px_.size());
    for (size_t i = 0; i < px_.size() && palette.size() <= 256; ++i) {
      const uint32_t v = (uint32_t)px_[i].r << 16 | (uint32_t)px_[i].g << 8 | px_[i].b;
      auto at = std::find(palette.begin(), palette.end(), v);
      if (at == palette.end()) {
        palette.push_back(v);
        at = palette.end() - 1;
      }
      index[i] = (uint8_t)(at - palette.begin());
    }
    const bool indexed = palette.size() <= 256;
    const int bits = indexed ? 8 : 24;
    const uint32_t stride = (uint32_t)((w_ * bits + 31) / 32 * 4);
    const uint32_t colours = indexed ? (uint32_t)palette.size() : 0;
    const uint32_t offset = 14 + 40 + colours * 4;
    std::vector<uint8_t> f;
    auto u16 = [&](uint32_t v) { f.push_back((uint8_t)v), f.push_back((uint8_t)(v >> 8)); };
    auto u32 = [&](uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
    f.push_back('B'), f.push_back('M');
    u32(offset + stride * (uint32_t)h_), u32(0), u32(offset);
    u32(40), u32((uint32_t)w_), u32((uint32_t)h_), u16(1), u16((uint32_t)bits), u32(0), u32(stride * (uint32_t)h_);
    u32(3780), u32(3780), u32(colours), u32(0);
    for (uint32_t v : (indexed ? palette : std::vector<uint32_t>())) u32(v);
    for (int y = h_ - 1; y >= 0; --y) {
      const size_t start = f.size();
      for (int x = 0; x < w_; ++x) {
        const size_t i = (size_t)y * w_ + x;
        if (indexed) {
          f.push_back(index[i]);
        } else {
          f.push_back(px_[i].b), f.push_back(px_[i].g), f.push_back(px_[i].r);
        }
      }
      f.resize(start + stride, 0);
    }
    FILE* out = fopen(path.c_str(), "wb");
    if (!out) return false;
    fwrite(f.data(), 1, f.size(), out);
    return fclose(out) == 0;
  }

 private:
  int w_, h_;
  std::vector<Rgb> px_;
};

// A sheet of paper with a soft shadow, optionally with grey text lines.
void Sheet(Canvas& c, int x, int y, int w, int h, Rgb paper = kWhite, bool lines = true) {
  c.Fill(x + 2, y + 2, w, h, kShadow);
  c.Fill(x, y, w, h, paper);
  c.Frame(x, y, w, h, kEdge);
  if (!lines) return;
  const int margin = std::max(3, w / 6);
  for (int ly = y + std::max(4, h / 7), n = 0; ly < y + h - 4; ly += std::max(3, h / 9), ++n)
    c.Fill(x + margin, ly, (n % 3 == 2 ? (w - 2 * margin) * 2 / 3 : w - 2 * margin), 1, kLine);
}

// A sheet with a page number.
void NumberedSheet(Canvas& c, int x, int y, int w, int h, char digit, Rgb paper = kWhite) {
  Sheet(c, x, y, w, h, paper, false);
  const int scale = std::max(1, std::min(w, h) / 10);
  c.Char(digit, x + (w - 5 * scale) / 2, y + (h - 7 * scale) / 2, scale, kInk);
}

// Printed sides: the front with text lines and "1", the back (shaded) with "2".
void PrintedSide(Canvas& c, int x, int y, int w, int h, bool back) {
  Sheet(c, x, y, w, h, back ? kBack : kWhite, true);
  const int scale = std::max(2, std::min(w, h) / 12);
  c.Fill(x + w - 6 * scale - 3, y + h - 8 * scale - 3, 6 * scale, 8 * scale, back ? kBack : kWhite);
  c.Char(back ? '2' : '1', x + w - 6 * scale - 2, y + h - 8 * scale - 2, scale, kInk);
}

// Orientation and two-sided pictures: kind 0 one side, 1 turned over the
// long edge, 2 turned over the short edge.
Canvas DuplexPicture(bool landscape, int kind) {
  Canvas c(100, 80, kFace);
  const int sw = landscape ? 40 : 32, sh = landscape ? 30 : 42;
  if (kind == 0) {
    PrintedSide(c, (100 - sw) / 2, (80 - sh) / 2, sw, sh, false);
    return c;
  }
  // Front on the left, back on the right, an arrow showing how the sheet turns.
  PrintedSide(c, 8, (80 - sh) / 2 + 4, sw, sh, false);
  PrintedSide(c, 100 - 8 - sw, (80 - sh) / 2 + 4, sw, sh, true);
  // The edge the sheet turns over is drawn bold on both sides.
  const bool overSide = (kind == 1) != landscape;  // turns over its left/right edge
  const int fx = 8, bx = 100 - 8 - sw, yy = (80 - sh) / 2 + 4;
  if (overSide) {
    c.Fill(fx + sw - 2, yy, 2, sh, kBlue);
    c.Fill(bx, yy, 2, sh, kBlue);
    c.Arc(50, yy + 2, 22, 12, 160, 20, kArrow, 2.0, true);
  } else {
    c.Fill(fx, yy, sw, 2, kBlue);
    c.Fill(bx, yy, sw, 2, kBlue);
    c.Arc(50, yy + 2, 22, 12, 160, 20, kArrow, 2.0, true);
    // A small turn mark above the back sheet: the top becomes the bottom.
    c.Arrow(bx + sw / 2, yy + sh - 6, bx + sw / 2, yy + 8, kArrow, 1.5, 5);
  }
  return c;
}

// Stacks of printed copies (three pages, two copies): collated or not, in
// printing order or reversed. The first sheet out lies on the left.
Canvas CollatePicture(bool collate, bool reverse) {
  Canvas c(120, 60, kFace);
  std::string order = collate ? "123123" : "112233";
  if (reverse) std::reverse(order.begin(), order.end());
  int x = 4;
  for (size_t i = 0; i < order.size(); ++i) {
    NumberedSheet(c, x, 12, 22, 30, order[i]);
    x += collate && i == 2 ? 26 : 14;
  }
  // An arrow under the stacks: the direction in which the pages come out.
  c.Arrow(10, 52, 108, 52, kArrow, 1.5, 6);
  return c;
}

// A laser printer with a sheet in its output tray.
Canvas PrinterPicture(int w, int h) {
  Canvas c(w, h, kFace);
  const int bx = w / 10, by = h * 3 / 10, bw = w * 8 / 10, bh = h * 6 / 10;
  c.Fill(bx, by - h / 10, bw, h / 10 + 1, Rgb{170, 170, 175});  // the top cover
  Sheet(c, bx + bw / 5, by - h / 4, bw * 3 / 5, h / 4 - 1, kWhite, true);
  c.Fill(bx + 2, by + 2, bw, bh, kShadow);
  c.Fill(bx, by, bw, bh, Rgb{205, 205, 210});
  c.Frame(bx, by, bw, bh, kEdge);
  c.Fill(bx + bw / 8, by + bh / 2, bw * 6 / 8, std::max(2, bh / 8), Rgb{90, 90, 95});  // the paper slot
  c.Disc(bx + bw - bw / 8, by + bh / 4, std::max(1.5, bh / 12.0), Rgb{40, 170, 60});    // the power light
  return c;
}

// A sheet with its width and length marked.
Canvas PaperSizePicture() {
  Canvas c(72, 80, kFace);
  Sheet(c, 18, 6, 44, 60, kWhite, true);
  c.Arrow(40, 72, 18, 72, kBlue, 1.2, 4);
  c.Arrow(40, 72, 62, 72, kBlue, 1.2, 4);
  c.Arrow(9, 36, 9, 6, kBlue, 1.2, 4);
  c.Arrow(9, 36, 9, 66, kBlue, 1.2, 4);
  return c;
}

// A stack of media sheets seen at an angle.
Canvas MediaPicture() {
  Canvas c(72, 72, kFace);
  for (int i = 5; i >= 0; --i) {
    const int x = 10 + i * 3, y = 14 + i * 7;
    c.Fill(x + 2, y + 2, 44, 26, kShadow);
    c.Fill(x, y, 44, 26, i == 0 ? kWhite : Rgb{(uint8_t)(250 - i * 6), (uint8_t)(250 - i * 6), (uint8_t)(244 - i * 6)});
    c.Frame(x, y, 44, 26, kEdge);
  }
  return c;
}

// An A5 sheet fed with its long edge first (arrow: the feed direction).
Canvas FeedPicture() {
  Canvas c(72, 72, kFace);
  Sheet(c, 10, 20, 52, 36, kWhite, true);
  c.Arrow(36, 66, 36, 6, kArrow, 2.0, 7);
  return c;
}

// A page icon with a letter, upright or on its side.
Canvas PageIcon(bool landscape) {
  Canvas c(24, 24, kFace);
  const int w = landscape ? 21 : 15, h = landscape ? 15 : 21;
  Sheet(c, (24 - w) / 2 - 1, (24 - h) / 2 - 1, w, h, kWhite, false);
  c.Char('A', 12 - 4, 12 - 5, 1, kInk);
  return c;
}

// A padlock: the mark of settings that a watermark or an overlay locks.
Canvas LockPicture() {
  Canvas c(16, 16, kWhite);
  c.Arc(8, 7, 3.5, 4, 0, 180, Rgb{90, 90, 90}, 1.6, false);
  c.Fill(7 - 2, 7, 2, 1, Rgb{90, 90, 90});
  c.Fill(3, 7, 10, 8, Rgb{210, 160, 30});
  c.Frame(3, 7, 10, 8, Rgb{140, 100, 10});
  c.Fill(7, 10, 2, 3, Rgb{80, 60, 0});
  return c;
}

// The picture of the image options: a sun over hills and a letter, so that
// turning and mirroring can be seen.
Canvas SampleImage(bool negative, bool rotate, bool mirror) {
  Canvas c(96, 96, kWhite);
  c.Frame(0, 0, 96, 96, kEdge);
  c.Disc(24, 24, 10, Rgb{120, 120, 120});
  for (int x = 4; x < 92; ++x) {
    const int top = 70 - (int)(14 * std::sin((x - 4) * M_PI / 60.0));
    c.Fill(x, top, 1, 92 - top, Rgb{170, 170, 170});
  }
  c.Text("R", 56, 12, 4, kInk);
  c.Fill(8, 84, 80, 4, kInk);
  if (mirror) c.FlipHorizontally();
  if (rotate) c.FlipHorizontally(), c.FlipVertically();
  if (negative) c.Invert();
  return c;
}

// The info icon: a blue disc with a white "i"; written as a 32-bit icon file
// whose alpha leaves the corners clear.
bool WriteInfoIcon(const std::string& path) {
  const int n = 18;
  std::vector<uint32_t> argb((size_t)n * n, 0);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      // Coverage of the disc by 4 x 4 samples for a smooth edge.
      int inside = 0;
      for (int sy = 0; sy < 4; ++sy)
        for (int sx = 0; sx < 4; ++sx) {
          const double px = x + (sx + 0.5) / 4 - n / 2.0, py = y + (sy + 0.5) / 4 - n / 2.0;
          inside += px * px + py * py <= (n / 2.0 - 0.5) * (n / 2.0 - 0.5);
        }
      if (!inside) continue;
      const uint32_t alpha = (uint32_t)(inside * 255 / 16);
      bool white = (x >= 8 && x <= 9 && y >= 4 && y <= 5) || (x >= 8 && x <= 9 && y >= 7 && y <= 13) ||
                   (y == 13 && x >= 7 && x <= 10) || (y == 7 && x == 7);
      const uint32_t rgb = white ? 0xFFFFFF : 0x1E6ECC;
      argb[(size_t)y * n + x] = alpha << 24 | rgb;
    }
  std::vector<uint8_t> f;
  auto u16 = [&](uint32_t v) { f.push_back((uint8_t)v), f.push_back((uint8_t)(v >> 8)); };
  auto u32 = [&](uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
  const uint32_t maskStride = ((n + 31) / 32) * 4;
  const uint32_t imageBytes = 40 + (uint32_t)(n * n * 4) + maskStride * n;
  u16(0), u16(1), u16(1);
  f.push_back((uint8_t)n), f.push_back((uint8_t)n), f.push_back(0), f.push_back(0);
  u16(1), u16(32), u32(imageBytes), u32(22);
  u32(40), u32((uint32_t)n), u32((uint32_t)(2 * n)), u16(1), u16(32), u32(0), u32(0), u32(0), u32(0), u32(0), u32(0);
  for (int y = n - 1; y >= 0; --y)
    for (int x = 0; x < n; ++x) u32(argb[(size_t)y * n + x]);
  for (int y = n - 1; y >= 0; --y)
    for (uint32_t b = 0; b < maskStride; ++b) {
      uint8_t bits = 0;
      for (int k = 0; k < 8; ++k) {
        const int x = (int)b * 8 + k;
        if (x < n && (argb[(size_t)y * n + x] >> 24) == 0) bits |= (uint8_t)(0x80 >> k);
      }
      f.push_back(bits);
    }
  FILE* out = fopen(path.c_str(), "wb");
  if (!out) return false;
  fwrite(f.data(), 1, f.size(), out);
  return fclose(out) == 0;
}

// The cells of N pages on a sheet (column, row) in the order's sequence.
// Orders: 2 right then down, 3 down then right, 4 left then down, 5 down
// then left; two pages: 0 first on the left/top, 1 first on the right/bottom.
std::vector<std::pair<int, int>> CellOrder(int cols, int rows, int order) {
  std::vector<std::pair<int, int>> cells;
  if (cols * rows == 2) {
    cells = cols == 2 ? std::vector<std::pair<int, int>>{{0, 0}, {1, 0}} : std::vector<std::pair<int, int>>{{0, 0}, {0, 1}};
    if (order == 1) std::reverse(cells.begin(), cells.end());
    return cells;
  }
  const bool leftward = order == 4 || order == 5;
  const bool downFirst = order == 3 || order == 5;
  if (downFirst) {
    for (int i = 0; i < cols; ++i)
      for (int r = 0; r < rows; ++r) cells.push_back({leftward ? cols - 1 - i : i, r});
  } else {
    for (int r = 0; r < rows; ++r)
      for (int i = 0; i < cols; ++i) cells.push_back({leftward ? cols - 1 - i : i, r});
  }
  return cells;
}

// A mini page: text lines and its number, upside down when the page is
// turned by 180 degrees.
void MiniPage(Canvas& c, int x, int y, int w, int h, char digit, bool upsideDown, bool border) {
  c.Fill(x, y, w, h, kWhite);
  if (border) c.Frame(x, y, w, h, kInk);
  const int scale = std::max(1, std::min(w, h) / 14);
  const int gw = 5 * scale, gh = 7 * scale;
  const int mx = std::max(2, w / 7);
  for (int ly = y + 3, n = 0; ly < y + h - 3; ly += std::max(3, h / 8), ++n) {
    const int lw = (n % 3 == 2 ? (w - 2 * mx) * 2 / 3 : w - 2 * mx);
    c.Fill(upsideDown ? x + w - mx - lw : x + mx, upsideDown ? 2 * y + h - 1 - ly : ly, lw, 1, kLine);
  }
  c.Fill(x + (w - gw) / 2 - 1, y + (h - gh) / 2 - 1, gw + 2, gh + 2, kWhite);
  c.Char(digit, x + (w - gw) / 2, y + (h - gh) / 2, scale, kInk, upsideDown);
}

// The Layout page's preview: the sheet as it will be printed, centred in a
// picture of the preview control's size.
Canvas LayoutPreview(bool landscape, bool rotate, int nup, int order, bool border, int posterTiles, bool cropMarks) {
  Canvas c(150, 150, kWhite);
  // Several pages on a sheet turn it: two pages of a portrait job lie side
  // by side on a landscape sheet, as they are printed.
  bool sheetLandscape = landscape;
  if (nup == 2) sheetLandscape = !landscape;
  const int sw = sheetLandscape ? 136 : 98, sh = sheetLandscape ? 98 : 136;
  const int sx = (150 - sw) / 2, sy = (150 - sh) / 2;
  c.Fill(sx + 3, sy + 3, sw, sh, Rgb{200, 200, 200});
  c.Fill(sx, sy, sw, sh, kWhite);
  c.Frame(sx, sy, sw, sh, kEdge);
  if (nup == 1) {
    MiniPage(c, sx + 8, sy + 8, sw - 16, sh - 16, '1', rotate, false);
    return c;
  }
  if (nup == 0) {  // poster: one page printed over tiles of several sheets
    const int t = posterTiles;
    const int tw = (sw - 8) / t, th = (sh - 8) / t;
    MiniPage(c, sx + 4, sy + 4, tw * t, th * t, '1', rotate, false);
    for (int i = 1; i < t; ++i) {
      for (int y = sy + 4; y < sy + 4 + th * t; y += 4) c.Fill(sx + 4 + i * tw, y, 1, 2, kRed);
      for (int x = sx + 4; x < sx + 4 + tw * t; x += 4) c.Fill(x, sy + 4 + i * th, 2, 1, kRed);
    }
    if (cropMarks)
      for (int i = 0; i <= t; ++i)
        for (int j = 0; j <= t; ++j) {
          const int x = sx + 4 + i * tw, y = sy + 4 + j * th;
          c.Fill(x - 3, y, 7, 1, kInk);
          c.Fill(x, y - 3, 1, 7, kInk);
        }
    return c;
  }
  const int cols = nup == 2 ? (sheetLandscape ? 2 : 1) : nup == 4 ? 2 : 3;
  const int rows = nup / cols;
  const int gap = 4;
  const int cw = (sw - gap * (cols + 1)) / cols, ch = (sh - gap * (rows + 1)) / rows;
  const auto cells = CellOrder(cols, rows, order);
  for (size_t i = 0; i < cells.size(); ++i) {
    const int x = sx + gap + cells[i].first * (cw + gap), y = sy + gap + cells[i].second * (ch + gap);
    MiniPage(c, x, y, cw, ch, (char)('1' + i), rotate, border);
  }
  return c;
}

// Text watermark: a page with a word written across it.
Canvas TextWatermarkIcon() {
  Canvas c(26, 30, kFace);
  Sheet(c, 2, 2, 20, 25, kWhite, false);
  for (int i = 0; i < 3; ++i) c.Char('A', 4 + i * 5, 17 - i * 6, 1, Rgb{150, 150, 150});
  return c;
}

// Bitmap watermark: a page with a faint picture in its middle.
Canvas BitmapWatermarkIcon() {
  Canvas c(26, 30, kFace);
  Sheet(c, 2, 2, 20, 25, kWhite, false);
  c.Disc(9, 10, 2.5, Rgb{230, 190, 90});
  c.Triangle(4, 22, 10, 13, 16, 22, Rgb{150, 190, 150});
  c.Triangle(9, 22, 15, 15, 20, 22, Rgb{120, 170, 120});
  return c;
}

// The angle of a text watermark.
Canvas AnglePicture() {
  Canvas c(40, 32, kFace);
  c.Line(4, 27, 36, 27, kInk, 1.5);
  c.Line(4, 27, 28, 5, kInk, 1.5);
  c.Arc(4, 27, 18, 18, 0, 42, kBlue, 1.2, true);
  return c;
}

// The position of a text watermark across or down the page.
Canvas PositionPicture(bool vertical) {
  Canvas c(vertical ? 32 : 40, vertical ? 40 : 32, kFace);
  if (vertical) {
    Sheet(c, 5, 3, 22, 32, kWhite, false);
    c.Arrow(16, 19, 16, 6, kBlue, 1.5, 5);
    c.Arrow(16, 19, 16, 32, kBlue, 1.5, 5);
  } else {
    Sheet(c, 3, 5, 32, 22, kWhite, false);
    c.Arrow(19, 16, 6, 16, kBlue, 1.5, 5);
    c.Arrow(19, 16, 32, 16, kBlue, 1.5, 5);
  }
  return c;
}

// A bitmap file: a framed picture.
Canvas BitmapFilePicture() {
  Canvas c(40, 40, kFace);
  c.Fill(4, 6, 32, 28, Rgb{200, 225, 245});
  c.Disc(13, 14, 4, Rgb{240, 200, 60});
  c.Triangle(6, 32, 17, 18, 28, 32, Rgb{80, 150, 80});
  c.Triangle(16, 32, 26, 20, 34, 32, Rgb{60, 120, 60});
  c.Frame(4, 6, 32, 28, kEdge, 2);
  return c;
}

// Transparency: a picture blended into the page, the page's lines showing
// through.
Canvas TransparentPicture() {
  Canvas c(40, 40, kFace);
  Sheet(c, 4, 4, 30, 32, kWhite, true);
  for (int y = 12; y < 30; ++y)
    for (int x = 10; x < 30; ++x) {
      const Rgb p = c.Get(x, y);
      c.Set(x, y, Rgb{(uint8_t)(p.r * 3 / 4), (uint8_t)(p.g * 3 / 4 + 40), (uint8_t)(p.b * 3 / 4 + 50)});
    }
  c.Frame(10, 12, 20, 18, kBlue);
  return c;
}

// How a picture comes to the screen. A bitmap copied into a mirrored window
// keeps its orientation; one whose pixels are drawn into it (the Layout
// page's preview and the advanced dialog's picture) comes out mirrored.
enum class Drawn { Copied, Pixels };

struct Writer {
  std::string folder;
  std::string all, language;
  bool ok = true;
  // `direction`: the picture shows a sequence, which a right-to-left reader
  // expects from the right; its digits and letters still read as they are.
  // Any other picture looks the same in every language.
  void Bitmap(int id, const std::function<Canvas()>& draw, bool direction, bool languageDll = false,
              Drawn drawn = Drawn::Copied) {
    const bool mirroredByPage = drawn == Drawn::Pixels;
    g_flipGlyphs = g_rtl && direction;
    Canvas c = draw();
    if (g_rtl && direction != mirroredByPage) c.FlipHorizontally();
    g_flipGlyphs = false;
    const std::string file = std::to_string(id) + ".bmp";
    ok = c.Write(folder + "/" + file) && ok;
    const std::string line = "BITMAP " + std::to_string(id) + " \"" + file + "\"\n";
    all += line;
    if (languageDll) language += line;
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || (strcmp(argv[2], "ltr") != 0 && strcmp(argv[2], "rtl") != 0)) {
    fprintf(stderr, "usage: draw_pictures <folder> ltr|rtl\n");
    return 2;
  }
  g_rtl = strcmp(argv[2], "rtl") == 0;
  Writer w{argv[1], "", "", true};

  // Basic page: orientation and two-sided printing.
  w.Bitmap(631, [&] { return DuplexPicture(false, 0); }, true);
  w.Bitmap(902, [&] { return DuplexPicture(false, 1); }, true);
  w.Bitmap(905, [&] { return DuplexPicture(false, 2); }, true);
  w.Bitmap(1056, [&] { return DuplexPicture(true, 0); }, true);
  w.Bitmap(1058, [&] { return DuplexPicture(true, 1); }, true);
  w.Bitmap(1057, [&] { return DuplexPicture(true, 2); }, true);
  w.Bitmap(903, [&] { return FeedPicture(); }, false);
  // Basic page: collated and reversed stacks.
  w.Bitmap(425, [&] { return CollatePicture(false, false); }, true);
  w.Bitmap(426, [&] { return CollatePicture(true, false); }, true);
  w.Bitmap(5021, [&] { return CollatePicture(false, true); }, true);
  w.Bitmap(5008, [&] { return CollatePicture(true, true); }, true);
  // The printer (Basic, Paper/Quality, Layout and Watermark pages) and the
  // language DLL's own picture of it.
  w.Bitmap(901, [&] { return PrinterPicture(64, 56); }, false);
  w.Bitmap(115, [&] { return PrinterPicture(40, 36); }, false, true);
  // Paper/Quality page.
  w.Bitmap(119, [&] { return PaperSizePicture(); }, false);
  w.Bitmap(120, [&] { return MediaPicture(); }, false);
  // Layout page: page icons and the lock mark of locked list entries.
  w.Bitmap(4026, [&] { return PageIcon(false); }, false);
  w.Bitmap(4027, [&] { return PageIcon(true); }, false);
  w.Bitmap(118, [&] { return LockPicture(); }, false, true);
  // Layout page previews: 7000 portrait, 7500 landscape, +5 turned by 180
  // degrees; +100/200/300 two, four, nine pages (+10 per page order, +1 with
  // borders; two pages in the orders 0 and 1, four and nine in 2 to 5);
  // +400 poster (+10 per poster kind, +1 with crop marks).
  for (int land = 0; land < 2; ++land)
    for (int rot = 0; rot < 2; ++rot) {
      const int base = 7000 + land * 500 + rot * 5;
      w.Bitmap(base, [&] { return LayoutPreview(land, rot, 1, 0, false, 0, false); }, false, false, Drawn::Pixels);
      for (int n = 1; n <= 3; ++n) {
        const int nup = n == 1 ? 2 : n == 2 ? 4 : 9;
        // Two pages have the orders 0 and 1, four and nine the orders 2 to 5.
        for (int order = n == 1 ? 0 : 2; order <= (n == 1 ? 1 : 5); ++order)
          for (int border = 0; border < 2; ++border)
            w.Bitmap(base + n * 100 + order * 10 + border,
                     [&] { return LayoutPreview(land, rot, nup, order, border, 0, false); }, false, false,
                     Drawn::Pixels);
      }
      w.Bitmap(base + 400, [&] { return LayoutPreview(land, rot, 0, 0, false, 2, false); }, false, false,
               Drawn::Pixels);
      for (int kind = 0; kind <= 2; ++kind)
        for (int marks = 0; marks < 2; ++marks)
          if (kind || marks)
            w.Bitmap(base + 400 + kind * 10 + marks,
                     [&] { return LayoutPreview(land, rot, 0, 0, false, kind + 2, marks); }, false, false,
                     Drawn::Pixels);
    }
  // Advanced image dialog: negative, turned, mirrored.
  const int advanced[8] = {888, 5012, 5010, 5016, 5009, 5014, 5013, 5018};
  for (int i = 0; i < 8; ++i) w.Bitmap(advanced[i], [&] { return SampleImage(i & 4, i & 2, i & 1); }, false, false, Drawn::Pixels);
  // Watermark page and its dialogs.
  w.Bitmap(4031, [&] { return TextWatermarkIcon(); }, false);
  w.Bitmap(4032, [&] { return BitmapWatermarkIcon(); }, false);
  w.Bitmap(4052, [&] { return AnglePicture(); }, false);
  w.Bitmap(4053, [&] { return PositionPicture(false); }, false);
  w.Bitmap(4054, [&] { return PositionPicture(true); }, false);
  w.Bitmap(4055, [&] { return BitmapFilePicture(); }, false);
  w.Bitmap(4056, [&] { return TransparentPicture(); }, false);

  w.ok = WriteInfoIcon(w.folder + "/info.ico") && w.ok;
  w.all += "ICON 1077 \"info.ico\"\n";

  auto save = [&](const std::string& name, const std::string& text) {
    FILE* f = fopen((w.folder + "/" + name).c_str(), "wb");
    if (!f) return false;
    fputs("# Drawn by draw_pictures.\n", f);
    fputs(text.c_str(), f);
    return fclose(f) == 0;
  };
  w.ok = save("pictures.rc", w.all) && save("language_pictures.rc", w.language) && w.ok;
  if (!w.ok) {
    fprintf(stderr, "draw_pictures: cannot write into %s\n", argv[1]);
    return 1;
  }
  return 0;
}
