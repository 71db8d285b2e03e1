// GDI objects: the handle table, stock objects, bitmaps' pixel access,
// pens, brushes, regions, system colours, GetObject and DeleteObject.
#include "gdi_internal.h"

#include "gdi_surface.h"

#include <win/process.h>
#include <win/user.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <unordered_map>

#include "kept_blocks.h"

namespace plat::gdi {

// Files GDI objects under handles and gives the pixel access that drawing rests on. The create
// calls build an object and Insert gives it a number; later calls turn that number back into a
// shared reference with Find, so an object taken out of the table lives on while a DC or a running
// call still holds it. Table and stock handles sit behind the one lock returned here, which has to
// be recursive because StockObject, for one, calls Insert while holding it. Objects marked stock
// are passed over by DeleteObject and by the live count. The Bitmap accessors take no lock and
// check no coordinates, leaving both to the caller.
std::recursive_mutex& Lock() {
  static auto* m = new std::recursive_mutex();
  return *m;
}

namespace {

// The stock array has a slot for each index from 0 to DC_PEN, filled on first request. The serial
// is the last number Insert tried and is not wound back by removals, so a freed handle value is
// not handed out again at once.
struct Table {
  std::unordered_map<uintptr_t, ObjRef> objects;
  uint32_t serial = 0;
  HGDIOBJ stock[DC_PEN + 1] = {};
  HBITMAP defaultBitmap = nullptr;
};

// Never destroyed, so a GDI call made while statics are torn down at exit still finds its objects.
// Hold the GDI lock before touching what this returns.
Table& T() {
  static auto* t = new Table();
  return *t;
}

}  // namespace

// Handles are 0x1xxxxxx0 + kind: far from small integers and from pointers.
HGDIOBJ Insert(ObjRef object) {
  VX_GDI_LOCK;
  Table& t = T();
  for (;;) {
    // The serial stays below 0x00F00000, so shifted by four it adds at most 0x0EFFFFF0 and handles
    // stay under 0x1F000000. If the first object is a pen, serial 1 and kind 1 give 0x10000011.
    t.serial = (t.serial + 1) % 0x00F00000u;
    uintptr_t v = 0x10000000u + (static_cast<uintptr_t>(t.serial) << 4) + (static_cast<uintptr_t>(object->kind) & 0xF);
    // Once the serial has wrapped, a value may still belong to a long-lived object. Emplace would
    // then keep the old entry and the new object would be lost behind another's handle, so the
    // next serial is tried.
    if (t.objects.count(v)) continue;
    t.objects.emplace(v, std::move(object));
    return reinterpret_cast<HGDIOBJ>(v);
  }
}

// The caller gets a reference of its own, so the object survives a Remove on another thread while
// the caller works with it. An unknown or null handle yields null and sets no error, which leaves
// the error code to the caller.
ObjRef Find(HGDIOBJ h) {
  VX_GDI_LOCK;
  auto& m = T().objects;
  auto it = m.find(reinterpret_cast<uintptr_t>(h));
  return it == m.end() ? nullptr : it->second;
}

// Drops the table's reference only: the object is destroyed here if nobody else holds it,
// otherwise with the last holder. An unknown handle gives false.
bool Remove(HGDIOBJ h) {
  VX_GDI_LOCK;
  return T().objects.erase(reinterpret_cast<uintptr_t>(h)) > 0;
}

std::shared_ptr<DC> FindDC(HDC h) {
  auto dc = FindAs<DC>(h, Kind::DC);
  if (!dc) SetLastError(ERROR_INVALID_HANDLE);
  return dc;
}

// Walks the whole table. Stock objects are left out because they appear on first use and stay,
// while DCs and icons filed in the table do count.
size_t LiveObjectCount() {
  VX_GDI_LOCK;
  size_t n = 0;
  for (auto& [h, o] : T().objects) n += o->stock ? 0 : 1;
  return n;
}

// ---- Bitmaps ------------------------------------------------------------------------

PixelStore::~PixelStore() { FreeKeptBlock(data_, bytes_); }

// The old block is given back and the fields are reset before the new request, so a throw leaves
// an empty store and the destructor does not free the old block a second time. Pointers from an
// earlier Make must not be used after this call. Zero bytes give null without a throw.
BYTE* PixelStore::Make(size_t bytes) {
  FreeKeptBlock(data_, bytes_);
  data_ = nullptr;
  bytes_ = 0;
  if (bytes == 0) return nullptr;
  void* p = AllocateKeptBlock(bytes, true);
  if (!p) throw std::bad_alloc();
  data_ = static_cast<BYTE*>(p);
  bytes_ = bytes;
  return data_;
}

// A monochrome bitmap starts with black at index 0 and white at index 1, the table Set looks for
// in its brightness split. Bitmaps of 4 and 8 bits start with an empty table; until the caller
// fills it, Get reads 0 and Nearest answers 0.
std::shared_ptr<Bitmap> MakeBitmap(int width, int height, int bpp, bool topDown) {
  auto b = std::make_shared<Bitmap>();
  b->width = width;
  b->height = height;
  b->bpp = bpp;
  b->topDown = topDown;
  b->stride = img::DibStride(width, bpp);
  // A bad_alloc from Make passes through to the caller. A height of 0 asks for no bytes and leaves
  // bits null.
  b->bits = b->storage.Make(b->stride * static_cast<size_t>(height));
  if (bpp == 1) b->palette = {RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0}};
  return b;
}

