// Fonts and text: metric-compatible faces, extents, DrawText layout and
// ellipsis, glyph rendering (also rotated and mirrored), font linking of the
// characters a face lacks, font enumeration.
#include <gtest/gtest.h>
#include <plat/machine.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <vector>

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

// Chinese and Japanese text has no spaces: DT_WORDBREAK breaks it between
// its characters, never before a closing sign; a Latin word wider than the
// rectangle still stays whole.
TEST(GdiText, WordBreakSplitsChineseAndJapaneseBetweenCharacters) {
  Canvas c(200, 200);
  HFONT f = Arial(-16);
  SelectObject(c.dc, f);
  TEXTMETRICW tm;
  GetTextMetricsW(c.dc, &tm);
  SIZE em{};
  GetTextExtentPoint32W(c.dc, u"\u4E00", 1, &em);
  ASSERT_GT(em.cx, 0);
  for (const char16_t* text : {u"\u5F53\u7B2C\u4E00\u9762\u6253\u5370\u5B8C\u6210\u540E\uFF0C\u8BF7\u4ECE\u51FA"
                               u"\u7EB8\u76D8\u53D6\u51FA\u6574\u53E0\u7EB8\u5F20\u3002",
                               u"\u7247\u9762\u306E\u5370\u5237\u304C\u7D42\u308F\u3063\u305F\u3089\u3001"
                               u"OK \u3092\u30AF\u30EA\u30C3\u30AF\u3057\u307E\u3059\u3002"}) {
    SCOPED_TRACE(plat::Utf8(text));
    RECT r{0, 0, 90, 10};
    const int height = DrawTextW(c.dc, text, -1, &r, DT_WORDBREAK | DT_CALCRECT | DT_NOPREFIX);
    EXPECT_GE(height, 3 * tm.tmHeight);
    EXPECT_LE(r.right, 90);
  }
  // Three ideographs fit the width and a closing sign follows them (a full
  // stop, a closing quote): the sign takes the third ideograph along to the
  // next line, so no line is three wide.
  for (const char16_t* closing : {u"\u3002", u"\u201D", u"\u2019", u"\u2026"}) {
    SCOPED_TRACE(plat::Utf8(closing));
    RECT r{0, 0, 3 * em.cx + 2, 10};
    const std::u16string text = std::u16string(u"\u4E00\u4E8C\u4E09") + closing;
    EXPECT_EQ(DrawTextW(c.dc, text.c_str(), -1, &r, DT_WORDBREAK | DT_CALCRECT | DT_NOPREFIX), 2 * tm.tmHeight);
    EXPECT_LT(r.right, 3 * em.cx);
  }
  // An opening quote that would still fit at the end of the first line goes
  // to the next one with the ideograph it opens.
  for (const char16_t* opening : {u"\u201C", u"\u2018", u"\u300C"}) {
    SCOPED_TRACE(plat::Utf8(opening));
    SIZE q{};
    GetTextExtentPoint32W(c.dc, opening, 1, &q);
    RECT r{0, 0, 2 * em.cx + q.cx + 1, 10};
    const std::u16string text = std::u16string(u"\u4E00\u4E8C") + opening + u"\u4E09";
    EXPECT_EQ(DrawTextW(c.dc, text.c_str(), -1, &r, DT_WORDBREAK | DT_CALCRECT | DT_NOPREFIX), 2 * tm.tmHeight);
    EXPECT_LT(r.right, 2 * em.cx + q.cx);
  }
  RECT wide{0, 0, 30, 10};
  EXPECT_EQ(DrawTextW(c.dc, u"Confidential", -1, &wide, DT_WORDBREAK | DT_CALCRECT | DT_NOPREFIX), tm.tmHeight);
  EXPECT_GT(wide.right, 30);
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

// A clip shows exactly the pixels the unclipped text draws inside it, for
// large glyphs that cross its edges on every side (rotated, so that their
// uncovered corners are wide), antialiased and not.
TEST(GdiText, ClippedGlyphsMatchTheUnclippedTextInsideTheClip) {
  const struct {
    int height, escapement;
    bool mono;
    RECT clip;
  } cases[] = {
      {-90, 0, false, {23, 17, 181, 71}},
      {-120, 450, false, {1, 2, 97, 118}},
      {-70, 300, true, {13, 9, 150, 60}},
      {-160, 0, false, {-40, -40, 400, 400}},  // wider than the bitmap
  };
  for (const auto& k : cases) {
    Canvas whole(200, 130), clipped(200, 130);
    HFONT f = CreateFontW(k.height, 0, k.escapement, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_TT_ONLY_PRECIS, 0,
                          k.mono ? NONANTIALIASED_QUALITY : 0, 0, u"Arial");
    for (Canvas* c : {&whole, &clipped}) {
      SelectObject(c->dc, f);
      SetBkMode(c->dc, TRANSPARENT);
    }
    ASSERT_TRUE(ExtTextOutW(whole.dc, -15, 5, 0, nullptr, u"MWgQ", 4, nullptr));
    ASSERT_TRUE(ExtTextOutW(clipped.dc, -15, 5, ETO_CLIPPED, &k.clip, u"MWgQ", 4, nullptr));
    int inside = 0, differ = 0;
    for (int y = 0; y < 130; ++y)
      for (int x = 0; x < 200; ++x) {
        const bool in = x >= k.clip.left && x < k.clip.right && y >= k.clip.top && y < k.clip.bottom;
        if (in && whole.At(x, y) != 0xFFFFFF) ++inside;
        differ += clipped.At(x, y) != (in ? whole.At(x, y) : 0xFFFFFFu);
      }
    EXPECT_GT(inside, 100) << k.height;
    EXPECT_EQ(differ, 0) << k.height << " " << k.escapement;
    for (Canvas* c : {&whole, &clipped}) SelectObject(c->dc, GetStockObject(SYSTEM_FONT));
    DeleteObject(f);
  }
}

// A glyph far larger than the clip is rendered only where the clip lies,
// with the pixels the whole glyph has there: a small canvas shows the same
// part of the text as a canvas that holds it whole.
TEST(GdiText, LargeGlyphsShowTheSamePixelsThroughASmallClip) {
  const struct {
    int escapement;
    bool mono;
    int left;  // the small canvas's left edge on the large one, from the ink's leftmost pixel
  } cases[] = {{0, false, -60}, {450, false, -20}, {0, true, -100}, {300, true, -40}};
  for (const auto& k : cases) {
    Canvas large(1500, 1500), small(160, 120);
    HFONT f = CreateFontW(-1400, 0, k.escapement, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_TT_ONLY_PRECIS, 0,
                          k.mono ? NONANTIALIASED_QUALITY : 0, 0, u"Arial");
    for (Canvas* c : {&large, &small}) {
      SelectObject(c->dc, f);
      SetBkMode(c->dc, TRANSPARENT);
    }
    const int x = 20, y = k.escapement ? 1300 : 10;
    ASSERT_TRUE(TextOutW(large.dc, x, y, u"MQ", 2));
    // Around the leftmost inked pixel, where the glyph's edge crosses the small canvas.
    int edgeX = -1, edgeY = -1;
    for (int lx = 0; lx < large.w && edgeX < 0; ++lx)
      for (int ly = 0; ly < large.h; ++ly)
        if (large.At(lx, ly) != 0xFFFFFF) {
          edgeX = lx, edgeY = ly;
          break;
        }
    ASSERT_GE(edgeX, 0);
    const int dx = std::clamp(edgeX + k.left, 0, large.w - small.w);
    const int dy = std::clamp(edgeY - small.h / 2, 0, large.h - small.h);
    ASSERT_TRUE(TextOutW(small.dc, x - dx, y - dy, u"MQ", 2));
    int inked = 0, differ = 0;
    for (int sy = 0; sy < small.h; ++sy)
      for (int sx = 0; sx < small.w; ++sx) {
        inked += small.At(sx, sy) != 0xFFFFFF;
        differ += small.At(sx, sy) != large.At(sx + dx, sy + dy);
      }
    EXPECT_GT(inked, 0) << k.escapement;
    EXPECT_LT(inked, small.w * small.h) << k.escapement;
    EXPECT_EQ(differ, 0) << k.escapement << (k.mono ? " mono" : "");
    for (Canvas* c : {&large, &small}) SelectObject(c->dc, GetStockObject(SYSTEM_FONT));
    DeleteObject(f);
  }
}

// Font linking: characters the chosen face lacks (Chinese, Japanese, Korean,
// Arabic in a Latin face) are drawn with the glyphs of a linked face that has
// them, so that two different strings never come out as the same boxes, and
// text widths take that face's advances, while the line keeps the metrics
// of the face chosen (its baseline among them). Ideographs, kana and hangul
// are full-width: one em.
TEST(GdiText, MissingCharactersComeFromTheLinkedFace) {
  const struct {
    const char16_t* face;
    int height, weight;
    const char16_t* text;   // characters the face lacks
    const char16_t* other;  // as many others it lacks
    const char16_t* linked; // the face that has them
    bool fullWidth;
  } cases[] = {
      {u"MS Shell Dlg", -11, FW_NORMAL, u"中文", u"日本", u"WenQuanYi Micro Hei", true},
      {u"Tahoma", -16, FW_BOLD, u"ひらがな", u"カタカナ", u"WenQuanYi Micro Hei", true},
      {u"Times New Roman", 20, FW_NORMAL, u"한국어", u"조선말", u"WenQuanYi Micro Hei", true},
      {u"Arial", -16, FW_NORMAL, u"سلام", u"كتاب", u"DejaVu Sans", false},
  };
  for (const auto& k : cases) {
    const std::string name = plat::Utf8(k.face) + " " + plat::Utf8(k.text);
    HFONT base = CreateFontW(k.height, 0, 0, 0, k.weight, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, k.face);
    Canvas probe(10, 10);
    SelectObject(probe.dc, base);
    TEXTMETRICW tm;
    ASSERT_TRUE(GetTextMetricsW(probe.dc, &tm));
    const int em = tm.tmHeight - tm.tmInternalLeading;
    HFONT linked = CreateFontW(-em, 0, 0, 0, k.weight, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, k.linked);
    const int n = static_cast<int>(std::u16string(k.text).size());

    // The pixels: those of the linked face on the same baseline, and
    // different strings differ.
    Canvas inBase(200, 40), inLinked(200, 40), otherInBase(200, 40);
    for (Canvas* c : {&inBase, &otherInBase}) SelectObject(c->dc, base);
    SelectObject(inLinked.dc, linked);
    for (Canvas* c : {&inBase, &inLinked, &otherInBase}) SetTextAlign(c->dc, TA_BASELINE);
    TextOutW(inBase.dc, 4, 30, k.text, n);
    TextOutW(inLinked.dc, 4, 30, k.text, n);
    TextOutW(otherInBase.dc, 4, 30, k.other, n);
    int differ = 0, differOther = 0;
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 200; ++x) {
        differ += inBase.At(x, y) != inLinked.At(x, y);
        differOther += inBase.At(x, y) != otherInBase.At(x, y);
      }
    EXPECT_EQ(differ, 0) << name;
    EXPECT_GT(differOther, 20) << name;
    EXPECT_GT(inBase.Ink().right, 4) << name;

    // The widths: the linked face's advances, Latin text its own, in every
    // measuring call; the line's height stays the chosen face's.
    SIZE linkedText, latin, mixed;
    SelectObject(probe.dc, linked);
    GetTextExtentPoint32W(probe.dc, k.text, n, &linkedText);
    SelectObject(probe.dc, base);
    GetTextExtentPoint32W(probe.dc, u" Ab", 3, &latin);
    const std::u16string line = std::u16string(k.text) + u" Ab";
    ASSERT_TRUE(GetTextExtentPoint32W(probe.dc, line.c_str(), static_cast<int>(line.size()), &mixed));
    EXPECT_EQ(mixed.cx, linkedText.cx + latin.cx) << name;
    EXPECT_EQ(mixed.cy, tm.tmHeight) << name;
    if (k.fullWidth) {
      // A bold font from a face without a bold style is emboldened: a pixel wider a character.
      EXPECT_EQ(linkedText.cx, n * (em + (k.weight >= FW_BOLD ? 1 : 0))) << name;
    }
    int fit = 0;
    std::vector<INT> partial(line.size());
    GetTextExtentExPointW(probe.dc, line.c_str(), static_cast<int>(line.size()), linkedText.cx, &fit, partial.data(),
                          nullptr);
    EXPECT_EQ(fit, n) << name;
    EXPECT_EQ(partial[static_cast<size_t>(n - 1)], linkedText.cx) << name;
    RECT calc{0, 0, 1000, 10};
    DrawTextW(probe.dc, line.c_str(), -1, &calc, DT_SINGLELINE | DT_CALCRECT | DT_NOPREFIX);
    EXPECT_EQ(calc.right, mixed.cx) << name;
    // Word breaks fall where the linked widths say: the words fit one a line.
    RECT wrap{0, 0, std::max(linkedText.cx, latin.cx) + 1, 10};
    DrawTextW(probe.dc, line.c_str(), -1, &wrap, DT_WORDBREAK | DT_CALCRECT | DT_NOPREFIX);
    EXPECT_EQ(wrap.bottom, 2 * tm.tmHeight) << name;

    for (Canvas* c : {&probe, &inBase, &inLinked, &otherInBase}) SelectObject(c->dc, GetStockObject(SYSTEM_FONT));
    DeleteObject(base);
    DeleteObject(linked);
  }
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

// Arabic is shaped as Windows' text output shapes it: each letter takes its
// isolated, final, initial or medial form by whether its neighbours join it,
// alef, dal and the other right-joining letters end a join, harakat are
// passed over, lam followed by alef is one ligature. A word is measured and
// drawn as its presentation forms are, and a joined word is narrower than
// its letters apart; extents stay one per character given.
TEST(GdiText, ArabicLettersTakeTheirJoinedForms) {
  const struct {
    const char16_t* word;   // in reading order
    const char16_t* forms;  // what it is drawn as
    bool joins;             // any two letters joined (so narrower)
  } cases[] = {
      {u"\u0628\u064A\u062A", u"\uFE91\uFEF4\uFE96", true},                     // beh yeh teh: initial, medial, final
      {u"\u062F\u0627\u0631", u"\uFEA9\uFE8D\uFEAD", false},                    // dal alef reh: none joins the next
      {u"\u0643\u062A\u0627\u0628", u"\uFEDB\uFE98\uFE8E\uFE8F", true},         // kaf teh alef beh: alef ends the join
      {u"\u0633\u0644\u0627\u0645", u"\uFEB3\uFEFC\uFEE1", true},               // seen lam alef meem: final lam-alef
      {u"\u0644\u0627", u"\uFEFB", true},                                       // lam alef alone: isolated lam-alef
      {u"\u0628\u064E\u062A", u"\uFE91\u064E\uFE96", true},                     // beh fatha teh: joined over the haraka
      {u"\u067E\u06CC\u06A9", u"\uFB58\uFBFF\uFB8F", true},                     // peh farsi-yeh keheh
      {u"\u0628 \u0628", u"\uFE8F \uFE8F", false},                              // a space breaks the join
  };
  HFONT font = CreateFontW(-16, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, u"Tahoma");
  for (const auto& k : cases) {
    const std::u16string word = k.word, forms = k.forms;
    const std::string name = plat::Utf8(word);
    Canvas shaped(120, 30), direct(120, 30);
    for (Canvas* c : {&shaped, &direct}) SelectObject(c->dc, font);
    SIZE wordSize, formsSize;
    GetTextExtentPoint32W(shaped.dc, word.c_str(), static_cast<int>(word.size()), &wordSize);
    GetTextExtentPoint32W(shaped.dc, forms.c_str(), static_cast<int>(forms.size()), &formsSize);
    EXPECT_EQ(wordSize.cx, formsSize.cx) << name;
    int apart = 0;
    for (char16_t c : word) {
      SIZE one;
      GetTextExtentPoint32W(shaped.dc, &c, 1, &one);
      apart += one.cx;
    }
    if (k.joins) {
      EXPECT_LT(wordSize.cx, apart) << name;
    } else {
      EXPECT_EQ(wordSize.cx, apart) << name;
    }

    RECT r{4, 4, 116, 26};
    DrawTextW(shaped.dc, word.c_str(), -1, &r, DT_SINGLELINE | DT_NOPREFIX);
    DrawTextW(direct.dc, forms.c_str(), -1, &r, DT_SINGLELINE | DT_NOPREFIX);
    int differ = 0;
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 120; ++x) differ += shaped.At(x, y) != direct.At(x, y);
    EXPECT_EQ(differ, 0) << name;
    EXPECT_GT(shaped.Ink().right, 4) << name;
    RECT calc{0, 0, 1000, 10};
    DrawTextW(shaped.dc, word.c_str(), -1, &calc, DT_SINGLELINE | DT_CALCRECT | DT_NOPREFIX);
    EXPECT_EQ(calc.right, wordSize.cx) << name;

    // One extent per character: they rise to the whole width, a ligature's
    // second character adds nothing.
    std::vector<INT> extents(word.size());
    int fit = 0;
    GetTextExtentExPointW(shaped.dc, word.c_str(), static_cast<int>(word.size()), wordSize.cx, &fit, extents.data(),
                          nullptr);
    EXPECT_EQ(fit, static_cast<int>(word.size())) << name;
    EXPECT_EQ(extents.back(), wordSize.cx) << name;
    for (size_t i = 1; i < word.size(); ++i)
      if (word[i - 1] == 0x0644 && word[i] == 0x0627) {
        EXPECT_EQ(extents[i], extents[i - 1]) << name;
      }
    for (Canvas* c : {&shaped, &direct}) SelectObject(c->dc, GetStockObject(SYSTEM_FONT));
  }
  DeleteObject(font);
}

