// GDI objects, the table behind GDI handles, device contexts and the
// raster primitives every drawing call goes through. Internal to GDI.
#pragma once

#include <win/gdi.h>
#include <win/resource.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "gdi_image.h"

namespace plat::gdi {

// One lock serialises GDI: programs draw from their UI thread and from
// animation threads alike.
std::recursive_mutex& Lock();
#define VX_GDI_LOCK std::lock_guard<std::recursive_mutex> vx_gdi_guard(::plat::gdi::Lock())

enum class Kind { Pen = OBJ_PEN, Brush = OBJ_BRUSH, DC = OBJ_DC, Font = OBJ_FONT, Bitmap = OBJ_BITMAP,
                  Region = OBJ_REGION, Icon = 100 };

struct Object {
  explicit Object(Kind k) : kind(k) {}
  virtual ~Object() = default;
  Kind kind;
  bool stock = false;
};
using ObjRef = std::shared_ptr<Object>;

// Colours inside GDI are 0x00RRGGBB (a 32-bit DIB pixel); COLORREF is 0x00BBGGRR.
inline uint32_t FromColorRef(COLORREF c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }
inline COLORREF ToColorRef(uint32_t px) { return ((px >> 16) & 0xFF) | (px & 0xFF00) | ((px & 0xFF) << 16); }

// The pixels a bitmap owns, cleared when made: page-sized ones come from the
// process's kept large blocks.
class PixelStore {
 public:
  PixelStore() = default;
  PixelStore(const PixelStore&) = delete;
  PixelStore& operator=(const PixelStore&) = delete;
  ~PixelStore();
  // Cleared memory of `bytes`; throws std::bad_alloc when there is none.
  BYTE* Make(size_t bytes);

 private:
  BYTE* data_ = nullptr;
  size_t bytes_ = 0;
};

struct Bitmap : Object {
  Bitmap() : Object(Kind::Bitmap) {}
  int width = 0;
  int height = 0;
  int bpp = 32;         // 1, 4, 8, 16, 24 or 32
  size_t stride = 0;    // bytes per row
  bool topDown = true;  // row 0 of the memory is the top row
  bool dib = false;     // a DIB section (its bits belong to the program)
  BYTE* bits = nullptr;
  PixelStore storage;            // owned pixels (all but surfaces)
  std::vector<RGBQUAD> palette;  // colour table of 1, 4 and 8 bit bitmaps
  DWORD masks[3] = {0, 0, 0};    // BI_BITFIELDS masks of 16/32-bit DIB sections
  bool bitfields = false;
  int selectedInto = 0;  // DCs holding it
  std::shared_ptr<void> keepAlive;  // the owner of `bits` when another object holds them

  BYTE* Row(int y) const { return bits + stride * static_cast<size_t>(topDown ? y : height - 1 - y); }
  bool Mono() const { return bpp == 1; }
  uint32_t Get(int x, int y) const;  // 0x00RRGGBB
  void Set(int x, int y, uint32_t rgb);
  // Pixels x0 .. x1 - 1 of row y set to one colour, as Set sets each.
  void FillRow(int x0, int x1, int y, uint32_t rgb);
  // For 32-bit DIBs the alpha byte; 0xFF otherwise.
  BYTE Alpha(int x, int y) const;
  void SetArgb(int x, int y, uint32_t argb);
  size_t Nearest(uint32_t rgb) const;

 private:
  // Exact matches Nearest found, by colour: a glyph drawn on a gray page asks
  // for the same few colours for every pixel. Each slot holds the colour, the
  // index and a mark that it is filled; a hit is checked against the table.
  static constexpr size_t kNearestSlots = 64;
  mutable std::atomic<uint64_t> nearestFound_[kNearestSlots] = {};
};
std::shared_ptr<Bitmap> MakeBitmap(int width, int height, int bpp, bool topDown);

struct Pen : Object {
  Pen() : Object(Kind::Pen) {}
  UINT style = PS_SOLID;
  int width = 1;
  COLORREF color = 0;
  bool dcPen = false;  // DC_PEN: takes the DC's pen colour
};

struct Brush : Object {
  Brush() : Object(Kind::Brush) {}
  UINT style = BS_SOLID;
  COLORREF color = 0;
  int hatch = 0;
  std::shared_ptr<Bitmap> pattern;  // a private copy, as Windows keeps
  bool dcBrush = false;
};

struct Font : Object {
  Font() : Object(Kind::Font) {}
  LOGFONTW log{};
};

struct Region : Object {
  Region() : Object(Kind::Region) {}
  RECT box{0, 0, 0, 0};  // one rectangle; empty when left >= right or top >= bottom
};

struct Icon : Object {
  Icon() : Object(Kind::Icon) {}
  bool isIcon = true;
  DWORD hotX = 0, hotY = 0;
  img::Image image;  // colour with alpha (the AND mask folded in)
  bool shared = false;
};

struct DCState {
  std::shared_ptr<Pen> pen;
  HGDIOBJ penHandle = nullptr;
  std::shared_ptr<Brush> brush;
  HGDIOBJ brushHandle = nullptr;
  std::shared_ptr<Font> font;
  HGDIOBJ fontHandle = nullptr;
  COLORREF textColor = 0x000000;
  COLORREF bkColor = 0xFFFFFF;
  int bkMode = OPAQUE;
  UINT textAlign = 0;
  int rop2 = R2_COPYPEN;
  int stretchMode = BLACKONWHITE;
  int graphicsMode = GM_COMPATIBLE;
  DWORD layout = 0;
  POINT current{0, 0};
  POINT windowOrg{0, 0};
  POINT viewportOrg{0, 0};
  POINT brushOrg{0, 0};
  XFORM world{1, 0, 0, 1, 0, 0};
  bool hasClip = false;
  RECT clip{0, 0, 0, 0};  // device coordinates
  COLORREF dcBrushColor = 0xFFFFFF;
  COLORREF dcPenColor = 0x000000;
};

struct DC : Object {
  DC() : Object(Kind::DC) {}
  bool memory = true;  // a memory DC (else a surface DC over a window buffer)
  std::shared_ptr<Bitmap> target;
  HGDIOBJ bitmapHandle = nullptr;
  POINT origin{0, 0};   // device (0, 0) in the target's pixels
  RECT baseClip{0, 0, 0, 0};  // device coordinates; a surface DC's window area
  int mirrorWidth = 0;  // width the right-to-left layout mirrors over
  DCState s;
  std::vector<DCState> saved;
  // A printer DC ("WINSPOOL"): the size of its paper in device pixels at
  // kPrinterDpi and in millimetres; drawing goes to its memory bitmap.
  bool printer = false;
  int paperPixels[2] = {0, 0};
  int paperMm[2] = {0, 0};

