// Fonts and text: metric-compatible faces, extents, DrawText layout and
// ellipsis, glyph rendering (also rotated and mirrored), font enumeration.
#include <gtest/gtest.h>
#include <plat/machine.h>
#include <windows.h>

#include <filesystem>
#include <set>

#include "gdi_canvas.h"
#include "gdi_surface.h"

namespace {


HFONT Arial(int height, int escapement = 0) {
  return CreateFontW(height, 0, escapement, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_TT_ONLY_PRECIS, 0, 0, 0,
                     u"Arial");
}

TEST(GdiText, ArialExtentsMatchTheMetricCompatibleFace) {
  // Advance widths of Arial in font units (2048 per em), which Liberation
  // Sans shares: H 1479, e 1139, l 455, o 1139, space 569, W 1933, r 682,
  // d 1139, '.' 569. At 16 pixels per em each is rounded to whole pixels.
  Canvas c(10, 10);
  HFONT f = Arial(-16);
  HGDIOBJ old = SelectObject(c.dc, f);
  struct Case {
    const char16_t* text;
    LONG cx;
  } cases[] = {{u"Hello", 12 + 9 + 4 + 4 + 9}, {u"Hello World", 38 + 4 + 15 + 9 + 5 + 4 + 9}, {u"", 0},
               {u"...", 12}, {u"lll", 12}};
  TEXTMETRICW tm;
  ASSERT_TRUE(GetTextMetricsW(c.dc, &tm));
  for (const Case& k : cases) {
    SIZE s;
    ASSERT_TRUE(GetTextExtentPoint32W(c.dc, k.text, static_cast<int>(std::u16string(k.text).size()), &s));
    EXPECT_EQ(s.cx, k.cx) << plat::Utf8(k.text);
    EXPECT_EQ(s.cy, tm.tmHeight);
  }
  EXPECT_EQ(tm.tmAscent + tm.tmDescent, tm.tmHeight);
  EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, 16);  // the em height asked for
  WCHAR face[LF_FACESIZE];
  GetTextFaceW(c.dc, LF_FACESIZE, face);
  EXPECT_EQ(std::u16string(face), u"Arial");
  // A positive height is the cell height.
  HFONT cell = Arial(20);
  SelectObject(c.dc, cell);
  GetTextMetricsW(c.dc, &tm);
  EXPECT_EQ(tm.tmHeight, 20);
  int fit = 0;
  SIZE s;
  SelectObject(c.dc, f);
  GetTextExtentExPointW(c.dc, u"Hello", 5, 25, &fit, nullptr, &s);
  EXPECT_EQ(fit, 3);  // 12 + 9 + 4 = 25
  SelectObject(c.dc, old);
  DeleteObject(f);
  DeleteObject(cell);
}

