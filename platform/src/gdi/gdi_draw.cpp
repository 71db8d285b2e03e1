// Drawing calls: pixels, rectangle fills and frames, shapes, lines and PatBlt.
#include "gdi_internal.h"

#include <algorithm>
#include <cmath>

using namespace plat::gdi;

namespace {

// FillRect and FrameRect also take a system colour index + 1 for a brush.
std::shared_ptr<Brush> BrushArg(HBRUSH hbr) {
  auto v = reinterpret_cast<uintptr_t>(hbr);
  // System colour indices start at 0, which would look like a null handle, so callers add 1: a
  // value of 6 selects colour 5.
  if (v >= 1 && v <= 31) hbr = GetSysColorBrush(static_cast<int>(v - 1));
  return FindAs<Brush>(hbr, Kind::Brush);
}

std::vector<std::pair<double, double>> Corners(const DC& dc, const RECT& r) {
  std::vector<std::pair<double, double>> pts(4);
  // The corners follow the outline in order. Swapping two of them would make the polygon cross
  // itself.
  dc.ToDevice(r.left, r.top, &pts[0].first, &pts[0].second);
  dc.ToDevice(r.right, r.top, &pts[1].first, &pts[1].second);
  dc.ToDevice(r.right, r.bottom, &pts[2].first, &pts[2].second);
  dc.ToDevice(r.left, r.bottom, &pts[3].first, &pts[3].second);
  return pts;
}

// Fills a logical rectangle: the exact path for axis-aligned transforms,
// a polygon for rotated ones.
void FillLogicalRect(DC& dc, const RECT& r, const Brush& brush, DWORD rop) {
  RECT d;
  // The polygon branch takes no rop, so a rotated rectangle is simply painted with the brush. The
  // callers in this file pass PATCOPY, for which both branches mean the same.
  if (dc.RectToDevice(r, &d)) FillDeviceRect(dc, d, &brush, rop);
  else FillDevicePolygon(dc, Corners(dc, r), brush);
}

void LogicalLine(DC& dc, POINT a, POINT b, int* counter) {
  // Needs a pen in the DC, since s.pen is dereferenced. The counter belongs to the caller, who
  // passes the same one for joined segments so that DeviceLine's count runs on across the corners.
  DeviceLine(dc, dc.PixelToDevice(a.x, a.y), dc.PixelToDevice(b.x, b.y), *dc.s.pen, counter);
}

}  // namespace

VX_EXPORT COLORREF WINAPI GetPixel(HDC hdc, int x, int y) {
  VX_GDI_LOCK;
  auto dc = FindDC(hdc);
  if (!dc) return CLR_INVALID;
  POINT p = dc->PixelToDevice(x, y);
  RECT c = dc->Clip();
  // The test is made in device coordinates, after the transform. Right and bottom are exclusive,
  // and a point outside the clip gives CLR_INVALID.
  if (p.x < c.left || p.x >= c.right || p.y < c.top || p.y >= c.bottom) return CLR_INVALID;
  return ToColorRef(GetDevice(*dc, p.x, p.y));
}

VX_EXPORT COLORREF WINAPI SetPixel(HDC hdc, int x, int y, COLORREF color) {
  VX_GDI_LOCK;
  auto dc = FindDC(hdc);
  if (!dc) return CLR_INVALID;
  POINT p = dc->PixelToDevice(x, y);
  RECT c = dc->Clip();
  if (p.x < c.left || p.x >= c.right || p.y < c.top || p.y >= c.bottom) return CLR_INVALID;
  PutDevice(*dc, p.x, p.y, FromColorRef(color), c);
  return ToColorRef(GetDevice(*dc, p.x, p.y));  // the colour actually set
}

VX_EXPORT BOOL WINAPI SetPixelV(HDC hdc, int x, int y, COLORREF color) {
  // Relies on SetPixel returning CLR_INVALID for a bad DC and for a point outside the clip, so
  // both give FALSE.
  return SetPixel(hdc, x, y, color) != CLR_INVALID;
}

VX_EXPORT int WINAPI FillRect(HDC hDC, const RECT* lprc, HBRUSH hbr) {
  VX_GDI_LOCK;
  auto dc = FindDC(hDC);
  auto brush = BrushArg(hbr);
  if (!dc || !lprc || !brush) return 0;
  FillLogicalRect(*dc, *lprc, *brush, PATCOPY);
  return 1;
}

