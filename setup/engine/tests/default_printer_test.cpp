// Installed printers of the package and the new default printer.
#include <gtest/gtest.h>
#include <plat/machine.h>
#include <plat/spooler.h>
#include <winspool_setup.h>

#include <iterator>
#include <string>
#include <vector>

#include "config.h"
#include "install_page.h"
#include "package_fixture.h"

namespace {

std::u16string DefaultPrinter() {
  WCHAR name[260] = {};
  DWORD chars = 260;
  return GetDefaultPrinterW(name, &chars) ? std::u16string(name) : std::u16string();
}

// Removes every printer that an earlier test of this process left.
void RemoveAllPrinters() {
  DWORD needed = 0, count = 0;
  if (EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &count)) return;  // none
  ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  std::vector<BYTE> buf(needed);
  ASSERT_TRUE(EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, buf.data(), needed, &needed, &count));
  std::vector<std::u16string> names;
  for (DWORD i = 0; i < count; ++i) names.push_back(reinterpret_cast<PRINTER_INFO_2W*>(buf.data())[i].pPrinterName);
  for (std::u16string& name : names) {
    HANDLE h = nullptr;
    PRINTER_DEFAULTSW admin{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(name.data(), &h, &admin));
    EXPECT_TRUE(DeletePrinter(h));
    ClosePrinter(h);
  }
}

class PackagePrinters : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(setup_test::InstallFixturePackage("mfp").empty());
    RemoveAllPrinters();
  }
};

TEST_F(PackagePrinters, InstalledPrinterIsFoundByDriverAndPort) {
  WCHAR name[260] = u"untouched";
  EXPECT_EQ(FindInstalledPrinterName(name, u"VX ZX5531C7 Series", u"USB001"), 1);  // no printers at all
  EXPECT_EQ(std::u16string(name), u"untouched");
  EXPECT_FALSE(IsPackagePrinterInstalled());

  ASSERT_TRUE(plat::CreateTestPrinter(u"Other", u"Other Driver", u"USB001"));
  EXPECT_FALSE(IsPackagePrinterInstalled());
  // A driver name in another case is the spooler's same driver.
  ASSERT_TRUE(plat::CreateTestPrinter(u"Lower", u"vx zx5531c7 series", u"USB003"));
  EXPECT_TRUE(IsPackagePrinterInstalled());
  ASSERT_TRUE(plat::CreateTestPrinter(u"Front", u"VX ZX5531C7 Series", u"USB002"));
  ASSERT_TRUE(plat::CreateTestPrinter(u"Back", u"VX ZX5531C7 Series", u"USB001"));
  ASSERT_TRUE(plat::CreateTestPrinter(u"Back (Copy 1)", u"VX ZX5531C7 Series", u"USB001"));
  EXPECT_TRUE(IsPackagePrinterInstalled());

  struct {
    const char16_t* model;
    const char16_t* port;
    const char16_t* found;
  } cases[] = {{u"VX ZX5531C7 Series", u"USB001", u"Back"},  // the first with that driver and port
               {u"VX ZX5531C7 Series", u"USB002", u"Front"},
               {u"VX ZX5531C7 Series", u"USB003", u"Lower"},
               {u"VX ZX5531C7 Series", u"usb001", u"untouched"},  // ports compare exactly
               {u"VX ZX5531C4 Series", u"USB001", u"untouched"},  // no printer of that model
               {u"No Such Model", u"USB001", u"untouched"},
               {u"", u"", u"untouched"}};
  for (const auto& c : cases) {
    wcscpy_s(name, 260, u"untouched");
    EXPECT_EQ(FindInstalledPrinterName(name, c.model, c.port), 1);
    EXPECT_EQ(std::u16string(name), c.found) << plat::Utf8(c.model) << " " << plat::Utf8(c.port);
  }
}

TEST_F(PackagePrinters, NewDefaultPrinterByConnection) {
  ASSERT_TRUE(plat::CreateTestPrinter(u"Old Default", u"Other Driver", u"LPT1:"));
  ASSERT_TRUE(plat::CreateTestPrinter(u"VX ZX5531C7 Series", u"VX ZX5531C7 Series", u"USB001"));
  ASSERT_TRUE(plat::CreateTestPrinter(u"VX ZX5531C7 Series (Network)", u"VX ZX5531C7 Series", u"VNET_10.0.0.7"));
  const std::u16string longName(130, u'N');
  ASSERT_TRUE(plat::CreateTestPrinter(longName.substr(0, 127), u"VX ZX5531C7 Series", u"VNET_10.0.0.8"));

  struct Case {
    const char* what;
    int kind;
    int driverOnly;
    const char16_t* found;   // the USB search's first printer's port, nullptr for none
    const char16_t* port;    // the port the older install route made its printer on
    const char16_t* target;  // the first network target's printer name, nullptr for none
    const char16_t* expected;
  } cases[] = {
      // The one-click route writes no port of its own: the search's first
      // printer names it.
      {"USB printer on the searched port", kConnectionUsb, 0, u"USB001", u"", nullptr, u"VX ZX5531C7 Series"},
      {"USB printer on the older route's port", kConnectionUsb, 0, u"USB002", u"USB001", nullptr, u"VX ZX5531C7 Series"},
      {"USB printer without a search", kConnectionUsb, 0, nullptr, u"USB001", nullptr, u"VX ZX5531C7 Series"},
      {"driver only", kConnectionUsb, 1, u"USB001", u"USB001", nullptr, u"Old Default"},
      {"no printer on that port", kConnectionUsb, 0, u"USB004", u"", nullptr, u"Old Default"},
      {"no port at all", kConnectionUsb, 0, nullptr, u"", nullptr, u"Old Default"},
      {"network printer", kConnectionNetwork, 0, u"USB001", u"", u"VX ZX5531C7 Series (Network)",
       u"VX ZX5531C7 Series (Network)"},
      {"no network target", kConnectionNetwork, 0, nullptr, u"", nullptr, u"Old Default"},
      {"target not installed", kConnectionNetwork, 0, nullptr, u"", u"Never Added", u"Old Default"},
      // A name longer than 127 characters is not cut to another printer's.
      {"over-long name", kConnectionNetwork, 0, nullptr, u"", longName.c_str(), u"Old Default"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(SetDefaultPrinterW(u"Old Default"));
    CDlg_MainManage frame;
    frame.ConnectionKind = c.kind;
    frame.m_bNoPrinterInstall = c.driverOnly;
    wcscpy_s(frame.m_ModelKey, 260, u"VX ZX5531C7 Series");
    if (c.found) wcscpy_s(frame.m_UsbPrinters.emplace_back().portName, std::size(PrinterRecord{}.portName), c.found);
    wcscpy_s(frame.m_UsbPortName, 260, c.port);
    if (c.target) wcscpy_s(frame.m_NetInstallTargets.emplace_back().printerName, 256, c.target);
    CDlg_Install page(&frame);
    SetNewPrinterDefault(&page);
    EXPECT_EQ(DefaultPrinter(), c.expected) << c.what;
  }
}

}  // namespace
