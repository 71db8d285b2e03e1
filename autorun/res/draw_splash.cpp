// draw_splash: draws the splash's pictures into a folder:
//   draw_splash <regular face> <bold face> <folder>
// splash.bmp is the 720 by 540 splash in 32 bits per pixel: the series' name
// on the blue band of the installer's banner, over the series' printer on the
// wireless network; icon.png is the 32 by 32 program icon, the printer with
// transparent surroundings.
#include <cstdio>
#include <string>

#include "canvas.h"
#include "devices.h"

using namespace imagegen;

namespace {

// Where the splash's parts lie, for the tests that look at it: the band
// with the heading, and the printer (scale and top left corner).
constexpr int kWidth = 720, kHeight = 540, kBand = 150;
constexpr float kPrinterScale = 4.0f, kPrinterX = (kWidth - 72 * kPrinterScale) / 2, kPrinterY = 230;

Canvas Splash() {
  Canvas c(kWidth, kHeight, kWhite);
  // The band of the installer's banner, with its two light slants.
  c.Fill(Rect(0, 0, kWidth, kBand), Vertical(Rgb(0x0F4F97), Rgb(0x1D73C8), 0, kBand));
  c.Fill(Polygon({{430, 0}, {600, 0}, {520, kBand}, {350, kBand}}), Rgb(0xFFFFFF, 0.07f));
  c.Fill(Polygon({{560, 0}, {660, 0}, {580, kBand}, {480, kBand}}), Rgb(0xFFFFFF, 0.05f));
  c.Fill(Rect(0, kBand, kWidth, kBand + 5), Rgb(0x62B4F2));
  // The series' name, the brand above the models.
  const std::string heading = kHeading;
  const size_t space = heading.find(' ');
  c.Text(kWidth / 2.0f, 72, heading.substr(0, space), 48, true, kWhite, Align::Centre);
  c.Text(kWidth / 2.0f, 118, heading.substr(space + 1), 30, false, kWhite, Align::Centre);
  // Below, a soft floor with the printer on it, ready and on the wireless
  // network; a sheet comes out in front.
  c.Fill(Rect(0, kBand + 5, kWidth, kHeight), Vertical(Rgb(0xFFFFFF), Rgb(0xE4EDF6), kBand + 5, kHeight));
  c.Fill(Ellipse(kWidth / 2.0f, kPrinterY + 56 * kPrinterScale, 200, 22), Rgb(0x9AB4CE, 0.35f));
  DrawWaves(c, kPrinterX + 62 * kPrinterScale, kPrinterY - 8, 2.6f, 70);
  DrawPrinter(c, kPrinterX, kPrinterY, kPrinterScale);
  // A thin rule of the band's colour at the foot.
  c.Fill(Rect(0, kHeight - 6, kWidth, kHeight), Rgb(0x1D73C8));
  return c;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: draw_splash <regular face> <bold face> <folder>\n");
    return 2;
  }
  if (!LoadFaces(argv[1], argv[2])) {
    fprintf(stderr, "draw_splash: cannot load the faces %s and %s\n", argv[1], argv[2]);
    FreeFaces();
    return 1;
  }
  const std::string dir = argv[3];
  bool ok = Splash().SaveBmp(dir + "/splash.bmp");
  Canvas black(32, 32, Rgb(0x000000)), white(32, 32, kWhite);
  for (Canvas* c : {&black, &white}) DrawPrinter(*c, 1, 4, 0.42f);
  ok = SavePngWithAlpha(black, white, dir + "/icon.png") && ok;
  FreeFaces();
  if (!ok) {
    fprintf(stderr, "draw_splash: cannot write into %s\n", dir.c_str());
    return 1;
  }
  return 0;
}
