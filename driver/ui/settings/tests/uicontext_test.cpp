/*
 * Checks how DriverUiContext objects are built, copied and freed against test printers, system
 * settings and resource modules, and tests the message formatter and some small helpers. The
 * fixture writes one module per language whose string 202 names that language; CreateUiContext
 * loads it into FavoriteName, so a test reads there which module was chosen. A build also leaves
 * the driver name and a context copy in process-wide state. The modules and the printer last for
 * the whole suite, so a test that changes them has to put them back.
 */
#include "uicontext.h"

#include <gtest/gtest.h>
#include <plat/machine.h>
#include <plat/process.h>
#include <plat/spooler.h>
#include <winspool_data.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "devmode_std.h"
#include "languages.h"
#include "printer_data.h"
#include "res_module.h"
#include "ui_strings.h"
#include "ui_entry_fixture.h"

namespace {

// A language module of our resource format whose strings name its language.
void WriteModule(const std::string& fileName, const std::string& strings) {
  std::string text = "LANGUAGE 0x0409\nSTRINGTABLE {\n" + strings + "}\n";
  std::vector<BYTE> bytes;
  std::string error;
  ASSERT_TRUE(plat::res::CompileModuleText(text, ".", &bytes, &error)) << error;
  std::ofstream out(plat::PrinterDriverVersionFolder() + "/" + fileName, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), (std::streamsize)bytes.size());
}

void RemoveModule(const std::string& fileName) {
  std::remove((plat::PrinterDriverVersionFolder() + "/" + fileName).c_str());
}

using uitestfix::SetLanguageSetting;

using uitestfix::kDriver;
using uitestfix::ProgramFolder;

class UiContextTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    for (const char* code : {"enus", "de", "he", "zhcn", "pt", "ar"})
      WriteModule(std::string("ZX5531B7") + code + ".dll",
                  std::string("202 \"fav-") + code + "\"\n146 \"none-" + code + "\"\n108 \"Letter 8,5\"\n");
    WriteModule("ZX5531B7ResBmp.dll", "1 \"bitmaps\"\n");
    plat::CreateTestPrinter(u"VX Printer", kDriver);
  }
  void SetUp() override {
    uitestfix::ForgetProcessUiState();
    // Any image but printfilterpipelinesvc.exe lets CreateUiContext merge the printer's stored
    // devmode; one test switches the image, so it is set anew each time.
    plat::SetProgramImagePath(ProgramFolder() + u"spoolsv.exe");
    plat::SetMachineSetting("SystemLocale", "0409");
    SetLanguageSetting(kDriver, nullptr);
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"VX Printer"), &printer_, nullptr));
  }
  void TearDown() override {
    ClosePrinter(printer_);
    uitestfix::ForgetProcessUiState();
  }

  // The name lies inside the context, so it is copied before the context is freed. A failed build
  // gives a text that matches no expected favorite.
  std::u16string FavoriteOfNewContext() {
    DriverUiContext* c = CreateUiContext(printer_, nullptr);
    if (!c) return u"<none>";
    std::u16string name = c->workingDevmode.dmPrivate.FavoriteName;
    FreeUiContext(c);
    return name;
  }
  HANDLE printer_ = nullptr;
};

TEST_F(UiContextTest, BuildsInOrderWithDefaultsAndResources) {
  DriverUiContext* c = CreateUiContext(printer_, nullptr);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(std::u16string(c->driverName), kDriver);
  EXPECT_EQ(std::u16string(c->workingDevmode.dmPublic.dmDeviceName), kDriver);
  EXPECT_EQ(c->devmode, &c->workingDevmode);
  EXPECT_EQ(c->privatePart, &c->workingDevmode.dmPrivate);
  EXPECT_EQ(std::u16string(c->workingDevmode.dmPrivate.FavoriteName), u"fav-enus");
  EXPECT_NE(c->LanguageModule, nullptr);
  EXPECT_NE(c->BitmapModule, nullptr);
  EXPECT_NE(c->BitmapModule, c->LanguageModule);
  EXPECT_EQ(c->networkPrinter, 0u);
  EXPECT_EQ(c->ActivePage, 0u);
  INT32 copies = 0;
  EXPECT_EQ(GetPrivateField(c, "MultipleUp", &copies, 4), (HRESULT)0x8007007A);
  WCHAR processDriver[kProcessDriverNameChars];
  GetProcessDriverName(processDriver, ARRAYSIZE(processDriver));
  EXPECT_EQ(std::u16string(processDriver), kDriver);
  auto copy = std::make_unique<DriverUiContext>();
  ASSERT_TRUE(CopyProcessUiContext(copy.get()));
  // A plain copy would still point into the process's copy, so CopyProcessUiContext aims the
  // pointers again.
  EXPECT_EQ(copy->devmode, &copy->workingDevmode);
  // The process's copy is taken in InitUiContextTables, before any devmode is merged, so it holds
  // the defaults.
  EXPECT_EQ(copy->workingDevmode.dmPublic.dmCopies, 1);
  FreeUiContext(c);
}

