// Bitmaps and DIBs: CreateBitmap, CreateCompatibleBitmap, DIB sections,
// GetDIBits/SetDIBits, SetDIBitsToDevice, StretchDIBits, and the PNG writer.
#include "gdi_internal.h"

#include "gdi_surface.h"

#include <cstring>

namespace plat::gdi {

namespace {

// Checks a DIB header a program hands in and returns its colour count.
bool CheckHeader(const BITMAPINFOHEADER& h, size_t* colours) {
  // The limits on biHeight in both directions let callers negate a top-down height without
  // overflow. biSize is tested first, so a 12-byte core header fails before any later field is
  // looked at; WrapDib has to sort that header out before it calls this.
  if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biWidth <= 0 || h.biWidth > img::kMaxSide || h.biHeight == 0 ||
      h.biHeight > img::kMaxSide || h.biHeight < -img::kMaxSide || h.biPlanes != 1)
    return false;
  switch (h.biBitCount) {
    case 1: case 4: case 8: case 16: case 24: case 32: break;
    default: return false;
  }
  if (h.biCompression == BI_BITFIELDS) {
    if (h.biBitCount != 16 && h.biBitCount != 32) return false;
  } else if (h.biCompression != BI_RGB) {
    return false;
  }
  // Depths above 8 bits hold their colours in the pixels and report 0 entries. For the others, a
  // biClrUsed of 0 or one not below the maximum means a full table: at 4 bits, 10 gives 10
  // entries, while 0 or 200 gives 16.
  size_t max = h.biBitCount <= 8 ? (static_cast<size_t>(1) << h.biBitCount) : 0;
  *colours = h.biBitCount <= 8 ? (h.biClrUsed && h.biClrUsed < max ? h.biClrUsed : max) : 0;
  return true;
}

// Reads a colour table of `entryBytes`-sized entries (four for RGBQUAD,
// three for the RGBTRIPLE of a core header) into the bitmap's palette.
void TakeTable(Bitmap& b, const BYTE* table, size_t colours, size_t entryBytes, UINT usage) {
  b.palette.resize(colours);
  for (size_t i = 0; i < colours; ++i) {
    if (usage == DIB_PAL_COLORS) {
      // Palette indices into the default palette: taken as a gray ramp.
      WORD idx;
      // Entries are 2-byte indices in this mode, so the step is 2 whatever entryBytes says, and
      // memcpy copes with an unaligned table. With 16 colours, index 3 becomes 3 * 255 / 15 = 51
      // and index 15 becomes 255. The divisor of 1 for a one-entry table avoids a division by
      // zero.
      memcpy(&idx, table + 2 * i, 2);
      BYTE v = static_cast<BYTE>(idx * 255 / (colours > 1 ? colours - 1 : 1));
      b.palette[i] = RGBQUAD{v, v, v, 0};
    } else {
      const BYTE* e = table + entryBytes * i;
      b.palette[i] = RGBQUAD{e[0], e[1], e[2], 0};
    }
  }
}

// Expects a header that CheckHeader has passed, together with the count it returned. The table is
// located through biSize and not the struct size, because later header versions are longer. Bit
// fields pass the check just for 16 and 32 bits, where the count is 0, so the masks are not read a
// second time as palette entries.
void TakeColours(Bitmap& b, const BITMAPINFO* info, size_t colours, UINT usage) {
  const BITMAPINFOHEADER& h = info->bmiHeader;
  const BYTE* table = reinterpret_cast<const BYTE*>(info) + h.biSize;
  if (h.biCompression == BI_BITFIELDS) {
    b.bitfields = true;
    memcpy(b.masks, img::DibMasks(info), sizeof b.masks);
  }
  TakeTable(b, table, colours, sizeof(RGBQUAD), usage);
}

// A DIB described by a 12-byte core header: 16-bit unsigned sizes (always
// bottom-up), 1, 4, 8 or 24 bits, a full table of RGBTRIPLE colours.
std::shared_ptr<Bitmap> WrapCoreDib(const BITMAPCOREINFO* info, const void* bits, UINT usage) {
  BITMAPCOREHEADER h;
  memcpy(&h, info, sizeof h);
  if (h.bcWidth == 0 || h.bcWidth > img::kMaxSide || h.bcHeight == 0 || h.bcHeight > img::kMaxSide ||
      h.bcPlanes != 1)
    return nullptr;
  if (h.bcBitCount != 1 && h.bcBitCount != 4 && h.bcBitCount != 8 && h.bcBitCount != 24) return nullptr;
  auto b = std::make_shared<Bitmap>();
  // The core header's sizes are unsigned, so there is no sign to select a top-down order.
  b->width = h.bcWidth;
  b->height = h.bcHeight;
  b->bpp = h.bcBitCount;
  b->topDown = false;
  b->stride = img::DibStride(b->width, b->bpp);
  b->bits = const_cast<BYTE*>(static_cast<const BYTE*>(bits));
  b->dib = true;
  size_t colours = h.bcBitCount <= 8 ? (static_cast<size_t>(1) << h.bcBitCount) : 0;
  // The table follows the 12-byte header directly and has no count field, so its size comes from
  // the depth alone: 8 bits means 256 entries of three bytes, 768 bytes in total.
  TakeTable(*b, reinterpret_cast<const BYTE*>(info) + sizeof h, colours, sizeof(RGBTRIPLE), usage);
  return b;
}

}  // namespace

