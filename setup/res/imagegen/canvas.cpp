// The drawing surface, its text and its three writers.
#include "canvas.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>

namespace imagegen {

namespace {

// Fill tests 4 x 4 = 16 points per pixel, so edge coverage comes in steps of 1/16.
constexpr int kSamples = 4;  // per pixel and axis

// Set up by LoadFaces and released by FreeFaces; the faces below belong to it.
FT_Library g_library = nullptr;
// Index 0 is the regular face, 1 the bold one. While an entry is null, text in that weight
// measures 0 and draws nothing.
FT_Face g_faces[2] = {nullptr, nullptr};

float Clamp01(float v) { return v < 0 ? 0 : v > 1 ? 1 : v; }

// Rounds to the nearest step after clamping: 0.5 becomes 127.5 and then 128.
uint8_t Byte(float v) { return static_cast<uint8_t>(std::lround(Clamp01(v) * 255.0f)); }

// The code points of a UTF-8 text (the generator's own texts are valid).
std::vector<uint32_t> CodePoints(const std::string& s) {
  std::vector<uint32_t> out;
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // The lead byte alone gives the length of the sequence.
    int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    // Keeps the payload bits of the lead byte. For E2 82 AC, n is 3 and the mask 0x0F, leaving 2;
    // the two following bytes add six bits each and give 0x20AC.
    uint32_t cp = n == 1 ? c : c & (0xFF >> (n + 1));
    // The size test keeps a sequence cut off at the end from reading past the text.
    for (int k = 1; k < n && i + k < s.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out.push_back(cp);
    i += n;
  }
  return out;
}

}  // namespace

Colour Rgb(uint32_t rgb, float alpha) {
  return Colour{((rgb >> 16) & 0xFF) / 255.0f, ((rgb >> 8) & 0xFF) / 255.0f, (rgb & 0xFF) / 255.0f, alpha};
}

// t = 0 gives a and t = 1 gives b. t is not clamped here; Vertical clamps it before calling.
Colour Mix(Colour a, Colour b, float t) {
  return Colour{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

Shape Rect(float x0, float y0, float x1, float y1) {
  // The right and bottom edges are excluded, so two rectangles that share an edge never both claim
  // a point on it.
  return Shape{x0, y0, x1, y1, [=](float x, float y) { return x >= x0 && x < x1 && y >= y0 && y < y1; }};
}

Shape RoundRect(float x0, float y0, float x1, float y1, float radius) {
  // Limits the radius to half the shorter side, so opposite corners do not overlap: 20 x 10 with
  // radius 8 uses 5.
  float r = std::min(radius, std::min(x1 - x0, y1 - y0) / 2);
  return Shape{x0, y0, x1, y1, [=](float x, float y) {
                 if (x < x0 || x >= x1 || y < y0 || y >= y1) return false;
                 // The nearest point of the rectangle inset by r. Beside a straight edge only one
                 // coordinate differs; in a corner both do, which makes the test a circle.
                 float cx = std::clamp(x, x0 + r, x1 - r), cy = std::clamp(y, y0 + r, y1 - r);
                 return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
               }};
}

Shape Ellipse(float cx, float cy, float rx, float ry) {
  return Shape{cx - rx, cy - ry, cx + rx, cy + ry, [=](float x, float y) {
                 float dx = (x - cx) / rx, dy = (y - cy) / ry;
                 return dx * dx + dy * dy <= 1;
               }};
}

Shape Circle(float cx, float cy, float r) { return Ellipse(cx, cy, r, r); }

Shape Line(float x0, float y0, float x1, float y1, float width) {
  float r = width / 2;
  return Shape{std::min(x0, x1) - r, std::min(y0, y1) - r, std::max(x0, x1) + r, std::max(y0, y1) + r,
               [=](float x, float y) {
                 float dx = x1 - x0, dy = y1 - y0, len2 = dx * dx + dy * dy;
                 // Position of the nearest point along the segment, held to 0..1, which gives the
                 // line round ends. A segment of no length becomes a dot of the line's width.
                 float t = len2 > 0 ? Clamp01(((x - x0) * dx + (y - y0) * dy) / len2) : 0;
                 float px = x0 + t * dx - x, py = y0 + t * dy - y;
                 return px * px + py * py <= r * r;
               }};
}

Shape Polygon(std::vector<std::pair<float, float>> points) {
  // The bounds start inverted so the first point sets them. With no points they stay inverted and
  // Fill visits no pixel.
  Shape s{1e9f, 1e9f, -1e9f, -1e9f, nullptr};
  for (auto [x, y] : points) {
    s.x0 = std::min(s.x0, x), s.y0 = std::min(s.y0, y);
    s.x1 = std::max(s.x1, x), s.y1 = std::max(s.y1, y);
  }
  s.inside = [points](float x, float y) {
    bool in = false;
    for (size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
      auto [xi, yi] = points[i];
      auto [xj, yj] = points[j];
      // Even-odd rule: each edge crossed to the right of the point flips the answer. A horizontal
      // edge fails the first test, so the division never sees equal y values.
      if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) in = !in;
    }
    return in;
  };
  return s;
}

Shape Arc(float cx, float cy, float r0, float r1, float a0, float a1) {
  return Shape{cx - r1, cy - r1, cx + r1, cy + r1, [=](float x, float y) {
                 // dy is turned round because y grows downwards; angles therefore run
                 // anticlockwise from the right, in degrees.
                 float dx = x - cx, dy = cy - y, d2 = dx * dx + dy * dy;
                 if (d2 < r0 * r0 || d2 > r1 * r1) return false;
                 float a = std::atan2(dy, dx) * 180.0f / 3.14159265f;
                 // atan2 answers within -180..180, so the angle is also tried one turn either way.
                 // A range of 270 to 450 accepts a point at -45 as 315.
                 for (float k : {-360.0f, 0.0f, 360.0f})
                   if (a + k >= a0 && a + k <= a1) return true;
                 return false;
               }};
}

// The bounds of a stay valid, since taking b away cannot enlarge the shape.
Shape Minus(Shape a, Shape b) {
  auto ia = a.inside, ib = b.inside;
  a.inside = [ia, ib](float x, float y) { return ia(x, y) && !ib(x, y); };
  return a;
}

Paint Solid(Colour c) {
  return [c](float, float) { return c; };
}

Paint Vertical(Colour top, Colour bottom, float y0, float y1) {
  // Above y0 and below y1 the end colours simply continue.
  return [=](float, float y) { return Mix(top, bottom, Clamp01((y - y0) / (y1 - y0))); };
}

Canvas::Canvas(int width, int height, Colour background)
    : width_(width), height_(height), rgb_(static_cast<size_t>(width) * height * 3) {
  // Only the three colour channels are stored, so the alpha of the background has no effect.
  for (size_t i = 0; i < rgb_.size(); i += 3) rgb_[i] = background.r, rgb_[i + 1] = background.g, rgb_[i + 2] = background.b;
}

void Canvas::Blend(int x, int y, Colour c, float coverage) {
  // Pixels off the canvas are dropped, which lets Text draw glyphs that run over an edge.
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  // Alpha and coverage multiply: 0.5 and 0.5 give 0.25, so black over a channel of 1.0 leaves
  // 0.75.
  float a = Clamp01(c.a * coverage);
  float* p = &rgb_[(static_cast<size_t>(y) * width_ + x) * 3];
  p[0] += (c.r - p[0]) * a;
  p[1] += (c.g - p[1]) * a;
  p[2] += (c.b - p[2]) * a;
}

void Canvas::Fill(const Shape& shape, const Paint& paint) {
  // The shape's bounds are clipped to the canvas, so only pixels the shape may touch are sampled.
  // A shape must not reach outside its bounds, or that part is cut off.
  int x0 = std::max(0, static_cast<int>(std::floor(shape.x0))), y0 = std::max(0, static_cast<int>(std::floor(shape.y0)));
  int x1 = std::min(width_, static_cast<int>(std::ceil(shape.x1)) + 1);
  int y1 = std::min(height_, static_cast<int>(std::ceil(shape.y1)) + 1);
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      int in = 0;
      for (int sy = 0; sy < kSamples; ++sy)
        for (int sx = 0; sx < kSamples; ++sx)
          in += shape.inside(x + (sx + 0.5f) / kSamples, y + (sy + 0.5f) / kSamples);
      // The paint is asked once, at the pixel's centre, and the share of samples inside becomes
      // the coverage: 8 of 16 gives 0.5.
      if (in) Blend(x, y, paint(x + 0.5f, y + 0.5f), static_cast<float>(in) / (kSamples * kSamples));
    }
}

void Canvas::Stroke(const std::vector<std::pair<float, float>>& points, float width, Colour colour) {
  // Each pair of neighbouring points is a line of its own, whose round ends fill the joints. Fewer
  // than two points draw nothing.
  for (size_t i = 1; i < points.size(); ++i)
    Fill(Line(points[i - 1].first, points[i - 1].second, points[i].first, points[i].second, width), colour);
}

float Canvas::TextWidth(const std::string& utf8, float pixelSize, bool bold) {
  FT_Face face = g_faces[bold ? 1 : 0];
  if (!face) return 0;
  FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(std::lround(pixelSize)));
  float w = 0;
  for (uint32_t cp : CodePoints(utf8))
    if (!FT_Load_Char(face, cp, FT_LOAD_DEFAULT)) w += face->glyph->advance.x / 64.0f;
  return w;
}

