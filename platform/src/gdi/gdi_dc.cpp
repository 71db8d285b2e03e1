// Device contexts: memory DCs and DCs over window buffers, their state
// (colours, modes, origins, world transform, layout, clip), SaveDC and
// RestoreDC, SelectObject and GetDeviceCaps.
#include "gdi_internal.h"

#include "gdi_surface.h"
#include "kobject.h"

#include <plat/failcall.h>
#include <plat/machine.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>

namespace plat::gdi {

namespace {

RECT Intersect(const RECT& a, const RECT& b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  if (r.left >= r.right || r.top >= r.bottom) r = RECT{0, 0, 0, 0};
  return r;
}

void InitState(DCState& s) {
  s = DCState{};
  s.penHandle = StockObject(BLACK_PEN);
  s.pen = FindAs<Pen>(s.penHandle, Kind::Pen);
  s.brushHandle = StockObject(WHITE_BRUSH);
  s.brush = FindAs<Brush>(s.brushHandle, Kind::Brush);
  s.fontHandle = StockObject(SYSTEM_FONT);
  s.font = FindAs<Font>(s.fontHandle, Kind::Font);
}

void SelectBitmap(DC& dc, HGDIOBJ h, std::shared_ptr<Bitmap> b) {
  if (dc.target) dc.target->selectedInto--;
  dc.target = std::move(b);
  dc.bitmapHandle = h;
  dc.target->selectedInto++;
  dc.baseClip = RECT{0, 0, dc.target->width, dc.target->height};
  dc.mirrorWidth = dc.target->width;
}

std::shared_ptr<DC> NewMemoryDC(const DC* like) {
  auto dc = std::make_shared<DC>();
  InitState(dc->s);
  HBITMAP def = DefaultBitmap();
  SelectBitmap(*dc, def, FindAs<Bitmap>(def, Kind::Bitmap));
  // A memory DC takes the layout of the DC it is made compatible with.
  if (like) dc->s.layout = like->s.layout;
  return dc;
}

}  // namespace

RECT DC::Clip() const {
  RECT r = baseClip;
  if (target) r = Intersect(r, RECT{-origin.x, -origin.y, target->width - origin.x, target->height - origin.y});
  if (s.hasClip) r = Intersect(r, s.clip);
  return r;
}

void DC::ToDevice(double x, double y, double* dx, double* dy) const {
  if (s.graphicsMode == GM_ADVANCED) {
    double wx = x * s.world.eM11 + y * s.world.eM21 + s.world.eDx;
    double wy = x * s.world.eM12 + y * s.world.eM22 + s.world.eDy;
    x = wx;
    y = wy;
  }
  x = x - s.windowOrg.x + s.viewportOrg.x;
  y = y - s.windowOrg.y + s.viewportOrg.y;
  if (Mirrored()) x = mirrorWidth - x;
  *dx = x;
  *dy = y;
}

POINT DC::PixelToDevice(int x, int y) const {
  double dx, dy;
  ToDevice(x, y, &dx, &dy);
  if (Mirrored()) dx -= 1;  // a pixel [x, x + 1) mirrors to [w - x - 1, w - x)
  return POINT{static_cast<LONG>(std::floor(dx + 0.5)), static_cast<LONG>(std::floor(dy + 0.5))};
}

bool DC::RectToDevice(const RECT& r, RECT* out) const {
  if (Rotated()) return false;
  double x1, y1, x2, y2;
  ToDevice(r.left, r.top, &x1, &y1);
  ToDevice(r.right, r.bottom, &x2, &y2);
  auto round = [](double v) { return static_cast<LONG>(std::floor(v + 0.5)); };
  out->left = round(std::min(x1, x2));
  out->right = round(std::max(x1, x2));
  out->top = round(std::min(y1, y2));
  out->bottom = round(std::max(y1, y2));
  return true;
}

HDC CreateSurfaceDC(const SurfaceDesc& surface, POINT origin, RECT clip, bool rtl) {
  if (!surface.pixels || surface.width <= 0 || surface.height <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  VX_GDI_LOCK;
  auto b = std::make_shared<Bitmap>();
  b->width = surface.width;
  b->height = surface.height;
  b->bpp = 32;
  b->stride = surface.strideBytes ? static_cast<size_t>(surface.strideBytes) : static_cast<size_t>(surface.width) * 4;
  b->bits = reinterpret_cast<BYTE*>(surface.pixels);
  b->topDown = true;
  auto dc = std::make_shared<DC>();
  InitState(dc->s);
  dc->memory = false;
  dc->target = b;
  b->selectedInto = 1;
  dc->origin = origin;
  dc->baseClip = RECT{clip.left - origin.x, clip.top - origin.y, clip.right - origin.x, clip.bottom - origin.y};
  dc->mirrorWidth = clip.right - clip.left;
  if (rtl) dc->s.layout = LAYOUT_RTL;
  return static_cast<HDC>(Insert(dc));
}

HDC CreateBitmapSurfaceDC(HBITMAP target, POINT origin, RECT clip, bool rtl) {
  VX_GDI_LOCK;
  auto b = FindAs<Bitmap>(target, Kind::Bitmap);
  if (!b || b->bpp != 32) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  auto dc = std::make_shared<DC>();
  InitState(dc->s);
  dc->memory = false;
  dc->target = b;
  dc->bitmapHandle = target;
  b->selectedInto++;
  dc->origin = origin;
  dc->baseClip = RECT{clip.left - origin.x, clip.top - origin.y, clip.right - origin.x, clip.bottom - origin.y};
  dc->mirrorWidth = clip.right - clip.left;
  if (rtl) dc->s.layout = LAYOUT_RTL;
  return static_cast<HDC>(Insert(dc));
}

bool SetSurfaceDCOrigin(HDC h, POINT origin, RECT clip) {
  VX_GDI_LOCK;
  auto dc = FindAs<DC>(h, Kind::DC);
  if (!dc || dc->memory) return false;
  dc->origin = origin;
  dc->baseClip = RECT{clip.left - origin.x, clip.top - origin.y, clip.right - origin.x, clip.bottom - origin.y};
  dc->mirrorWidth = clip.right - clip.left;
  dc->s.hasClip = false;
  return true;
}

}  // namespace plat::gdi

using namespace plat::gdi;

#define VX_DC_OR(h, fail)    \
  VX_GDI_LOCK;               \
  auto dc = FindDC(h);       \
  if (!dc) return fail

VX_EXPORT HDC WINAPI CreateCompatibleDC(HDC hdc) {
  VX_GDI_LOCK;
  std::shared_ptr<DC> like;
  if (hdc) {
    like = FindDC(hdc);
    if (!like) return nullptr;
  }
  return static_cast<HDC>(Insert(NewMemoryDC(like.get())));
}

namespace {

bool SameNoCase(LPCWSTR s, const char16_t* ascii) {
  if (!s) return false;
  size_t i = 0;
  for (; ascii[i]; ++i) {
    char16_t c = s[i];
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
    if (c != ascii[i]) return false;
  }
  return s[i] == 0;
}

}  // namespace

// "DISPLAY" gives a memory DC of the screen's format; "WINSPOOL" with a
// printer's name a printer DC of that printer (no driver is loaded for it:
// its caps come from the devmode alone).
VX_EXPORT HDC WINAPI CreateDCW(LPCWSTR pwszDriver, LPCWSTR pwszDevice, LPCWSTR, const void* pdm) {
  plat::CallFailure failure;
  if (plat::CallFails("CreateDCW", &failure)) {
    SetLastError(failure.code);
    return nullptr;
  }
  if (SameNoCase(pwszDriver, u"DISPLAY")) return CreateCompatibleDC(nullptr);
  if (SameNoCase(pwszDriver, u"WINSPOOL")) return CreatePrinterDC(pwszDevice, pdm);
  SetLastError(ERROR_INVALID_PARAMETER);
  return nullptr;
}

VX_EXPORT BOOL WINAPI DeleteDC(HDC hdc) {
  VX_DC_OR(hdc, FALSE);
  if (dc->target) dc->target->selectedInto--;
  dc->target.reset();
  Remove(hdc);
  return TRUE;
}

VX_EXPORT int WINAPI SaveDC(HDC hdc) {
  VX_DC_OR(hdc, 0);
  dc->saved.push_back(dc->s);
  return static_cast<int>(dc->saved.size());
}

VX_EXPORT BOOL WINAPI RestoreDC(HDC hdc, int nSavedDC) {
  VX_DC_OR(hdc, FALSE);
  int n = static_cast<int>(dc->saved.size());
  int index = nSavedDC < 0 ? n + nSavedDC : nSavedDC - 1;  // -1: the last one saved
  if (index < 0 || index >= n) return FALSE;
  dc->s = dc->saved[index];
  dc->saved.resize(index);
  return TRUE;
}

namespace {

// The display's resolution, read from the machine once per machine and
// setting change: text and layout code asks for it very often.
int DisplayDpi() {
  static std::mutex lock;
  static uint64_t root = ~0ull, settings = ~0ull;
  static int dpi = 96;
  std::lock_guard<std::mutex> g(lock);
  if (root != plat::MachineRootGeneration() || settings != plat::MachineSettingsGeneration()) {
    root = plat::MachineRootGeneration();
    settings = plat::MachineSettingsGeneration();
    const int read = atoi(plat::MachineSetting("ScreenDpi", "96").c_str());
    dpi = read > 0 ? read : 96;
  }
  return dpi;
}

}  // namespace

VX_EXPORT int WINAPI GetDeviceCaps(HDC hdc, int index) {
  VX_DC_OR(hdc, 0);
  if (dc->printer) return PrinterDeviceCaps(*dc, index);
  // The simulated display: 1920 x 1080 at 96 dots per inch (the machine
  // setting "ScreenDpi" gives another), 32 bits per pixel.
  switch (index) {
    case DRIVERVERSION: return 0x4000;
    case TECHNOLOGY: return DT_RASDISPLAY;
    case HORZSIZE: return 508;
    case VERTSIZE: return 286;
    case HORZRES:
    case DESKTOPHORZRES: return 1920;
    case VERTRES:
    case DESKTOPVERTRES: return 1080;
    case BITSPIXEL: return dc->memory && dc->target ? dc->target->bpp : 32;
    case PLANES: return 1;
    case NUMCOLORS: return -1;
    case RASTERCAPS: return RC_BITBLT | RC_STRETCHBLT | RC_DI_BITMAP | RC_STRETCHDIB;
    case LOGPIXELSX:
    case LOGPIXELSY: return DisplayDpi();
    case SIZEPALETTE: return 0;
    case VREFRESH: return 60;
    case SHADEBLENDCAPS: return 0x3;  // constant and per-pixel alpha
    default: return 0;
  }
}

VX_EXPORT DWORD WINAPI SetLayout(HDC hdc, DWORD l) {
  VX_DC_OR(hdc, GDI_ERROR);
  DWORD old = dc->s.layout;
  dc->s.layout = l & (LAYOUT_RTL | LAYOUT_BITMAPORIENTATIONPRESERVED);
  return old;
}

VX_EXPORT DWORD WINAPI GetLayout(HDC hdc) {
  VX_DC_OR(hdc, GDI_ERROR);
  return dc->s.layout;
}

VX_EXPORT int WINAPI SetGraphicsMode(HDC hdc, int iMode) {
  VX_DC_OR(hdc, 0);
  if (iMode != GM_COMPATIBLE && iMode != GM_ADVANCED) return 0;
  // Leaving the advanced mode needs the identity transform, as on Windows.
  if (iMode == GM_COMPATIBLE && dc->s.graphicsMode == GM_ADVANCED) {
    const XFORM& w = dc->s.world;
    if (w.eM11 != 1 || w.eM12 != 0 || w.eM21 != 0 || w.eM22 != 1 || w.eDx != 0 || w.eDy != 0) return 0;
  }
  int old = dc->s.graphicsMode;
  dc->s.graphicsMode = iMode;
  return old;
}

VX_EXPORT int WINAPI GetGraphicsMode(HDC hdc) {
  VX_DC_OR(hdc, 0);
  return dc->s.graphicsMode;
}

VX_EXPORT BOOL WINAPI SetWorldTransform(HDC hdc, const XFORM* lpxf) {
  VX_DC_OR(hdc, FALSE);
  if (!lpxf || dc->s.graphicsMode != GM_ADVANCED) return FALSE;
  if (lpxf->eM11 * lpxf->eM22 - lpxf->eM12 * lpxf->eM21 == 0) return FALSE;  // not invertible
  dc->s.world = *lpxf;
  return TRUE;
}

VX_EXPORT BOOL WINAPI GetWorldTransform(HDC hdc, LPXFORM lpxf) {
  VX_DC_OR(hdc, FALSE);
  if (!lpxf) return FALSE;
  *lpxf = dc->s.world;
  return TRUE;
}

VX_EXPORT BOOL WINAPI ModifyWorldTransform(HDC hdc, const XFORM* x, DWORD mode) {
  VX_DC_OR(hdc, FALSE);
  if (dc->s.graphicsMode != GM_ADVANCED) return FALSE;
  if (mode == MWT_IDENTITY) {
    dc->s.world = XFORM{1, 0, 0, 1, 0, 0};
    return TRUE;
  }
  if (!x) return FALSE;
  auto mul = [](const XFORM& a, const XFORM& b) {  // a then b
    XFORM r;
    r.eM11 = a.eM11 * b.eM11 + a.eM12 * b.eM21;
    r.eM12 = a.eM11 * b.eM12 + a.eM12 * b.eM22;
    r.eM21 = a.eM21 * b.eM11 + a.eM22 * b.eM21;
    r.eM22 = a.eM21 * b.eM12 + a.eM22 * b.eM22;
    r.eDx = a.eDx * b.eM11 + a.eDy * b.eM21 + b.eDx;
    r.eDy = a.eDx * b.eM12 + a.eDy * b.eM22 + b.eDy;
    return r;
  };
  if (mode == MWT_LEFTMULTIPLY) dc->s.world = mul(*x, dc->s.world);
  else if (mode == MWT_RIGHTMULTIPLY) dc->s.world = mul(dc->s.world, *x);
  else return FALSE;
  return TRUE;
}

namespace {
BOOL SetPoint(HDC hdc, POINT DCState::*field, int x, int y, LPPOINT old, bool offset) {
  VX_DC_OR(hdc, FALSE);
  POINT& p = dc->s.*field;
  if (old) *old = p;
  if (offset) {
    p.x += x;
    p.y += y;
  } else {
    p = POINT{x, y};
  }
  return TRUE;
}
}  // namespace

VX_EXPORT BOOL WINAPI SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT lppt) {
  return SetPoint(hdc, &DCState::viewportOrg, x, y, lppt, false);
}
VX_EXPORT BOOL WINAPI OffsetViewportOrgEx(HDC hdc, int x, int y, LPPOINT lppt) {
  return SetPoint(hdc, &DCState::viewportOrg, x, y, lppt, true);
}
VX_EXPORT BOOL WINAPI SetWindowOrgEx(HDC hdc, int x, int y, LPPOINT lppt) {
  return SetPoint(hdc, &DCState::windowOrg, x, y, lppt, false);
}
VX_EXPORT BOOL WINAPI OffsetWindowOrgEx(HDC hdc, int x, int y, LPPOINT lppt) {
  return SetPoint(hdc, &DCState::windowOrg, x, y, lppt, true);
}
VX_EXPORT BOOL WINAPI SetBrushOrgEx(HDC hdc, int x, int y, LPPOINT lppt) {
  return SetPoint(hdc, &DCState::brushOrg, x, y, lppt, false);
}
VX_EXPORT BOOL WINAPI GetViewportOrgEx(HDC hdc, LPPOINT lppt) {
  VX_DC_OR(hdc, FALSE);
  if (!lppt) return FALSE;
  *lppt = dc->s.viewportOrg;
  return TRUE;
}
VX_EXPORT BOOL WINAPI GetWindowOrgEx(HDC hdc, LPPOINT lppt) {
  VX_DC_OR(hdc, FALSE);
  if (!lppt) return FALSE;
  *lppt = dc->s.windowOrg;
  return TRUE;
}