size_t Bitmap::Nearest(uint32_t rgb) const {
  // Called for every pixel drawn on a bitmap with a colour table (glyphs
  // blended into a 256-gray page, above all): the table is walked through a
  // plain pointer, and the first exact match ends the walk, since no later
  // entry can be nearer.
  const int r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, bl = rgb & 0xFF;
  const RGBQUAD* entry = palette.data();
  const size_t count = palette.size();
  // Different colours can hash to the same slot, where the later find replaces the earlier one.
  // White gives 255 * 993 = 253215, which modulo 64 is slot 31.
  std::atomic<uint64_t>& slot = nearestFound_[((r * 31 + g) * 31 + bl) % kNearestSlots];
  // Mark, colour and index travel in one 64-bit value, so another thread sees a whole entry or
  // none. No other memory is published through it, which makes relaxed order enough.
  const uint64_t found = slot.load(std::memory_order_relaxed);
  // The mark in bit 40 tells a stored black at index 0 from a slot that was never filled, as both
  // are zero in the lower bits.
  if ((found >> 40) == 1 && ((found >> 16) & 0xFFFFFF) == (rgb & 0xFFFFFF)) {
    const size_t index = found & 0xFFFF;
    // The colour table may have changed since the slot was filled. A stale index fails this
    // comparison and falls through to the full walk.
    if (index < count && entry[index].rgbRed == r && entry[index].rgbGreen == g && entry[index].rgbBlue == bl)
      return index;
  }
  size_t best = 0;
  long bestD = -1;
  for (size_t i = 0; i < count; ++i, ++entry) {
    const long dr = entry->rgbRed - r, dg = entry->rgbGreen - g, db = entry->rgbBlue - bl;
    const long d = dr * dr + dg * dg + db * db;
    // Strictly less, so the lowest index wins among equally near entries. The start value -1 means
    // nothing was measured yet; an empty table leaves best at 0.
    if (bestD < 0 || d < bestD) {
      bestD = d;
      best = i;
      if (d == 0) break;
    }
  }
  // Only exact matches are kept: one look at the table proves them, while a merely nearest entry
  // could be beaten by a change elsewhere in the table. The index has to fit the low 16 bits.
  // White at index 255 is stored as 0x1FFFFFF00FF.
  if (bestD == 0 && best <= 0xFFFF)
    slot.store((uint64_t(1) << 40) | (uint64_t(rgb & 0xFFFFFF) << 16) | best, std::memory_order_relaxed);
  return best;
}

