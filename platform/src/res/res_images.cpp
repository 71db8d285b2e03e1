// Images from resources and files: LoadBitmapW, LoadImageW, LoadIconW,
// LoadCursorW, icons made from bitmaps, CopyImage.
#include "gdi_internal.h"
#include "paths.h"
#include "res_module.h"

#include <cstring>
#include <map>

using namespace plat::gdi;
using plat::res::ResName;

namespace {

// A bitmap from a packed DIB. A DIB section keeps the DIB's depth; a device
// bitmap is 32-bit, except that a monochrome DIB stays monochrome.
HBITMAP BitmapFromDib(const BYTE* data, size_t size, bool dibSection, int cx, int cy) {
  const BITMAPINFO* info = nullptr;
  const BYTE* bits = nullptr;
  std::string error;
  if (!plat::img::SplitPackedDib(data, size, &info, &bits, &error)) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  auto src = WrapDib(info, bits, DIB_RGB_COLORS);
  if (!src) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  // Each axis falls back on its own: a 16x16 source with cx 32 and cy 0 becomes 32x16.
  int w = cx > 0 ? cx : src->width, h = cy > 0 ? cy : src->height;
  std::shared_ptr<Bitmap> out;
  if (dibSection) {
    // Taking the source's depth and row order, and below its palette and colour masks, keeps the
    // raw pixel values meaningful in the new bitmap and makes the plain memcpy further down
    // possible.
    out = MakeBitmap(w, h, src->bpp, src->topDown);
    out->dib = true;
    out->palette = src->palette;
    out->bitfields = src->bitfields;
    memcpy(out->masks, src->masks, sizeof out->masks);
  } else {
    out = MakeBitmap(w, h, src->Mono() ? 1 : 32, true);
    if (src->Mono()) out->palette = src->palette;
  }
  bool sameSize = w == src->width && h == src->height;
  // A raw copy needs equal size, depth and row order. Only the DIB section branch carries over the
  // last two; a device bitmap may differ in both, so it goes pixel by pixel even at equal size.
  if (sameSize && dibSection) {
    memcpy(out->bits, src->bits, src->stride * src->height);
  } else {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // Nearest-neighbour sampling, rounded down, so the result stays below the source width:
        // going from 4 to 8 pixels, x = 7 reads column 7 * 4 / 8 = 3. The product is 64-bit so
        // that large sizes do not overflow.
        int sx = static_cast<int>(static_cast<int64_t>(x) * src->width / w);
        int sy = static_cast<int>(static_cast<int64_t>(y) * src->height / h);
        // Between two 32-bit bitmaps the whole word is moved, so the top (alpha) byte is carried
        // along with the colour.
        if (out->bpp == 32 && src->bpp == 32) {
          uint32_t v;
          memcpy(&v, src->Row(sy) + 4 * sx, 4);
          out->SetArgb(x, y, v);
        } else {
          out->Set(x, y, src->Get(sx, sy));
        }
      }
  }
  return static_cast<HBITMAP>(Insert(out));
}

// Goes through a packed DIB so that BitmapFromDib does the scaling and the insertion. The result
// is a DIB section with its own pixels, so the local buffer may go away on return.
HBITMAP BitmapFromImage(const plat::img::Image& im, int cx, int cy) {
  std::vector<BYTE> dib = plat::img::ImageToPackedDib(im);
  return BitmapFromDib(dib.data(), dib.size(), true, cx, cy);
}

