// The watermark preview: its geometry, and the exact pixels it paints into a
// control of the Watermark page's portrait size.
#include "watermark_preview.h"

#include <gtest/gtest.h>
#include <plat/gditest.h>
#include <plat/machine.h>

#include <cmath>
#include <string>

#include "ui_test_util.h"
#include "watermark_fixture.h"

namespace {

// Checks the watermark preview in two ways: pixel tests paint a WatermarkRecord into a real
// owner-draw control and read the result back, while geometry tests call the height, escapement,
// font and placement helpers on a memory DC. A pixel test draws, reads the pixels and then
// releases the DC, and the control lives for one test. The bitmap tests also write their source
// files before they draw. The expected numbers hold for the fixed sheet size below and, in the
// geometry tests, for 96 dpi.
constexpr int kW = 117, kH = 163;  // the page's portrait preview
// The sheet inside it: (2, 2) to (115, 161); the white inside (4, 4) to (113, 159).
constexpr int kSheetW = 113, kSheetH = 159;

class Preview : public ::testing::Test {
 protected:
  void SetUp() override {
    control_ = CreateWindowExW(0, u"Static", u"", WS_POPUP | WS_VISIBLE | SS_OWNERDRAW, 10, 10, kW, kH, nullptr,
                               nullptr, nullptr, nullptr);
    ASSERT_NE(control_, nullptr);
  }
  void TearDown() override { DestroyWindow(control_); }

  // Paints first, then takes the DC that At reads through. Each Draw needs its own Release before
  // the next, because dc_ holds just the latest handle.
  void Draw(const WatermarkRecord& r) {
    DrawWatermarkPreview(control_, 1, r);
    dc_ = GetDC(control_);
  }
  COLORREF At(int x, int y) const { return GetPixel(dc_, x, y) & 0xFFFFFF; }
  // The darkest grey inside the white sheet, and whether every pixel there is a grey.
  int Darkest(bool* allGrey) const {
    // Only the red channel is compared, so the result is a grey level when allGrey comes back
    // true. Then 255 means that the white of the sheet is untouched.
    int darkest = 255;
    *allGrey = true;
    for (int y = 4; y < 159; ++y)
      for (int x = 4; x < 113; ++x) {
        const COLORREF c = At(x, y);
        const int r = GetRValue(c), g = GetGValue(c), b = GetBValue(c);
        *allGrey = *allGrey && r == g && g == b;
        darkest = std::min(darkest, r);
      }
    return darkest;
  }
  void Save(const char* name) { EXPECT_TRUE(plat::gdi::SaveWindowPng(control_, plat::MachineRoot() + "/" + name)); }
  void Release() { ReleaseDC(control_, dc_); }

  HWND control_ = nullptr;
  HDC dc_ = nullptr;
};

TEST_F(Preview, OutlineAndWhiteSheetAloneForNoWatermark) {
  WatermarkRecord none{};
  none.Type = 0;
  // The text is filled in although Type is 0, so a preview that went by the text instead of the
  // type would darken the sheet and fail.
  WMFIX_SET(none.Text, u"never drawn");
  Draw(none);
  for (POINT p : {POINT{2, 2}, POINT{114, 2}, POINT{114, 160}, POINT{2, 160}, POINT{60, 2}, POINT{2, 80}})
    EXPECT_EQ(At(p.x, p.y), 0x646464u) << p.x << "," << p.y;
  bool grey = false;
  EXPECT_EQ(Darkest(&grey), 255);
  Save("preview_none.png");
  Release();
}

TEST_F(Preview, TextDarknessGivesItsGrey) {
  // Levels 0 to 4 go down from 0xC0 in steps of 0x30: level 2 gives 0xC0 - 2 * 0x30 = 0x60. The
  // out-of-range -1 must give black, not the 0xF0 that the same sum would yield.
  const struct {
    SHORT darkness;
    int darkest;
  } cases[] = {{0, 0xC0}, {1, 0x90}, {2, 0x60}, {3, 0x30}, {4, 0}, {-1, 0}};
  for (const auto& c : cases) {
    WatermarkRecord r = wmfix::Confidential();
    r.Darkness = c.darkness;
    Draw(r);
    bool grey = false;
    EXPECT_EQ(Darkest(&grey), c.darkest) << "darkness " << c.darkness;
    EXPECT_TRUE(grey);
    if (c.darkness == 1) Save("preview_confidential.png");
    Release();
  }
}

TEST(PreviewGeometry, FontHeightEscapementAndFont) {
  // The height is not a plain proportion of the size: 18 and 24 must both give 33.
  const struct {
    int size, hp;
  } heights[] = {{12, 20}, {18, 33}, {24, 33}, {36, 41}, {54, 70}, {114, 155}, {200, 279}};
  for (const auto& c : heights) EXPECT_EQ(PreviewFontHeight(c.size, 96), c.hp) << c.size;

  // Escapement is in tenths of a degree, brought into 0 to 3599: -30 becomes -300 + 3600 = 3300,
  // and a full turn of 360 becomes 0.
  const struct {
    int angle, escapement;
  } turns[] = {{45, 450}, {-30, 3300}, {0, 0}, {90, 900}, {-90, 2700}, {360, 0}};
  for (const auto& c : turns) EXPECT_EQ(PreviewEscapement(c.angle), c.escapement) << c.angle;

  HDC dc = CreateCompatibleDC(nullptr);
  ASSERT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 96);
  // Style 3 is bold (1) plus italic (2), the same sum that the placement test builds from a
  // record. It must come back as weight 700 and italic 1.
  HFONT font = CreateWatermarkFont(dc, u"Arial", 155, 3, 450);
  LOGFONTW lf{};
  ASSERT_TRUE(GetObjectW(font, sizeof(lf), &lf));
  EXPECT_EQ(lf.lfHeight, -21);
  EXPECT_EQ(lf.lfEscapement, 450);
  EXPECT_EQ(lf.lfWeight, 700);
  EXPECT_EQ(lf.lfItalic, 1);
  EXPECT_EQ(lf.lfOutPrecision, OUT_TT_ONLY_PRECIS);
  EXPECT_EQ(std::u16string(lf.lfFaceName), u"Arial");
  DeleteObject(font);
  DeleteDC(dc);
}

