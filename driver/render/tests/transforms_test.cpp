#include <cstring>
#include <numeric>
#include <vector>

#include "decoded_job.h"

namespace {

std::vector<BYTE> Ramp(INT32 w, INT32 h) {
  std::vector<BYTE> r((size_t)w * h);
  for (size_t i = 0; i < r.size(); ++i) r[i] = (BYTE)(i * 7 + 3);
  return r;
}

TEST(Transforms, Rotate90TurnsBothWays) {
  // [a b / c d]
  std::vector<BYTE> r = {'a', 'b', 'c', 'd'};
  ASSERT_TRUE(Rotate90(r.data(), 2, 2, 1));
  EXPECT_EQ(r, (std::vector<BYTE>{'c', 'a', 'd', 'b'}));
  r = {'a', 'b', 'c', 'd'};
  ASSERT_TRUE(Rotate90(r.data(), 2, 2, 0));
  EXPECT_EQ(r, (std::vector<BYTE>{'b', 'd', 'a', 'c'}));
}

TEST(Transforms, Rotate90OfALargeNonSquareRasterMatchesThePixelRule) {
  // Larger than one tile in both directions and not a multiple of it.
  const INT32 w = 150, h = 97;
  const std::vector<BYTE> src = Ramp(w, h);
  for (int direction : {0, 1}) {
    std::vector<BYTE> r = src;
    ASSERT_TRUE(Rotate90(r.data(), w, h, direction));
    // The result is h wide and w high.
    for (INT32 j = 0; j < w; ++j)
      for (INT32 i = 0; i < h; ++i) {
        BYTE expected = direction == 1 ? src[(size_t)(h - 1 - i) * w + j] : src[(size_t)i * w + (w - 1 - j)];
        ASSERT_EQ(r[(size_t)j * h + i], expected) << direction << " " << j << " " << i;
      }
    // A turn one way and back restores the raster.
    ASSERT_TRUE(Rotate90(r.data(), h, w, 1 - direction));
    EXPECT_EQ(r, src);
  }
}

TEST(Transforms, TurnsMirrorAndInversionUndoThemselves) {
  const INT32 w = 40, h = 24;
  const std::vector<BYTE> src = Ramp(w, h);
  std::vector<BYTE> r = src;
  ASSERT_TRUE(Rotate180(r.data(), w, h));
  EXPECT_EQ(r.front(), src.back());
  EXPECT_EQ(r[(size_t)w], src[src.size() - 1 - w]);
  ASSERT_TRUE(Rotate180(r.data(), w, h));
  EXPECT_EQ(r, src);
  ASSERT_TRUE(MirrorRows(r.data(), w, h));
  EXPECT_EQ(r[(size_t)w], src[(size_t)2 * w - 1]);
  ASSERT_TRUE(MirrorRows(r.data(), w, h));
  EXPECT_EQ(r, src);
  ASSERT_TRUE(InvertGray(r.data(), r.size()));
  EXPECT_EQ(r[5], 255 - src[5]);
  ASSERT_TRUE(InvertGray(r.data(), r.size()));
  EXPECT_EQ(r, src);
}

TEST(Transforms, InvalidRastersFailAndStayUntouched) {
  std::vector<BYTE> r = Ramp(4, 4), before = r;
  EXPECT_FALSE(Rotate90(nullptr, 4, 4, 0));
  EXPECT_FALSE(Rotate90(r.data(), 0, 4, 0));
  EXPECT_FALSE(Rotate90(r.data(), 4, -1, 1));
  EXPECT_FALSE(Rotate180(r.data(), 4, 0));
  EXPECT_FALSE(MirrorRows(r.data(), -4, 4));
  EXPECT_FALSE(InvertGray(nullptr, 16));
  EXPECT_EQ(r, before);
}

TEST(Transforms, PlaceCentredRowsAndColumns) {
  std::vector<BYTE> src(3 * 4, 0), target(8 * 4, 7);
  ASSERT_TRUE(PlaceRowsCentered(src.data(), 4, 3, target.data(), 8));
  for (INT32 row = 0; row < 8; ++row)
    EXPECT_EQ(target[(size_t)row * 4], row >= 2 && row < 5 ? 0 : 255) << row;
  std::vector<BYTE> big(8 * 4, 0), small(3 * 4, 7);
  EXPECT_FALSE(PlaceRowsCentered(big.data(), 4, 8, small.data(), 3));
  EXPECT_EQ(small, std::vector<BYTE>(12, 7));

  // 3 bytes into 8-byte rows start at column 2.
  std::vector<BYTE> narrow(3 * 2, 0), wide(8 * 2, 7);
  ASSERT_TRUE(PlaceColsCentered(narrow.data(), 3, 2, wide.data(), 8));
  for (INT32 row = 0; row < 2; ++row)
    for (INT32 col = 0; col < 8; ++col)
      EXPECT_EQ(wide[(size_t)row * 8 + col], col >= 2 && col < 5 ? 0 : 255) << row << " " << col;
  EXPECT_FALSE(PlaceColsCentered(wide.data(), 8, 2, narrow.data(), 3));
}

TEST(Transforms, SolidFrameOfMarginEightAndThicknessFive) {
  const INT32 n = 100;
  std::vector<BYTE> r((size_t)n * n, 255);
  DrawFrame(r.data(), n, n, 8, 5, kFrameSolid, 0);
  for (INT32 y = 0; y < n; ++y)
    for (INT32 x = 0; x < n; ++x) {
      const bool bar = (y >= 8 && y <= 12) || (y >= 87 && y <= 91);
      const bool side = y >= 13 && y <= 86 && ((x >= 8 && x <= 12) || (x >= 87 && x <= 91));
      const bool black = (bar && x >= 8 && x <= 91) || side;
      ASSERT_EQ(r[(size_t)y * n + x], black ? 0 : 255) << x << "," << y;
    }
  // Out-of-range arguments and other styles draw nothing.
  std::vector<BYTE> w((size_t)n * n, 255);
  DrawFrame(w.data(), n, n, 0, 5, kFrameSolid, 0);
  DrawFrame(w.data(), n, n, 101, 5, kFrameSolid, 0);
  DrawFrame(w.data(), n, n, 8, 51, kFrameSolid, 0);
  DrawFrame(w.data(), n, n, 8, 5, 2, 0);
  EXPECT_EQ(w, std::vector<BYTE>((size_t)n * n, 255));
  // A margin wider than a small raster leaves no span to draw.
  std::vector<BYTE> tiny(10 * 10, 255);
  DrawFrame(tiny.data(), 10, 10, 8, 5, kFrameSolid, 0);
  EXPECT_EQ(tiny, std::vector<BYTE>(100, 255));
}

// A PDEV whose work raster is `w` x `h`, with one black pixel at the origin.
struct WorkPdev {
  PDEV pdev;
  std::vector<BYTE> work;
  WorkPdev(INT32 w, INT32 h) : work((size_t)w * h, 255) {
    memset(&pdev, 0, sizeof(pdev));
    pdev.workBuffer = work.data();
    pdev.workWidth = w;
    pdev.workHeight = h;
    pdev.orientation = DMORIENT_PORTRAIT;
    pdev.nup = 1;
    work[0] = 0;
  }
};

TEST(Transforms, ImageFlagsApplyInOrder) {
  const INT32 w = 8, h = 4;
  struct Case {
    DWORD flags;
    int orientation;
    SHORT nup;
    size_t black;  // where the origin's pixel ends up
    BYTE blackValue;
  };
  const Case cases[] = {
      {0, DMORIENT_PORTRAIT, 1, 0, 0},
      {kImageInvert, DMORIENT_PORTRAIT, 1, 0, 255},
      {kImageRotate180, DMORIENT_PORTRAIT, 1, 31, 0},
      {kImageMirror, DMORIENT_PORTRAIT, 1, 7, 0},
      // A mirrored landscape page, and a mirrored two-up portrait sheet, are turned too.
      {kImageMirror, DMORIENT_LANDSCAPE, 1, 24, 0},
      {kImageMirror, DMORIENT_PORTRAIT, 2, 24, 0},
      {kImageMirror, DMORIENT_LANDSCAPE, 2, 7, 0},
      {kImageInvert | kImageRotate180, DMORIENT_PORTRAIT, 1, 31, 255},
  };
  for (const Case& c : cases) {
    WorkPdev p(w, h);
    p.pdev.imageFlags = c.flags;
    p.pdev.orientation = c.orientation;
    p.pdev.nup = c.nup;
    ASSERT_TRUE(ApplyImageFlags(&p.pdev));
    const BYTE other = c.blackValue == 0 ? 255 : 0;
    for (size_t i = 0; i < p.work.size(); ++i)
      ASSERT_EQ(p.work[i], i == c.black ? c.blackValue : other) << "flags " << c.flags << " at " << i;
  }
}

TEST(Transforms, ReducedPageCorners) {
  const INT32 n = 4, cRows = 2, a = 8, b = 6;
  enum Corner { TopLeft, TopRight, BottomLeft, BottomRight };
  struct Case {
    WORD printerPaperCode;
    int orientation;
    BYTE duplexMode;
    DWORD physicalPages;  // odd: a back side
    Corner corner;
  };
  const Case cases[] = {
      {1, DMORIENT_PORTRAIT, 0, 0, TopLeft},      {1, DMORIENT_PORTRAIT, 0, 1, TopLeft},
      {1, DMORIENT_PORTRAIT, 2, 1, BottomRight},  {1, DMORIENT_PORTRAIT, 2, 2, TopLeft},
      {1, DMORIENT_PORTRAIT, 1, 1, TopLeft},      {1, DMORIENT_LANDSCAPE, 0, 0, BottomLeft},
      {1, DMORIENT_LANDSCAPE, 2, 1, TopRight},    {18, DMORIENT_LANDSCAPE, 1, 1, BottomRight},
      {18, DMORIENT_LANDSCAPE, 2, 1, TopLeft},    {18, DMORIENT_PORTRAIT, 1, 1, TopRight},
      {18, DMORIENT_PORTRAIT, 0, 0, BottomLeft},
  };
  for (const Case& c : cases) {
    WorkPdev p(n, cRows);
    std::fill(p.work.begin(), p.work.end(), 0);
    p.pdev.printerPaperCode = c.printerPaperCode;
    p.pdev.orientation = c.orientation;
    p.pdev.duplexMode = c.duplexMode;
    p.pdev.physicalPages = c.physicalPages;
    std::vector<BYTE> target((size_t)a * b, 255);
    ASSERT_TRUE(PlaceReducedPage(&p.pdev, a, b, n, cRows, target.data()));
    const INT32 x0 = (c.corner == TopRight || c.corner == BottomRight) ? a - n : 0;
    const INT32 y0 = (c.corner == BottomLeft || c.corner == BottomRight) ? b - cRows : 0;
    for (INT32 y = 0; y < b; ++y)
      for (INT32 x = 0; x < a; ++x) {
        const bool inside = x >= x0 && x < x0 + n && y >= y0 && y < y0 + cRows;
        ASSERT_EQ(target[(size_t)y * a + x], inside ? 0 : 255) << "case " << (&c - cases) << " " << x << "," << y;
      }
  }
  // A raster larger than the target is cut at its edges, never written past them.
  WorkPdev big(10, 10);
  std::vector<BYTE> target((size_t)a * b, 255);
  ASSERT_TRUE(PlaceReducedPage(&big.pdev, a, b, 10, 10, target.data()));
  EXPECT_EQ(target[0], 0);
  EXPECT_FALSE(PlaceReducedPage(&big.pdev, a, b, 0, 10, target.data()));
}

// Turns the pipeline gives whole pages, checked on the decoded pages.
class PageTurns : public rendertest::MarkedPages {};

// Manual duplex with vertical binding turns every back side by 180
// degrees; with horizontal binding no side is turned.
TEST_F(PageTurns, BackSidesOfVerticalBindingAreTurned) {
  for (short dmDuplex : {DMDUP_VERTICAL, DMDUP_HORIZONTAL}) {
    SCOPED_TRACE(dmDuplex);
    SetUpMarked(dmDuplex == DMDUP_VERTICAL ? u"VerticalTurns" : u"HorizontalTurns");
    DriverDevmode dm = rendertest::MakeA6Devmode();
    dm.dmPublic.dmDuplex = dmDuplex;
    StartJob(dm);
    PrintMarkedPages(1, 4);
    EXPECT_TRUE(h_.EndDoc());
    rendertest::PrintedJob job = Printed();
    ASSERT_EQ(job.order, "D 1 3 X 4 2 E");
    for (size_t i = 0; i < job.pages.size(); ++i) {
      const rendertest::DecodedPage& page = job.pages[i];
      const bool back = i >= 2;  // pages 4 and 2
      const bool turned = back && dmDuplex == DMDUP_VERTICAL;
      const unsigned W = page.width, H = page.height;
      const size_t atTopLeft = page.BlackIn(64, 64, 96, 96);
      const size_t atBottomRight = page.BlackIn(W - 96, H - 96, W - 64, H - 64);
      EXPECT_EQ(atTopLeft, turned ? 0u : rendertest::kMarkPixels) << i;
      EXPECT_EQ(atBottomRight, turned ? rendertest::kMarkPixels : 0u) << i;
    }
    CloseJob();
  }
}

// A5 fed long edge first: the page is turned by 90 degrees and sent with
// its raster and paper sizes swapped.
TEST_F(PageTurns, AFiveLongEdgeFeedTurnsThePage) {
  SetUpMarked(u"A5LongEdge");
  DriverDevmode dm = rendertest::MakeDevmode();
  dm.dmPublic.dmPaperSize = 11;  // A5
  dm.dmPrivate.FeedOrient = 2;
  StartJob(dm);
  const INT32 w = Pdev()->workWidth, h = Pdev()->workHeight;
  const INT32 paperW = Pdev()->paperWidth, paperH = Pdev()->paperHeight;
  PrintMarkedPages(1, 1);
  EXPECT_TRUE(h_.EndDoc());
  StartPageInfo start = rec_.Records<StartPageInfo>("CmdStartPage").at(0);
  EXPECT_EQ(start.printerPaperCode, 18);
  EXPECT_EQ(start.systemPaperCode, 61);
  EXPECT_EQ(start.rasterWidth, h);
  EXPECT_EQ(start.rasterHeight, w);
  EXPECT_EQ(start.paperWidth, paperH);
  EXPECT_EQ(start.paperHeight, paperW);
  rendertest::PrintedJob job = Printed();
  ASSERT_EQ(job.pages.size(), 1u);
  const rendertest::DecodedPage& page = job.pages[0];
  EXPECT_EQ(page.width, (unsigned)h);
  EXPECT_EQ(page.height, (unsigned)w);
  // Counter-clockwise: the mark near the top-left corner goes to the lower left.
  EXPECT_EQ(page.BlackIn(64, w - 96, 96, w - 64), rendertest::kMarkPixels);
}

// A landscape page of one page per sheet is turned counter-clockwise onto
// the paper: the page's top-left corner goes to the lower left of the sent
// raster, which is as wide as the surface is high.
TEST_F(PageTurns, ALandscapePageTurnsCounterClockwise) {
  SetUpMarked(u"LandscapeTurn");
  DriverDevmode dm = rendertest::MakeA6Devmode();
  dm.dmPublic.dmOrientation = DMORIENT_LANDSCAPE;
  StartJob(dm);
  const INT32 w = Pdev()->surfaceWidth, h = Pdev()->surfaceHeight;
  ASSERT_GT(w, h);
  PrintMarkedPages(1, 1);
  EXPECT_TRUE(h_.EndDoc());
  StartPageInfo start = rec_.Records<StartPageInfo>("CmdStartPage").at(0);
  EXPECT_EQ(start.rasterWidth, h);
  EXPECT_EQ(start.rasterHeight, w);
  // The paper goes as it is fed: portrait.
  EXPECT_LT(start.paperWidth, start.paperHeight);
  rendertest::PrintedJob job = Printed();
  ASSERT_EQ(job.pages.size(), 1u);
  const rendertest::DecodedPage& page = job.pages[0];
  EXPECT_EQ(page.width, (unsigned)h);
  EXPECT_EQ(page.height, (unsigned)w);
  EXPECT_EQ(page.BlackIn(64, w - 96, 96, w - 64), rendertest::kMarkPixels);
  EXPECT_EQ(page.BlackCount(), rendertest::kMarkPixels);
}

// A page whose turn cannot be made (no memory for the turn, through every
// retry) fails and sends nothing: no page start, no raster, no count. The
// next page starts from white and is sent whole as the job's first page.
TEST_F(PageTurns, APageWhoseTurnFailsIsNotSent) {
  struct Case {
    const char16_t* printer;
    bool landscape;  // the logical page's turn
    bool a5LongEdge; // the turn onto A5 fed long edge first
  } cases[] = {{u"FailedLandscapeTurn", true, false}, {u"FailedA5Turn", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(plat::Utf8(c.printer));
    SetUpMarked(c.printer);
    plat::SetVirtualClock(true);
    DriverDevmode dm = rendertest::MakeA6Devmode();
    if (c.landscape) dm.dmPublic.dmOrientation = DMORIENT_LANDSCAPE;
    if (c.a5LongEdge) {
      dm.dmPublic.dmPaperSize = 11;  // A5
      dm.dmPrivate.FeedOrient = 2;
    }
    StartJob(dm);
    const INT32 w = Pdev()->surfaceWidth, h = Pdev()->surfaceHeight;
    auto surfaceCall = [&](int index) { return h_.Fn<vxharness::PFN_DrvSurfaceCall>(index)(h_.so); };
    ASSERT_TRUE(surfaceCall(INDEX_DrvStartPage));
    DrawMarks(Pdev()->pageBuffer, w, 1);
    // The turn's raster is the first page-sized block the page asks for.
    plat::FailAllocations(30, (size_t)w * h);
    EXPECT_FALSE(surfaceCall(INDEX_DrvSendPage));
    EXPECT_EQ(plat::PendingAllocationFailures(), 0u);
    plat::FailAllocations(0);
    EXPECT_EQ(Pdev()->physicalPages, 0u);
    EXPECT_TRUE(rec_.Records<StartPageInfo>("CmdStartPage").empty());
    ASSERT_TRUE(PrintMarked(2));
    EXPECT_TRUE(h_.EndDoc());
    auto starts = rec_.Records<StartPageInfo>("CmdStartPage");
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].pageNumber, 1);
    EXPECT_EQ(starts[0].rasterWidth, h);
    EXPECT_EQ(starts[0].rasterHeight, w);
    rendertest::PrintedJob job = Printed();
    ASSERT_EQ(job.order, "D 2 E");
    const rendertest::DecodedPage& page = job.pages[0];
    EXPECT_EQ(page.width, (unsigned)h);
    EXPECT_EQ(page.height, (unsigned)w);
    // Both turns are counter-clockwise here: the row of two marks goes up
    // the left edge. Nothing of the failed page is left.
    EXPECT_EQ(page.BlackIn(64, w - 160, 96, w - 64), 2 * rendertest::kMarkPixels);
    EXPECT_EQ(page.BlackCount(), 2 * rendertest::kMarkPixels);
    plat::SetVirtualClock(false);
    CloseJob();
  }
}

