// The drawing surface: an 8-bit gray engine bitmap over the driver's page
// buffer, under a device surface that hooks the engine's drawing calls.
#include "drv.h"

#include <cstring>

namespace {

constexpr int kAllocAttempts = 30;
constexpr DWORD kAllocRetryMs = 100;
constexpr FLONG kSurfaceHooks = HOOK_BITBLT | HOOK_STRETCHBLT | HOOK_PLGBLT | HOOK_TEXTOUT | HOOK_PAINT |
                                HOOK_STROKEPATH | HOOK_FILLPATH | HOOK_STROKEANDFILLPATH | HOOK_LINETO |
                                HOOK_COPYBITS | HOOK_TRANSPARENTBLT | HOOK_ALPHABLEND | HOOK_GRADIENTFILL;
static_assert(kSurfaceHooks == 0x385FF);

void DeleteEngineBitmap(PDEV* pdev) {
  if (pdev->lockedBitmap) EngUnlockSurface(pdev->lockedBitmap);
  pdev->lockedBitmap = nullptr;
  if (pdev->hEngineBitmap) EngDeleteSurface(reinterpret_cast<HSURF>(pdev->hEngineBitmap));
  pdev->hEngineBitmap = nullptr;
}

}  // namespace

// A page-sized block from the process heap, not cleared: every user fills
// it before reading it. Memory may be short for a moment while other jobs
// render: try again a few times first.
BYTE* AllocPageBuffer(SIZE_T bytes) {
  if (!bytes) return nullptr;
  for (int attempt = 0; attempt < kAllocAttempts; ++attempt) {
    if (void* p = HeapAlloc(GetProcessHeap(), 0, bytes)) return static_cast<BYTE*>(p);
    Sleep(kAllocRetryMs);
  }
  return nullptr;
}

BYTE* KeptBuffer(BYTE** buffer, SIZE_T* capacity, SIZE_T bytes) {
  if (*buffer && *capacity >= bytes) return *buffer;
  // The old contents are not needed: it goes before the larger one comes.
  if (*buffer) HeapFree(GetProcessHeap(), 0, *buffer);
  *buffer = AllocPageBuffer(bytes);
  *capacity = *buffer ? bytes : 0;
  return *buffer;
}

BYTE* ScratchRaster(PDEV* pdev, SIZE_T bytes) {
  return KeptBuffer(&pdev->scratchBuffer, &pdev->scratchBufferBytes, bytes);
}

BOOL TurnRaster(PDEV* pdev, BYTE* raster, INT32 width, INT32 height, int direction) {
  if (!raster || width <= 0 || height <= 0) return FALSE;
  BYTE* scratch = ScratchRaster(pdev, (SIZE_T)width * (SIZE_T)height);
  return scratch ? Rotate90(raster, width, height, direction, scratch) : FALSE;
}

// Frees the page buffer, a separate work buffer and the emission's kept
// buffers, once: the pointers are cleared, so a later disable call finds
// nothing left to free.
void FreePageBuffers(PDEV* pdev) {
  if (pdev->workBuffer && pdev->workBuffer != pdev->pageBuffer) HeapFree(GetProcessHeap(), 0, pdev->workBuffer);
  if (pdev->pageBuffer) HeapFree(GetProcessHeap(), 0, pdev->pageBuffer);
  if (pdev->screenBuffer) HeapFree(GetProcessHeap(), 0, pdev->screenBuffer);
  if (pdev->scratchBuffer) HeapFree(GetProcessHeap(), 0, pdev->scratchBuffer);
  pdev->workBuffer = pdev->pageBuffer = pdev->screenBuffer = pdev->scratchBuffer = nullptr;
  pdev->pageBufferBytes = pdev->workBufferBytes = 0;
  pdev->screenBufferBytes = pdev->scratchBufferBytes = 0;
  pdev->sheetSent = FALSE;
}

// Makes the page buffer, the engine bitmap over it and the hooked device
// surface that the engine draws on.
VX_EXTERN_C HSURF WINAPI DrvEnableSurface(DHPDEV dhpdev) {
  PDEV* pdev = reinterpret_cast<PDEV*>(dhpdev);
  if (!ValidatePdev(pdev)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // A second enable replaces what the first one made.
  if (pdev->hDeviceSurface) DrvDisableSurface(dhpdev);

  SIZEL size;
  size.cx = pdev->banding ? pdev->surfaceWidth : pdev->printableWidth;
  size.cy = pdev->banding ? pdev->surfaceHeight : pdev->printableHeight;
  if (size.cx <= 0 || size.cy <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const SIZE_T bytes = (SIZE_T)size.cx * (SIZE_T)size.cy;
  pdev->pageBuffer = AllocPageBuffer(bytes);
  if (!pdev->pageBuffer) return nullptr;
  pdev->pageBufferBytes = (DWORD)bytes;
  if (pdev->nup == 2 || pdev->nup == 4 || pdev->nup == 9) {
    const SIZE_T workBytes = (SIZE_T)pdev->workWidth * (SIZE_T)pdev->workHeight;
    pdev->workBuffer = AllocPageBuffer(workBytes);
    if (!pdev->workBuffer) {
      FreePageBuffers(pdev);
      return nullptr;
    }
    pdev->workBufferBytes = (DWORD)workBytes;
    memset(pdev->workBuffer, 255, workBytes);
  } else {
    pdev->workBuffer = pdev->pageBuffer;
    pdev->workBufferBytes = pdev->pageBufferBytes;
  }
  memset(pdev->pageBuffer, 255, bytes);

  pdev->hEngineBitmap = EngCreateBitmap(size, size.cx, BMF_8BPP, BMF_TOPDOWN, pdev->pageBuffer);
  if (pdev->hEngineBitmap) pdev->lockedBitmap = EngLockSurface(reinterpret_cast<HSURF>(pdev->hEngineBitmap));
  if (!pdev->lockedBitmap || !EngAssociateSurface(reinterpret_cast<HSURF>(pdev->hEngineBitmap), pdev->hEngineDevice, 0)) {
    DeleteEngineBitmap(pdev);
    FreePageBuffers(pdev);
    return nullptr;
  }
  HSURF device = EngCreateDeviceSurface(reinterpret_cast<DHSURF>(pdev), size, BMF_8BPP);
  bool ok = device != nullptr;
  if (ok && pdev->banding) ok = EngMarkBandingSurface(device);
  if (ok) ok = EngAssociateSurface(device, pdev->hEngineDevice, kSurfaceHooks);
  if (!ok) {
    if (device) EngDeleteSurface(device);
    DeleteEngineBitmap(pdev);
    FreePageBuffers(pdev);
    return nullptr;
  }
  pdev->hDeviceSurface = device;
  return device;
}

// Removes what DrvEnableSurface made.
VX_EXTERN_C VOID WINAPI DrvDisableSurface(DHPDEV dhpdev) {
  PDEV* pdev = reinterpret_cast<PDEV*>(dhpdev);
  if (!ValidatePdev(pdev)) return;
  DeleteEngineBitmap(pdev);
  if (pdev->hDeviceSurface) EngDeleteSurface(pdev->hDeviceSurface);
  pdev->hDeviceSurface = nullptr;
  FreePageBuffers(pdev);
}