// Only MM_TEXT exists: one logical unit is one pixel.
VX_EXPORT int WINAPI SetMapMode(HDC hdc, int iMode) {
  VX_DC_OR(hdc, 0);
  return iMode == MM_TEXT ? MM_TEXT : 0;
}
VX_EXPORT int WINAPI GetMapMode(HDC hdc) {
  VX_DC_OR(hdc, 0);
  return MM_TEXT;
}

VX_EXPORT BOOL WINAPI LPtoDP(HDC hdc, LPPOINT lppt, int c) {
  VX_DC_OR(hdc, FALSE);
  for (int i = 0; lppt && i < c; ++i) {
    double x, y;
    dc->ToDevice(lppt[i].x, lppt[i].y, &x, &y);
    lppt[i] = POINT{static_cast<LONG>(std::lround(x)), static_cast<LONG>(std::lround(y))};
  }
  return TRUE;
}

VX_EXPORT BOOL WINAPI DPtoLP(HDC hdc, LPPOINT lppt, int c) {
  VX_DC_OR(hdc, FALSE);
  const XFORM& w = dc->s.world;
  bool adv = dc->s.graphicsMode == GM_ADVANCED;
  double det = adv ? w.eM11 * w.eM22 - w.eM12 * w.eM21 : 1;
  for (int i = 0; lppt && i < c; ++i) {
    double x = lppt[i].x, y = lppt[i].y;
    if (dc->Mirrored()) x = dc->mirrorWidth - x;
    x = x - dc->s.viewportOrg.x + dc->s.windowOrg.x;
    y = y - dc->s.viewportOrg.y + dc->s.windowOrg.y;
    if (adv) {
      double tx = x - w.eDx, ty = y - w.eDy;
      x = (tx * w.eM22 - ty * w.eM21) / det;
      y = (ty * w.eM11 - tx * w.eM12) / det;
    }
    lppt[i] = POINT{static_cast<LONG>(std::lround(x)), static_cast<LONG>(std::lround(y))};
  }
  return TRUE;
}

