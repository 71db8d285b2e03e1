// Page geometry of the graphics DLL and the capability records handed to the
// graphics engine.
#include "pdev.h"

#include <cstring>

// Paper sizes the printer knows, with its own paper numbers.
const RenderPaperRow RenderPaperTable[] = {
    {9, 2100, 2970, 5, 1, 0, 0, 0},     {1, 2159, 2794, 5, 2, 0, 0, 0},    {41, 2159, 3302, 5, 3, 0, 0, 0},
    {5, 2159, 3556, 5, 4, 0, 0, 0},     {13, 1820, 2570, 5, 5, 0, 0, 0},   {37, 984, 1905, 5, 6, 0, 0, 1},
    {27, 1100, 2200, 5, 7, 0, 0, 1},    {28, 1620, 2290, 5, 8, 0, 0, 1},   {20, 1048, 2413, 5, 9, 0, 0, 1},
    {91, 1050, 2340, 5, 10, 0, 0, 0},   {11, 1480, 2100, 5, 11, 0, 0, 0},  {43, 1000, 1480, 5, 12, 0, 0, 1},
    {73, 1200, 2350, 5, 13, 0, 0, 0},   {263, 1850, 2600, 5, 14, 0, 0, 0}, {264, 1950, 2700, 5, 15, 0, 0, 0},
    {266, 1300, 1850, 5, 16, 0, 0, 0},  {260, 1350, 1950, 5, 17, 0, 0, 0}, {70, 1050, 1480, 5, 19, 0, 0, 0},
    {34, 1760, 2500, 5, 20, 0, 0, 0},   {7, 1842, 2667, 5, 21, 0, 0, 0},   {14, 2159, 3302, 5, 22, 0, 0, 0},
    {269, 2160, 3430, 5, 23, 0, 0, 0},  {6, 1397, 2159, 5, 24, 0, 0, 0},   {31, 1140, 1620, 5, 25, 0, 0, 1},
    {270, 1200, 2300, 5, 26, 0, 0, 1},  {271, 1250, 1760, 5, 28, 0, 0, 0}, {-1, 0, 0, 0, 0, 0, 0, 0},
};

// Returns a pointer into the static table, so the caller must not free it. Null means a paper the
// table lacks, which the geometry code treats as a custom size.
const RenderPaperRow* FindRenderPaper(SHORT paperCode) {
  // The scan stops only at the row coded -1, so that row must stay last; new papers go before it.
  for (const RenderPaperRow* row = RenderPaperTable; row->paperCode != -1; ++row)
    if (row->paperCode == paperCode) return row;
  return nullptr;
}

namespace {

constexpr WORD kPrinterCodeA5Long = 18;  // A5 fed long edge first

// Tenths of a millimetre to pixels, truncated; exact integer arithmetic.
INT32 ToPixels(INT32 tenths) { return (INT32)((INT64)tenths * kRenderDpi / 254); }
// Holds for v of zero or more: 4724 to a multiple of 32 gives 4736, and 4736 stays as it is.
INT32 RoundUp(INT32 v, INT32 m) { return (v + m - 1) / m * m; }
INT32 RoundDown(INT32 v, INT32 m) { return v / m * m; }

template <class T>
void Swap(T& a, T& b) {
  T t = a;
  a = b;
  b = t;
}

}  // namespace

