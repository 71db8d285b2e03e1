// Spooler calls of the installer: printer enumeration, the default printer
// and the print-processor folder.
#include <gtest/gtest.h>
#include <plat/machine.h>
#include <plat/spooler.h>
#include <winspool.h>
#include <winspool_setup.h>

#include <string>
#include <vector>

namespace {

std::u16string S(const WCHAR* s) { return s ? std::u16string(s) : std::u16string(); }

// Enumerates with the size query first; the records of the second call.
std::vector<PRINTER_INFO_2W> Enumerate(std::vector<BYTE>& buffer, DWORD flags = PRINTER_ENUM_LOCAL) {
  DWORD needed = 0, returned = 7;
  if (EnumPrintersW(flags, nullptr, 2, nullptr, 0, &needed, &returned)) {
    EXPECT_EQ(needed, 0u);
    EXPECT_EQ(returned, 0u);
    return {};
  }
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
  buffer.assign(needed, 0xCC);
  EXPECT_FALSE(EnumPrintersW(flags, nullptr, 2, buffer.data(), needed - 1, &needed, &returned));
  EXPECT_TRUE(EnumPrintersW(flags, nullptr, 2, buffer.data(), needed, &needed, &returned));
  auto* first = reinterpret_cast<PRINTER_INFO_2W*>(buffer.data());
  return std::vector<PRINTER_INFO_2W>(first, first + returned);
}

TEST(SpoolerSetup, EnumPrintersLevelTwoListsEveryPrinterInOrder) {
  std::vector<BYTE> buffer;
  EXPECT_TRUE(Enumerate(buffer).empty());  // no printer: success with nothing

  ASSERT_TRUE(plat::CreateTestPrinter(u"Office", u"VX ZX5531C4 Series", u"USB001"));
  ASSERT_TRUE(plat::CreateTestPrinter(u"Hall", u"Other Driver", u"VNET_10.0.0.9"));
  ASSERT_TRUE(plat::CreateTestPrinter(u"Office (Copy 1)", u"VX ZX5531C4 Series", u"USB002"));
  std::vector<PRINTER_INFO_2W> printers = Enumerate(buffer);
  ASSERT_EQ(printers.size(), 3u);
  const char16_t* names[] = {u"Office", u"Hall", u"Office (Copy 1)"};
  const char16_t* ports[] = {u"USB001", u"VNET_10.0.0.9", u"USB002"};
  for (size_t i = 0; i < printers.size(); ++i) {
    EXPECT_EQ(S(printers[i].pPrinterName), names[i]);
    EXPECT_EQ(S(printers[i].pPortName), ports[i]);
    EXPECT_EQ(S(printers[i].pPrintProcessor), u"WinPrint");
    EXPECT_TRUE(printers[i].Attributes & PRINTER_ATTRIBUTE_LOCAL);
    // Every string lies inside the caller's buffer, behind the records.
    auto at = reinterpret_cast<const BYTE*>(printers[i].pDriverName);
    EXPECT_GE(at, buffer.data() + 3 * sizeof(PRINTER_INFO_2W));
    EXPECT_LT(at, buffer.data() + buffer.size());
  }
  EXPECT_EQ(S(printers[1].pDriverName), u"Other Driver");

  // No connections on this machine; levels other than 2 and remote names are refused.
  EXPECT_TRUE(Enumerate(buffer, PRINTER_ENUM_CONNECTIONS).empty());
  DWORD needed = 0, returned = 0;
  EXPECT_FALSE(EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 4, nullptr, 0, &needed, &returned));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_LEVEL);
  WCHAR server[] = u"\\\\server";
  EXPECT_FALSE(EnumPrintersW(PRINTER_ENUM_NAME, server, 2, nullptr, 0, &needed, &returned));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_NAME);
}

