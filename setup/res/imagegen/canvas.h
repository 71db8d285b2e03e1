// The image generator's drawing surface: an opaque RGB picture on which
// shapes are filled with 4 x 4 samples per pixel (smooth edges), text is
// drawn with FreeType, and which is written as PNG, JPEG, a 32-bit bitmap
// file or (with other frames) an animated GIF.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace imagegen {

struct Colour {
  float r = 0, g = 0, b = 0, a = 1;
};
// 0xRRGGBB, with an opacity.
Colour Rgb(uint32_t rgb, float alpha = 1.0f);
Colour Mix(Colour a, Colour b, float t);

// A shape: its bounding box and whether a point lies inside it.
struct Shape {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  std::function<bool(float, float)> inside;
};
Shape Rect(float x0, float y0, float x1, float y1);
Shape RoundRect(float x0, float y0, float x1, float y1, float radius);
Shape Ellipse(float cx, float cy, float rx, float ry);
Shape Circle(float cx, float cy, float r);
// A line from (x0, y0) to (x1, y1), `width` wide, with round ends.
Shape Line(float x0, float y0, float x1, float y1, float width);
Shape Polygon(std::vector<std::pair<float, float>> points);
// The band between radii r0 and r1 around (cx, cy), from angle a0 to a1
// (degrees, 0 to the right, counter-clockwise, y up on the picture).
Shape Arc(float cx, float cy, float r0, float r1, float a0, float a1);
Shape Minus(Shape a, Shape b);

// A paint: the colour at a point.
using Paint = std::function<Colour(float, float)>;
Paint Solid(Colour c);
// From `top` at y0 to `bottom` at y1.
Paint Vertical(Colour top, Colour bottom, float y0, float y1);

enum class Align { Left, Centre, Right };

class Canvas {
 public:
  Canvas(int width, int height, Colour background);
  int Width() const { return width_; }
  int Height() const { return height_; }

  void Fill(const Shape& shape, const Paint& paint);
  void Fill(const Shape& shape, Colour colour) { Fill(shape, Solid(colour)); }
  // A polyline of round-ended lines.
  void Stroke(const std::vector<std::pair<float, float>>& points, float width, Colour colour);
  // Text on a baseline at x (its left edge, centre or right edge); `bold`
  // picks the bold face. Returns the text's advance width.
  float Text(float x, float baseline, const std::string& utf8, float pixelSize, bool bold, Colour colour,
             Align align = Align::Left);
  float TextWidth(const std::string& utf8, float pixelSize, bool bold);

  // 0xRRGGBB of a pixel.
  uint32_t At(int x, int y) const;
  // The picture flipped left to right (for a layout read right to left).
  Canvas Mirrored() const;

  bool SavePng(const std::string& path) const;
  bool SaveJpeg(const std::string& path, int quality = 92) const;
  // A bitmap file of 32 bits per pixel (the unused byte 0).
  bool SaveBmp(const std::string& path) const;

 private:
  void Blend(int x, int y, Colour c, float coverage);

  int width_, height_;
  std::vector<float> rgb_;
};

// A picture with transparent parts, from the same drawing made once on
// black and once on white: where the two differ, the drawing lets the
// background through.
bool SavePngWithAlpha(const Canvas& onBlack, const Canvas& onWhite, const std::string& path);

// The faces text is drawn with; false when a face does not load.
bool LoadFaces(const std::string& regular, const std::string& bold);
void FreeFaces();

// An animated GIF of equally sized frames with their delays (hundredths of
// a second), one palette made for all of them, played in a loop.
bool SaveAnimatedGif(const std::vector<Canvas>& frames, const std::vector<int>& delays, const std::string& path);

}  // namespace imagegen
