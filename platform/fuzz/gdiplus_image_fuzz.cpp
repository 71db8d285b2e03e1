// Fuzz target of the GDI+ image readers (PNG, JPEG, BMP and the packed DIB,
// GIF frames): any bytes through a stream into Gdiplus::Bitmap. An image
// that is read has a size within the readers' limits and the format of its
// signature; its pixels are read at its corners, it is drawn scaled onto a
// DC and turned into a GDI bitmap of its own size. Bytes that are no image
// fail with a status, never a crash.
#include <gdiplus.h>
#include <olectl.h>
#include <windows.h>

#include <cstdint>
#include <cstring>

#include "fuzz_support.h"

namespace {

// Largest side a reader accepts.
constexpr UINT kMaxSide = 16384;

HDC TheDc() {
  static HDC dc = [] {
    vxfuzz::MachineRoot();
    ULONG_PTR token = 0;
    Gdiplus::GdiplusStartupInput input;
    Gdiplus::GdiplusStartup(&token, &input, nullptr);
    HDC mem = CreateCompatibleDC(nullptr);
    SelectObject(mem, CreateCompatibleBitmap(mem, 24, 24));
    return mem;
  }();
  return dc;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  HDC dc = TheDc();
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size ? size : 1);
  if (!block) return 0;
  if (size) memcpy(GlobalLock(block), data, size);
  GlobalUnlock(block);
  IStream* stream = nullptr;
  if (FAILED(CreateStreamOnHGlobal(block, TRUE, &stream))) {
    GlobalFree(block);
    return 0;
  }
  auto* bitmap = Gdiplus::Bitmap::FromStream(stream);
  stream->Release();
  if (!bitmap) return 0;
  if (bitmap->GetLastStatus() == Gdiplus::Ok) {
    const UINT w = bitmap->GetWidth(), h = bitmap->GetHeight();
    vxfuzz::Check(w >= 1 && h >= 1 && w <= kMaxSide && h <= kMaxSide, "an image read has a size out of range");
    GUID format{};
    vxfuzz::Check(bitmap->GetRawFormat(&format) == Gdiplus::Ok, "an image read has no format");
    const bool png = size >= 8 && memcmp(data, "\x89PNG", 4) == 0;
    const bool jpeg = size >= 2 && data[0] == 0xFF && data[1] == 0xD8;
    if (png) vxfuzz::Check(format == Gdiplus::ImageFormatPNG, "a PNG is read as another format");
    if (jpeg) vxfuzz::Check(format == Gdiplus::ImageFormatJPEG, "a JPEG is read as another format");
    Gdiplus::Color c;
    const INT xs[] = {0, static_cast<INT>(w) - 1}, ys[] = {0, static_cast<INT>(h) - 1};
    for (INT x : xs)
      for (INT y : ys) vxfuzz::Check(bitmap->GetPixel(x, y, &c) == Gdiplus::Ok, "a corner pixel cannot be read");
    vxfuzz::Check(bitmap->GetPixel(static_cast<INT>(w), 0, &c) == Gdiplus::InvalidParameter,
                  "a pixel past the edge is read");
    // Large images are read, but not drawn again and copied: that is
    // memory, not reading.
    if (static_cast<uint64_t>(w) * h <= (1u << 20)) {
      {
        Gdiplus::Graphics g(dc);
        g.DrawImage(bitmap, 0, 0, 24, 24);
      }
      HBITMAP hbm = nullptr;
      vxfuzz::Check(bitmap->GetHBITMAP(Gdiplus::Color(0xFFFFFFFF), &hbm) == Gdiplus::Ok && hbm,
                    "an image read gives no GDI bitmap");
      BITMAP info{};
      GetObjectW(hbm, sizeof info, &info);
      vxfuzz::Check(static_cast<UINT>(info.bmWidth) == w && static_cast<UINT>(info.bmHeight) == h,
                    "the GDI bitmap has another size");
      DeleteObject(hbm);
    }
  }
  delete bitmap;
  return 0;
}
