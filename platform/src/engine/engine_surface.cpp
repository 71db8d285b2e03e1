// The graphics engine's surface, bitmap and palette objects, the abort check
// and the printer write that graphics drivers call.
#include <plat/engine.h>
#include <plat/machine.h>
#include <winddi.h>
#include <winspool.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine_internal.h"

namespace plat {
namespace {

// Keeps surfaces, palettes and devices in maps keyed by handle numbers it makes up itself, under
// one mutex. A device is created, then bound to the driver's DHPDEV, and EngAssociateSurface
// copies that value into a surface, so the binding has to come first. EngLockSurface hands out a
// pointer to the SURFOBJ inside the stored surface, and the lock count keeps EngDeleteSurface from
// freeing it meanwhile. Failing entry points set the last error and return null or FALSE.
struct EngSurface {
  SURFOBJ so{};
  bool device = false;
  bool banding = false;
  bool associated = false;
  FLONG hooks = 0;
  int locks = 0;
  // When filled, so.pvBits and so.pvScan0 point into this vector, so it must not be resized once
  // the surface is built.
  std::vector<BYTE> ownBits;  // engine-allocated memory of a bitmap without caller memory
};

struct EngineState {
  std::mutex lock;
  uintptr_t next = 0x7E000000;  // engine handles live apart from kernel handles
  // Held by unique_ptr so that a SURFOBJ keeps its address, which drivers hold while it is locked,
  // from creation to deletion.
  std::map<uintptr_t, std::unique_ptr<EngSurface>> surfaces;
  std::map<uintptr_t, std::vector<ULONG>> palettes;
  std::map<uintptr_t, DHPDEV> devices;
  bool aborted = false;
  ULONG uniq = 1;

  // The caller holds the lock. The first handle is 0x7E000004, and the three maps share the
  // counter, so a palette's number does not also name a surface.
  uintptr_t NewHandle() { return next += 4; }
};

// Allocated once and not deleted, so the state is still there for calls made while static objects
// are destroyed at exit.
EngineState& State() {
  static EngineState* s = new EngineState;
  return *s;
}


// The caller holds the lock, and the pointer is good until the surface is erased.
EngSurface* FindSurface(EngineState& s, HSURF h) {
  auto it = s.surfaces.find((uintptr_t)h);
  return it == s.surfaces.end() ? nullptr : it->second.get();
}

}  // namespace

HDEV EngineCreateDevice() {
  auto& s = State();
  std::lock_guard<std::mutex> g(s.lock);
  uintptr_t h = s.NewHandle();
  s.devices[h] = nullptr;
  return (HDEV)h;
}

// Surfaces associated earlier keep the dhpdev they copied; a new binding reaches later
// associations.
void EngineBindDevice(HDEV hdev, DHPDEV dhpdev) {
  auto& s = State();
  std::lock_guard<std::mutex> g(s.lock);
  s.devices[(uintptr_t)hdev] = dhpdev;
}

void EngineDeleteDevice(HDEV hdev) {
  {
    auto& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    s.devices.erase((uintptr_t)hdev);
  }
  // Called after the block above has released the state lock. The mutex is not recursive, so
  // holding it here would deadlock if the call led back into this state.
  eng::ForgetDeviceDriver(hdev);
}

void EngineSetAbort(bool aborted) {
  auto& s = State();
  std::lock_guard<std::mutex> g(s.lock);
  s.aborted = aborted;
}

EngineSurfaceInfo EngineSurface(HSURF hsurf) {
  auto& s = State();
  std::lock_guard<std::mutex> g(s.lock);
  EngineSurfaceInfo info;
  EngSurface* surf = FindSurface(s, hsurf);
  // An unknown handle yields the default info, with exists left unset, and does not touch the last
  // error.
  if (!surf) return info;
  info.exists = true;
  info.device = surf->device;
  info.banding = surf->banding;
  info.hooks = surf->hooks;
  info.hdev = surf->so.hdev;
  info.dhpdev = surf->so.dhpdev;
  info.dhsurf = surf->so.dhsurf;
  info.size = surf->so.sizlBitmap;
  info.format = surf->so.iBitmapFormat;
  info.locks = surf->locks;
  info.bits = surf->so.pvBits;
  info.delta = surf->so.lDelta;
  info.associated = surf->associated;
  return info;
}

size_t EngineLiveSurfaces() {
  auto& s = State();
  std::lock_guard<std::mutex> g(s.lock);
  return s.surfaces.size();
}

size_t EngineLivePalettes() {
  auto& s = State();
  std::lock_guard<std::mutex> g(s.lock);
  return s.palettes.size();
}

std::vector<ULONG> EnginePaletteColors(HPALETTE hpal) {
  auto& s = State();
  std::lock_guard<std::mutex> g(s.lock);
  auto it = s.palettes.find((uintptr_t)hpal);
  return it == s.palettes.end() ? std::vector<ULONG>() : it->second;
}

namespace eng {
// Zero marks a format without a fixed pixel size here; both surface creators reject it.
ULONG BitsPerPixel(ULONG format) {
  switch (format) {
    case BMF_1BPP: return 1;
    case BMF_4BPP: return 4;
    case BMF_8BPP: return 8;
    case BMF_16BPP: return 16;
    case BMF_24BPP: return 24;
    case BMF_32BPP: return 32;
    default: return 0;
  }
}
}  // namespace eng
}  // namespace plat

