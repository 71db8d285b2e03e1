/*
 * Checks that what Windows calls report about the machine, such as version, processor, names,
 * language and locale, follows the settings written with plat::SetMachineSetting. A test writes
 * settings as strings, calls the query functions and compares the results, often changing a
 * setting again midway to see the next call follow it. The settings outlast a single test, so the
 * fixture writes its list of keys again after each one. Several expectations also depend on
 * whether the test program itself is built for 32 or 64 bits.
 */
#include <gtest/gtest.h>
#include <plat/machine.h>
#include <windows.h>
#include <winspool.h>

#include <string>

namespace {

// Leaves the machine settings this file changes as they were.
class Identity : public testing::Test {
 protected:
  // Runs even when a failed ASSERT has ended the test early, so its values for these keys do not
  // reach the next test. A test that sets another key has to add it here or put it back itself.
  void TearDown() override {
    for (const char* key : {"ComputerName", "UserName", "OsVersion", "ProductType", "UILanguage", "Locale",
                            "NativeArchitecture"})
      plat::SetMachineSetting(key, "");
  }
};

TEST_F(Identity, DefaultsAreAnEnglishWindows10Workstation) {
  OSVERSIONINFOEXW v{};
  // The size tells GetVersionExW which of the two structures it was given. The product type
  // checked below exists only in the larger one, so the size must be set before the call.
  v.dwOSVersionInfoSize = sizeof v;
  ASSERT_TRUE(GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&v)));
  EXPECT_EQ(v.dwMajorVersion, 10u);
  EXPECT_EQ(v.dwMinorVersion, 0u);
  EXPECT_EQ(v.dwBuildNumber, 19045u);
  EXPECT_EQ(v.dwPlatformId, static_cast<DWORD>(VER_PLATFORM_WIN32_NT));
  EXPECT_EQ(v.wProductType, VER_NT_WORKSTATION);
  EXPECT_EQ(GetUserDefaultUILanguage(), 0x0409);
  EXPECT_EQ(GetUserDefaultLCID(), 0x0409u);
  // Unset, the machine is a Windows of the program's own word size.
  const WORD own = sizeof(void*) == 8 ? PROCESSOR_ARCHITECTURE_AMD64 : PROCESSOR_ARCHITECTURE_INTEL;
  SYSTEM_INFO si;
  GetNativeSystemInfo(&si);
  EXPECT_EQ(si.wProcessorArchitecture, own);
  GetSystemInfo(&si);
  EXPECT_EQ(si.wProcessorArchitecture, own);
  // Starts as the opposite of the expected answer, so the FALSE has to come from the call.
  BOOL wow = TRUE;
  ASSERT_TRUE(IsWow64Process(GetCurrentProcess(), &wow));
  EXPECT_EQ(wow, FALSE);
}

