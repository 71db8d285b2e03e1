// The INF store: publishing, staging, removal, and drivers installed from it.
#include <setupapi.h>
#include <winspool.h>

#include "spooler_fixture.h"

namespace {

using namespace spool_test;

// Writes a small printer package to disk, publishes it with SetupCopyOEMInfW and checks the
// published INF, the staged copy in the driver store, and the drivers and queues made from it.
// WritePackage must run first, then Publish; StoreInf finds the staged INF that the driver
// installation takes as input. The expected names oem0.inf and oem1.inf hold only when a test
// starts with no published INFs.
const std::u16string kPackage = u"C:\\Package";

const char kPrinterInf[] =
    "[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=Printer\r\n\r\n"
    "[Manufacturer]\r\n%Maker%=Models,NTamd64\r\n\r\n"
    "[Models.NTamd64]\r\n\"VX ZX5531 Series\" = VX_INSTALL, USBPRINT\\VXZX5531\r\n\r\n"
    "[VX_INSTALL]\r\nCopyFiles=VX_FILES, @vxres.dll\r\nDataSection=VX_DATA\r\n"
    "LanguageMonitor=%LM%,vxlm.dll\r\n\r\n"
    "[VX_DATA]\r\nDriverFile=vxdrv.dll\r\nDataFile=vx.gpd\r\nConfigFile=vxui.dll\r\nHelpFile=vx.hlp\r\n\r\n"
    "[VX_FILES]\r\nvxdrv.dll\r\nvx.gpd\r\nvxui.dll\r\nvx.hlp\r\ncommon.dll ; shared\r\n\r\n"
    "[SourceDisksFiles]\r\nvxdrv.dll=1\r\nvx.gpd=1\r\nvxui.dll=1\r\nvx.hlp=1\r\ncommon.dll=1\r\nvxres.dll=1\r\n"
    "vxlm.dll=1,lm\r\n\r\n"
    "[Strings]\r\nMaker=\"Veltrix\"\r\nLM=\"VX Language Monitor\"\r\n";

void WritePackage() {
  Touch(kPackage + u"\\vxprn.inf", kPrinterInf);
  for (const char16_t* f : {u"vxdrv.dll", u"vx.gpd", u"vxui.dll", u"vx.hlp", u"common.dll", u"vxres.dll"})
    Touch(kPackage + u"\\" + f);
  // Lies in a subfolder because SourceDisksFiles places vxlm.dll under "lm".
  Touch(kPackage + u"\\lm\\vxlm.dll");
  // Lists no files, so it can be published without any payload and serves just to take the next
  // number.
  Touch(kPackage + u"\\ews.inf", "[Version]\r\nClass=Printer\r\n");
}

// Publishes and gives the destination, checking the size protocol on the way.
std::u16string Publish(const std::u16string& inf, DWORD style = SP_COPY_NEWER_OR_SAME, DWORD* error = nullptr) {
  DWORD required = 0;
  WCHAR small[8];
  // Eight characters cannot hold a published path, so success here would be wrong and gives "?",
  // which no expectation matches.
  if (SetupCopyOEMInfW(inf.c_str(), nullptr, SPOST_PATH, style, small, 8, &required, nullptr)) return u"?";
  // Any other error means that nothing was published; a missing INF ends here with an empty
  // result.
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
    if (error) *error = GetLastError();
    return {};
  }
  // The required size counts the terminator: 24 for "C:\Windows\inf\oem0.inf". A buffer of 23
  // holds the text but not the null and must still be refused.
  std::vector<WCHAR> shortBy(required - 1);
  EXPECT_FALSE(SetupCopyOEMInfW(inf.c_str(), nullptr, SPOST_PATH, style, shortBy.data(), required - 1, &required,
                                nullptr));
  std::vector<WCHAR> dest(required);
  PWSTR part = nullptr;
  SetLastError(0);
  BOOL ok = SetupCopyOEMInfW(inf.c_str(), nullptr, SPOST_PATH, style, dest.data(), required, &required, &part);
  // The path is returned even when this call fails: with SP_COPY_NOOVERWRITE the error is
  // ERROR_FILE_EXISTS, but the buffer still names the INF already published.
  if (error) *error = ok ? 0 : GetLastError();
  EXPECT_EQ(S(part), S(dest.data()).substr(S(dest.data()).rfind(u'\\') + 1));
  return S(dest.data());
}

