// Fuzz target of the overlay BMP reader: any bytes as an overlay file,
// checked and, when the check passes, stretched by GDI onto a small 24-bit
// section as the overlay renderer does.
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "bmp_overlay.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vxfuzz::MachineRoot();
  if (size > kMaxOverlayFileBytes) return 0;
  // Placed as ReadOverlayFile places a file: two bytes into an aligned block.
  std::vector<uint64_t> block(size / sizeof(uint64_t) + 2);
  BYTE* file = reinterpret_cast<BYTE*>(block.data()) + 2;
  if (size) memcpy(file, data, size);
  OverlayBmp bmp;
  if (!ParseOverlayBmp(file, size, &bmp)) return 0;

  BITMAPINFO info;
  memset(&info, 0, sizeof(info));
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = 32;
  info.bmiHeader.biHeight = -32;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  void* pixels = nullptr;
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP section = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &pixels, nullptr, 0);
  if (dc && section) {
    HGDIOBJ old = SelectObject(dc, section);
    StretchDIBits(dc, 0, 0, 32, 32, 0, 0, bmp.width, bmp.height, bmp.bits, bmp.info, DIB_RGB_COLORS, SRCCOPY);
    SelectObject(dc, old);
  }
  if (section) DeleteObject(section);
  if (dc) DeleteDC(dc);
  return 0;
}