#define VX_DC_FIELD(Set, Get, Type, field, fail)  \
  VX_EXPORT Type WINAPI Set(HDC hdc, Type v) {    \
    VX_DC_OR(hdc, fail);                          \
    Type old = static_cast<Type>(dc->s.field);    \
    dc->s.field = v;                              \
    return old;                                   \
  }                                               \
  VX_EXPORT Type WINAPI Get(HDC hdc) {            \
    VX_DC_OR(hdc, fail);                          \
    return static_cast<Type>(dc->s.field);        \
  }

VX_DC_FIELD(SetTextColor, GetTextColor, COLORREF, textColor, CLR_INVALID)
VX_DC_FIELD(SetBkColor, GetBkColor, COLORREF, bkColor, CLR_INVALID)
VX_DC_FIELD(SetTextAlign, GetTextAlign, UINT, textAlign, GDI_ERROR)

VX_EXPORT int WINAPI SetBkMode(HDC hdc, int mode) {
  VX_DC_OR(hdc, 0);
  if (mode != TRANSPARENT && mode != OPAQUE) return 0;
  int old = dc->s.bkMode;
  dc->s.bkMode = mode;
  return old;
}
VX_EXPORT int WINAPI GetBkMode(HDC hdc) {
  VX_DC_OR(hdc, 0);
  return dc->s.bkMode;
}
VX_EXPORT int WINAPI SetROP2(HDC hdc, int rop2) {
  VX_DC_OR(hdc, 0);
  if (rop2 < R2_BLACK || rop2 > R2_WHITE) return 0;
  int old = dc->s.rop2;
  dc->s.rop2 = rop2;
  return old;
}
VX_EXPORT int WINAPI GetROP2(HDC hdc) {
  VX_DC_OR(hdc, 0);
  return dc->s.rop2;
}
VX_EXPORT int WINAPI SetStretchBltMode(HDC hdc, int mode) {
  VX_DC_OR(hdc, 0);
  if (mode < BLACKONWHITE || mode > HALFTONE) return 0;
  int old = dc->s.stretchMode;
  dc->s.stretchMode = mode;
  return old;
}
VX_EXPORT int WINAPI GetStretchBltMode(HDC hdc) {
  VX_DC_OR(hdc, 0);
  return dc->s.stretchMode;
}
VX_EXPORT COLORREF WINAPI SetDCBrushColor(HDC hdc, COLORREF color) {
  VX_DC_OR(hdc, CLR_INVALID);
  COLORREF old = dc->s.dcBrushColor;
  dc->s.dcBrushColor = color;
  return old;
}
VX_EXPORT COLORREF WINAPI SetDCPenColor(HDC hdc, COLORREF color) {
  VX_DC_OR(hdc, CLR_INVALID);
  COLORREF old = dc->s.dcPenColor;
  dc->s.dcPenColor = color;
  return old;
}

