// Printer DCs: CreateDCW("WINSPOOL") for a printer of the spooler, whose
// device caps follow the devmode it is made with.
#include <gtest/gtest.h>
#include <plat/spooler.h>
#include <windows.h>
#include <winspool.h>

#include <cstring>

namespace {

// Opens DCs on a test printer with different paper settings and compares their reported sizes with
// fixed figures, then checks which names give no DC. The helper zeroes the devmode and flags only
// paper and orientation in dmFields, so no other field counts as set. A devmode goes into
// CreateDCW and its effect is read back through GetDeviceCaps.
DEVMODEW Devmode(SHORT paper, SHORT orientation) {
  DEVMODEW dm;
  memset(&dm, 0, sizeof dm);
  dm.dmSize = sizeof dm;
  dm.dmFields = DM_PAPERSIZE | DM_ORIENTATION;
  dm.dmPaperSize = paper;
  dm.dmOrientation = orientation;
  return dm;
}

TEST(GdiPrinterDc, CapsFollowTheDevmodesPaper) {
  ASSERT_TRUE(plat::CreateTestPrinter(u"Laser", u"VX ZX5531B7 Series"));
  const struct {
    SHORT paper, orientation;
    int horzRes, vertRes, horzSize, vertSize;
  } cases[] = {
      {DMPAPER_A4, DMORIENT_PORTRAIT, 4960, 7015, 210, 297},
      {DMPAPER_A4, DMORIENT_LANDSCAPE, 7015, 4960, 297, 210},
      {DMPAPER_LETTER, DMORIENT_PORTRAIT, 5100, 6600, 215, 279},
      {5, DMORIENT_PORTRAIT, 5100, 8400, 215, 355},  // Legal
  };
  for (const auto& c : cases) {
    DEVMODEW dm = Devmode(c.paper, c.orientation);
    HDC dc = CreateDCW(u"WINSPOOL", u"Laser", nullptr, &dm);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(GetDeviceCaps(dc, TECHNOLOGY), DT_RASPRINTER);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 600);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 600);
    // Pixels are the paper size at 600 dpi, cut to whole numbers: A4 is 210 mm wide, and 210 /
    // 25.4 * 600 = 4960.6 gives 4960. Landscape swaps the two sides.
    EXPECT_EQ(GetDeviceCaps(dc, HORZRES), c.horzRes) << c.paper;
    EXPECT_EQ(GetDeviceCaps(dc, VERTRES), c.vertRes) << c.paper;
    // Millimetres are cut as well: Letter is 215.9 mm wide and reports 215.
    EXPECT_EQ(GetDeviceCaps(dc, HORZSIZE), c.horzSize) << c.paper;
    EXPECT_EQ(GetDeviceCaps(dc, VERTSIZE), c.vertSize) << c.paper;
    // Fonts measure on it as on any DC.
    HFONT font = CreateFontW(-600, 0, 0, 0, 0, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, u"Arial");
    HGDIOBJ old = SelectObject(dc, font);
    TEXTMETRICW tm;
    ASSERT_TRUE(GetTextMetricsW(dc, &tm));
    // A negative height asks for 600 units without internal leading, while tmHeight includes it
    // and so comes out larger.
    EXPECT_GT(tm.tmHeight, 600);
    // The font has to leave the DC before it is deleted.
    SelectObject(dc, old);
    DeleteObject(font);
    EXPECT_TRUE(DeleteDC(dc));
  }
  // Without a devmode the printer's own settings hold (A4 portrait here).
  HDC dc = CreateDCW(u"winspool", u"Laser", nullptr, nullptr);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(GetDeviceCaps(dc, HORZSIZE), 210);
  DeleteDC(dc);
}

TEST(GdiPrinterDc, NoDcForAnUnknownPrinterOrDriver) {
  DEVMODEW dm = Devmode(DMPAPER_A4, DMORIENT_PORTRAIT);
  // Clears any earlier error, so the code checked below comes from this CreateDCW.
  SetLastError(0);
  EXPECT_EQ(CreateDCW(u"WINSPOOL", u"Nowhere", nullptr, &dm), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PRINTER_NAME));
  EXPECT_EQ(CreateDCW(u"WINSPOOL", nullptr, nullptr, &dm), nullptr);
  EXPECT_EQ(CreateDCW(u"PLOTTER", u"Nowhere", nullptr, nullptr), nullptr);
  // The display still answers as before.
  HDC display = CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr);
  ASSERT_NE(display, nullptr);
  EXPECT_EQ(GetDeviceCaps(display, TECHNOLOGY), DT_RASDISPLAY);
  DeleteDC(display);
}

}  // namespace