TEST_F(UiContextTest, LanguageChoice) {
  struct Case {
    const WCHAR* setting;
    const char* systemLocale;
    const char16_t* favorite;
  };
  // A matching setting beats the locale: Hebrew with 0409 gives fav-he. Names are matched by case,
  // and one that matches nothing ends at English without asking the locale: german with 0407 gives
  // fav-enus. With a null setting the locale decides.
  const Case cases[] = {
      {u"German", "0409", u"fav-de"},   {u"german", "0407", u"fav-enus"}, {nullptr, "0C04", u"fav-zhcn"},
      {nullptr, "1004", u"fav-zhcn"},   {nullptr, "1007", u"fav-de"},     {nullptr, "0816", u"fav-pt"},
      {nullptr, "0422", u"fav-enus"},   {nullptr, "0415", u"fav-enus"},   {u"Hebrew", "0409", u"fav-he"},
  };
  for (const Case& c : cases) {
    SetLanguageSetting(kDriver, c.setting);
    plat::SetMachineSetting("SystemLocale", c.systemLocale);
    EXPECT_EQ(FavoriteOfNewContext(), c.favorite) << c.systemLocale;
  }
  WCHAR name[kLanguageNameChars];
  // The setting is still Hebrew from the last row, so this name comes from the locale alone.
  plat::SetMachineSetting("SystemLocale", "0404");
  LanguageNameFromSystem(name, ARRAYSIZE(name));
  EXPECT_EQ(std::u16string(name), u"Traditional_Chinese");
  SetLanguageSetting(kDriver, u"Arabic");
  WCHAR help[64];
  HelpFileForLanguage(help, ARRAYSIZE(help));
  EXPECT_EQ(std::u16string(help), u"\\3\\ZX5531B7ar.chm");
  // An unknown name gets the English DLL, unlike a known language whose DLL is absent, which fails
  // the build in MissingResourceDllsFailTheBuild.
  SetLanguageSetting(kDriver, u"Klingon");
  ResourceDllNameForLanguage(name, ARRAYSIZE(name));
  EXPECT_EQ(std::u16string(name), u"ZX5531B7enus.dll");
}

// A right-to-left language module also serves as the bitmap module, so both fields hold one handle
// and FreeUiContext must release it once. IsRightToLeftUi follows the context built last.
TEST_F(UiContextTest, RightToLeftFollowsEachContext) {
  SetLanguageSetting(kDriver, u"Hebrew");
  DriverUiContext* he = CreateUiContext(printer_, nullptr);
  ASSERT_NE(he, nullptr);
  EXPECT_EQ(he->BitmapModule, he->LanguageModule);
  EXPECT_TRUE(IsRightToLeftUi());
  FreeUiContext(he);
  SetLanguageSetting(kDriver, u"English");
  DriverUiContext* en = CreateUiContext(printer_, nullptr);
  ASSERT_NE(en, nullptr);
  EXPECT_NE(en->BitmapModule, en->LanguageModule);
  EXPECT_FALSE(IsRightToLeftUi());
  FreeUiContext(en);
}

