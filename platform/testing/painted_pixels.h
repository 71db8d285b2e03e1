// What tests read of pictures and painted windows: a bitmap's pixels, and
// the pixels of one control's place in its painted window that a test counts.
#pragma once

#include <plat/gditest.h>
#include <windows.h>

#include <functional>

namespace plat::uitest {

// A bitmap's pixels as 0x00RRGGBB, rows from the top; empty for no bitmap.
// `bits`, when given, gets its bits per pixel.
plat::gdi::WindowPixels BitmapPixels(HBITMAP bitmap, int* bits = nullptr);
// The same of a bitmap resource of a module (loaded and freed again).
plat::gdi::WindowPixels BitmapResourcePixels(HMODULE module, LPCWSTR name, int* bits = nullptr);
// How many pixels of `control`'s rectangle, as `window` was painted, `take`
// counts; -1 when the window cannot be read.
int CountPixelsIn(HWND window, HWND control, const std::function<bool(unsigned rgb)>& take);
// A pixel darker than `level` in each of its three colours (text, a dark mark).
inline bool IsDark(unsigned rgb, unsigned level = 0x60) {
  return ((rgb >> 16) & 0xFF) < level && ((rgb >> 8) & 0xFF) < level && (rgb & 0xFF) < level;
}

}  // namespace plat::uitest
