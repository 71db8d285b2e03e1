// Text watermarks and bitmap overlays: rendered into a gray layer the size
// of the page bitmap when a logical page is finished, and blended into it.
#include "watermark.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <cstdlib>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "bmp_overlay.h"

namespace {

// Builds a gray layer with one byte per page pixel and merges it into the page buffer.
// ApplyWatermark takes the page's size, allocates the layer, lets the text or the bitmap renderer
// fill it, and blends only if that succeeded, so a failed render leaves the page untouched. Both
// renderers draw through GDI into a temporary DIB section and copy its padded rows into the packed
// layer. A layer byte of 255 means nothing was drawn there, and the blending relies on it
// throughout.
constexpr COLORREF kTextColour = RGB(100, 100, 100);
constexpr double kFontSizeToHeight = 9.6;
constexpr double kPi = 3.14159;

// Rows of a DIB start on 4-byte boundaries.
SIZE_T DibStride(INT32 width, INT32 bitsPerPixel) { return ((SIZE_T)width * bitsPerPixel + 31) / 32 * 4; }

// A top-down DIB section of the layer's size in `dc`: 8-bit with a gray
// ramp for text, 24-bit for overlays.
HBITMAP CreateLayerSection(HDC dc, const WatermarkLayer* layer, WORD bitsPerPixel, BYTE** bits) {
  struct {
    BITMAPINFOHEADER header;
    // BITMAPINFO declares a single colour entry; the full table needs room for all 256.
    RGBQUAD colours[256];
  } info;
  memset(&info, 0, sizeof(info));
  info.header.biSize = sizeof(BITMAPINFOHEADER);
  info.header.biWidth = layer->width;
  // The negative height makes the rows run top down, so row y starts at stride * y, as the copying
  // loops expect.
  info.header.biHeight = -layer->height;
  info.header.biPlanes = 1;
  info.header.biBitCount = bitsPerPixel;
  info.header.biCompression = BI_RGB;
  // With this ramp a pixel's index equals its gray level, so section bytes can go into the layer
  // unconverted.
  for (int i = 0; i < 256 && bitsPerPixel == 8; ++i) info.colours[i] = RGBQUAD{(BYTE)i, (BYTE)i, (BYTE)i, 0};
  void* memory = nullptr;
  HBITMAP section = CreateDIBSection(dc, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &memory, nullptr, 0);
  if (!section || !memory) {
    if (section) DeleteObject(section);
    return nullptr;
  }
  *bits = static_cast<BYTE*>(memory);
  return section;
}

// Returning 1 keeps the enumeration going, so the last reported font decides. Without any report
// the caller's preset value stays.
int CALLBACK TakeCharSet(const LOGFONTW* font, const TEXTMETRICW*, DWORD, LPARAM lParam) {
  *reinterpret_cast<BYTE*>(lParam) = font->lfCharSet;
  return 1;
}

INT32 Length(const WCHAR* text) {
  INT32 n = 0;
  while (text[n]) ++n;
  return n;
}

// The text drawn on a white 8-bit section of the layer's size, copied into
// the layer. The caller's memory DC holds the font.
BOOL DrawTextLayer(PDEV* pdev, HDC memory, WatermarkLayer* layer, INT32 escapement, INT32 layoutW, INT32 layoutH) {
  BYTE* bits = nullptr;
  HBITMAP section = CreateLayerSection(memory, layer, 8, &bits);
  if (!section) return FALSE;
  const SIZE_T stride = DibStride(layer->width, 8);
  // GDI draws only the glyphs, so the background must be 255 beforehand or it would count as drawn
  // text.
  memset(bits, 0xFF, stride * (SIZE_T)layer->height);
  HGDIOBJ oldBitmap = SelectObject(memory, section);
  BOOL ok = FALSE;
  SIZE extent;
  const INT32 length = Length(pdev->wmText);
  if (GetTextExtentPoint32W(memory, pdev->wmText, length, &extent)) {
    // The anchor comes from the layout size, which can exceed the layer when the page is enlarged;
    // the clip rectangle below keeps the drawing inside the section.
    const POINT anchor = WatermarkAnchor(layoutW, layoutH, pdev->wmPlaced, pdev->wmPositionX, pdev->wmPositionY);
    const POINT start = WatermarkStart(anchor, extent.cx, extent.cy, escapement);
    SetTextColor(memory, kTextColour);
    SetBkMode(memory, TRANSPARENT);
    SetTextAlign(memory, TA_LEFT | TA_TOP);
    RECT clip = {0, 0, layer->width, layer->height};
    if (ExtTextOutW(memory, start.x, start.y, ETO_CLIPPED, &clip, pdev->wmText, (UINT)length, nullptr)) {
      // Section rows are padded and layer rows are not: a width of 10 has a stride of 12, so rows
      // are copied one by one.
      for (INT32 y = 0; y < layer->height; ++y)
        memcpy(layer->bits + (SIZE_T)y * layer->width, bits + stride * y, (SIZE_T)layer->width);
      ok = TRUE;
    }
  }
  // A bitmap cannot be deleted while it is selected into a DC, so the old one goes back first.
  SelectObject(memory, oldBitmap);
  DeleteObject(section);
  return ok;
}

}  // namespace