// The depths of 16 bits and more build the colour from the pixel and return at once; 8, 4 and 1
// bit leave the switch with an index for the colour table lookup at the end.
uint32_t Bitmap::Get(int x, int y) const {
  const BYTE* row = Row(y);
  size_t index = 0;
  switch (bpp) {
    case 32: {
      // Bit-field DIB sections of 32 bits use the standard masks here.
      uint32_t v;
      memcpy(&v, row + 4 * x, 4);
      // The top byte can hold alpha, which Alpha reads. Masking it off keeps the promise of
      // 0x00RRGGBB, so equal colours compare equal whatever their alpha.
      return v & 0xFFFFFF;
    }
    case 24: return (row[3 * x + 2] << 16) | (row[3 * x + 1] << 8) | row[3 * x];
    case 16: {
      uint32_t v = row[2 * x] | (row[2 * x + 1] << 8);
      // Five bits a channel, unless the green mask 0x07E0 marks the 5-6-5 layout, where red sits
      // one bit higher and green is cut from six bits to five. The scaling by 255 / 31 turns 31
      // into 255 and 16 into 131.
      uint32_t r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
      if (bitfields && masks[1] == 0x07E0) {
        r = (v >> 11) & 31;
        g = ((v >> 5) & 63) >> 1;
      }
      return ((r * 255 / 31) << 16) | ((g * 255 / 31) << 8) | (b * 255 / 31);
    }
    case 8: index = row[x]; break;
    // The left pixel of a pair sits in the high half of the byte: x = 5 reads the low half of byte
    // 2.
    case 4: index = (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15; break;
    // The leftmost pixel is the top bit of its byte: x = 10 reads byte 1 shifted right by 5.
    case 1: index = (row[x >> 3] >> (7 - (x & 7))) & 1; break;
  }
  // A pixel may hold an index past the end of a short colour table; it reads as black instead of
  // reading outside the vector.
  if (index >= palette.size()) return 0;
  const RGBQUAD& q = palette[index];
  return (q.rgbRed << 16) | (q.rgbGreen << 8) | q.rgbBlue;
}

void Bitmap::Set(int x, int y, uint32_t rgb) {
  BYTE* row = Row(y);
  switch (bpp) {
    case 32: {
      uint32_t v = rgb & 0xFFFFFF;
      memcpy(row + 4 * x, &v, 4);  // GDI clears the alpha byte, as it does on Windows
      return;
    }
    case 24:
      row[3 * x] = static_cast<BYTE>(rgb);
      row[3 * x + 1] = static_cast<BYTE>(rgb >> 8);
      row[3 * x + 2] = static_cast<BYTE>(rgb >> 16);
      return;
    case 16: {
      // The low three bits of a channel are lost, so reading back can give a neighbouring colour:
      // 128 is stored as 16 and Get returns 131.
      uint32_t r = ((rgb >> 16) & 0xFF) >> 3, g = ((rgb >> 8) & 0xFF) >> 3, b = (rgb & 0xFF) >> 3;
      uint32_t v = (r << 10) | (g << 5) | b;
      if (bitfields && masks[1] == 0x07E0) v = (r << 11) | ((((rgb >> 8) & 0xFF) >> 2) << 5) | b;
      row[2 * x] = static_cast<BYTE>(v);
      row[2 * x + 1] = static_cast<BYTE>(v >> 8);
      return;
    }
    default: break;
  }
  size_t i;
  if (bpp == 1 && palette.size() == 2) {
    // Monochrome: colours are split at the background-white threshold, as
    // GDI converts to a monochrome bitmap (white or near white is 1).
    int lum = (((rgb >> 16) & 0xFF) * 30 + ((rgb >> 8) & 0xFF) * 59 + (rgb & 0xFF) * 11) / 100;
    uint32_t p1 = (palette[1].rgbRed << 16) | (palette[1].rgbGreen << 8) | palette[1].rgbBlue;
    i = Nearest(rgb);
    // With a table of black then white, brightness overrides the nearest entry. Pure green has a
    // luminance of 150 and becomes 1, although black is nearer by distance; pure red has 76 and
    // becomes 0. Any other pair of colours keeps the answer of Nearest.
    if (p1 == 0xFFFFFF && palette[0].rgbRed == 0 && palette[0].rgbGreen == 0 && palette[0].rgbBlue == 0)
      i = lum >= 128 ? 1 : 0;
  } else {
    i = Nearest(rgb);
  }
  switch (bpp) {
    case 8: row[x] = static_cast<BYTE>(i); break;
    case 4: {
      int shift = (x & 1) ? 0 : 4;
      // The pixel's half of the byte is cleared first and the other half is carried over, as it
      // belongs to the neighbouring pixel.
      row[x >> 1] = static_cast<BYTE>((row[x >> 1] & ~(15 << shift)) | ((i & 15) << shift));
      break;
    }
    case 1: {
      int bit = 7 - (x & 7);
      row[x >> 3] = static_cast<BYTE>((row[x >> 3] & ~(1 << bit)) | ((i & 1) << bit));
      break;
    }
  }
}

// Colour conversion and the table search run once, for pixel x0, and the stored bits are then
// repeated in the way the depth allows. An empty or reversed span is ignored, but the span must
// already lie inside the row.
void Bitmap::FillRow(int x0, int x1, int y, uint32_t rgb) {
  if (x0 >= x1) return;
  // The first pixel is encoded as Set encodes it; the rest repeat its bits.
  Set(x0, y, rgb);
  BYTE* row = Row(y);
  const size_t count = static_cast<size_t>(x1 - x0);
  switch (bpp) {
    case 8: memset(row + x0 + 1, row[x0], count - 1); return;
    case 16:
    case 24:
    case 32: {
      const size_t size = static_cast<size_t>(bpp / 8);
      BYTE* first = row + size * static_cast<size_t>(x0);
      // The pixels set so far are copied after themselves, doubling the run
      // each time: a row takes a few large copies instead of one per pixel.
      const size_t total = size * count;
      // The copied length never exceeds what is already done, so source and target do not overlap,
      // as memcpy requires. Ten 24-bit pixels are 30 bytes: 3 are set, then copies of 3, 6, 12 and
      // a last one of 6 follow.
      for (size_t done = size; done < total; done *= 2) memcpy(first + done, first, std::min(done, total - done));
      return;
    }
    case 4: {
      // Reads back the index Set has just written, which spares a Nearest call per pixel. The loop
      // goes pixel by pixel because the span may begin or end in the middle of a byte.
      const int index = (row[x0 >> 1] >> ((x0 & 1) ? 0 : 4)) & 15;
      for (int x = x0 + 1; x < x1; ++x) {
        const int shift = (x & 1) ? 0 : 4;
        row[x >> 1] = static_cast<BYTE>((row[x >> 1] & ~(15 << shift)) | (index << shift));
      }
      return;
    }
    case 1: {
      // The same read-back for single bits; pixels outside the span that share its first or last
      // byte keep their value.
      const bool on = (row[x0 >> 3] >> (7 - (x0 & 7))) & 1;
      for (int x = x0 + 1; x < x1; ++x) {
        const BYTE bit = static_cast<BYTE>(1 << (7 - (x & 7)));
        row[x >> 3] = static_cast<BYTE>(on ? (row[x >> 3] | bit) : (row[x >> 3] & ~bit));
      }
      return;
    }
    default:
      for (int x = x0 + 1; x < x1; ++x) Set(x, y, rgb);
  }
}

// Reads the byte that Set writes as 0, so a pixel drawn with Set on a 32-bit bitmap has alpha 0
// here, not 0xFF.
BYTE Bitmap::Alpha(int x, int y) const {
  if (bpp != 32) return 0xFF;
  return Row(y)[4 * x + 3];
}

// The way to store alpha in a 32-bit bitmap, since Set clears it. At other depths alpha is dropped
// and the colour is written without blending.
void Bitmap::SetArgb(int x, int y, uint32_t argb) {
  if (bpp == 32) {
    memcpy(Row(y) + 4 * x, &argb, 4);
    return;
  }
  Set(x, y, argb & 0xFFFFFF);
}

// Each pixel comes out opaque, because Get drops the alpha byte; a caller that needs alpha has to
// fetch it through Alpha. Rows come out top first for either memory order, as Get goes through
// Row.
img::Image ToImage(const Bitmap& b) {
  img::Image im;
  im.width = b.width;
  im.height = b.height;
  im.argb.resize(static_cast<size_t>(b.width) * b.height);
  for (int y = 0; y < b.height; ++y)
    for (int x = 0; x < b.width; ++x) im.argb[static_cast<size_t>(y) * b.width + x] = 0xFF000000u | b.Get(x, y);
  return im;
}

// ---- Stock objects ----------------------------------------------------------------------

namespace {

HGDIOBJ MakeStock(int index) {
  ObjRef o;
  auto brush = [](UINT style, COLORREF c) {
    auto b = std::make_shared<Brush>();
    b->style = style;
    b->color = c;
    return b;
  };
  auto pen = [](UINT style, COLORREF c) {
    auto p = std::make_shared<Pen>();
    p->style = style;
    p->color = c;
    return p;
  };
  auto font = [](const char16_t* face, LONG height, LONG weight) {
    auto f = std::make_shared<Font>();
    // In a LOGFONT a positive height means the whole cell and a negative one the characters alone,
    // so the 16 and -11 below are measured differently.
    f->log.lfHeight = height;
    f->log.lfWeight = weight;
    f->log.lfCharSet = DEFAULT_CHARSET;
    // Stops one short of the field, so the zero left by the cleared LOGFONTW always ends the name.
    for (int i = 0; face[i] && i < LF_FACESIZE - 1; ++i) f->log.lfFaceName[i] = face[i];
    return f;
  };
  switch (index) {
    case WHITE_BRUSH: o = brush(BS_SOLID, RGB(255, 255, 255)); break;
    case LTGRAY_BRUSH: o = brush(BS_SOLID, RGB(192, 192, 192)); break;
    case GRAY_BRUSH: o = brush(BS_SOLID, RGB(128, 128, 128)); break;
    case DKGRAY_BRUSH: o = brush(BS_SOLID, RGB(64, 64, 64)); break;
    case BLACK_BRUSH: o = brush(BS_SOLID, RGB(0, 0, 0)); break;
    case NULL_BRUSH: o = brush(BS_NULL, 0); break;
    case WHITE_PEN: o = pen(PS_SOLID, RGB(255, 255, 255)); break;
    case BLACK_PEN: o = pen(PS_SOLID, RGB(0, 0, 0)); break;
    case NULL_PEN: o = pen(PS_NULL, 0); break;
    case OEM_FIXED_FONT:
    case ANSI_FIXED_FONT:
    case SYSTEM_FIXED_FONT: o = font(u"Courier New", 16, FW_NORMAL); break;
    case SYSTEM_FONT:
    case DEVICE_DEFAULT_FONT: o = font(u"System", 16, FW_BOLD); break;
    case ANSI_VAR_FONT:
    case DEFAULT_GUI_FONT: o = font(u"MS Shell Dlg", -11, FW_NORMAL); break;
    case DC_BRUSH: {
      auto b = brush(BS_SOLID, RGB(255, 255, 255));
      // The white given above equals the brush colour a fresh DCState starts with, just as the
      // black of DC_PEN equals its pen colour.
      b->dcBrush = true;
      o = b;
      break;
    }
    case DC_PEN: {
      auto p = pen(PS_SOLID, 0);
      p->dcPen = true;
      o = p;
      break;
    }
    default: return nullptr;
  }
  // Without this mark DeleteObject would take the object out of the table while StockObject went
  // on returning its dead handle.
  o->stock = true;
  return Insert(o);
}

}  // namespace

// Objects are made on first request and their handle is kept, so repeated calls return the same
// one. The range check guards the array; an index inside it that has no object stays null and is
// tried again next time.
HGDIOBJ StockObject(int index) {
  VX_GDI_LOCK;
  if (index < 0 || index > DC_PEN) return nullptr;
  Table& t = T();
  if (!t.stock[index]) t.stock[index] = MakeStock(index);
  return t.stock[index];
}

HBITMAP DefaultBitmap() {
  VX_GDI_LOCK;
  Table& t = T();
  // One bitmap serves all callers. The stock mark keeps DeleteObject from removing it while its
  // handle is still cached here.
  if (!t.defaultBitmap) {
    auto b = MakeBitmap(1, 1, 1, true);
    b->stock = true;
    t.defaultBitmap = static_cast<HBITMAP>(Insert(b));
  }
  return t.defaultBitmap;
}

}  // namespace plat::gdi