// The folder name ends in a part that varies, hence the wildcard. The first match is used; an
// empty result means the package is not staged.
std::u16string StoreInf() {
  WIN32_FIND_DATAW fd;
  HANDLE f = FindFirstFileW(u"C:\\Windows\\System32\\DriverStore\\FileRepository\\vxprn.inf_amd64_*", &fd);
  if (f == INVALID_HANDLE_VALUE) return {};
  FindClose(f);
  return u"C:\\Windows\\System32\\DriverStore\\FileRepository\\" + S(fd.cFileName) + u"\\vxprn.inf";
}

TEST(SetupApiStore, PublishingTheSameInfTwiceAndUninstallingOneInUse) {
  WritePackage();
  std::u16string first = Publish(kPackage + u"\\vxprn.inf");
  EXPECT_EQ(first, u"C:\\Windows\\inf\\oem0.inf");
  EXPECT_TRUE(Exists(u"C:\\Windows\\inf\\oem0.PNF"));
  std::u16string staged = StoreInf();
  ASSERT_FALSE(staged.empty());
  // The monitor came from the "lm" subfolder but is staged directly beside the INF.
  EXPECT_TRUE(Exists(staged.substr(0, staged.rfind(u'\\')) + u"\\vxlm.dll"));
  // The same INF again: its published name; refused with SP_COPY_NOOVERWRITE.
  EXPECT_EQ(Publish(kPackage + u"\\vxprn.inf"), first);
  DWORD error = 0;
  EXPECT_EQ(Publish(kPackage + u"\\vxprn.inf", SP_COPY_NOOVERWRITE, &error), first);
  EXPECT_EQ(error, (DWORD)ERROR_FILE_EXISTS);
  // A second INF gets the next number.
  EXPECT_EQ(Publish(kPackage + u"\\ews.inf"), u"C:\\Windows\\inf\\oem1.inf");
  // A missing INF, or one that lists a missing file, is not published.
  EXPECT_EQ(Publish(kPackage + u"\\none.inf", 0, &error), u"");
  EXPECT_EQ(error, (DWORD)ERROR_FILE_NOT_FOUND);

  // A device installed from oem0.inf keeps it, unless forced.
  HKEY k = nullptr;
  // A registry key with an InfPath value is enough to count as a device using the INF; nothing is
  // plugged.
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE,
                            u"SYSTEM\\CurrentControlSet\\Control\\Class\\{4d36e979-e325-11ce-bfc1-08002be10318}\\0000",
                            0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
            ERROR_SUCCESS);
  const char16_t value[] = u"oem0.inf";
  RegSetValueExW(k, u"InfPath", 0, REG_SZ, reinterpret_cast<const BYTE*>(value), sizeof value);
  RegCloseKey(k);
  struct Case {
    const char16_t* name;
    DWORD flags;
    DWORD error;
  };
  // The order matters: the plain removal of oem0.inf must be refused before the forced one deletes
  // it. A full path is refused, since the call takes a bare file name, and that name matches in
  // any letter case.
  const Case cases[] = {{u"oem0.inf", 0, ERROR_INF_IN_USE_BY_DEVICES},
                        {u"oem7.inf", 0, ERROR_FILE_NOT_FOUND},
                        {u"C:\\Windows\\inf\\oem0.inf", 0, ERROR_INVALID_PARAMETER},
                        {u"OEM0.INF", SUOI_FORCEDELETE, 0},
                        {u"oem1.inf", 0, 0}};
  for (const Case& c : cases) {
    BOOL ok = SetupUninstallOEMInfW(c.name, c.flags, nullptr);
    EXPECT_EQ(ok, c.error == 0) << plat::Utf8(c.name);
    if (c.error) {
      EXPECT_EQ(GetLastError(), c.error) << plat::Utf8(c.name);
    }
  }
  EXPECT_FALSE(Exists(u"C:\\Windows\\inf\\oem0.inf"));
  EXPECT_FALSE(Exists(u"C:\\Windows\\inf\\oem0.PNF"));
  EXPECT_TRUE(StoreInf().empty());
  // The freed number is taken again.
  EXPECT_EQ(Publish(kPackage + u"\\vxprn.inf"), u"C:\\Windows\\inf\\oem0.inf");
}