// Expects 0 to 100, since other values wrap in the cast. 0 gives 255 (invisible), 100 gives 0
// (black), and 30 gives 70 * 255 / 100 = 178.
BYTE WatermarkGray(INT32 darknessPercent) { return (BYTE)((100 - darknessPercent) * 255 / 100); }

// White page bytes take the layer; black ones and those under an empty layer byte stay. Other page
// bytes are lightened, more so under a darker layer byte. With d = 50, page 100 and layer 178 give
// 50 * 205 / 383 + 100 = 126. Above 255 - d the remaining distance to white replaces d, so the sum
// cannot pass 255: page 230 gives 25 * 205 / 383 + 230 = 243.
BYTE BlendOver(BYTE page, BYTE layer, int d) {
  if (page == 255) return layer;
  if (page == 0 || layer == 255) return page;
  if (page > 255 - d) return (BYTE)((255 - page) * (383 - layer) / 383 + page);
  return (BYTE)(d * (383 - layer) / 383 + page);
}

namespace {

template <WatermarkBlend Mode>
inline void BlendByte(BYTE* page, BYTE w, BYTE gray) {
  // In text mode the layer is only a mask: every byte other than 255, soft glyph edges included,
  // is replaced by the darkness gray. The other modes use the layer's own gray, and the last one
  // changes white page bytes only.
  if constexpr (Mode == kBlendText)
    *page = BlendOver(*page, w != 255 ? gray : w, kTextBlendFactor);
  else if constexpr (Mode == kBlendOverContent)
    *page = BlendOver(*page, w, kBitmapBlendFactor);
  else if (*page == 255 && w != 255)
    *page = w;
}

#if defined(__SSE2__)
// Whether `count` bytes (a multiple of 16) are all 255.
inline bool AllWhite(const BYTE* bytes, SIZE_T count) {
  // The AND of all the chunks stays 255 in each lane only if no byte had a cleared bit, so one
  // comparison at the end is enough.
  __m128i all = _mm_set1_epi8(-1);
  for (SIZE_T i = 0; i < count; i += 16)
    all = _mm_and_si128(all, _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i)));
  return _mm_movemask_epi8(_mm_cmpeq_epi8(all, _mm_set1_epi8(-1))) == 0xFFFF;
}

// `count` bytes (a multiple of 16) over a white page: it takes the layer (a
// text layer's drawn bytes as the darkness gray), which is what BlendByte
// gives for a page byte of 255.
template <WatermarkBlend Mode>
inline void BlendOverWhite(BYTE* page, const BYTE* layer, SIZE_T count, BYTE gray) {
  const __m128i darkness = _mm_set1_epi8(static_cast<char>(gray));
  for (SIZE_T i = 0; i < count; i += 16) {
    const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(layer + i));
    __m128i out = w;
    if constexpr (Mode == kBlendText) {
      // The mask is 255 where the layer is empty. The OR keeps 255 there and puts the darkness
      // gray everywhere else, without a branch.
      const __m128i nothing = _mm_cmpeq_epi8(w, _mm_set1_epi8(-1));
      out = _mm_or_si128(nothing, _mm_andnot_si128(nothing, darkness));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(page + i), out);
  }
}
#else
inline bool AllWhite(const BYTE* bytes, SIZE_T count) {
  for (SIZE_T i = 0; i < count; ++i)
    if (bytes[i] != 255) return false;
  return true;
}
#endif

