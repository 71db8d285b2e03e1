// Images in memory and the codecs the layer shares: the resource compiler,
// LoadImage from files, GDI+ and the PNG writer all decode and encode
// through these functions. Internal to the platform.
#pragma once

#include <win/base.h>

#include <cstdint>
#include <string>
#include <vector>

struct tagBITMAPINFO;

namespace plat::img {

// Pixels top down, each 0xAARRGGBB. `hasAlpha` says whether the alpha bytes
// carry information (else they are 0xFF).
struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> argb;
  bool hasAlpha = false;
  uint32_t At(int x, int y) const { return argb[static_cast<size_t>(y) * width + x]; }
};

// Largest side accepted from any decoder: keeps a hostile header from
// asking for gigabytes.
constexpr int kMaxSide = 16384;

bool ReadWholeFile(const std::string& linuxPath, std::vector<BYTE>* out);
bool WriteWholeFile(const std::string& linuxPath, const std::vector<BYTE>& bytes);

bool DecodePng(const BYTE* data, size_t size, Image* out, std::string* error);
bool EncodePng(const Image& image, std::vector<BYTE>* out);
// Binary and text portable maps: P2, P3, P5, P6 (maximum value up to 255).
bool DecodePnm(const BYTE* data, size_t size, Image* out, std::string* error);
bool DecodeJpeg(const BYTE* data, size_t size, Image* out, std::string* error);

// A BMP file (with its file header) or a packed DIB (header, colours, bits).
bool DecodeBmp(const BYTE* data, size_t size, Image* out, std::string* error);
// Checks a packed DIB and finds its parts. `bitsSize` is the size the header
// needs for its pixels; false when the data cannot hold them.
bool SplitPackedDib(const BYTE* data, size_t size, const tagBITMAPINFO** info, const BYTE** bits,
                    std::string* error);
// Where the three bit-field masks of a BI_BITFIELDS DIB are: inside a header
// of 52 bytes or more (from its byte 40 on), else after the header.
const BYTE* DibMasks(const tagBITMAPINFO* info);
// Pixels of a DIB of 1, 4, 8, 16, 24 or 32 bits (BI_RGB, or BI_BITFIELDS for 16/32).
bool DibToImage(const tagBITMAPINFO* info, const void* bits, Image* out, std::string* error);
// Bytes per row of a DIB: rows are padded to four bytes.
inline size_t DibStride(int width, int bpp) { return ((static_cast<size_t>(width) * bpp + 31) / 32) * 4; }
// A packed DIB of 24 bits (or 32 with alpha when the image has alpha), bottom up.
std::vector<BYTE> ImageToPackedDib(const Image& image);

// Any of the formats above, by its signature.
bool DecodeAny(const BYTE* data, size_t size, Image* out, std::string* error);

// The frames of a GIF, each composed over the previous ones on the logical
// screen as a viewer shows it, with its delay in hundredths of a second.
struct GifFrames {
  int width = 0;
  int height = 0;
  std::vector<Image> frames;
  std::vector<int> delays;
};
bool DecodeGif(const BYTE* data, size_t size, GifFrames* out, std::string* error);

}  // namespace plat::img