bool ReadFileArg(LPCWSTR name, std::vector<BYTE>* bytes) {
  // An integer resource id is a small number in a pointer's place, so it must be refused before it
  // is read as a string. Each failure here sets the last error, and callers just return.
  if (!name || IS_INTRESOURCE(name)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  std::string linux;
  DWORD error = 0;
  if (!plat::ToLinuxPath(name, &linux, &error)) {
    SetLastError(error);
    return false;
  }
  if (!plat::img::ReadWholeFile(linux, bytes)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return false;
  }
  return true;
}

// ---- Icons and cursors ------------------------------------------------------------------

// One image of an icon resource or .ico file: a DIB of twice the height
// (colour rows, then the AND mask) or a PNG.
bool DecodeIconImage(const BYTE* data, size_t size, plat::img::Image* out) {
  std::string error;
  if (size >= 8 && memcmp(data, "\x89PNG", 4) == 0) return plat::img::DecodePng(data, size, out, &error);
  if (size < sizeof(BITMAPINFOHEADER)) return false;
  BITMAPINFOHEADER h;
  memcpy(&h, data, sizeof h);
  // The stored height counts colour rows and mask rows together, so it must be positive and even:
  // a 32x32 icon says 64.
  if (h.biHeight <= 0 || h.biHeight % 2) return false;
  // The header has to be patched and the input is read-only, hence the copy. With the height
  // halved, the DIB helpers see just the colour rows. The stored image size may include the mask,
  // so it is cleared. The copy must outlive info, bits and mask.
  std::vector<BYTE> copy(data, data + size);
  BITMAPINFOHEADER half = h;
  half.biHeight = h.biHeight / 2;
  half.biSizeImage = 0;
  memcpy(copy.data(), &half, sizeof half);
  const BITMAPINFO* info = nullptr;
  const BYTE* bits = nullptr;
  if (!plat::img::SplitPackedDib(copy.data(), copy.size(), &info, &bits, &error)) return false;
  if (!plat::img::DibToImage(info, bits, out, &error)) return false;
  // The AND mask follows the colour rows; a set bit is transparent.
  size_t colourBytes = plat::img::DibStride(half.biWidth, half.biBitCount) * half.biHeight;
  size_t maskStride = plat::img::DibStride(half.biWidth, 1);
  const BYTE* mask = bits + colourBytes;
  bool haveMask = static_cast<size_t>(copy.data() + copy.size() - mask) >= maskStride * half.biHeight;
  // Taken before the loop, because hasAlpha is overwritten at the end. An image with its own alpha
  // ignores the AND mask; otherwise a pixel is first made opaque and then cleared where its mask
  // bit is set.
  bool alpha = out->hasAlpha;
  for (int y = 0; y < out->height; ++y)
    for (int x = 0; x < out->width; ++x) {
      uint32_t& px = out->argb[static_cast<size_t>(y) * out->width + x];
      if (!alpha) px |= 0xFF000000u;
      if (haveMask && !alpha) {
        // Mask rows are stored bottom-up while the image is top-down, so y = 0 reads the last mask
        // row.
        const BYTE* row = mask + maskStride * (out->height - 1 - y);
        // The leftmost pixel is the highest bit of its byte: x = 10 is bit 5 of byte 1.
        if ((row[x >> 3] >> (7 - (x & 7))) & 1) px &= 0x00FFFFFF;
      }
    }
  out->hasAlpha = true;
  return true;
}

// Takes the image by value so that callers can move theirs in. A cx or cy of 0 keeps the image's
// own size on that axis; another size is reached by nearest-neighbour sampling. The hot spot is
// stored as given.
HICON MakeIcon(plat::img::Image im, bool isIcon, int cx, int cy, DWORD hotX = 0, DWORD hotY = 0) {
  auto icon = std::make_shared<Icon>();
  icon->isIcon = isIcon;
  icon->hotX = hotX;
  icon->hotY = hotY;
  if ((cx > 0 && cx != im.width) || (cy > 0 && cy != im.height)) {
    plat::img::Image scaled;
    scaled.width = cx > 0 ? cx : im.width;
    scaled.height = cy > 0 ? cy : im.height;
    scaled.hasAlpha = true;
    scaled.argb.resize(static_cast<size_t>(scaled.width) * scaled.height);
    for (int y = 0; y < scaled.height; ++y)
      for (int x = 0; x < scaled.width; ++x)
        scaled.argb[static_cast<size_t>(y) * scaled.width + x] =
            im.At(x * im.width / scaled.width, y * im.height / scaled.height);
    im = std::move(scaled);
  }
  icon->image = std::move(im);
  return static_cast<HICON>(Insert(icon));
}

// The best image of an icon directory (group resource or .ico file) for the
// wanted size: the exact size, else the largest.
struct DirEntry {
  int width, height, bpp;
  size_t index;
};
size_t PickEntry(const std::vector<DirEntry>& entries, int cx, int cy) {
  // Entry 0 is the starting candidate, so the list must not be empty; both callers reject a count
  // of 0 first.
  size_t best = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    const DirEntry& e = entries[i];
    if (e.width == cx && e.height == cy) {
      // Among exact matches the deeper one wins. For 32x32 wanted from 16x16 at 32 bits, 32x32 at
      // 8 bits and 32x32 at 32 bits, best moves from 0 to 1 to 2. With 16, 48 and 32 on offer and
      // 24 wanted, the largest area, 48, is taken.
      if (entries[best].width != cx || e.bpp > entries[best].bpp) best = i;
    } else if (entries[best].width != cx && e.width * e.height > entries[best].width * entries[best].height) {
      best = i;
    }
  }
  return best;
}

