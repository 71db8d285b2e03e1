// The engine's path objects (polylines in 28.4 fixed point) and the
// drawing of paths and lines: filling in alternate or winding mode,
// one-pixel cosmetic strokes, geometric strokes of a width, and EngLineTo.
// A pixel is filled when its integer position lies inside the outline, so
// a rectangle path from (l, t) to (r, b) fills [l, r) x [t, b).
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>

#include "engine_internal.h"

namespace plat {
namespace {

// Stores paths as lists of figures in a locked registry and paints them onto engine bitmaps. The
// PATHOBJ functions build and enumerate figures under the lock; the drawing calls first take a
// copy of the outline through Prepare, then paint without the lock. Fills and wide strokes both
// end in FillPolygons, which turns edges into horizontal spans, while thin strokes and EngLineTo
// walk pixels in CosmeticLine. Stored points are 28.4 fixed point, so they are divided by 16 for
// filling and rounded to whole pixels for thin lines.
struct SubPath {
  std::vector<POINTFIX> pts;
  bool closed = false;
};

// The cursor belongs to the path and not to a caller, so two enumerations of the same path at once
// would disturb each other.
struct EngPath {
  PATHOBJ po{};
  std::vector<SubPath> subs;
  size_t cursor = 0;
};

struct PathState {
  std::mutex lock;
  std::map<PATHOBJ*, std::unique_ptr<EngPath>> paths;
};

PathState& Paths() {
  static PathState* s = new PathState;
  return *s;
}

// Must be called with the lock held.
EngPath* Find(PathState& s, PATHOBJ* ppo) {
  auto it = s.paths.find(ppo);
  return it == s.paths.end() ? nullptr : it->second.get();
}

// A closed figure counts one more line, from its last point back to the first: four points give 3
// lines open and 4 closed. A lone point counts none, which is why PATHOBJ_bMoveTo need not call
// this.
void CountLines(EngPath* p) {
  ULONG n = 0;
  for (const SubPath& sp : p->subs) n += sp.pts.size() > 1 ? (ULONG)sp.pts.size() - 1 + (sp.closed ? 1 : 0) : 0;
  p->po.cCurves = n;
}

// The subpaths of an engine path; false (ERROR_INVALID_PARAMETER) for a
// path the engine did not make.
bool Outline(PATHOBJ* ppo, std::vector<SubPath>* out) {
  auto& s = Paths();
  std::lock_guard<std::mutex> g(s.lock);
  EngPath* p = ppo ? Find(s, ppo) : nullptr;
  if (!p) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  *out = p->subs;
  return true;
}

struct PointD {
  double x, y;
};
typedef std::vector<PointD> Polygon;

PointD ToPixels(const POINTFIX& p) { return {p.x / 16.0, p.y / 16.0}; }

// Scan conversion of closed polygons.
void FillPolygons(const eng::Bits& dst, const std::vector<Polygon>& polys, bool winding,
                  const std::vector<RECTL>& clip, const eng::BrushSource& brush, BYTE rop) {
  struct Edge {
    double x0, y0, x1, y1;
    int dir;
  };
  std::vector<Edge> edges;
  double top = 1e300, bottom = -1e300;
  for (const Polygon& poly : polys)
    for (size_t i = 0; i < poly.size(); ++i) {
      // The modulo joins the last point to the first, so a figure is filled as closed whether or
      // not its closed flag is set.
      const PointD a = poly[i], b = poly[(i + 1) % poly.size()];
      // Horizontal edges bound no span, and dropping them keeps the division by y1 - y0 below from
      // being by zero.
      if (a.y == b.y) continue;
      edges.push_back({a.x, a.y, b.x, b.y, b.y > a.y ? 1 : -1});
      top = std::min({top, a.y, b.y});
      bottom = std::max({bottom, a.y, b.y});
    }
  if (edges.empty() || clip.empty()) return;
  LONG clipTop = clip[0].top, clipBottom = clip[0].bottom;
  for (const RECTL& c : clip) {
    clipTop = std::min(clipTop, c.top);
    clipBottom = std::max(clipBottom, c.bottom);
  }
  // The limits are applied while the values are still doubles, because converting an out-of-range
  // double to LONG is undefined.
  const LONG y0 = std::max<LONG>(clipTop, (LONG)std::max(std::ceil(top), -2e9));
  const LONG y1 = std::min<LONG>(clipBottom, (LONG)std::min(std::ceil(bottom), 2e9));
  std::vector<std::pair<double, int>> xs;
  for (LONG y = y0; y < y1; ++y) {
    xs.clear();
    for (const Edge& e : edges) {
      const double lo = std::min(e.y0, e.y1), hi = std::max(e.y0, e.y1);
      // The lower end is included and the upper one is not, so a vertex shared by two edges
      // running the same way vertically is counted once. Edges from y = 2 to y = 5 cover rows 2, 3
      // and 4.
      if (y < lo || y >= hi) continue;
      xs.push_back({e.x0 + (y - e.y0) * (e.x1 - e.x0) / (e.y1 - e.y0), e.dir});
    }
    std::sort(xs.begin(), xs.end());
    int count = 0;
    for (size_t i = 0; i + 1 < xs.size(); ++i) {
      // Winding adds edge directions, alternate flips between 0 and 1. For a square inside another
      // drawn the same way round, winding counts 1, 2, 1, 0 and fills the middle; alternate counts
      // 1, 0, 1, 0 and leaves a hole.
      count = winding ? count + xs[i].second : count ^ 1;
      if (count == 0) continue;
      // Rounding both ends up gives a half-open span: crossings at 1.5 and 4.0 become 2 and 4, so
      // pixels 2 and 3 are painted, and spans that meet at a crossing share no pixel.
      const double a = std::clamp(std::ceil(xs[i].first), -2e9, 2e9);
      const double b = std::clamp(std::ceil(xs[i + 1].first), -2e9, 2e9);
      if (a < b) eng::FillSpan(dst, y, (LONG)a, (LONG)b, clip, brush, rop);
    }
  }
}

// Clips a segment to a rectangle (Liang-Barsky); false when nothing is left.
bool ClipSegment(double& x0, double& y0, double& x1, double& y1, double l, double t, double r, double b) {
  // u0 and u1 bound the part kept, as fractions of the segment. For each side, p is the movement
  // towards it and q the distance left to it. From x = -10 to 10 with l = 0, p = -20 and q = -10
  // give u = 0.5, so the kept part starts at x = 0.
  double u0 = 0, u1 = 1;
  const double dx = x1 - x0, dy = y1 - y0;
  const double p[] = {-dx, dx, -dy, dy}, q[] = {x0 - l, r - x0, y0 - t, b - y0};
  for (int i = 0; i < 4; ++i) {
    // A segment parallel to this side is either wholly outside it or not limited by it, and
    // dividing by p would fail.
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    const double u = q[i] / p[i];
    if (p[i] < 0) u0 = std::max(u0, u);
    else u1 = std::min(u1, u);
    if (u0 > u1) return false;
  }
  // The end is computed first because it is measured from the original x0 and y0, which the next
  // lines overwrite.
  x1 = x0 + u1 * dx;
  y1 = y0 + u1 * dy;
  x0 = x0 + u0 * dx;
  y0 = y0 + u0 * dy;
  return true;
}

// A one-pixel line from (x0, y0) up to but not including (x1, y1).
void CosmeticLine(const eng::Bits& dst, LONG x0, LONG y0, LONG x1, LONG y1, const std::vector<RECTL>& clip,
                  const eng::BrushSource& brush, BYTE rop) {
  // Lines with all coordinates within this limit are walked in full, even outside the surface.
  // Beyond it, clipping first bounds the number of steps and keeps the error terms small.
  constexpr LONG kFar = 1 << 20;
  bool plotEnd = false;
  if (std::max({std::abs(x0), std::abs(y0), std::abs(x1), std::abs(y1)}) > kFar) {
    // Walk only the part near the surface; an end cut off there is not the
    // line's own end, so it is drawn.
    double a = x0, b = y0, c = x1, d = y1;
    if (!ClipSegment(a, b, c, d, -2, -2, dst.cx + 2.0, dst.cy + 2.0)) return;
    plotEnd = c != x1 || d != y1;
    x0 = std::lround(a), y0 = std::lround(b), x1 = std::lround(c), y1 = std::lround(d);
  }
  const LONG dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
  const LONG dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
  // dy is kept negative, so err balances steps in x against steps in y. From (0, 0) to (3, 1), err
  // starts at 3 - 1 = 2 and the walk plots (0, 0), (1, 0) and (2, 1), then stops at (3, 1).
  LONG err = dx + dy;
  // A line whose ends coincide plots nothing here, since the end point is excluded.
  while (x0 != x1 || y0 != y1) {
    eng::PlotClipped(dst, x0, y0, clip, brush, rop);
    const LONG e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x0 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y0 += sy;
    }
  }
  if (plotEnd) eng::PlotClipped(dst, x1, y1, clip, brush, rop);
}

// Rounds 28.4 to the nearest pixel with halves going up: 23 gives 1, 24 (1.5 pixels) gives 2, and
// -8 gives 0.
LONG Round(FIX v) { return (v + 8) >> 4; }

void StrokeOutline(const eng::Bits& dst, const std::vector<SubPath>& subs, const LINEATTRS* la,
                   const std::vector<RECTL>& clip, const eng::BrushSource& brush, BYTE rop) {
  // The flag is tested before elWidth.e because the float is meaningful only for geometric lines.
  // Widths up to 1 fall back to the one-pixel walk.
  const bool geometric = la && (la->fl & LA_GEOMETRIC) && la->elWidth.e > 1.0f;
  if (!geometric) {
    for (const SubPath& sp : subs) {
      const size_t n = sp.pts.size();
      // Each segment leaves out its end, which the next one starts with, so a joint is not plotted
      // twice; that matters for mixes that depend on the destination. An open figure's last point
      // stays undrawn.
      for (size_t i = 0; i + 1 < n; ++i)
        CosmeticLine(dst, Round(sp.pts[i].x), Round(sp.pts[i].y), Round(sp.pts[i + 1].x), Round(sp.pts[i + 1].y),
                     clip, brush, rop);
      if (n > 1 && sp.closed)
        CosmeticLine(dst, Round(sp.pts[n - 1].x), Round(sp.pts[n - 1].y), Round(sp.pts[0].x), Round(sp.pts[0].y),
                     clip, brush, rop);
      if (n == 1) {
        eng::PlotClipped(dst, Round(sp.pts[0].x), Round(sp.pts[0].y), clip, brush, rop);
      }
    }
    return;
  }
  // A wide line is a rectangle along each segment, with square ends that
  // also fill the corners of joins; all rectangles run the same way round,
  // so their overlaps stay filled in winding mode.
  const double half = la->elWidth.e / 2.0;
  std::vector<Polygon> quads;
  for (const SubPath& sp : subs) {
    const size_t n = sp.pts.size();
    // A lone point yields one segment from itself to itself, which the zero-length case below
    // turns into a square of the line's width.
    const size_t segments = n < 2 ? n : (sp.closed ? n : n - 1);
    for (size_t i = 0; i < segments; ++i) {
      const PointD p = ToPixels(sp.pts[i]), q = ToPixels(sp.pts[(i + 1) % n]);
      double dx = q.x - p.x, dy = q.y - p.y;
      const double len = std::hypot(dx, dy);
      if (len == 0) {
        dx = 1;
        dy = 0;
      } else {
        dx /= len;
        dy /= len;
      }
      // (nx, ny) is the direction turned by a quarter and scaled to half the width. A line from
      // (2, 5) to (6, 5) of width 2 becomes the rectangle x 1 to 7, y 4 to 6.
      const double nx = -dy * half, ny = dx * half;
      const PointD a = {p.x - dx * half, p.y - dy * half}, b = {q.x + dx * half, q.y + dy * half};
      quads.push_back({{a.x + nx, a.y + ny}, {b.x + nx, b.y + ny}, {b.x - nx, b.y - ny}, {a.x - nx, a.y - ny}});
    }
  }
  FillPolygons(dst, quads, true, clip, brush, rop);
}

void FillOutline(const eng::Bits& dst, const std::vector<SubPath>& subs, bool winding, const std::vector<RECTL>& clip,
                 const eng::BrushSource& brush, BYTE rop) {
  std::vector<Polygon> polys;
  for (const SubPath& sp : subs) {
    Polygon poly;
    for (const POINTFIX& p : sp.pts) poly.push_back(ToPixels(p));
    if (poly.size() > 2) polys.push_back(poly);
  }
  FillPolygons(dst, polys, winding, clip, brush, rop);
}

// What every path call needs: the target, the clip and the outline.
bool Prepare(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, eng::Bits* dst, std::vector<RECTL>* clip,
             std::vector<SubPath>* subs) {
  // The target comes first because its size is the area handed to ClipRects. Outline releases the
  // path lock before ClipRects may take the clip lock, so the two are not held together.
  if (!eng::DrawTarget(pso, dst)) return false;
  if (!Outline(ppo, subs)) return false;
  return eng::ClipRects(pco, {0, 0, dst->cx, dst->cy}, clip);
}

}  // namespace

