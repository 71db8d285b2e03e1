/*
 * Checks how a devmode turns into the sizes and settings of a PDEV, and how those reach the
 * GDIINFO given to the engine. Each case changes a few fields of a default devmode, has
 * ReadDevmodeSettings fill a cleared PDEV, and compares the result. No printer or surface is
 * needed, since the functions are called directly.
 */
#include "render_fixture.h"

#include <memory>

namespace {

using rendertest::MakeDevmode;

// Owns a PDEV for one case. Read clears the whole structure first, so a value found afterwards
// comes from ReadDevmodeSettings and not from an earlier read.
struct Pdev {
  std::unique_ptr<PDEV> p{new PDEV()};
  bool Read(DriverDevmode& dm) {
    memset(p.get(), 0, sizeof(PDEV));
    return ReadDevmodeSettings(p.get(), &dm.dmPublic);
  }
  PDEV* operator->() { return p.get(); }
};

TEST(Geometry, PaperAndPrintableSizes) {
  struct Case {
    SHORT paper;
    SHORT orientation;
    SHORT quality;
    INT32 paperW, paperH, printW, printH;
    SHORT expectQuality;
  };
  // Pixel sizes stay at 600 dpi whatever the quality: 1200 is kept as the quality but leaves A4 at
  // 4960 pixels wide, and 300 is raised to 600. Landscape swaps width and height.
  const Case cases[] = {
      {9, 1, 600, 4960, 7015, 4736, 6784, 600},   {9, 2, 600, 7015, 4960, 6784, 4736, 600},
      {9, 1, 1200, 4960, 7015, 4736, 6784, 1200}, {9, 2, 1200, 7015, 4960, 6784, 4736, 1200},
      {1, 1, 600, 5100, 6600, 4864, 6368, 600},   {1, 2, 600, 6600, 5100, 6368, 4864, 600},
      {1, 1, 1200, 5100, 6600, 4864, 6368, 1200}, {1, 2, 300, 6600, 5100, 6368, 4864, 600},
  };
  for (const auto& c : cases) {
    DriverDevmode dm = MakeDevmode();
    dm.dmPublic.dmPaperSize = c.paper;
    dm.dmPublic.dmOrientation = c.orientation;
    dm.dmPublic.dmPrintQuality = c.quality;
    Pdev pdev;
    ASSERT_TRUE(pdev.Read(dm));
    SCOPED_TRACE(testing::Message() << "paper " << c.paper << " orientation " << c.orientation << " quality "
                                    << c.quality);
    EXPECT_EQ(pdev->paperWidth, c.paperW);
    EXPECT_EQ(pdev->paperHeight, c.paperH);
    EXPECT_EQ(pdev->printableWidth, c.printW);
    EXPECT_EQ(pdev->printableHeight, c.printH);
    EXPECT_EQ(pdev->surfaceWidth, c.printW);
    EXPECT_EQ(pdev->workHeight, c.printH);
    EXPECT_EQ(pdev->printQuality, c.expectQuality);
    EXPECT_EQ(pdev->xResolution, 600);
    EXPECT_EQ(pdev->banding, 0);
    GDIINFO gi;
    ASSERT_TRUE(FillGdiInfo(pdev.p.get(), sizeof(gi), reinterpret_cast<ULONG*>(&gi)));
    EXPECT_EQ(gi.ulVersion, 0x500u);
    EXPECT_EQ(gi.ulTechnology, 2u);
    EXPECT_EQ(gi.ulHorzRes, (ULONG)c.printW);
    EXPECT_EQ(gi.ulLogPixelsX, 600u);
    // The size in millimetres is cut to a whole number: 4736 x 25.4 / 600 = 200.49 gives 200.
    EXPECT_EQ(gi.ulHorzSize, (ULONG)(c.printW * 25.4 / 600));
    // The margin is split evenly, so A4 portrait starts (4960 - 4736) / 2 = 112 pixels in.
    EXPECT_EQ(gi.ptlPhysOffset.x, (c.paperW - c.printW) / 2);
    EXPECT_EQ(gi.szlPhysSize.cy, c.paperH);
    EXPECT_EQ(gi.ulAspectXY, 848u);
    EXPECT_EQ(gi.denStyleStep, 24);
  }
}

TEST(Geometry, ScalePosterAndNup) {
  struct Case {
    SHORT scalePercent;
    SHORT multipleUp;
    double scale;
    INT32 surfaceW, printW;
    int banding;
    BYTE poster;
  };
  // Enlarging makes the printable width grow past the surface, which stays at 4736 and needs
  // banding. Shrinking by percentage narrows both, while four pages on a sheet narrow only the
  // printable width.
  const Case cases[] = {
      {100, 1, 100, 4736, 4736, 0, 1},
      {50, 1, 50, 2368, 2368, 0, 1},   // 4724 / 2 = 2362, up to 2368
      {150, 1, 150, 4736, 7104, 1, 1}, // 4724 x 1.5 = 7086, up to 7104
      {100, 22, 200, 4736, 9472, 1, 2},
      {100, 4, 50, 4736, 2360, 0, 1},  // 2362 down to a multiple of 8
  };
  for (const auto& c : cases) {
    DriverDevmode dm = MakeDevmode();
    dm.dmPrivate.ScalePercent = c.scalePercent;
    dm.dmPrivate.MultipleUp = c.multipleUp;
    Pdev pdev;
    ASSERT_TRUE(pdev.Read(dm));
    SCOPED_TRACE(testing::Message() << "scale " << c.scalePercent << " multiple up " << c.multipleUp);
    EXPECT_DOUBLE_EQ(pdev->scale, c.scale);
    EXPECT_EQ(pdev->surfaceWidth, c.surfaceW);
    EXPECT_EQ(pdev->printableWidth, c.printW);
    EXPECT_EQ(pdev->banding, c.banding);
    EXPECT_EQ(pdev->posterMode, c.poster);
  }
}

TEST(Geometry, TwoUpLayoutOfA4) {
  INT32 code = 0;
  double scale = TwoUpLayout(4736, 6784, &code);
  EXPECT_EQ(code, 1);
  // 4736 / 6784 = 0.698: a page turned on its side has its long edge fitted to the sheet's short
  // one. Turning the sheet keeps the scale and changes only the layout code.
  EXPECT_NEAR(scale, 69.8, 0.05);
  EXPECT_NEAR(TwoUpLayout(6784, 4736, &code), 69.8, 0.05);
  EXPECT_EQ(code, 4);
  // A long narrow sheet puts the pages side by side.
  TwoUpLayout(1000, 1200, &code);
  EXPECT_EQ(code, 2);
  TwoUpLayout(1200, 1000, &code);
  EXPECT_EQ(code, 3);
  DriverDevmode dm = MakeDevmode();
  dm.dmPrivate.MultipleUp = 2;
  Pdev pdev;
  ASSERT_TRUE(pdev.Read(dm));
  EXPECT_EQ(pdev->nupLayout, 1);
  EXPECT_NEAR(pdev->scale, 69.8, 0.05);
  EXPECT_EQ(pdev->printableWidth % 8, 0);
}

TEST(Geometry, ThePageScaleCountsOnce) {
  // The property pages write one value into both scales.
  DriverDevmode dm = MakeDevmode();
  dm.dmPrivate.ScalePercent = 150;
  dm.dmPublic.dmScale = 150;
  Pdev pdev;
  ASSERT_TRUE(pdev.Read(dm));
  GDIINFO gi;
  FillGdiInfo(pdev.p.get(), sizeof(gi), reinterpret_cast<ULONG*>(&gi));
  // 600 x 1.5 = 900; counting both scales would give 1350.
  EXPECT_EQ(gi.ulLogPixelsX, 900u);
  // Without the private part the devmode's own scale is the one.
  DEVMODEW plain = dm.dmPublic;
  // With no extra bytes declared, the private part must not be read, although dm still holds one.
  plain.dmDriverExtra = 0;
  memset(pdev.p.get(), 0, sizeof(PDEV));
  ASSERT_TRUE(ReadDevmodeSettings(pdev.p.get(), &plain));
  FillGdiInfo(pdev.p.get(), sizeof(gi), reinterpret_cast<ULONG*>(&gi));
  EXPECT_EQ(gi.ulLogPixelsX, 900u);
  EXPECT_EQ(pdev->printableWidth, 4736);
  // A caller's smaller record gets only what fits.
  ULONG small[4] = {0, 0, 0, 0xEEEEEEEE};
  FillGdiInfo(pdev.p.get(), 12, small);
  EXPECT_EQ(small[0], 0x500u);
  EXPECT_EQ(small[3], 0xEEEEEEEEu);
}

TEST(Geometry, SettingsReadFromTheDevmode) {
  struct Case {
    SHORT thickness, tonerSaving;
    BYTE density;
  };
  // Toner saving changes the density for the same thickness: thickness 2 gives 4 without it and 0
  // with it.
  for (const Case& c : {Case{3, 0, 1}, Case{2, 0, 4}, Case{2, 1, 0}, Case{4, 1, 1}, Case{0, 0, 0}}) {
    DriverDevmode dm = MakeDevmode();
    dm.dmPrivate.Thickness = c.thickness;
    dm.dmPrivate.TonerSavingMode = c.tonerSaving;
    Pdev pdev;
    ASSERT_TRUE(pdev.Read(dm));
    EXPECT_EQ(pdev->density, c.density) << c.thickness << "/" << c.tonerSaving;
  }
  DriverDevmode dm = MakeDevmode();
  dm.dmPublic.dmPaperSize = 11;
  dm.dmPrivate.FeedOrient = 2;
  dm.dmPublic.dmDuplex = DMDUP_HORIZONTAL;
  dm.dmPublic.dmDefaultSource = DMBIN_UPPER;
  dm.dmPrivate.Negative = 1;
  dm.dmPrivate.Mirror = 1;
  // Page order 9 is out of range and is expected to come back as 1.
  dm.dmPrivate.PageOrder = 9;
  dm.dmPrivate.MultipleUp = 2;
  Pdev pdev;
  ASSERT_TRUE(pdev.Read(dm));
  EXPECT_EQ(pdev->printerPaperCode, 18);
  EXPECT_EQ(pdev->duplexMode, 1);
  EXPECT_EQ(pdev->paperSource, 2);
  EXPECT_EQ(pdev->imageFlags, kImageInvert | kImageMirror);
  EXPECT_EQ(pdev->pageOrder, 1);
}

TEST(Geometry, ManualTwoSidedMarkPrintsLongEdge) {
  // {dmDuplex, private Duplex} -> duplex mode (0 none, 1 short edge, 2 long edge)
  struct Case {
    SHORT standard, mark;
    BYTE mode;
  } cases[] = {{DMDUP_SIMPLEX, 5, 2}, {DMDUP_SIMPLEX, 1, 0}, {DMDUP_HORIZONTAL, 5, 1}, {DMDUP_VERTICAL, 1, 2},
               {DMDUP_SIMPLEX, 3, 0}};
  // The private mark counts only when the standard field says simplex: 5 then gives long edge, but
  // beside DMDUP_HORIZONTAL it leaves short edge in force. Other marks, such as 3, leave the job
  // one-sided.
  for (const Case& c : cases) {
    DriverDevmode dm = MakeDevmode();
    dm.dmPublic.dmDuplex = c.standard;
    dm.dmPrivate.Duplex = c.mark;
    Pdev pdev;
    ASSERT_TRUE(pdev.Read(dm));
    EXPECT_EQ(pdev->duplexMode, c.mode) << c.standard << "/" << c.mark;
  }
}

}  // namespace
