// Page images of the print tool: binary PGM (8-bit gray) and PBM (1-bit)
// files read into one byte per pixel, 0 black and 255 white.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vxprint {

struct GrayImage {
  INT32 width = 0;
  INT32 height = 0;
  std::vector<BYTE> pixels;  // rows top down, no padding
  const BYTE* Pixels() const { return pixels.data(); }
};

// The header's fields of a page image file.
struct PageImageHeader {
  bool bitmap = false;  // P4: one bit a pixel, 1 black
  INT32 width = 0, height = 0, maxval = 1;
  size_t RowBytes() const { return bitmap ? ((size_t)width + 7) / 8 : (size_t)width; }
  size_t DataBytes() const { return RowBytes() * (size_t)height; }
};

// A page image file read a band of rows at a time, with plain reads (never
// from a mapping: a file cut short by another program while it is read gives
// a read error, not a fault). The header is read and the file's size checked
// when it is opened.
class PageImageFile {
 public:
  PageImageFile() = default;
  ~PageImageFile();
  PageImageFile(const PageImageFile&) = delete;
  PageImageFile& operator=(const PageImageFile&) = delete;

  // False with a message when the file cannot be read, is not such an image
  // or is shorter than its header says.
  bool Open(const std::string& path, std::string& error);
  INT32 Width() const { return header_.width; }
  INT32 Height() const { return header_.height; }
  // Rows [first, first + count) as 0..255 gray, 0 black, `Width()` bytes a
  // row, into `out`. False with a message when the file no longer holds
  // them (it was cut short or changed since it was opened) or cannot be read.
  bool ReadRows(INT32 first, INT32 count, BYTE* out, std::string& error);

 private:
  int fd_ = -1;
  std::string path_;
  PageImageHeader header_;
  int64_t pixelsAt_ = 0;  // where the first row starts in the file
  std::vector<BYTE> raw_;  // the file's rows of a PBM or a PGM scaled to 0..255
};

// Reads a "P5" (maxval up to 255, scaled to 0..255) or "P4" file whole into
// `pixels`. False with a message when the file cannot be read or is not such
// an image. An image of the same size read before keeps its pixel buffer.
bool LoadPageImage(const std::string& path, GrayImage& image, std::string& error);

// Reads only the header and checks that the file holds all its pixels: what
// LoadPageImage would refuse but for a read failure.
bool CheckPageImage(const std::string& path, std::string& error);

// Parses the same formats from memory.
bool ParsePageImage(const std::vector<BYTE>& data, GrayImage& image, std::string& error);

}  // namespace vxprint