// Works in two lookups: the group directory (type 14 or 12) lists the sizes, and the chosen entry
// names the single image (type 3 or 1) to fetch from the same module.
HICON IconFromResource(HMODULE module, LPCWSTR name, bool isIcon, int cx, int cy) {
  uint32_t size = 0;
  const BYTE* group = plat::res::FindData(module, ResName::Id(isIcon ? 14 : 12), ResName::FromArg(name), &size);
  if (!group) return nullptr;
  if (size < 6) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  WORD count = static_cast<WORD>(group[4] | (group[5] << 8));
  // The directory is a 6-byte header followed by 14-byte entries, so 3 entries need 48 bytes.
  // Checking this once covers the entry reads below.
  if (count == 0 || size < 6 + static_cast<size_t>(count) * 14) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  std::vector<DirEntry> entries;
  for (WORD i = 0; i < count; ++i) {
    const BYTE* e = group + 6 + static_cast<size_t>(i) * 14;
    // A size byte cannot hold 256, so 0 stands for it.
    entries.push_back(DirEntry{e[0] ? e[0] : 256, e[1] ? e[1] : 256, e[6] | (e[7] << 8), i});
  }
  // With no size requested the choice aims at 32, but MakeIcon still gets the original 0 and
  // leaves the chosen image unscaled.
  size_t pick = PickEntry(entries, cx > 0 ? cx : 32, cy > 0 ? cy : 32);
  const BYTE* e = group + 6 + pick * 14;
  WORD id = static_cast<WORD>(e[12] | (e[13] << 8));
  uint32_t isize = 0;
  const BYTE* image = plat::res::FindData(module, ResName::Id(isIcon ? 3 : 1), ResName::Id(id), &isize);
  if (!image) return nullptr;
  DWORD hotX = 0, hotY = 0;
  if (!isIcon) {  // a cursor image starts with its hot spot
    if (isize < 4) return nullptr;
    hotX = image[0] | (image[1] << 8);
    hotY = image[2] | (image[3] << 8);
    // DecodeIconImage expects the DIB header or PNG signature at the very start, so the hot spot
    // must be stepped over first.
    image += 4;
    isize -= 4;
  }
  plat::img::Image im;
  if (!DecodeIconImage(image, isize, &im)) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  return MakeIcon(std::move(im), isIcon, cx, cy, hotX, hotY);
}

HICON IconFromFile(LPCWSTR name, bool isIcon, int cx, int cy) {
  std::vector<BYTE> b;
  if (!ReadFileArg(name, &b)) return nullptr;
  // These little-endian readers do no bounds check, so the size of b must be tested before each
  // use, as the conditions below do by their order.
  auto u16 = [&](size_t at) { return static_cast<int>(b[at] | (b[at + 1] << 8)); };
  auto u32 = [&](size_t at) { return static_cast<uint32_t>(u16(at)) | (static_cast<uint32_t>(u16(at + 2)) << 16); };
  if (b.size() < 6 || u16(0) != 0 || (u16(2) != 1 && u16(2) != 2)) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  int count = u16(4);
  // File entries take 16 bytes, not the 14 of a resource group, because they end in a 32-bit file
  // offset instead of a 16-bit resource id. Two entries need 38 bytes.
  if (count == 0 || b.size() < 6 + static_cast<size_t>(count) * 16) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  std::vector<DirEntry> entries;
  for (int i = 0; i < count; ++i) {
    size_t e = 6 + static_cast<size_t>(i) * 16;
    entries.push_back(DirEntry{b[e] ? b[e] : 256, b[e + 1] ? b[e + 1] : 256, u16(e + 6), static_cast<size_t>(i)});
  }
  size_t e = 6 + PickEntry(entries, cx > 0 ? cx : 32, cy > 0 ? cy : 32) * 16;
  uint32_t size = u32(e + 8), off = u32(e + 12);
  plat::img::Image im;
  // The offset is tested first so that the subtraction cannot wrap. Adding off and size instead
  // could overflow 32 bits and let a bad entry through.
  if (off > b.size() || size > b.size() - off || !DecodeIconImage(b.data() + off, size, &im)) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  // Only type 2 (cursor) files keep a hot spot in these two words; in an icon file they mean
  // something else, so 0 is used.
  DWORD hotX = u16(2) == 2 ? static_cast<DWORD>(u16(e + 4)) : 0, hotY = u16(2) == 2 ? static_cast<DWORD>(u16(e + 6)) : 0;
  return MakeIcon(std::move(im), isIcon, cx, cy, hotX, hotY);
}