PATHOBJ* EngineCreatePolyline(const std::vector<POINTL>& points, bool closed) {
  PATHOBJ* ppo = EngCreatePath();
  if (!ppo || points.empty()) return ppo;
  // Pixels become 28.4 by multiplying by 16, so x = 3 is stored as 48.
  PATHOBJ_bMoveTo(ppo, POINTFIX{points[0].x * 16, points[0].y * 16});
  std::vector<POINTFIX> rest;
  for (size_t i = 1; i < points.size(); ++i) rest.push_back(POINTFIX{points[i].x * 16, points[i].y * 16});
  if (!rest.empty()) PATHOBJ_bPolyLineTo(ppo, rest.data(), (ULONG)rest.size());
  if (closed) PATHOBJ_bCloseFigure(ppo);
  return ppo;
}

PATHOBJ* EngineCreateRectPath(const RECTL& r) {
  return EngineCreatePolyline({{r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom}}, true);
}

}  // namespace plat

using plat::Paths;

VX_EXTERN_C PATHOBJ* WINAPI EngCreatePath(void) {
  auto p = std::make_unique<plat::EngPath>();
  auto& s = Paths();
  std::lock_guard<std::mutex> g(s.lock);
  PATHOBJ* ppo = &p->po;
  s.paths[ppo] = std::move(p);
  return ppo;
}