VX_EXPORT HGDIOBJ WINAPI SelectObject(HDC hdc, HGDIOBJ h) {
  VX_DC_OR(hdc, nullptr);
  ObjRef o = Find(h);
  if (!o) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  HGDIOBJ old = nullptr;
  switch (o->kind) {
    case Kind::Pen:
      old = dc->s.penHandle;
      dc->s.pen = std::static_pointer_cast<Pen>(o);
      dc->s.penHandle = h;
      return old;
    case Kind::Brush:
      old = dc->s.brushHandle;
      dc->s.brush = std::static_pointer_cast<Brush>(o);
      dc->s.brushHandle = h;
      return old;
    case Kind::Font:
      old = dc->s.fontHandle;
      dc->s.font = std::static_pointer_cast<Font>(o);
      dc->s.fontHandle = h;
      return old;
    case Kind::Bitmap: {
      auto b = std::static_pointer_cast<Bitmap>(o);
      // Bitmaps go into memory DCs only, and into one DC at a time.
      if (!dc->memory) return nullptr;
      if (b == dc->target) return h;
      if (b->selectedInto > 0 && !b->stock) return nullptr;  // the default bitmap is shared
      old = dc->bitmapHandle;
      SelectBitmap(*dc, h, b);
      dc->s.hasClip = false;
      return old;
    }
    case Kind::Region: {
      int type = SelectClipRgn(hdc, static_cast<HRGN>(h));
      return reinterpret_cast<HGDIOBJ>(static_cast<intptr_t>(type));
    }
    default: return nullptr;
  }
}

