// What tests read of pictures and painted windows (see painted_pixels.h).
#include "painted_pixels.h"

#include <algorithm>

namespace plat::uitest {

plat::gdi::WindowPixels BitmapPixels(HBITMAP bitmap, int* bits) {
  plat::gdi::WindowPixels out;
  BITMAP info{};
  if (!bitmap || !GetObjectW(bitmap, sizeof info, &info)) return out;
  if (bits) *bits = info.bmBitsPixel;
  BITMAPINFO bi{};
  bi.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), info.bmWidth, -info.bmHeight, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  out.width = info.bmWidth;
  out.height = info.bmHeight;
  out.rgb.resize(static_cast<size_t>(out.width) * out.height);
  HDC dc = CreateCompatibleDC(nullptr);
  GetDIBits(dc, bitmap, 0, static_cast<UINT>(out.height), out.rgb.data(), &bi, DIB_RGB_COLORS);
  DeleteDC(dc);
  for (unsigned& p : out.rgb) p &= 0xFFFFFF;
  return out;
}

plat::gdi::WindowPixels BitmapResourcePixels(HMODULE module, LPCWSTR name, int* bits) {
  HBITMAP bitmap = LoadBitmapW(module, name);
  plat::gdi::WindowPixels out = BitmapPixels(bitmap, bits);
  if (bitmap) DeleteObject(bitmap);
  return out;
}

int CountPixelsIn(HWND window, HWND control, const std::function<bool(unsigned rgb)>& take) {
  plat::gdi::WindowPixels px;
  if (!plat::gdi::ReadWindowPixels(window, &px)) return -1;
  RECT w, c;
  GetWindowRect(window, &w);
  GetWindowRect(control, &c);
  int n = 0;
  for (int y = std::max<LONG>(0, c.top - w.top); y < std::min<LONG>(px.height, c.bottom - w.top); ++y)
    for (int x = std::max<LONG>(0, c.left - w.left); x < std::min<LONG>(px.width, c.right - w.left); ++x)
      n += take(px.At(x, y));
  return n;
}

}  // namespace plat::uitest