// A layer byte of 255 leaves the page byte as it is in every mode, and most
// of a text layer is nothing: blocks of 128 such bytes are passed over whole.
// Where the page is white the layer is taken sixteen bytes at a time.
template <WatermarkBlend Mode>
void BlendBytes(BYTE* page, const BYTE* layer, SIZE_T bytes, BYTE gray) {
  // Both sizes must stay multiples of 16 for the SSE2 helpers, and kStep must divide kBlock so
  // that the inner loop ends exactly at the block's end.
  constexpr SIZE_T kBlock = 128, kStep = 32;
  SIZE_T i = 0;
  for (; i + kBlock <= bytes; i += kBlock) {
    if (AllWhite(layer + i, kBlock)) continue;
    for (SIZE_T at = i; at < i + kBlock; at += kStep) {
      if (AllWhite(layer + at, kStep)) continue;
#if defined(__SSE2__)
      if (AllWhite(page + at, kStep)) {
        BlendOverWhite<Mode>(page + at, layer + at, kStep, gray);
        continue;
      }
#endif
      for (SIZE_T k = at; k < at + kStep; ++k) BlendByte<Mode>(page + k, layer[k], gray);
    }
  }
  // The tail shorter than a block goes byte by byte: of 300 bytes, 256 pass through the blocks and
  // 44 end here.
  for (; i < bytes; ++i) BlendByte<Mode>(page + i, layer[i], gray);
}

}  // namespace

// Page and layer must both hold `bytes` bytes in the same packed layout. The mode is chosen once
// here, so the inner loops carry no test for it; the darkness affects text mode only.
void BlendLayer(BYTE* page, const BYTE* layer, SIZE_T bytes, WatermarkBlend mode, INT32 darknessPercent) {
  const BYTE gray = WatermarkGray(darknessPercent);
  switch (mode) {
    case kBlendText: BlendBytes<kBlendText>(page, layer, bytes, gray); break;
    case kBlendOverContent: BlendBytes<kBlendOverContent>(page, layer, bytes, gray); break;
    case kBlendWhiteOnly: BlendBytes<kBlendWhiteOnly>(page, layer, bytes, gray); break;
  }
}

// GDI counts escapement in tenths of a degree. The remainder keeps its sign: 405 degrees gives
// 450, and -45 gives -450.
INT32 WatermarkEscapement(INT32 angleDegrees) { return (angleDegrees * 10) % 3600; }

// The result is where the middle of the text belongs, not its corner. Unplaced text goes to the
// layout's centre; otherwise 25 percent of a width of 4960 gives 1240. The products are 64-bit so
// that they cannot overflow.
POINT WatermarkAnchor(INT32 layoutWidth, INT32 layoutHeight, BOOL placed, INT32 percentX, INT32 percentY) {
  if (!placed) return POINT{layoutWidth / 2, layoutHeight / 2};
  const INT64 x = (INT64)layoutWidth * 100 * percentX / 10000;
  const INT64 y = (INT64)layoutHeight * 100 * percentY / 10000;
  return POINT{(LONG)x, (LONG)y};
}

// Finds the top-left reference point that puts the centre of the turned text box on the anchor,
// with y growing downwards. For a 200 by 40 text at (500, 400), escapement 0 gives (400, 380). At
// 900 the text runs upwards and starts near (480, 500).
POINT WatermarkStart(POINT anchor, INT32 cx, INT32 cy, INT32 escapement) {
  const double t = escapement * kPi / 1800;
  const double x = anchor.x - (cx * std::cos(t) + cy * std::sin(t)) / 2;
  const double y = anchor.y + (cx * std::sin(t) - cy * std::cos(t)) / 2;
  return POINT{(LONG)x, (LONG)y};
}

