// GDI raster behaviour: DIB sections and GetDIBits, blits with the common
// raster operations, fills and lines, right-to-left mirroring, transforms,
// clipping, SaveDC/RestoreDC and the PNG writer.
#include <gtest/gtest.h>
#include <plat/machine.h>
#include <png.h>
#include <windows.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "gdi_canvas.h"
#include "gdi_surface.h"

namespace {


TEST(GdiRaster, BlitRopsOnTinyBitmaps) {
  // Source pixels 0x00F0F0F0-ish patterns combined with a destination and a brush.
  const uint32_t S = 0x00CC33AA, D = 0x00A5A5A5, P = 0x000F0FF0;
  struct Case {
    const char* name;
    DWORD rop;
    uint32_t expect;
  } cases[] = {
      {"SRCCOPY", SRCCOPY, S},
      {"SRCPAINT", SRCPAINT, S | D},
      {"SRCAND", SRCAND, S & D},
      {"SRCINVERT", SRCINVERT, S ^ D},
      {"NOTSRCCOPY", NOTSRCCOPY, ~S & 0xFFFFFF},
      {"SRCERASE", SRCERASE, S & ~D & 0xFFFFFF},
      {"MERGECOPY", MERGECOPY, S & P},
      {"PATCOPY", PATCOPY, P},
      {"PATINVERT", PATINVERT, P ^ D},
      {"BLACKNESS", BLACKNESS, 0},
      {"WHITENESS", WHITENESS, 0xFFFFFF},
      {"DSTINVERT", DSTINVERT, ~D & 0xFFFFFF},
  };
  for (const Case& c : cases) {
    Canvas src(3, 2, S), dst(3, 2, D);
    HBRUSH brush = CreateSolidBrush(RGB((P >> 16) & 0xFF, (P >> 8) & 0xFF, P & 0xFF));
    HGDIOBJ oldBrush = SelectObject(dst.dc, brush);
    ASSERT_TRUE(BitBlt(dst.dc, 1, 0, 2, 1, src.dc, 0, 0, c.rop)) << c.name;
    EXPECT_EQ(dst.At(1, 0), c.expect) << c.name;
    EXPECT_EQ(dst.At(2, 0), c.expect) << c.name;
    EXPECT_EQ(dst.At(0, 0), D) << c.name << ": outside the target";
    EXPECT_EQ(dst.At(1, 1), D) << c.name << ": outside the target";
    SelectObject(dst.dc, oldBrush);
    DeleteObject(brush);
  }
}

TEST(GdiRaster, MonochromeConversionsUseTextAndBackgroundColours) {
  // Colour to monochrome: the source's background colour becomes white.
  Canvas src(2, 1, 0x0000FF);
  src.px[1] = 0x00FF00;
  SetBkColor(src.dc, RGB(0, 0, 255));  // 0x0000FF as a pixel is blue
  HDC mono = CreateCompatibleDC(nullptr);
  HBITMAP mask = CreateCompatibleBitmap(mono, 2, 1);  // monochrome, like the DC's own bitmap
  BITMAP bm;
  ASSERT_EQ(GetObjectW(mask, sizeof bm, &bm), static_cast<int>(sizeof bm));
  EXPECT_EQ(bm.bmBitsPixel, 1);
  HGDIOBJ old = SelectObject(mono, mask);
  BitBlt(mono, 0, 0, 2, 1, src.dc, 0, 0, SRCCOPY);
  EXPECT_EQ(GetPixel(mono, 0, 0), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(mono, 1, 0), RGB(0, 0, 0));
  // Monochrome to colour: 0 bits take the text colour, 1 bits the background colour.
  Canvas dst(2, 1, 0);
  SetTextColor(dst.dc, RGB(10, 20, 30));
  SetBkColor(dst.dc, RGB(200, 100, 50));
  BitBlt(dst.dc, 0, 0, 2, 1, mono, 0, 0, SRCCOPY);
  EXPECT_EQ(GetPixel(dst.dc, 0, 0), RGB(200, 100, 50));
  EXPECT_EQ(GetPixel(dst.dc, 1, 0), RGB(10, 20, 30));
  SelectObject(mono, old);
  DeleteObject(mask);
  DeleteDC(mono);
}

// A 1-bit DIB (drawn with StretchDIBits, SetDIBitsToDevice or from a DIB
// section) shows the colours of its own table; only a device-dependent
// monochrome bitmap takes the destination's text and background colours.
TEST(GdiRaster, OneBitDibsUseTheirColourTable) {
  struct {
    BITMAPINFOHEADER header;
    RGBQUAD colours[2];
  } info{};
  info.header = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 2, -1, 1, 1, BI_RGB, 0, 0, 0, 0, 0};
  info.colours[0] = RGBQUAD{0xA0, 0xC0, 0xE0, 0};  // blue, green, red
  info.colours[1] = RGBQUAD{0x40, 0x30, 0x20, 0};
  BYTE bits[4] = {0x40, 0, 0, 0};  // index 0, then index 1
  const auto* bmi = reinterpret_cast<const BITMAPINFO*>(&info);
  const COLORREF text = RGB(10, 20, 30), back = RGB(200, 100, 50);
  struct Case {
    const char* name;
    std::function<void(HDC)> draw;
    uint32_t left, right;  // the two pixels drawn, 0x00RRGGBB
  };
  HDC memory = CreateCompatibleDC(nullptr);
  void* sectionBits = nullptr;
  HBITMAP section = CreateDIBSection(nullptr, bmi, DIB_RGB_COLORS, &sectionBits, nullptr, 0);
  ASSERT_NE(section, nullptr);
  memcpy(sectionBits, bits, sizeof bits);
  const BYTE ddbBits[2] = {0x40, 0};
  HBITMAP ddb = CreateBitmap(2, 1, 1, 1, ddbBits);
  ASSERT_NE(ddb, nullptr);
  const Case cases[] = {
      {"StretchDIBits",
       [&](HDC dc) { StretchDIBits(dc, 0, 0, 2, 1, 0, 0, 2, 1, bits, bmi, DIB_RGB_COLORS, SRCCOPY); }, 0xE0C0A0,
       0x203040},
      {"SetDIBitsToDevice",
       [&](HDC dc) { SetDIBitsToDevice(dc, 0, 0, 2, 1, 0, 0, 0, 1, bits, bmi, DIB_RGB_COLORS); }, 0xE0C0A0,
       0x203040},
      {"BitBlt from a DIB section",
       [&](HDC dc) {
         HGDIOBJ old = SelectObject(memory, section);
         BitBlt(dc, 0, 0, 2, 1, memory, 0, 0, SRCCOPY);
         SelectObject(memory, old);
       },
       0xE0C0A0, 0x203040},
      {"BitBlt from a monochrome bitmap",
       [&](HDC dc) {
         HGDIOBJ old = SelectObject(memory, ddb);
         BitBlt(dc, 0, 0, 2, 1, memory, 0, 0, SRCCOPY);
         SelectObject(memory, old);
       },
       0x0A141E, 0xC86432},  // 0 bits the text colour, 1 bits the background
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Canvas dst(2, 1, 0xFFFFFF);
    SetTextColor(dst.dc, text);
    SetBkColor(dst.dc, back);
    c.draw(dst.dc);
    EXPECT_EQ(dst.At(0, 0), c.left);
    EXPECT_EQ(dst.At(1, 0), c.right);
  }
  DeleteObject(ddb);
  DeleteObject(section);
  DeleteDC(memory);
}