// The machine's word size is a setting of the machine: the processor the
// system reports, whether the program runs under the 32-bit layer of a
// 64-bit Windows and the environment it is given follow it.
TEST_F(Identity, WordSizeOfTheMachineIsASetting) {
  // The expected values combine the machine's setting with the word size of this program, so the
  // x64 row differs between a 32-bit and a 64-bit build.
  struct Case {
    const char* setting;
    bool native64;
    // Set only for a 32-bit program on a 64-bit machine, so it also serves below as the expected
    // answer of IsWow64Process.
    const char16_t* architew6432;  // nullptr: not set
    const char16_t* programFiles;
    const char16_t* programFilesX86;  // nullptr: not set
    const char16_t* driverDirectory;  // of the machine's own spooler environment
  } cases[] = {
      {"x64", true, sizeof(void*) == 4 ? u"AMD64" : nullptr,
       sizeof(void*) == 4 ? u"C:\\Program Files (x86)" : u"C:\\Program Files", u"C:\\Program Files (x86)",
       u"C:\\Windows\\System32\\spool\\drivers\\x64"},
      {"x86", false, nullptr, u"C:\\Program Files", nullptr, u"C:\\Windows\\System32\\spool\\drivers\\W32X86"},
  };
  // GetEnvironmentVariableW returns 0 for a missing variable, which becomes a marker text here so
  // that it can be compared like any other value.
  auto env = [](const char16_t* name) -> std::u16string {
    WCHAR buf[MAX_PATH];
    return GetEnvironmentVariableW(name, buf, MAX_PATH) ? std::u16string(buf) : u"<unset>";
  };
  for (const auto& c : cases) {
    // A 64-bit program has no 32-bit Windows to run on.
    if (sizeof(void*) == 8 && !c.native64) continue;
    SCOPED_TRACE(c.setting);
    plat::SetMachineSetting("NativeArchitecture", c.setting);
    EXPECT_EQ(plat::NativeIs64(), c.native64);
    SYSTEM_INFO si;
    // The native call reports the machine and GetSystemInfo the program's own view. A 32-bit build
    // on the x64 row expects AMD64 from the first and INTEL from the second.
    GetNativeSystemInfo(&si);
    EXPECT_EQ(si.wProcessorArchitecture, c.native64 ? PROCESSOR_ARCHITECTURE_AMD64 : PROCESSOR_ARCHITECTURE_INTEL);
    GetSystemInfo(&si);
    EXPECT_EQ(si.wProcessorArchitecture,
              sizeof(void*) == 8 ? PROCESSOR_ARCHITECTURE_AMD64 : PROCESSOR_ARCHITECTURE_INTEL);
    BOOL wow = !c.architew6432;
    ASSERT_TRUE(IsWow64Process(GetCurrentProcess(), &wow));
    EXPECT_EQ(wow, c.architew6432 ? TRUE : FALSE);
    EXPECT_EQ(env(u"PROCESSOR_ARCHITECTURE"), sizeof(void*) == 8 ? u"AMD64" : u"x86");
    EXPECT_EQ(env(u"PROCESSOR_ARCHITEW6432"), c.architew6432 ? c.architew6432 : u"<unset>");
    EXPECT_EQ(env(u"ProgramFiles"), c.programFiles);
    EXPECT_EQ(env(u"ProgramFiles(x86)"), c.programFilesX86 ? c.programFilesX86 : u"<unset>");
    WCHAR drivers[MAX_PATH] = {};
    DWORD needed = 0;
    // The buffer size is in bytes, not characters. The directory follows the machine, so a 32-bit
    // program on the x64 row still expects the x64 folder.
    EXPECT_TRUE(GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(drivers), sizeof drivers, &needed));
    EXPECT_EQ(std::u16string(drivers), c.driverDirectory);
  }
}

TEST_F(Identity, VersionComesFromTheMachineSettings) {
  struct Case {
    const char* version;
    // Uses the numbers of the VER_NT constants: 1 is a workstation, 2 a domain controller and 3 a
    // server.
    const char* productType;
    DWORD major, minor, build;
    BYTE type;
  } cases[] = {
      {"5.2.3790", "3", 5, 2, 3790, VER_NT_SERVER},
      {"6.1.7601", "1", 6, 1, 7601, VER_NT_WORKSTATION},
      {"10.0.20348", "2", 10, 0, 20348, VER_NT_DOMAIN_CONTROLLER},
  };
  for (const auto& c : cases) {
    plat::SetMachineSetting("OsVersion", c.version);
    plat::SetMachineSetting("ProductType", c.productType);
    RTL_OSVERSIONINFOEXW v{};
    v.dwOSVersionInfoSize = sizeof v;
    ASSERT_EQ(RtlGetVersion(reinterpret_cast<PRTL_OSVERSIONINFOW>(&v)), STATUS_SUCCESS);
    EXPECT_EQ(v.dwMajorVersion, c.major) << c.version;
    EXPECT_EQ(v.dwMinorVersion, c.minor) << c.version;
    EXPECT_EQ(v.dwBuildNumber, c.build) << c.version;
    EXPECT_EQ(v.wProductType, c.type) << c.version;
  }
  // VerifyVersionInfo: "at least 6.0" holds on 10.0 and fails on 5.2.
  OSVERSIONINFOEXW want{};
  // The last row of the loop left the version at 10.0.20348, which the first check relies on. The
  // wanted minor version is 0 from the initialiser.
  want.dwOSVersionInfoSize = sizeof want;
  want.dwMajorVersion = 6;
  ULONGLONG mask = 0;
  VER_SET_CONDITION(mask, VER_MAJORVERSION, VER_GREATER_EQUAL);
  VER_SET_CONDITION(mask, VER_MINORVERSION, VER_GREATER_EQUAL);
  EXPECT_TRUE(VerifyVersionInfoW(&want, VER_MAJORVERSION | VER_MINORVERSION, mask));
  plat::SetMachineSetting("OsVersion", "5.2.3790");
  SetLastError(0);
  // The major version decides first: 5 is below 6, so the check fails although the minor version 2
  // is above the wanted 0.
  EXPECT_FALSE(VerifyVersionInfoW(&want, VER_MAJORVERSION | VER_MINORVERSION, mask));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_OLD_WIN_VERSION));

  OSVERSIONINFOW wrongSize{};
  // Matches neither the plain nor the extended structure, so the call must refuse it.
  wrongSize.dwOSVersionInfoSize = 100;
  SetLastError(0);
  EXPECT_FALSE(GetVersionExW(&wrongSize));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

