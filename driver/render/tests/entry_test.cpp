/*
 * Loads the built driver as the spooler would and checks what its exported entry points and
 * function table report. The table is compared entry by entry, so a reordered, added or dropped
 * hook fails here. The enable and query exports are then called with bad arguments as well as good
 * ones.
 */
#include "render_fixture.h"

namespace {

using vxharness::PrintHarness;

TEST(Entry, EnableTableInTheSpoolersOrder) {
  PrintHarness h;
  ASSERT_TRUE(h.SetUpPrinter(u"EntryPrinter", u"VX ZX5531B7 Series", VX_RENDER_DLL, "", ""));
  ASSERT_TRUE(h.LoadDriver());
  EXPECT_EQ(h.enableData.iDriverVersion, 0x20000u);
  ASSERT_EQ(h.enableData.c, 31u);
  const ULONG order[31] = {8,  0,  7,  1,  2,  3,  4,  31, 14, 16, 15, 12, 13, 18, 20, 19,
                           70, 71, 68, 74, 17, 37, 23, 32, 33, 35, 34, 57, 58, 75, 24};
  for (int i = 0; i < 31; ++i) {
    EXPECT_EQ(h.enableData.pdrvfn[i].iFunc, order[i]) << "entry " << i;
    EXPECT_NE(h.enableData.pdrvfn[i].pfn, nullptr);
  }
  auto enable = reinterpret_cast<vxharness::PFN_DrvEnableDriver>(GetProcAddress(h.module, "DrvEnableDriver"));
  DRVENABLEDATA ded{};
  EXPECT_FALSE(enable(0x1FFFF, sizeof(ded), &ded));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_BAD_DRIVER_LEVEL);
  // 16 bytes hold the two 32-bit fields and the 64-bit pointer of the structure, so 15 is the
  // largest size refused.
  EXPECT_FALSE(enable(0x20000, 15, &ded));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
  EXPECT_TRUE(enable(0x20000, 16, &ded));

  auto query = reinterpret_cast<vxharness::PFN_DrvQueryDriverInfo>(GetProcAddress(h.module, "DrvQueryDriverInfo"));
  ASSERT_NE(query, nullptr);
  DWORD value = 0, needed = 0;
  EXPECT_TRUE(query(DRVQUERY_USERMODE, &value, 4, &needed));
  EXPECT_EQ(value, 1u);
  EXPECT_EQ(needed, 4u);
  EXPECT_FALSE(query(DRVQUERY_USERMODE, &value, 3, &needed));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
  EXPECT_FALSE(query(2, &value, 4, &needed));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);

  // The constant answers.
  auto dither = h.Fn<ULONG(WINAPI*)(DHPDEV, ULONG, ULONG, ULONG*)>(INDEX_DrvDitherColor);
  // The null PDEV shows that these answers depend on no job state.
  EXPECT_EQ(dither(nullptr, 0, 0, nullptr), 2u);
  auto glyph = h.Fn<ULONG(WINAPI*)(DHPDEV, FONTOBJ*)>(INDEX_DrvGetGlyphMode);
  EXPECT_EQ(glyph(nullptr, nullptr), 1u);
}

}  // namespace