TEST(GdiRaster, DibSectionRoundTripsThroughGetDIBits) {
  for (int bpp : {1, 4, 8, 24, 32}) {
    BYTE buffer[sizeof(BITMAPINFOHEADER) + 256 * 4] = {};
    auto* bi = reinterpret_cast<BITMAPINFO*>(buffer);
    bi->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi->bmiHeader.biWidth = 5;
    bi->bmiHeader.biHeight = 3;  // bottom up
    bi->bmiHeader.biPlanes = 1;
    bi->bmiHeader.biBitCount = static_cast<WORD>(bpp);
    int colours = bpp <= 8 ? 1 << bpp : 0;
    for (int i = 0; i < colours; ++i) {
      BYTE v = static_cast<BYTE>(i * 255 / (colours - 1));
      bi->bmiColors[i] = RGBQUAD{v, v, v, 0};
    }
    void* bits = nullptr;
    HBITMAP h = CreateDIBSection(nullptr, bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(h, nullptr) << bpp;
    size_t stride = ((5 * bpp + 31) / 32) * 4;
    auto* b = static_cast<BYTE*>(bits);
    for (size_t i = 0; i < stride * 3; ++i) b[i] = static_cast<BYTE>(i * 37 + 11);
    // Padding bytes are not pixels; clear them so the comparison is of pixels.
    for (int y = 0; y < 3; ++y)
      for (size_t i = (5 * bpp + 7) / 8; i < stride; ++i) b[y * stride + i] = 0;
    if (bpp < 8)
      for (int y = 0; y < 3; ++y) b[y * stride + (5 * bpp) / 8] &= static_cast<BYTE>(0xFF << (8 - (5 * bpp) % 8));
    DIBSECTION ds;
    ASSERT_EQ(GetObjectW(h, sizeof ds, &ds), static_cast<int>(sizeof ds));
    EXPECT_EQ(ds.dsBm.bmBits, bits);
    EXPECT_EQ(ds.dsBmih.biBitCount, bpp);
    std::vector<BYTE> out(stride * 3, 0);
    BYTE buffer2[sizeof(BITMAPINFOHEADER) + 256 * 4] = {};
    auto* bo = reinterpret_cast<BITMAPINFO*>(buffer2);
    bo->bmiHeader = bi->bmiHeader;
    HDC dc = CreateCompatibleDC(nullptr);
    EXPECT_EQ(GetDIBits(dc, h, 0, 3, out.data(), bo, DIB_RGB_COLORS), 3) << bpp;
    for (int y = 0; y < 3; ++y)
      for (size_t i = 0; i < (5 * static_cast<size_t>(bpp) + 7) / 8; ++i)
        EXPECT_EQ(out[y * stride + i], b[y * stride + i]) << "bpp " << bpp << " row " << y << " byte " << i;
    // The format query fills the header from the bitmap.
    BITMAPINFO q{};
    q.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    EXPECT_NE(GetDIBits(dc, h, 0, 0, nullptr, &q, DIB_RGB_COLORS), 0);
    EXPECT_EQ(q.bmiHeader.biWidth, 5);
    EXPECT_EQ(q.bmiHeader.biBitCount, bpp);
    DeleteDC(dc);
    DeleteObject(h);
  }
}

TEST(GdiRaster, RefusesBadDibHeaders) {
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = 4;
  bi.bmiHeader.biHeight = 4;
  bi.bmiHeader.biPlanes = 1;
  void* bits = reinterpret_cast<void*>(1);
  struct Case {
    const char* what;
    void (*edit)(BITMAPINFOHEADER&);
  } cases[] = {
      {"depth 7", [](BITMAPINFOHEADER& h) { h.biBitCount = 7; }},
      {"zero width", [](BITMAPINFOHEADER& h) { h.biWidth = 0; }},
      {"huge", [](BITMAPINFOHEADER& h) { h.biWidth = 1 << 20; }},
      {"compressed", [](BITMAPINFOHEADER& h) { h.biCompression = BI_RLE8; }},
      {"short header", [](BITMAPINFOHEADER& h) { h.biSize = 12; }},
  };
  for (const Case& c : cases) {
    BITMAPINFO b = bi;
    b.bmiHeader.biBitCount = 24;
    c.edit(b.bmiHeader);
    EXPECT_EQ(CreateDIBSection(nullptr, &b, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr) << c.what;
    EXPECT_EQ(bits, nullptr) << c.what;
  }
}

// Fills that paint one colour (a solid brush, or an operation without the
// brush or the destination) leave every depth's bits as the same colour
// written pixel by pixel does, inside the clip only.
TEST(GdiRaster, SolidFillsSetTheBitsEachPixelWouldGet) {
  const COLORREF colour = RGB(90, 140, 200);
  struct Fill {
    const char* name;
    std::function<void(HDC, const RECT&)> draw;
    COLORREF pixel;  // what each pixel of the rectangle is set to
  } fills[] = {
      {"FillRect", [&](HDC dc, const RECT& r) {
         HBRUSH brush = CreateSolidBrush(colour);
         FillRect(dc, &r, brush);
         DeleteObject(brush);
       }, colour},
      {"PatBlt BLACKNESS", [](HDC dc, const RECT& r) {
         PatBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, BLACKNESS);
       }, RGB(0, 0, 0)},
      {"PatBlt WHITENESS", [](HDC dc, const RECT& r) {
         PatBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, WHITENESS);
       }, RGB(255, 255, 255)},
  };
  for (int bpp : {1, 4, 8, 16, 24, 32}) {
    for (const Fill& f : fills) {
      SCOPED_TRACE(std::string(f.name) + " at " + std::to_string(bpp) + " bits");
      struct {
        BITMAPINFOHEADER header;
        RGBQUAD colours[256];
      } info{};
      info.header = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 37, -5, 1, static_cast<WORD>(bpp), BI_RGB, 0, 0, 0, 0, 0};
      const int entries = bpp <= 8 ? 1 << bpp : 0;
      for (int i = 0; i < entries; ++i)
        info.colours[i] = RGBQUAD{static_cast<BYTE>(i * 255 / (entries - 1)), static_cast<BYTE>(i * 37),
                                  static_cast<BYTE>(255 - i * 255 / (entries - 1)), 0};
      const auto* bmi = reinterpret_cast<const BITMAPINFO*>(&info);
      void* filledBits = nullptr;
      void* expectedBits = nullptr;
      HBITMAP filled = CreateDIBSection(nullptr, bmi, DIB_RGB_COLORS, &filledBits, nullptr, 0);
      HBITMAP expected = CreateDIBSection(nullptr, bmi, DIB_RGB_COLORS, &expectedBits, nullptr, 0);
      ASSERT_TRUE(filled && expected);
      const size_t bytes = (static_cast<size_t>(37) * bpp + 31) / 32 * 4 * 5;
      for (size_t i = 0; i < bytes; ++i)
        static_cast<BYTE*>(filledBits)[i] = static_cast<BYTE*>(expectedBits)[i] = static_cast<BYTE>(i * 73 + 5);
      HDC a = CreateCompatibleDC(nullptr), b = CreateCompatibleDC(nullptr);
      HGDIOBJ oldA = SelectObject(a, filled), oldB = SelectObject(b, expected);
      // The clip cuts the rectangle on the left and at the bottom.
      HRGN clip = CreateRectRgn(5, 0, 37, 4);
      SelectClipRgn(a, clip);
      DeleteObject(clip);
      const RECT r = {3, 1, 34, 5};
      f.draw(a, r);
      for (int y = 1; y < 4; ++y)
        for (int x = 5; x < 34; ++x) SetPixelV(b, x, y, f.pixel);
      EXPECT_EQ(memcmp(filledBits, expectedBits, bytes), 0);
      SelectObject(a, oldA);
      SelectObject(b, oldB);
      DeleteDC(a);
      DeleteDC(b);
      DeleteObject(filled);
      DeleteObject(expected);
    }
  }
}

