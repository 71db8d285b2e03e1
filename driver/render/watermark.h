// Text watermarks and bitmap overlays: the layer they are rendered into and
// the steps of rendering and blending it.
#pragma once

#include "pdev.h"

// An 8-bit gray raster the size of the page bitmap, 255 = nothing.
struct WatermarkLayer {
  BYTE* bits;
  INT32 width, height;
};

// How a layer goes into the page.
enum WatermarkBlend {
  kBlendText = 1,         // layer pixels become the darkness gray, then blend over content
  kBlendOverContent = 2,  // a bitmap over content (its `Transparent` setting)
  kBlendWhiteOnly = 3,    // a bitmap in the page's white areas only
};
constexpr int kTextBlendFactor = 40;
constexpr int kBitmapBlendFactor = 200;

BOOL RenderTextWatermark(PDEV* pdev, WatermarkLayer* layer);
BOOL RenderBitmapOverlay(PDEV* pdev, WatermarkLayer* layer);
HFONT CreateWatermarkFont(HDC printerDc, const WCHAR* face, INT32 height, INT32 width, DWORD style,
                          INT32 escapement, BOOL useLogicalInches);
BOOL GetPrinterName(HANDLE hPrinter, WCHAR* buffer);  // buffer of MAX_PATH characters

// The gray a text pixel takes at a darkness percent.
BYTE WatermarkGray(INT32 darknessPercent);
// One page byte under one layer byte with blend factor d.
BYTE BlendOver(BYTE page, BYTE layer, int d);
void BlendLayer(BYTE* page, const BYTE* layer, SIZE_T bytes, WatermarkBlend mode, INT32 darknessPercent);
// Tenths of a degree, as the font's escapement.
INT32 WatermarkEscapement(INT32 angleDegrees);
// The point the text is centred on, in the layout (64-bit arithmetic: the
// percentages come unchecked from the devmode).
POINT WatermarkAnchor(INT32 layoutWidth, INT32 layoutHeight, BOOL placed, INT32 percentX, INT32 percentY);
// Where the text of extent cx x cy starts so that, turned by the
// escapement, it is centred on the anchor.
POINT WatermarkStart(POINT anchor, INT32 cx, INT32 cy, INT32 escapement);
// The font height value and the layout size at a page scale in percent.
void ScaleTextLayout(double scale, INT32* heightValue, INT32* layoutWidth, INT32* layoutHeight);
// The gray of a 24-bit pixel.
BYTE GrayOfPixel(BYTE blue, BYTE green, BYTE red);
// The width and height of the page bitmap the layer is blended into.
BOOL PageBitmapSize(const PDEV* pdev, INT32* width, INT32* height);