VX_EXPORT HGDIOBJ WINAPI GetCurrentObject(HDC hdc, UINT type) {
  VX_DC_OR(hdc, nullptr);
  switch (type) {
    case OBJ_PEN: return dc->s.penHandle;
    case OBJ_BRUSH: return dc->s.brushHandle;
    case OBJ_FONT: return dc->s.fontHandle;
    case OBJ_BITMAP: return dc->bitmapHandle;
    default: return nullptr;
  }
}

// ---- Clipping ---------------------------------------------------------------------

VX_EXPORT int WINAPI SelectClipRgn(HDC hdc, HRGN hrgn) {
  VX_DC_OR(hdc, ERROR);
  if (!hrgn) {
    dc->s.hasClip = false;
  } else {
    auto r = FindAs<Region>(hrgn, Kind::Region);
    if (!r) return ERROR;
    // Clip regions are in device units; a mirrored DC mirrors them too.
    RECT box = r->box;
    if (dc->Mirrored()) box = RECT{dc->mirrorWidth - box.right, box.top, dc->mirrorWidth - box.left, box.bottom};
    dc->s.hasClip = true;
    dc->s.clip = box;
  }
  RECT c = dc->Clip();
  return c.left >= c.right || c.top >= c.bottom ? NULLREGION : SIMPLEREGION;
}