TEST(GdiRaster, FillsFramesAndLines) {
  Canvas c(8, 6);
  RECT r{1, 1, 7, 5};
  HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  FrameRect(c.dc, &r, black);
  EXPECT_EQ(c.Row(0), "........");
  EXPECT_EQ(c.Row(1), ".######.");
  EXPECT_EQ(c.Row(2), ".#....#.");
  EXPECT_EQ(c.Row(4), ".######.");
  // FillRect with a system colour index + 1 and the hollow brush.
  RECT inner{2, 2, 6, 4};
  FillRect(c.dc, &inner, reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_WINDOWTEXT + 1)));
  EXPECT_EQ(c.Row(2), ".######.");
  FillRect(c.dc, &r, static_cast<HBRUSH>(GetStockObject(NULL_BRUSH)));
  EXPECT_EQ(c.Row(2), ".######.");

  Canvas l(6, 4);
  MoveToEx(l.dc, 0, 1, nullptr);
  LineTo(l.dc, 5, 1);  // the last point is not drawn
  EXPECT_EQ(l.Row(1), "#####.");
  POINT cur;
  GetCurrentPositionEx(l.dc, &cur);
  EXPECT_EQ(cur.x, 5);
  HPEN nullPen = static_cast<HPEN>(GetStockObject(NULL_PEN));
  SelectObject(l.dc, nullPen);
  LineTo(l.dc, 0, 3);
  EXPECT_EQ(l.Row(3), "......");
  HPEN dot = CreatePen(PS_DOT, 1, RGB(0, 0, 0));
  SelectObject(l.dc, dot);
  SetBkMode(l.dc, TRANSPARENT);
  MoveToEx(l.dc, 0, 3, nullptr);
  LineTo(l.dc, 6, 3);
  EXPECT_EQ(l.Row(3), "###...");
  SelectObject(l.dc, GetStockObject(BLACK_PEN));
  DeleteObject(dot);

  Canvas rect(5, 4, 0x808080);
  Rectangle(rect.dc, 0, 0, 5, 4);  // black pen, white brush
  EXPECT_EQ(rect.Row(0), "#####");
  EXPECT_EQ(rect.Row(1), "#...#");
  EXPECT_EQ(rect.Row(3), "#####");
}