using namespace plat::gdi;

VX_EXPORT HGDIOBJ WINAPI GetStockObject(int i) { return StockObject(i); }

VX_EXPORT HPEN WINAPI CreatePen(int iStyle, int cWidth, COLORREF color) {
  auto p = std::make_shared<Pen>();
  p->style = static_cast<UINT>(iStyle) & PS_STYLE_MASK;
  // Style values past PS_INSIDEFRAME fall back to solid instead of failing, so this call returns a
  // pen for any style.
  if (p->style > PS_INSIDEFRAME) p->style = PS_SOLID;
  // Width 0 or less becomes 1, and this has to come before the dash test below. A PS_DASH pen of
  // width 3 ends up solid and 3 wide, while PS_NULL stays null at any width.
  p->width = cWidth < 1 ? 1 : cWidth;
  // Styled lines are one pixel wide: a wider pen draws solid, as on Windows.
  if (p->width > 1 && p->style >= PS_DASH && p->style <= PS_DASHDOTDOT) p->style = PS_SOLID;
  p->color = color & 0xFFFFFF;
  return static_cast<HPEN>(Insert(p));
}

VX_EXPORT HPEN WINAPI CreatePenIndirect(const LOGPEN* plpen) {
  if (!plpen) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Only the x part of the width is used, and CreatePen applies its usual corrections to style and
  // width.
  return CreatePen(static_cast<int>(plpen->lopnStyle), plpen->lopnWidth.x, plpen->lopnColor);
}