VX_EXPORT int WINAPI IntersectClipRect(HDC hdc, int left, int top, int right, int bottom) {
  VX_DC_OR(hdc, ERROR);
  RECT d;
  if (!dc->RectToDevice(RECT{left, top, right, bottom}, &d)) return ERROR;
  RECT current = dc->s.hasClip ? dc->s.clip : dc->Clip();
  RECT r{std::max(current.left, d.left), std::max(current.top, d.top), std::min(current.right, d.right),
         std::min(current.bottom, d.bottom)};
  if (r.left >= r.right || r.top >= r.bottom) r = RECT{0, 0, 0, 0};
  dc->s.hasClip = true;
  dc->s.clip = r;
  RECT c = dc->Clip();
  return c.left >= c.right || c.top >= c.bottom ? NULLREGION : SIMPLEREGION;
}

VX_EXPORT int WINAPI GetClipBox(HDC hdc, LPRECT lprect) {
  VX_DC_OR(hdc, ERROR);
  if (!lprect) return ERROR;
  RECT c = dc->Clip();
  if (c.left >= c.right || c.top >= c.bottom) {
    *lprect = RECT{0, 0, 0, 0};
    return NULLREGION;
  }
  // Back to logical units (no rotation assumed for the box).
  POINT pts[2] = {{c.left, c.top}, {c.right, c.bottom}};
  DPtoLP(hdc, pts, 2);
  *lprect = RECT{std::min(pts[0].x, pts[1].x), std::min(pts[0].y, pts[1].y), std::max(pts[0].x, pts[1].x),
                 std::max(pts[0].y, pts[1].y)};
  return SIMPLEREGION;
}