TEST(GdiRaster, RightToLeftLayoutMirrorsDrawing) {
  Canvas c(10, 2);
  EXPECT_EQ(SetLayout(c.dc, LAYOUT_RTL), 0u);
  RECT r{0, 0, 3, 1};
  FillRect(c.dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  EXPECT_EQ(c.Row(0), ".......###");
  SetPixel(c.dc, 0, 1, RGB(0, 0, 0));
  EXPECT_EQ(c.Row(1), ".........#");
  EXPECT_EQ(GetPixel(c.dc, 0, 1), RGB(0, 0, 0));

  // A blit from a left-to-right source into the mirrored DC flips the
  // picture; one that keeps the bitmap orientation does not.
  Canvas src(3, 1);
  src.px[0] = 0;  // black on the left
  Canvas flip(3, 1, 0x808080);
  SetLayout(flip.dc, LAYOUT_RTL);
  BitBlt(flip.dc, 0, 0, 3, 1, src.dc, 0, 0, SRCCOPY);
  EXPECT_EQ(flip.Row(0), "..#");
  SetLayout(flip.dc, LAYOUT_RTL | LAYOUT_BITMAPORIENTATIONPRESERVED);
  BitBlt(flip.dc, 0, 0, 3, 1, src.dc, 0, 0, SRCCOPY);
  EXPECT_EQ(flip.Row(0), "#..");
  // So does a blit that says NOMIRRORBITMAP itself, with the layout as it was.
  flip.Clear(0x808080);
  SetLayout(flip.dc, LAYOUT_RTL);
  BitBlt(flip.dc, 0, 0, 3, 1, src.dc, 0, 0, SRCCOPY | NOMIRRORBITMAP);
  EXPECT_EQ(flip.Row(0), "#..");
  StretchBlt(flip.dc, 0, 0, 3, 1, src.dc, 0, 0, 3, 1, SRCCOPY);
  EXPECT_EQ(flip.Row(0), "..#") << "the flag holds for its own blit only";
  // Two mirrored DCs copy without flipping, as a mirrored window's memory bitmap does.
  Canvas mirroredSrc(3, 1);
  SetLayout(mirroredSrc.dc, LAYOUT_RTL);
  SetPixel(mirroredSrc.dc, 0, 0, RGB(0, 0, 0));  // logical left = device right
  Canvas both(3, 1);
  SetLayout(both.dc, LAYOUT_RTL);
  BitBlt(both.dc, 0, 0, 3, 1, mirroredSrc.dc, 0, 0, SRCCOPY);
  EXPECT_EQ(both.Row(0), "..#");
  // NOMIRRORBITMAP changes nothing there: the picture is not mirrored anyway.
  both.Clear(0xFFFFFF);
  BitBlt(both.dc, 0, 0, 3, 1, mirroredSrc.dc, 0, 0, SRCCOPY | NOMIRRORBITMAP);
  EXPECT_EQ(both.Row(0), "..#");
  // A DC made compatible with a mirrored one is mirrored too.
  HDC compat = CreateCompatibleDC(both.dc);
  EXPECT_EQ(GetLayout(compat), static_cast<DWORD>(LAYOUT_RTL));
  DeleteDC(compat);
}

TEST(GdiRaster, StretchOriginsTransformsClipAndSavedState) {
  Canvas src(2, 1);
  src.px[0] = 0;
  Canvas dst(6, 2);
  StretchBlt(dst.dc, 0, 0, 6, 1, src.dc, 0, 0, 2, 1, SRCCOPY);
  EXPECT_EQ(dst.Row(0), "###...");
  StretchBlt(dst.dc, 6, 1, -6, 1, src.dc, 0, 0, 2, 1, SRCCOPY);  // mirrored
  EXPECT_EQ(dst.Row(1), "...###");

  Canvas c(8, 4);
  HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  int saved = SaveDC(c.dc);
  SetViewportOrgEx(c.dc, 2, 1, nullptr);
  RECT r{0, 0, 2, 1};
  FillRect(c.dc, &r, black);
  EXPECT_EQ(c.Row(1), "..##....");
  SetGraphicsMode(c.dc, GM_ADVANCED);
  XFORM x{2, 0, 0, 1, 0, 1};  // twice as wide, one down
  SetWorldTransform(c.dc, &x);
  FillRect(c.dc, &r, black);
  EXPECT_EQ(c.Row(2), "..####..");
  ASSERT_TRUE(RestoreDC(c.dc, saved));
  POINT org;
  GetViewportOrgEx(c.dc, &org);
  EXPECT_EQ(org.x, 0);
  EXPECT_EQ(GetGraphicsMode(c.dc), GM_COMPATIBLE);
  EXPECT_FALSE(RestoreDC(c.dc, saved));  // already restored

  IntersectClipRect(c.dc, 1, 0, 3, 4);
  RECT all{0, 3, 8, 4};
  FillRect(c.dc, &all, black);
  EXPECT_EQ(c.Row(3), ".##.....");
  HRGN rgn = CreateRectRgn(5, 0, 7, 4);
  SelectClipRgn(c.dc, rgn);
  RECT row0{0, 0, 8, 1};
  FillRect(c.dc, &row0, black);
  EXPECT_EQ(c.Row(0), ".....##.");
  RECT box;
  EXPECT_EQ(GetClipBox(c.dc, &box), SIMPLEREGION);
  EXPECT_EQ(box.left, 5);
  SelectClipRgn(c.dc, nullptr);
  DeleteObject(rgn);
  EXPECT_EQ(GetDeviceCaps(c.dc, LOGPIXELSX), 96);
  EXPECT_EQ(GetDeviceCaps(c.dc, BITSPIXEL), 32);
}

TEST(GdiRaster, AlphaBlendAndTransparentBlt) {
  Canvas src(2, 1, 0x0000FF);
  src.px[1] = 0xFF00FF;  // the transparent key (magenta)
  Canvas dst(2, 1, 0x00FF00);
  TransparentBlt(dst.dc, 0, 0, 2, 1, src.dc, 0, 0, 2, 1, RGB(255, 0, 255));
  EXPECT_EQ(dst.At(0, 0), 0x0000FFu);
  EXPECT_EQ(dst.At(1, 0), 0x00FF00u);

  Canvas a(1, 1, 0x000000), b(1, 1, 0xFFFFFF);
  BLENDFUNCTION half{AC_SRC_OVER, 0, 128, 0};
  ASSERT_TRUE(AlphaBlend(b.dc, 0, 0, 1, 1, a.dc, 0, 0, 1, 1, half));
  EXPECT_EQ(b.At(0, 0), 0x7F7F7Fu);
  // A source rectangle outside the source is refused.
  EXPECT_FALSE(AlphaBlend(b.dc, 0, 0, 1, 1, a.dc, 0, 0, 2, 1, half));
}

TEST(GdiRaster, SurfaceDcDrawsInsideItsWindowOnly) {
  std::vector<uint32_t> pixels(6 * 3, 0xFFFFFF);
  plat::gdi::SurfaceDesc s{pixels.data(), 6, 3, 0};
  HDC dc = plat::gdi::CreateSurfaceDC(s, POINT{2, 1}, RECT{2, 1, 5, 3});
  ASSERT_NE(dc, nullptr);
  RECT all{-10, -10, 100, 100};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  std::string rows;
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 6; ++x) rows += pixels[y * 6 + x] == 0 ? '#' : '.';
    rows += '|';
  }
  EXPECT_EQ(rows, "......|..###.|..###.|");
  EXPECT_TRUE(DeleteDC(dc));
}

