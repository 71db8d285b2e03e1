#include "engine_draw_fixture.h"

namespace {

using enginetest::Bitmap;

TEST(EnginePath, BuildEnumerateAndBound) {
  PATHOBJ* path = plat::EngineCreatePolyline({{1, 2}, {5, 2}, {5, 7}}, true);
  PATHOBJ_bMoveTo(path, POINTFIX{-16, 160});
  RECTFX b;
  PATHOBJ_vGetBounds(path, &b);
  EXPECT_EQ(b.xLeft, -16);
  EXPECT_EQ(b.yTop, 32);
  EXPECT_EQ(b.xRight, 80);
  EXPECT_EQ(b.yBottom, 160);
  PATHOBJ_vEnumStart(path);
  PATHDATA pd;
  EXPECT_TRUE(PATHOBJ_bEnum(path, &pd));
  EXPECT_EQ(pd.count, 3u);
  EXPECT_EQ(pd.flags & (PD_BEGINSUBPATH | PD_CLOSEFIGURE), PD_BEGINSUBPATH | PD_CLOSEFIGURE);
  EXPECT_EQ(pd.pptfx[1].x, 80);
  EXPECT_FALSE(PATHOBJ_bEnum(path, &pd));
  EXPECT_EQ(pd.count, 1u);
  EXPECT_EQ(path->cCurves, 3u);
  EngDeletePath(path);
  // Lines continue a figure; a path without one refuses them.
  PATHOBJ* empty = EngCreatePath();
  POINTFIX p{0, 0};
  EXPECT_FALSE(PATHOBJ_bPolyLineTo(empty, &p, 1));
  EngDeletePath(empty);
}

TEST(EnginePath, FillsInBothModesUnderClips) {
  BRUSHOBJ black = plat::EngineSolidBrush(0);
  {
    Bitmap d(6, 4);
    PATHOBJ* rect = plat::EngineCreateRectPath({1, 1, 4, 3});
    ASSERT_TRUE(EngFillPath(d.so, rect, nullptr, &black, nullptr, R2_COPYPEN, FP_ALTERNATEMODE));
    EXPECT_EQ(d.Picture(), (std::vector<std::string>{"......", ".###..", ".###..", "......"}));
    EngDeletePath(rect);
  }
  // Two overlapping squares drawn the same way round: alternate mode leaves
  // the overlap empty, winding mode fills it.
  for (FLONG mode : {(FLONG)FP_ALTERNATEMODE, (FLONG)FP_WINDINGMODE}) {
    Bitmap d(6, 1);
    PATHOBJ* path = plat::EngineCreatePolyline({{0, 0}, {4, 0}, {4, 1}, {0, 1}}, true);
    const POINTFIX second[] = {{6 * 16, 0}, {6 * 16, 16}, {2 * 16, 16}};
    PATHOBJ_bMoveTo(path, POINTFIX{2 * 16, 0});
    PATHOBJ_bPolyLineTo(path, const_cast<POINTFIX*>(second), 3);
    PATHOBJ_bCloseFigure(path);
    ASSERT_TRUE(EngFillPath(d.so, path, nullptr, &black, nullptr, R2_COPYPEN, mode));
    EXPECT_EQ(d.Picture()[0], mode == FP_ALTERNATEMODE ? "##..##" : "######");
    EngDeletePath(path);
  }
  {
    Bitmap d(6, 4);
    PATHOBJ* all = plat::EngineCreateRectPath({-5, -5, 50, 50});
    CLIPOBJ* clip = plat::EngineCreateClip({{0, 0, 2, 1}, {3, 2, 5, 4}});
    ASSERT_TRUE(EngFillPath(d.so, all, clip, &black, nullptr, R2_COPYPEN, FP_WINDINGMODE));
    EXPECT_EQ(d.Picture(), (std::vector<std::string>{"##....", "......", "...##.", "...##."}));
    // An inverting mix over it turns the rest black.
    ASSERT_TRUE(EngFillPath(d.so, all, nullptr, &black, nullptr, R2_NOT, FP_WINDINGMODE));
    EXPECT_EQ(d.Picture(), (std::vector<std::string>{"..####", "######", "###..#", "###..#"}));
    EngDeleteClip(clip);
    EngDeletePath(all);
  }
}

TEST(EnginePath, StrokesAndLines) {
  BRUSHOBJ black = plat::EngineSolidBrush(0);
  BRUSHOBJ gray = plat::EngineSolidBrush(128);
  {
    // A closed cosmetic outline covers both edge columns and rows.
    Bitmap d(6, 5);
    PATHOBJ* rect = plat::EngineCreateRectPath({1, 1, 4, 3});
    LINEATTRS la = plat::EngineLineAttrs();
    ASSERT_TRUE(EngStrokePath(d.so, rect, nullptr, nullptr, &black, nullptr, &la, R2_COPYPEN));
    EXPECT_EQ(d.Picture(), (std::vector<std::string>{"......", ".####.", ".#..#.", ".####.", "......"}));
    // A rectangle clip that ends on the right edge loses that column.
    Bitmap e(6, 5);
    CLIPOBJ clip{};
    clip.iDComplexity = DC_RECT;
    clip.rclBounds = {1, 1, 4, 3};
    ASSERT_TRUE(EngStrokePath(e.so, rect, &clip, nullptr, &black, nullptr, &la, R2_COPYPEN));
    EXPECT_EQ(e.Picture(), (std::vector<std::string>{"......", ".###..", ".#....", "......", "......"}));
    EngDeletePath(rect);
  }
  {
    // Fill then outline.
    Bitmap d(6, 5);
    PATHOBJ* rect = plat::EngineCreateRectPath({1, 1, 4, 3});
    LINEATTRS la = plat::EngineLineAttrs();
    ASSERT_TRUE(EngStrokeAndFillPath(d.so, rect, nullptr, nullptr, &black, &la, &gray, nullptr, R2_COPYPEN,
                                     FP_ALTERNATEMODE));
    EXPECT_EQ(d.At(2, 2), 128);  // inside: the fill
    EXPECT_EQ(d.At(1, 1), 0);    // the outline over it
    EXPECT_EQ(d.At(4, 3), 0);
    EngDeletePath(rect);
  }
  {
    // A geometric line 3 pixels wide with square ends, from x 1.5 to 8.5.
    Bitmap d(10, 7);
    PATHOBJ* line = plat::EngineCreatePolyline({{3, 3}, {7, 3}}, false);
    LINEATTRS wide = plat::EngineLineAttrs(3.0f);
    ASSERT_TRUE(EngStrokePath(d.so, line, nullptr, nullptr, &black, nullptr, &wide, R2_COPYPEN));
    EXPECT_EQ(d.Picture(), (std::vector<std::string>{"..........", "..........", "..#######.", "..#######.",
                                                      "..#######.", "..........", ".........."}));
    EngDeletePath(line);
  }
  {
    // EngLineTo leaves out the end point; diagonal and clipped lines.
    Bitmap d(5, 5);
    ASSERT_TRUE(EngLineTo(d.so, nullptr, &black, 0, 0, 4, 4, nullptr, R2_COPYPEN));
    EXPECT_EQ(d.Picture(), (std::vector<std::string>{"#....", ".#...", "..#..", "...#.", "....."}));
    CLIPOBJ clip{};
    clip.iDComplexity = DC_RECT;
    clip.rclBounds = {0, 4, 2, 5};
    ASSERT_TRUE(EngLineTo(d.so, &clip, &black, -100000000, 4, 100000000, 4, nullptr, R2_COPYPEN));
    EXPECT_EQ(d.Picture()[4], "##...");
  }
  // A path the engine did not make is refused.
  Bitmap d(2, 2);
  PATHOBJ foreign{};
  EXPECT_FALSE(EngFillPath(d.so, &foreign, nullptr, &black, nullptr, R2_COPYPEN, FP_ALTERNATEMODE));
}

TEST(EngineText, GlyphsPutDarkPixelsWhereTheyAre) {
  FONTOBJ* font = plat::EngineCreateFont(u"Arial", 40);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->flFontType & FO_TYPE_TRUETYPE, FO_TYPE_TRUETYPE);
  STROBJ* text = plat::EngineCreateString(font, u"Hi", POINTL{10, 50});
  ASSERT_NE(text, nullptr);
  ASSERT_EQ(text->cGlyphs, 2u);
  EXPECT_GT(text->pgp[1].ptl.x, text->pgp[0].ptl.x + 10);
  const RECTL box = text->rclBkGround;
  EXPECT_EQ(box.left, 10);
  EXPECT_LT(box.top, 50 - 20);
  BRUSHOBJ black = plat::EngineSolidBrush(0);
  Bitmap d(100, 80);
  ASSERT_TRUE(EngTextOut(d.so, text, font, nullptr, nullptr, nullptr, &black, nullptr, nullptr, R2_COPYPEN));
  const size_t inside = d.DarkPixels(box);
  EXPECT_GT(inside, 200u);
  EXPECT_EQ(d.DarkPixels({0, 0, 100, 80}), inside);
  // "H" has two stems: one dark and one light run between them on its
  // middle row at least.
  EXPECT_GT(d.DarkPixels({box.left, 30, text->pgp[1].ptl.x, 50}), 0u);
  EXPECT_EQ(d.DarkPixels({0, 51, 100, 80}), 0u);  // nothing below the baseline in "Hi"