// Describes a caller's DIB as a Bitmap without copying its pixels, so the result must not be used
// once the caller's buffer is gone. The colour table and masks are copied. A null return means
// missing arguments or a refused header; no error code is set here, which leaves that to the
// calling functions.
std::shared_ptr<Bitmap> WrapDib(const BITMAPINFO* info, const void* bits, UINT usage) {
  size_t colours = 0;
  if (!info || !bits) return nullptr;
  DWORD headerSize;
  // Both kinds of header begin with their own size in four bytes, so this value can be read before
  // it is known which layout the rest follows.
  memcpy(&headerSize, info, sizeof headerSize);
  if (headerSize == sizeof(BITMAPCOREHEADER)) return WrapCoreDib(reinterpret_cast<const BITMAPCOREINFO*>(info), bits, usage);
  if (!CheckHeader(info->bmiHeader, &colours)) return nullptr;
  const BITMAPINFOHEADER& h = info->bmiHeader;
  auto b = std::make_shared<Bitmap>();
  b->width = h.biWidth;
  b->height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  b->bpp = h.biBitCount;
  b->topDown = h.biHeight < 0;
  b->stride = img::DibStride(b->width, b->bpp);
  // Bitmap holds one writable pointer for sources and targets alike, hence the cast. Code that
  // wraps a const buffer must treat the result as a source and not draw into it.
  b->bits = const_cast<BYTE*>(static_cast<const BYTE*>(bits));
  b->dib = true;
  TakeColours(*b, info, colours, usage);
  return b;
}

// Gives a bitmap a temporary DC without a handle, so that BlitCore can read from it like any other
// source. The size is taken from dc->target because b is empty after the move. The clip rectangle
// is a snapshot: a bitmap whose height is to be changed must be changed before this call.
std::shared_ptr<DC> WrapBitmapDC(std::shared_ptr<Bitmap> b) {
  auto dc = std::make_shared<DC>();
  dc->s.bkColor = 0xFFFFFF;
  dc->target = std::move(b);
  dc->baseClip = RECT{0, 0, dc->target->width, dc->target->height};
  dc->mirrorWidth = dc->target->width;
  return dc;
}

bool SaveSurfacePng(const SurfaceDesc& surface, const std::string& linuxPath) {
  if (!surface.pixels || surface.width <= 0 || surface.height <= 0) return false;
  img::Image im;
  im.width = surface.width;
  im.height = surface.height;
  im.argb.resize(static_cast<size_t>(im.width) * im.height);
  // The stride is converted from bytes to 32-bit pixels, with 0 meaning rows without padding. A
  // surface 100 pixels wide with 416 bytes per row steps by 104 pixels. The top byte of each pixel
  // is replaced by 0xFF below, so the picture is saved opaque whatever the surface holds there.
  size_t stride = surface.strideBytes ? static_cast<size_t>(surface.strideBytes) / 4 : static_cast<size_t>(surface.width);
  for (int y = 0; y < im.height; ++y)
    for (int x = 0; x < im.width; ++x)
      im.argb[static_cast<size_t>(y) * im.width + x] = 0xFF000000u | (surface.pixels[y * stride + x] & 0xFFFFFF);
  std::vector<BYTE> png;
  return img::EncodePng(im, &png) && img::WriteWholeFile(linuxPath, png);
}