// Above 100 percent the layout grows with the font while the layer keeps its size: at 200 the
// layout's centre is the layer's bottom-right corner. From 25 to 100 only the font shrinks, and
// below 25 nothing changes.
void ScaleTextLayout(double scale, INT32* heightValue, INT32* layoutWidth, INT32* layoutHeight) {
  if (scale > 100) {
    *heightValue = (INT32)(*heightValue * scale / 100);
    *layoutWidth = (INT32)(*layoutWidth * scale / 100);
    *layoutHeight = (INT32)(*layoutHeight * scale / 100);
  } else if (scale >= 25) {
    *heightValue = (INT32)(*heightValue * scale / 100);
  }
}

// The weights add up to 1024, so the shift divides exactly and white stays 255, which the blending
// needs to recognise empty overlay areas.
BYTE GrayOfPixel(BYTE blue, BYTE green, BYTE red) { return (BYTE)((blue * 117 + green * 601 + red * 306) >> 10); }

// The engine bitmap over the page buffer gives the page's own size; the
// work size is the sheet's with N-up and turned in landscape after the
// first page, so it cannot serve.
BOOL PageBitmapSize(const PDEV* pdev, INT32* width, INT32* height) {
  if (!pdev->lockedBitmap || !pdev->pageBuffer) return FALSE;
  const SIZEL size = pdev->lockedBitmap->sizlBitmap;
  // The product must match the buffer size exactly, which ensures one byte per pixel and no row
  // padding; the blending runs over the buffer as one unbroken span.
  if (size.cx <= 0 || size.cy <= 0 || (ULONGLONG)size.cx * (ULONGLONG)size.cy != pdev->pageBufferBytes) return FALSE;
  *width = size.cx;
  *height = size.cy;
  return TRUE;
}

// `buffer` must hold MAX_PATH characters. Longer names are cut, and on failure it holds an empty
// string.
BOOL GetPrinterName(HANDLE hPrinter, WCHAR* buffer) {
  buffer[0] = 0;
  PRINTER_INFO_2W* info = GetPrinterInfo2(hPrinter);
  if (!info) return FALSE;
  BOOL ok = FALSE;
  if (info->pPrinterName && info->pPrinterName[0]) {
    size_t n = 0;
    while (n < MAX_PATH - 1 && info->pPrinterName[n]) {
      buffer[n] = info->pPrinterName[n];
      ++n;
    }
    buffer[n] = 0;
    ok = TRUE;
  }
  HeapFree(GetProcessHeap(), 0, info);
  return ok;
}

