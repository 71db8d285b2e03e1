// The engine's clip objects: rectangle lists behind CLIPOBJ, their
// enumeration, and the clipping of drawing areas.
#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

#include "engine_internal.h"

namespace plat {
namespace {

struct EngClip {
  CLIPOBJ co{};
  std::vector<RECTL> rects;
  size_t cursor = 0;
};

struct ClipState {
  std::mutex lock;
  std::map<CLIPOBJ*, std::unique_ptr<EngClip>> clips;
  ULONG uniq = 1;
};

ClipState& Clips() {
  static ClipState* s = new ClipState;
  return *s;
}

// Sets the rectangles, in rows top down and left to right, and the
// complexity and bounds that follow from them.
void AssignRects(EngClip* c, std::vector<RECTL> rects) {
  rects.erase(std::remove_if(rects.begin(), rects.end(), [](const RECTL& r) { return eng::IsEmpty(r); }),
              rects.end());
  std::sort(rects.begin(), rects.end(),
            [](const RECTL& a, const RECTL& b) { return a.top != b.top ? a.top < b.top : a.left < b.left; });
  c->rects = rects;
  c->cursor = 0;
  RECTL bounds = {0, 0, 0, 0};
  if (!rects.empty()) {
    bounds = rects[0];
    for (const RECTL& r : rects) {
      bounds.left = std::min(bounds.left, r.left);
      bounds.top = std::min(bounds.top, r.top);
      bounds.right = std::max(bounds.right, r.right);
      bounds.bottom = std::max(bounds.bottom, r.bottom);
    }
  }
  c->co.rclBounds = bounds;
  c->co.iDComplexity = rects.empty() ? DC_TRIVIAL : rects.size() == 1 ? DC_RECT : DC_COMPLEX;
  c->co.iFComplexity = rects.size() <= 1 ? FC_RECT : FC_COMPLEX;
  c->co.iMode = 0;  // TC_RECTANGLES
}

// Must be called with the lock held.
EngClip* Find(ClipState& s, CLIPOBJ* pco) {
  auto it = s.clips.find(pco);
  return it == s.clips.end() ? nullptr : it->second.get();
}

CLIPOBJ* NewClip(const std::vector<RECTL>& rects) {
  auto& s = Clips();
  auto c = std::make_unique<EngClip>();
  AssignRects(c.get(), rects);
  std::lock_guard<std::mutex> g(s.lock);
  c->co.iUniq = s.uniq++;
  CLIPOBJ* pco = &c->co;
  s.clips[pco] = std::move(c);
  return pco;
}

}  // namespace

CLIPOBJ* EngineCreateClip(const std::vector<RECTL>& rects) { return NewClip(rects); }

bool EngineSetClipRects(CLIPOBJ* pco, const std::vector<RECTL>& rects) {
  auto& s = Clips();
  std::lock_guard<std::mutex> g(s.lock);
  EngClip* c = Find(s, pco);
  if (!c) return false;
  AssignRects(c, rects);
  return true;
}

namespace eng {

RECTL Intersect(const RECTL& a, const RECTL& b) {
  RECTL r = {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
             std::min(a.bottom, b.bottom)};
  if (IsEmpty(r)) r = {0, 0, 0, 0};
  return r;
}

RECTL Ordered(const RECTL& r) {
  return {std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
          std::max(r.top, r.bottom)};
}

bool ClipRects(CLIPOBJ* pco, const RECTL& area, std::vector<RECTL>* out) {
  out->clear();
  if (IsEmpty(area)) return true;
  if (!pco || pco->iDComplexity == DC_TRIVIAL) {
    out->push_back(area);
    return true;
  }
  if (pco->iDComplexity == DC_RECT) {
    RECTL r = Intersect(area, pco->rclBounds);
    if (!IsEmpty(r)) out->push_back(r);
    return true;
  }
  auto& s = Clips();
  std::lock_guard<std::mutex> g(s.lock);
  EngClip* c = Find(s, pco);
  if (!c) {
    // A complex region the engine knows nothing of cannot be honoured.
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  for (const RECTL& rc : c->rects) {
    RECTL r = Intersect(area, rc);
    if (!IsEmpty(r)) out->push_back(r);
  }
  return true;
}

}  // namespace eng
}  // namespace plat

using plat::Clips;

// A new clip object without rectangles (trivial); a driver sets its bounds
// and complexity itself for a single rectangle.
VX_EXTERN_C CLIPOBJ* WINAPI EngCreateClip(void) { return plat::NewClip({}); }

VX_EXTERN_C VOID WINAPI EngDeleteClip(CLIPOBJ* pco) {
  auto& s = Clips();
  std::lock_guard<std::mutex> g(s.lock);
  s.clips.erase(pco);
}

VX_EXTERN_C ULONG WINAPI CLIPOBJ_cEnumStart(CLIPOBJ* pco, BOOL, ULONG, ULONG, ULONG cLimit) {
  if (!pco) return 0;
  auto& s = Clips();
  std::lock_guard<std::mutex> g(s.lock);
  plat::EngClip* c = plat::Find(s, pco);
  // A trivial or rectangle clip enumerates one rectangle, its bounds.
  size_t count = 1;
  if (c && pco->iDComplexity == DC_COMPLEX) {
    c->cursor = 0;
    count = c->rects.size();
  }
  return cLimit && count > cLimit ? 0xFFFFFFFFu : (ULONG)count;
}

VX_EXTERN_C BOOL WINAPI CLIPOBJ_bEnum(CLIPOBJ* pco, ULONG cj, ULONG* pv) {
  auto* er = reinterpret_cast<ENUMRECTS*>(pv);
  if (!pco || !er || cj < sizeof(ENUMRECTS)) return FALSE;
  const size_t capacity = (cj - offsetof(ENUMRECTS, arcl)) / sizeof(RECTL);
  auto& s = Clips();
  std::lock_guard<std::mutex> g(s.lock);
  plat::EngClip* c = plat::Find(s, pco);
  if (!c || pco->iDComplexity != DC_COMPLEX) {
    // A single rectangle: the clip's bounds.
    er->c = 1;
    er->arcl[0] = pco->rclBounds;
    return FALSE;
  }
  size_t n = 0;
  while (n < capacity && c->cursor < c->rects.size()) er->arcl[n++] = c->rects[c->cursor++];
  er->c = (ULONG)n;
  return c->cursor < c->rects.size() ? TRUE : FALSE;
}
