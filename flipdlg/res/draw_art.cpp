// draw_art: draws the prompt's pictures as PPM/PGM files into a folder:
//   draw_art <folder>
// The animation frames show the three steps of the prompt's instructions: the
// printed stack lies in the printer's output tray; it is lifted out, printed
// side up, and the paper tray is pulled out; it lies in the paper tray, still
// printed side up and not turned round, and the button is next. The model's
// own frames show the model (a light printer with a blue band), the general
// set any printer (grey), the third set the model drawn in lines only. The
// background, title and step pictures are flat bands and plates that the
// prompt's fields stand on (see art_palette.h).
//
// Shapes are filled at four samples a pixel in each direction and averaged,
// so that slanted edges are smooth.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "art_palette.h"

namespace {

using flipart::Colour;

struct P {
  double x, y;
};
P operator+(P a, P b) { return {a.x + b.x, a.y + b.y}; }
P operator-(P a, P b) { return {a.x - b.x, a.y - b.y}; }
P operator*(P a, double k) { return {a.x * k, a.y * k}; }

constexpr Colour kWhite{255, 255, 255};
constexpr Colour kArrow{0, 140, 70};
constexpr Colour kDotOff{198, 204, 212};

class Canvas {
 public:
  static constexpr int kSamples = 4;
  Canvas(int w, int h, Colour bg) : w_(w), h_(h), px_((size_t)w * h * kSamples * kSamples, bg) {}
  int W() const { return w_; }
  int H() const { return h_; }

