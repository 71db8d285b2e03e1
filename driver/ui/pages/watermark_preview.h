// The small picture of a sheet with the chosen watermark on it, shown by the
// Watermark page and its text and bitmap dialogs. It is a picture for the
// user only; the printed watermark is made by the graphics DLL.
#pragma once

#include <windows.h>

#include "devmode.h"

// Grey of a watermark text's darkness level: 0..3 from light to dark; any
// other level is black (the second result false).
COLORREF WatermarkDarknessGrey(int darkness, bool* inRange = nullptr);

// Height in tenths of points the preview uses for a font size at `ppiX`.
int PreviewFontHeight(int fontSize, int ppiX);
// Escapement in tenths of degrees of an angle (negative angles turn the other way).
int PreviewEscapement(int angle);

// A font for the preview: bit 0 of `style` bold, bit 1 italic, bit 2
// underline, bit 3 strike-out; `height` in tenths of points.
HFONT CreateWatermarkFont(HDC dc, const WCHAR* face, int height, int style, int escapement);

// Where the text of a text watermark is drawn and how big its turned box is,
// for a sheet of w by h pixels.
struct PreviewTextPlace {
  int escapement;
  LONG lfHeight;
  SIZE extent;  // of the text, with the italic allowance
  int boxW, boxH;
  int boxX, boxY;  // the box's reference point (its right edge when turned back)
  int textX, textY;
};
// Works out the placement with `dc`'s font already selected.
PreviewTextPlace PlacePreviewText(HDC dc, const WatermarkRecord& record, int w, int h);

// Draws the watermark alone on the sheet `sheet`, its origin at `origin`.
void DrawWatermark(HDC dc, POINT origin, const RECT& sheet, WatermarkRecord record);
// Draws the whole picture into the control and validates it. The record is
// a copy: the caller's is never touched.
void DrawWatermarkPreview(HWND control, int orientation, WatermarkRecord record);