TEST_F(UiContextTest, MissingResourceDllsFailTheBuild) {
  SetLanguageSetting(kDriver, u"Russian");  // no ZX5531B7ru.dll
  EXPECT_EQ(CreateUiContext(printer_, nullptr), nullptr);
  SetLanguageSetting(kDriver, nullptr);
  RemoveModule("ZX5531B7ResBmp.dll");
  EXPECT_EQ(CreateUiContext(printer_, nullptr), nullptr);
  SetLanguageSetting(kDriver, u"Arabic");  // right to left: no bitmap DLL needed
  DriverUiContext* ar = CreateUiContext(printer_, nullptr);
  EXPECT_NE(ar, nullptr);
  FreeUiContext(ar);
  WriteModule("ZX5531B7ResBmp.dll", "1 \"bitmaps\"\n");
  // Without a printer there is no information block to take the driver name from, and the build
  // stops before any DLL is loaded.
  EXPECT_EQ(CreateUiContext(nullptr, nullptr), nullptr);
}

// The driver name must be shorter than kDriverNameChars so that its terminator fits: 259
// characters build a context, 260 are refused.
TEST_F(UiContextTest, DriverNamesOf259And260Characters) {
  for (size_t n : {259u, 260u}) {
    std::u16string driver(n, u'd');
    std::u16string printerName = n == 259 ? u"Long A" : u"Long B";
    ASSERT_TRUE(plat::CreateTestPrinter(printerName, driver));
    HANDLE h = nullptr;
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(printerName.c_str()), &h, nullptr));
    DriverUiContext* c = CreateUiContext(h, nullptr);
    EXPECT_EQ(c != nullptr, n == 259);
    if (c) {
      EXPECT_EQ(lstrlenW(c->driverName), 259);
      WCHAR processDriver[kProcessDriverNameChars];
      GetProcessDriverName(processDriver, ARRAYSIZE(processDriver));
      // The process-wide copy of the name is shorter: it is cut to kProcessDriverNameChars - 1,
      // here 255 of the 259 characters.
      EXPECT_EQ(lstrlenW(processDriver), 255);
    }
    FreeUiContext(c);
    ClosePrinter(h);
  }
}

// Settings are laid over each other in the order defaults, printer's devmode, caller's devmode.
// Copies trace it: 1 by default, 5 from the printer, 2 once the caller asks for 2. Paper code 300
// marks the printer's private part.
TEST_F(UiContextTest, PrinterAndCallerDevmodesAreMerged) {
  auto stored = std::make_unique<DriverDevmode>();
  ASSERT_TRUE(InitDefaultDevmode(stored.get(), u"Stored"));
  stored->dmPublic.dmCopies = 5;
  stored->dmPrivate.CustomPaperSize[0].PaperCode = 300;
  lstrcpyW(stored->dmPrivate.CustomPaperSize[0].Name, u"Mine");
  ASSERT_TRUE(plat::SetPrinterDevmode(u"VX Printer", stored.get(), sizeof(DriverDevmode)));
  DEVMODEW caller;
  InitStandardDevmode(&caller, u"App");
  caller.dmDriverExtra = 0;  // a standard devmode alone
  caller.dmCollate = 1;
  caller.dmCopies = 5;

  DriverUiContext* c = CreateUiContext(printer_, nullptr);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->workingDevmode.dmPublic.dmCopies, 5);
  // The custom sizes of the printer's private part survive the build.
  EXPECT_EQ(c->workingDevmode.dmPrivate.CustomPaperSize[0].PaperCode, 300);
  EXPECT_EQ(std::u16string(c->workingDevmode.dmPrivate.CustomPaperSize[0].Name), u"Mine");
  FreeUiContext(c);

  // The caller's devmode is merged after the printer's: its settings win.
  caller.dmCopies = 2;
  c = CreateUiContext(printer_, &caller);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->workingDevmode.dmPublic.dmCopies, 2);
  EXPECT_EQ(c->workingDevmode.dmPrivate.CustomPaperSize[0].PaperCode, 300);
  FreeUiContext(c);

  // In this process CreateUiContext skips the printer's devmode; IsCallerProcess compares the file
  // name without regard to case.
  plat::SetProgramImagePath(ProgramFolder() + u"PrintFilterPipelineSvc.exe");
  EXPECT_TRUE(IsCallerProcess(u"printfilterpipelinesvc.exe"));
  c = CreateUiContext(printer_, &caller);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->workingDevmode.dmPublic.dmCopies, 2);   // the caller's
  EXPECT_EQ(c->workingDevmode.dmPublic.dmCollate, 1);  // the caller's
  EXPECT_EQ(c->workingDevmode.dmPrivate.CustomPaperSize[0].PaperCode, 0);  // the printer's part was not taken
  FreeUiContext(c);

  // A stored devmode shorter than its header claims is read only as far as it goes.
  ASSERT_TRUE(plat::SetPrinterDevmode(u"VX Printer", stored.get(), 230));
  // Back to an image that reads the printer's devmode. The 230 stored bytes hold an incomplete
  // private part, so PrinterDevmodeCopy takes the standard part alone: copies stay 5, but paper
  // code 300 is gone.
  plat::SetProgramImagePath(ProgramFolder() + u"spoolsv.exe");
  c = CreateUiContext(printer_, nullptr);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->workingDevmode.dmPublic.dmCopies, 5);
  EXPECT_EQ(c->workingDevmode.dmPrivate.CustomPaperSize[0].PaperCode, 0);
  FreeUiContext(c);
  ASSERT_TRUE(plat::SetPrinterDevmode(u"VX Printer", stored.get(), 0));
}