// Reads orientation, scale, nup and posterMode from the PDEV, so they must be set before this
// call, and FillGdiInfo must come after it. A4 upright at 600 dpi and scale 100 gives paper of
// 4960 x 7015 pixels and a printable area of 4724 x 6779, rounded up at the end to 4736 x 6784.
void ComputePageGeometry(PDEV* pdev, const DriverDevmode* devmode) {
  const DEVMODEW& dm = devmode->dmPublic;
  pdev->paperCode = dm.dmPaperSize;
  INT32 width, length, margin;  // tenths of a millimetre
  if (const RenderPaperRow* row = FindRenderPaper(dm.dmPaperSize)) {
    width = row->width;
    length = row->length;
    // The table holds margins in whole millimetres, so 5 becomes 50 tenths, the same margin a
    // custom size gets below.
    margin = row->margin * 10;
    pdev->printerPaperCode = (WORD)row->printerCode;
    if (row->paperCode == 11 && devmode->dmPrivate.FeedOrient == 2) pdev->printerPaperCode = kPrinterCodeA5Long;
    pdev->paperExtra1 = row->extra1;
    pdev->paperExtra2 = row->extra2;
  } else {
    // A custom size has to exceed 100 tenths on each side, or the two margins leave no printable
    // area.
    width = dm.dmPaperWidth;
    length = dm.dmPaperLength;
    margin = 50;
    pdev->printerPaperCode = 0;
    pdev->paperExtra1 = pdev->paperExtra2 = 0;
  }
  pdev->paperWidth = ToPixels(width);
  pdev->paperHeight = ToPixels(length);
  pdev->printableWidth = ToPixels(width - 2 * margin);
  pdev->printableHeight = ToPixels(length - 2 * margin);
  // The sizes up to here are for upright paper; swapping before the scaling and rounding lets the
  // steps below ignore orientation.
  if (pdev->orientation == DMORIENT_LANDSCAPE) {
    Swap(pdev->paperWidth, pdev->paperHeight);
    Swap(pdev->printableWidth, pdev->printableHeight);
  }
  pdev->surfaceWidth = pdev->printableWidth;
  pdev->surfaceHeight = pdev->printableHeight;

  const bool nup = pdev->nup == 2 || pdev->nup == 4 || pdev->nup == 9;
  // N-up replaces the page scale with one worked out from the rounded page size, so this has to
  // run before any line that uses the scale.
  if (nup) pdev->scale = NupScale(pdev, RoundUp(pdev->printableWidth, 32), RoundUp(pdev->printableHeight, 32));
  pdev->banding = ((pdev->scale > 100 || pdev->posterMode == 2) && pdev->nup == 1) ? 1 : 0;
  // A reduced page shrinks its surface as well, but an enlarged one keeps the paper-sized surface
  // and is drawn in bands. At 200 percent the A4 printable width becomes 9448, then 9472, while
  // the surface stays 4736 wide.
  if (!nup && pdev->scale >= 25 && pdev->scale < 100) {
    pdev->surfaceWidth = (INT32)(pdev->surfaceWidth * pdev->scale / 100);
    pdev->surfaceHeight = (INT32)(pdev->surfaceHeight * pdev->scale / 100);
  }
  if (pdev->scale != 100) {
    pdev->printableWidth = (INT32)(pdev->printableWidth * pdev->scale / 100);
    pdev->printableHeight = (INT32)(pdev->printableHeight * pdev->scale / 100);
  }
  // N-up rounds down so that a page never grows past its scaled size; other pages round up so that
  // no printable pixel is lost.
  if (nup) {
    pdev->printableWidth = RoundDown(pdev->printableWidth, 8);
    pdev->printableHeight = RoundDown(pdev->printableHeight, 8);
  } else {
    pdev->printableWidth = RoundUp(pdev->printableWidth, 32);
    pdev->printableHeight = RoundUp(pdev->printableHeight, 32);
  }
  // Rounding comes after scaling, since scaling a rounded width could break the multiple of 32:
  // half of 4724 is 2362, which becomes 2368.
  pdev->surfaceWidth = RoundUp(pdev->surfaceWidth, 32);
  pdev->surfaceHeight = RoundUp(pdev->surfaceHeight, 32);
  pdev->workWidth = pdev->surfaceWidth;
  pdev->workHeight = pdev->surfaceHeight;
}

// Logical pixels per inch: the page scale applies once. The devmode's own
// scale counts only for a devmode without the private part, whose page scale
// then stays at 100 (the property pages write one value into both).
static ULONG LogicalPixelsPerInch(const PDEV* pdev) {
  // A scale of 50 gives 300, and so does a devmode without the private part whose own scale is 50.
  // The result is at least 1 because FillGdiInfo divides by it.
  ULONG ppi = (ULONG)(kRenderDpi * pdev->scale / 100);
  if (!pdev->privatePartTaken) ppi = (ULONG)(ppi * pdev->devmodeScale / 100);
  return ppi ? ppi : 1;
}