TEST(PreviewGeometry, PlacementOfTheTurnedBox) {
  HDC dc = CreateCompatibleDC(nullptr);
  // Takes the record by value, so the caller can go on changing its own copy. The font is selected
  // while the text is placed, and the old one is put back before DeleteObject, since a font still
  // selected into a DC must not be deleted.
  auto place = [&](WatermarkRecord r) {
    const int hp = PreviewFontHeight(r.FontSize, 96);
    HFONT font = CreateWatermarkFont(dc, r.FontName, hp, r.Bold + 2 * r.Italic, PreviewEscapement(r.Angle));
    HGDIOBJ old = SelectObject(dc, font);
    PreviewTextPlace p = PlacePreviewText(dc, r, kSheetW, kSheetH);
    SelectObject(dc, old);
    DeleteObject(font);
    return p;
  };
  WatermarkRecord r = wmfix::Confidential();
  const PreviewTextPlace centred = place(r);
  EXPECT_EQ(centred.lfHeight, -21);
  EXPECT_EQ(centred.escapement, 450);
  EXPECT_GT(centred.extent.cx, 0);
  EXPECT_EQ(centred.boxX, (kSheetW - centred.boxW) / 2);
  EXPECT_EQ(centred.boxY, (kSheetH - centred.boxH) / 2);
  // Rising text starts at the box's lower left.
  EXPECT_EQ(centred.textX, centred.boxX);
  // The cast cuts the fraction off: an extent of 100 at 45 degrees gives 70.7, so the text starts
  // 70 below the top of the box.
  EXPECT_EQ(centred.textY, centred.boxY + (int)(centred.extent.cx * std::fabs(std::sin(450 * 3.14159 / 1800))));

  r.Angle = -30;
  const PreviewTextPlace back = place(r);
  EXPECT_EQ(back.escapement, 3300);
  // For falling text boxX counts from the other side: a box 81 wide leaves margins of (113 - 81) /
  // 2 = 16, so boxX is 113 - 16 = 97.
  EXPECT_EQ(back.boxX, kSheetW - (kSheetW - back.boxW) / 2);  // its right edge
  EXPECT_LT(back.textX, back.boxX);

  r.Angle = 0;
  const PreviewTextPlace flat = place(r);
  EXPECT_EQ(flat.textX, flat.boxX);
  EXPECT_EQ(flat.textY, flat.boxY);
  EXPECT_EQ(flat.boxW, flat.extent.cx);

  r.Position = 10;  // at 50, 50 the custom place is the centre
  const PreviewTextPlace at50 = place(r);
  EXPECT_EQ(at50.textX, flat.textX);
  EXPECT_EQ(at50.textY, flat.textY);
  r.PositionX = 100;
  // Custom positions are percentages measured from the centre: 100 is 50 above the middle, which
  // shifts the text by 50 * 113 * 0.01 = 56.5, cut to 56.
  EXPECT_EQ(place(r).textX, flat.textX + (int)(50 * kSheetW * 0.01));
  r.PositionX = 50, r.PositionY = 0;
  // Vertically the travel depends on the box height: a box 26 high leaves 159 - 26 + 7 = 140, so
  // position 0 moves the text up by 70.
  EXPECT_EQ(place(r).textY, flat.textY + (int)(-50 * (kSheetH - flat.boxH + 7) * 0.01));
  DeleteDC(dc);
}

class BitmapPreview : public Preview {
 protected:
  void SetUp() override {
    Preview::SetUp();
    CreateDirectoryW(u"C:\\pictures", nullptr);
    // Four stripes: red, green, blue, white.
    const uint32_t stripes[] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
    ASSERT_TRUE(WriteWholeFile(u"C:\\pictures\\logo.bmp", wmfix::MakeColourBmp(40, 10, 24, false, [&](int x, int) {
                                 return stripes[x / 10];
                               })));
  }
};