  // Fills a polygon (even-odd rule), corners in pixels.
  void Polygon(const std::vector<P>& pts, Colour c) {
    if (pts.size() < 3) return;
    const int sw = w_ * kSamples, sh = h_ * kSamples;
    double top = pts[0].y, bottom = pts[0].y;
    for (const P& p : pts) top = std::min(top, p.y), bottom = std::max(bottom, p.y);
    const int y0 = std::max(0, (int)std::floor(top * kSamples)), y1 = std::min(sh - 1, (int)std::ceil(bottom * kSamples));
    std::vector<double> xs;
    for (int sy = y0; sy <= y1; ++sy) {
      const double y = (sy + 0.5) / kSamples;
      xs.clear();
      for (size_t i = 0; i < pts.size(); ++i) {
        const P a = pts[i], b = pts[(i + 1) % pts.size()];
        if ((a.y <= y && b.y > y) || (b.y <= y && a.y > y)) xs.push_back(a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y));
      }
      std::sort(xs.begin(), xs.end());
      for (size_t i = 0; i + 1 < xs.size(); i += 2) {
        const int from = std::max(0, (int)std::ceil(xs[i] * kSamples - 0.5));
        const int to = std::min(sw - 1, (int)std::floor(xs[i + 1] * kSamples - 0.5));
        for (int sx = from; sx <= to; ++sx) px_[(size_t)sy * sw + sx] = c;
      }
    }
  }
  void Rect(double x0, double y0, double x1, double y1, Colour c) { Polygon({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, c); }
  void Ellipse(P centre, double rx, double ry, Colour c) {
    std::vector<P> pts;
    for (int i = 0; i < 72; ++i) {
      const double a = i * M_PI / 36;
      pts.push_back({centre.x + rx * std::cos(a), centre.y + ry * std::sin(a)});
    }
    Polygon(pts, c);
  }
  void Disc(P centre, double r, Colour c) { Ellipse(centre, r, r, c); }
  // A straight stroke of width t with round ends.
  void Line(P a, P b, double t, Colour c) {
    const double len = std::hypot(b.x - a.x, b.y - a.y);
    if (len > 0) {
      const P n{-(b.y - a.y) / len * t / 2, (b.x - a.x) / len * t / 2};
      Polygon({a + n, b + n, b - n, a - n}, c);
    }
    Disc(a, t / 2, c);
    Disc(b, t / 2, c);
  }
  // The outline of a polygon.
  void Outline(const std::vector<P>& pts, double t, Colour c) {
    for (size_t i = 0; i < pts.size(); ++i) Line(pts[i], pts[(i + 1) % pts.size()], t, c);
  }
  // A curved arrow (cubic curve from a to b) with its head at b.
  void CurvedArrow(P a, P c1, P c2, P b, double t, Colour c) {
    auto at = [&](double s) {
      const double r = 1 - s;
      return a * (r * r * r) + c1 * (3 * r * r * s) + c2 * (3 * r * s * s) + b * (s * s * s);
    };
    const double head = t * 3.2;
    // The stroke stops where the head begins.
    double end = 1.0;
    while (end > 0 && std::hypot(at(end).x - b.x, at(end).y - b.y) < head * 0.8) end -= 0.01;
    P last = a;
    for (int i = 1; i <= 48; ++i) {
      const P p = at(end * i / 48);
      Line(last, p, t, c);
      last = p;
    }
    const P from = at(end);
    const double len = std::hypot(b.x - from.x, b.y - from.y);
    const P u{(b.x - from.x) / len, (b.y - from.y) / len}, n{-u.y, u.x};
    const P base = b - u * head;
    Polygon({b + u * (t * 0.3), base + n * (head * 0.65), base - n * (head * 0.65)}, c);
  }

  // The picture at one sample a pixel: the average of each pixel's samples.
  std::vector<Colour> Resolve() const {
    std::vector<Colour> out((size_t)w_ * h_);
    const int sw = w_ * kSamples;
    for (int y = 0; y < h_; ++y)
      for (int x = 0; x < w_; ++x) {
        unsigned r = 0, g = 0, b = 0;
        for (int j = 0; j < kSamples; ++j)
          for (int i = 0; i < kSamples; ++i) {
            const Colour& s = px_[(size_t)(y * kSamples + j) * sw + x * kSamples + i];
            r += s.r, g += s.g, b += s.b;
          }
        const unsigned n = kSamples * kSamples;
        out[(size_t)y * w_ + x] = {(unsigned char)((r + n / 2) / n), (unsigned char)((g + n / 2) / n),
                                   (unsigned char)((b + n / 2) / n)};
      }
    return out;
  }
  bool WritePpm(const std::string& path) const {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    fprintf(f, "P6\n%d %d\n255\n", w_, h_);
    for (const Colour& c : Resolve()) fputc(c.r, f), fputc(c.g, f), fputc(c.b, f);
    return fclose(f) == 0;
  }
  // An 8-bit grey picture: the brightness of each pixel.
  bool WritePgm(const std::string& path) const {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    fprintf(f, "P5\n%d %d\n255\n", w_, h_);
    for (const Colour& c : Resolve()) fputc((int)std::lround(0.299 * c.r + 0.587 * c.g + 0.114 * c.b), f);
    return fclose(f) == 0;
  }

 private:
  int w_, h_;
  std::vector<Colour> px_;
};

// How a set of frames draws the printer.
struct Style {
  Colour front, top, side, edge, recess, drawer, slot, panel;
  bool band;     // the model's blue band across the front
  Colour arrow;  // the arrows and the finished mark
};

const Style kModel{{246, 247, 250}, {252, 253, 255}, {214, 219, 227}, {92, 100, 114}, {78, 86, 100},
                   {232, 235, 241}, {54, 60, 70},    {34, 58, 92},    true,           kArrow};
const Style kGeneral{{200, 201, 206}, {222, 223, 228}, {166, 168, 176}, {84, 86, 94}, {70, 72, 80},
                     {186, 188, 194}, {50, 52, 58},    {70, 72, 80},    false,        kArrow};
const Style kLines{{255, 255, 255}, {255, 255, 255}, {236, 236, 236}, {40, 40, 40}, {120, 120, 120},
                   {255, 255, 255}, {90, 90, 90},    {40, 40, 40},    false,        {40, 40, 40}};

// The direction of depth in the pictures: back and to the right.
const P kDepth{22, -16};

// A stack of printed sheets: the top sheet's front edge from `front` to the
// right, `length` long, `depth` going back, `thick` high below it. Printed
// side up: a heading and lines of text on the top sheet, always in the same
// place, so that every frame shows the stack the same way round.
void Stack(Canvas& c, P front, double length, P depth, double thick, const Style& s) {
  const P right{length, 0}, down{0, thick};
  const P fl = front, fr = front + right, br = fr + depth, bl = front + depth;
  c.Polygon({fl, fr, fr + down, fl + down}, Colour{226, 226, 222});  // the sheets' edges, in front
  c.Polygon({fr, br, br + down, fr + down}, Colour{208, 208, 204});  // and at the side
  for (int i = 1; i < 4; ++i) {
    const P y{0, thick * i / 4};
    c.Line(fl + y, fr + y, 0.6, Colour{176, 176, 172});
    c.Line(fr + y, br + y, 0.6, Colour{166, 166, 162});
  }
  c.Polygon({fl, fr, br, bl}, kWhite);
  c.Outline({fl, fr, fr + down, fl + down}, 0.9, s.edge);
  c.Outline({fr, br, br + down, fr + down}, 0.9, s.edge);
  c.Outline({fl, fr, br, bl}, 0.9, s.edge);
  auto on = [&](double u, double v) { return front + right * u + depth * v; };
  c.Line(on(0.14, 0.8), on(0.5, 0.8), 2.4, Colour{0, 90, 170});
  const double lines[][2] = {{0.62, 0.84}, {0.46, 0.78}, {0.3, 0.84}, {0.14, 0.56}};
  for (const auto& l : lines) c.Line(on(0.14, l[0]), on(l[1], l[0]), 1.3, Colour{110, 114, 122});
}

// The printer's front and the places on it.
constexpr double kX0 = 36, kX1 = 150, kY0 = 76, kY1 = 136;
constexpr double kTrayX0 = 46, kTrayX1 = 140, kTrayY0 = 112, kTrayY1 = 132;
// How far the paper tray comes out when pulled.
const P kTrayOut = kDepth * -1.2;
// A point of the top: u across the front (0 left, 1 right), v back (0 front, 1 back).
P OnTop(double u, double v) { return P{kX0, kY0} + P{(kX1 - kX0) * u, 0} + kDepth * v; }
// A point of the pulled-out tray's floor, v back from its front edge.
P OnTrayFloor(double x, double v) { return P{x, kTrayY0 + 2} + kTrayOut * (1 - v); }

// The printer, with its paper tray in or pulled out towards the viewer;
// `inTray` draws what lies in the pulled-out tray.
template <class InTray>
void Printer(Canvas& c, const Style& s, bool trayOut, InTray inTray) {
  c.Ellipse({106, kY1 + 2}, 82, 7, Colour{222, 222, 224});  // the shadow on the table
  const P fl{kX0, kY0}, fr{kX1, kY0}, bl = fl + kDepth, br = fr + kDepth;
  const P height{0, kY1 - kY0};
  c.Polygon({fl, fr, br, bl}, s.top);
  c.Polygon({fr, br, br + height, fr + height}, s.side);
  c.Rect(kX0, kY0, kX1, kY1, s.front);
  // The output tray: a hollow in the top.
  c.Polygon({OnTop(0.12, 0.1), OnTop(0.82, 0.1), OnTop(0.82, 0.86), OnTop(0.12, 0.86)}, s.recess);
  c.Line(OnTop(0.12, 0.1), OnTop(0.82, 0.1), 1.0, s.edge);
  // The control panel and its light.
  c.Rect(118, 83, 140, 94, s.panel);
  c.Disc({111, 88.5}, 2.2, Colour{40, 180, 80});
  if (s.band) {
    c.Rect(kX0, 100, kX1, 103.5, flipart::kHeaderRule);
    c.Polygon({{kX1, 100}, P{kX1, 100} + kDepth, P{kX1, 103.5} + kDepth, {kX1, 103.5}}, Colour{0, 80, 160});
  }
  c.Outline({fl, fr, br, bl}, 1.1, s.edge);
  c.Outline({fr, br, br + height, fr + height}, 1.1, s.edge);
  c.Outline({fl, fr, fr + height, fl + height}, 1.1, s.edge);
  if (!trayOut) {
    c.Rect(kTrayX0, kTrayY0, kTrayX1, kTrayY1, s.drawer);
    c.Outline({{kTrayX0, kTrayY0}, {kTrayX1, kTrayY0}, {kTrayX1, kTrayY1}, {kTrayX0, kTrayY1}}, 1.0, s.edge);
    c.Rect(81, 118, 105, 122, s.slot);
    return;
  }
  // Pulled out: the empty slot, the tray's floor, what lies in it, its front.
  c.Rect(kTrayX0, kTrayY0, kTrayX1, kTrayY1, s.slot);
  const P back0 = OnTrayFloor(kTrayX0 + 2, 1), back1 = OnTrayFloor(kTrayX1 - 2, 1);
  const P front0 = OnTrayFloor(kTrayX0 + 2, 0), front1 = OnTrayFloor(kTrayX1 - 2, 0);
  c.Polygon({back0, back1, front1, front0}, Colour{214, 218, 226});
  c.Line(back0, front0, 1.6, s.edge);
  c.Line(back1, front1, 1.6, s.edge);
  inTray();
  const double fx0 = kTrayX0 + kTrayOut.x, fx1 = kTrayX1 + kTrayOut.x, fy0 = front0.y, fy1 = fy0 + (kTrayY1 - kTrayY0);
  c.Rect(fx0, fy0, fx1, fy1, s.drawer);
  c.Outline({{fx0, fy0}, {fx1, fy0}, {fx1, fy1}, {fx0, fy1}}, 1.0, s.edge);
  c.Rect(fx0 + 35, fy0 + 6, fx0 + 59, fy0 + 10, s.slot);
}

// The three dots under a frame, the step's own filled.
void StepDots(Canvas& c, int step, const Style& s) {
  for (int i = 0; i < 3; ++i) {
    const P at{110.0 + 15 * i, 165};
    c.Disc(at, 4, i == step ? (s.band ? flipart::kHeaderRule : s.edge) : kDotOff);
  }
}

Canvas Frame(int w, int h, const Style& s, int step) {
  Canvas c(w, h, flipart::kFrameFace);
  constexpr double kThick = 4.5, kLength = 60;
  if (step == 0) {
    // The stack in the output tray; it comes out upwards.
    Printer(c, s, false, [] {});
    Stack(c, OnTop(0.2, 0.18) - P{0, kThick}, kLength, kDepth * 0.6, kThick, s);
    c.CurvedArrow({112, 50}, {114, 22}, {152, 14}, {182, 36}, 3.2, s.arrow);
  } else if (step == 1) {
    // Lifted out, the same side up; down into the pulled-out paper tray.
    Printer(c, s, true, [] {});
    Stack(c, {160, 56}, kLength - 2, kDepth * 0.8, kThick, s);
    c.CurvedArrow({204, 66}, {224, 100}, {170, 128}, {104, 124}, 3.2, s.arrow);
  } else {
    // In the paper tray, the same side up and the same way round; then OK.
    Printer(c, s, true, [&] { Stack(c, OnTrayFloor(kTrayX0 + 10, 0.12) - P{0, kThick}, kLength, kDepth * 0.6, kThick, s); });
    const P mark{206, 58};
    c.Disc(mark, 17, s.arrow);
    c.Line(mark + P{-8, 1}, mark + P{-2.5, 7}, 4, kWhite);
    c.Line(mark + P{-2.5, 7}, mark + P{9, -6}, 4, kWhite);
  }
  StepDots(c, step, s);
  return c;
}

// The whole client area: the bands of art_palette.h, 477 x 299.
Canvas Background() {
  Canvas c(477, 299, flipart::kBody);
  const double header = flipart::kHeaderUnits * 299.0 / 171, footer = flipart::kFooterUnits * 299.0 / 171;
  c.Rect(0, 0, 477, std::floor(header), flipart::kHeaderBand);
  c.Rect(0, std::floor(header), 477, std::floor(header) + 2, flipart::kHeaderRule);
  c.Rect(0, std::floor(footer), 477, 299, flipart::kFooterBand);
  c.Rect(0, std::floor(footer), 477, std::floor(footer) + 1, flipart::kFooterRule);
  return c;
}

// The bottom band alone, as a strip.
Canvas Footer() {
  Canvas c(184, 17, flipart::kFooterBand);
  // The band shades from the body's colour under its rule to its own.
  for (int y = 1; y < 17; ++y) {
    const double t = (y - 1) / 15.0;
    auto mix = [t](unsigned char a, unsigned char b) { return static_cast<unsigned char>(a + (b - a) * t + 0.5); };
    c.Rect(0, y, 184, y + 1,
           Colour{mix(flipart::kBody.r, flipart::kFooterBand.r), mix(flipart::kBody.g, flipart::kFooterBand.g),
                  mix(flipart::kBody.b, flipart::kFooterBand.b)});
  }
  c.Rect(0, 0, 184, 1, flipart::kFooterRule);
  return c;
}

// The program's icon: a printer with a sheet coming out, on a blue tile.
Canvas Icon() {
  Canvas c(32, 32, flipart::kHeaderRule);
  c.Rect(10, 4, 22, 14, kWhite);
  c.Line({12.5, 7.5}, {19.5, 7.5}, 1.2, Colour{0, 90, 170});
  c.Line({12.5, 10.5}, {18, 10.5}, 1.0, Colour{110, 114, 122});
  c.Rect(4, 13, 28, 25, Colour{236, 240, 246});
  c.Rect(8, 19, 24, 21, Colour{54, 60, 70});
  c.Disc({24.5, 16}, 1.3, Colour{40, 180, 80});
  c.Rect(7, 25, 25, 28, Colour{200, 208, 220});
  return c;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: draw_art <folder>\n");
    return 2;
  }
  const std::string dir = argv[1];
  auto at = [&](const std::string& name) { return dir + "/" + name; };
  bool ok = Background().WritePpm(at("background.ppm")) &&
            Canvas(179, 26, flipart::kTitlePlate).WritePpm(at("title.ppm")) &&
            Canvas(210, 177, flipart::kStepPanel).WritePpm(at("step.ppm")) && Footer().WritePpm(at("floot.ppm")) &&
            Icon().WritePpm(at("icon.ppm"));
  // BITMAP4-6: the model's frames; BITMAP13-15: any printer's; BITMAP10-12: the model in lines.
  const struct {
    int first;
    const Style* style;
  } sets[] = {{4, &kModel}, {13, &kGeneral}, {10, &kLines}};
  for (const auto& set : sets)
    for (int i = 0; i < 3 && ok; ++i)
      ok = Frame(250, 180, *set.style, i).WritePpm(at("bitmap" + std::to_string(set.first + i) + ".ppm"));
  // The frames one column narrower: BITMAP1-3 in 8-bit grey, BITMAP7-9 in colour.
  for (int i = 0; i < 3 && ok; ++i)
    ok = Frame(249, 180, kModel, i).WritePgm(at("bitmap" + std::to_string(1 + i) + ".pgm")) &&
         Frame(249, 180, kModel, i).WritePpm(at("bitmap" + std::to_string(7 + i) + ".ppm"));
  if (!ok) {
    fprintf(stderr, "draw_art: cannot write into %s\n", dir.c_str());
    return 1;
  }
  return 0;
}
