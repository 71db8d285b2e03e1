// Image codecs of the DIB family: BMP files and packed DIBs, portable
// maps, and the conversions between DIBs and plain images.
#include <win/gdi.h>

#include "gdi_image.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace plat::img {

// One read of the whole file: language and picture modules run to
// megabytes, and every program start loads several.
bool ReadWholeFile(const std::string& linuxPath, std::vector<BYTE>* out) {
  // Opening at the end makes tellg return the file size, so the buffer can be sized once; the
  // position must then go back to the start before reading.
  std::ifstream in(linuxPath, std::ios::binary | std::ios::ate);
  if (!in) return false;
  const std::streamoff size = in.tellg();
  if (size < 0) return false;
  in.seekg(0, std::ios::beg);
  out->resize(static_cast<size_t>(size));
  // An empty file counts as success and leaves an empty vector. A short read returns false,
  // although the vector has already been resized by then.
  return size == 0 || static_cast<bool>(in.read(reinterpret_cast<char*>(out->data()), size));
}

bool WriteWholeFile(const std::string& linuxPath, const std::vector<BYTE>& bytes) {
  // Earlier contents are discarded on opening, so a write that fails does not leave the old file
  // in place.
  std::ofstream out(linuxPath, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

namespace {

// The size from which a DIB header holds its bit-field masks itself (the
// later headers: 52 bytes and more).
constexpr DWORD kMasksInHeader = 52;

// Assembles the value bytewise, so p needs no alignment. The top byte is cast first because
// shifting it as a signed int could overflow.
uint32_t Rd32(const BYTE* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }

// Returns false so that a decoder can record the reason and leave in one statement. Callers who
// don't want the text may pass a null error.
bool Fail(std::string* error, const char* what) {
  if (error) *error = what;
  return false;
}

// Colours in the table of a DIB of `bpp` bits (0 for 16 and more bits).
size_t PaletteEntries(const BITMAPINFOHEADER& h) {
  if (h.biBitCount > 8) return 0;
  size_t max = static_cast<size_t>(1) << h.biBitCount;
  // Applies the same rule as CheckHeader in gdi_dib.cpp. The two must agree, or one DIB would get
  // different palettes on the two paths.
  return h.biClrUsed && h.biClrUsed < max ? h.biClrUsed : max;
}

// Counts the zero bits below the mask: 0x7C00 gives 10. The test for a zero mask is what ends the
// loop when a channel is absent.
int MaskShift(uint32_t mask) {
  int s = 0;
  while (mask && !(mask & 1)) {
    mask >>= 1;
    ++s;
  }
  return s;
}

// Counts the run of ones starting at the lowest set bit, so 0x03E0 gives 5 and an empty mask 0.
// Bits after a gap are not counted.
uint32_t MaskBits(uint32_t mask) {
  int n = 0;
  mask >>= MaskShift(mask);
  while (mask & 1) {
    mask >>= 1;
    ++n;
  }
  return static_cast<uint32_t>(n);
}

// Wide channels keep their top 8 bits. Narrow ones are stretched with rounding so that full
// intensity reaches 255, which a plain shift would miss: for 5 bits, 31 gives 255 and not 248, and
// 16 gives (4080 + 15) / 31 = 132.
BYTE Scale(uint32_t v, uint32_t bits) {
  if (bits == 0) return 0;
  if (bits >= 8) return static_cast<BYTE>(v >> (bits - 8));
  uint32_t max = (1u << bits) - 1;
  return static_cast<BYTE>((v * 255 + max / 2) / max);
}

}  // namespace

const BYTE* DibMasks(const BITMAPINFO* info) {
  const BYTE* header = reinterpret_cast<const BYTE*>(info);
  // Headers of 52 bytes and more carry the masks at offset 40, inside themselves; a plain 40-byte
  // header is followed by them, which comes to the same offset.
  return info->bmiHeader.biSize >= kMasksInHeader ? header + sizeof(BITMAPINFOHEADER) : header + info->bmiHeader.biSize;
}

// Finds the pixels of a DIB stored in one block as header, colours or masks, then rows. The
// results point into data, so they live no longer than it does, and they are set just on success.
// DibToImage does not know the block's size and relies on these length checks having been made.
bool SplitPackedDib(const BYTE* data, size_t size, const BITMAPINFO** info, const BYTE** bits, std::string* error) {
  if (size < sizeof(BITMAPINFOHEADER)) return Fail(error, "DIB header truncated");
  BITMAPINFOHEADER h;
  memcpy(&h, data, sizeof h);
  if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biSize > size) return Fail(error, "unsupported DIB header");
  if (h.biWidth <= 0 || h.biWidth > kMaxSide || h.biHeight == 0 || h.biHeight > kMaxSide ||
      h.biHeight < -kMaxSide)
    return Fail(error, "DIB size out of range");
  if (h.biPlanes != 1) return Fail(error, "DIB with more than one plane");
  size_t colours = PaletteEntries(h) * 4;
  if (h.biCompression == BI_BITFIELDS) {
    if (h.biBitCount != 16 && h.biBitCount != 32) return Fail(error, "bit fields on a DIB of that depth");
    // Bit fields pass just for 16 and 32 bits, where the palette is empty, so 12 replaces a zero.
    // These are the three masks after a short header; longer headers already include them in
    // biSize.
    if (h.biSize < kMasksInHeader) colours = 12;
  } else if (h.biCompression != BI_RGB) {
    return Fail(error, "compressed DIBs are not supported");
  }
  switch (h.biBitCount) {
    case 1: case 4: case 8: case 16: case 24: case 32: break;
    default: return Fail(error, "unsupported DIB depth");
  }
  size_t header = h.biSize + colours;
  size_t need = DibStride(h.biWidth, h.biBitCount) * static_cast<size_t>(h.biHeight < 0 ? -h.biHeight : h.biHeight);
  // The header is compared first because size - header would wrap around if it were larger. An 8 x
  // 8 DIB of 8 bits needs 40 + 1024 bytes before its pixels and 64 for them, 1128 altogether.
  if (header > size || need > size - header) return Fail(error, "DIB pixels truncated");
  *info = reinterpret_cast<const BITMAPINFO*>(data);
  *bits = data + header;
  return true;
}

bool DibToImage(const BITMAPINFO* info, const void* bitsv, Image* out, std::string* error) {
  const BITMAPINFOHEADER& h = info->bmiHeader;
  const BYTE* bits = static_cast<const BYTE*>(bitsv);
  int w = h.biWidth, hh = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  if (w <= 0 || hh <= 0 || w > kMaxSide || hh > kMaxSide) return Fail(error, "DIB size out of range");
  const BYTE* colours = reinterpret_cast<const BYTE*>(info) + h.biSize;
  size_t palette = PaletteEntries(h);
  // These defaults apply when the header brings no masks of its own; 16-bit pixels then hold five
  // bits per channel.
  uint32_t masks[3] = {0x00FF0000, 0x0000FF00, 0x000000FF};
  if (h.biBitCount == 16) {
    masks[0] = 0x7C00;
    masks[1] = 0x03E0;
    masks[2] = 0x001F;
  }
  if (h.biCompression == BI_BITFIELDS)
    for (int i = 0; i < 3; ++i) masks[i] = Rd32(DibMasks(info) + 4 * i);
  size_t stride = DibStride(w, h.biBitCount);
  out->width = w;
  out->height = hh;
  out->hasAlpha = false;
  out->argb.assign(static_cast<size_t>(w) * hh, 0);
  for (int y = 0; y < hh; ++y) {
    // A positive height means the last line is stored first, so output row 0 reads stored row hh -
    // 1.
    const BYTE* row = bits + stride * static_cast<size_t>(h.biHeight < 0 ? y : hh - 1 - y);
    for (int x = 0; x < w; ++x) {
      uint32_t px = 0;
      size_t index = 0;
      switch (h.biBitCount) {
        // The leftmost pixel sits in the highest bits. At one bit, x = 10 is bit 5 of byte 1; at
        // four bits, even x takes the upper half of the byte.
        case 1: index = (row[x >> 3] >> (7 - (x & 7))) & 1; break;
        case 4: index = (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15; break;
        case 8: index = row[x]; break;
        case 24: px = 0xFF000000u | (row[3 * x + 2] << 16) | (row[3 * x + 1] << 8) | row[3 * x]; break;
        case 16:
        case 32: {
          uint32_t v = h.biBitCount == 16 ? static_cast<uint32_t>(row[2 * x] | (row[2 * x + 1] << 8)) : Rd32(row + 4 * x);
          if (h.biBitCount == 32 && h.biCompression == BI_RGB) {
            px = v;  // the alpha byte is judged for the whole image below
            break;
          }
          BYTE c[3];
          // With the default 16-bit masks, 0x7FFF gives 31 in each channel and so white. These
          // pixels are made opaque, since the masks describe no alpha.
          for (int i = 0; i < 3; ++i) c[i] = Scale((v & masks[i]) >> MaskShift(masks[i]), MaskBits(masks[i]));
          px = 0xFF000000u | (c[0] << 16) | (c[1] << 8) | c[2];
          break;
        }
      }
      if (h.biBitCount <= 8) {
        // A shortened palette can be smaller than the pixel values allow. Such an index gives
        // opaque black, because reading its entry would run into the pixel data.
        if (index < palette) {
          const BYTE* q = colours + 4 * index;
          px = 0xFF000000u | (q[2] << 16) | (q[1] << 8) | q[0];
        } else {
          px = 0xFF000000u;
        }
      }
      out->argb[static_cast<size_t>(y) * w + x] = px;
    }
  }
  if (h.biBitCount == 32 && h.biCompression == BI_RGB) {
    // A 32-bit DIB whose alpha bytes are all zero has no alpha: it is opaque.
    bool allZero = true;
    // The decision covers the whole image: one non-zero alpha byte is enough to keep the values as
    // they are, and pixels with alpha 0 then stay transparent.
    for (uint32_t px : out->argb) allZero = allZero && (px >> 24) == 0;
    if (allZero)
      for (uint32_t& px : out->argb) px |= 0xFF000000u;
    else
      out->hasAlpha = true;
  }
  return true;
}

bool DecodeBmp(const BYTE* data, size_t size, Image* out, std::string* error) {
  const BITMAPINFO* info = nullptr;
  const BYTE* bits = nullptr;
  if (size >= 14 && data[0] == 'B' && data[1] == 'M') {
    uint32_t offBits = Rd32(data + 10);
    // The DIB after the 14-byte file header is not aligned: work on a copy.
    std::vector<BYTE> packed(data + 14, data + size);
    if (!SplitPackedDib(packed.data(), packed.size(), &info, &bits, error)) return false;
    // The file's own offset is used if it points past the header; otherwise the position behind
    // the colour table stands. The size is checked again because the offset may lie further on. An
    // offset of 54 becomes 40 in the copy, which lacks the 14-byte file header.
    if (offBits >= 14 + info->bmiHeader.biSize && offBits < size) {
      const BITMAPINFOHEADER& h = info->bmiHeader;
      size_t need = DibStride(h.biWidth, h.biBitCount) * static_cast<size_t>(h.biHeight < 0 ? -h.biHeight : h.biHeight);
      if (need > size - offBits) return Fail(error, "BMP pixels truncated");
      bits = packed.data() + (offBits - 14);
    }
    // Both pointers refer to the local copy, so the conversion has to finish before this block
    // ends.
    return DibToImage(info, bits, out, error);
  }
  // A packed DIB (its data must be aligned, as resource data is).
  if (!SplitPackedDib(data, size, &info, &bits, error)) {
    return false;
  }
  return DibToImage(info, bits, out, error);
}

std::vector<BYTE> ImageToPackedDib(const Image& image) {
  int bpp = image.hasAlpha ? 32 : 24;
  size_t stride = DibStride(image.width, bpp);
  // The zero fill also provides the padding at the end of each row. The result has no file header,
  // and DecodeBmp accepts it through its packed branch.
  std::vector<BYTE> out(sizeof(BITMAPINFOHEADER) + stride * image.height, 0);
  BITMAPINFOHEADER h{};
  h.biSize = sizeof h;
  h.biWidth = image.width;
  h.biHeight = image.height;
  h.biPlanes = 1;
  h.biBitCount = static_cast<WORD>(bpp);
  h.biCompression = BI_RGB;
  h.biSizeImage = static_cast<DWORD>(stride * image.height);
  h.biXPelsPerMeter = h.biYPelsPerMeter = 3780;  // 96 dots per inch
  memcpy(out.data(), &h, sizeof h);
  BYTE* bits = out.data() + sizeof h;
  for (int y = 0; y < image.height; ++y) {
    // The height is positive, so the rows are written bottom-up: image row 0 goes last.
    BYTE* row = bits + stride * (image.height - 1 - y);
    for (int x = 0; x < image.width; ++x) {
      uint32_t px = image.At(x, y);
      BYTE* p = row + x * (bpp / 8);
      p[0] = static_cast<BYTE>(px);
      p[1] = static_cast<BYTE>(px >> 8);
      p[2] = static_cast<BYTE>(px >> 16);
      if (bpp == 32) p[3] = static_cast<BYTE>(px >> 24);
    }
  }
  return out;
}

bool DecodePnm(const BYTE* data, size_t size, Image* out, std::string* error) {
  // Accepts kinds 2, 3, 5 and 6. The two bitmap kinds, 1 and 4, are refused because their headers
  // carry no maximum, which the code below reads.
  if (size < 3 || data[0] != 'P' || data[1] < '2' || data[1] > '6' || data[1] == '4')
    return Fail(error, "not a portable map");
  char kind = static_cast<char>(data[1]);
  size_t pos = 2;
  auto skip = [&]() {
    while (pos < size) {
      if (data[pos] == '#') {
        while (pos < size && data[pos] != '\n') ++pos;
      } else if (isspace(data[pos])) {
        ++pos;
      } else {
        break;
      }
    }
  };
  auto number = [&](int* v) {
    skip();
    if (pos >= size || !isdigit(data[pos])) return false;
    long long n = 0;
    while (pos < size && isdigit(data[pos])) {
      n = n * 10 + (data[pos++] - '0');
      // Stopping just above 2^20 keeps a long run of digits from overflowing n.
      if (n > 1 << 20) return false;
    }
    *v = static_cast<int>(n);
    return true;
  };
  int w = 0, h = 0, max = 0;
  if (!number(&w) || !number(&h) || !number(&max)) return Fail(error, "bad portable map header");
  if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide || max <= 0 || max > 255)
    return Fail(error, "portable map size out of range");
  bool gray = kind == '2' || kind == '5';
  bool binary = kind == '5' || kind == '6';
  int channels = gray ? 1 : 3;
  size_t count = static_cast<size_t>(w) * h * channels;
  if (binary) {
    ++pos;  // the single white-space byte after the maximum
    // If the header ends the data, the increment leaves pos one past size. Testing that first
    // keeps size - pos from wrapping.
    if (pos > size || count > size - pos) return Fail(error, "portable map pixels truncated");
  }
  out->width = w;
  out->height = h;
  out->hasAlpha = false;
  out->argb.assign(static_cast<size_t>(w) * h, 0);
  std::vector<int> v(channels);
  for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i) {
    for (int c = 0; c < channels; ++c) {
      if (binary) {
        v[c] = data[pos++];
      } else if (!number(&v[c])) {
        return Fail(error, "portable map pixels truncated");
      }
      if (v[c] > max) return Fail(error, "portable map value above its maximum");
      // Stretches the file's range to 0..255, so a value of 3 with a maximum of 15 becomes 51. The
      // check above keeps the result from exceeding a byte.
      v[c] = v[c] * 255 / max;
    }
    uint32_t r = static_cast<uint32_t>(v[0]), g = gray ? r : static_cast<uint32_t>(v[1]),
             b = gray ? r : static_cast<uint32_t>(v[2]);
    out->argb[i] = 0xFF000000u | (r << 16) | (g << 8) | b;
  }
  return true;
}

// Picks the decoder from the leading bytes, not from a file name. A packed DIB has no signature
// and ends in the error at the bottom; callers holding one use DecodeBmp directly. An animated GIF
// yields its first frame, which relies on DecodeGif delivering at least one when it succeeds.
bool DecodeAny(const BYTE* data, size_t size, Image* out, std::string* error) {
  if (size >= 8 && memcmp(data, "\x89PNG\r\n\x1a\n", 8) == 0) return DecodePng(data, size, out, error);
  if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) return DecodeJpeg(data, size, out, error);
  if (size >= 2 && data[0] == 'B' && data[1] == 'M') return DecodeBmp(data, size, out, error);
  if (size >= 2 && data[0] == 'P' && data[1] >= '2' && data[1] <= '6') return DecodePnm(data, size, out, error);
  if (size >= 6 && memcmp(data, "GIF", 3) == 0) {
    GifFrames frames;
    if (!DecodeGif(data, size, &frames, error)) return false;
    *out = frames.frames.front();
    return true;
  }
  return Fail(error, "unknown image format");
}

}  // namespace plat::img