float Canvas::Text(float x, float baseline, const std::string& utf8, float pixelSize, bool bold, Colour colour,
                   Align align) {
  FT_Face face = g_faces[bold ? 1 : 0];
  if (!face) return 0;
  // This call is also what sets the pixel size on the face; the rendering below relies on it.
  float width = TextWidth(utf8, pixelSize, bold);
  // With x = 100 and a width of 40 the pen starts at 100, 80 or 60 for left, centre and right.
  float pen = align == Align::Left ? x : align == Align::Centre ? x - width / 2 : x - width;
  for (uint32_t cp : CodePoints(utf8)) {
    if (FT_Load_Char(face, cp, FT_LOAD_RENDER)) continue;
    FT_GlyphSlot g = face->glyph;
    // Only the drawing position is rounded. The pen keeps its fraction, so rounding errors do not
    // add up along the text.
    int left = static_cast<int>(std::lround(pen)) + g->bitmap_left;
    // bitmap_top counts upwards from the baseline while canvas rows count downwards, hence the
    // subtraction.
    int top = static_cast<int>(std::lround(baseline)) - g->bitmap_top;
    for (unsigned row = 0; row < g->bitmap.rows; ++row)
      for (unsigned col = 0; col < g->bitmap.width; ++col) {
        // Rows are pitch bytes apart, which may be more than the glyph's width. Each byte is the
        // coverage of one pixel, 0 to 255.
        unsigned char v = g->bitmap.buffer[row * g->bitmap.pitch + col];
        if (v) Blend(left + static_cast<int>(col), top + static_cast<int>(row), colour, v / 255.0f);
      }
    pen += g->advance.x / 64.0f;
  }
  return width;
}

