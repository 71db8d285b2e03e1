// Page images (see page_image.h).
#include "page_image.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace vxprint {

namespace {

// The largest page the driver's raster records can describe.
constexpr INT32 kMaxSide = 65535;

// Skips white space and comments of the header; false at the end of data.
bool SkipSpace(const std::vector<BYTE>& d, size_t& pos) {
  while (pos < d.size()) {
    if (d[pos] == '#') {
      while (pos < d.size() && d[pos] != '\n') ++pos;
    } else if (d[pos] == ' ' || d[pos] == '\t' || d[pos] == '\r' || d[pos] == '\n') {
      ++pos;
    } else {
      return true;
    }
  }
  return false;
}

bool ReadNumber(const std::vector<BYTE>& d, size_t& pos, INT32 limit, INT32& value) {
  if (!SkipSpace(d, pos) || d[pos] < '0' || d[pos] > '9') return false;
  long long v = 0;
  while (pos < d.size() && d[pos] >= '0' && d[pos] <= '9') {
    v = v * 10 + (d[pos++] - '0');
    if (v > limit) return false;
  }
  value = (INT32)v;
  return true;
}

}  // namespace

bool ParsePageImage(const std::vector<BYTE>& d, GrayImage& image, std::string& error) {
  if (d.size() < 2 || d[0] != 'P' || (d[1] != '5' && d[1] != '4')) {
    error = "not a binary PGM (P5) or PBM (P4) image";
    return false;
  }
  const bool bitmap = d[1] == '4';
  size_t pos = 2;
  INT32 w = 0, h = 0, maxval = 1;
  if (!ReadNumber(d, pos, kMaxSide, w) || !ReadNumber(d, pos, kMaxSide, h) || w == 0 || h == 0) {
    error = "bad image size (1 to 65535 pixels each way)";
    return false;
  }
  if (!bitmap && (!ReadNumber(d, pos, 255, maxval) || maxval == 0)) {
    error = "bad PGM maximum value (8-bit images only: 1 to 255)";
    return false;
  }
  // Exactly one white-space byte separates the header from the pixels.
  if (pos >= d.size() || !(d[pos] == ' ' || d[pos] == '\t' || d[pos] == '\r' || d[pos] == '\n')) {
    error = "truncated image header";
    return false;
  }
  ++pos;
  const size_t rowBytes = bitmap ? ((size_t)w + 7) / 8 : (size_t)w;
  if (d.size() - pos < rowBytes * (size_t)h) {
    error = "image data is shorter than " + std::to_string(w) + " x " + std::to_string(h) + " pixels";
    return false;
  }
  image.width = w;
  image.height = h;
  image.pixels.resize((size_t)w * h);
  const BYTE* src = d.data() + pos;
  for (INT32 y = 0; y < h; ++y) {
    const BYTE* row = src + (size_t)y * rowBytes;
    BYTE* out = image.pixels.data() + (size_t)y * w;
    for (INT32 x = 0; x < w; ++x) {
      if (bitmap) {
        out[x] = (row[x >> 3] & (0x80 >> (x & 7))) ? 0 : 255;  // 1 is black in a PBM
      } else {
        out[x] = maxval == 255 ? row[x] : (BYTE)((row[x] > maxval ? maxval : row[x]) * 255 / maxval);
      }
    }
  }
  return true;
}

bool LoadPageImage(const std::string& path, GrayImage& image, std::string& error) {
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) {
    error = "cannot read " + path + ": " + strerror(errno);
    return false;
  }
  std::vector<BYTE> data;
  BYTE buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) data.insert(data.end(), buf, buf + n);
  bool readError = ferror(f) != 0;
  fclose(f);
  if (readError) {
    error = "cannot read " + path;
    return false;
  }
  if (!ParsePageImage(data, image, error)) {
    error = path + ": " + error;
    return false;
  }
  return true;
}

}  // namespace vxprint