VX_EXPORT int WINAPI FrameRect(HDC hDC, const RECT* r, HBRUSH hbr) {
  VX_GDI_LOCK;
  auto dc = FindDC(hDC);
  auto brush = BrushArg(hbr);
  if (!dc || !r || !brush) return 0;
  // An empty or reversed rectangle counts as success with nothing drawn.
  if (r->right <= r->left || r->bottom <= r->top) return 1;
  // The border is four strips, one logical unit thick, so a scaling transform thickens it. The
  // strips overlap at the corners, which does no harm with PATCOPY but would cancel out with an
  // inverting operation.
  FillLogicalRect(*dc, RECT{r->left, r->top, r->right, r->top + 1}, *brush, PATCOPY);
  FillLogicalRect(*dc, RECT{r->left, r->bottom - 1, r->right, r->bottom}, *brush, PATCOPY);
  FillLogicalRect(*dc, RECT{r->left, r->top, r->left + 1, r->bottom}, *brush, PATCOPY);
  FillLogicalRect(*dc, RECT{r->right - 1, r->top, r->right, r->bottom}, *brush, PATCOPY);
  return 1;
}

VX_EXPORT BOOL WINAPI InvertRect(HDC hDC, const RECT* r) {
  VX_GDI_LOCK;
  auto dc = FindDC(hDC);
  if (!dc || !r) return FALSE;
  RECT d;
  // A rotated rectangle is refused because the polygon fill has no way to invert. Inverting needs
  // no brush, hence the null below.
  if (!dc->RectToDevice(*r, &d)) return FALSE;
  FillDeviceRect(*dc, d, nullptr, DSTINVERT);
  return TRUE;
}

VX_EXPORT BOOL WINAPI PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop) {
  VX_GDI_LOCK;
  auto dc = FindDC(hdc);
  if (!dc) return FALSE;
  // Negative sizes extend to the left or upwards: x 50 with w -10 covers 40 to 50.
  RECT r{std::min(x, x + w), std::min(y, y + h), std::max(x, x + w), std::max(y, y + h)};
  RECT d;
  if (!dc->RectToDevice(r, &d)) {
    if (dc->s.brush) FillDevicePolygon(*dc, Corners(*dc, r), *dc->s.brush);
    return TRUE;
  }
  FillDeviceRect(*dc, d, dc->s.brush.get(), rop);
  return TRUE;
}

VX_EXPORT BOOL WINAPI MoveToEx(HDC hdc, int x, int y, LPPOINT lppt) {
  VX_GDI_LOCK;
  auto dc = FindDC(hdc);
  if (!dc) return FALSE;
  if (lppt) *lppt = dc->s.current;
  // The position is kept in logical units, so a transform changed before the next LineTo also
  // moves that line's starting point.
  dc->s.current = POINT{x, y};
  return TRUE;
}

VX_EXPORT BOOL WINAPI GetCurrentPositionEx(HDC hdc, LPPOINT lppt) {
  VX_GDI_LOCK;
  auto dc = FindDC(hdc);
  if (!dc || !lppt) return FALSE;
  *lppt = dc->s.current;
  return TRUE;
}

VX_EXPORT BOOL WINAPI LineTo(HDC hdc, int x, int y) {
  VX_GDI_LOCK;
  auto dc = FindDC(hdc);
  if (!dc) return FALSE;
  // The count starts afresh with each call, even when the line continues the previous one.
  int counter = 0;
  LogicalLine(*dc, dc->s.current, POINT{x, y}, &counter);
  dc->s.current = POINT{x, y};
  return TRUE;
}

VX_EXPORT BOOL WINAPI Polyline(HDC hdc, const POINT* apt, int cpt) {
  VX_GDI_LOCK;
  auto dc = FindDC(hdc);
  if (!dc || !apt || cpt < 2) return FALSE;
  int counter = 0;
  // Draws cpt - 1 segments from the given points and leaves the DC's current position alone.
  for (int i = 0; i + 1 < cpt; ++i) LogicalLine(*dc, apt[i], apt[i + 1], &counter);
  return TRUE;
}