TEST_F(Identity, NamesFollowTheSizeRules) {
  plat::SetMachineSetting("ComputerName", "Office-PC");
  plat::SetMachineSetting("UserName", "Mei");
  WCHAR buf[64];
  DWORD size = 64;
  ASSERT_TRUE(GetComputerNameW(buf, &size));
  EXPECT_EQ(std::u16string(buf), u"OFFICE-PC");
  // On success the size leaves out the terminator, so OFFICE-PC gives 9. The failing calls below
  // report the 10 characters a buffer needs with it.
  EXPECT_EQ(size, 9u);
  size = 4;
  SetLastError(0);
  EXPECT_FALSE(GetComputerNameW(buf, &size));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BUFFER_OVERFLOW));
  EXPECT_EQ(size, 10u);
  // The extended call reports the same needed size of 10 but a different error code from
  // GetComputerNameW for a buffer that is too small.
  size = 2;
  EXPECT_FALSE(GetComputerNameExW(ComputerNameDnsHostname, buf, &size));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MORE_DATA));
  EXPECT_EQ(size, 10u);

  size = 0;
  SetLastError(0);
  EXPECT_FALSE(GetUserNameW(nullptr, &size));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(size, 4u);  // with the terminator
  // Passes on the size of 4 that the failed call stored, an exact fit for Mei and its terminator.
  // Unlike GetComputerNameW, this call counts the terminator on success too.
  ASSERT_TRUE(GetUserNameW(buf, &size));
  EXPECT_EQ(std::u16string(buf), u"Mei");
  EXPECT_EQ(size, 4u);
}

