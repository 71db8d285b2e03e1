// What tests of any folder read of the headless GDI: a window as it was
// painted, and the count of live GDI objects for leak checks.
#pragma once

#include <win/base.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace plat::gdi {

// Writes what has been painted of a window (its window rectangle, with its
// children) as a PNG. False when nothing was painted or the file fails.
bool SaveWindowPng(HWND hwnd, const std::string& linuxPath);
// The same rectangle's pixels, row by row from the top, as 0x00RRGGBB.
struct WindowPixels {
  int width = 0, height = 0;
  std::vector<unsigned> rgb;
  unsigned At(int x, int y) const { return rgb[static_cast<size_t>(y) * width + x]; }
};
bool ReadWindowPixels(HWND hwnd, WindowPixels* out);
// GDI objects alive in the process, stock objects excluded.
size_t LiveObjectCount();
// Backing buffers of windows (and of the screen) the process holds.
size_t WindowBufferCount();

// A font family as the font enumerations report it: its face, its font type
// (TRUETYPE_FONTTYPE, DEVICE_FONTTYPE, RASTER_FONTTYPE or none) and its
// character set.
struct TestFontFamily {
  std::u16string face;
  unsigned long type = 0x0004;  // TRUETYPE_FONTTYPE
  unsigned char charset = 0;    // ANSI_CHARSET
};
// From now on the enumerations report these families, in this order, instead
// of the installed fonts (drawing still uses the installed ones).
void SetTestFontFamilies(const std::vector<TestFontFamily>& families);
// Back to the installed fonts; the hook below is dropped too.
void ClearTestFontFamilies();
// Runs after each EnumFontFamiliesW / EnumFontFamiliesExW call has ended, on
// the caller's thread: a test may change the families between two enumerations.
void SetFontEnumerationHook(std::function<void()> hook);

}  // namespace plat::gdi