// Lines are put in visual order by the bidirectional algorithm. In the
// table capitals stand for Arabic letters (A is U+0621, B U+0622, ...) or,
// where `hebrew` is set, for Hebrew ones (A is U+05D0, ...); everything else
// stands for itself. The visual order reads left to right as drawn.
TEST(GdiText, LinesTakeTheirVisualOrder) {
  const struct {
    const char16_t* logical;
    bool rtl;  // right-to-left reading (asked for, or a mirrored DC)
    bool hebrew;
    const char16_t* visual;
  } cases[] = {
      // A number keeps its digits in order and its spaces on both sides.
      {u"ABC DEF 180 GHI", true, false, u"IHG 180 FED CBA"},
      {u"ABC DEF 180 GHI", false, false, u"IHG 180 FED CBA"},
      {u"ABC 25", true, false, u"25 CBA"},
      {u"ABC 25.", true, false, u".25 CBA"},
      {u"ABC 1,000 DEF", true, false, u"FED 1,000 CBA"},
      // After Arabic letters the number is an Arabic one and the percent
      // sign is read after it, to its left; after Hebrew ones it keeps it.
      {u"ABC 50% DEF", true, false, u"FED %50 CBA"},
      {u"ABC 50% DEF", true, true, u"FED 50% CBA"},
      // A Latin word stands whole in the sentence.
      {u"ABC word DEF", true, false, u"FED word CBA"},
      {u"ABC word two DEF", true, false, u"FED word two CBA"},
      {u"ABC word DEF", false, false, u"CBA word FED"},
      // Parentheses of right-to-left text are mirrored.
      {u"ABC (DEF) GHI", true, true, u"IHG (FED) CBA"},
      {u"ABC (12) GHI", true, true, u"IHG (12) CBA"},
      // Left-to-right text alone is unchanged; read right to left its
      // trailing punctuation and the Arabic beside it go to its left.
      {u"print 2 copies (a4), 50% grey.", false, false, u"print 2 copies (a4), 50% grey."},
      {u"print 2 copies.", true, false, u".print 2 copies"},
      {u"abc DEF", true, false, u"FED abc"},
      {u"abc DEF", false, false, u"abc FED"},
      {u"abc DEF ghi", true, false, u"ghi FED abc"},
      // Trailing spaces stay at the end of the line.
      {u"ABC  ", false, false, u"CBA  "},
      {u"", true, false, u""},
  };
  auto expand = [](std::u16string s, bool hebrew) {
    for (char16_t& c : s)
      if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>((hebrew ? 0x05D0 : 0x0621) + (c - u'A'));
    return s;
  };
  for (const auto& k : cases) {
    const std::u16string logical = expand(k.logical, k.hebrew), visual = expand(k.visual, k.hebrew);
    std::vector<size_t> order;
    EXPECT_EQ(plat::Utf8(plat::gdi::VisualOrder(logical, k.rtl, &order)), plat::Utf8(visual))
        << plat::Utf8(k.logical) << (k.rtl ? " right to left" : "");
    // Each drawn character is one of the line's, each once.
    std::vector<size_t> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    for (size_t i = 0; i < sorted.size(); ++i) EXPECT_EQ(sorted[i], i) << plat::Utf8(k.logical);
  }
}

