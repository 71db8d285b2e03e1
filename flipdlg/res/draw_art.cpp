// draw_art: draws the prompt's pictures as PPM/PGM files into a folder:
//   draw_art <folder>
// The frames show a sheet that turns over in three steps, each frame set in
// a colour of its own (so the frame on the screen can be told by its
// colour): the model's frames red, green and blue, the general ones cyan,
// magenta and yellow, the third set greys.
#include <cstdio>
#include <string>

namespace {

struct Rgb {
  unsigned char r, g, b;
};

// A background of `base` with a white sheet whose width shrinks and grows
// with `step` (0, 1, 2), as a sheet seen while it turns.
bool WriteFrame(const std::string& path, int w, int h, Rgb base, int step) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  fprintf(f, "P6\n%d %d\n255\n", w, h);
  int sheetHalf = step == 1 ? w / 12 : w / 4;
  int cx = w / 2 + (step - 1) * (w / 6);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      bool sheet = y > h / 6 && y < h - h / 6 && x > cx - sheetHalf && x < cx + sheetHalf && x > 20 && x < w - 20;
      // The sheet's back side is grey once it has turned.
      Rgb c = sheet ? (step == 2 ? Rgb{200, 200, 200} : Rgb{255, 255, 255}) : base;
      // The top-left corner keeps the set's colour for telling frames apart.
      if (x < 16 && y < 16) c = base;
      fputc(c.r, f);
      fputc(c.g, f);
      fputc(c.b, f);
    }
  return fclose(f) == 0;
}

bool WriteGrey(const std::string& path, int w, int h, int level) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  fprintf(f, "P5\n%d %d\n255\n", w, h);
  for (int i = 0; i < w * h; ++i) fputc(level, f);
  return fclose(f) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: draw_art <folder>\n");
    return 2;
  }
  std::string dir = argv[1];
  auto at = [&](const char* name) { return dir + "/" + name; };
  bool ok = WriteFrame(at("background.ppm"), 477, 299, {236, 233, 216}, 3) &&
            WriteFrame(at("title.ppm"), 179, 26, {90, 120, 180}, 3) &&
            WriteFrame(at("step.ppm"), 210, 177, {250, 246, 226}, 3) &&
            WriteFrame(at("floot.ppm"), 184, 17, {120, 120, 120}, 3) &&
            WriteFrame(at("icon.ppm"), 32, 32, {40, 80, 160}, 0);
  const Rgb sets[3][3] = {{{220, 30, 30}, {30, 200, 30}, {30, 30, 220}},
                          {{30, 200, 200}, {200, 30, 200}, {220, 220, 30}},
                          {{60, 60, 60}, {110, 110, 110}, {160, 160, 160}}};
  const int first[3] = {4, 13, 10};
  for (int s = 0; s < 3 && ok; ++s)
    for (int i = 0; i < 3 && ok; ++i)
      ok = WriteFrame(at(("bitmap" + std::to_string(first[s] + i) + ".ppm").c_str()), 250, 180, sets[s][i], i);
  for (int i = 1; i <= 3 && ok; ++i) ok = WriteGrey(at(("bitmap" + std::to_string(i) + ".pgm").c_str()), 249, 180, 60 * i);
  for (int i = 7; i <= 9 && ok; ++i)
    ok = WriteFrame(at(("bitmap" + std::to_string(i) + ".ppm").c_str()), 249, 180, {100, 100, 140}, i - 7);
  if (!ok) {
    fprintf(stderr, "draw_art: cannot write into %s\n", dir.c_str());
    return 1;
  }
  return 0;
}
