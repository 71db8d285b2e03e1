#include "decoded_job.h"

namespace {

using namespace rendertest;

class Nup : public MarkedPages {
 protected:
  void EndAndClose() {
    CloseJob();
  }
};

// Each cell of the decoded sheet holds the page the order puts there.
TEST_F(Nup, PagesLandInTheirOrder) {
  struct Case {
    short nup;
    short pageOrder;  // the private field; page order code = field + 1
    short orientation;
    std::vector<int> cells;  // row after row, 0 for an empty cell
  };
  const Case cases[] = {
      {4, 2, DMORIENT_PORTRAIT, {1, 2, 3, 4}},
      {4, 3, DMORIENT_PORTRAIT, {1, 3, 2, 4}},
      {4, 4, DMORIENT_PORTRAIT, {2, 1, 4, 3}},
      {4, 5, DMORIENT_PORTRAIT, {3, 1, 4, 2}},
      {4, 2, DMORIENT_LANDSCAPE, {2, 4, 1, 3}},
      {4, 5, DMORIENT_LANDSCAPE, {1, 2, 3, 4}},
      // The two-page orders print all four pages in the first grid order.
      {4, 0, DMORIENT_PORTRAIT, {1, 2, 3, 4}},
      {9, 2, DMORIENT_PORTRAIT, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {9, 3, DMORIENT_PORTRAIT, {1, 4, 7, 2, 5, 8, 3, 6, 9}},
      {9, 4, DMORIENT_PORTRAIT, {3, 2, 1, 6, 5, 4, 9, 8, 7}},
      {9, 2, DMORIENT_LANDSCAPE, {3, 6, 9, 2, 5, 8, 1, 4, 7}},
      {2, 0, DMORIENT_PORTRAIT, {2, 1}},
      {2, 1, DMORIENT_PORTRAIT, {1, 2}},
      {2, 0, DMORIENT_LANDSCAPE, {1, 2}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "nup " << c.nup << " order " << c.pageOrder << " orientation " << c.orientation);
    SetUpMarked(u"NupOrder" + plat::Utf16(std::to_string(++n)));
    DriverDevmode dm = MakeA6Devmode();
    dm.dmPublic.dmOrientation = c.orientation;
    dm.dmPrivate.MultipleUp = c.nup;
    dm.dmPrivate.PageOrder = c.pageOrder;
    StartJob(dm);
    PrintMarkedPages(1, c.nup);
    EXPECT_TRUE(h_.EndDoc());
    PrintedJob job = Printed();
    ASSERT_EQ(job.pages.size(), 1u);
    const unsigned columns = c.nup == 9 ? 3 : c.nup == 4 ? 2 : 1;
    const unsigned rows = c.nup == 9 ? 3 : 2;
    EXPECT_EQ(job.pages[0].Cells(columns, rows), c.cells);
    CloseJob();
  }
}

TEST_F(Nup, NineUpOfTenPagesSendsTheSecondSheetAtTheEnd) {
  SetUpMarked(u"NineUpTen");
  DriverDevmode dm = MakeA6Devmode();
  dm.dmPrivate.MultipleUp = 9;
  dm.dmPrivate.PageOrder = 2;
  StartJob(dm);
  PrintMarkedPages(1, 8);
  EXPECT_EQ(rec_.Records<StartPageInfo>("CmdStartPage").size(), 0u);
  PrintMarkedPages(9, 9);
  EXPECT_EQ(rec_.Records<StartPageInfo>("CmdStartPage").size(), 1u);
  PrintMarkedPages(10, 10);
  EXPECT_EQ(rec_.Records<StartPageInfo>("CmdStartPage").size(), 1u);
  EXPECT_TRUE(h_.EndDoc());
  PrintedJob job = Printed();
  ASSERT_EQ(job.pages.size(), 2u);
  EXPECT_EQ(job.pages[0].Cells(3, 3), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(job.pages[1].Cells(3, 3), (std::vector<int>{10, 0, 0, 0, 0, 0, 0, 0, 0}));
}

// Two-up of A4 portrait: each page is turned counter-clockwise and centred
// in its half of the sheet; the first page takes the lower half.
TEST_F(Nup, TwoUpLayoutTurnsAndCentresEachPage) {
  SetUpMarked(u"TwoUpA4");
  DriverDevmode dm = MakeDevmode();
  dm.dmPrivate.MultipleUp = 2;
  dm.dmPrivate.PageOrder = 0;
  StartJob(dm);
  const PDEV* pdev = Pdev();
  EXPECT_EQ(pdev->nupLayout, 1);
  EXPECT_NEAR(pdev->scale, 69.8, 0.05);
  const INT32 w = pdev->printableWidth, h = pdev->printableHeight, S = pdev->workWidth, H = pdev->workHeight;
  // A black first page, a second page with one mark.
  ASSERT_TRUE(h_.Fn<vxharness::PFN_DrvSurfaceCall>(INDEX_DrvStartPage)(h_.so));
  memset(Pdev()->pageBuffer, 0, (size_t)w * h);
  ASSERT_TRUE(h_.Fn<vxharness::PFN_DrvSurfaceCall>(INDEX_DrvSendPage)(h_.so));
  ASSERT_TRUE(PrintMarked(1));
  EXPECT_TRUE(h_.EndDoc());
  PrintedJob job = Printed();
  ASSERT_EQ(job.pages.size(), 1u);
  const DecodedPage& sheet = job.pages[0];
  ASSERT_EQ(sheet.width, (unsigned)S);
  ASSERT_EQ(sheet.height, (unsigned)H);
  // The turned first page is h wide and w high, in the middle of the lower half.
  const unsigned x0 = (S - h) / 2, y0 = H / 2 + (H / 2 - w) / 2;
  EXPECT_EQ(sheet.BlackIn(x0, y0, x0 + h, y0 + w), (size_t)w * h);
  EXPECT_EQ(sheet.BlackIn(0, H / 2, S, H), (size_t)w * h);
  // The second page's mark, drawn near its top-left corner, lies near the
  // lower-left corner of the upper half after the turn.
  const unsigned upperTop = (H / 2 - w) / 2;
  EXPECT_EQ(sheet.BlackIn(x0 + 64, upperTop + w - 96, x0 + 96, upperTop + w - 64), kMarkPixels);
}

TEST_F(Nup, PageBorderFramesEveryStoredPage) {
  SetUpMarked(u"NupBorder");
  DriverDevmode dm = MakeA6Devmode();
  dm.dmPrivate.MultipleUp = 4;
  dm.dmPrivate.PageOrder = 2;
  dm.dmPrivate.PageBorder = 1;
  StartJob(dm);
  const INT32 w = Pdev()->printableWidth, h = Pdev()->printableHeight, S = Pdev()->workWidth, H = Pdev()->workHeight;
  PrintMarkedPages(0, 0);
  PrintMarkedPages(0, 0);
  EXPECT_TRUE(h_.EndDoc());
  PrintedJob job = Printed();
  ASSERT_EQ(job.pages.size(), 1u);
  const DecodedPage& sheet = job.pages[0];
  const unsigned left = (S - 2 * w) / 2, top = (H - 2 * h) / 2;
  const size_t frame = 10 * (size_t)(w - 16) + 10 * (size_t)(h - 26);
  for (unsigned slot = 0; slot < 2; ++slot) {
    const unsigned x = left + slot * w;
    EXPECT_EQ(sheet.BlackIn(x, top, x + w, top + h), frame) << slot;
    EXPECT_TRUE(sheet.Black(x + 8, top + 8));
    EXPECT_TRUE(sheet.Black(x + 12, top + 12));
    EXPECT_FALSE(sheet.Black(x + 7, top + 8));
    EXPECT_FALSE(sheet.Black(x + 13, top + 13));
  }
  EXPECT_EQ(sheet.BlackIn(0, top + h, S, H), 0u);
}

// Each poster band is a sheet of its own quarter of the enlarged page.
TEST_F(Nup, PosterTilesCarryTheirQuarters) {
  SetUpMarked(u"PosterTiles");
  DriverDevmode dm = MakeA6Devmode();
  dm.dmPrivate.MultipleUp = 22;
  StartJob(dm);
  const INT32 W = Pdev()->printableWidth, H = Pdev()->printableHeight;
  const INT32 bw = Pdev()->surfaceWidth, bh = Pdev()->surfaceHeight;
  // Quarter q of the enlarged page carries q + 1 marks near its corner.
  auto black = [&](INT32 x, INT32 y) {
    for (int q = 0; q < 4; ++q) {
      const INT32 qx = (q % 2) * (W / 2) + 64, qy = (q / 2) * (H / 2) + 64;
      if (y < qy || y >= qy + kMark || x < qx) continue;
      const INT32 m = (x - qx) / 64;
      if (m <= q && (x - qx) % 64 < kMark) return true;
    }
    return false;
  };
  POINTL origin{0, 0};
  ASSERT_TRUE(h_.Fn<vxharness::PFN_DrvBandCall>(INDEX_DrvStartBanding)(h_.so, &origin));
  std::vector<POINTL> origins;
  while (origin.x != -1 && origins.size() < 8) {
    origins.push_back(origin);
    BYTE* band = Pdev()->pageBuffer;
    for (INT32 y = 0; y < bh; ++y)
      for (INT32 x = 0; x < bw; ++x)
        if (black(origin.x + x, origin.y + y)) band[(size_t)y * bw + x] = 0;
    ASSERT_TRUE(h_.Fn<vxharness::PFN_DrvBandCall>(INDEX_DrvNextBand)(h_.so, &origin));
  }
  EXPECT_EQ(origins.size(), 4u);
  EXPECT_TRUE(h_.EndDoc());
  PrintedJob job = Printed();
  EXPECT_EQ(job.order, "D 1 2 3 4 E");
  for (const DecodedPage& tile : job.pages) EXPECT_EQ(tile.BlackIn(64, 64, 64 + 32, 64 + 32), kMarkPixels);
}

TEST_F(Nup, StoreFailuresFailThePageOrTheSheet) {
  SetUpMarked(u"NupStoreFails");
  DriverDevmode dm = MakeA6Devmode();
  dm.dmPrivate.MultipleUp = 4;
  dm.dmPrivate.PageOrder = 2;
  StartJob(dm);
  PrintMarkedPages(1, 1);
  // A store that takes no writes fails the page, which is not counted.
  HANDLE store = Pdev()->nupFile;
  HANDLE readOnly = CreateFileA(Pdev()->nupFileName, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(readOnly, INVALID_HANDLE_VALUE);
  Pdev()->nupFile = readOnly;
  EXPECT_FALSE(PrintMarked(2));
  Pdev()->nupFile = store;
  CloseHandle(readOnly);
  EXPECT_EQ(Pdev()->nupCount, 1u);
  PrintMarkedPages(2, 2);
  // A store that lost its pages fails the last sheet; the document still ends.
  LARGE_INTEGER zero;
  zero.QuadPart = 0;
  ASSERT_TRUE(SetFilePointerEx(store, zero, nullptr, FILE_BEGIN));
  ASSERT_TRUE(SetEndOfFile(store));
  EXPECT_FALSE(h_.EndDoc());
  EXPECT_EQ(Printed().order, "D E");
  EXPECT_TRUE(FilesIn(ShellFolder(CSIDL_TEMPLATES)).empty());
}

// A sheet whose sending fails leaves nothing of itself in the next sheet:
// not its pages, and not its negative.
TEST_F(Nup, AFailedSheetLeavesTheNextOneWhite) {
  for (short negative : {0, 1}) {
    SCOPED_TRACE(testing::Message() << "negative " << negative);
    SetUpMarked(u"NupFailedSheet" + plat::Utf16(std::to_string(negative)));
    DriverDevmode dm = MakeA6Devmode();
    dm.dmPrivate.MultipleUp = 4;
    dm.dmPrivate.PageOrder = 2;
    dm.dmPrivate.Negative = negative;
    StartJob(dm);
    PrintMarkedPages(1, 3);
    rec_.fail("CmdSendPage", 1);
    EXPECT_FALSE(PrintMarked(4));
    PrintMarkedPages(5, 5);
    EXPECT_TRUE(h_.EndDoc());
    PrintedJob job = Printed();
    ASSERT_EQ(job.pages.size(), 1u);
    const DecodedPage& sheet = job.pages[0];
    if (negative) {
      // Everything is toner but the five marks of page 5.
      EXPECT_EQ((size_t)sheet.width * sheet.height - sheet.BlackCount(), 5 * kMarkPixels);
    } else {
      EXPECT_EQ(sheet.Cells(2, 2), (std::vector<int>{5, 0, 0, 0}));
    }
    CloseJob();
  }
}

// Two-up on a custom paper wider than long (216 x 148 mm): the sheet is
// sent as the paper lies, whole, in both orientations. A black first page
// and a second page with one mark: every black pixel of both reaches the
// printer, page 1 in the half a reader turning the sheet upright reads first.
TEST_F(Nup, TwoUpOnAPaperWiderThanLongSendsTheWholeSheet) {
  for (short orientation : {DMORIENT_PORTRAIT, DMORIENT_LANDSCAPE}) {
    SCOPED_TRACE(testing::Message() << "orientation " << orientation);
    SetUpMarked(u"TwoUpWide" + plat::Utf16(std::to_string(orientation)));
    DriverDevmode dm = MakeDevmode();
    dm.dmPublic.dmPaperSize = 256;  // a size of the user's own
    dm.dmPublic.dmPaperWidth = 2160;
    dm.dmPublic.dmPaperLength = 1480;
    dm.dmPublic.dmOrientation = orientation;
    dm.dmPrivate.MultipleUp = 2;
    dm.dmPrivate.PageOrder = 0;
    StartJob(dm);
    const INT32 w = Pdev()->printableWidth, h = Pdev()->printableHeight;
    ASSERT_TRUE(h_.Fn<vxharness::PFN_DrvSurfaceCall>(INDEX_DrvStartPage)(h_.so));
    memset(Pdev()->pageBuffer, 0, (size_t)w * h);
    ASSERT_TRUE(h_.Fn<vxharness::PFN_DrvSurfaceCall>(INDEX_DrvSendPage)(h_.so));
    ASSERT_TRUE(PrintMarked(1));
    EXPECT_TRUE(h_.EndDoc());
    const auto starts = rec_.Records<StartPageInfo>("CmdStartPage");
    ASSERT_EQ(starts.size(), 1u);
    const StartPageInfo& start = starts[0];
    EXPECT_GT(start.paperWidth, start.paperHeight);
    EXPECT_GT(start.rasterWidth, start.rasterHeight);
    EXPECT_GT(start.sentWidth, start.sentHeight);
    PrintedJob job = Printed();
    ASSERT_EQ(job.pages.size(), 1u);
    const DecodedPage& sheet = job.pages[0];
    EXPECT_EQ(sheet.width, start.sentWidth);
    EXPECT_EQ(sheet.height, start.sentHeight);
    EXPECT_EQ(sheet.BlackCount(), (size_t)w * h + kMarkPixels);
    // Portrait pages lie turned clockwise, page 1 on the right; landscape
    // pages lie upright, page 1 on the left.
    const unsigned half = sheet.width / 2;
    const size_t left = sheet.BlackIn(0, 0, half, sheet.height), right = sheet.BlackIn(half, 0, sheet.width, sheet.height);
    if (orientation == DMORIENT_PORTRAIT) {
      EXPECT_EQ(right, (size_t)w * h);
      EXPECT_EQ(left, kMarkPixels);
    } else {
      EXPECT_EQ(left, (size_t)w * h);
      EXPECT_EQ(right, kMarkPixels);
    }
    CloseJob();
  }
}

// Slots larger than the sheet are cut at its edges: the sheet holds, byte for
// byte, the top-left part of the slot its layout puts first, and not a byte
// around the sheet changes.
TEST(NupCompose, CompositionStaysInsideTheSheet) {
  struct Case {
    SHORT nup;
    INT32 pageOrder;
    DWORD topLeftSlot;  // two-up in order 1 puts the second page on top
  } cases[] = {{2, 1, 1}, {4, 3, 0}, {9, 3, 0}};
  constexpr BYTE kGuard = 0xFE;  // no slot pixel has this value
  // Slot i's pixel at (x, y): a value of its own for every slot and place.
  auto pixel = [](DWORD slot, INT32 x, INT32 y) { return (BYTE)(slot * 25 + (y * 7 + x) % 23); };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nup);
    const INT32 S = 64, H = 32, guard = 4096;
    std::vector<BYTE> memory((size_t)guard + (size_t)S * H + guard, kGuard);
    BYTE* sheet = memory.data() + guard;
    std::fill(sheet, sheet + (size_t)S * H, 255);
    PDEV pdev;
    memset(&pdev, 0, sizeof(pdev));
    pdev.nup = c.nup;
    pdev.pageOrder = c.pageOrder;
    pdev.workBuffer = sheet;
    pdev.workBufferBytes = (DWORD)((size_t)S * H);
    pdev.workWidth = S;
    pdev.workHeight = H;
    ASSERT_TRUE(CreateJobFile("pn", pdev.nupFileName, &pdev.nupFile));
    const INT32 rowBytes = S + 16, rows = H + 8;
    std::vector<BYTE> page((size_t)rowBytes * rows);
    for (DWORD i = 0; i < (DWORD)c.nup; ++i) {
      for (INT32 y = 0; y < rows; ++y)
        for (INT32 x = 0; x < rowBytes; ++x) page[(size_t)y * rowBytes + x] = pixel(i, x, y);
      ASSERT_TRUE(WriteJobFileAt(pdev.nupFile, (ULONGLONG)i * page.size(), page.data(), (DWORD)page.size()));
      pdev.nupSlots[i] = NupSlot{rowBytes, rows, (INT32)page.size(), (INT32)(i * page.size()), DMORIENT_PORTRAIT};
    }
    pdev.nupCount = (DWORD)c.nup;
    EXPECT_TRUE(ComposeNupSheet(&pdev));
    for (INT32 y = 0; y < H; ++y)
      for (INT32 x = 0; x < S; ++x) ASSERT_EQ(sheet[(size_t)y * S + x], pixel(c.topLeftSlot, x, y)) << x << "," << y;
    EXPECT_EQ(std::count(memory.begin(), memory.begin() + guard, kGuard), guard);
    EXPECT_EQ(std::count(memory.end() - guard, memory.end(), kGuard), guard);
    CloseJobFile(&pdev.nupFile, pdev.nupFileName);
  }
}

// The N-up store and its pages move to the new PDEV.
TEST_F(Nup, ResetPdevHandsOverTheStore) {
  struct Case {
    const char* what;
    short nupBefore, nupAfter;
    const char* order;
    std::vector<int> firstSheet;  // cells of the first sheet, 2 x 2
  };
  const Case cases[] = {
      {"four-up stays", 4, 4, "D 10 E", {1, 2, 3, 4}},
      // The part-filled sheet is sent at the hand-over.
      {"four-up ends", 4, 1, "D 3 3 4 E", {1, 2, 0, 0}},
      // A store is made for the new PDEV.
      {"four-up starts", 1, 4, "D 1 2 E", {}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUpMarked(u"ResetNup" + plat::Utf16(std::to_string(++n)));
    DriverDevmode dm = MakeA6Devmode();
    dm.dmPrivate.MultipleUp = c.nupBefore;
    dm.dmPrivate.PageOrder = 2;
    StartJob(dm);
    PrintMarkedPages(1, c.nupBefore == 1 ? 1 : 2);
    DriverDevmode after = MakeA6Devmode();
    after.dmPrivate.MultipleUp = c.nupAfter;
    after.dmPrivate.PageOrder = 2;
    ResetTo(after);
    PrintMarkedPages(c.nupBefore == 1 ? 2 : 3, c.nupBefore == 1 ? 2 : 4);
    EXPECT_TRUE(h_.EndDoc());
    PrintedJob job = Printed();
    EXPECT_EQ(job.order, c.order);
    if (!c.firstSheet.empty() && !job.pages.empty()) {
      EXPECT_EQ(job.pages[0].Cells(2, 2), c.firstSheet);
    }
    EXPECT_TRUE(FilesIn(ShellFolder(CSIDL_TEMPLATES)).empty());
    CloseJob();
  }
}

}  // namespace