TEST(GdiRaster, StretchDIBitsAndSetDIBitsToDeviceReadBottomUpDibs) {
  // A 2 x 2 bottom-up 24-bit DIB: its first row in memory is the bottom row.
  BITMAPINFO bi{};
  bi.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 2, 2, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  BYTE bits[16] = {0, 0, 0, 255, 255, 255, 0, 0,      // bottom: black, white
                   255, 255, 255, 128, 128, 128, 0, 0};  // top: white, gray
  Canvas c(4, 4, 0xC0C0C0);
  // Stretched over the whole canvas with SRCAND: white leaves it, black darkens it.
  ASSERT_EQ(StretchDIBits(c.dc, 0, 0, 4, 4, 0, 0, 2, 2, bits, &bi, DIB_RGB_COLORS, SRCAND), 2);
  EXPECT_EQ(c.At(0, 0), 0xC0C0C0u);  // top left: white
  EXPECT_EQ(c.At(3, 0), 0x808080u);  // top right: gray AND light gray
  EXPECT_EQ(c.At(0, 3), 0u);         // bottom left: black
  EXPECT_EQ(c.At(3, 3), 0xC0C0C0u);
  // The source rectangle of a bottom-up DIB is measured from its lower-left corner.
  Canvas one(1, 1);
  StretchDIBits(one.dc, 0, 0, 1, 1, 0, 0, 1, 1, bits, &bi, DIB_RGB_COLORS, SRCCOPY);
  EXPECT_EQ(one.At(0, 0), 0u);
  Canvas d(2, 2, 0x123456);
  ASSERT_EQ(SetDIBitsToDevice(d.dc, 0, 0, 2, 2, 0, 0, 0, 2, bits, &bi, DIB_RGB_COLORS), 2);
  EXPECT_EQ(d.Row(0), ".?");
  EXPECT_EQ(d.Row(1), "#.");
  bi.bmiHeader.biBitCount = 3;
  EXPECT_EQ(StretchDIBits(c.dc, 0, 0, 4, 4, 0, 0, 2, 2, bits, &bi, DIB_RGB_COLORS, SRCCOPY), 0);
}