VX_EXTERN_C VOID WINAPI EngDeletePath(PATHOBJ* ppo) {
  auto& s = Paths();
  std::lock_guard<std::mutex> g(s.lock);
  s.paths.erase(ppo);
}

VX_EXTERN_C BOOL WINAPI PATHOBJ_bMoveTo(PATHOBJ* ppo, POINTFIX ptfx) {
  auto& s = Paths();
  std::lock_guard<std::mutex> g(s.lock);
  plat::EngPath* p = plat::Find(s, ppo);
  if (!p) return FALSE;
  // Starts a new figure even if the last one has only a point. Such a figure is skipped by fills
  // but shows as a single pixel in a thin stroke.
  p->subs.push_back({{ptfx}, false});
  return TRUE;
}

VX_EXTERN_C BOOL WINAPI PATHOBJ_bPolyLineTo(PATHOBJ* ppo, POINTFIX* pptfx, ULONG cptfx) {
  auto& s = Paths();
  std::lock_guard<std::mutex> g(s.lock);
  plat::EngPath* p = plat::Find(s, ppo);
  // Lines continue a figure begun with PATHOBJ_bMoveTo.
  if (!p || p->subs.empty() || p->subs.back().closed || (!pptfx && cptfx)) return FALSE;
  p->subs.back().pts.insert(p->subs.back().pts.end(), pptfx, pptfx + cptfx);
  plat::CountLines(p);
  return TRUE;
}