bool SaveBitmapPng(HBITMAP bitmap, const std::string& linuxPath) {
  VX_GDI_LOCK;
  auto b = FindAs<Bitmap>(bitmap, Kind::Bitmap);
  if (!b) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  std::vector<BYTE> png;
  if (!img::EncodePng(ToImage(*b), &png)) return false;
  // A file that can't be written sets ERROR_CANTWRITE, while a failed encoding returns false
  // without setting a code here.
  if (!img::WriteWholeFile(linuxPath, png)) {
    SetLastError(ERROR_CANTWRITE);
    return false;
  }
  return true;
}

bool SaveDCPng(HDC hdc, const std::string& linuxPath) {
  VX_GDI_LOCK;
  auto dc = FindDC(hdc);
  if (!dc || !dc->bitmapHandle) return false;
  // SaveBitmapPng takes VX_GDI_LOCK again while this function still holds it, so the lock has to
  // allow nesting on one thread.
  return SaveBitmapPng(static_cast<HBITMAP>(dc->bitmapHandle), linuxPath);
}

}  // namespace plat::gdi

using namespace plat::gdi;

VX_EXPORT HBITMAP WINAPI CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitCount, const void* lpBits) {
  if (nWidth < 0 || nHeight < 0 || nWidth > plat::img::kMaxSide || nHeight > plat::img::kMaxSide || nPlanes != 1) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // A zero-sized bitmap is the 1 x 1 monochrome one.
  if (nWidth == 0 || nHeight == 0) return static_cast<HBITMAP>(DefaultBitmap());
  // Rounds an odd depth up to the next one in use: 0 becomes 1, 5 becomes 8 and 17 becomes 24.
  // This value describes the caller's data; the depth of the stored bitmap is chosen separately
  // below.
  int bpp = nBitCount <= 1 ? 1 : nBitCount <= 4 ? 4 : nBitCount <= 8 ? 8 : nBitCount <= 16 ? 16 : nBitCount <= 24 ? 24 : 32;
  // Device bitmaps of more than one bit are kept as 32-bit pixels.
  int store = bpp == 1 ? 1 : 32;
  auto b = MakeBitmap(nWidth, nHeight, store, true);
  if (lpBits) {
    // Rows of the caller's data are padded to words.
    size_t inStride = ((static_cast<size_t>(nWidth) * bpp + 15) / 16) * 2;
    // Rows are read from the top down, matching the top-down bitmap made above. The word padding
    // means that 10 pixels of 24 bits take (240 + 15) / 16 * 2 = 30 bytes, and 17 pixels of one
    // bit take 4.
    const BYTE* in = static_cast<const BYTE*>(lpBits);
    for (int y = 0; y < nHeight; ++y) {
      const BYTE* row = in + inStride * y;
      if (store == 1) {
        // The input is padded to words and the bitmap has its own stride, so the shorter length is
        // copied to stay inside both rows.
        memcpy(b->Row(y), row, std::min(inStride, b->stride));
      } else {
        for (int x = 0; x < nWidth; ++x) {
          uint32_t px = 0;
          if (bpp == 32) memcpy(&px, row + 4 * x, 4);
          else if (bpp == 24) px = (row[3 * x + 2] << 16) | (row[3 * x + 1] << 8) | row[3 * x];
          else if (bpp == 8) px = row[x] * 0x010101u;
          b->Set(x, y, px & 0xFFFFFF);
        }
      }
    }
  }
  return static_cast<HBITMAP>(Insert(b));
}

VX_EXPORT HBITMAP WINAPI CreateCompatibleBitmap(HDC hdc, int cx, int cy) {
  VX_GDI_LOCK;
  auto dc = FindDC(hdc);
  if (!dc) return nullptr;
  // An empty size yields the shared default bitmap and not an error, the same answer CreateBitmap
  // gives for a zero side. The DC is looked up first, so a bad handle fails even then.
  if (cx <= 0 || cy <= 0) return static_cast<HBITMAP>(DefaultBitmap());
  if (cx > plat::img::kMaxSide || cy > plat::img::kMaxSide) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // Compatible with the DC's present bitmap: a fresh memory DC still holds
  // its monochrome bitmap, so a bitmap compatible with it is monochrome.
  int bpp = dc->target && dc->target->Mono() ? 1 : 32;
  auto b = MakeBitmap(cx, cy, bpp, true);
  return static_cast<HBITMAP>(Insert(b));
}

