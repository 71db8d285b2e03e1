// The watermark preview: a grey outline, a white sheet and the watermark
// drawn on it in grey, turned, placed and sized roughly as it will print.
#include "watermark_preview.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "bmp_overlay.h"
#include "languages.h"

namespace {

constexpr double kPi = 3.14159;
constexpr COLORREF kOutline = 0x646464;
// A bitmap watermark's copies are never made larger than this on a side:
// the sheet of the preview is a little over a hundred pixels.
constexpr int kMaxTileSide = 4096;

int Round(double v) { return (int)std::lround(v); }

// Returning 0 ends the enumeration after the first match. When no font matches, it isn't called at
// all and the caller's starting value stays, which is how CreateWatermarkFont notices a missing
// face.
int CALLBACK TakeFirstCharSet(const LOGFONTW* font, const TEXTMETRICW*, DWORD, LPARAM lParam) {
  *reinterpret_cast<int*>(lParam) = font->lfCharSet;
  return 0;
}

// The lightening of a blended bitmap: 255 * (b / 255)^0.3125.
const BYTE* LightenTable() {
  // Built once, on the first call. Middle values rise the most: 64 becomes 165 and 128 becomes
  // 205, while 0 stays 0.
  static const auto table = [] {
    std::vector<BYTE> t(256);
    const double divisor = std::pow(255.0, 0.3125) / 255.0;
    for (int b = 0; b < 256; ++b) {
      const double v = std::pow((double)b, 0.3125) / divisor;
      t[b] = (BYTE)std::clamp((int)v, 0, 255);
    }
    return t;
  }();
  return table.data();
}

// The sine and cosine are kept without sign because they only scale lengths; the direction of the
// turn is carried by `back` alone.
struct Angle {
  int e;     // escapement, tenths of degrees
  double s;  // |sin|
  double c;  // |cos|
  bool back; // turned back (negative angles): the box's reference is its right edge
};

// An angle of 45 gives e = 450 and s and c of about 0.707. An angle of -45 gives e = 3150 with the
// same s and c, but `back` set. Exactly 90 degrees still counts as not turned back.
Angle TurnOf(int angle) {
  Angle a;
  a.e = PreviewEscapement(angle);
  const double r = a.e * kPi / 1800.0;
  a.s = std::fabs(std::sin(r));
  a.c = std::fabs(std::cos(r));
  a.back = a.e > 900;
  return a;
}

// Distance in pixels between the text box and its frame, and also between the box and the sheet's
// edge. A framed size 48 rounds to 0 and is raised to 1; size 250 gives 3. Placement and drawing
// both call this, so a change here moves them together.
int FrameMargin(const WatermarkRecord& r) {
  if (r.Frame == 0) return 1;
  return std::max(1, Round(r.FontSize / 100.0));
}

// The anchor of a box of boxW by boxH on a sheet of w by h for positions 1
// to 9 (the box's left and top edges); 5 and every other value centre it.
POINT AnchorOf(int position, int w, int h, int boxW, int boxH, int sideX, int sideY) {
  // Starts centred, so the middle column and middle row need no case below. Position 6, for
  // example, gives column 2 and row 1: at the right edge, halfway down. A box larger than the
  // sheet gets a negative start.
  POINT p{(w - boxW) / 2, (h - boxH) / 2};
  if (position < 1 || position > 9) return p;
  const int col = (position - 1) % 3, row = (position - 1) / 3;
  if (col == 0) p.x = sideX;
  if (col == 2) p.x = w - boxW - sideX;
  if (row == 0) p.y = sideY;
  if (row == 2) p.y = h - boxH - sideY;
  return p;
}

// Makes a 24-bit copy of the bitmap at tw by th, greyed and (for a blended
// watermark) lightened.
HBITMAP MakeGreyCopy(HDC dc, const OverlayBmp& bmp, int tw, int th, bool lighten) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = tw;
  info.bmiHeader.biHeight = th;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP section = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!section || !bits) {
    if (section) DeleteObject(section);
    return nullptr;
  }
  HDC memory = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(memory, section);
  SetStretchBltMode(memory, COLORONCOLOR);
  const bool drawn = StretchDIBits(memory, 0, 0, tw, th, 0, 0, bmp.width, bmp.height, bmp.bits, bmp.info,
                                   DIB_RGB_COLORS, SRCCOPY) != 0;
  // The section must leave the DC before the DC is deleted, since the caller selects it into
  // another one and later deletes it.
  SelectObject(memory, old);
  DeleteDC(memory);
  if (!drawn) {
    DeleteObject(section);
    return nullptr;
  }
  // GDI may still hold the stretch in its batch; the pixels must not be touched directly before it
  // is flushed.
  GdiFlush();
  // DIB rows are padded to four bytes: 5 pixels need 15 bytes and take 16.
  const size_t stride = ((size_t)tw * 3 + 3) & ~(size_t)3;
  BYTE* p = static_cast<BYTE*>(bits);
  for (int y = 0; y < th; ++y) {
    BYTE* row = p + stride * y;
    for (int x = 0; x < tw; ++x) {
      BYTE* px = row + 3 * x;
      // The weights add up to 256, so the shift by 8 keeps the result within 0 to 255 and white
      // stays 255.
      const BYTE g = (BYTE)((74 * px[0] + 155 * px[1] + 27 * px[2]) >> 8);
      px[0] = px[1] = px[2] = g;
    }
  }
  if (lighten) {
    const BYTE* table = LightenTable();
    for (size_t i = 0; i < stride * th; ++i) p[i] = table[p[i]];
  }
  return section;
}