// The system's own cursors and icons: a plain arrow-sized shape for each.
HICON StockIcon(WORD id, bool isIcon) {
  // One handle per id and kind, created on first request and returned again afterwards. The kind
  // is part of the key because ids 32512 to 32516 are valid for both. The lock is taken before the
  // map is touched.
  static std::map<std::pair<WORD, bool>, HICON> shared;
  VX_GDI_LOCK;
  auto it = shared.find({id, isIcon});
  if (it != shared.end()) return it->second;
  bool known = isIcon ? (id >= 32512 && id <= 32518) : ((id >= 32512 && id <= 32516) || (id >= 32640 && id <= 32651));
  if (!known) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  plat::img::Image im;
  im.width = im.height = 32;
  im.hasAlpha = true;
  im.argb.assign(32 * 32, 0);
  // Row y covers x from 0 to y / 2, black at both ends and white between: row 10 has black at 0
  // and 5 and white at 1 to 4. The rest stays transparent.
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x <= y / 2 && x < 12; ++x) im.argb[static_cast<size_t>(y) * 32 + x] = x == 0 || x == y / 2 ? 0xFF000000u : 0xFFFFFFFFu;
  HICON h = MakeIcon(std::move(im), isIcon, 0, 0);
  auto icon = FindAs<Icon>(h, Kind::Icon);
  // The shared flag makes DestroyIcon report success without removing the icon, so a caller's
  // cleanup does not invalidate the cached handle.
  icon->shared = true;
  icon->stock = true;
  shared[{id, isIcon}] = h;
  return h;
}

}  // namespace