VX_EXTERN_C BOOL WINAPI PATHOBJ_bCloseFigure(PATHOBJ* ppo) {
  auto& s = Paths();
  std::lock_guard<std::mutex> g(s.lock);
  plat::EngPath* p = plat::Find(s, ppo);
  if (!p || p->subs.empty()) return FALSE;
  // Only the flag changes; the first point is not appended again. Further lines are refused until
  // PATHOBJ_bMoveTo starts another figure.
  p->subs.back().closed = true;
  plat::CountLines(p);
  return TRUE;
}

VX_EXTERN_C VOID WINAPI PATHOBJ_vEnumStart(PATHOBJ* ppo) {
  auto& s = Paths();
  std::lock_guard<std::mutex> g(s.lock);
  if (plat::EngPath* p = plat::Find(s, ppo)) p->cursor = 0;
}

// One figure per call; TRUE while more follow.
VX_EXTERN_C BOOL WINAPI PATHOBJ_bEnum(PATHOBJ* ppo, PATHDATA* ppd) {
  if (!ppd) return FALSE;
  *ppd = PATHDATA{};
  auto& s = Paths();
  std::lock_guard<std::mutex> g(s.lock);
  plat::EngPath* p = plat::Find(s, ppo);
  if (!p || p->cursor >= p->subs.size()) return FALSE;
  plat::SubPath& sp = p->subs[p->cursor];
  ppd->flags = PD_BEGINSUBPATH | PD_ENDSUBPATH | (sp.closed ? PD_CLOSEFIGURE : 0) | (p->cursor == 0 ? PD_RESETSTYLE : 0);
  ppd->count = (ULONG)sp.pts.size();
  // Points into the path's own storage, so it is good only until the path is changed or deleted.
  ppd->pptfx = sp.pts.data();
  ++p->cursor;
  // The last figure is delivered together with FALSE, so a caller must use the data before testing
  // the result. Three figures return TRUE, TRUE, FALSE.
  return p->cursor < p->subs.size() ? TRUE : FALSE;
}