void DrawBitmapWatermark(HDC dc, POINT origin, const RECT& sheet, const WatermarkRecord& r) {
  if (r.Scale < 2) return;
  WCHAR path[MAX_PATH];
  memcpy(path, r.BitmapPath, sizeof(path));
  // Ends the copied path even if the record's field fills up without a terminator.
  path[MAX_PATH - 1] = 0;
  BYTE* block = nullptr;
  BYTE* data = nullptr;
  DWORD size = 0;
  if (!ReadOverlayFile(path, &block, &data, &size)) return;
  OverlayBmp bmp;
  if (ParseOverlayBmp(data, size, &bmp)) {
    const int w = sheet.right - sheet.left, h = sheet.bottom - sheet.top;
    int tw = w, th = h;
    // An untiled bitmap that is centred, or has a position outside 1 to 10, is stretched over the
    // whole sheet; its own proportions and Scale then play no part in the size.
    const bool whole = r.Tile == 0 && (r.Position == 5 || r.Position < 1 || r.Position > 10);
    if (!whole) {
      // The size the bitmap prints at, on a sheet as wide as the larger side.
      const double wide = std::max(w + 1, h + 1);
      // With a larger side of 119 pixels, a bitmap 1000 pixels wide at Scale 100 gives 1000 * 120
      // * 254 * 100 / 28512000, so 106 pixels. The limit is applied while the value is still a
      // double, before the cast could overflow.
      tw = (int)std::min<double>(kMaxTileSide, bmp.width * wide * 254.0 * r.Scale / 28512000.0);
      th = (int)std::min<double>(kMaxTileSide, bmp.height * wide * 254.0 * r.Scale / 28512000.0);
    }
    // A small bitmap can truncate to 0 here. The lower limit of 1 matters because these sizes are
    // also the steps of the tiling loops, which would never end with a step of 0.
    tw = std::clamp(tw, 1, kMaxTileSide);
    th = std::clamp(th, 1, kMaxTileSide);
    if (HBITMAP grey = MakeGreyCopy(dc, bmp, tw, th, r.Transparent == 1)) {
      HDC memory = CreateCompatibleDC(dc);
      HGDIOBJ old = SelectObject(memory, grey);
      if (whole) {
        // SRCAND lets white parts of the bitmap leave the sheet as it is, while darker parts
        // darken it.
        StretchBlt(dc, sheet.left, sheet.top, w, h, memory, 0, 0, tw, th, SRCAND);
      } else if (r.Tile != 0) {
        for (int y = origin.y; y < sheet.bottom; y += th)
          for (int x = origin.x; x < sheet.right; x += tw) BitBlt(dc, x, y, tw, th, memory, 0, 0, SRCAND);
      } else {
        POINT at = r.Position == 10 ? POINT{w / 3, h / 3} : AnchorOf(r.Position, w, h, tw, th, 3, 2);
        BitBlt(dc, sheet.left + at.x, sheet.top + at.y, tw, th, memory, 0, 0, SRCAND);
      }
      SelectObject(memory, old);
      DeleteDC(memory);
      DeleteObject(grey);
    }
  }
  // Reached whether or not the data parsed as a BMP, and only after the last use of `bmp`.
  HeapFree(GetProcessHeap(), 0, block);
}