TEST_F(Identity, LanguagesAndLocaleInformation) {
  // The two values are written with and without the 0x prefix, and both must be read as
  // hexadecimal.
  plat::SetMachineSetting("UILanguage", "0804");
  plat::SetMachineSetting("Locale", "0x0411");
  EXPECT_EQ(GetUserDefaultUILanguage(), 0x0804);
  // The system default stays at 0x0409, as the setting changes only the user's language.
  EXPECT_EQ(GetSystemDefaultUILanguage(), 0x0409);
  EXPECT_EQ(GetUserDefaultLangID(), 0x0411);
  EXPECT_EQ(GetThreadLocale(), 0x0411u);

  // The row for LOCALE_USER_DEFAULT depends on the Locale setting made above: 0x0411 gives JP,
  // while the system default still gives US.
  struct Case {
    LCID lcid;
    DWORD type;
    std::u16string text;
  } cases[] = {
      {0x0409, LOCALE_SISO3166CTRYNAME, u"US"},
      {0x0409, LOCALE_SISO639LANGNAME, u"en"},
      {0x0409, LOCALE_IMEASURE, u"1"},
      {0x0407, LOCALE_IMEASURE, u"0"},
      {0x0804, LOCALE_SENGLANGUAGE, u"Chinese"},
      {0x0804, LOCALE_SENGCOUNTRY, u"China"},
      {0x0419, LOCALE_IDEFAULTANSICODEPAGE, u"1251"},
      {LOCALE_USER_DEFAULT, LOCALE_SISO3166CTRYNAME, u"JP"},
      {LOCALE_SYSTEM_DEFAULT, LOCALE_SISO3166CTRYNAME, u"US"},
  };
  for (const auto& c : cases) {
    WCHAR buf[32];
    // With no buffer the call returns the length needed, terminator included, so US needs 3. The
    // second call must return the same number.
    int need = GetLocaleInfoW(c.lcid, c.type, nullptr, 0);
    EXPECT_EQ(need, static_cast<int>(c.text.size() + 1));
    EXPECT_EQ(GetLocaleInfoW(c.lcid, c.type, buf, 32), need);
    EXPECT_EQ(std::u16string(buf), c.text) << std::hex << c.lcid << " " << c.type;
  }
  DWORD measure = 9;
  // With LOCALE_RETURN_NUMBER the value is stored as a DWORD instead of text. The size is still
  // counted in WCHARs, so the 4 bytes are passed, and returned, as 2.
  EXPECT_EQ(GetLocaleInfoW(0x0409, LOCALE_IMEASURE | LOCALE_RETURN_NUMBER, reinterpret_cast<LPWSTR>(&measure), 2), 2);
  EXPECT_EQ(measure, 1u);

  WCHAR tiny[2];
  SetLastError(0);
  // Two WCHARs hold one character and the terminator, too few for the country name. The three
  // failures here expect three different codes, so one left over from the call before cannot pass
  // for the next.
  EXPECT_EQ(GetLocaleInfoW(0x0409, LOCALE_SENGCOUNTRY, tiny, 2), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(GetLocaleInfoW(0x0409, 0x7777, tiny, 2), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FLAGS));
  EXPECT_EQ(GetLocaleInfoW(0x1234, LOCALE_SENGCOUNTRY, tiny, 2), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(Identity, A32BitMachineHasNoNative64BitProcessor) {
  plat::SetMachineSetting("NativeArchitecture", "x86");
  SYSTEM_INFO si;
  GetNativeSystemInfo(&si);
  EXPECT_EQ(si.wProcessorArchitecture, PROCESSOR_ARCHITECTURE_INTEL);
  // Looked up by name in kernel32, as the installer's 64-bit test does.
  auto native = reinterpret_cast<void(WINAPI*)(LPSYSTEM_INFO)>(
      GetProcAddress(GetModuleHandleW(u"kernel32.dll"), "GetNativeSystemInfo"));
  ASSERT_NE(native, nullptr);
  // The setting changes after the function was looked up, so the pointer must give the current
  // answer and not one fixed at lookup.
  plat::SetMachineSetting("NativeArchitecture", "x64");
  native(&si);
  EXPECT_EQ(si.wProcessorArchitecture, PROCESSOR_ARCHITECTURE_AMD64);
}

}  // namespace

TEST_F(Identity, PlatformIdSettingPlaysANonNtSystem) {
  plat::SetMachineSetting("PlatformId", "1");
  OSVERSIONINFOW v{};
  v.dwOSVersionInfoSize = sizeof v;
  ASSERT_TRUE(GetVersionExW(&v));
  EXPECT_EQ(v.dwPlatformId, static_cast<DWORD>(VER_PLATFORM_WIN32_WINDOWS));
  // TearDown does not write PlatformId, so this line is what leaves an NT system for later tests.
  // It also shows that the next call picks up the change.
  plat::SetMachineSetting("PlatformId", "2");
  ASSERT_TRUE(GetVersionExW(&v));
  EXPECT_EQ(v.dwPlatformId, static_cast<DWORD>(VER_PLATFORM_WIN32_NT));
}