VX_EXPORT HBITMAP WINAPI CreateDIBSection(HDC, const BITMAPINFO* pbmi, UINT usage, void** ppvBits, HANDLE hSection,
                                          DWORD) {
  // Cleared before the checks, so that a caller who ignores the return value finds a null pointer
  // after a failure and not a stale one.
  if (ppvBits) *ppvBits = nullptr;
  size_t colours = 0;
  if (!pbmi || !CheckHeader(pbmi->bmiHeader, &colours)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (hSection) {
    SetLastError(ERROR_NOT_SUPPORTED);  // file-mapping sections are not supported
    return nullptr;
  }
  const BITMAPINFOHEADER& h = pbmi->bmiHeader;
  // The height loses its sign and the row order travels in the last argument. CheckHeader has
  // already bounded the height, which makes the negation safe from overflow.
  auto b = MakeBitmap(h.biWidth, h.biHeight < 0 ? -h.biHeight : h.biHeight, h.biBitCount, h.biHeight < 0);
  b->dib = true;
  TakeColours(*b, pbmi, colours, usage);
  // The program gets the bitmap's own storage and draws into it directly, alongside the GDI calls.
  // The storage must therefore stay at this address for as long as the bitmap exists.
  if (ppvBits) *ppvBits = b->bits;
  return static_cast<HBITMAP>(Insert(b));
}

VX_EXPORT int WINAPI SetDIBits(HDC, HBITMAP hbm, UINT start, UINT cLines, const void* lpBits, const BITMAPINFO* lpbmi,
                               UINT ColorUse) {
  VX_GDI_LOCK;
  auto dst = FindAs<Bitmap>(hbm, Kind::Bitmap);
  auto src = WrapDib(lpbmi, lpBits, ColorUse);
  if (!dst || !src) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Scan lines count from the bottom of a bottom-up DIB and from the top of a top-down one.
  int lines = 0;
  for (UINT scan = start; scan < start + cLines && static_cast<int>(scan) < src->height; ++scan) {
    // Turns a scan line number into a row counted from the top, the order that Row, Get and Set
    // work in. In a bottom-up DIB of 100 lines, scan 0 is row 99.
    int sy = src->topDown ? static_cast<int>(scan) : src->height - 1 - static_cast<int>(scan);
    int dy = sy;
    // Rows below the target's lower edge are skipped before the counter, so the return value
    // covers just the lines that were stored.
    if (dy >= dst->height) continue;
    for (int x = 0; x < std::min(src->width, dst->width); ++x) {
      // Between two 32-bit bitmaps the pixel is copied raw, which keeps its top byte; other pairs
      // go through Get and Set, which convert between depths.
      if (dst->bpp == 32 && src->bpp == 32) dst->SetArgb(x, dy, [&] {
          uint32_t v;
          memcpy(&v, src->Row(sy) + 4 * x, 4);
          return v;
        }());
      else dst->Set(x, dy, src->Get(x, sy));
    }
    ++lines;
  }
  return lines;
}

VX_EXPORT HBITMAP WINAPI CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER* pbmih, DWORD flInit, const void* pjBits,
                                        const BITMAPINFO* pbmi, UINT iUsage) {
  if (!pbmih) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  LONG h = pbmih->biHeight < 0 ? -pbmih->biHeight : pbmih->biHeight;
  // pbmih supplies the size of the new bitmap, while pbmi describes the layout of pjBits. Without
  // a DC the bitmap has one bit per pixel.
  HBITMAP bm = hdc ? CreateCompatibleBitmap(hdc, pbmih->biWidth, h) : CreateBitmap(pbmih->biWidth, h, 1, 1, nullptr);
  if (bm && (flInit & CBM_INIT) && pjBits && pbmi) SetDIBits(hdc, bm, 0, static_cast<UINT>(h), pjBits, pbmi, iUsage);
  return bm;
}

