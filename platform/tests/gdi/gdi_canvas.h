// A top-down 32-bit DIB section selected into a fresh memory DC, for the
// GDI tests: direct access to its pixels, a row as text, the ink's box.
#pragma once

#include <windows.h>

#include <algorithm>
#include <string>

struct Canvas {
  HDC dc = nullptr;
  HBITMAP bmp = nullptr;
  HGDIOBJ old = nullptr;
  uint32_t* px = nullptr;
  int w, h;
  Canvas(int width, int height, uint32_t fill = 0xFFFFFF) : w(width), h(height) {
    BITMAPINFO bi{};
    bi.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    bmp = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    px = static_cast<uint32_t*>(bits);
    Clear(fill);
    dc = CreateCompatibleDC(nullptr);
    old = SelectObject(dc, bmp);
  }
  ~Canvas() {
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bmp);
  }
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;
  void Clear(uint32_t fill) { std::fill(px, px + w * h, fill); }
  uint32_t At(int x, int y) const { return px[y * w + x] & 0xFFFFFF; }
  // '#' black, '.' white, '?' any other colour.
  std::string Row(int y) const {
    std::string s;
    for (int x = 0; x < w; ++x) s += At(x, y) == 0 ? '#' : At(x, y) == 0xFFFFFF ? '.' : '?';
    return s;
  }
  // Bounding box of the pixels darker than mid gray.
  RECT Ink() const {
    RECT r{w, h, -1, -1};
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if ((px[y * w + x] & 0xFF) < 128) {
          r.left = std::min<LONG>(r.left, x);
          r.top = std::min<LONG>(r.top, y);
          r.right = std::max<LONG>(r.right, x + 1);
          r.bottom = std::max<LONG>(r.bottom, y + 1);
        }
    return r;
  }
};