// A page reduced below 100 % is sent at the size of its paper less the
// inset (rounded up to 32 pixels), with the reduced raster in the corner at
// the sheet's leading edge: top left for a portrait page, bottom left for a
// landscape one.
TEST_F(PageTurns, AReducedPageIsSentAtItsPaperSizeWithTheRasterInItsCorner) {
  struct Case {
    SHORT scale;
    short orientation;
    INT32 rasterW, rasterH;  // the reduced surface, turned onto the paper
    bool bottom;
  } cases[] = {
      {50, DMORIENT_PORTRAIT, 1152, 1632, false},  // 2244 x 3260 printable, halved, up to 32
      {25, DMORIENT_PORTRAIT, 576, 832, false},
      {99, DMORIENT_PORTRAIT, 2240, 3232, false},
      {50, DMORIENT_LANDSCAPE, 1152, 1632, true},
  };
  // A6 is 2480 x 3496 pixels: less the inset of 236, up to 32: 2272 x 3264.
  const INT32 sentW = 2272, sentH = 3264;
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.scale << "% orientation " << c.orientation);
    SetUpMarked(u"ReducedPage" + plat::Utf16(std::to_string(++n)));
    DriverDevmode dm = rendertest::MakeA6Devmode();
    dm.dmPublic.dmOrientation = c.orientation;
    dm.dmPrivate.ScalePercent = c.scale;
    StartJob(dm);
    ASSERT_TRUE(h_.Fn<vxharness::PFN_DrvSurfaceCall>(INDEX_DrvStartPage)(h_.so));
    memset(Pdev()->pageBuffer, 0, Pdev()->pageBufferBytes);  // the whole surface black
    ASSERT_TRUE(h_.Fn<vxharness::PFN_DrvSurfaceCall>(INDEX_DrvSendPage)(h_.so));
    EXPECT_TRUE(h_.EndDoc());
    StartPageInfo start = rec_.Records<StartPageInfo>("CmdStartPage").at(0);
    EXPECT_EQ(start.rasterWidth, c.rasterW);
    EXPECT_EQ(start.rasterHeight, c.rasterH);
    EXPECT_EQ(start.sentWidth, sentW);
    EXPECT_EQ(start.sentHeight, sentH);
    rendertest::PrintedJob job = Printed();
    ASSERT_EQ(job.pages.size(), 1u);
    const rendertest::DecodedPage& page = job.pages[0];
    EXPECT_EQ(page.width, (unsigned)sentW);
    EXPECT_EQ(page.height, (unsigned)sentH);
    const unsigned top = c.bottom ? sentH - c.rasterH : 0;
    const size_t area = (size_t)c.rasterW * c.rasterH;
    EXPECT_EQ(page.BlackIn(0, top, c.rasterW, top + c.rasterH), area);
    EXPECT_EQ(page.BlackCount(), area);
    CloseJob();
  }
}

}  // namespace