TEST(SetupApiStore, DriverFromPackageAndPlugAndPlayQueue) {
  WritePackage();
  ASSERT_EQ(Publish(kPackage + u"\\vxprn.inf"), u"C:\\Windows\\inf\\oem0.inf");
  std::u16string inf = StoreInf();
  // The model must be one the INF lists, even when the INF itself is in the store.
  EXPECT_TRUE(FAILED(InstallPrinterDriverFromPackageW(nullptr, inf.c_str(), u"Unknown Model", nullptr, 0)));
  // Plug and Play makes the queue named after the model, the driver coming
  // from the store; a second queue of the model is a copy.
  ASSERT_TRUE(plat::AddTestPort(u"USB001"));
  // No driver has been installed yet, so this first queue has to bring it in from the store.
  ASSERT_TRUE(plat::PnpAddPrinterQueue(u"Probe", u"VX ZX5531 Series", u"USB001"));
  ASSERT_TRUE(plat::PnpAddPrinterQueue(u"Probe", u"VX ZX5531 Series", u"USB001"));
  HANDLE copy = Open(u"Probe (Copy 1)");
  EXPECT_NE(copy, nullptr);
  ClosePrinter(copy);
  EXPECT_FALSE(plat::PnpAddPrinterQueue(u"Other", u"No Such Driver", u"USB001"));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_UNKNOWN_PRINTER_DRIVER);
  EXPECT_EQ(InstallPrinterDriverFromPackageW(nullptr, inf.c_str(), u"VX ZX5531 Series", nullptr, 0), S_OK);
  // Comes after the calls that need administrator rights. The same installation that has just
  // succeeded is now denied, while reading the driver below still works.
  NotAdministrator();
  EXPECT_EQ(InstallPrinterDriverFromPackageW(nullptr, inf.c_str(), u"VX ZX5531 Series", nullptr, 0), E_ACCESSDENIED);
  HANDLE h = Open(u"Probe");
  DWORD n = 0;
  std::vector<BYTE> buf = Sized(
      [&](BYTE* b, DWORD size, DWORD* needed, DWORD*) { return GetPrinterDriverW(h, nullptr, 3, b, size, needed); }, &n);
  ClosePrinter(h);
  // The strings of the structure lie in buf, so buf must outlive every use of di.
  auto* di = reinterpret_cast<DRIVER_INFO_3W*>(buf.data());
  const std::u16string v3 = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\";
  EXPECT_EQ(S(di->pDriverPath), v3 + u"vxdrv.dll");
  EXPECT_EQ(S(di->pHelpFile), v3 + u"vx.hlp");
  EXPECT_EQ(S(di->pMonitorName), u"VX Language Monitor");
  std::vector<std::u16string> deps;
  // The list is a run of null-terminated strings closed by an empty one, so each step skips the
  // text and its terminator.
  for (const WCHAR* d = di->pDependentFiles; *d; d += S(d).size() + 1) deps.push_back(S(d));
  EXPECT_EQ(deps, (std::vector<std::u16string>{v3 + u"common.dll", v3 + u"vxres.dll"}));
  // The language monitor is installed to System32, not to the version 3 driver folder.
  EXPECT_TRUE(Exists(u"C:\\Windows\\System32\\vxlm.dll"));
}

}  // namespace