// Changes `r` and `origin` as it goes; DrawWatermark passes its own copy of the record, so the
// caller's stays intact.
void DrawTextWatermark(HDC dc, POINT origin, const RECT& sheet, WatermarkRecord& r) {
  const int w = sheet.right - sheet.left, h = sheet.bottom - sheet.top;
  const UINT oldAlign = SetTextAlign(dc, TA_LEFT | TA_TOP);
  const int hp = PreviewFontHeight(r.FontSize, GetDeviceCaps(dc, LOGPIXELSX));
  const Angle turn = TurnOf(r.Angle);
  HFONT font = CreateWatermarkFont(dc, r.FontName, hp, (r.Bold ? 1 : 0) + 2 * (r.Italic ? 1 : 0), turn.e);
  HGDIOBJ oldFont = SelectObject(dc, font);

  bool inRange = true;
  const COLORREF grey = WatermarkDarknessGrey(r.Darkness, &inRange);
  const COLORREF previous = SetTextColor(dc, grey);
  COLORREF textGrey = grey;
  // For an unknown darkness level the text is drawn black. The frame is black too when the
  // watermark is not transparent; otherwise its pen takes the colour the DC had before.
  if (!inRange) {
    r.Color = 0;
    textGrey = previous;
  }

  // Must come after the font is selected, because the text is measured with whatever font the DC
  // holds.
  const PreviewTextPlace place = PlacePreviewText(dc, r, w, h);
  const int m = FrameMargin(r);
  // Only tiling uses the moved origin. A margin of 1 leaves it alone; a margin of 3 shifts it by 2
  // so the first frame has room.
  origin.x += m - 1;
  origin.y += m - 1;

  const int penWidth = r.FontSize <= 100 ? 1 : r.FontSize / 100;
  HPEN pen = CreatePen(PS_SOLID, penWidth, r.Transparent == 0 ? r.Color : textGrey);
  HGDIOBJ oldPen = SelectObject(dc, pen);
  // Without the hollow brush, each frame would fill its inside and cover what lies below.
  HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(HOLLOW_BRUSH));

  UINT options = ETO_CLIPPED;
  if (IsRightToLeftUi()) options |= ETO_RTLREADING | ETO_NUMERICSLOCAL;
  const int length = (int)std::char_traits<char16_t>::length(r.Text);
  // Takes the box's left and top edges and, separately, the text's own point, which differs from
  // the box corner once the text is turned.
  auto drawAt = [&](int boxLeft, int boxTop, int tx, int ty) {
    if (r.Frame == 1) Ellipse(dc, boxLeft - m, boxTop - m, boxLeft + place.boxW + m, boxTop + place.boxH + m);
    if (r.Frame == 2) Rectangle(dc, boxLeft - m, boxTop - m, boxLeft + place.boxW + m, boxTop + place.boxH + m);
    ExtTextOutW(dc, tx, ty, options, &sheet, r.Text, (UINT)length, nullptr);
  };
  if (r.Tile == 0) {
    // When turned back, boxX is the right edge, so the width is taken off to get the left edge
    // that drawAt expects.
    const int boxLeft = turn.back ? place.boxX - place.boxW : place.boxX;
    drawAt(boxLeft, place.boxY, place.textX, place.textY);
  } else {
    // One copy per box width and height, from the origin on.
    const int stepX = std::max(place.boxW, 8), stepY = std::max(place.boxH, 8);
    // The text's offset from its box corner is the same for every copy, so it is worked out once.
    const int dx = place.textX - (turn.back ? place.boxX - place.boxW : place.boxX);
    const int dy = place.textY - place.boxY;
    for (int y = origin.y; y < sheet.bottom; y += stepY)
      for (int x = origin.x; x < sheet.right; x += stepX) drawAt(x, y, x + dx, y + dy);
  }

  // The old objects go back first, since GDI objects must not be deleted while selected.
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(pen);
  SetTextColor(dc, previous);
  SelectObject(dc, oldFont);
  DeleteObject(font);
  SetTextAlign(dc, oldAlign);
}

}  // namespace

COLORREF WatermarkDarknessGrey(int darkness, bool* inRange) {
  static const COLORREF levels[] = {0xC0C0C0, 0x909090, 0x606060, 0x303030};
  const bool ok = darkness >= 0 && darkness <= 3;
  if (inRange) *inRange = ok;
  return ok ? levels[darkness] : 0;
}

int PreviewFontHeight(int fontSize, int ppiX) {
  // Sizes up to 24 use fixed heights. Above that the size is scaled: 48 at 96 ppi gives 1.38 * 95
  // / 96 * 48, cut to 65.
  if (fontSize <= 24) return fontSize == 12 ? 20 : 33;
  if (ppiX <= 0) ppiX = 96;
  double f = 1.38;
  if (fontSize == 36) f = 1.17;
  else if (fontSize == 54) f = 1.31;
  else if (fontSize >= 200) f = 1.41;
  return (int)(f * 95.0 / ppiX * fontSize);
}

