// Raster operations on the 8-bit gray page (255 white, one byte per pixel,
// rows top down): turns, mirroring, inversion, centring, frames, and the
// placing of a reduced page on the sent page.
#include "pdev.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr WORD kPrinterCodeA5Long = 18;
constexpr INT32 kTurnTile = 64;  // turned in square tiles so both rasters stay in cache

bool ValidRaster(const BYTE* raster, INT32 width, INT32 height) { return raster && width > 0 && height > 0; }

SIZE_T RasterBytes(INT32 width, INT32 height) { return (SIZE_T)width * (SIZE_T)height; }

}  // namespace

// Turns by 90 degrees through a copy: the result is `height` wide and
// `width` high. Direction 1 turns clockwise, direction 0 counter-clockwise.
BOOL Rotate90(BYTE* raster, INT32 width, INT32 height, int direction, BYTE* scratch) {
  if (!ValidRaster(raster, width, height)) return FALSE;
  const SIZE_T bytes = RasterBytes(width, height);
  auto* turned = scratch ? scratch : static_cast<BYTE*>(HeapAlloc(GetProcessHeap(), 0, bytes));
  if (!turned) return FALSE;
  const SIZE_T w = (SIZE_T)width, h = (SIZE_T)height;
  for (SIZE_T j0 = 0; j0 < w; j0 += kTurnTile) {
    const SIZE_T j1 = std::min(w, j0 + kTurnTile);
    for (SIZE_T i0 = 0; i0 < h; i0 += kTurnTile) {
      const SIZE_T i1 = std::min(h, i0 + kTurnTile);
      // Output row j, column i.
      for (SIZE_T j = j0; j < j1; ++j) {
        BYTE* out = turned + j * h;
        if (direction == 1) {
          for (SIZE_T i = i0; i < i1; ++i) out[i] = raster[(h - 1 - i) * w + j];
        } else {
          for (SIZE_T i = i0; i < i1; ++i) out[i] = raster[i * w + (w - 1 - j)];
        }
      }
    }
  }
  memcpy(raster, turned, bytes);
  if (turned != scratch) HeapFree(GetProcessHeap(), 0, turned);
  return TRUE;
}

// Turning by 180 degrees reverses the order of all bytes; done in place.
BOOL Rotate180(BYTE* raster, INT32 width, INT32 height) {
  if (!ValidRaster(raster, width, height)) return FALSE;
  std::reverse(raster, raster + RasterBytes(width, height));
  return TRUE;
}

BOOL MirrorRows(BYTE* raster, INT32 width, INT32 height) {
  if (!ValidRaster(raster, width, height)) return FALSE;
  for (INT32 y = 0; y < height; ++y) {
    BYTE* row = raster + (SIZE_T)y * (SIZE_T)width;
    std::reverse(row, row + width);
  }
  return TRUE;
}

BOOL InvertGray(BYTE* raster, SIZE_T bytes) {
  if (!raster || bytes == 0) return FALSE;
  for (SIZE_T i = 0; i < bytes; ++i) raster[i] = (BYTE)(255 - raster[i]);
  return TRUE;
}

BOOL PlaceRowsCentered(const BYTE* source, INT32 rowBytes, INT32 sourceRows, BYTE* target, INT32 targetRows) {
  if (!ValidRaster(source, rowBytes, sourceRows) || !ValidRaster(target, rowBytes, targetRows) ||
      targetRows < sourceRows)
    return FALSE;
  memset(target, 255, RasterBytes(rowBytes, targetRows));
  const INT32 top = (targetRows - sourceRows) / 2;
  memcpy(target + (SIZE_T)top * (SIZE_T)rowBytes, source, RasterBytes(rowBytes, sourceRows));
  return TRUE;
}

BOOL PlaceColsCentered(const BYTE* source, INT32 sourceRowBytes, INT32 rows, BYTE* target, INT32 targetRowBytes) {
  if (!ValidRaster(source, sourceRowBytes, rows) || !ValidRaster(target, targetRowBytes, rows) ||
      targetRowBytes < sourceRowBytes)
    return FALSE;
  memset(target, 255, RasterBytes(targetRowBytes, rows));
  const SIZE_T left = (SIZE_T)(targetRowBytes - sourceRowBytes) / 2;
  for (INT32 y = 0; y < rows; ++y)
    memcpy(target + (SIZE_T)y * (SIZE_T)targetRowBytes + left, source + (SIZE_T)y * (SIZE_T)sourceRowBytes,
           (SIZE_T)sourceRowBytes);
  return TRUE;
}