// An Arabic sentence with a number, drawn by DrawText in a mirrored DC (a
// right-to-left window's label): it stands flush right, the number between
// the words it follows and precedes with a space on each side, and widths
// given per character (in reading order) draw it the same.
TEST(GdiText, ArabicSentenceWithANumberDrawsInReadingOrder) {
  // "rotate by 180 degrees": the number is drawn left of "by", right of "degrees".
  const std::u16string rotate = u"\u062A\u062F\u0648\u064A\u0631", by = u"\u0628\u0645\u0642\u062F\u0627\u0631",
                       degrees = u"\u062F\u0631\u062C\u0629";
  auto sentence = [&](const std::u16string& number) { return rotate + u" " + by + u" " + number + u" " + degrees; };
  HFONT font = CreateFontW(-16, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, u"Tahoma");
  const int w = 300, h = 30;
  Canvas with(w, h), other(w, h), spaced(w, h);
  for (Canvas* c : {&with, &other, &spaced}) {
    SelectObject(c->dc, font);
    SetBkMode(c->dc, TRANSPARENT);
    SetLayout(c->dc, LAYOUT_RTL);
  }
  auto extent = [&](const std::u16string& s) {
    SIZE size{};
    GetTextExtentPoint32W(with.dc, s.c_str(), static_cast<int>(s.size()), &size);
    return static_cast<int>(size.cx);
  };
  RECT r{0, 0, w, h};
  const std::u16string text = sentence(u"180");
  DrawTextW(with.dc, text.c_str(), -1, &r, DT_SINGLELINE | DT_NOPREFIX);
  DrawTextW(other.dc, sentence(u"444").c_str(), -1, &r, DT_SINGLELINE | DT_NOPREFIX);
  const int left = w - extent(text);
  EXPECT_GE(with.Ink().left, left - 1);
  EXPECT_GE(with.Ink().right, w - 3);
  // The columns where the number is drawn.
  int from = w, to = -1;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (with.At(x, y) != other.At(x, y)) from = std::min(from, x), to = std::max(to, x);
  const int numberAt = left + extent(degrees) + extent(u" ");
  EXPECT_GE(from, numberAt - 1);
  EXPECT_LE(to, numberAt + extent(u"180") + 1);

  // The same through ExtTextOutW with the extents GetTextExtentExPointW gives.
  std::vector<INT> ends(text.size()), widths(text.size());
  GetTextExtentExPointW(with.dc, text.c_str(), static_cast<int>(text.size()), 0, nullptr, ends.data(), nullptr);
  for (size_t i = 0; i < text.size(); ++i) widths[i] = ends[i] - (i ? ends[i - 1] : 0);
  ExtTextOutW(spaced.dc, 0, 0, 0, nullptr, text.c_str(), static_cast<UINT>(text.size()), widths.data());
  int differ = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) differ += with.At(x, y) != spaced.At(x, y);
  EXPECT_EQ(differ, 0);
  for (Canvas* c : {&with, &other, &spaced}) SelectObject(c->dc, GetStockObject(SYSTEM_FONT));
  DeleteObject(font);
}