int PreviewEscapement(int angle) {
  if (angle < 0) angle += 360;
  // Keeps the result within 0 to 3599 for angles below -360 too: -400 becomes -40, then -400, then
  // 3200.
  return ((angle * 10) % 3600 + 3600) % 3600;
}

HFONT CreateWatermarkFont(HDC dc, const WCHAR* face, int height, int style, int escapement) {
  LOGFONTW lf{};
  // Copies at most 31 characters; the zeroed structure supplies the terminator, and a null face
  // leaves the name empty.
  for (int i = 0; face && face[i] && i < LF_FACESIZE - 1; ++i) lf.lfFaceName[i] = face[i];
  lf.lfCharSet = DEFAULT_CHARSET;
  int charset = -1;
  EnumFontFamiliesExW(dc, &lf, TakeFirstCharSet, (LPARAM)&charset, 0);
  lf.lfCharSet = charset < 0 ? ANSI_CHARSET : (BYTE)charset;
  const int y = Round((double)height * GetDeviceCaps(dc, LOGPIXELSY) / 72.0);
  // A height of 65 at 96 dpi becomes 87 and then -9. The minus sign asks GDI for character height
  // instead of cell height.
  lf.lfHeight = -Round(std::abs(y) / 10.0);
  lf.lfWidth = 0;
  lf.lfWeight = (style & 1) ? 700 : 0;
  lf.lfItalic = (style & 2) ? 1 : 0;
  lf.lfUnderline = (style & 4) ? 1 : 0;
  lf.lfStrikeOut = (style & 8) ? 1 : 0;
  lf.lfOutPrecision = OUT_TT_ONLY_PRECIS;
  lf.lfClipPrecision = CLIP_DEFAULT_PRECIS;
  lf.lfQuality = DEFAULT_QUALITY;
  lf.lfPitchAndFamily = DEFAULT_PITCH;
  lf.lfEscapement = escapement;
  lf.lfOrientation = 0;
  // The caller owns the font and has to delete it.
  return CreateFontIndirectW(&lf);
}

PreviewTextPlace PlacePreviewText(HDC dc, const WatermarkRecord& r, int w, int h) {
  PreviewTextPlace p{};
  const Angle turn = TurnOf(r.Angle);
  p.escapement = turn.e;
  LOGFONTW lf{};
  if (GetObjectW(GetCurrentObject(dc, OBJ_FONT), sizeof(lf), &lf)) p.lfHeight = lf.lfHeight;
  WCHAR text[65];
  memcpy(text, r.Text, sizeof(text));
  text[64] = 0;
  SIZE size{};
  // GDI measures the text as if it lay flat, whatever the font's escapement, so the turn is
  // applied afterwards.
  GetTextExtentPoint32W(dc, text, (int)std::char_traits<char16_t>::length(text), &size);
  int ax = 0, ay = 0;
  // Slanted glyphs can reach past the measured extent, so larger italic text gets a fourteenth
  // more each way, or only a hundredth when it is at least ten times as wide as the sheet.
  if (r.Italic && r.FontSize > 24) {
    if (w > 0 && size.cx / w >= 10) {
      ax = size.cx / 100;
      ay = size.cy / 100;
    } else {
      ax = size.cx / 14;
      ay = size.cy / 14;
    }
  }
  const int cx = size.cx + ax, cy = size.cy + ay;
  p.extent = SIZE{cx, cy};
  // The upright rectangle around the turned text: 100 by 20 at 45 degrees needs 84 by 84.
  p.boxW = (int)(cx * turn.c + cy * turn.s);
  p.boxH = (int)(cy * turn.c + cx * turn.s);
  const int m = FrameMargin(r);
  const POINT anchor = (r.Position == 10) ? POINT{(w - p.boxW) / 2, (h - p.boxH) / 2}
                                          : AnchorOf(r.Position, w, h, p.boxW, p.boxH, m, m);
  p.boxX = turn.back ? anchor.x + p.boxW : anchor.x;
  // Rounds the gap on the right instead of the left. With w = 100 and boxW = 41 the right edge is
  // 71, where the anchor would give 70.
  if (turn.back && (r.Position == 5 || r.Position == 10 || r.Position < 1 || r.Position > 9))
    p.boxX = w - (w - p.boxW) / 2;
  p.boxY = anchor.y;
  const double hx = ax / 2, hy = ay / 2;
  // Finds where the text's top left corner lands. At 90 degrees the text runs upwards, so it
  // starts near the bottom of the box; at -90 it runs downwards from the top right.
  if (!turn.back) {
    p.textX = p.boxX + (int)(hy * turn.s) + (int)(hx * turn.c);
    p.textY = p.boxY + (int)(hy * turn.c) + (int)((cx - hx) * turn.s);
  } else {
    p.textX = p.boxX - (int)(hy * turn.s) - (int)((cx - hx) * turn.c);
    p.textY = p.boxY + (int)(hx * turn.s) + (int)(hy * turn.c);
  }
  // The positions are percentages with 50 as the centre: PositionX 75 on a sheet 100 pixels wide
  // adds 25.
  if (r.Position == 10) {
    p.textX += (int)((r.PositionX - 50) * w * 0.01);
    p.textY += (int)((r.PositionY - 50) * (h - p.boxH + 7) * 0.01);
  }
  return p;
}