uint32_t Canvas::At(int x, int y) const {
  // The position is not checked, so callers keep x and y within the canvas. The result is packed
  // as 0xRRGGBB.
  const float* p = &rgb_[(static_cast<size_t>(y) * width_ + x) * 3];
  return (uint32_t{Byte(p[0])} << 16) | (uint32_t{Byte(p[1])} << 8) | Byte(p[2]);
}

Canvas Canvas::Mirrored() const {
  Canvas out = *this;
  // Reads from this canvas and writes to the copy, so no pixel is overwritten before it is read.
  // In a width of 10, column 0 takes column 9.
  for (int y = 0; y < height_; ++y)
    for (int x = 0; x < width_; ++x)
      for (int k = 0; k < 3; ++k)
        out.rgb_[(static_cast<size_t>(y) * width_ + x) * 3 + k] =
            rgb_[(static_cast<size_t>(y) * width_ + (width_ - 1 - x)) * 3 + k];
  return out;
}

namespace {

// Writes a PNG of 8-bit channels (3: RGB, 4: RGBA) whose rows `fillRow`
// fills one after another.
template <class FillRow>
bool WritePng(const std::string& path, int width, int height, int channels, FillRow fillRow) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  bool ok = false;
  // libpng reports an error by jumping back here with a nonzero value; the block is then skipped
  // and ok stays false.
  if (info && !setjmp(png_jmpbuf(png))) {
    png_init_io(png, f);
    png_set_IHDR(png, info, width, height, 8, channels == 4 ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(static_cast<size_t>(width) * channels);
    for (int y = 0; y < height; ++y) {
      fillRow(y, row.data());
      png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    ok = true;
  }
  png_destroy_write_struct(&png, &info);
  // fclose stands first so that the file is closed after a failure too; an error while flushing
  // also makes the result false.
  return fclose(f) == 0 && ok;
}

}  // namespace

bool Canvas::SavePng(const std::string& path) const {
  return WritePng(path, width_, height_, 3, [&](int y, png_byte* row) {
    for (size_t i = 0; i < static_cast<size_t>(width_) * 3; ++i)
      row[i] = Byte(rgb_[static_cast<size_t>(y) * width_ * 3 + i]);
  });
}

bool Canvas::SaveBmp(const std::string& path) const {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  // Writes the low byte first, as the format requires; put32 builds on it with the low half first.
  auto put16 = [&](uint32_t v) {
    fputc(static_cast<int>(v & 0xFF), f);
    fputc(static_cast<int>((v >> 8) & 0xFF), f);
  };
  auto put32 = [&](uint32_t v) {
    put16(v & 0xFFFF);
    put16(v >> 16);
  };
  // Four bytes per pixel keep every row a multiple of four, so no padding is needed. 100 x 50
  // pixels take 20000 bytes, in a file of 20054.
  const uint32_t pixels = static_cast<uint32_t>(width_) * static_cast<uint32_t>(height_) * 4;
  // The file header, then a 40-byte information header; rows bottom up,
  // each pixel blue, green, red and an unused byte.
  fputc('B', f);
  fputc('M', f);
  put32(14 + 40 + pixels);
  put32(0);
  put32(14 + 40);
  put32(40);
  put32(static_cast<uint32_t>(width_));
  put32(static_cast<uint32_t>(height_));
  put16(1);
  put16(32);
  put32(0);
  put32(pixels);
  put32(2835);
  put32(2835);
  put32(0);
  put32(0);
  for (int y = height_ - 1; y >= 0; --y)
    for (int x = 0; x < width_; ++x) put32(At(x, y));
  return fclose(f) == 0;
}

bool Canvas::SaveJpeg(const std::string& path, int quality) const {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  jpeg_stdio_dest(&c, f);
  c.image_width = width_;
  c.image_height = height_;
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  // The defaults depend on the colour space, so that is set before them; quality and density come
  // after, or they would be overwritten.
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, quality, TRUE);
  // 96 dots per inch: a picture loader that sizes by the density shows it
  // pixel for pixel on a screen of that resolution.
  c.density_unit = 1;
  c.X_density = c.Y_density = 96;
  jpeg_start_compress(&c, TRUE);
  std::vector<JSAMPLE> row(static_cast<size_t>(width_) * 3);
  while (c.next_scanline < c.image_height) {
    // jpeg_write_scanlines advances next_scanline, which is what moves this loop on.
    size_t y = c.next_scanline;
    for (size_t i = 0; i < row.size(); ++i) row[i] = Byte(rgb_[y * width_ * 3 + i]);
    JSAMPROW rows[] = {row.data()};
    jpeg_write_scanlines(&c, rows, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  return fclose(f) == 0;
}

// Recovers transparency from two renderings of the same drawing, one on black and one on white.
// Canvases of different sizes are refused.
bool SavePngWithAlpha(const Canvas& onBlack, const Canvas& onWhite, const std::string& path) {
  const int w = onBlack.Width(), h = onBlack.Height();
  if (onWhite.Width() != w || onWhite.Height() != h) return false;
  return WritePng(path, w, h, 4, [&](int y, png_byte* row) {
    for (int x = 0; x < w; ++x) {
      uint32_t b = onBlack.At(x, y), wh = onWhite.At(x, y);
      png_byte* p = &row[static_cast<size_t>(x) * 4];
      // The white background shows through by 1 - alpha in every channel.
      int through = ((wh >> 8 & 0xFF) - (b >> 8 & 0xFF));
      // A green value of 100 on black and 227 on white differs by 127, so alpha is 128.
      int alpha = std::clamp(255 - through, 0, 255);
      p[3] = static_cast<png_byte>(alpha);
      for (int k = 0; k < 3; ++k) {
        int v = (b >> (16 - 8 * k)) & 0xFF;
        // On black a channel is already scaled by alpha, so this divides it out: 100 * 255 / 128 =
        // 199. Fully transparent pixels are stored as black, which also avoids dividing by zero.
        p[k] = static_cast<png_byte>(alpha ? std::min(255, v * 255 / alpha) : 0);
      }
    }
  });
}

bool LoadFaces(const std::string& regular, const std::string& bold) {
  if (!g_library && FT_Init_FreeType(&g_library)) return false;
  // The bold face is opened only when the regular one succeeded.
  return !FT_New_Face(g_library, regular.c_str(), 0, &g_faces[0]) && !FT_New_Face(g_library, bold.c_str(), 0, &g_faces[1]);
}

void FreeFaces() {
  // Faces go before the library that owns them. Clearing the pointers makes a second call do
  // nothing and lets LoadFaces start afresh.
  for (FT_Face& face : g_faces)
    if (face) FT_Done_Face(face), face = nullptr;
  if (g_library) FT_Done_FreeType(g_library), g_library = nullptr;
}

namespace {

// Colours reduced to 5 bits a channel: the bins the palette is chosen from.
int Bin(uint32_t rgb) { return static_cast<int>(((rgb >> 19) & 0x1F) << 10 | ((rgb >> 11) & 0x1F) << 5 | ((rgb >> 3) & 0x1F)); }

// The 256 most frequent bins of every frame, each as the mean of its pixels.
std::vector<uint32_t> MakePalette(const std::vector<Canvas>& frames) {
  // One entry for each of the 32768 bins: its pixel count and the sums of its channels.
  std::vector<uint64_t> count(1 << 15), r(1 << 15), g(1 << 15), b(1 << 15);
  for (const Canvas& f : frames)
    for (int y = 0; y < f.Height(); ++y)
      for (int x = 0; x < f.Width(); ++x) {
        uint32_t c = f.At(x, y);
        int k = Bin(c);
        ++count[k], r[k] += c >> 16, g[k] += (c >> 8) & 0xFF, b[k] += c & 0xFF;
      }
  std::vector<int> bins;
  for (int k = 0; k < (1 << 15); ++k)
    if (count[k]) bins.push_back(k);
  std::sort(bins.begin(), bins.end(), [&](int a, int c) { return count[a] > count[c]; });
  // Colours of the dropped bins are later drawn with the closest entry that remains.
  if (bins.size() > 256) bins.resize(256);
  std::vector<uint32_t> palette;
  // The mean, not the bin's corner, so a bin that holds a single colour keeps it exactly.
  for (int k : bins)
    palette.push_back(static_cast<uint32_t>((r[k] / count[k]) << 16 | (g[k] / count[k]) << 8 | (b[k] / count[k])));
  while (palette.size() < 256) palette.push_back(0);
  return palette;
}

int Nearest(const std::vector<uint32_t>& palette, uint32_t c) {
  int best = 0;
  int64_t bestD = INT64_MAX;
  for (size_t i = 0; i < palette.size(); ++i) {
    int64_t dr = int64_t(palette[i] >> 16) - int64_t(c >> 16), dg = int64_t((palette[i] >> 8) & 0xFF) - int64_t((c >> 8) & 0xFF),
            db = int64_t(palette[i] & 0xFF) - int64_t(c & 0xFF);
    // Squared distance with green weighted most and blue least.
    int64_t d = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
    // The strict comparison lets the earliest entry win a tie, so the black padding at the end
    // never displaces an equal colour before it.
    if (d < bestD) bestD = d, best = static_cast<int>(i);
  }
  return best;
}

}  // namespace

bool SaveAnimatedGif(const std::vector<Canvas>& frames, const std::vector<int>& delays, const std::string& path) {
  if (frames.empty() || frames.size() != delays.size()) return false;
  // One palette serves all frames; it becomes the global map, and the frames carry none of their
  // own.
  std::vector<uint32_t> palette = MakePalette(frames);
  std::vector<GifColorType> colours(256);
  for (int i = 0; i < 256; ++i)
    colours[i] = GifColorType{static_cast<GifByteType>(palette[i] >> 16), static_cast<GifByteType>((palette[i] >> 8) & 0xFF),
                              static_cast<GifByteType>(palette[i] & 0xFF)};
  int error = 0;
  GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
  if (!gif) return false;
  ColorMapObject* map = GifMakeMapObject(256, colours.data());
  const int w = frames[0].Width(), h = frames[0].Height();
  EGifSetGifVersion(gif, true);
  bool ok = EGifPutScreenDesc(gif, w, h, 8, 0, map) == GIF_OK;
  // Played in a loop, for ever.
  GifByteType loop[] = {1, 0, 0};
  // The block's first byte is its id and the next two are the repeat count, where 0 means endless.
  // Once ok is false, the remaining calls are skipped.
  ok = ok && EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
       EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0") == GIF_OK && EGifPutExtensionBlock(gif, 3, loop) == GIF_OK &&
       EGifPutExtensionTrailer(gif) == GIF_OK;
  // Remembers the palette index of each colour across frames, so the search through 256 entries
  // runs once per distinct colour.
  std::map<uint32_t, int> nearest;
  std::vector<GifPixelType> row(w);
  for (size_t i = 0; ok && i < frames.size(); ++i) {
    // Each frame is left standing and the next is drawn over it. The delay is in hundredths of a
    // second, so 10 is a tenth.
    GraphicsControlBlock gcb{DISPOSE_DO_NOT, false, delays[i], NO_TRANSPARENT_COLOR};
    GifByteType ext[4];
    EGifGCBToExtension(&gcb, ext);
    ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, ext) == GIF_OK &&
         EGifPutImageDesc(gif, 0, 0, w, h, false, nullptr) == GIF_OK;
    for (int y = 0; ok && y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        uint32_t c = frames[i].At(x, y);
        auto it = nearest.find(c);
        if (it == nearest.end()) it = nearest.emplace(c, Nearest(palette, c)).first;
        row[x] = static_cast<GifPixelType>(it->second);
      }
      ok = EGifPutLine(gif, row.data(), w) == GIF_OK;
    }
  }
  GifFreeMapObject(map);
  // Closing comes first in the test, so the file is closed even after an earlier failure.
  return EGifCloseFile(gif, &error) == GIF_OK && ok;
}

}  // namespace imagegen
