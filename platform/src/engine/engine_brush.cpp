// The engine's brush objects: solid, pattern and hatch brushes, the
// driver's realization kept with the brush (BRUSHOBJ_pvAllocRbrush /
// BRUSHOBJ_pvGetRbrush, which calls the driver's DrvRealizeBrush), and what
// the engine itself paints with a brush.
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>

#include "engine_internal.h"

namespace plat {
namespace {

// Keeps pattern and hatch brushes in one locked registry, keyed by the address of the BRUSHOBJ
// inside each entry, while solid brushes are plain values without an entry. A registered brush
// holds its pattern twice: as a locked bitmap to show the driver, and as gray cells that
// BrushPattern hands to the engine's own drawing. BRUSHOBJ_pvGetRbrush looks up the function
// EngineBindDriver recorded for the target's device and calls it with the lock released, so
// binding has to come before the first realization.
typedef BOOL(WINAPI* PFN_RealizeBrush)(BRUSHOBJ*, SURFOBJ*, SURFOBJ*, SURFOBJ*, XLATEOBJ*, ULONG);

// Held by unique_ptr so that the address of bo, the handle callers use, stays fixed when ownership
// moves. The target's hdev is read at realization, so that surface must live until then.
struct EngBrush {
  BRUSHOBJ bo{};
  SURFOBJ* target = nullptr;
  HSURF pattern = nullptr;  // the engine's copy of the pattern (or the hatch bitmap)
  SURFOBJ* patternSo = nullptr;
  bool hasXlate = false;
  XLATEOBJ xlate{};
  std::vector<ULONG> xlateTable;
  ULONG hatch = HS_DDI_MAX;
  std::vector<BYTE> gray;  // what the engine paints, w x h
  LONG w = 0, h = 0;
};

struct BrushState {
  std::mutex lock;
  std::map<BRUSHOBJ*, std::unique_ptr<EngBrush>> brushes;
  std::map<BRUSHOBJ*, std::vector<BYTE>> realized;
  std::map<HDEV, PFN_RealizeBrush> realize;
};

BrushState& Brushes() {
  static BrushState* s = new BrushState;
  return *s;
}


// An engine-owned top-down copy of a bitmap's pixels.
bool CopyPattern(SURFOBJ* src, EngBrush* b) {
  eng::Bits in;
  if (!eng::ReadSource(src, &in)) return false;
  HSURF copy = (HSURF)EngCreateBitmap(src->sizlBitmap, 0, in.format, BMF_TOPDOWN, nullptr);
  SURFOBJ* so = copy ? EngLockSurface(copy) : nullptr;
  if (!so) {
    if (copy) EngDeleteSurface(copy);
    return false;
  }
  // Rounded up to whole bytes: 10 pixels at 1 bit give (10 + 7) / 8 = 2. Rows are copied one by
  // one because the two bitmaps can differ in stride.
  const size_t rowBytes = ((size_t)in.cx * eng::BitsPerPixel(in.format) + 7) / 8;
  for (LONG y = 0; y < in.cy; ++y) memcpy((BYTE*)so->pvScan0 + (ptrdiff_t)y * so->lDelta, in.Row(y), rowBytes);
  b->pattern = copy;
  b->patternSo = so;
  return true;
}

void FillGray(EngBrush* b) {
  eng::Bits in;
  eng::ReadSource(b->patternSo, &in);
  b->w = in.cx;
  b->h = in.cy;
  b->gray.resize((size_t)in.cx * in.cy);
  for (LONG y = 0; y < in.cy; ++y)
    for (LONG x = 0; x < in.cx; ++x)
      b->gray[(size_t)y * in.cx + x] = eng::SourceGray(in, b->hasXlate ? &b->xlate : nullptr, x, y);
}

BRUSHOBJ* Register(std::unique_ptr<EngBrush> b) {
  // This mark makes BrushPattern look the brush up in the registry instead of painting
  // iSolidColor.
  b->bo.iSolidColor = BRUSHOBJ_NOT_SOLID;
  auto& s = Brushes();
  std::lock_guard<std::mutex> g(s.lock);
  BRUSHOBJ* pbo = &b->bo;
  s.brushes[pbo] = std::move(b);
  return pbo;
}

bool HatchPixel(ULONG hatch, int x, int y) {
  switch (hatch) {
    case HS_HORIZONTAL: return y == 0;
    case HS_VERTICAL: return x == 0;
    case HS_FDIAGONAL: return x == y;
    case HS_BDIAGONAL: return x == 7 - y;
    case HS_CROSS: return x == 0 || y == 0;
    default: return x == y || x == 7 - y;
  }
}

}  // namespace

void EngineBindDriver(HDEV hdev, const DRVENABLEDATA& table) {
  // Stays null when the table has no such entry. The null is stored too, replacing an earlier
  // function, and BRUSHOBJ_pvGetRbrush then returns null.
  PFN_RealizeBrush fn = nullptr;
  for (ULONG i = 0; i < table.c && table.pdrvfn; ++i)
    if (table.pdrvfn[i].iFunc == INDEX_DrvRealizeBrush)
      fn = reinterpret_cast<PFN_RealizeBrush>(reinterpret_cast<void (*)(void)>(table.pdrvfn[i].pfn));
  auto& s = Brushes();
  std::lock_guard<std::mutex> g(s.lock);
  s.realize[hdev] = fn;
}

namespace eng {
void ForgetDeviceDriver(HDEV hdev) {
  auto& s = Brushes();
  std::lock_guard<std::mutex> g(s.lock);
  s.realize.erase(hdev);
}
}  // namespace eng

BRUSHOBJ EngineSolidBrush(ULONG color) {
  BRUSHOBJ bo{};
  bo.iSolidColor = color;
  return bo;
}

BRUSHOBJ* EngineCreatePatternBrush(SURFOBJ* target, SURFOBJ* pattern, const XLATEOBJ* xlate) {
  auto b = std::make_unique<EngBrush>();
  b->target = target;
  if (!CopyPattern(pattern, b.get())) return nullptr;
  if (xlate) {
    b->hasXlate = true;
    b->xlate = *xlate;
    if (xlate->pulXlate && xlate->cEntries) {
      b->xlateTable.assign(xlate->pulXlate, xlate->pulXlate + xlate->cEntries);
      // The copied struct still points at the caller's table; redirecting it to the brush's own
      // copy lets the caller's go away.
      b->xlate.pulXlate = b->xlateTable.data();
    } else {
      b->xlate.pulXlate = nullptr;
      b->xlate.cEntries = 0;
    }
  }
  FillGray(b.get());
  return Register(std::move(b));
}

BRUSHOBJ* EngineCreateHatchBrush(SURFOBJ* target, ULONG hatch, ULONG color) {
  if (hatch >= HS_DDI_MAX) return nullptr;
  auto b = std::make_unique<EngBrush>();
  b->target = target;
  b->hatch = hatch;
  // The driver is shown the hatch as an 8 x 8 one-bit bitmap, lines set.
  b->pattern = (HSURF)EngCreateBitmap(SIZEL{8, 8}, 0, BMF_1BPP, BMF_TOPDOWN, nullptr);
  b->patternSo = b->pattern ? EngLockSurface(b->pattern) : nullptr;
  if (!b->patternSo) {
    if (b->pattern) EngDeleteSurface(b->pattern);
    return nullptr;
  }
  b->w = b->h = 8;
  b->gray.assign(64, 255);
  // Bitmap and gray cells are set together so both show the same lines. With HS_FDIAGONAL, row 3
  // has x = 3 set, giving 0x80 >> 3 = 0x10 in the bitmap and the color in gray[27].
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      if (HatchPixel(hatch, x, y)) {
        ((BYTE*)b->patternSo->pvScan0)[y * b->patternSo->lDelta] |= (BYTE)(0x80 >> x);
        b->gray[y * 8 + x] = (BYTE)color;
      }
  return Register(std::move(b));
}

void EngineDeleteBrush(BRUSHOBJ* pbo) {
  std::unique_ptr<EngBrush> b;
  {
    auto& s = Brushes();
    std::lock_guard<std::mutex> g(s.lock);
    s.realized.erase(pbo);
    auto it = s.brushes.find(pbo);
    if (it == s.brushes.end()) return;
    // Ownership leaves the map under the lock, so the surfaces are released below without holding
    // it.
    b = std::move(it->second);
    s.brushes.erase(it);
  }
  if (b->patternSo) EngUnlockSurface(b->patternSo);
  if (b->pattern) EngDeleteSurface(b->pattern);
}

LINEATTRS EngineLineAttrs(FLOAT width) {
  LINEATTRS la{};
  // elWidth is a union: the float member goes with LA_GEOMETRIC, the integer one with cosmetic
  // lines. A width of exactly 1.0 is cosmetic.
  if (width > 1.0f) {
    la.fl = LA_GEOMETRIC;
    la.elWidth.e = width;
  } else {
    la.elWidth.l = 1;
  }
  return la;
}

namespace eng {

bool BrushPattern(BRUSHOBJ* pbo, const POINTL* origin, BrushSource* out) {
  if (!pbo) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  *out = BrushSource();
  if (pbo->iSolidColor != BRUSHOBJ_NOT_SOLID) {
    out->color = (BYTE)(pbo->iSolidColor & 0xFF);
    return true;
  }
  auto& s = Brushes();
  std::lock_guard<std::mutex> g(s.lock);
  auto it = s.brushes.find(pbo);
  if (it == s.brushes.end() || it->second->gray.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  out->solid = false;
  // The cells are copied, so drawing can go on after the lock is dropped without touching the
  // registry entry.
  out->cells = it->second->gray;
  out->w = it->second->w;
  out->h = it->second->h;
  if (origin) out->origin = *origin;
  return true;
}

}  // namespace eng
}  // namespace plat

using plat::Brushes;

// Memory for the driver's realization of a brush; it stays with the brush
// until the brush goes, or until the realization fails.
VX_EXTERN_C PVOID WINAPI BRUSHOBJ_pvAllocRbrush(BRUSHOBJ* pbo, ULONG cj) {
  if (!pbo) return nullptr;
  auto& s = Brushes();
  std::lock_guard<std::mutex> g(s.lock);
  try {
    std::vector<BYTE>& mem = s.realized[pbo];
    // At least one byte is kept so that data() is not null for cj = 0. A second call for the same
    // brush may move the memory, which ends the use of the earlier pointer.
    mem.assign(cj ? cj : 1, 0);
    pbo->pvRbrush = mem.data();
  } catch (const std::bad_alloc&) {
    s.realized.erase(pbo);
    pbo->pvRbrush = nullptr;
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  return pbo->pvRbrush;
}

// The driver's realization of the brush, asking the driver of the brush's
// surface (DrvRealizeBrush) for one the first time.
VX_EXTERN_C PVOID WINAPI BRUSHOBJ_pvGetRbrush(BRUSHOBJ* pbo) {
  if (!pbo) return nullptr;
  if (pbo->pvRbrush) return pbo->pvRbrush;
  SURFOBJ* target = nullptr;
  SURFOBJ* pattern = nullptr;
  XLATEOBJ* xlate = nullptr;
  ULONG hatch = 0;
  plat::PFN_RealizeBrush realize = nullptr;
  {
    auto& s = Brushes();
    std::lock_guard<std::mutex> g(s.lock);
    auto it = s.brushes.find(pbo);
    if (it == s.brushes.end()) return nullptr;
    plat::EngBrush* b = it->second.get();
    target = b->target;
    pattern = b->patternSo;
    xlate = b->hasXlate ? &b->xlate : nullptr;
    hatch = b->hatch;
    auto fn = target ? s.realize.find(target->hdev) : s.realize.end();
    if (fn != s.realize.end()) realize = fn->second;
  }
  if (!realize) return nullptr;
  // The driver calls back into BRUSHOBJ_pvAllocRbrush: no lock is held here.
  if (realize(pbo, target, pattern, nullptr, xlate, hatch) && pbo->pvRbrush) return pbo->pvRbrush;
  // Also reached when the driver reports success but left pvRbrush null. Clearing both records
  // makes the next call ask the driver again.
  auto& s = Brushes();
  std::lock_guard<std::mutex> g(s.lock);
  s.realized.erase(pbo);
  pbo->pvRbrush = nullptr;
  return nullptr;
}

VX_EXTERN_C ULONG WINAPI BRUSHOBJ_ulGetBrushColor(BRUSHOBJ* pbo) { return pbo ? pbo->iSolidColor : 0xFFFFFFFFu; }