  // Device-space clip: the base clip, the target and any clip region.
  RECT Clip() const;
  // Logical -> device coordinates (world transform, origins, mirroring) of a
  // point in continuous coordinates (a rectangle edge).
  void ToDevice(double x, double y, double* dx, double* dy) const;
  POINT PixelToDevice(int x, int y) const;  // a pixel position
  // A logical rectangle in device space; false when the transform rotates or shears.
  bool RectToDevice(const RECT& r, RECT* out) const;
  bool Mirrored() const { return (s.layout & LAYOUT_RTL) != 0; }
  bool Rotated() const {
    return s.graphicsMode == GM_ADVANCED && (s.world.eM12 != 0 || s.world.eM21 != 0);
  }
  int Width() const { return mirrorWidth; }
};

// ---- Handle table ---------------------------------------------------------------
HGDIOBJ Insert(ObjRef object);
ObjRef Find(HGDIOBJ h);
template <class T>
std::shared_ptr<T> FindAs(HGDIOBJ h, Kind kind) {
  ObjRef o = Find(h);
  if (!o || o->kind != kind) return nullptr;
  return std::static_pointer_cast<T>(o);
}
bool Remove(HGDIOBJ h);
std::shared_ptr<DC> FindDC(HDC h);  // sets ERROR_INVALID_HANDLE when unknown
HGDIOBJ StockObject(int index);
HBITMAP DefaultBitmap();  // the 1 x 1 monochrome bitmap of a new memory DC

// ---- Raster core ----------------------------------------------------------------------
// The colour a brush paints at device pixel (x, y), or false for a hollow brush.
bool BrushPixel(const DC& dc, const Brush& brush, int x, int y, uint32_t* rgb);
// ROP3 on 24-bit colours: each result bit from the (pattern, source, destination) bits.
uint32_t Rop3(DWORD rop, uint32_t p, uint32_t s, uint32_t d);
uint32_t Rop2(int rop2, uint32_t pen, uint32_t d);
// Writes a colour to a device pixel through the clip (mirroring already applied).
void PutDevice(DC& dc, int x, int y, uint32_t rgb, const RECT& clip);
uint32_t GetDevice(const DC& dc, int x, int y);
// Device pixels x0 .. x1 - 1 of row y set to one colour through the clip.
void PutDeviceSpan(DC& dc, int x0, int x1, int y, uint32_t rgb, const RECT& clip);
// Fills a device rectangle with the brush through ROP3 (PATCOPY for FillRect).
void FillDeviceRect(DC& dc, RECT r, const Brush* brush, DWORD rop);
// Fills a polygon in device coordinates (even-odd rule) with a brush.
void FillDevicePolygon(DC& dc, const std::vector<std::pair<double, double>>& pts, const Brush& brush);
// A pen line between device pixels, the last pixel excluded.
void DeviceLine(DC& dc, POINT a, POINT b, const Pen& pen, int* styleCounter);
// The pen's colour in the DC (DC_PEN resolved).
COLORREF PenColor(const DC& dc, const Pen& pen);

// The blit every BitBlt-like call ends in: (xs, ys, ws, hs) of `src` (may be
// null when the operation reads no source) onto (xd, yd, wd, hd) of `dst`.
bool BlitCore(DC& dst, int xd, int yd, int wd, int hd, DC* src, int xs, int ys, int ws, int hs, DWORD rop,
              const Bitmap* mask, int xm, int ym);
// A DC outside the handle table over a bitmap, for drawing from DIB memory.
std::shared_ptr<DC> WrapBitmapDC(std::shared_ptr<Bitmap> b);
// A bitmap over DIB memory of the program (not copied), after checking the
// header; null when the header is unusable.
std::shared_ptr<Bitmap> WrapDib(const BITMAPINFO* info, const void* bits, UINT usage);

// A bitmap's pixels as an image (for PNG, GDI+ and DIB conversions).
img::Image ToImage(const Bitmap& b);

// ---- Printer DCs (gdi_printer.cpp) ----------------------------------------------------
constexpr int kPrinterDpi = 600;
// A printer DC for a printer of the spooler whose device caps follow the
// devmode (the printer's own when none is given); null for an unknown printer.
HDC CreatePrinterDC(LPCWSTR printerName, const void* devmode);
int PrinterDeviceCaps(const DC& dc, int index);

// Fonts: the DC's font realised; see gdi_text.cpp.
struct FontFace;

}  // namespace plat::gdi