// `height` and `width` are in tenths of a point, and a width of 0 keeps the face's natural
// proportions. The caller owns the returned font; the DC's state is restored before returning.
HFONT CreateWatermarkFont(HDC dc, const WCHAR* face, INT32 height, INT32 width, DWORD style, INT32 escapement,
                          BOOL useLogicalInches) {
  // The character set of the face as the device reports it; a face that no
  // font reports keeps the default set.
  LOGFONTW query;
  memset(&query, 0, sizeof(query));
  query.lfCharSet = DEFAULT_CHARSET;
  for (int i = 0; i < LF_FACESIZE - 1 && face[i]; ++i) query.lfFaceName[i] = face[i];
  BYTE charSet = DEFAULT_CHARSET;
  EnumFontFamiliesExW(dc, &query, TakeCharSet, reinterpret_cast<LPARAM>(&charSet), 0);

  const int saved = SaveDC(dc);
  if (!saved) return nullptr;
  // World transforms can be changed only in advanced mode. With the transform and origins reset,
  // DPtoLP converts the size without turning or shifting it.
  SetGraphicsMode(dc, GM_ADVANCED);
  ModifyWorldTransform(dc, nullptr, MWT_IDENTITY);
  SetViewportOrgEx(dc, 0, 0, nullptr);
  SetWindowOrgEx(dc, 0, 0, nullptr);

  double ppiX, ppiY;
  if (useLogicalInches) {
    ppiX = GetDeviceCaps(dc, LOGPIXELSX);
    ppiY = GetDeviceCaps(dc, LOGPIXELSY);
  } else {
    const int mmX = GetDeviceCaps(dc, HORZSIZE), mmY = GetDeviceCaps(dc, VERTSIZE);
    // Resolution is worked out from the printable area in pixels and millimetres; a device
    // reporting 0 mm yields 0 instead of a division by zero.
    ppiX = mmX ? 25.4 * GetDeviceCaps(dc, HORZRES) / mmX : 0;
    ppiY = mmY ? 25.4 * GetDeviceCaps(dc, VERTRES) / mmY : 0;
  }
  POINT size = {(LONG)(width * ppiX / 72), (LONG)(height * ppiY / 72)};
  DPtoLP(dc, &size, 1);

  LOGFONTW lf;
  memset(&lf, 0, sizeof(lf));
  // A negative height asks for the character height without internal leading. A height of 460 at
  // 600 pixels per inch gives 3833 above, then 383 here.
  lf.lfHeight = -(LONG)(std::abs(size.y) / 10.0 + 0.5);
  lf.lfEscapement = lf.lfOrientation = escapement;
  lf.lfWeight = (style & 1) ? FW_BOLD : FW_DONTCARE;
  lf.lfItalic = (style & 2) ? 1 : 0;
  lf.lfUnderline = (style & 4) ? 1 : 0;
  lf.lfStrikeOut = (style & 8) ? 1 : 0;
  lf.lfCharSet = charSet;
  memcpy(lf.lfFaceName, query.lfFaceName, sizeof(lf.lfFaceName));
  HFONT font = CreateFontIndirectW(&lf);

  if (font && width != 0 && size.y != 0) {
    // A width asked for: scale the font's average character width to it.
    HGDIOBJ old = SelectObject(dc, font);
    TEXTMETRICW tm;
    const BOOL measured = GetTextMetricsW(dc, &tm);
    SelectObject(dc, old);
    if (measured) {
      DeleteObject(font);
      // The first font serves only to measure the natural average width, which is then scaled by
      // the ratio of width to height: an average of 20 with a width half the height gives 10.
      // Equal values keep the natural width.
      lf.lfWidth = (LONG)(tm.tmAveCharWidth * (double)std::abs(size.x) / std::abs(size.y) + 0.5);
      font = CreateFontIndirectW(&lf);
    }
  }
  RestoreDC(dc, saved);
  return font;
}

BOOL RenderTextWatermark(PDEV* pdev, WatermarkLayer* layer) {
  HDC memory = CreateCompatibleDC(nullptr);
  if (!memory) return FALSE;
  BOOL ok = FALSE;
  WCHAR printerName[MAX_PATH];
  HDC printer = nullptr;
  if (GetPrinterName(pdev->hPrinter, printerName)) {
    const auto* devmode = reinterpret_cast<const DEVMODEW*>(pdev->devmodeCopy);
    // A devmode whose dmSize is 0 is not passed on, so the DC then opens with the printer's
    // default settings.
    printer = CreateDCW(u"WINSPOOL", printerName, nullptr, devmode->dmSize ? devmode : nullptr);
  }
  if (printer) {
    INT32 heightValue = (INT32)(pdev->wmFontSize * kFontSizeToHeight);
    INT32 layoutW = layer->width, layoutH = layer->height;
    ScaleTextLayout(pdev->scale, &heightValue, &layoutW, &layoutH);
    const INT32 escapement = WatermarkEscapement(pdev->wmAngle);
    // The font is sized against the printer DC, because the memory DC it is drawn with is a screen
    // one and has a different resolution.
    HFONT font = CreateWatermarkFont(printer, pdev->wmFontName, heightValue, 0, pdev->wmStyle, escapement, FALSE);
    if (font) {
      HGDIOBJ oldFont = SelectObject(memory, font);
      ok = DrawTextLayer(pdev, memory, layer, escapement, layoutW, layoutH);
      SelectObject(memory, oldFont);
      DeleteObject(font);
    }
    DeleteDC(printer);
  }
  DeleteDC(memory);
  return ok;
}

