// Small engine bitmaps for the drawing tests.
#pragma once

#include <gtest/gtest.h>
#include <plat/engine.h>
#include <winddi.h>

#include <cstring>
#include <string>
#include <vector>

namespace enginetest {

// An 8-bit test bitmap that can show itself as text.
struct Bitmap : plat::EngineBitmap {
  using plat::EngineBitmap::EngineBitmap;
  BYTE& At(LONG x, LONG y) const { return Row(y)[x]; }
  // The 8-bit page as text rows, '#' below 128 and '.' above, for
  // readable expectations.
  std::vector<std::string> Picture() const {
    std::vector<std::string> out;
    for (LONG y = 0; y < so->sizlBitmap.cy; ++y) {
      std::string row;
      for (LONG x = 0; x < so->sizlBitmap.cx; ++x) row += At(x, y) < 128 ? '#' : '.';
      out.push_back(row);
    }
    return out;
  }
  size_t DarkPixels(const RECTL& r) const {
    size_t n = 0;
    for (LONG y = r.top; y < r.bottom; ++y)
      for (LONG x = r.left; x < r.right; ++x) n += At(x, y) < 128;
    return n;
  }
};

}  // namespace enginetest