// Gives the same result as LoadImageW with IMAGE_BITMAP, no flags and no size: a device bitmap in
// the resource's own dimensions.
VX_EXPORT HBITMAP WINAPI LoadBitmapW(HINSTANCE hInstance, LPCWSTR lpBitmapName) {
  if (!lpBitmapName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  uint32_t size = 0;
  const BYTE* dib = plat::res::FindData(hInstance, ResName::Id(2), ResName::FromArg(lpBitmapName), &size);
  if (!dib) return nullptr;
  VX_GDI_LOCK;
  return BitmapFromDib(dib, size, false, 0, 0);
}

VX_EXPORT HANDLE WINAPI LoadImageW(HINSTANCE hInst, LPCWSTR name, UINT type, int cx, int cy, UINT fuLoad) {
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  bool fromFile = (fuLoad & LR_LOADFROMFILE) != 0;
  // LR_DEFAULTSIZE: the system size for icons (32) when cx or cy is 0;
  // otherwise 0 means the image's own size.
  if (type != IMAGE_BITMAP && (fuLoad & LR_DEFAULTSIZE)) {
    if (cx == 0) cx = 32;
    if (cy == 0) cy = 32;
  }
  switch (type) {
    case IMAGE_BITMAP: {
      VX_GDI_LOCK;
      bool dibSection = (fuLoad & LR_CREATEDIBSECTION) != 0;
      if (fromFile) {
        std::vector<BYTE> bytes;
        if (!ReadFileArg(name, &bytes)) return nullptr;
        // Only the length and the signature are checked here; the position of the pixels is worked
        // out from the DIB itself by SplitPackedDib, not from the file header.
        if (bytes.size() < 14 || bytes[0] != 'B' || bytes[1] != 'M') {
          SetLastError(ERROR_INVALID_DATA);
          return nullptr;
        }
        // The DIB after the 14-byte file header, copied to an aligned buffer.
        std::vector<BYTE> packed(bytes.begin() + 14, bytes.end());
        return BitmapFromDib(packed.data(), packed.size(), dibSection, cx, cy);
      }
      uint32_t size = 0;
      const BYTE* dib = plat::res::FindData(hInst, ResName::Id(2), ResName::FromArg(name), &size);
      if (!dib) return nullptr;
      return BitmapFromDib(dib, size, dibSection, cx, cy);
    }
    case IMAGE_ICON:
    case IMAGE_CURSOR: {
      bool isIcon = type == IMAGE_ICON;
      if (fromFile) return IconFromFile(name, isIcon, cx, cy);
      // Without a module, an integer id means a system shape. The requested size plays no part
      // there, since the cached handle is shared between callers.
      if (!hInst && IS_INTRESOURCE(name))
        return StockIcon(static_cast<WORD>(reinterpret_cast<uintptr_t>(name)), isIcon);
      return IconFromResource(hInst, name, isIcon, cx, cy);
    }
    default: SetLastError(ERROR_INVALID_PARAMETER); return nullptr;
  }
}

VX_EXPORT HICON WINAPI LoadIconW(HINSTANCE hInstance, LPCWSTR lpIconName) {
  if (!hInstance && IS_INTRESOURCE(lpIconName))
    return StockIcon(static_cast<WORD>(reinterpret_cast<uintptr_t>(lpIconName)), true);
  // Icons are brought to 32x32 whatever size the resource holds, whereas LoadCursorW passes 0 and
  // keeps the stored size.
  return IconFromResource(hInstance, lpIconName, true, 32, 32);
}

VX_EXPORT HCURSOR WINAPI LoadCursorW(HINSTANCE hInstance, LPCWSTR lpCursorName) {
  if (!hInstance && IS_INTRESOURCE(lpCursorName))
    return StockIcon(static_cast<WORD>(reinterpret_cast<uintptr_t>(lpCursorName)), false);
  return IconFromResource(hInstance, lpCursorName, false, 0, 0);
}

// Builds the icon from copies of the pixels, so both bitmaps still belong to the caller
// afterwards. Either one may be absent, but not both.
VX_EXPORT HICON WINAPI CreateIconIndirect(PICONINFO ii) {
  VX_GDI_LOCK;
  if (!ii) return nullptr;
  auto color = FindAs<Bitmap>(ii->hbmColor, Kind::Bitmap);
  auto mask = FindAs<Bitmap>(ii->hbmMask, Kind::Bitmap);
  if (!mask && !color) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  plat::img::Image im;
  const Bitmap& base = color ? *color : *mask;
  im.width = base.width;
  // Without a colour bitmap the mask holds two stacked halves, transparency above and picture
  // below, so a 32x64 mask makes a 32x32 icon.
  im.height = color ? base.height : base.height / 2;
  im.hasAlpha = true;
  im.argb.resize(static_cast<size_t>(im.width) * im.height);
  // A 32-bit bitmap often has its alpha bytes all zero, which taken literally would make the icon
  // invisible. Alpha therefore counts only if some pixel has a non-zero value; otherwise the mask
  // decides.
  bool colourAlpha = false;
  if (color && color->bpp == 32)
    for (int y = 0; y < im.height && !colourAlpha; ++y)
      for (int x = 0; x < im.width; ++x) colourAlpha = colourAlpha || color->Alpha(x, y) != 0;
  for (int y = 0; y < im.height; ++y)
    for (int x = 0; x < im.width; ++x) {
      uint32_t rgb = color ? color->Get(x, y) : (mask->Get(x, y + im.height) & 0xFFFFFF);
      BYTE a = 0xFF;
      if (colourAlpha) a = color->Alpha(x, y);
      else if (mask && y < mask->height && x < mask->width && mask->Get(x, y) != 0) a = 0;
      im.argb[static_cast<size_t>(y) * im.width + x] = (static_cast<uint32_t>(a) << 24) | rgb;
    }
  return MakeIcon(std::move(im), ii->fIcon != FALSE, 0, 0, ii->xHotspot, ii->yHotspot);
}

// Each call creates two new bitmaps, which the caller has to delete.
VX_EXPORT BOOL WINAPI GetIconInfo(HICON hIcon, PICONINFO ii) {
  VX_GDI_LOCK;
  auto icon = FindAs<Icon>(hIcon, Kind::Icon);
  if (!icon || !ii) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  const plat::img::Image& im = icon->image;
  auto color = MakeBitmap(im.width, im.height, 32, true);
  auto mask = MakeBitmap(im.width, im.height, 1, true);
  for (int y = 0; y < im.height; ++y)
    for (int x = 0; x < im.width; ++x) {
      uint32_t px = im.At(x, y);
      color->SetArgb(x, y, px);
      // White marks a fully transparent pixel, the same convention CreateIconIndirect reads.
      // Partly transparent pixels count as opaque here and keep their exact alpha in the colour
      // bitmap only.
      mask->Set(x, y, (px >> 24) == 0 ? 0xFFFFFF : 0);
    }
  ii->fIcon = icon->isIcon;
  // An icon reports its centre, 16,16 for 32x32, and not the stored hot spot; a cursor reports the
  // stored one.
  ii->xHotspot = icon->isIcon ? static_cast<DWORD>(im.width / 2) : icon->hotX;
  ii->yHotspot = icon->isIcon ? static_cast<DWORD>(im.height / 2) : icon->hotY;
  ii->hbmColor = static_cast<HBITMAP>(Insert(color));
  ii->hbmMask = static_cast<HBITMAP>(Insert(mask));
  return TRUE;
}

VX_EXPORT BOOL WINAPI DestroyIcon(HICON hIcon) {
  VX_GDI_LOCK;
  auto icon = FindAs<Icon>(hIcon, Kind::Icon);
  if (!icon) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (icon->shared) return TRUE;  // shared system icons stay
  return Remove(hIcon) ? TRUE : FALSE;
}

// Cursors are Icon objects with isIcon false, so one routine serves both.
VX_EXPORT BOOL WINAPI DestroyCursor(HCURSOR hCursor) { return DestroyIcon(hCursor); }

VX_EXPORT HICON WINAPI CopyIcon(HICON hIcon) {
  VX_GDI_LOCK;
  auto icon = FindAs<Icon>(hIcon, Kind::Icon);
  if (!icon) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // The shared and stock flags are not passed on, so a copy of a system icon is an ordinary one
  // that DestroyIcon removes.
  return MakeIcon(icon->image, icon->isIcon, 0, 0, icon->hotX, icon->hotY);
}

VX_EXPORT HANDLE WINAPI CopyImage(HANDLE h, UINT type, int cx, int cy, UINT flags) {
  VX_GDI_LOCK;
  HANDLE out = nullptr;
  if (type == IMAGE_BITMAP) {
    auto b = FindAs<Bitmap>(h, Kind::Bitmap);
    if (!b) {
      SetLastError(ERROR_INVALID_HANDLE);
      return nullptr;
    }
    plat::img::Image im = ToImage(*b);
    out = BitmapFromImage(im, cx, cy);
    // BitmapFromImage marks its result as a DIB section, so the mark is taken off again unless the
    // caller asked for one.
    if (out && !(flags & LR_CREATEDIBSECTION) && b->bpp == 32) {
      // A device bitmap stays one.
      auto copy = FindAs<Bitmap>(out, Kind::Bitmap);
      copy->dib = false;
    }
  } else if (type == IMAGE_ICON || type == IMAGE_CURSOR) {
    auto icon = FindAs<Icon>(h, Kind::Icon);
    if (!icon) {
      SetLastError(ERROR_INVALID_HANDLE);
      return nullptr;
    }
    out = MakeIcon(icon->image, icon->isIcon, cx, cy, icon->hotX, icon->hotY);
  } else {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // The original goes only once the copy exists, so after a failure the caller still holds a valid
  // handle. A shared system icon survives this too, through DestroyIcon.
  if (out && (flags & LR_COPYDELETEORG)) {
    if (type == IMAGE_BITMAP) DeleteObject(h);
    else DestroyIcon(static_cast<HICON>(h));
  }
  return out;
}
