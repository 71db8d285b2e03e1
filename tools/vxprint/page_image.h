// Page images of the print tool: binary PGM (8-bit gray) and PBM (1-bit)
// files read into one byte per pixel, 0 black and 255 white.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace vxprint {

struct GrayImage {
  INT32 width = 0;
  INT32 height = 0;
  std::vector<BYTE> pixels;  // rows top down, no padding
};

// Reads a "P5" (maxval up to 255, scaled to 0..255) or "P4" file. False with
// a message when the file cannot be read or is not such an image.
bool LoadPageImage(const std::string& path, GrayImage& image, std::string& error);

// Parses the same formats from memory.
bool ParsePageImage(const std::vector<BYTE>& data, GrayImage& image, std::string& error);

}  // namespace vxprint
