// draw_wlanset_pictures: draws the wireless tool's pictures into a folder,
// under the file names of its resource description:
//   draw_wlanset_pictures <folder>
// The wizard frame's background (left to right and mirrored), the close
// button's faces on the frame's band, and the pages' pictures: the USB cable
// the first page asks about, the cable to plug in between the computer and
// the printer, the printer's push-button set-up with the access point, and
// the printer's Wi-Fi light off and lit. The pictures carry no words, so that they serve every
// language.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "canvas.h"
#include "devices.h"

using namespace imagegen;

namespace {

std::string g_out;
int g_failures = 0;

void Save(const Canvas& c, const std::string& name) {
  if (!c.SavePng(g_out + "/" + name)) {
    fprintf(stderr, "draw_wlanset_pictures: cannot write %s\n", name.c_str());
    ++g_failures;
  }
}

// The frame: 480 by 335 dialog units, 720 by 544 pixels at 96 dots per
// inch. The band behind the close button runs from dark blue on the side
// where a page begins to light blue at the close button's end.
constexpr int kFrameW = 720, kFrameH = 544, kBand = 58, kFoot = 488;
const Colour kBandStart = Rgb(0x0F4F97), kBandEnd = Rgb(0x3A92DC);

Colour BandAt(float x) { return Mix(kBandStart, kBandEnd, x / kFrameW); }

// A small printer on the wireless network: the tool's mark on the band.
void DrawMark(Canvas& c, float x) {
  DrawPrinter(c, x, 12, 0.5f);
  DrawWaves(c, x + 31, 13, 0.5f, 90, 3, kWhite);
}

void Frames() {
  Canvas c(kFrameW, kFrameH, kWhite);
  c.Fill(Rect(0, 0, kFrameW, kBand), [](float x, float) { return BandAt(x); });
  c.Fill(Polygon({{400, 0}, {540, 0}, {490, kBand}, {350, kBand}}), Rgb(0xFFFFFF, 0.07f));
  c.Fill(Polygon({{500, 0}, {580, 0}, {530, kBand}, {450, kBand}}), Rgb(0xFFFFFF, 0.05f));
  c.Fill(Rect(0, kBand, kFrameW, kBand + 2), Rgb(0x62B4F2));
  c.Fill(Rect(0, kBand + 2, 6, kFoot), Rgb(0x1D73C8));
  c.Fill(Rect(0, kFoot, kFrameW, kFrameH), Rgb(0xE9EEF6));
  c.Fill(Rect(0, kFoot, kFrameW, kFoot + 1), Rgb(0xC9D6E6));
  // Mirrored for a layout read right to left; the mark is a thing, not a
  // direction, so it stands as it is in its mirrored place.
  Canvas rtl = c.Mirrored();
  DrawMark(c, 16);
  DrawMark(rtl, kFrameW - 16 - 36);
  Save(c, "frame_ltr.png");
  Save(rtl, "frame_rtl.png");
}

// The close button: 12 by 12 dialog units at the band's far end, stretched
// over its control; a white cross on a dark disc (normal), on red (down,
// over, disabled), on the band's colour there.
void CloseButtons() {
  for (bool down : {false, true}) {
    const int n = 18;
    Canvas c(n, n, BandAt(kFrameW - 24));
    c.Fill(Circle(9, 9, 8.6f), Rgb(0xFFFFFF, 0.85f));
    c.Fill(Circle(9, 9, 7.4f), down ? kRed : Rgb(0x0B3A70));
    c.Fill(Line(6, 6, 12, 12, 1.9f), kWhite);
    c.Fill(Line(6, 12, 12, 6, 1.9f), kWhite);
    Save(c, down ? "close_down.png" : "close_normal.png");
  }
}

// The pages' pictures: 120 by 90 dialog units, 180 by 146 pixels at 96
// dots per inch, on the pages' white.
constexpr int kPicW = 180, kPicH = 146;
const Colour kPlugBody = Rgb(0x3E4852), kMetal = Rgb(0xB8C2CC);

// A USB plug with its tip at (x, y): the flat one of the computer's end
// pointing left (`flat`), or the square one of the printer's end pointing
// right.
void DrawUsbPlug(Canvas& c, float x, float y, float s, bool flat) {
  if (flat) {
    c.Fill(Rect(x, y - 6.5f * s, x + 12 * s, y + 6.5f * s), kMetal);
    c.Fill(RoundRect(x + 11 * s, y - 9 * s, x + 30 * s, y + 9 * s, 3 * s), kPlugBody);
    c.Fill(Rect(x + 3 * s, y - 3 * s, x + 8 * s, y - 1 * s), kPlugBody);
    c.Fill(Rect(x + 3 * s, y + 1 * s, x + 8 * s, y + 3 * s), kPlugBody);
  } else {
    c.Fill(RoundRect(x - 28 * s, y - 10 * s, x - 10 * s, y + 10 * s, 3 * s), kPlugBody);
    c.Fill(Polygon({{x, y - 6 * s}, {x - 11 * s, y - 8 * s}, {x - 11 * s, y + 8 * s}, {x, y + 6 * s}}), kMetal);
    c.Fill(Rect(x - 8 * s, y - 3 * s, x - 3 * s, y + 3 * s), kPlugBody);
  }
}

// The USB sign: a trident standing on its round foot at (x, y).
void DrawUsbSign(Canvas& c, float x, float y, float s, Colour colour) {
  c.Fill(Line(x, y - 4 * s, x, y - 26 * s, 2.6f * s), colour);
  c.Fill(Polygon({{x, y - 33 * s}, {x + 5 * s, y - 25 * s}, {x - 5 * s, y - 25 * s}}), colour);
  c.Fill(Circle(x, y - 2 * s, 3.8f * s), colour);
  c.Stroke({{x, y - 10 * s}, {x - 9 * s, y - 17 * s}, {x - 9 * s, y - 21 * s}}, 2.2f * s, colour);
  c.Fill(Circle(x - 9 * s, y - 22 * s, 2.8f * s), colour);
  c.Stroke({{x, y - 13 * s}, {x + 9 * s, y - 19 * s}, {x + 9 * s, y - 23 * s}}, 2.2f * s, colour);
  c.Fill(Rect(x + 6 * s, y - 27 * s, x + 12 * s, y - 21 * s), colour);
}

// A smooth curve through `points` (Catmull-Rom), in short straight pieces.
std::vector<std::pair<float, float>> Smooth(const std::vector<std::pair<float, float>>& points) {
  std::vector<std::pair<float, float>> out;
  const size_t n = points.size();
  for (size_t i = 0; i + 1 < n; ++i) {
    const auto p0 = points[i ? i - 1 : 0], p1 = points[i], p2 = points[i + 1], p3 = points[i + 2 < n ? i + 2 : n - 1];
    for (int k = 0; k < 8; ++k) {
      const float t = k / 8.0f, t2 = t * t, t3 = t2 * t;
      auto at = [&](float a, float b, float c, float d) {
        return 0.5f * (2 * b + (c - a) * t + (2 * a - 5 * b + 4 * c - d) * t2 + (3 * b - a - 3 * c + d) * t3);
      };
      out.push_back({at(p0.first, p1.first, p2.first, p3.first), at(p0.second, p1.second, p2.second, p3.second)});
    }
  }
  out.push_back(points.back());
  return out;
}

// Bitmap 148: the USB cable itself, coiled, with both its plugs.
void UsbCable() {
  Canvas c(kPicW, kPicH, kWhite);
  std::vector<std::pair<float, float>> cable{{36, 116}, {58, 118}, {84, 112}, {104, 98}, {112, 78}, {104, 60},
                                             {86, 54}, {70, 64}, {68, 84}, {82, 100}, {108, 108}, {134, 106},
                                             {150, 100}};
  cable = Smooth(cable);
  c.Stroke(cable, 5.2f, kUsbCable);
  c.Stroke(cable, 1.6f, Rgb(0x7B8794));
  DrawUsbPlug(c, 6, 116, 1.0f, true);
  DrawUsbPlug(c, 174, 100, 1.0f, false);
  DrawUsbSign(c, 150, 56, 1.0f, kBlue);
  Save(c, "usb_cable.png");
}

// Bitmap 138: the cable to plug in, from the computer to the printer; its
// plug points at the printer's socket.
void UsbConnect() {
  Canvas c(kPicW, kPicH, kWhite);
  DrawPc(c, 4, 30, 1.0f);
  DrawPrinter(c, 102, 34, 1.05f);
  DrawCable(c, {{62, 62}, {74, 62}, {74, 108}, {86, 108}}, 1.3f, kUsbCable);
  DrawPlug(c, 95, 108, 1.3f, kUsbCable);
  // The printer's socket, and an arrow from the plug to it.
  c.Fill(RoundRect(103, 102, 110, 114, 1.5f), kInk);
  c.Fill(Polygon({{96, 94}, {104, 94}, {104, 90}, {111, 96}, {104, 102}, {104, 98}, {96, 98}}), kGreen);
  DrawUsbSign(c, 26, 130, 0.45f, kBlue);
  Save(c, "usb_connect.png");
}

// The printer's control panel, close up: its face, the round Wi-Fi button
// with the waves sign on the left and the Wi-Fi light under the waves sign
// on the right, unlit or lit.
constexpr float kButtonX = 62, kButtonY = 88, kLightX = 134, kLightY = 96;

// The printer's Wi-Fi light centred on (x, y) at scale s: a lamp under its
// waves sign, grey when off, blue and shining when lit.
void DrawWifiLight(Canvas& c, float x, float y, float s, bool lit) {
  DrawWaves(c, x, y - 18 * s, 0.7f * s, 90, 3, Rgb(0x5A6775));
  if (lit) {
    for (int i = 3; i >= 1; --i) c.Fill(Circle(x, y, (8.0f + 5.0f * i) * s), Rgb(0x39B0FF, 0.13f));
    for (int i = 0; i < 8; ++i) {
      const float a = 3.14159265f * i / 4;
      c.Fill(Line(x + 13 * s * std::cos(a), y + 13 * s * std::sin(a), x + 20 * s * std::cos(a),
                  y + 20 * s * std::sin(a), 2.2f * s),
             Rgb(0x39B0FF));
    }
  }
  c.Fill(Circle(x, y, 8.5f * s), Rgb(0x4A5663));
  c.Fill(Circle(x, y, 7 * s), lit ? Rgb(0x39B0FF) : Rgb(0xA4AEB8));
  c.Fill(Circle(x - 2 * s, y - 2.5f * s, 2.6f * s), lit ? Rgb(0xE6F6FF) : Rgb(0xC4CCD4));
}

void DrawPanel(Canvas& c, bool lit) {
  c.Fill(RoundRect(6, 52, kPicW - 6, kPicH - 8, 12), kInk);
  c.Fill(RoundRect(8, 54, kPicW - 8, kPicH - 10, 10), Vertical(Rgb(0xF6F8FA), Rgb(0xC5CED8), 54, kPicH - 10));
  // The Wi-Fi button: a ring, its face and its sign.
  c.Fill(Circle(kButtonX, kButtonY, 24), Rgb(0x8D99A6));
  c.Fill(Circle(kButtonX, kButtonY, 21), Vertical(Rgb(0xFFFFFF), Rgb(0xD5DDE5), kButtonY - 21, kButtonY + 21));
  DrawWaves(c, kButtonX, kButtonY + 9, 1.05f, 90, 3, kInk);
  DrawWifiLight(c, kLightX, kLightY, 1.0f, lit);
}

// The push-button sign of an access point: two arrows chasing each other
// round a circle of radius r about (x, y).
void DrawWpsSign(Canvas& c, float x, float y, float r, Colour colour) {
  const float w = 0.26f * r;
  for (float from : {25.0f, 205.0f}) {
    c.Fill(Arc(x, y, r - w, r + w, from, from + 130), colour);
    // The arrowhead at the arc's counter-clockwise end, along its way round.
    const float a = (from + 130) * 3.14159265f / 180;
    const float px = x + r * std::cos(a), py = y - r * std::sin(a);
    const float dx = -std::sin(a), dy = -std::cos(a), nx = std::cos(a), ny = -std::sin(a);
    c.Fill(Polygon({{px + dx * 2.2f * w, py + dy * 2.2f * w},
                    {px - dx * 0.4f * w + nx * 2.1f * w, py - dy * 0.4f * w + ny * 2.1f * w},
                    {px - dx * 0.4f * w - nx * 2.1f * w, py - dy * 0.4f * w - ny * 2.1f * w}}),
           colour);
  }
}

// Bitmap 152: the push-button set-up as both routes to it end, by the
// printer's Wi-Fi button or by its menu, so without the button: the printer
// with its Wi-Fi light shining, drawn close up beside its panel, and the
// access point in its push-button mode, their waves meeting.
void WpsSetup() {
  Canvas c(kPicW, kPicH, kWhite);
  const float px = 4, py = 76, ps = 0.95f;
  DrawPrinter(c, px, py, ps);
  // The close-up of the panel's light, pointing at the panel.
  const float lx = 40, ly = 42;
  c.Fill(Polygon({{lx + 6, ly + 22}, {lx + 18, ly + 22}, {px + 54 * ps, py + 18 * ps}}), kInk);
  c.Fill(RoundRect(lx - 30, ly - 30, lx + 30, ly + 26, 9), kInk);
  c.Fill(RoundRect(lx - 28.5f, ly - 28.5f, lx + 28.5f, ly + 24.5f, 7.5f),
         Vertical(Rgb(0xF6F8FA), Rgb(0xC5CED8), ly - 28, ly + 24));
  DrawWifiLight(c, lx, ly + 6, 0.85f, true);
  // The access point and its push-button sign.
  const float rx = 114, ry = 102;
  DrawRouter(c, rx, ry, 1.0f);
  c.Fill(Ellipse(rx + 30, ry + 29, 32, 3), Rgb(0x000000, 0.12f));
  DrawWpsSign(c, rx + 30, ry - 30, 13, kGreen);
  // The two finding each other.
  DrawWaves(c, 80, 100, 0.7f, 0, 3, kWaves);
  DrawWaves(c, 110, 100, 0.7f, 180, 3, kWaves);
  Save(c, "wps_setup.png");
}

void PanelPictures() {
  WpsSetup();
  for (bool lit : {false, true}) {  // bitmaps 154 and 155: the Wi-Fi light off and lit
    Canvas c(kPicW, kPicH, kWhite);
    DrawPrinter(c, 6, 4, 0.62f, lit);
    c.Fill(Polygon({{52, 20}, {60, 20}, {kPicW - 6, 52}, {6, 52}}), Rgb(0xD5DDE5));
    DrawPanel(c, lit);
    Save(c, lit ? "light_on.png" : "light_off.png");
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: draw_wlanset_pictures <folder>\n");
    return 2;
  }
  g_out = argv[1];
  Frames();
  CloseButtons();
  UsbCable();
  UsbConnect();
  PanelPictures();
  return g_failures ? 1 : 0;
}