VX_EXPORT int WINAPI GetDIBits(HDC, HBITMAP hbm, UINT start, UINT cLines, LPVOID lpvBits, LPBITMAPINFO lpbmi,
                               UINT usage) {
  VX_GDI_LOCK;
  auto src = FindAs<Bitmap>(hbm, Kind::Bitmap);
  // Works in three modes: a zero biBitCount asks for the bitmap's format, a null lpvBits fills in
  // the header and colours, and otherwise the scan lines are converted as well. Core headers are
  // refused, since the fields written below would not fit in them.
  if (!src || !lpbmi || lpbmi->bmiHeader.biSize < sizeof(BITMAPINFOHEADER)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  BITMAPINFOHEADER& h = lpbmi->bmiHeader;
  if (h.biBitCount == 0) {
    // Format query: the bitmap's own size and depth.
    h.biWidth = src->width;
    h.biHeight = src->height;
    h.biPlanes = 1;
    h.biBitCount = static_cast<WORD>(src->bpp);
    h.biCompression = BI_RGB;
    h.biSizeImage = static_cast<DWORD>(plat::img::DibStride(src->width, src->bpp) * src->height);
    h.biClrUsed = 0;
    h.biClrImportant = 0;
    return src->height;
  }
  // The width and height come from the bitmap; the sign of biHeight picks the row order.
  bool topDown = h.biHeight < 0;
  // Size and planes are overwritten before CheckHeader runs, so what that call really decides is
  // whether the requested depth and compression are acceptable.
  h.biWidth = src->width;
  h.biHeight = topDown ? -src->height : src->height;
  h.biPlanes = 1;
  if (h.biCompression != BI_RGB && h.biCompression != BI_BITFIELDS) h.biCompression = BI_RGB;
  size_t colours = 0;
  if (!CheckHeader(h, &colours)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  h.biSizeImage = static_cast<DWORD>(plat::img::DibStride(src->width, h.biBitCount) * src->height);
  // Colour table of the output: the bitmap's own for the same depth, black
  // and white for one bit, a gray ramp otherwise.
  if (h.biBitCount <= 8 && usage == DIB_RGB_COLORS) {
    size_t n = static_cast<size_t>(1) << h.biBitCount;
    // The ramp spans black to white at each depth: with 16 entries, number 3 is 3 * 255 / 15 = 51,
    // and with two entries the result is 0 and 255. The palette size is tested too, because a
    // bitmap may have fewer colours than its depth allows; the ramp fills the remainder.
    for (size_t i = 0; i < n; ++i) {
      RGBQUAD q;
      if (src->bpp == h.biBitCount && i < src->palette.size()) q = src->palette[i];
      else {
        BYTE v = static_cast<BYTE>(i * 255 / (n - 1));
        q = RGBQUAD{v, v, v, 0};
      }
      lpbmi->bmiColors[i] = q;
    }
    // Zero stands for a full table, which is what the loop has just written. WrapDib reads the
    // count again below and would otherwise pick up the caller's old value.
    h.biClrUsed = 0;
  }
  if (h.biCompression == BI_BITFIELDS) {
    // The masks go where DibMasks will look for them when WrapDib parses this header: offset 40,
    // which is the end of a plain header and the mask fields of a longer one.
    DWORD* masks = reinterpret_cast<DWORD*>(lpbmi->bmiColors);
    if (h.biBitCount == 32) {
      masks[0] = 0x00FF0000;
      masks[1] = 0x0000FF00;
      masks[2] = 0x000000FF;
    } else {
      masks[0] = 0x7C00;
      masks[1] = 0x03E0;
      masks[2] = 0x001F;
    }
  }
  // The header is complete by now, so a caller can pass null first, allocate biSizeImage bytes and
  // call again.
  if (!lpvBits) return src->height;
  auto out = WrapDib(lpbmi, lpvBits, DIB_RGB_COLORS);
  if (!out) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  int lines = 0;
  for (UINT scan = start; scan < start + cLines && static_cast<int>(scan) < src->height; ++scan) {
    // Scan line `scan` of the output DIB, counted in its own row order.
    int row = topDown ? static_cast<int>(scan) : src->height - 1 - static_cast<int>(scan);
    // The caller's buffer holds only the requested scan lines, starting at `start`.
    BYTE* dest = static_cast<BYTE*>(lpvBits) + out->stride * (scan - start);
    // For a bottom-up DIB of 100 lines with start 10, the first pass reads row 89 and writes it at
    // offset 0 of the buffer, the next reads row 88 and writes one stride further on.
    for (int x = 0; x < src->width; ++x) {
      uint32_t px = src->Get(x, row);
      switch (h.biBitCount) {
        case 32: {
          uint32_t v = src->bpp == 32 ? [&] {
            uint32_t a;
            memcpy(&a, src->Row(row) + 4 * x, 4);
            return a;
          }()
                                      : px;
          memcpy(dest + 4 * x, &v, 4);
          break;
        }
        case 24:
          dest[3 * x] = static_cast<BYTE>(px);
          dest[3 * x + 1] = static_cast<BYTE>(px >> 8);
          dest[3 * x + 2] = static_cast<BYTE>(px >> 16);
          break;
        default: {
          // Through a one-row bitmap over this scan line, which knows the packing.
          Bitmap one;
          one.width = out->width;
          one.height = 1;
          one.bpp = out->bpp;
          one.stride = out->stride;
          one.dib = out->dib;
          one.bits = dest;
          one.palette = out->palette;
          memcpy(one.masks, out->masks, sizeof(one.masks));
          one.bitfields = out->bitfields;
          one.Set(x, 0, px);
          break;
        }
      }
    }
    ++lines;
  }
  return lines;
}

VX_EXPORT LONG WINAPI GetBitmapBits(HBITMAP hbit, LONG cb, LPVOID lpvBits) {
  VX_GDI_LOCK;
  auto b = FindAs<Bitmap>(hbit, Kind::Bitmap);
  if (!b || cb < 0) return 0;
  // The caller gets word-padded rows, which can differ from the stored stride. Ten pixels of one
  // bit give (10 + 15) / 16 * 2 = 2 bytes, so five rows need 10. A null buffer returns that total.
  size_t stride = ((static_cast<size_t>(b->width) * b->bpp + 15) / 16) * 2;
  size_t total = stride * b->height;
  if (!lpvBits) return static_cast<LONG>(total);
  size_t n = std::min(total, static_cast<size_t>(cb));
  BYTE* out = static_cast<BYTE*>(lpvBits);
  // Copies bytewise because cb may end in the middle of a row. Positions beyond the stored row are
  // filled with 0.
  for (size_t i = 0; i < n; ++i) {
    size_t y = i / stride, x = i % stride;
    out[i] = x < b->stride ? b->Row(static_cast<int>(y))[x] : 0;
  }
  return static_cast<LONG>(n);
}

VX_EXPORT int WINAPI StretchDIBits(HDC hdc, int xDest, int yDest, int DestWidth, int DestHeight, int xSrc, int ySrc,
                                   int SrcWidth, int SrcHeight, const void* lpBits, const BITMAPINFO* lpbmi,
                                   UINT iUsage, DWORD rop) {
  VX_GDI_LOCK;
  auto dst = FindDC(hdc);
  if (!dst) return 0;
  auto src = WrapDib(lpbmi, lpBits, iUsage);
  if (!src) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // A bottom-up DIB measures the source rectangle from its lower-left corner.
  int top = src->topDown ? ySrc : src->height - ySrc - SrcHeight;
  auto sdc = WrapBitmapDC(src);
  if (!BlitCore(*dst, xDest, yDest, DestWidth, DestHeight, sdc.get(), xSrc, top, SrcWidth, SrcHeight, rop, nullptr,
                0, 0))
    return 0;
  return src->height;
}

VX_EXPORT int WINAPI SetDIBitsToDevice(HDC hdc, int xDest, int yDest, DWORD w, DWORD h, int xSrc, int ySrc,
                                       UINT StartScan, UINT cLines, const void* lpvBits, const BITMAPINFO* lpbmi,
                                       UINT ColorUse) {
  VX_GDI_LOCK;
  auto dst = FindDC(hdc);
  if (!dst) return 0;
  auto src = WrapDib(lpbmi, lpvBits, ColorUse);
  if (!src) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // The buffer holds scan lines StartScan .. StartScan + cLines of the whole DIB.
  int total = src->height;
  // The minimum is taken unsigned, so a huge cLines is cut to the DIB's height before it could
  // turn negative as an int.
  int bandLines = static_cast<int>(std::min<UINT>(cLines, static_cast<UINT>(total)));
  if (StartScan != 0 || bandLines != total) {
    if (static_cast<int>(StartScan) >= total) return 0;
    // A band running past the end is shortened: 100 lines, StartScan 80 and cLines 30 leave 20.
    // The bitmap's height is reduced to match, and this must happen before WrapBitmapDC copies it
    // into the clip rectangle.
    bandLines = std::min(bandLines, total - static_cast<int>(StartScan));
    src->height = bandLines;
  }
  int top;
  if (src->topDown) {
    top = ySrc - static_cast<int>(StartScan);
  } else {
    // Bottom-up: ySrc counts from the bottom of the whole DIB; the band holds
    // scan lines StartScan .. StartScan + bandLines counted from the bottom.
    top = (static_cast<int>(StartScan) + bandLines) - ySrc - static_cast<int>(h);
  }
  auto sdc = WrapBitmapDC(src);
  if (!BlitCore(*dst, xDest, yDest, static_cast<int>(w), static_cast<int>(h), sdc.get(), xSrc, top,
                static_cast<int>(w), static_cast<int>(h), SRCCOPY, nullptr, 0, 0))
    return 0;
  return bandLines;
}