VX_EXPORT HBRUSH WINAPI CreateSolidBrush(COLORREF color) {
  auto b = std::make_shared<Brush>();
  b->color = color & 0xFFFFFF;
  return static_cast<HBRUSH>(Insert(b));
}

VX_EXPORT HBRUSH WINAPI CreateHatchBrush(int iHatch, COLORREF color) {
  if (iHatch < HS_HORIZONTAL || iHatch > HS_DIAGCROSS) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto b = std::make_shared<Brush>();
  b->style = BS_HATCHED;
  b->hatch = iHatch;
  b->color = color & 0xFFFFFF;
  return static_cast<HBRUSH>(Insert(b));
}

VX_EXPORT HBRUSH WINAPI CreatePatternBrush(HBITMAP hbm) {
  // Held over the lookup and the whole copy, so no other GDI call that takes the lock changes the
  // source bitmap halfway.
  VX_GDI_LOCK;
  auto src = FindAs<Bitmap>(hbm, Kind::Bitmap);
  if (!src) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  auto b = std::make_shared<Brush>();
  b->style = BS_PATTERN;
  // The brush keeps its own copy: the bitmap may be deleted afterwards.
  auto copy = MakeBitmap(src->width, src->height, src->bpp == 1 ? 1 : 32, true);
  for (int y = 0; y < src->height; ++y)
    for (int x = 0; x < src->width; ++x) copy->Set(x, y, src->Get(x, y));
  if (src->bpp == 1) copy->palette = src->palette;
  b->pattern = copy;
  return static_cast<HBRUSH>(Insert(b));
}

