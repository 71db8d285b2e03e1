// Page images of the print tool: binary PGM (8-bit gray) and PBM (1-bit)
// files read into one byte per pixel, 0 black and 255 white.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

namespace vxprint {

struct GrayImage {
  INT32 width = 0;
  INT32 height = 0;
  std::vector<BYTE> pixels;  // rows top down, no padding; empty while `mapped` holds them
  // The pixels of a plain 8-bit PGM file read in place, from the file's
  // mapping (unmapped with the last copy of the image).
  std::shared_ptr<const BYTE> mapped;
  const BYTE* Pixels() const { return mapped ? mapped.get() : pixels.data(); }
};

// Reads a "P5" (maxval up to 255, scaled to 0..255) or "P4" file. False with
// a message when the file cannot be read or is not such an image. A plain
// 8-bit PGM (maxval 255) is read in place from the file's mapping where the
// file can be mapped; otherwise the pixels are read into `pixels`, and an
// image of the same size read before keeps its pixel buffer.
bool LoadPageImage(const std::string& path, GrayImage& image, std::string& error);

// Reads only the header and checks that the file holds all its pixels: what
// LoadPageImage would refuse but for a read failure.
bool CheckPageImage(const std::string& path, std::string& error);

// Parses the same formats from memory.
bool ParsePageImage(const std::vector<BYTE>& data, GrayImage& image, std::string& error);

}  // namespace vxprint