VX_EXPORT BOOL WINAPI Polygon(HDC hdc, const POINT* apt, int cpt) {
  VX_GDI_LOCK;
  auto dc = FindDC(hdc);
  if (!dc || !apt || cpt < 2) return FALSE;
  std::vector<std::pair<double, double>> pts(cpt);
  for (int i = 0; i < cpt; ++i) dc->ToDevice(apt[i].x, apt[i].y, &pts[i].first, &pts[i].second);
  // The fill comes before the outline so that the pen's pixels end up on top of the brush's.
  if (dc->s.brush) FillDevicePolygon(*dc, pts, *dc->s.brush);
  int counter = 0;
  // The modulo closes the figure by joining the last point to the first.
  for (int i = 0; i < cpt; ++i) LogicalLine(*dc, apt[i], apt[(i + 1) % cpt], &counter);
  return TRUE;
}

// The outline takes the outermost pixels (right and bottom exclusive); the
// brush fills the inside.
VX_EXPORT BOOL WINAPI Rectangle(HDC hdc, int left, int top, int right, int bottom) {
  VX_GDI_LOCK;
  auto dc = FindDC(hdc);
  if (!dc) return FALSE;
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  bool pen = dc->s.pen && dc->s.pen->style != PS_NULL;
  // Without a pen the filled area is one pixel smaller on the right and bottom, as on Windows.
  RECT inner = pen ? RECT{left + 1, top + 1, right - 1, bottom - 1} : RECT{left, top, right - 1, bottom - 1};
  // For 0, 0, 10, 10 with a pen, the outline covers pixels 0 to 9 and the brush 1 to 8. A
  // rectangle up to two pixels wide has no inside, and the comparisons skip the fill.
  if (dc->s.brush && dc->s.brush->style != BS_NULL && inner.left < inner.right && inner.top < inner.bottom)
    FillLogicalRect(*dc, inner, *dc->s.brush, PATCOPY);
  if (pen && right - left >= 1 && bottom - top >= 1) {
    POINT pts[5] = {{left, top}, {right - 1, top}, {right - 1, bottom - 1}, {left, bottom - 1}, {left, top}};
    int counter = 0;
    for (int i = 0; i < 4; ++i) LogicalLine(*dc, pts[i], pts[i + 1], &counter);
    // In a 1 x 1 rectangle the four sides start and end at the same point and have no length, so
    // the pixel is set directly.
    if (right - left == 1 || bottom - top == 1) {
      POINT last = dc->PixelToDevice(left, top);
      RECT c = dc->Clip();
      PutDevice(*dc, last.x, last.y, FromColorRef(PenColor(*dc, *dc->s.pen)), c);
    }
  }
  return TRUE;
}

VX_EXPORT BOOL WINAPI Ellipse(HDC hdc, int left, int top, int right, int bottom) {
  VX_GDI_LOCK;
  auto dc = FindDC(hdc);
  if (!dc) return FALSE;
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  // Centre and radii refer to pixel positions: from 0 to 11 the centre is 5 and the radius 5, so
  // the outline runs from 0 to 10 and respects the exclusive right edge. A side of one pixel gives
  // radius 0 and draws nothing.
  double cx = (left + right - 1) / 2.0, cy = (top + bottom - 1) / 2.0;
  double rx = (right - left - 1) / 2.0, ry = (bottom - top - 1) / 2.0;
  if (rx < 0.5 || ry < 0.5) return TRUE;
  // The outline as a polygon of many points, filled and stroked.
  int n = std::max(16, static_cast<int>(4 * (rx + ry)));
  std::vector<POINT> pts(n);
  std::vector<std::pair<double, double>> dev(n);
  for (int i = 0; i < n; ++i) {
    double a = 2 * M_PI * i / n;
    pts[i] = POINT{static_cast<LONG>(std::lround(cx + rx * std::cos(a))),
                   static_cast<LONG>(std::lround(cy + ry * std::sin(a)))};
    // The fill uses pixel edges where the outline uses pixel positions, hence the added halves: in
    // the same example it spans 5.5 - 5.5 = 0 to 11, the full width of the outermost pixels.
    dc->ToDevice(cx + 0.5 + (rx + 0.5) * std::cos(a), cy + 0.5 + (ry + 0.5) * std::sin(a), &dev[i].first,
                 &dev[i].second);
  }
  if (dc->s.brush && dc->s.brush->style != BS_NULL) FillDevicePolygon(*dc, dev, *dc->s.brush);
  if (dc->s.pen && dc->s.pen->style != PS_NULL) {
    int counter = 0;
    for (int i = 0; i < n; ++i) LogicalLine(*dc, pts[i], pts[(i + 1) % n], &counter);
  }
  return TRUE;
}
