// draw_splash: draws the splash's pictures into a folder:
//   draw_splash <folder>
// splash.bmp is the 720 by 540 splash in 32 bits per pixel: four bands of
// colour from the top (so that a stretched copy can be checked by where the
// bands fall) on a dark ground; icon.ppm is the 32 by 32 program icon.
#include <cstdint>
#include <cstdio>
#include <string>

namespace {

void Put16(FILE* f, uint16_t v) {
  fputc(v & 0xFF, f);
  fputc(v >> 8, f);
}
void Put32(FILE* f, uint32_t v) {
  Put16(f, static_cast<uint16_t>(v & 0xFFFF));
  Put16(f, static_cast<uint16_t>(v >> 16));
}

// The band colour of row `y` (from the top) of a picture `h` rows high.
uint32_t BandColour(int y, int h) {
  static const uint32_t kBands[4] = {0x00C83232, 0x0032C832, 0x003232C8, 0x00F0F0F0};
  return kBands[(y * 4) / h];
}

bool WriteSplash(const std::string& path, int w, int h) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  const uint32_t pixels = static_cast<uint32_t>(w) * static_cast<uint32_t>(h) * 4;
  // BITMAPFILEHEADER, then a BITMAPINFOHEADER of 40 bytes, bottom-up rows.
  fputc('B', f);
  fputc('M', f);
  Put32(f, 14 + 40 + pixels);
  Put32(f, 0);
  Put32(f, 14 + 40);
  Put32(f, 40);
  Put32(f, static_cast<uint32_t>(w));
  Put32(f, static_cast<uint32_t>(h));
  Put16(f, 1);   // planes
  Put16(f, 32);  // bits per pixel
  Put32(f, 0);   // BI_RGB
  Put32(f, pixels);
  Put32(f, 2835);
  Put32(f, 2835);
  Put32(f, 0);
  Put32(f, 0);
  for (int row = h - 1; row >= 0; --row)
    for (int x = 0; x < w; ++x) {
      // A dark margin of 40 pixels on the left and right.
      uint32_t c = (x < 40 || x >= w - 40) ? 0x00202020 : BandColour(row, h);
      Put32(f, c);  // blue, green, red, unused
    }
  return fclose(f) == 0;
}

bool WriteIcon(const std::string& path) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  fprintf(f, "P6\n32 32\n255\n");
  for (int i = 0; i < 32 * 32; ++i) {
    fputc(40, f);
    fputc(80, f);
    fputc(160, f);
  }
  return fclose(f) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: draw_splash <folder>\n");
    return 2;
  }
  std::string dir = argv[1];
  if (!WriteSplash(dir + "/splash.bmp", 720, 540) || !WriteIcon(dir + "/icon.ppm")) {
    fprintf(stderr, "draw_splash: cannot write into %s\n", dir.c_str());
    return 1;
  }
  return 0;
}