VX_EXPORT HBRUSH WINAPI CreateBrushIndirect(const LOGBRUSH* lb) {
  if (!lb) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  switch (lb->lbStyle) {
    case BS_SOLID: return CreateSolidBrush(lb->lbColor);
    // This returns the shared stock handle and makes no new object. A caller may still pass it to
    // DeleteObject, which reports success and leaves it in place.
    case BS_NULL: return static_cast<HBRUSH>(StockObject(NULL_BRUSH));
    case BS_HATCHED: return CreateHatchBrush(static_cast<int>(lb->lbHatch), lb->lbColor);
    // For a pattern, lbHatch carries a bitmap handle instead of a hatch number.
    case BS_PATTERN: return CreatePatternBrush(reinterpret_cast<HBITMAP>(lb->lbHatch));
    default: SetLastError(ERROR_INVALID_PARAMETER); return nullptr;
  }
}

// The default colours of the system's standard appearance.
VX_EXPORT DWORD WINAPI GetSysColor(int nIndex) {
  // Indexed by the COLOR_ constants, so the order of the entries is part of the interface. The 31
  // entries match the size of the brush cache in GetSysColorBrush; change both together.
  static const COLORREF kColors[] = {
      RGB(200, 200, 200), RGB(0, 0, 0),       RGB(153, 180, 209), RGB(191, 205, 219), RGB(240, 240, 240),
      RGB(255, 255, 255), RGB(100, 100, 100), RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(0, 0, 0),
      RGB(180, 180, 180), RGB(244, 247, 252), RGB(171, 171, 171), RGB(0, 120, 215),   RGB(255, 255, 255),
      RGB(240, 240, 240), RGB(160, 160, 160), RGB(109, 109, 109), RGB(0, 0, 0),       RGB(0, 0, 0),
      RGB(255, 255, 255), RGB(105, 105, 105), RGB(227, 227, 227), RGB(0, 0, 0),       RGB(255, 255, 225),
      RGB(181, 181, 181), RGB(0, 102, 204),   RGB(185, 209, 234), RGB(215, 228, 242), RGB(0, 120, 215),
      RGB(240, 240, 240)};
  // An unknown index gives 0, which cannot be told from a black entry, and sets no error.
  if (nIndex < 0 || nIndex >= static_cast<int>(ARRAYSIZE(kColors))) return 0;
  return kColors[nIndex];
}

VX_EXPORT HBRUSH WINAPI GetSysColorBrush(int nIndex) {
  VX_GDI_LOCK;
  // Made on demand and kept under the GDI lock. Repeated calls for an index return the same
  // handle.
  static HBRUSH brushes[31] = {};
  if (nIndex < 0 || nIndex >= 31) return nullptr;
  if (!brushes[nIndex]) {
    auto b = std::make_shared<Brush>();
    b->color = GetSysColor(nIndex);
    b->stock = true;  // system colour brushes are never deleted
    brushes[nIndex] = static_cast<HBRUSH>(Insert(b));
  }
  return brushes[nIndex];
}

// ---- Regions ------------------------------------------------------------------------

namespace {
// Puts the edges in order, so corners may come in any sequence: (10, 20, 5, 8) becomes left 5, top
// 8, right 10, bottom 20.
RECT Normalized(int l, int t, int r, int b) {
  RECT rc{l < r ? l : r, t < b ? t : b, l < r ? r : l, t < b ? b : t};
  return rc;
}
bool EmptyRect(const RECT& r) { return r.left >= r.right || r.top >= r.bottom; }
}  // namespace