// The process's language module is chosen at its first call, and by two
// threads at once; both get the one module of the process.
TEST_F(UiContextTest, ProcessLanguageModuleFirstCallsDoNotHang) {
  DriverUiContext* c = CreateUiContext(printer_, nullptr);  // names the process's driver
  ASSERT_NE(c, nullptr);
  FreeUiContext(c);
  // This drops the module and the context copy but keeps the driver name, which the choice of a
  // language needs.
  ReleaseProcessUiState();
  EXPECT_NE(ProcessLanguageModule(), nullptr);
  ReleaseProcessUiState();
  HMODULE seen[2] = {};
  // Both threads may find no module and load one each; the first to store its handle wins and the
  // other frees its own.
  std::thread a([&] { seen[0] = ProcessLanguageModule(); });
  std::thread b([&] { seen[1] = ProcessLanguageModule(); });
  a.join();
  b.join();
  EXPECT_NE(seen[0], nullptr);
  EXPECT_EQ(seen[0], seen[1]);
  EXPECT_EQ(ProcessLanguageModule(), seen[0]);
  WCHAR text[32] = {};
  EXPECT_GT(LoadStringW(seen[0], 202, text, 32), 0);
  EXPECT_EQ(std::u16string(text), u"fav-enus");
}

// Two UI contexts built at once (two property sheets of one process) each
// get the whole defaults, the built-in watermark's name among them.
TEST_F(UiContextTest, ContextsBuiltOnTwoThreadsAtOnce) {
  std::u16string watermark[2], favorite[2];
  // Each thread has its own printer handle and writes only to its own array slot, so the strings
  // need no lock. A failed open leaves them empty.
  auto build = [&](int i) {
    HANDLE printer = nullptr;
    if (!OpenPrinterW(const_cast<LPWSTR>(u"VX Printer"), &printer, nullptr)) return;
    for (int round = 0; round < 5; ++round) {
      DriverUiContext* c = CreateUiContext(printer, nullptr);
      if (!c) break;
      watermark[i] = c->workingDevmode.dmPrivate.WatermarkData.Name;
      favorite[i] = c->workingDevmode.dmPrivate.FavoriteName;
      FreeUiContext(c);
    }
    ClosePrinter(printer);
  };
  std::thread a(build, 0);
  std::thread b(build, 1);
  a.join();
  b.join();
  // The built-in name is filled in once per process (by the first context
  // of the process): both threads see the same whole name.
  EXPECT_FALSE(watermark[0].empty());
  EXPECT_EQ(watermark[0], watermark[1]);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(favorite[i], u"fav-enus") << i;
}