// Wrapped right-to-left text in a mirrored DC (a static control of a
// mirrored dialog, DT_LEFT) lies flush against the field's right edge,
// line by line.
TEST(GdiText, WrappedLinesInAMirroredDCStandFlushRight) {
  const std::u16string word = u"\u0643\u062A\u0627\u0628";  // "book"
  std::u16string text;
  for (int i = 0; i < 7; ++i) text += (i ? u" " : u"") + word + (i == 6 ? u"." : u"");
  HFONT font = CreateFontW(-16, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, u"Tahoma");
  const int w = 150, h = 120;
  Canvas c(w, h);
  SelectObject(c.dc, font);
  SetBkMode(c.dc, TRANSPARENT);
  SetLayout(c.dc, LAYOUT_RTL);
  RECT r{10, 0, w - 10, h};
  const int height = DrawTextW(c.dc, text.c_str(), -1, &r, DT_WORDBREAK | DT_NOPREFIX);
  TEXTMETRICW tm;
  GetTextMetricsW(c.dc, &tm);
  ASSERT_GE(height, 2 * tm.tmHeight);
  for (int line = 0; line < height / tm.tmHeight; ++line) {
    int right = -1;
    for (int y = line * tm.tmHeight; y < (line + 1) * tm.tmHeight; ++y)
      for (int x = 0; x < w; ++x)
        if (c.At(x, y) != 0xFFFFFF) right = std::max(right, x);
    EXPECT_GE(right, w - 10 - 3) << "line " << line;
    EXPECT_LT(right, w - 10 + 1) << "line " << line;
  }
  SelectObject(c.dc, GetStockObject(SYSTEM_FONT));
  DeleteObject(font);
}

