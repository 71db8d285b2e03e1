// Pieces of the watermark tests: colour BMP files as image tools write them,
// and the watermark records the tests start from.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

#include "devmode.h"

namespace wmfix {

// A BMP file of `bits` 24 (colour, pixel(x, y) gives 0x00RRGGBB, top-down
// coordinates) or 8 (a grey ramp, the red byte as the grey), with a 40-byte
// header, or a 12-byte core header when `core`.
inline std::string MakeColourBmp(int width, int height, int bits, bool core,
                                 const std::function<uint32_t(int, int)>& pixel) {
  const int entries = bits == 8 ? 256 : 0;
  const int entryBytes = core ? 3 : 4;
  const uint32_t header = core ? 12 : 40;
  const uint32_t offset = 14 + header + (uint32_t)(entries * entryBytes);
  const size_t stride = ((size_t)width * bits + 31) / 32 * 4;
  std::string f(offset + stride * (size_t)height, '\0');
  auto put16 = [&](size_t at, uint32_t v) { f[at] = (char)v, f[at + 1] = (char)(v >> 8); };
  auto put32 = [&](size_t at, uint32_t v) { put16(at, v & 0xFFFF), put16(at + 2, v >> 16); };
  f[0] = 'B', f[1] = 'M';
  put32(2, (uint32_t)f.size());
  put32(10, offset);
  put32(14, header);
  if (core) {
    put16(18, (uint32_t)width), put16(20, (uint32_t)height), put16(22, 1), put16(24, (uint32_t)bits);
  } else {
    put32(18, (uint32_t)width), put32(22, (uint32_t)height), put16(26, 1), put16(28, (uint32_t)bits);
    put32(34, (uint32_t)(stride * (size_t)height));
  }
  for (int i = 0; i < entries; ++i) {
    char* e = &f[14 + header + (size_t)i * entryBytes];
    e[0] = e[1] = e[2] = (char)i;
  }
  for (int y = 0; y < height; ++y) {
    char* row = &f[offset + stride * (size_t)(height - 1 - y)];
    for (int x = 0; x < width; ++x) {
      const uint32_t p = pixel(x, y);
      if (bits == 24) {
        row[3 * x] = (char)(p & 0xFF), row[3 * x + 1] = (char)((p >> 8) & 0xFF), row[3 * x + 2] = (char)(p >> 16);
      } else {
        row[x] = (char)(p >> 16);
      }
    }
  }
  return f;
}

inline void SetText(WCHAR* field, size_t count, const std::u16string& text) {
  memset(field, 0, count * sizeof(WCHAR));
  memcpy(field, text.data(), std::min(text.size(), count - 1) * sizeof(WCHAR));
}
#define WMFIX_SET(field, text) ::wmfix::SetText(field, sizeof(field) / sizeof(WCHAR), text)

// "Confidential" as every user has it.
inline WatermarkRecord Confidential() {
  WatermarkRecord r{};
  r.Index = 1;
  r.Type = 1;
  WMFIX_SET(r.Name, u"Confidential");
  WMFIX_SET(r.Text, u"Confidential");
  WMFIX_SET(r.FontName, u"Arial");
  r.FontSize = 114;
  r.Transparent = 1;
  r.Angle = 45;
  r.Position = 5;
  r.FontSet = 1;
  r.PositionX = r.PositionY = 50;
  r.Darkness = 1;
  return r;
}

inline WatermarkRecord BitmapMark(const std::u16string& path) {
  WatermarkRecord r{};
  r.Index = 3;
  r.Type = 2;
  WMFIX_SET(r.Name, u"Logo");
  WMFIX_SET(r.BitmapPath, path);
  r.FontSize = 72;
  r.Scale = 100;
  r.Position = 5;
  r.FontSet = 1;
  r.Darkness = 1;
  return r;
}

}  // namespace wmfix