// A rectangular frame `thickness` pixels wide whose outer edge lies `margin`
// pixels inside the raster's edges. Only the solid style exists; anything
// else, or a margin or thickness out of range, draws nothing.
void DrawFrame(BYTE* raster, INT32 width, INT32 height, INT32 margin, INT32 thickness, int style, BYTE value) {
  if (!ValidRaster(raster, width, height) || style != kFrameSolid || margin < 1 || margin > 100 || thickness < 1 ||
      thickness > 50)
    return;
  const INT32 m = margin, t = thickness;
  // Spans that would leave the row are cut at its edge.
  auto fill = [&](BYTE* row, INT32 from, INT32 to) {
    from = std::max(from, 0);
    to = std::min(to, width - 1);
    if (from <= to) memset(row + from, value, (SIZE_T)(to - from + 1));
  };
  for (INT32 y = 0; y < height; ++y) {
    BYTE* row = raster + (SIZE_T)y * (SIZE_T)width;
    if ((y >= m && y < m + t) || (y >= height - m - t && y < height - m)) {
      fill(row, m, width - m - 1);
    } else if (y >= m + t && y < height - m - t) {
      fill(row, m, m + t - 1);
      fill(row, width - m - t, width - m - 1);
    }
  }
}

// The negative, the 180-degree turn and the mirror the user chose, on the
// work raster. A mirrored page that is printed across the sheet is turned
// as well, so that it reads mirrored along the sheet's long side.
BOOL ApplyImageFlags(PDEV* pdev) {
  BYTE* raster = pdev->workBuffer;
  const INT32 w = pdev->workWidth, h = pdev->workHeight;
  if (!ValidRaster(raster, w, h)) return FALSE;
  BOOL ok = TRUE;
  if (pdev->imageFlags & kImageInvert) ok = InvertGray(raster, RasterBytes(w, h)) && ok;
  if (pdev->imageFlags & kImageRotate180) ok = Rotate180(raster, w, h) && ok;
  if (pdev->imageFlags & kImageMirror) {
    ok = MirrorRows(raster, w, h) && ok;
    const bool landscape = pdev->orientation == DMORIENT_LANDSCAPE;
    if ((landscape && pdev->nup != 2) || (!landscape && pdev->nup == 2)) ok = Rotate180(raster, w, h) && ok;
  }
  return ok;
}

// Copies the work raster into a corner of the larger, white target: the
// corner that lies at the sheet's leading edge for this side and paper
// feed. A raster larger than the target is cut at the target's edges.
BOOL PlaceReducedPage(PDEV* pdev, INT32 targetWidth, INT32 targetHeight, INT32 rasterWidth, INT32 rasterHeight,
                      BYTE* target) {
  const BYTE* raster = pdev->workBuffer;
  if (!ValidRaster(raster, rasterWidth, rasterHeight) || !ValidRaster(target, targetWidth, targetHeight))
    return FALSE;
  const bool back = (pdev->physicalPages % 2) == 1;
  const bool landscape = pdev->orientation == DMORIENT_LANDSCAPE;
  bool right, bottom;
  if (pdev->printerPaperCode == kPrinterCodeA5Long) {
    const bool turnedBack = back && pdev->duplexMode == 1;
    if (landscape) {
      right = bottom = turnedBack;  // bottom-right, else top-left
    } else {
      right = turnedBack;  // top-right, else bottom-left
      bottom = !turnedBack;
    }
  } else {
    const bool turnedBack = back && pdev->duplexMode == 2;
    if (landscape) {
      right = turnedBack;  // top-right, else bottom-left
      bottom = !turnedBack;
    } else {
      right = bottom = turnedBack;  // bottom-right, else top-left
    }
  }
  const INT32 cols = std::min(rasterWidth, targetWidth), rows = std::min(rasterHeight, targetHeight);
  const INT32 x = right ? targetWidth - cols : 0;
  const INT32 y = bottom ? targetHeight - rows : 0;
  for (INT32 r = 0; r < rows; ++r)
    memcpy(target + (SIZE_T)(y + r) * (SIZE_T)targetWidth + x, raster + (SIZE_T)r * (SIZE_T)rasterWidth, (SIZE_T)cols);
  return TRUE;
}