VX_EXTERN_C VOID WINAPI PATHOBJ_vGetBounds(PATHOBJ* ppo, PRECTFX prectfx) {
  if (!prectfx) return;
  *prectfx = RECTFX{0, 0, 0, 0};
  auto& s = Paths();
  std::lock_guard<std::mutex> g(s.lock);
  plat::EngPath* p = plat::Find(s, ppo);
  if (!p) return;
  bool first = true;
  for (const plat::SubPath& sp : p->subs)
    for (const POINTFIX& pt : sp.pts) {
      // The first point seeds the bounds; starting from the zero rectangle would stretch them to
      // the origin.
      if (first) {
        *prectfx = RECTFX{pt.x, pt.y, pt.x, pt.y};
        first = false;
      }
      prectfx->xLeft = std::min(prectfx->xLeft, pt.x);
      prectfx->yTop = std::min(prectfx->yTop, pt.y);
      prectfx->xRight = std::max(prectfx->xRight, pt.x);
      prectfx->yBottom = std::max(prectfx->yBottom, pt.y);
    }
}

VX_EXTERN_C BOOL WINAPI EngFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg,
                                    MIX mix, FLONG flOptions) {
  plat::EngineCall call = plat::eng::BeginCall("EngFillPath", pso, pco);
  call.mix = mix;
  call.mode = flOptions;
  call.brushColor = pbo ? pbo->iSolidColor : 0;
  plat::eng::Bits dst;
  std::vector<RECTL> clip;
  std::vector<plat::SubPath> subs;
  plat::eng::BrushSource brush;
  if (!plat::Prepare(pso, ppo, pco, &dst, &clip, &subs) || !plat::eng::BrushPattern(pbo, pptlBrushOrg, &brush))
    return plat::eng::EndCall(call, FALSE);
  plat::FillOutline(dst, subs, (flOptions & FP_WINDINGMODE) != 0, clip, brush, plat::eng::Rop3FromMix(mix));
  return plat::eng::EndCall(call, TRUE);
}

