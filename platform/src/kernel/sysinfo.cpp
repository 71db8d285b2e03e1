// Identity of the machine: names, version, processor, languages, locales.
// Each value is read from the machine settings when asked (see win/sysinfo.h
// for the keys and defaults), so a test can change the machine at any time.
#include <plat/machine.h>
#include <windows.h>

#include <unistd.h>

#include <cstdlib>

#include "files_internal.h"
#include "process_internal.h"

namespace plat {

// The machine setting decides first. Without "x86" or "x64" there, the machine is taken to be as
// wide as this process.
bool NativeIs64() {
  const std::string arch = MachineSetting("NativeArchitecture");
  if (arch == "x86") return false;
  if (arch == "x64") return true;
  return sizeof(void*) == 8;
}

// True only for a 32-bit build on a machine set to "x64". A 32-bit build with no architecture
// setting counts as running on a 32-bit machine, so this is false.
bool InWow64() { return sizeof(void*) == 4 && NativeIs64(); }

// Follows the machine, not the process: a 32-bit process on an "x64" machine gets "Windows x64"
// here and "amd64" from the function below.
std::u16string NativeSpoolerEnvironment() { return NativeIs64() ? u"Windows x64" : u"Windows NT x86"; }
std::u16string NativeInfPlatform() { return NativeIs64() ? u"amd64" : u"x86"; }

namespace {

struct OsVersion {
  DWORD major = 10, minor = 0, build = 19045;
  WORD spMajor = 0, spMinor = 0;
  WORD suite = VER_SUITE_SINGLEUSERTS;
  BYTE productType = VER_NT_WORKSTATION;
  std::u16string csd;
};

// Reads one decimal part at *pos and steps over the dot after it, so repeated calls walk through a
// version. "10.0.19045" gives 10, 0 and 19045. A missing part gives 0: the third call on "6.1"
// finds the text used up. Any other character stops the walk, and later calls then return 0 as
// well.
DWORD Number(std::string_view text, size_t* pos) {
  DWORD v = 0;
  while (*pos < text.size() && text[*pos] >= '0' && text[*pos] <= '9') v = v * 10 + static_cast<DWORD>(text[(*pos)++] - '0');
  if (*pos < text.size() && text[*pos] == '.') ++*pos;
  return v;
}

// The whole text must be hexadecimal; an empty text or one with trailing characters gives the
// fallback instead of a partly read value. "0409" gives 0x0409, while "0409x" gives the fallback.
DWORD Hex(const std::string& text, DWORD fallback) {
  if (text.empty()) return fallback;
  char* end = nullptr;
  unsigned long v = strtoul(text.c_str(), &end, 16);
  return end && *end == 0 ? static_cast<DWORD>(v) : fallback;
}

// Builds the version afresh from the settings on each call, so nothing is cached between calls.
// OsVersion and ServicePack are dotted decimal, ProductType is decimal and SuiteMask is
// hexadecimal.
OsVersion MachineVersion() {
  OsVersion v;
  std::string text = MachineSetting("OsVersion", "10.0.19045");
  size_t pos = 0;
  v.major = Number(text, &pos);
  v.minor = Number(text, &pos);
  v.build = Number(text, &pos);
  std::string sp = MachineSetting("ServicePack", "0.0");
  pos = 0;
  v.spMajor = static_cast<WORD>(Number(sp, &pos));
  v.spMinor = static_cast<WORD>(Number(sp, &pos));
  v.productType = static_cast<BYTE>(strtoul(MachineSetting("ProductType", "1").c_str(), nullptr, 10));
  v.suite = static_cast<WORD>(Hex(MachineSetting("SuiteMask"), VER_SUITE_SINGLEUSERTS));
  v.csd = Utf16(MachineSetting("CSDVersion"));
  return v;
}

// Shared by GetVersionExW, RtlGetVersion and VerifyVersionInfoW. The caller must set
// dwOSVersionInfoSize beforehand, as it alone tells which of the two structures was passed. On
// false nothing has been written and no last error is set; each caller reports the failure in its
// own way.
bool FillVersion(OSVERSIONINFOW* info) {
  if (!info || (info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOW) &&
                info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOEXW)))
    return false;
  OsVersion v = MachineVersion();
  info->dwMajorVersion = v.major;
  info->dwMinorVersion = v.minor;
  info->dwBuildNumber = v.build;
  // "PlatformId" 1 plays a Windows 9x system for the programs that refuse one.
  info->dwPlatformId = Hex(MachineSetting("PlatformId"), VER_PLATFORM_WIN32_NT);
  // The field holds 128 characters. Cutting the text to 127 and clearing the field first
  // guarantees a terminator.
  std::u16string csd = v.csd.substr(0, 127);
  memset(info->szCSDVersion, 0, sizeof info->szCSDVersion);
  memcpy(info->szCSDVersion, csd.data(), csd.size() * sizeof(WCHAR));
  // The members below lie beyond the end of the short structure, so they are written only when the
  // caller declared the long one.
  if (info->dwOSVersionInfoSize == sizeof(OSVERSIONINFOEXW)) {
    auto* ex = reinterpret_cast<OSVERSIONINFOEXW*>(info);
    ex->wServicePackMajor = v.spMajor;
    ex->wServicePackMinor = v.spMinor;
    ex->wSuiteMask = v.suite;
    ex->wProductType = v.productType;
    ex->wReserved = 0;
  }
  return true;
}

