// Gray test pages of the benchmarks: a text-like page (mostly white with
// dark strokes) and a photo-like page (smooth gradients with noise).
#pragma once

#include <windows.h>

#include <random>
#include <vector>

namespace benchpages {

inline std::vector<BYTE> TextPage(LONG width, LONG height) {
  std::vector<BYTE> page(static_cast<size_t>(width) * height, 255);
  std::mt19937 rng(1);
  for (LONG line = 200; line + 60 < height; line += 100)
    for (LONG y = line; y < line + 50; ++y)
      for (LONG x = 300; x < width - 300; ++x)
        if ((rng() & 7) < 2) page[static_cast<size_t>(y) * width + x] = 0;
  return page;
}

inline std::vector<BYTE> PhotoPage(LONG width, LONG height) {
  std::vector<BYTE> page(static_cast<size_t>(width) * height);
  std::mt19937 rng(2);
  for (LONG y = 0; y < height; ++y)
    for (LONG x = 0; x < width; ++x) {
      int v = (x * 255 / width + y * 255 / height) / 2 + static_cast<int>(rng() % 17) - 8;
      page[static_cast<size_t>(y) * width + x] = static_cast<BYTE>(v < 0 ? 0 : v > 255 ? 255 : v);
    }
  return page;
}

}  // namespace benchpages
