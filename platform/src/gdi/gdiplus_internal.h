// The decoded frames behind a GDI+ image, shared by the image, graphics and
// OLE picture code. Internal to the platform.
#pragma once

#include <gdiplus.h>

#include <vector>

#include "gdi_image.h"

namespace Gdiplus {

struct ImageData {
  GUID format{};
  std::vector<plat::img::Image> frames;  // GIF frames composed on the logical screen
  std::vector<int> delays;               // hundredths of a second, one per frame
  size_t current = 0;
  plat::img::Image& Frame() { return frames[current]; }
  const plat::img::Image& Frame() const { return frames[current]; }
};

bool Started();
// Decodes PNG, JPEG, BMP or GIF bytes.
Status DecodeImageBytes(const BYTE* data, size_t size, ImageData* out);
// Reads a stream from its position to its end, or `limit` bytes when not 0.
Status ReadStream(IStream* stream, ULONG limit, std::vector<BYTE>* bytes);
// Draws src (sx, sy, sw, sh) of an image onto (x, y, w, h) of a DC, alpha
// blended, with a gamma applied to the colour channels.
bool DrawImageOnDC(HDC hdc, const plat::img::Image& src, int x, int y, int w, int h, int sx, int sy, int sw, int sh,
                   float gamma);

}  // namespace Gdiplus