// A condition outside these five, including the 0 that ConditionOf gives for an unset type, fails
// the comparison.
bool Compare(uint64_t actual, uint64_t wanted, BYTE condition) {
  switch (condition) {
    case VER_EQUAL: return actual == wanted;
    case VER_GREATER: return actual > wanted;
    case VER_GREATER_EQUAL: return actual >= wanted;
    case VER_LESS: return actual < wanted;
    case VER_LESS_EQUAL: return actual <= wanted;
    default: return false;
  }
}

// Reverses VerSetConditionMask for one type: the condition of type bit n sits in the three mask
// bits from n * 3 up. VER_BUILDNUMBER is bit 2, so its condition is read from mask bits 6 to 8. A
// `type` that is not exactly one of the low eight bits gives 0.
BYTE ConditionOf(DWORDLONG mask, DWORD type) {
  for (int bit = 0; bit < 8; ++bit)
    if (type == (1u << bit)) return static_cast<BYTE>((mask >> (bit * 3)) & 7);
  return 0;
}

// `native` changes only the reported architecture and processor type. The address limits always
// follow the pointer size of this process, as they describe its own address space.
void FillSystemInfo(SYSTEM_INFO* info, bool native) {
  memset(info, 0, sizeof *info);
  bool x64 = native ? NativeIs64() : sizeof(void*) == 8;
  info->wProcessorArchitecture = x64 ? PROCESSOR_ARCHITECTURE_AMD64 : PROCESSOR_ARCHITECTURE_INTEL;
  info->dwPageSize = 4096;
  info->lpMinimumApplicationAddress = reinterpret_cast<LPVOID>(static_cast<uintptr_t>(0x10000));
  info->lpMaximumApplicationAddress =
      reinterpret_cast<LPVOID>(static_cast<uintptr_t>(sizeof(void*) == 8 ? 0x7FFFFFFEFFFFull : 0x7FFEFFFFull));
  long cpus = sysconf(_SC_NPROCESSORS_ONLN);
  // sysconf gives -1 on failure; at least one processor is reported then.
  info->dwNumberOfProcessors = cpus > 0 ? static_cast<DWORD>(cpus) : 1;
  // One bit is set for each processor: 4 processors give 0xF. Shifting by the full width of the
  // type would be undefined, so counts that fill the mask or exceed it take the all-ones branch.
  info->dwActiveProcessorMask =
      info->dwNumberOfProcessors >= sizeof(DWORD_PTR) * 8 ? ~DWORD_PTR(0) : (DWORD_PTR(1) << info->dwNumberOfProcessors) - 1;
  info->dwProcessorType = x64 ? PROCESSOR_AMD_X8664 : PROCESSOR_INTEL_PENTIUM;
  info->dwAllocationGranularity = 65536;
  info->wProcessorLevel = 6;
}