TEST_F(BitmapPreview, ScaledOverTheSheetGreyedAndLightened) {
  // A power curve that keeps 0 and 255 in place and lifts what lies between: 26 becomes 124.
  auto lighten = [](int b) { return (int)(std::pow(b, 0.3125) / (std::pow(255.0, 0.3125) / 255.0)); };
  // The three weights add up to 256, so white stays (256 * 255) >> 8 = 255. Red gives 6885 >> 8 =
  // 26, green 154 and blue 73.
  const int red = (27 * 255) >> 8, green = (155 * 255) >> 8, blue = (74 * 255) >> 8;
  for (SHORT transparent : {0, 1}) {
    WatermarkRecord r = wmfix::BitmapMark(u"C:\\pictures\\logo.bmp");
    r.Transparent = transparent;
    Draw(r);
    // The sheet starts at x = 2 and each stripe covers about 113 / 4 = 28 pixels, so the offsets
    // 14, 42, 70 and 98 hit the stripe middles, away from the scaled edges.
    const int x[] = {2 + 14, 2 + 42, 2 + 70, 2 + 98};
    const int want[] = {red, green, blue, 255};
    for (int i = 0; i < 4; ++i) {
      const int g = transparent ? lighten(want[i]) : want[i];
      EXPECT_EQ(At(x[i], 80), RGB(g, g, g)) << "stripe " << i << " transparent " << transparent;
    }
    EXPECT_EQ(At(2, 80), 0x646464u);  // white keeps the outline
    if (transparent) Save("preview_bitmap_blended.png");
    Release();
  }
}

TEST_F(BitmapPreview, NothingButTheSheetWhenTheBitmapCannotBeShown) {
  const std::string huge = [] {
    // The source pixels are black, so if any of them were drawn the darkest value would fall below
    // 255.
    std::string f = wmfix::MakeColourBmp(4, 4, 24, false, [](int, int) { return 0u; });
    f[18] = f[19] = f[20] = 0x7F;  // width and height declared far beyond the bytes
    f[22] = f[23] = f[24] = 0x7F;
    return f;
  }();
  std::string badOffset = wmfix::MakeColourBmp(4, 4, 24, false, [](int, int) { return 0u; });
  // Sets the low bytes of the header's pixel data offset to 0x7FF0, or 32752, far past the end of
  // such a small bitmap.
  badOffset[10] = (char)0xF0, badOffset[11] = 0x7F;
  ASSERT_TRUE(WriteWholeFile(u"C:\\pictures\\huge.bmp", huge));
  ASSERT_TRUE(WriteWholeFile(u"C:\\pictures\\offset.bmp", badOffset));
  ASSERT_TRUE(WriteWholeFile(u"C:\\pictures\\empty.bmp", ""));
  const struct {
    const char16_t* path;
    SHORT scale;
  } cases[] = {
      {u"C:\\pictures\\logo.bmp", 0},   {u"C:\\pictures\\logo.bmp", 1},  {u"C:\\pictures\\gone.bmp", 100},
      {u"\\\\server\\share\\logo.bmp", 100}, {u"pictures\\logo.bmp", 100}, {u"C:\\pictures", 100},
      {u"C:\\pictures\\huge.bmp", 100}, {u"C:\\pictures\\offset.bmp", 100}, {u"C:\\pictures\\empty.bmp", 100},
  };
  for (const auto& c : cases) {
    WatermarkRecord r = wmfix::BitmapMark(c.path);
    r.Scale = c.scale;
    Draw(r);
    bool grey = false;
    EXPECT_EQ(Darkest(&grey), 255) << std::string(c.path, c.path + std::char_traits<char16_t>::length(c.path));
    Release();
  }
}

TEST_F(BitmapPreview, OtherPlacesAndTilesStayOnTheSheet) {
  for (SHORT position : {1, 3, 7, 9, 10}) {
    for (SHORT tile : {0, 1}) {
      WatermarkRecord r = wmfix::BitmapMark(u"C:\\pictures\\logo.bmp");
      r.Position = position;
      r.Tile = tile;
      // The large scale pushes the bitmap past the sheet, and the corner pixel checked below must
      // still be the outline.
      r.Scale = 400;
      Draw(r);
      bool grey = false;
      EXPECT_LT(Darkest(&grey), 255) << position << " " << tile;
      EXPECT_EQ(At(2, 2), 0x646464u);
      Release();
      WatermarkRecord t = wmfix::Confidential();
      // The remainder gives frames 1, 0, 1, 0, 1 for the five positions, so text is drawn both
      // with and without a frame value.
      t.Position = position, t.Tile = tile, t.Frame = (SHORT)(position % 3);
      Draw(t);
      EXPECT_LT(Darkest(&grey), 255) << position << " " << tile;
      Release();
    }
  }
}

}  // namespace