TEST(GdiText, DrawTextCalcRectWordBreakAndEllipsis) {
  Canvas c(120, 60);
  HFONT f = Arial(-16);
  SelectObject(c.dc, f);
  TEXTMETRICW tm;
  GetTextMetricsW(c.dc, &tm);
  struct Case {
    const char16_t* text;
    UINT format;
    LONG width;  // of the rectangle given
    LONG right, bottom;
  } cases[] = {
      {u"Hello", DT_SINGLELINE | DT_CALCRECT, 200, 38, tm.tmHeight},
      {u"Hello World", DT_WORDBREAK | DT_CALCRECT, 50, 42, 2 * tm.tmHeight},
      {u"Hello\nWorld", DT_CALCRECT, 200, 42, 2 * tm.tmHeight},
      {u"&Hello", DT_SINGLELINE | DT_CALCRECT, 200, 38, tm.tmHeight},  // the prefix takes no room
      {u"a&&b", DT_SINGLELINE | DT_CALCRECT | DT_NOPREFIX, 200, 0, tm.tmHeight},
  };
  for (const Case& k : cases) {
    RECT r{0, 0, k.width, 10};
    int h = DrawTextW(c.dc, k.text, -1, &r, k.format);
    EXPECT_EQ(h, k.bottom) << plat::Utf8(k.text);
    if (k.right) {
      EXPECT_EQ(r.right, k.right) << plat::Utf8(k.text);
    }
    EXPECT_EQ(r.bottom, k.bottom) << plat::Utf8(k.text);
  }
  // End ellipsis: "Hel..." (37 pixels) is the longest that fits in 40.
  WCHAR buf[32] = u"Hello World";
  RECT r{0, 0, 40, 20};
  DrawTextExW(c.dc, buf, -1, &r, DT_SINGLELINE | DT_END_ELLIPSIS | DT_MODIFYSTRING, nullptr);
  EXPECT_EQ(std::u16string(buf), u"Hel...");
  // Drawn centred in a single line: the ink sits in the middle of the rectangle.
  c.Clear(0xFFFFFF);
  RECT box{0, 20, 120, 60};
  DrawTextW(c.dc, u"OK", -1, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  RECT ink = c.Ink();
  EXPECT_NEAR((ink.left + ink.right) / 2, 60, 3);
  EXPECT_NEAR((ink.top + ink.bottom) / 2, 40, 4);
  DeleteObject(SelectObject(c.dc, GetStockObject(SYSTEM_FONT)));
}

TEST(GdiText, GlyphsRenderWhereTheTextIsAndRotateWithEscapement) {
  Canvas c(160, 40);
  HFONT f = Arial(-24);
  SelectObject(c.dc, f);
  SetBkMode(c.dc, TRANSPARENT);
  ASSERT_TRUE(TextOutW(c.dc, 10, 5, u"Hello", 5));
  RECT ink = c.Ink();
  SIZE s;
  GetTextExtentPoint32W(c.dc, u"Hello", 5, &s);
  EXPECT_GE(ink.left, 10);
  EXPECT_LE(ink.left, 13);
  EXPECT_LE(ink.right, 10 + s.cx + 1);
  EXPECT_GT(ink.right, 10 + s.cx - 4);
  EXPECT_GE(ink.top, 5);
  EXPECT_LE(ink.bottom, 5 + s.cy);
  std::string dir = plat::MachineRoot() + "/text";
  std::filesystem::create_directories(dir);
  EXPECT_TRUE(plat::gdi::SaveBitmapPng(c.bmp, dir + "/hello.png"));

  // Escapement 900: the text runs upwards, so its ink is taller than wide.
  Canvas r(60, 160);
  HFONT up = Arial(-24, 900);
  SelectObject(r.dc, up);
  SetBkMode(r.dc, TRANSPARENT);
  TextOutW(r.dc, 20, 150, u"Hello", 5);
  RECT ri = r.Ink();
  EXPECT_GT(ri.bottom - ri.top, 2 * (ri.right - ri.left));
  EXPECT_LE(ri.bottom, 151);
  EXPECT_GE(ri.left, 19);
  EXPECT_TRUE(plat::gdi::SaveBitmapPng(r.bmp, dir + "/rotated.png"));
  DeleteObject(SelectObject(c.dc, GetStockObject(SYSTEM_FONT)));
  DeleteObject(SelectObject(r.dc, GetStockObject(SYSTEM_FONT)));
}

TEST(GdiText, ClippingOpaqueAndMirroredText) {
  Canvas c(100, 30);
  HFONT f = Arial(-20);
  SelectObject(c.dc, f);
  RECT clip{0, 0, 20, 30};
  ExtTextOutW(c.dc, 5, 5, ETO_CLIPPED, &clip, u"WWWW", 4, nullptr);
  RECT ink = c.Ink();
  EXPECT_LE(ink.right, 20);
  EXPECT_GT(ink.right, 10);
  // ETO_OPAQUE fills the rectangle with the background colour.
  SetBkColor(c.dc, RGB(0, 0, 0));
  RECT opaque{50, 0, 60, 10};
  ExtTextOutW(c.dc, 50, 0, ETO_OPAQUE, &opaque, u"", 0, nullptr);
  EXPECT_EQ(c.px[5 * 100 + 55] & 0xFFFFFF, 0u);

  // In a right-to-left DC, left-aligned text at x = 0 lies at the right edge.
  Canvas m(100, 30);
  SelectObject(m.dc, f);
  SetBkMode(m.dc, TRANSPARENT);
  SetLayout(m.dc, LAYOUT_RTL);
  TextOutW(m.dc, 0, 0, u"Hi", 2);
  RECT mi = m.Ink();
  EXPECT_GE(mi.left, 70);
  EXPECT_LE(mi.right, 100);
  SelectObject(c.dc, GetStockObject(SYSTEM_FONT));
  SelectObject(m.dc, GetStockObject(SYSTEM_FONT));
  DeleteObject(f);
}

TEST(GdiText, EnumeratesInstalledFamiliesAndTheirCharset) {
  HDC dc = CreateCompatibleDC(nullptr);
  std::set<std::u16string> names;
  LOGFONTW lf{};
  lf.lfCharSet = DEFAULT_CHARSET;
  EnumFontFamiliesExW(
      dc, &lf,
      [](const LOGFONTW* l, const TEXTMETRICW*, DWORD type, LPARAM p) -> int {
        if (type == TRUETYPE_FONTTYPE) reinterpret_cast<std::set<std::u16string>*>(p)->insert(l->lfFaceName);
        return 1;
      },
      reinterpret_cast<LPARAM>(&names), 0);
  for (const char16_t* n : {u"Arial", u"Times New Roman", u"Courier New", u"Liberation Sans", u"Tahoma"})
    EXPECT_TRUE(names.count(n)) << plat::Utf8(n);

  // A named face reports each style it has, with the Western character set.
  struct Seen {
    int count = 0;
    BYTE charset = 99;
  } seen;
  LOGFONTW arial{};
  arial.lfCharSet = DEFAULT_CHARSET;
  std::u16string a = u"Arial";
  std::copy(a.begin(), a.end(), arial.lfFaceName);
  EnumFontFamiliesExW(
      dc, &arial,
      [](const LOGFONTW* l, const TEXTMETRICW*, DWORD, LPARAM p) -> int {
        auto* s = reinterpret_cast<Seen*>(p);
        s->count++;
        s->charset = l->lfCharSet;
        return 1;
      },
      reinterpret_cast<LPARAM>(&seen), 0);
  EXPECT_EQ(seen.count, 4);
  EXPECT_EQ(seen.charset, ANSI_CHARSET);
  std::u16string missing = u"No Such Face";
  std::fill(std::begin(arial.lfFaceName), std::end(arial.lfFaceName), 0);
  std::copy(missing.begin(), missing.end(), arial.lfFaceName);
  seen.count = 0;
  EnumFontFamiliesExW(
      dc, &arial, [](const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM p) -> int {
        reinterpret_cast<Seen*>(p)->count++;
        return 1;
      },
      reinterpret_cast<LPARAM>(&seen), 0);
  EXPECT_EQ(seen.count, 0);
  DeleteDC(dc);
}

}  // namespace