  // Clipped away, nothing is drawn; simulated bold draws more.
  Bitmap clipped(100, 80);
  CLIPOBJ clip{};
  clip.iDComplexity = DC_RECT;
  clip.rclBounds = {0, 0, 5, 5};
  ASSERT_TRUE(EngTextOut(clipped.so, text, font, &clip, nullptr, nullptr, &black, nullptr, nullptr, R2_COPYPEN));
  EXPECT_EQ(clipped.DarkPixels({0, 0, 100, 80}), 0u);
  Bitmap bold(100, 80);
  font->flFontType |= FO_SIM_BOLD;
  ASSERT_TRUE(EngTextOut(bold.so, text, font, nullptr, nullptr, nullptr, &black, nullptr, nullptr, R2_COPYPEN));
  EXPECT_GT(bold.DarkPixels({0, 0, 100, 80}), inside);
  // An opaque rectangle under the text.
  Bitmap opaque(100, 80);
  BRUSHOBJ mid = plat::EngineSolidBrush(200);
  RECTL back = box;
  ASSERT_TRUE(EngTextOut(opaque.so, text, font, nullptr, nullptr, &back, &black, &mid, nullptr, R2_COPYPEN));
  EXPECT_EQ(opaque.At(box.right - 1, box.top), 200);
  EXPECT_EQ(plat::EngineCalls().back().fontType & FO_SIM_BOLD, FO_SIM_BOLD);

  plat::EngineDeleteString(text);
  plat::EngineDeleteFont(font);
  // Other faces resolve to their metric-compatible files.
  for (const char16_t* face : {u"Times New Roman", u"Courier New", u"Liberation Sans"}) {
    FONTOBJ* f = plat::EngineCreateFont(face, 20, true, true);
    EXPECT_NE(f, nullptr);
    plat::EngineDeleteFont(f);
  }
}

}  // namespace