void DrawWatermark(HDC dc, POINT origin, const RECT& sheet, WatermarkRecord record) {
  const int w = sheet.right - sheet.left, h = sheet.bottom - sheet.top;
  // Saving the DC is what allows the clip region set below to be undone by RestoreDC.
  const int saved = SaveDC(dc);
  const int oldMode = SetBkMode(dc, TRANSPARENT);
  IntersectClipRect(dc, origin.x, origin.y, w - 3, h - 3);
  // Type 2 is a bitmap, 0 draws nothing and any other value is treated as text.
  if (record.Type == 2) {
    DrawBitmapWatermark(dc, origin, sheet, record);
  } else if (record.Type != 0) {
    // The text and font name are scanned for their terminators later, so both are closed here.
    record.Text[64] = 0;
    record.FontName[31] = 0;
    DrawTextWatermark(dc, origin, sheet, record);
  }
  SetBkMode(dc, oldMode);
  RestoreDC(dc, saved);
}

// Composes the picture in a memory bitmap and copies it to the control in one step, so the
// half-drawn stages never show.
void DrawWatermarkPreview(HWND control, int /*orientation*/, WatermarkRecord record) {
  HDC dc = GetDC(control);
  if (!dc) return;
  if (IsRightToLeftUi()) SetLayout(dc, LAYOUT_RTL);
  RECT r{};
  GetClientRect(control, &r);
  InflateRect(&r, -1, -1);
  RECT sheet = r;
  InflateRect(&sheet, -1, -1);
  const int rw = r.right - r.left, rh = r.bottom - r.top;
  HDC memory = CreateCompatibleDC(dc);
  // Made from the control's DC, because a new memory DC holds only a one-pixel monochrome bitmap.
  // Adding 2 undoes the first inset, so it covers the full client area.
  HBITMAP bitmap = CreateCompatibleBitmap(dc, rw + 2, rh + 2);
  if (memory && bitmap) {
    HGDIOBJ oldBitmap = SelectObject(memory, bitmap);
    // Starts from what the control shows now, so the parts not painted below keep their look.
    BitBlt(memory, 0, 0, rw + 2, rh + 2, dc, r.left - 1, r.top - 1, SRCCOPY);

    HPEN pen = CreatePen(PS_SOLID, 1, kOutline);
    HGDIOBJ oldPen = SelectObject(memory, pen);
    MoveToEx(memory, sheet.left, sheet.top, nullptr);
    // LineTo leaves out its end point; each following line begins there, which closes the corners.
    LineTo(memory, sheet.right - 1, sheet.top);
    LineTo(memory, sheet.right - 1, sheet.bottom - 1);
    LineTo(memory, sheet.left, sheet.bottom - 1);
    LineTo(memory, sheet.left, sheet.top);
    SelectObject(memory, oldPen);
    DeleteObject(pen);

    RECT white = sheet;
    InflateRect(&white, -2, -2);
    FillRect(memory, &white, (HBRUSH)GetStockObject(WHITE_BRUSH));

    const DWORD c = record.Color;
    // The plain average of the three channels: 200, 100 and 0 give 100.
    const BYTE g = (BYTE)(((c & 0xFF) + ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF)) / 3);
    record.Color = RGB(g, g, g);
    // The sheet begins at 2 and its white area 2 further in, so (4, 4) is the white area's top
    // left corner.
    DrawWatermark(memory, POINT{4, 4}, sheet, record);

    BitBlt(dc, r.left - 1, r.top - 1, rw, rh, memory, 0, 0, SRCCOPY);
    SelectObject(memory, oldBitmap);
  }
  if (bitmap) DeleteObject(bitmap);
  if (memory) DeleteDC(memory);
  // Drops any pending paint of the control, which would otherwise draw over the picture.
  ValidateRect(control, nullptr);
  ReleaseDC(control, dc);
}