LANGID UiLanguage() { return static_cast<LANGID>(Hex(MachineSetting("UILanguage"), 0x0409)); }
LANGID SystemLanguage() { return static_cast<LANGID>(Hex(MachineSetting("SystemLanguage"), 0x0409)); }
// Locales fall back on the matching language setting: with UILanguage "0407" and no Locale, the
// user locale is 0x0407 too. Setting Locale as well lets formats differ from the interface
// language.
LCID UserLocale() { return Hex(MachineSetting("Locale"), UiLanguage()); }
LCID SystemLocale() { return Hex(MachineSetting("SystemLocale"), SystemLanguage()); }

// ---- Locale data ------------------------------------------------------------------
struct LocaleData {
  LANGID id;
  const char16_t* language;  // ISO 639
  const char16_t* country;   // ISO 3166
  const char16_t* englishLanguage;
  const char16_t* englishCountry;
  DWORD measure;  // 0 metric, 1 U.S.
  DWORD ansiCodePage;
  DWORD oemCodePage;
};

// Searched by `id`, so each id must be unique. Spanish for Spain has two rows because Windows
// gives its traditional and modern sort orders separate ids, 0x040A and 0x0C0A. A country added
// here also needs an entry in CountryCode, or its LOCALE_ICOUNTRY becomes 0.
constexpr LocaleData kLocales[] = {
    {0x0409, u"en", u"US", u"English", u"United States", 1, 1252, 437},
    {0x0809, u"en", u"GB", u"English", u"United Kingdom", 0, 1252, 850},
    {0x0C09, u"en", u"AU", u"English", u"Australia", 0, 1252, 850},
    {0x1009, u"en", u"CA", u"English", u"Canada", 0, 1252, 850},
    {0x0804, u"zh", u"CN", u"Chinese", u"China", 0, 936, 936},
    {0x0404, u"zh", u"TW", u"Chinese", u"Taiwan", 0, 950, 950},
    {0x0C04, u"zh", u"HK", u"Chinese", u"Hong Kong SAR", 0, 950, 950},
    {0x040C, u"fr", u"FR", u"French", u"France", 0, 1252, 850},
    {0x0407, u"de", u"DE", u"German", u"Germany", 0, 1252, 850},
    {0x0410, u"it", u"IT", u"Italian", u"Italy", 0, 1252, 850},
    {0x0411, u"ja", u"JP", u"Japanese", u"Japan", 0, 932, 932},
    {0x0412, u"ko", u"KR", u"Korean", u"Korea", 0, 949, 949},
    {0x0419, u"ru", u"RU", u"Russian", u"Russia", 0, 1251, 866},
    {0x040A, u"es", u"ES", u"Spanish", u"Spain", 0, 1252, 850},
    {0x0C0A, u"es", u"ES", u"Spanish", u"Spain", 0, 1252, 850},
    {0x080A, u"es", u"MX", u"Spanish", u"Mexico", 0, 1252, 850},
    {0x0414, u"nb", u"NO", u"Norwegian Bokm\u00e5l", u"Norway", 0, 1252, 850},
    {0x041D, u"sv", u"SE", u"Swedish", u"Sweden", 0, 1252, 850},
    {0x040D, u"he", u"IL", u"Hebrew", u"Israel", 0, 1255, 862},
    {0x041F, u"tr", u"TR", u"Turkish", u"Turkey", 0, 1254, 857},
    {0x0415, u"pl", u"PL", u"Polish", u"Poland", 0, 1250, 852},
    {0x0416, u"pt", u"BR", u"Portuguese", u"Brazil", 0, 1252, 850},
    {0x0816, u"pt", u"PT", u"Portuguese", u"Portugal", 0, 1252, 850},
    {0x0401, u"ar", u"SA", u"Arabic", u"Saudi Arabia", 0, 1256, 720},
};