TEST_F(UiContextTest, NetworkPrinterFlag) {
  PRINTER_INFO_2W info{};
  info.pPrinterName = const_cast<LPWSTR>(u"VX Net");
  info.pDriverName = const_cast<LPWSTR>(kDriver);
  info.pPortName = const_cast<LPWSTR>(u"IP_1");
  info.Attributes = PRINTER_ATTRIBUTE_NETWORK;
  ASSERT_TRUE(plat::AddTestPort(u"IP_1"));
  HANDLE h = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
  ASSERT_NE(h, nullptr);
  DriverUiContext* c = CreateUiContext(h, nullptr);
  ASSERT_NE(c, nullptr);
  // IsNetworkPrinter reads the attribute through information level 4, not from the level 2 block
  // the build already holds.
  EXPECT_EQ(c->networkPrinter, 1u);
  FreeUiContext(c);
  ClosePrinter(h);
}

// The fallback for 1234 has 16 characters and takes 17 with its terminator. In a buffer of 10 it
// is not cut: the result is 0 and an empty text.
TEST(UiStrings, LoadUiStringFallback) {
  WCHAR buf[64];
  EXPECT_EQ(LoadUiString(nullptr, 1234, buf, 64), 16);
  EXPECT_EQ(std::u16string(buf), u"id:1234 missing!");
  EXPECT_EQ(LoadUiString(nullptr, 1234, buf, 10), 0);
  EXPECT_EQ(buf[0], 0);
}

// Ten characters of room give 9 plus the terminator, while needed counts the uncut text: 30 + 1 =
// 31, and 32 + 1 = 33 with the angle brackets.
TEST(UiStrings, FormatResourceMessageCutsAndCounts) {
  WCHAR buf[10];
  int needed = 0;
  const WCHAR thirty[] = u"abcdefghijklmnopqrstuvwxyz0123";
  EXPECT_EQ(FormatResourceMessage(nullptr, buf, 10, &needed, thirty), 9);
  EXPECT_EQ(std::u16string(buf), u"abcdefghi");
  EXPECT_EQ(needed, 31);
  EXPECT_EQ(FormatResourceMessage(nullptr, buf, 10, &needed, u"<%s>", thirty), 9);
  EXPECT_EQ(needed, 33);
  WCHAR big[64];
  // The l of %ld is skipped, %q loses its percent sign, and the lone % at the end yields nothing.
  FormatResourceMessage(nullptr, big, 64, &needed, u"%d %u %x %X %ld %c%s|%q%", -5, 7u, 255u, 255u, 3, (int)u'Z',
                        (const WCHAR*)nullptr);
  EXPECT_EQ(std::u16string(big), u"-5 7 ff FF 3 Z |q");
  // All 17 characters are written, but 16 are counted; the terminator brings needed back to 17.
  EXPECT_EQ(needed, 17);  // the blank of the null text is not counted
}

TEST(UiHelpers, PathsAndNames) {
  WCHAR path[] = u"C:\\dir/sub\\file.dll";
  StripFileName(path);
  EXPECT_EQ(std::u16string(path), u"C:\\dir/sub\\");
  char oem[8];
  ToOemNarrow(oem, sizeof(oem), u"abc");
  EXPECT_STREQ(oem, "abc");
  // The results are not an ascending scale: 6.0 gives 1, 6.1 gives 2 and 10.0 gives 0, so they
  // should not be compared by size.
  plat::SetMachineSetting("OsVersion", "6.0.6002");
  EXPECT_EQ(GetWindowsGeneration(), 1);
  plat::SetMachineSetting("OsVersion", "6.1.7601");
  EXPECT_EQ(GetWindowsGeneration(), 2);
  plat::SetMachineSetting("OsVersion", "10.0.19045");
  EXPECT_EQ(GetWindowsGeneration(), 0);
  EXPECT_FALSE(UsesDecimalComma(nullptr));
}

}  // namespace

namespace {

TEST(PrnuiModule, LoadsAndUnloadsThroughItsEntry) {
  ASSERT_TRUE(plat::InstallDriverFile(VX_PRNUI_MODULE, u"prnui.dll"));
  HMODULE m = LoadLibraryW((uitestfix::ProgramFolder() + u"prnui.dll").c_str());
  ASSERT_NE(m, nullptr);
  EXPECT_NE(GetProcAddress(m, "DllMain"), nullptr);
  EXPECT_TRUE(FreeLibrary(m));
}

}  // namespace
