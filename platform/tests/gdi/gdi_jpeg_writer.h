// JPEGs written into memory with libjpeg, for the picture and image tests.
#pragma once

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

// The layer's windows.h has its own INT32.
#define XMD_H
#include <jpeglib.h>

// A width x height JPEG of one gray level.
inline std::vector<BYTE> GrayJpeg(int width, int height, int level) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* mem = nullptr;
  unsigned long memSize = 0;  // NOLINT: libjpeg's type
  jpeg_mem_dest(&c, &mem, &memSize);
  c.image_width = static_cast<JDIMENSION>(width);
  c.image_height = static_cast<JDIMENSION>(height);
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_start_compress(&c, TRUE);
  std::vector<unsigned char> row(static_cast<size_t>(width) * 3, static_cast<unsigned char>(level));
  while (c.next_scanline < c.image_height) {
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  std::vector<BYTE> bytes(mem, mem + memSize);
  jpeg_destroy_compress(&c);
  free(mem);
  return bytes;
}
