// The devices and signs the pictures are made of, shared by the drawers of
// the installer's, the wireless tool's and the splash's pictures.
#include "devices.h"

#include <cmath>
#include <string>

namespace imagegen {

// ---- The devices, each at its top left corner (x, y) and scale s ----

// A desktop computer, 64 by 56 at scale 1.
void DrawPc(Canvas& c, float x, float y, float s) {
  c.Fill(RoundRect(x, y, x + 64 * s, y + 44 * s, 4 * s), kInk);
  c.Fill(RoundRect(x + 4 * s, y + 4 * s, x + 60 * s, y + 39 * s, 2 * s),
         Vertical(Rgb(0x9AD6FF), Rgb(0x3C8FD8), y + 4 * s, y + 39 * s));
  c.Fill(Polygon({{x + 4 * s, y + 4 * s}, {x + 36 * s, y + 4 * s}, {x + 4 * s, y + 28 * s}}), Rgb(0xFFFFFF, 0.25f));
  c.Fill(Rect(x + 28 * s, y + 44 * s, x + 36 * s, y + 50 * s), Rgb(0x5A6775));
  c.Fill(RoundRect(x + 16 * s, y + 50 * s, x + 48 * s, y + 56 * s, 2 * s), kInk);
}

// A laser printer with a sheet in its tray and one in front, 72 by 56.
void DrawPrinter(Canvas& c, float x, float y, float s, bool ready) {
  c.Fill(Ellipse(x + 36 * s, y + 54 * s, 38 * s, 3 * s), Rgb(0x000000, 0.12f));
  c.Fill(Rect(x + 16 * s, y, x + 56 * s, y + 16 * s), kInk);
  c.Fill(Rect(x + 17.5f * s, y + 1.5f * s, x + 54.5f * s, y + 16 * s), kWhite);
  for (int i = 0; i < 3; ++i)
    c.Fill(Rect(x + 22 * s, y + (5 + 3.5f * i) * s, x + (48 - 6 * i) * s, y + (6 + 3.5f * i) * s), Rgb(0xB8C2CC));
  c.Fill(RoundRect(x, y + 12 * s, x + 72 * s, y + 46 * s, 6 * s), kInk);
  c.Fill(RoundRect(x + 1.5f * s, y + 13.5f * s, x + 70.5f * s, y + 44.5f * s, 5 * s),
         Vertical(Rgb(0xF6F8FA), Rgb(0xC5CED8), y + 12 * s, y + 46 * s));
  c.Fill(RoundRect(x + 6 * s, y + 17 * s, x + 42 * s, y + 23 * s, 2 * s), Rgb(0x5A6775));
  c.Fill(Circle(x + 62 * s, y + 20 * s, 2.6f * s), ready ? kGreen : kGrey);
  c.Fill(RoundRect(x + 10 * s, y + 31 * s, x + 62 * s, y + 36 * s, 2 * s), kInk);
  c.Fill(Polygon({{x + 15 * s, y + 33 * s}, {x + 57 * s, y + 33 * s}, {x + 61 * s, y + 53 * s}, {x + 11 * s, y + 53 * s}}),
         kInk);
  c.Fill(Polygon({{x + 16.2f * s, y + 34 * s},
                  {x + 55.8f * s, y + 34 * s},
                  {x + 59.4f * s, y + 51.8f * s},
                  {x + 12.6f * s, y + 51.8f * s}}),
         kWhite);
  for (int i = 0; i < 3; ++i)
    c.Fill(Rect(x + 20 * s, y + (39 + 4 * i) * s, x + (50 - 7 * i) * s, y + (40.2f + 4 * i) * s), Rgb(0xB8C2CC));
}

// A router with two aerials, 60 by 26 (the aerials reach 8 above y).
void DrawRouter(Canvas& c, float x, float y, float s, bool on) {
  c.Fill(Line(x + 10 * s, y + 10 * s, x + 6 * s, y - 8 * s, 3 * s), kInk);
  c.Fill(Line(x + 50 * s, y + 10 * s, x + 54 * s, y - 8 * s, 3 * s), kInk);
  c.Fill(RoundRect(x, y + 8 * s, x + 60 * s, y + 26 * s, 5 * s), Vertical(Rgb(0x4A5A6C), Rgb(0x24303C), y + 8 * s, y + 26 * s));
  for (int i = 0; i < 4; ++i) c.Fill(Circle(x + (14 + 10 * i) * s, y + 17 * s, 2 * s), on ? Rgb(0x6CE08A) : Rgb(0x77818C));
}

// Wireless waves from (cx, cy) towards `angle` (degrees, y up).
void DrawWaves(Canvas& c, float cx, float cy, float s, float angle, int arcs, Colour colour) {
  c.Fill(Circle(cx, cy, 2.6f * s), colour);
  for (int i = 1; i <= arcs; ++i) {
    float r = (5.5f + 5.0f * (i - 1)) * s;
    c.Fill(Arc(cx, cy, r, r + 2.6f * s, angle - 42, angle + 42), colour);
  }
}

// A cable along `points`; a dashed one is not plugged in.
void DrawCable(Canvas& c, const std::vector<std::pair<float, float>>& points, float s, Colour colour, bool dashed) {
  if (!dashed) {
    c.Stroke(points, 3 * s, colour);
    return;
  }
  for (size_t i = 1; i < points.size(); ++i) {
    float x0 = points[i - 1].first, y0 = points[i - 1].second, x1 = points[i].first, y1 = points[i].second;
    float len = std::hypot(x1 - x0, y1 - y0), dash = 5 * s;
    for (float d = 0; d < len; d += 2 * dash) {
      float a = d / len, b = std::min(1.0f, (d + dash) / len);
      c.Fill(Line(x0 + (x1 - x0) * a, y0 + (y1 - y0) * a, x0 + (x1 - x0) * b, y0 + (y1 - y0) * b, 2.4f * s), colour);
    }
  }
}

// A plug at the end of a cable, pointing right (a USB plug or a network plug).
void DrawPlug(Canvas& c, float x, float y, float s, Colour colour) {
  c.Fill(RoundRect(x - 9 * s, y - 4 * s, x, y + 4 * s, 1.5f * s), colour);
  c.Fill(Rect(x, y - 2.5f * s, x + 5 * s, y + 2.5f * s), Rgb(0xB8C2CC));
}

void DrawBadge(Canvas& c, float cx, float cy, float r, Badge badge) {
  if (badge == Badge::None) return;
  Colour fill = badge == Badge::Found ? kGreen : badge == Badge::Cross ? kRed : badge == Badge::Setup ? kBlue : kGrey;
  c.Fill(Circle(cx, cy, r), kWhite);
  c.Fill(Circle(cx, cy, r * 0.86f), fill);
  float w = r * 0.24f;
  switch (badge) {
    case Badge::Found:
      c.Fill(Line(cx - r * 0.42f, cy + r * 0.02f, cx - r * 0.12f, cy + r * 0.34f, w), kWhite);
      c.Fill(Line(cx - r * 0.12f, cy + r * 0.34f, cx + r * 0.44f, cy - r * 0.32f, w), kWhite);
      break;
    case Badge::Cross:
      c.Fill(Line(cx - r * 0.34f, cy - r * 0.34f, cx + r * 0.34f, cy + r * 0.34f, w), kWhite);
      c.Fill(Line(cx - r * 0.34f, cy + r * 0.34f, cx + r * 0.34f, cy - r * 0.34f, w), kWhite);
      break;
    case Badge::Question: c.Text(cx, cy + r * 0.42f, "?", r * 1.25f, true, kWhite, Align::Centre); break;
    case Badge::Setup:
      c.Fill(Line(cx - r * 0.42f, cy, cx + r * 0.3f, cy, w), kWhite);
      c.Fill(Polygon({{cx + r * 0.5f, cy}, {cx + r * 0.08f, cy - r * 0.38f}, {cx + r * 0.08f, cy + r * 0.38f}}), kWhite);
      break;
    case Badge::None: break;
  }
}

}  // namespace imagegen