// A '&' prefix underlines its character where the line shows it; when an
// ellipsis cuts the line before that character, nothing is underlined (and
// nothing past the cut line is read). With DT_HIDEPREFIX the same text draws
// without the underline, so the two drawings differ only by it.
TEST(GdiText, PrefixUnderlineFollowsTheEllipsisCut) {
  HFONT font = CreateFontW(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, u"Tahoma");
  struct Case {
    const char16_t* text;
    UINT format;
    LONG width;
    bool underlined;
  } cases[] = {
      {u"abcdefghijklmnopqrstuvwxyz&z", DT_SINGLELINE | DT_END_ELLIPSIS, 21, false},
      {u"abcdefghijklmnopqrstuvwxyz&z", DT_SINGLELINE | DT_WORD_ELLIPSIS, 40, false},
      {u"abcdefghijklmnopqrstuvwxyz&z", DT_PATH_ELLIPSIS, 40, false},
      {u"a&bcdefghijklmnopqrstuvwxyz", DT_SINGLELINE | DT_END_ELLIPSIS, 40, true},
      {u"abc&d", DT_SINGLELINE | DT_END_ELLIPSIS, 200, true},
      {u"\u0643\u062A\u0627\u0628 \u0643\u062A\u0627&\u0628", DT_SINGLELINE | DT_END_ELLIPSIS | DT_RTLREADING, 30,
       false},
  };
  for (const Case& k : cases) {
    Canvas shown(220, 20), hidden(220, 20);
    for (Canvas* c : {&shown, &hidden}) {
      SelectObject(c->dc, font);
      SetBkMode(c->dc, TRANSPARENT);
      RECT r{0, 0, k.width, 20};
      DrawTextW(c->dc, k.text, -1, &r, k.format | (c == &hidden ? DT_HIDEPREFIX : 0));
      SelectObject(c->dc, GetStockObject(SYSTEM_FONT));
    }
    EXPECT_EQ(!std::equal(shown.px, shown.px + 220 * 20, hidden.px), k.underlined) << plat::Utf8(k.text);
  }
  DeleteObject(font);
}

}  // namespace