TEST(GdiRaster, StretchDIBitsReadsCoreHeaders) {
  // A 2 x 2 bottom-up 4-bit DIB with a 12-byte header and RGBTRIPLE colours.
  struct {
    BITMAPCOREHEADER header;
    RGBTRIPLE colours[16];
  } core{};
  core.header = BITMAPCOREHEADER{sizeof(BITMAPCOREHEADER), 2, 2, 1, 4};
  core.colours[1] = RGBTRIPLE{0x30, 0x20, 0x10};  // blue, green, red
  core.colours[2] = RGBTRIPLE{0xFF, 0xFF, 0xFF};
  BYTE bits[8] = {0x12, 0, 0, 0,   // bottom row: colour 1, colour 2
                  0x21, 0, 0, 0};  // top row: colour 2, colour 1
  const auto* info = reinterpret_cast<const BITMAPINFO*>(&core);
  Canvas c(2, 2, 0);
  ASSERT_EQ(StretchDIBits(c.dc, 0, 0, 2, 2, 0, 0, 2, 2, bits, info, DIB_RGB_COLORS, SRCCOPY), 2);
  EXPECT_EQ(c.At(0, 0), 0xFFFFFFu);
  EXPECT_EQ(c.At(1, 0), 0x102030u);
  EXPECT_EQ(c.At(0, 1), 0x102030u);
  EXPECT_EQ(c.At(1, 1), 0xFFFFFFu);
  // 24 bits without a table; depths and planes a core header cannot have are refused.
  struct {
    BITMAPCOREHEADER header;
  } rgb{BITMAPCOREHEADER{sizeof(BITMAPCOREHEADER), 1, 1, 1, 24}};
  BYTE pixel[4] = {0x01, 0x02, 0x03, 0};
  ASSERT_EQ(StretchDIBits(c.dc, 0, 0, 1, 1, 0, 0, 1, 1, pixel, reinterpret_cast<const BITMAPINFO*>(&rgb),
                          DIB_RGB_COLORS, SRCCOPY), 1);
  EXPECT_EQ(c.At(0, 0), 0x030201u);
  for (BITMAPCOREHEADER bad : {BITMAPCOREHEADER{12, 1, 1, 1, 16}, BITMAPCOREHEADER{12, 1, 1, 2, 24},
                               BITMAPCOREHEADER{12, 0, 1, 1, 24}, BITMAPCOREHEADER{12, 1, 0, 1, 24}}) {
    rgb.header = bad;
    EXPECT_EQ(StretchDIBits(c.dc, 0, 0, 1, 1, 0, 0, 1, 1, pixel, reinterpret_cast<const BITMAPINFO*>(&rgb),
                            DIB_RGB_COLORS, SRCCOPY), 0);
  }
}

