/*
 * Checks helper functions directly, with no printer set up: how a driver path gives its stem, how
 * a printer name picks the command module, and how the job settings of a PDEV decide spooling.
 */
#include "render_fixture.h"

namespace {

std::u16string Stem(const WCHAR* path) {
  WCHAR out[MAX_PATH];
  StemFromDriverPath(path, out);
  return out;
}

TEST(CommandModule, StemAndModuleName) {
  EXPECT_EQ(Stem(u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\ZX5531B7dr.dll"), u"ZX5531B7dr");
  EXPECT_EQ(Stem(u"C:/x/ZX5531B7dr.v2.dll"), u"ZX5531B7dr.v2");
  // Without a folder separator there is no stem, and the same goes for a path without an
  // extension.
  EXPECT_EQ(Stem(u"ZX5531B7dr.dll"), u"");
  EXPECT_EQ(Stem(u"C:\\x\\NoExtension"), u"");
  EXPECT_EQ(std::u16string(CommandModuleName(u"VX ZX5531B7 Series")), u"jobcmd_c.dll");
  EXPECT_EQ(std::u16string(CommandModuleName(u"VX ZX5531C7 Series")), u"jobcmd_c.dll");
  EXPECT_EQ(std::u16string(CommandModuleName(u"vx zx5531b7 series")), u"jobcmd_m.dll");
  EXPECT_EQ(std::u16string(CommandModuleName(u"Other Laser")), u"jobcmd_m.dll");
}

TEST(CommandModule, SpoolFlags) {
  struct Case {
    INT32 collate;
    WORD copies;
    INT32 reverse;
    BYTE duplex;
    bool spool, also;
  };
  // Three collated copies spool and also print; with reverse order added, the job still spools but
  // no longer prints alongside.
  const Case cases[] = {
      {1, 3, 0, 0, true, true}, {1, 3, 1, 0, true, false}, {1, 1, 0, 0, false, false},
      {0, 3, 0, 0, false, false}, {0, 1, 0, 2, true, false}, {0, 1, 1, 0, true, false},
  };
  for (const auto& c : cases) {
    PDEV* pdev = new PDEV();
    pdev->collate = c.collate;
    pdev->copies = c.copies;
    pdev->reverseOrder = c.reverse;
    pdev->duplexMode = c.duplex;
    EXPECT_EQ(JobSpools(pdev), c.spool);
    EXPECT_EQ(JobAlsoToPrinter(pdev), c.also);
    delete pdev;
  }
}

}  // namespace