// The international dialling code of a country, which LOCALE_ICOUNTRY gives.
DWORD CountryCode(const char16_t* iso) {
  // Canada has 2, as in the Windows country constants, which keeps it apart from the 1 of the
  // United States.
  static const struct {
    const char16_t* iso;
    DWORD code;
  } kCodes[] = {
      {u"US", 1},   {u"CA", 2},   {u"GB", 44},  {u"AU", 61},  {u"CN", 86},  {u"TW", 886}, {u"HK", 852},
      {u"FR", 33},  {u"DE", 49},  {u"IT", 39},  {u"JP", 81},  {u"KR", 82},  {u"RU", 7},   {u"ES", 34},
      {u"MX", 52},  {u"NO", 47},  {u"SE", 46},  {u"IL", 972}, {u"TR", 90},  {u"PL", 48},  {u"BR", 55},
      {u"PT", 351}, {u"SA", 966},
  };
  for (const auto& c : kCodes)
    if (std::u16string_view(c.iso) == iso) return c.code;
  return 0;
}

// Resolves the placeholder ids to real ones before searching. The user default is handled first,
// so a user locale that is itself set to the system default is still resolved by the next step.
// Returns null for a locale outside the table.
const LocaleData* FindLocale(LCID lcid) {
  if (lcid == LOCALE_USER_DEFAULT || lcid == 0) lcid = UserLocale();
  if (lcid == LOCALE_SYSTEM_DEFAULT) lcid = SystemLocale();
  if (lcid == LOCALE_INVARIANT) lcid = 0x0409;
  // Only the language part of the id is compared, so an id with a sort order, such as 0x00010407,
  // still finds the German row 0x0407.
  for (const auto& l : kLocales)
    if (l.id == LANGIDFROMLCID(lcid)) return &l;
  return nullptr;
}

// The Windows rule for names: the length without the terminator on success,
// the size with it when the buffer is too small.
BOOL CopyNameOut(const std::u16string& name, LPWSTR buffer, LPDWORD size, DWORD tooSmallError, bool countTerminator) {
  if (!size) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // On entry *size is the room in the buffer. A result longer than the name itself means it did
  // not fit, and is the size to report back.
  DWORD n = CopyOutW(name, buffer, *size);
  if (n > name.size()) {
    *size = n;
    SetLastError(tooSmallError);
    return FALSE;
  }
  *size = countTerminator ? n + 1 : n;
  return TRUE;
}

// Keeps the case of the setting. The NetBIOS forms are put in upper case by their callers, while
// the DNS forms return it unchanged.
std::u16string ComputerName() { return Utf16(MachineSetting("ComputerName", "VXPC")); }

std::u16string Upper(std::u16string s) {
  for (auto& c : s) c = FoldChar(c);
  return s;
}

}  // namespace
}  // namespace plat