TEST(GdiRaster, BitmapSurfaceDcAndCompatibleBitmaps) {
  Canvas window(6, 2);
  HDC dc = plat::gdi::CreateBitmapSurfaceDC(window.bmp, POINT{3, 0}, RECT{3, 0, 6, 2}, true);
  ASSERT_NE(dc, nullptr);
  // A memory DC made compatible with the window's mirrored DC, and a bitmap
  // compatible with the window DC, which is a 32-bit one.
  HDC mem = CreateCompatibleDC(dc);
  HBITMAP bmp = CreateCompatibleBitmap(dc, 3, 2);
  BITMAP bm;
  GetObjectW(bmp, sizeof bm, &bm);
  EXPECT_EQ(bm.bmBitsPixel, 32);
  HGDIOBJ old = SelectObject(mem, bmp);
  RECT all{0, 0, 3, 2};
  FillRect(mem, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  SetPixel(mem, 0, 0, RGB(0, 0, 0));  // logical left of the mirrored bitmap
  BitBlt(dc, 0, 0, 3, 2, mem, 0, 0, SRCCOPY);
  EXPECT_EQ(window.Row(0), ".....#");  // logical left of the mirrored window is its right edge
  SelectObject(mem, old);
  DeleteObject(bmp);
  DeleteDC(mem);
  DeleteDC(dc);
}

TEST(GdiRaster, BitmapWrittenAsPngReadsBack) {
  Canvas c(4, 3);
  c.px[0] = 0xFF0000;
  c.px[5] = 0x00FF00;
  c.px[11] = 0x0000FF;
  std::string dir = plat::MachineRoot() + "/png";
  std::filesystem::create_directories(dir);
  std::string path = dir + "/canvas.png";
  ASSERT_TRUE(plat::gdi::SaveBitmapPng(c.bmp, path));
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str()));
  EXPECT_EQ(image.width, 4u);
  EXPECT_EQ(image.height, 3u);
  image.format = PNG_FORMAT_RGB;
  std::vector<BYTE> rgb(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
  auto at = [&](int x, int y) {
    const BYTE* p = &rgb[(y * 4 + x) * 3];
    return (p[0] << 16) | (p[1] << 8) | p[2];
  };
  EXPECT_EQ(at(0, 0), 0xFF0000);
  EXPECT_EQ(at(1, 1), 0x00FF00);
  EXPECT_EQ(at(3, 2), 0x0000FF);
  EXPECT_EQ(at(2, 0), 0xFFFFFF);
  EXPECT_FALSE(plat::gdi::SaveBitmapPng(reinterpret_cast<HBITMAP>(0x1234), path));
}