VX_EXPORT HRGN WINAPI CreateRectRgn(int x1, int y1, int x2, int y2) {
  auto r = std::make_shared<Region>();
  r->box = Normalized(x1, y1, x2, y2);
  return static_cast<HRGN>(Insert(r));
}

VX_EXPORT HRGN WINAPI CreateRectRgnIndirect(const RECT* lprect) {
  if (!lprect) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return CreateRectRgn(lprect->left, lprect->top, lprect->right, lprect->bottom);
}

VX_EXPORT BOOL WINAPI SetRectRgn(HRGN hrgn, int left, int top, int right, int bottom) {
  VX_GDI_LOCK;
  auto r = FindAs<Region>(hrgn, Kind::Region);
  if (!r) return FALSE;
  // Changes the region in place, so whoever already holds a reference to it sees the new box.
  r->box = Normalized(left, top, right, bottom);
  return TRUE;
}

VX_EXPORT int WINAPI GetRgnBox(HRGN hrgn, LPRECT lprc) {
  VX_GDI_LOCK;
  auto r = FindAs<Region>(hrgn, Kind::Region);
  // A null output pointer is refused just like an unknown region, without setting a last error.
  if (!r || !lprc) return ERROR;
  *lprc = EmptyRect(r->box) ? RECT{0, 0, 0, 0} : r->box;
  return EmptyRect(r->box) ? NULLREGION : SIMPLEREGION;
}

// Regions here are single rectangles: AND and COPY are exact; OR gives the
// bounding rectangle when the two touch or overlap along a full side and is
// refused otherwise, as are XOR and DIFF.
VX_EXPORT int WINAPI CombineRgn(HRGN hrgnDst, HRGN hrgnSrc1, HRGN hrgnSrc2, int iMode) {
  VX_GDI_LOCK;
  auto d = FindAs<Region>(hrgnDst, Kind::Region);
  auto a = FindAs<Region>(hrgnSrc1, Kind::Region);
  // RGN_COPY reads one source, so the second handle may be null; pointing b at the first lets the
  // check below pass.
  auto b = iMode == RGN_COPY ? a : FindAs<Region>(hrgnSrc2, Kind::Region);
  if (!d || !a || !b) return ERROR;
  // The boxes are copied before anything is written, so the destination may also be one of the
  // sources. The ERROR returns leave it unchanged.
  RECT x = a->box, y = b->box, out{0, 0, 0, 0};
  switch (iMode) {
    case RGN_COPY: out = x; break;
    case RGN_AND:
      // For boxes that do not meet, this gives left >= right or top >= bottom, which the end of
      // the function stores as the empty rectangle.
      out = RECT{std::max(x.left, y.left), std::max(x.top, y.top), std::min(x.right, y.right),
                 std::min(x.bottom, y.bottom)};
      break;
    case RGN_OR:
      // An empty operand adds nothing, so the other one is the result. Otherwise (0, 0, 10, 10)
      // with (0, 10, 10, 20) shares left and right and touches at 10, giving (0, 0, 10, 20); a gap
      // between them would be refused.
      if (EmptyRect(x)) out = y;
      else if (EmptyRect(y)) out = x;
      else if ((x.left == y.left && x.right == y.right && x.bottom >= y.top && y.bottom >= x.top) ||
               (x.top == y.top && x.bottom == y.bottom && x.right >= y.left && y.right >= x.left))
        out = RECT{std::min(x.left, y.left), std::min(x.top, y.top), std::max(x.right, y.right),
                   std::max(x.bottom, y.bottom)};
      else
        return ERROR;
      break;
    default: return ERROR;
  }
  d->box = EmptyRect(out) ? RECT{0, 0, 0, 0} : out;
  return EmptyRect(out) ? NULLREGION : SIMPLEREGION;
}

// ---- Object queries and deletion ---------------------------------------------------------

VX_EXPORT DWORD WINAPI GetObjectType(HGDIOBJ h) {
  ObjRef o = Find(h);
  // Icons share the handle table but are no GDI object type, so their handles are reported as
  // invalid.
  if (!o || o->kind == Kind::Icon) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  if (o->kind == Kind::DC) return std::static_pointer_cast<DC>(o)->memory ? OBJ_MEMDC : OBJ_DC;
  return static_cast<DWORD>(o->kind);
}