VX_EXTERN_C BOOL WINAPI EngStrokePath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ*, BRUSHOBJ* pbo,
                                      POINTL* pptlBrushOrg, LINEATTRS* plineattrs, MIX mix) {
  plat::EngineCall call = plat::eng::BeginCall("EngStrokePath", pso, pco);
  call.mix = mix;
  call.brushColor = pbo ? pbo->iSolidColor : 0;
  plat::eng::Bits dst;
  std::vector<RECTL> clip;
  std::vector<plat::SubPath> subs;
  plat::eng::BrushSource brush;
  if (!plat::Prepare(pso, ppo, pco, &dst, &clip, &subs) || !plat::eng::BrushPattern(pbo, pptlBrushOrg, &brush))
    return plat::eng::EndCall(call, FALSE);
  plat::StrokeOutline(dst, subs, plineattrs, clip, brush, plat::eng::Rop3FromMix(mix));
  return plat::eng::EndCall(call, TRUE);
}

// The fill first, under the fill's mix, then the outline drawn over it.
VX_EXTERN_C BOOL WINAPI EngStrokeAndFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ*, BRUSHOBJ* pboStroke,
                                             LINEATTRS* plineattrs, BRUSHOBJ* pboFill, POINTL* pptlBrushOrg,
                                             MIX mixFill, FLONG flOptions) {
  plat::EngineCall call = plat::eng::BeginCall("EngStrokeAndFillPath", pso, pco);
  call.mix = mixFill;
  call.mode = flOptions;
  call.brushColor = pboFill ? pboFill->iSolidColor : 0;
  plat::eng::Bits dst;
  std::vector<RECTL> clip;
  std::vector<plat::SubPath> subs;
  plat::eng::BrushSource fill, stroke;
  // Both brushes are resolved before anything is painted, so a bad stroke brush does not leave a
  // filled shape without its outline.
  if (!plat::Prepare(pso, ppo, pco, &dst, &clip, &subs) || !plat::eng::BrushPattern(pboFill, pptlBrushOrg, &fill) ||
      !plat::eng::BrushPattern(pboStroke, pptlBrushOrg, &stroke))
    return plat::eng::EndCall(call, FALSE);
  plat::FillOutline(dst, subs, (flOptions & FP_WINDINGMODE) != 0, clip, fill, plat::eng::Rop3FromMix(mixFill));
  plat::StrokeOutline(dst, subs, plineattrs, clip, stroke, plat::eng::Rop3FromMix(R2_COPYPEN));
  return plat::eng::EndCall(call, TRUE);
}

VX_EXTERN_C BOOL WINAPI EngLineTo(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, LONG x1, LONG y1, LONG x2, LONG y2,
                                  RECTL*, MIX mix) {
  plat::EngineCall call = plat::eng::BeginCall("EngLineTo", pso, pco);
  call.mix = mix;
  call.brushColor = pbo ? pbo->iSolidColor : 0;
  call.rect = RECTL{x1, y1, x2, y2};
  plat::eng::Bits dst;
  std::vector<RECTL> clip;
  plat::eng::BrushSource brush;
  // A null origin anchors a pattern brush at (0, 0) of the surface.
  if (!plat::eng::DrawTarget(pso, &dst) || !plat::eng::BrushPattern(pbo, nullptr, &brush) ||
      !plat::eng::ClipRects(pco, {0, 0, dst.cx, dst.cy}, &clip))
    return plat::eng::EndCall(call, FALSE);
  plat::CosmeticLine(dst, x1, y1, x2, y2, clip, brush, plat::eng::Rop3FromMix(mix));
  return plat::eng::EndCall(call, TRUE);
}