TEST(GdiRaster, ObjectsAndDeletion) {
  size_t before = plat::gdi::LiveObjectCount();
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP b = CreateCompatibleBitmap(dc, 4, 4);
  HGDIOBJ old = SelectObject(dc, b);
  EXPECT_EQ(GetObjectType(old), static_cast<DWORD>(OBJ_BITMAP));
  EXPECT_FALSE(DeleteObject(b));  // still selected
  HDC other = CreateCompatibleDC(nullptr);
  EXPECT_EQ(SelectObject(other, b), nullptr);  // a bitmap goes into one DC at a time
  SelectObject(dc, old);
  EXPECT_TRUE(DeleteObject(b));
  EXPECT_TRUE(DeleteObject(GetStockObject(WHITE_BRUSH)));  // stock objects survive
  EXPECT_EQ(GetObjectType(GetStockObject(WHITE_BRUSH)), static_cast<DWORD>(OBJ_BRUSH));
  LOGPEN lp;
  HPEN pen = CreatePen(PS_SOLID, 3, RGB(1, 2, 3));
  ASSERT_EQ(GetObjectW(pen, sizeof lp, &lp), static_cast<int>(sizeof lp));
  EXPECT_EQ(lp.lopnWidth.x, 3);
  EXPECT_EQ(lp.lopnColor, RGB(1, 2, 3));
  DeleteObject(pen);
  EXPECT_EQ(GetObjectType(dc), static_cast<DWORD>(OBJ_MEMDC));
  DeleteDC(other);
  DeleteDC(dc);
  EXPECT_EQ(plat::gdi::LiveObjectCount(), before);
}

}  // namespace

namespace {

// Window DCs over a made-up window tree: a 100 x 60 root at (200, 100) with
// a child whose 40 x 20 client area starts at (210, 130), mirrored.
TEST(GdiWindow, ChildDcDrawsIntoItsRootsBufferAndPaintsToPng) {
  HWND root = reinterpret_cast<HWND>(0x1000), child = reinterpret_cast<HWND>(0x2000);
  plat::gdi::SetWindowGeometrySource([&](HWND h, plat::gdi::WindowGeometry* g) {
    g->root = root;
    g->rootWindow = RECT{200, 100, 300, 160};
    if (h == root) {
      g->clientOrigin = POINT{200, 100};
      g->clientSize = SIZE{100, 60};
    } else {
      g->clientOrigin = POINT{210, 130};
      g->clientSize = SIZE{40, 20};
      g->rtl = true;
    }
    return true;
  });
  HDC rdc = plat::GdiWindowDC(root);
  ASSERT_NE(rdc, nullptr);
  RECT all{0, 0, 100, 60};
  FillRect(rdc, &all, reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_BTNFACE + 1)));
  plat::GdiReleaseWindowDC(root, rdc);
  HDC cdc = plat::GdiWindowDC(child);
  RECT mark{0, 0, 5, 100};  // logical left of the mirrored child: its right edge
  FillRect(cdc, &mark, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  plat::GdiReleaseWindowDC(child, cdc);

  std::string dir = plat::MachineRoot() + "/win";
  std::filesystem::create_directories(dir);
  ASSERT_TRUE(plat::gdi::SaveWindowPng(root, dir + "/root.png"));
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, (dir + "/root.png").c_str()));
  EXPECT_EQ(image.width, 100u);
  image.format = PNG_FORMAT_RGB;
  std::vector<BYTE> rgb(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
  auto at = [&](int x, int y) { return rgb[(y * 100 + x) * 3]; };
  EXPECT_EQ(at(0, 0), 240);   // the root's face colour
  EXPECT_EQ(at(49, 35), 0);   // the child's right edge, mirrored: x 10 + 40 - 1
  EXPECT_EQ(at(45, 35), 0);
  EXPECT_EQ(at(44, 35), 240);
  EXPECT_EQ(at(49, 50), 240);  // below the child's client area: clipped
  plat::gdi::DropWindowSurface(root);
  EXPECT_FALSE(plat::gdi::SaveWindowPng(root, dir + "/gone.png"));
  plat::gdi::SetWindowGeometrySource(nullptr);
}

}  // namespace