using plat::EngSurface;
using plat::State;

VX_EXTERN_C HPALETTE WINAPI EngCreatePalette(ULONG iMode, ULONG cColors, ULONG* pulColors, FLONG, FLONG, FLONG) {
  if (iMode != PAL_INDEXED || cColors == 0 || cColors > 65536 || !pulColors) {
    // Only indexed palettes are made by the drivers of this package.
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto& s = State();
  std::lock_guard<std::mutex> g(s.lock);
  uintptr_t h = s.NewHandle();
  // The colors are copied, so the caller may free its array afterwards.
  s.palettes[h] = std::vector<ULONG>(pulColors, pulColors + cColors);
  return (HPALETTE)h;
}

VX_EXTERN_C BOOL WINAPI EngDeletePalette(HPALETTE hpal) {
  auto& s = State();
  std::lock_guard<std::mutex> g(s.lock);
  if (!s.palettes.erase((uintptr_t)hpal)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

VX_EXTERN_C HBITMAP WINAPI EngCreateBitmap(SIZEL sizl, LONG lWidth, ULONG iFormat, FLONG fl, PVOID pvBits) {
  ULONG bpp = plat::eng::BitsPerPixel(iFormat);
  // Computed in 64 bits so that a large width cannot overflow. Ten pixels at 24 bits need (240 +
  // 7) / 8 = 30 bytes, the least lWidth accepted with caller memory; a row the engine allocates
  // itself takes 271 / 32 * 4 = 32.
  int64_t minStride = ((int64_t)sizl.cx * bpp + 7) / 8;
  if (!bpp || sizl.cx <= 0 || sizl.cy <= 0 || (pvBits && lWidth < minStride)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Without caller memory the engine allocates rows padded to 32 bits.
  LONG stride = pvBits ? lWidth : (LONG)((((int64_t)sizl.cx * bpp + 31) / 32) * 4);
  auto surf = std::make_unique<EngSurface>();
  int64_t bytes = (int64_t)stride * sizl.cy;
  if (!pvBits) {
    try {
      // The rows start zeroed. An allocation failure is turned into an error code here, because an
      // exception must not leave through the C entry point.
      surf->ownBits.assign((size_t)bytes, 0);
    } catch (...) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    pvBits = surf->ownBits.data();
  }
  auto& s = State();
  std::lock_guard<std::mutex> g(s.lock);
  uintptr_t h = s.NewHandle();
  SURFOBJ& so = surf->so;
  so.hsurf = (HSURF)h;
  so.sizlBitmap = sizl;
  so.cjBits = (ULONG)bytes;
  so.pvBits = pvBits;
  if (fl & BMF_TOPDOWN) {
    so.pvScan0 = pvBits;
    so.lDelta = stride;
  } else {
    // In a bottom-up bitmap the top scan line is the last row in memory, and a negative lDelta
    // steps back from it. With a stride of 32 and 5 rows, pvScan0 is pvBits + 128 and lDelta is
    // -32.
    so.pvScan0 = (BYTE*)pvBits + (int64_t)stride * (sizl.cy - 1);
    so.lDelta = -stride;
  }
  so.iUniq = s.uniq++;
  so.iBitmapFormat = iFormat;
  so.iType = STYPE_BITMAP;
  // Of the caller's flags just the top-down bit is kept.
  so.fjBitmap = (USHORT)(fl & BMF_TOPDOWN);
  s.surfaces[h] = std::move(surf);
  return (HBITMAP)h;
}

VX_EXTERN_C HSURF WINAPI EngCreateDeviceSurface(DHSURF dhsurf, SIZEL sizl, ULONG iFormatCompat) {
  if (sizl.cx <= 0 || sizl.cy <= 0 || !plat::eng::BitsPerPixel(iFormatCompat)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // No pixel memory belongs to a device surface: pvBits, pvScan0 and lDelta stay zero, and the
  // driver reaches its own data through dhsurf.
  auto surf = std::make_unique<EngSurface>();
  surf->device = true;
  auto& s = State();
  std::lock_guard<std::mutex> g(s.lock);
  uintptr_t h = s.NewHandle();
  SURFOBJ& so = surf->so;
  so.dhsurf = dhsurf;
  so.hsurf = (HSURF)h;
  so.sizlBitmap = sizl;
  so.iUniq = s.uniq++;
  so.iBitmapFormat = iFormatCompat;
  so.iType = STYPE_DEVICE;
  s.surfaces[h] = std::move(surf);
  return (HSURF)h;
}

VX_EXTERN_C BOOL WINAPI EngAssociateSurface(HSURF hsurf, HDEV hdev, FLONG flHooks) {
  auto& s = State();
  std::lock_guard<std::mutex> g(s.lock);
  EngSurface* surf = plat::FindSurface(s, hsurf);
  auto dev = s.devices.find((uintptr_t)hdev);
  if (!surf || dev == s.devices.end()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  surf->so.hdev = hdev;
  surf->so.dhpdev = dev->second;
  surf->hooks = flHooks;
  surf->associated = true;
  return TRUE;
}

VX_EXTERN_C SURFOBJ* WINAPI EngLockSurface(HSURF hsurf) {
  auto& s = State();
  std::lock_guard<std::mutex> g(s.lock);
  EngSurface* surf = plat::FindSurface(s, hsurf);
  if (!surf) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // Locks nest: each successful call needs its own EngUnlockSurface before the surface can be
  // deleted, and nested calls return the same pointer.
  ++surf->locks;
  return &surf->so;
}

VX_EXTERN_C VOID WINAPI EngUnlockSurface(SURFOBJ* pso) {
  if (!pso) return;
  auto& s = State();
  std::lock_guard<std::mutex> g(s.lock);
  EngSurface* surf = plat::FindSurface(s, pso->hsurf);
  // The address check ignores a copied SURFOBJ that merely carries a valid hsurf, and the test for
  // a positive count keeps a surplus unlock from driving it below zero.
  if (surf && &surf->so == pso && surf->locks > 0) --surf->locks;
}

VX_EXTERN_C BOOL WINAPI EngMarkBandingSurface(HSURF hsurf) {
  auto& s = State();
  std::lock_guard<std::mutex> g(s.lock);
  EngSurface* surf = plat::FindSurface(s, hsurf);
  if (!surf) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  surf->banding = true;
  return TRUE;
}

VX_EXTERN_C BOOL WINAPI EngDeleteSurface(HSURF hsurf) {
  auto& s = State();
  std::lock_guard<std::mutex> g(s.lock);
  EngSurface* surf = plat::FindSurface(s, hsurf);
  if (!surf) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (surf->locks > 0) {
    // A surface still locked by its creator is in use.
    SetLastError(ERROR_BUSY);
    return FALSE;
  }
  // Frees the SURFOBJ and any ownBits with it; memory that the caller supplied stays the caller's.
  s.surfaces.erase((uintptr_t)hsurf);
  return TRUE;
}

// The surface is not looked at: one flag, set by EngineSetAbort, answers for every surface.
VX_EXTERN_C BOOL WINAPI EngCheckAbort(SURFOBJ*) {
  auto& s = State();
  std::lock_guard<std::mutex> g(s.lock);
  return s.aborted ? TRUE : FALSE;
}

VX_EXTERN_C BOOL WINAPI EngWritePrinter(HANDLE hPrinter, LPVOID pBuf, DWORD cbBuf, LPDWORD pcWritten) {
  return WritePrinter(hPrinter, pBuf, cbBuf, pcWritten);
}
