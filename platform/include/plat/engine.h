// The simulated graphics engine's test interface: a test (or the print
// harness) plays the engine's part around a graphics driver — it makes the
// engine device, tells the engine which PDEV the driver returned for it,
// decides whether the job counts as aborted, and inspects what the driver
// created and what the engine was asked to draw. It also builds the objects
// an application's drawing hands to a driver: clips, paths, brushes, fonts
// and strings.
#pragma once

#include <winddi.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace plat {

// A new engine device handle, to pass to DrvEnablePDEV / DrvCompletePDEV.
HDEV EngineCreateDevice();
// Records the PDEV the driver returned for `hdev`; surfaces associated with
// the device then carry it as their driver PDEV.
void EngineBindDevice(HDEV hdev, DHPDEV dhpdev);
// Forgets a device the driver is done with (after DrvDisablePDEV): its PDEV
// and its driver's table. Surfaces can no longer be associated with it.
void EngineDeleteDevice(HDEV hdev);
// What EngCheckAbort answers from now on.
void EngineSetAbort(bool aborted);

struct EngineSurfaceInfo {
  bool exists = false;
  bool device = false;  // made by EngCreateDeviceSurface
  bool banding = false;
  FLONG hooks = 0;
  HDEV hdev = nullptr;
  DHPDEV dhpdev = nullptr;
  DHSURF dhsurf = nullptr;
  SIZEL size = {0, 0};
  ULONG format = 0;
  int locks = 0;
  PVOID bits = nullptr;
  LONG delta = 0;
  bool associated = false;
};
EngineSurfaceInfo EngineSurface(HSURF hsurf);
size_t EngineLiveSurfaces();
size_t EngineLivePalettes();
std::vector<ULONG> EnginePaletteColors(HPALETTE hpal);

// ---- The driver behind a device ---------------------------------------------------
// Records the function table DrvEnableDriver gave; the engine calls the
// driver's DrvRealizeBrush from it for brushes used on the device's
// surfaces.
void EngineBindDriver(HDEV hdev, const DRVENABLEDATA& table);

// ---- What the engine drew ---------------------------------------------------------
// One drawing call the engine received (Eng* drawing functions only).
struct EngineCall {
  std::string name;            // "EngBitBlt", "EngTextOut", ...
  HSURF target = nullptr;      // the surface drawn on
  HSURF source = nullptr;      // the source surface of a blit
  ROP4 rop = 0;                // EngBitBlt
  MIX mix = 0;                 // calls that take a mix
  ULONG mode = 0;              // stretch mode, gradient mode or fill options
  BYTE clipComplexity = DC_TRIVIAL;  // of the clip as handed over (trivial without one)
  RECTL clipBounds = {0, 0, 0, 0};
  RECTL rect = {0, 0, 0, 0};   // the destination rectangle of a blit
  ULONG brushColor = 0;        // iSolidColor of the (first) brush, 0 without one
  FLONG fontType = 0;          // flFontType of the font of EngTextOut
  BOOL result = FALSE;
};
std::vector<EngineCall> EngineCalls();
void EngineClearCalls();

// ---- Objects for drawing calls -------------------------------------------------------
// Drawing calls on 8-bit surfaces take palette indices, which on the gray
// palette of the printer drivers are gray levels: 0 black, 255 white.

// A clip of the given rectangles (end-exclusive, in device pixels): none
// gives DC_TRIVIAL, one gives DC_RECT, more give DC_COMPLEX. Release with
// EngDeleteClip.
CLIPOBJ* EngineCreateClip(const std::vector<RECTL>& rects);
// Replaces the rectangles of a clip made by EngCreateClip or EngineCreateClip.
bool EngineSetClipRects(CLIPOBJ* pco, const std::vector<RECTL>& rects);

// A path through pixel positions (converted to 28.4 fixed point), closed
// when asked. Release with EngDeletePath.
PATHOBJ* EngineCreatePolyline(const std::vector<POINTL>& points, bool closed);
// A closed path around the rectangle's edges (left, top) .. (right, bottom).
PATHOBJ* EngineCreateRectPath(const RECTL& rect);

// A solid brush of one palette index (value type; nothing to release).
BRUSHOBJ EngineSolidBrush(ULONG color);
// A pattern brush from an engine bitmap (1, 8, 24 or 32 bits per pixel; the
// engine keeps its own copy), used on `target` (the surface whose driver
// realizes it). 1-bit patterns draw 0 as black and 1 as white unless the
// translation maps them. Release with EngineDeleteBrush.
BRUSHOBJ* EngineCreatePatternBrush(SURFOBJ* target, SURFOBJ* pattern, const XLATEOBJ* xlate = nullptr);
// A hatch brush (HS_HORIZONTAL .. HS_DIAGCROSS) of one colour on white.
BRUSHOBJ* EngineCreateHatchBrush(SURFOBJ* target, ULONG hatch, ULONG color);
void EngineDeleteBrush(BRUSHOBJ* pbo);

// An engine bitmap with memory of the engine's, rows top down, locked for
// its whole life: an image or pattern to hand to drawing calls. Every row
// starts filled with `fill`.
class EngineBitmap {
 public:
  EngineBitmap(LONG cx, LONG cy, ULONG format = BMF_8BPP, BYTE fill = 255, FLONG flags = BMF_TOPDOWN) {
    h = (HSURF)EngCreateBitmap(SIZEL{cx, cy}, 0, format, flags, nullptr);
    so = h ? EngLockSurface(h) : nullptr;
    if (so)
      for (LONG y = 0; y < cy; ++y) memset(Row(y), fill, (size_t)std::abs(so->lDelta));
  }
  ~EngineBitmap() {
    if (so) EngUnlockSurface(so);
    if (h) EngDeleteSurface(h);
  }
  EngineBitmap(const EngineBitmap&) = delete;
  EngineBitmap& operator=(const EngineBitmap&) = delete;
  // Row y of the image, whichever way the rows are stored.
  BYTE* Row(LONG y) const { return static_cast<BYTE*>(so->pvScan0) + (ptrdiff_t)y * so->lDelta; }

  HSURF h = nullptr;
  SURFOBJ* so = nullptr;
};

// Cosmetic (one pixel) or geometric line attributes of a given width.
LINEATTRS EngineLineAttrs(FLOAT width = 1.0f);

// A font of a face name ("Arial", "Times New Roman", "Courier New" or the
// Liberation names; other names give the sans face) at a pixel height (the
// em size), drawn with the metric-compatible Liberation fonts through
// FreeType. Null when no font file can be opened. Release with
// EngineDeleteFont (after the strings made with it).
FONTOBJ* EngineCreateFont(const std::u16string& face, LONG pixelHeight, bool bold = false, bool italic = false);
void EngineDeleteFont(FONTOBJ* pfo);
// A string laid out in the font from `origin`, the left end of its
// baseline, with the font's advances. Release with EngineDeleteString.
STROBJ* EngineCreateString(FONTOBJ* pfo, const std::u16string& text, POINTL origin);
void EngineDeleteString(STROBJ* pstro);

}  // namespace plat