VX_EXPORT int WINAPI GetObjectW(HANDLE h, int c, LPVOID pv) {
  VX_GDI_LOCK;
  ObjRef o = Find(h);
  if (!o) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  // Shared ending for all kinds. A null buffer asks for the size needed; otherwise at most c bytes
  // are copied and their number returned, so a short buffer gets a cut-off structure.
  auto give = [&](const void* data, int size) {
    if (!pv) return size;
    int n = c < size ? c : size;
    if (n <= 0) return 0;
    memcpy(pv, data, static_cast<size_t>(n));
    return n;
  };
  switch (o->kind) {
    case Kind::Bitmap: {
      auto b = std::static_pointer_cast<Bitmap>(o);
      // BITMAP is the first part of DIBSECTION, so one structure serves both answers. Word padding
      // makes a 24-bit row of 3 pixels 10 bytes long, where a DIB row takes 12.
      DIBSECTION ds{};
      ds.dsBm.bmType = 0;
      ds.dsBm.bmWidth = b->width;
      ds.dsBm.bmHeight = b->height;
      // Device-dependent bitmaps report rows padded to words, DIBs to double words.
      ds.dsBm.bmWidthBytes = b->dib ? static_cast<LONG>(b->stride) : ((b->width * b->bpp + 15) / 16) * 2;
      ds.dsBm.bmPlanes = 1;
      ds.dsBm.bmBitsPixel = static_cast<WORD>(b->bpp);
      // Only a DIB section exposes its memory; for other bitmaps the pointer is null.
      ds.dsBm.bmBits = b->dib ? b->bits : nullptr;
      // The long form needs a buffer with room for all of it. With a smaller or null buffer even a
      // DIB section is answered with the plain BITMAP.
      if (b->dib && pv && c >= static_cast<int>(sizeof(DIBSECTION))) {
        ds.dsBmih.biSize = sizeof(BITMAPINFOHEADER);
        ds.dsBmih.biWidth = b->width;
        // A negative height is the DIB convention for rows stored top first.
        ds.dsBmih.biHeight = b->topDown ? -b->height : b->height;
        ds.dsBmih.biPlanes = 1;
        ds.dsBmih.biBitCount = static_cast<WORD>(b->bpp);
        ds.dsBmih.biCompression = b->bitfields ? BI_BITFIELDS : BI_RGB;
        ds.dsBmih.biSizeImage = static_cast<DWORD>(b->stride * b->height);
        ds.dsBmih.biClrUsed = static_cast<DWORD>(b->palette.size());
        memcpy(ds.dsBitfields, b->masks, sizeof ds.dsBitfields);
        return give(&ds, sizeof ds);
      }
      return give(&ds.dsBm, sizeof(BITMAP));
    }
    case Kind::Pen: {
      auto p = std::static_pointer_cast<Pen>(o);
      LOGPEN lp{p->style, POINT{p->width, 0}, p->color};
      return give(&lp, sizeof lp);
    }
    case Kind::Brush: {
      auto b = std::static_pointer_cast<Brush>(o);
      LOGBRUSH lb{b->style, b->color, static_cast<ULONG_PTR>(b->hatch)};
      return give(&lb, sizeof lb);
    }
    case Kind::Font: return give(&std::static_pointer_cast<Font>(o)->log, sizeof(LOGFONTW));
    default: SetLastError(ERROR_INVALID_HANDLE); return 0;
  }
}

VX_EXPORT BOOL WINAPI DeleteObject(HGDIOBJ ho) {
  VX_GDI_LOCK;
  ObjRef o = Find(ho);
  // DCs and icons are refused here although they live in the same table.
  if (!o || o->kind == Kind::DC || o->kind == Kind::Icon) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (o->stock) return TRUE;  // stock objects are never deleted
  // A bitmap still selected into a DC cannot be deleted. Pens, brushes and
  // fonts may be: the DC keeps drawing with them until they are replaced.
  if (o->kind == Kind::Bitmap && std::static_pointer_cast<Bitmap>(o)->selectedInto > 0) return FALSE;
  // This drops the table's reference. A DC that holds the pen, brush or font keeps its own, so the
  // handle dies at once and the object later.
  return Remove(ho) ? TRUE : FALSE;
}

// Pixel writes go straight into the bitmap's memory, so there is no batch of drawing to wait for.
VX_EXPORT BOOL WINAPI GdiFlush(void) { return TRUE; }

// Only the calling process's own handles are counted: the current-process
// pseudo handle or a handle naming this process.
VX_EXPORT DWORD WINAPI GetGuiResources(HANDLE process, DWORD flags) {
  // The pseudo handle -1 is tested first, and a null handle never reaches GetProcessId.
  bool self = process == reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)) ||
              (process && GetProcessId(process) == GetCurrentProcessId());
  // Window-manager objects are not counted by this layer.
  if (!self || flags != GR_GDIOBJECTS) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return static_cast<DWORD>(plat::gdi::LiveObjectCount());
}