BOOL FillGdiInfo(PDEV* pdev, ULONG size, ULONG* capabilities) {
  if (!capabilities) return FALSE;
  GDIINFO gi;
  memset(&gi, 0, sizeof(gi));
  ULONG ppiX = LogicalPixelsPerInch(pdev), ppiY = ppiX;
  ULONG aspectX = 600, aspectY = 600;
  if (pdev->orientation == DMORIENT_LANDSCAPE) {
    Swap(ppiX, ppiY);
    Swap(aspectX, aspectY);
  }
  gi.ulVersion = 0x500;
  gi.ulTechnology = DT_RASPRINTER;
  gi.ulHorzRes = (ULONG)pdev->printableWidth;
  gi.ulVertRes = (ULONG)pdev->printableHeight;
  gi.ulLogPixelsX = ppiX;
  gi.ulLogPixelsY = ppiY;
  // Size in millimetres, cut to whole ones: 4736 pixels at 600 per inch give 200.
  gi.ulHorzSize = (ULONG)(pdev->printableWidth * 25.4 / ppiX);
  gi.ulVertSize = (ULONG)(pdev->printableHeight * 25.4 / ppiY);
  gi.ulAspectX = aspectX;
  gi.ulAspectY = aspectY;
  gi.ulAspectXY = 600 * 1414 / 1000;
  gi.xStyleStep = 1;
  gi.yStyleStep = 1;
  gi.denStyleStep = (LONG)(ppiX / 25);
  // The paper is scaled like the printable area, so that the offsets below compare sizes in the
  // same units.
  INT32 paperW = pdev->paperWidth, paperH = pdev->paperHeight;
  if (pdev->scale != 100) {
    paperW = (INT32)(paperW * pdev->scale / 100);
    paperH = (INT32)(paperH * pdev->scale / 100);
  }
  // Centres the printable area on the paper: for A4 at scale 100, (4960 - 4736) / 2 gives 112
  // pixels.
  gi.ptlPhysOffset.x = (paperW - pdev->printableWidth) / 2;
  gi.ptlPhysOffset.y = (paperH - pdev->printableHeight) / 2;
  gi.szlPhysSize.cx = paperW;
  gi.szlPhysSize.cy = paperH;
  gi.cBitsPixel = 8;
  gi.cPlanes = 1;
  gi.ulHTOutputFormat = HT_FORMAT_8BPP;
  gi.ulDevicePelsDPI = ppiX;
  // A shorter caller's record gets only the leading fields; a longer one keeps its tail untouched.
  memcpy(capabilities, &gi, size < sizeof(gi) ? size : sizeof(gi));
  return TRUE;
}

// The PDEV owns the palette, so a repeated call deletes the previous one first. If creation fails,
// hPalette stays null and info is not written.
BOOL FillDevInfo(PDEV* pdev, ULONG size, DEVINFO* info) {
  if (!info) return FALSE;
  if (pdev->hPalette) {
    EngDeletePalette(pdev->hPalette);
    pdev->hPalette = nullptr;
  }
  ULONG grays[256];
  // Each index equals its gray level, so a pixel byte of 128 is RGB(128, 128, 128).
  for (ULONG i = 0; i < 256; ++i) grays[i] = RGB(i, i, i);
  pdev->hPalette = EngCreatePalette(PAL_INDEXED, 256, grays, 0, 0, 0);
  if (!pdev->hPalette) return FALSE;
  DEVINFO di;
  memset(&di, 0, sizeof(di));
  di.flGraphicsCaps = 0xF0008410;  // halftone, mono dither, opaque pattern brushes, screen precision, ...
  di.iDitherFormat = BMF_8BPP;
  di.cxDither = 8;
  di.cyDither = 8;
  di.hpalDefault = pdev->hPalette;
  memcpy(info, &di, size < sizeof(di) ? size : sizeof(di));
  return TRUE;
}
