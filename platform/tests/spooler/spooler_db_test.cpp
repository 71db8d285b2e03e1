// The spooler's storage as a process sees it while it keeps its database
// open between calls: a file that another program put in place of the
// database, and another machine root, are read as they now are.
#include <gtest/gtest.h>
#include <plat/machine.h>
#include <plat/spooler.h>
#include <winspool.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

bool PrinterExists(const char16_t* name) {
  HANDLE h = nullptr;
  std::u16string n = name;
  if (!OpenPrinterW(n.data(), &h, nullptr)) return false;
  ClosePrinter(h);
  return true;
}

TEST(SpoolerStorage, ADatabaseReplacedBehindTheProcessIsReadAsItNowIs) {
  const std::string db = plat::MachineRoot() + "/spooler.db", kept = plat::MachineRoot() + "/spooler.kept";
  ASSERT_TRUE(plat::CreateTestPrinter(u"First", u"VX Test Driver"));
  ASSERT_TRUE(PrinterExists(u"First"));
  fs::copy_file(db, kept);
  ASSERT_TRUE(plat::CreateTestPrinter(u"Second", u"VX Test Driver"));
  ASSERT_TRUE(PrinterExists(u"Second"));
  // Another program restores the earlier state by renaming a copy over it.
  fs::rename(kept, db);
  EXPECT_TRUE(PrinterExists(u"First"));
  EXPECT_FALSE(PrinterExists(u"Second"));
  EXPECT_TRUE(plat::CreateTestPrinter(u"Second", u"VX Test Driver"));
}

TEST(SpoolerStorage, AnotherMachineRootHasItsOwnPrinters) {
  const std::string first = plat::MachineRoot(), other = first + "-other";
  ASSERT_TRUE(plat::CreateTestPrinter(u"Here", u"VX Test Driver"));
  // The other root lies beside the test's own, which the test main removes:
  // this test removes it itself.
  fs::remove_all(other);
  fs::create_directories(other);
  plat::SetMachineRoot(other);
  const bool seenThere = PrinterExists(u"Here");
  const bool madeThere = plat::CreateTestPrinter(u"There", u"VX Test Driver");
  plat::SetMachineRoot(first);
  fs::remove_all(other);
  EXPECT_FALSE(seenThere);
  EXPECT_TRUE(madeThere);
  EXPECT_TRUE(PrinterExists(u"Here"));
  EXPECT_FALSE(PrinterExists(u"There"));
}

// A machine removed and made again under the same path is a new machine: its
// drives and system folders are there again and it has no printer.
TEST(SpoolerStorage, AMachineRemovedAndMadeAgainAtItsPathStartsFresh) {
  const std::string first = plat::MachineRoot(), other = first + "-again";
  for (int round = 0; round < 2; ++round) {
    fs::remove_all(other);
    plat::SetMachineRoot(other);
    HANDLE f = CreateFileW(u"C:\\Windows\\Temp\\note.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    const bool wrote = f != INVALID_HANDLE_VALUE;
    if (wrote) CloseHandle(f);
    const bool seen = PrinterExists(u"There");
    const bool made = plat::CreateTestPrinter(u"There", u"VX Test Driver");
    plat::SetMachineRoot(first);
    EXPECT_TRUE(wrote) << round;
    EXPECT_FALSE(seen) << round;
    EXPECT_TRUE(made) << round;
  }
  fs::remove_all(other);
}

}  // namespace
