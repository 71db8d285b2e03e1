// Small engine bitmaps for the drawing tests.
#pragma once

#include <gtest/gtest.h>
#include <plat/engine.h>
#include <winddi.h>

#include <cstring>
#include <string>
#include <vector>

namespace enginetest {

// An engine-owned, top-down bitmap, locked for its whole life.
struct Bitmap {
  HSURF h = nullptr;
  SURFOBJ* so = nullptr;
  Bitmap(LONG cx, LONG cy, ULONG format = BMF_8BPP, BYTE fill = 255) {
    h = (HSURF)EngCreateBitmap(SIZEL{cx, cy}, 0, format, BMF_TOPDOWN, nullptr);
    so = EngLockSurface(h);
    for (LONG y = 0; y < cy; ++y) memset(Row(y), fill, (size_t)std::abs(so->lDelta));
  }
  ~Bitmap() {
    EngUnlockSurface(so);
    EngDeleteSurface(h);
  }
  Bitmap(const Bitmap&) = delete;
  Bitmap& operator=(const Bitmap&) = delete;
  BYTE* Row(LONG y) const { return static_cast<BYTE*>(so->pvScan0) + (ptrdiff_t)y * so->lDelta; }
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