// The file is read before the page-sized section is made: a missing or
// broken file fails the same way without it.
BOOL RenderBitmapOverlay(PDEV* pdev, WatermarkLayer* layer) {
  BYTE *block = nullptr, *file = nullptr;
  DWORD fileBytes = 0;
  OverlayBmp bmp;
  // Reading can succeed and parsing still fail, so the block may already be allocated and has to
  // be released here.
  if (!ReadOverlayFile(pdev->overlayPath, &block, &file, &fileBytes) || !ParseOverlayBmp(file, fileBytes, &bmp)) {
    if (block) HeapFree(GetProcessHeap(), 0, block);
    return FALSE;
  }
  HDC memory = CreateCompatibleDC(nullptr);
  BYTE* pixels = nullptr;
  HBITMAP section = memory ? CreateLayerSection(memory, layer, 24, &pixels) : nullptr;
  if (!section) {
    if (memory) DeleteDC(memory);
    HeapFree(GetProcessHeap(), 0, block);
    return FALSE;
  }
  HGDIOBJ oldBitmap = SelectObject(memory, section);
  BOOL ok = FALSE;
  INT32 targetW = layer->width, targetH = layer->height;
  // An enlarged page stretches the bitmap beyond the section, leaving only its top-left part: at
  // 150 percent, the first two thirds each way. Smaller scales still fill the whole layer.
  if (pdev->scale > 100) {
    targetW = (INT32)(targetW * pdev->scale / 100);
    targetH = (INT32)(targetH * pdev->scale / 100);
  }
  if (StretchDIBits(memory, 0, 0, targetW, targetH, 0, 0, bmp.width, bmp.height, bmp.bits, bmp.info, DIB_RGB_COLORS,
                    SRCCOPY)) {
    const SIZE_T stride = DibStride(layer->width, 24);
    for (INT32 y = 0; y < layer->height; ++y) {
      const BYTE* row = pixels + stride * y;
      BYTE* out = layer->bits + (SIZE_T)y * layer->width;
      for (INT32 x = 0; x < layer->width; ++x) out[x] = GrayOfPixel(row[3 * x], row[3 * x + 1], row[3 * x + 2]);
    }
    ok = TRUE;
  }
  // Released only now because the stretch above is the last use of the parsed bitmap.
  HeapFree(GetProcessHeap(), 0, block);
  SelectObject(memory, oldBitmap);
  DeleteObject(section);
  DeleteDC(memory);
  return ok;
}

BOOL ApplyWatermark(PDEV* pdev) {
  INT32 width, height;
  if (!PageBitmapSize(pdev, &width, &height)) return FALSE;
  const SIZE_T bytes = (SIZE_T)width * (SIZE_T)height;
  // The layer starts uninitialised. A renderer that returns TRUE has written every pixel, and
  // after a failure the layer is not read.
  WatermarkLayer layer = {static_cast<BYTE*>(HeapAlloc(GetProcessHeap(), 0, bytes)), width, height};
  if (!layer.bits) return FALSE;
  BOOL ok = FALSE;
  WatermarkBlend mode = kBlendText;
  if (pdev->watermarkKind == 1) {
    ok = RenderTextWatermark(pdev, &layer);
  } else if (pdev->watermarkKind == 2) {
    ok = RenderBitmapOverlay(pdev, &layer);
    // An overlay on top also blends into printed content; otherwise it shows only where the page
    // is still white. Any kind other than 1 or 2 leaves `ok` FALSE and the page as it was.
    mode = pdev->overlayOnTop ? kBlendOverContent : kBlendWhiteOnly;
  }
  if (ok) BlendLayer(pdev->pageBuffer, layer.bits, bytes, mode, pdev->wmDarkness);
  HeapFree(GetProcessHeap(), 0, layer.bits);
  return ok;
}