TEST(SpoolerSetup, DefaultPrinterWithSizeQuery) {
  DWORD chars = 0;
  EXPECT_FALSE(GetDefaultPrinterW(nullptr, &chars));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(SetDefaultPrinterW(u""));  // nothing to choose from
  EXPECT_FALSE(SetDefaultPrinterW(u"Nobody"));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PRINTER_NAME);

  ASSERT_TRUE(plat::CreateTestPrinter(u"Office", u"VX ZX5531C4 Series", u"USB001"));
  ASSERT_TRUE(plat::CreateTestPrinter(u"Hall", u"VX ZX5531C4 Series", u"USB002"));
  // An empty name with no default makes the first printer the default.
  ASSERT_TRUE(SetDefaultPrinterW(nullptr));
  chars = 0;
  EXPECT_FALSE(GetDefaultPrinterW(nullptr, &chars));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(chars, 7u);
  std::u16string name(chars, u'?');
  DWORD small = chars - 1;
  EXPECT_FALSE(GetDefaultPrinterW(name.data(), &small));
  EXPECT_EQ(small, 7u);
  ASSERT_TRUE(GetDefaultPrinterW(name.data(), &chars));
  EXPECT_EQ(name, std::u16string(u"Office\0", 7));

  // The name is matched without regard to case and stored as the printer has it.
  plat::JournalClear();
  ASSERT_TRUE(SetDefaultPrinterW(u"HALL"));
  WCHAR buffer[64];
  chars = 64;
  ASSERT_TRUE(GetDefaultPrinterW(buffer, &chars));
  EXPECT_EQ(S(buffer), u"Hall");
  auto journal = plat::JournalEntries("spooler");
  ASSERT_FALSE(journal.empty());
  EXPECT_EQ(journal.back().text, "SetDefaultPrinter Hall");
  EXPECT_TRUE(SetDefaultPrinterW(u""));  // keeps the default there is
  chars = 64;
  ASSERT_TRUE(GetDefaultPrinterW(buffer, &chars));
  EXPECT_EQ(S(buffer), u"Hall");
}

// A deleted default printer is no one's default: the oldest printer left
// becomes the default, and with no printer left there is none. A printer
// that waits for its last job stays the default until it goes.
TEST(SpoolerSetup, DeletingTheDefaultPrinterMovesTheDefault) {
  auto Default = [] {
    WCHAR buffer[64] = {};
    DWORD chars = 64;
    return GetDefaultPrinterW(buffer, &chars) ? S(buffer) : std::u16string(u"(none)");
  };
  auto Delete = [](const char16_t* name) {
    PRINTER_DEFAULTSW access{nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE h = nullptr;
    std::u16string n = name;
    if (!OpenPrinterW(n.data(), &h, &access)) return false;
    BOOL deleted = DeletePrinter(h);
    ClosePrinter(h);
    return deleted != FALSE;
  };
  for (const char16_t* name : {u"Office", u"Hall", u"Lobby"})
    ASSERT_TRUE(plat::CreateTestPrinter(name, u"VX ZX5531C4 Series", u"LPT1:"));
  ASSERT_TRUE(SetDefaultPrinterW(u"Lobby"));
  ASSERT_TRUE(Delete(u"Hall"));
  EXPECT_EQ(Default(), u"Lobby") << "another printer's deletion leaves the default";
  ASSERT_TRUE(Delete(u"Lobby"));
  EXPECT_EQ(Default(), u"Office");

  ASSERT_TRUE(plat::CreateTestPrinter(u"Busy", u"VX ZX5531C4 Series", u"LPT2:"));
  ASSERT_TRUE(SetDefaultPrinterW(u"Busy"));
  plat::HoldPrintQueue(u"Busy", true);
  ASSERT_NE(plat::QueueTestJob(u"Busy", u"page", nullptr, 0), 0u);
  ASSERT_TRUE(Delete(u"Busy"));
  EXPECT_EQ(Default(), u"Busy") << "waiting for its job";
  plat::HoldPrintQueue(u"Busy", false);
  EXPECT_EQ(Default(), u"Office") << "once it went";

  ASSERT_TRUE(Delete(u"Office"));
  EXPECT_EQ(Default(), u"(none)");
  DWORD chars = 0;
  EXPECT_FALSE(GetDefaultPrinterW(nullptr, &chars));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
}

TEST(SpoolerSetup, PrintProcessorDirectoryByEnvironment) {
  struct {
    const char16_t* environment;
    const char16_t* folder;
  } cases[] = {// None named: that of the machine's own drivers.
               {nullptr, plat::NativeIs64() ? u"C:\\Windows\\System32\\spool\\prtprocs\\x64"
                                            : u"C:\\Windows\\System32\\spool\\prtprocs\\W32X86"},
               {u"Windows x64", u"C:\\Windows\\System32\\spool\\prtprocs\\x64"},
               {u"Windows NT x86", u"C:\\Windows\\System32\\spool\\prtprocs\\W32X86"}};
  for (const auto& c : cases) {
    std::u16string env = c.environment ? c.environment : u"";
    LPWSTR e = c.environment ? env.data() : nullptr;
    DWORD needed = 0;
    EXPECT_FALSE(GetPrintProcessorDirectoryW(nullptr, e, 1, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
    std::vector<WCHAR> dir(needed / sizeof(WCHAR));
    ASSERT_TRUE(GetPrintProcessorDirectoryW(nullptr, e, 1, reinterpret_cast<BYTE*>(dir.data()), needed, &needed));
    EXPECT_EQ(S(dir.data()), c.folder);
  }
  WCHAR arm[] = u"Windows ARM64";
  DWORD needed = 0;
  EXPECT_FALSE(GetPrintProcessorDirectoryW(nullptr, arm, 1, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_ENVIRONMENT);
}

}  // namespace
