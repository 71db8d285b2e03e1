// BMP files for the overlay tests, written the way image tools write them:
// a 14-byte file header, a 40-byte (or 12-byte core) header, a colour table
// of grays for 1, 4 and 8 bits, bottom-up rows padded to 4 bytes.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

namespace rendertest {

// `gray(x, y)` (top-down coordinates) gives each pixel's gray; with 1, 4
// and 8 bits it is taken to the nearest entry of a gray ramp of 2, 16 or
// 256 entries.
inline std::vector<uint8_t> MakeBmp(int bits, int width, int height, bool core,
                                    const std::function<uint8_t(int, int)>& gray) {
  const int entries = bits <= 8 ? 1 << bits : 0;
  const int entryBytes = core ? 3 : 4;
  const uint32_t header = core ? 12 : 40;
  const uint32_t offset = 14 + header + (uint32_t)(entries * entryBytes);
  const size_t stride = ((size_t)width * bits + 31) / 32 * 4;
  std::vector<uint8_t> f(offset + stride * (size_t)height, 0);
  auto put16 = [&](size_t at, uint32_t v) { f[at] = (uint8_t)v, f[at + 1] = (uint8_t)(v >> 8); };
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
    const uint8_t v = (uint8_t)(entries > 1 ? i * 255 / (entries - 1) : 0);
    uint8_t* e = &f[14 + header + (size_t)i * entryBytes];
    e[0] = e[1] = e[2] = v;
  }
  for (int y = 0; y < height; ++y) {
    uint8_t* row = &f[offset + stride * (size_t)(height - 1 - y)];
    for (int x = 0; x < width; ++x) {
      const uint8_t g = gray(x, y);
      if (bits == 24) {
        row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = g;
      } else {
        const int index = (g * (entries - 1) + 127) / 255;
        if (bits == 8) row[x] = (uint8_t)index;
        if (bits == 4) row[x / 2] |= (uint8_t)(index << (x % 2 ? 0 : 4));
        if (bits == 1) row[x / 8] |= (uint8_t)(index << (7 - x % 8));
      }
    }
  }
  return f;
}

}  // namespace rendertest