extern "C" {

BOOL WINAPI GetComputerNameW(LPWSTR buffer, LPDWORD size) {
  return plat::CopyNameOut(plat::Upper(plat::ComputerName()), buffer, size, ERROR_BUFFER_OVERFLOW, false);
}

BOOL WINAPI GetComputerNameA(LPSTR buffer, LPDWORD size) {
  WCHAR wide[64];
  DWORD n = 64;
  if (!GetComputerNameW(wide, &n)) return FALSE;
  // On success `n` is the length without the terminator, so the view covers exactly the name. The
  // size check is then made again on the UTF-8 text, whose length in bytes can exceed the number
  // of wide characters.
  std::string narrow = plat::Utf8(std::u16string_view(wide, n));
  if (!size) return FALSE;
  DWORD got = plat::CopyOutA(narrow, buffer, *size);
  if (got > narrow.size()) {
    *size = got;
    SetLastError(ERROR_BUFFER_OVERFLOW);
    return FALSE;
  }
  *size = got;
  return TRUE;
}

// The domain formats succeed with an empty name. A short buffer gives ERROR_MORE_DATA here, unlike
// the ERROR_BUFFER_OVERFLOW of GetComputerNameW.
BOOL WINAPI GetComputerNameExW(COMPUTER_NAME_FORMAT format, LPWSTR buffer, LPDWORD size) {
  std::u16string name;
  switch (format) {
    case ComputerNameNetBIOS:
    case ComputerNamePhysicalNetBIOS: name = plat::Upper(plat::ComputerName()); break;
    case ComputerNameDnsHostname:
    case ComputerNamePhysicalDnsHostname:
    case ComputerNameDnsFullyQualified:
    case ComputerNamePhysicalDnsFullyQualified: name = plat::ComputerName(); break;
    case ComputerNameDnsDomain:
    case ComputerNamePhysicalDnsDomain: break;  // the machine is in no domain
    default: SetLastError(ERROR_INVALID_PARAMETER); return FALSE;
  }
  return plat::CopyNameOut(name, buffer, size, ERROR_MORE_DATA, false);
}

BOOL WINAPI GetUserNameW(LPWSTR buffer, LPDWORD size) {
  // A thread running as the spooler sees the system account instead of the user. The size returned
  // includes the terminator, so "SYSTEM" gives 7, whereas a computer name of 4 characters gives 4.
  std::u16string name = plat::ThreadRunsAsSpooler() ? std::u16string(u"SYSTEM") : plat::UserName();
  return plat::CopyNameOut(name, buffer, size, ERROR_INSUFFICIENT_BUFFER, true);
}

BOOL WINAPI GetUserNameA(LPSTR buffer, LPDWORD size) {
  if (!size) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string narrow = plat::Utf8(plat::UserName());
  DWORD got = plat::CopyOutA(narrow, buffer, *size);
  if (got > narrow.size()) {
    *size = got;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  *size = got + 1;
  return TRUE;
}

BOOL WINAPI GetVersionExW(LPOSVERSIONINFOW info) {
  if (!plat::FillVersion(info)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  return TRUE;
}

DWORD WINAPI GetVersion(void) {
  plat::OsVersion v = plat::MachineVersion();
  // Major version in the lowest byte, minor in the next, build in the high word: 10.0.19045 gives
  // 0x4A65000A. The build is cut to 15 bits because a set top bit marks a system that is not
  // Windows NT.
  return (v.major & 0xFF) | ((v.minor & 0xFF) << 8) | ((v.build & 0x7FFF) << 16);
}

NTSTATUS WINAPI RtlGetVersion(PRTL_OSVERSIONINFOW info) {
  return plat::FillVersion(info) ? STATUS_SUCCESS : STATUS_INVALID_PARAMETER;
}

// Stores the condition in three bits for each type bit given, and clears the old three first so
// that a second call replaces a condition rather than mixing with it. Starting from 0,
// VER_GREATER_EQUAL (3) for major and minor together gives 0x1B.
ULONGLONG WINAPI VerSetConditionMask(ULONGLONG mask, DWORD type, BYTE condition) {
  for (int bit = 0; bit < 8; ++bit) {
    if (!(type & (1u << bit))) continue;
    mask &= ~(ULONGLONG(7) << (bit * 3));
    mask |= ULONGLONG(condition & 7) << (bit * 3);
  }
  return mask;
}

// Checks the chosen fields group by group and stops comparing at the first group that fails. The
// build number is judged by itself, not as a further part of the version number.
BOOL WINAPI VerifyVersionInfoW(LPOSVERSIONINFOEXW wanted, DWORD types, DWORDLONG conditions) {
  if (!wanted || types == 0 || conditions == 0) {
    SetLastError(ERROR_BAD_ARGUMENTS);
    return FALSE;
  }
  OSVERSIONINFOEXW actual{};
  actual.dwOSVersionInfoSize = sizeof actual;
  plat::FillVersion(reinterpret_cast<OSVERSIONINFOW*>(&actual));
  bool ok = true;
  // Major, minor and service pack numbers compare as one version, most
  // significant first, by the condition of the most significant one given.
  const DWORD versionTypes = VER_MAJORVERSION | VER_MINORVERSION | VER_SERVICEPACKMAJOR | VER_SERVICEPACKMINOR;
  if (types & versionTypes) {
    // Both sides are packed with the same fields, 16 bits each, so the results compare like
    // version numbers. For major and minor, 10.0 becomes 0xA0000 and 6.1 becomes 0x60001, so 10.0
    // is the greater although its minor number is smaller. All four fields just fill the 64 bits.
    auto pack = [&](const OSVERSIONINFOEXW& v) {
      uint64_t n = 0;
      if (types & VER_MAJORVERSION) n = (n << 16) | (v.dwMajorVersion & 0xFFFF);
      if (types & VER_MINORVERSION) n = (n << 16) | (v.dwMinorVersion & 0xFFFF);
      if (types & VER_SERVICEPACKMAJOR) n = (n << 16) | v.wServicePackMajor;
      if (types & VER_SERVICEPACKMINOR) n = (n << 16) | v.wServicePackMinor;
      return n;
    };
    DWORD first = (types & VER_MAJORVERSION) ? VER_MAJORVERSION
                  : (types & VER_MINORVERSION) ? VER_MINORVERSION
                  : (types & VER_SERVICEPACKMAJOR) ? VER_SERVICEPACKMAJOR
                                                    : VER_SERVICEPACKMINOR;
    ok = plat::Compare(pack(actual), pack(*wanted), plat::ConditionOf(conditions, first));
  }
  if (ok && (types & VER_BUILDNUMBER))
    ok = plat::Compare(actual.dwBuildNumber, wanted->dwBuildNumber, plat::ConditionOf(conditions, VER_BUILDNUMBER));
  if (ok && (types & VER_PLATFORMID))
    ok = plat::Compare(actual.dwPlatformId, wanted->dwPlatformId, plat::ConditionOf(conditions, VER_PLATFORMID));
  if (ok && (types & VER_PRODUCT_TYPE))
    ok = plat::Compare(actual.wProductType, wanted->wProductType, plat::ConditionOf(conditions, VER_PRODUCT_TYPE));
  if (ok && (types & VER_SUITENAME)) {
    // With VER_OR one common suite bit is enough; with any other condition every wanted bit must
    // be present.
    BYTE c = plat::ConditionOf(conditions, VER_SUITENAME);
    ok = c == VER_OR ? (actual.wSuiteMask & wanted->wSuiteMask) != 0
                     : (actual.wSuiteMask & wanted->wSuiteMask) == wanted->wSuiteMask;
  }
  if (!ok) SetLastError(ERROR_OLD_WIN_VERSION);
  return ok ? TRUE : FALSE;
}

void WINAPI GetSystemInfo(LPSYSTEM_INFO info) {
  if (info) plat::FillSystemInfo(info, false);
}

void WINAPI GetNativeSystemInfo(LPSYSTEM_INFO info) {
  if (info) plat::FillSystemInfo(info, true);
}

BOOL WINAPI IsWow64Process(HANDLE process, PBOOL wow64) {
  if (!wow64) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The current process needs no lookup. Any other handle must resolve to a process id, which
  // serves only to reject handles that are not processes.
  if (process != GetCurrentProcess() && !plat::ProcessIdOf(process)) return FALSE;
  // Every process of the machine is built like this one.
  *wow64 = plat::InWow64() ? TRUE : FALSE;
  return TRUE;
}

LANGID WINAPI GetUserDefaultUILanguage(void) { return plat::UiLanguage(); }
LANGID WINAPI GetSystemDefaultUILanguage(void) { return plat::SystemLanguage(); }
LANGID WINAPI GetUserDefaultLangID(void) { return LANGIDFROMLCID(plat::UserLocale()); }
LANGID WINAPI GetSystemDefaultLangID(void) { return LANGIDFROMLCID(plat::SystemLocale()); }
LCID WINAPI GetUserDefaultLCID(void) { return plat::UserLocale(); }
LCID WINAPI GetSystemDefaultLCID(void) { return plat::SystemLocale(); }
// No locale is kept per thread, so every thread reports the user's.
LCID WINAPI GetThreadLocale(void) { return plat::UserLocale(); }

// Each type fills `number`, `text` or both, and the end of the function delivers the form the
// caller asked for. Sizes and results are in characters. A size of 0 only asks for the room
// needed, and a buffer that is too small is left untouched.
int WINAPI GetLocaleInfoW(LCID lcid, DWORD type, LPWSTR data, int size) {
  const plat::LocaleData* l = plat::FindLocale(lcid);
  if (!l || size < 0 || (size > 0 && !data)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  bool asNumber = (type & LOCALE_RETURN_NUMBER) != 0;
  // The flags must be removed before the switch, which matches bare types. LOCALE_NOUSEROVERRIDE
  // changes nothing, as there are no user overrides to skip.
  type &= ~(LOCALE_NOUSEROVERRIDE | LOCALE_RETURN_NUMBER);
  std::u16string text;
  bool numeric = true;
  DWORD number = 0;
  char buf[16];
  switch (type) {
    case LOCALE_ILANGUAGE:
      // The one type with both forms set here: its text is four hexadecimal digits, "0409", while
      // its number is 1033. The decimal conversion further down therefore leaves it out.
      snprintf(buf, sizeof buf, "%04x", l->id);
      text = plat::Utf16(buf);
      number = l->id;
      break;
    case LOCALE_IMEASURE: number = l->measure; break;
    case LOCALE_ICOUNTRY: number = plat::CountryCode(l->country); break;
    case LOCALE_IDEFAULTANSICODEPAGE: number = l->ansiCodePage; break;
    case LOCALE_IDEFAULTCODEPAGE: number = l->oemCodePage; break;
    case LOCALE_SISO639LANGNAME: text = l->language; numeric = false; break;
    case LOCALE_SISO3166CTRYNAME: text = l->country; numeric = false; break;
    case LOCALE_SNAME: text = std::u16string(l->language) + u"-" + l->country; numeric = false; break;
    case LOCALE_SENGLANGUAGE: text = l->englishLanguage; numeric = false; break;
    case LOCALE_SENGCOUNTRY: text = l->englishCountry; numeric = false; break;
    default: SetLastError(ERROR_INVALID_FLAGS); return 0;
  }
  if (asNumber) {
    // Names have no numeric form, so asking for one is an error in the flags.
    if (!numeric) {
      SetLastError(ERROR_INVALID_FLAGS);
      return 0;
    }
    // The number takes the room of two characters.
    const int need = sizeof(DWORD) / sizeof(WCHAR);
    if (size == 0) return need;
    if (size < need) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return 0;
    }
    memcpy(data, &number, sizeof number);
    return need;
  }
  // The remaining numeric types become decimal text: code page 1252 gives "1252" and needs 5
  // characters with the terminator.
  if (numeric && type != LOCALE_ILANGUAGE) text = plat::Utf16(std::to_string(number));
  int need = static_cast<int>(text.size()) + 1;
  if (size == 0) return need;
  if (size < need) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  memcpy(data, text.c_str(), need * sizeof(WCHAR));
  return need;
}

// Fetches the value into a buffer of its own and converts it, so the caller's size is checked
// here, in bytes. This matters for text outside ASCII: "Norwegian Bokmål" needs 17 wide characters
// but 18 bytes, terminators included.
int WINAPI GetLocaleInfoA(LCID lcid, DWORD type, LPSTR data, int size) {
  WCHAR wide[128];
  int n = GetLocaleInfoW(lcid, type, wide, 128);
  if (!n) return 0;
  // A number is copied as raw bytes and must not pass through the text conversion. It needs 4
  // bytes here, where the wide call counts 2 characters.
  if (type & LOCALE_RETURN_NUMBER) {
    if (size == 0) return static_cast<int>(sizeof(DWORD));
    if (size < static_cast<int>(sizeof(DWORD))) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return 0;
    }
    memcpy(data, wide, sizeof(DWORD));
    return sizeof(DWORD);
  }
  // `n` includes the terminator, which is left out of the conversion and counted again in `need`.
  std::string narrow = plat::Utf8(std::u16string_view(wide, static_cast<size_t>(n - 1)));
  int need = static_cast<int>(narrow.size()) + 1;
  if (size == 0) return need;
  if (size < need || !data) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  memcpy(data, narrow.c_str(), need);
  return need;
}

}  // extern "C"
