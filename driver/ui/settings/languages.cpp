// The language scheme of the UI DLL.
#include "languages.h"

#include <strsafe.h>

#include <atomic>

#include "page_framework.h"
#include "ui_strings.h"
#include "uicontext.h"

namespace {

// The codes only ever become part of file names: the French row gives ZX5531B7fr.dll and
// \3\ZX5531B7fr.chm. A new row therefore needs a resource DLL and a help file with its code in
// their names.
constexpr LanguageRow kLanguages[] = {
    {u"Simplified_Chinese", u"zhcn", false}, {u"English", u"enus", false}, {u"Russian", u"ru", false},
    {u"Japanese", u"ja", false},             {u"Arabic", u"ar", true},     {u"French", u"fr", false},
    {u"Italian", u"it", false},              {u"Spanish", u"esmx", false}, {u"Swedish", u"sv", false},
    {u"Norwegian", u"no", false},            {u"Hebrew", u"he", true},     {u"German", u"de", false},
    {u"Traditional_Chinese", u"zhtw", false}, {u"Turkish", u"tr", false},  {u"Portuguese", u"pt", false},
};

// Spanish fills all 19 places. In shorter lists the rest are zero, which LanguageNameFromSystem
// skips.
struct SystemLanguages {
  const WCHAR* name;
  LANGID ids[19];
};

// Each name must be spelled exactly as in kLanguages, because ChooseUiLanguage looks the result up
// there; a name that differs would end as English. No id stands in two rows, so the order of rows
// does not matter.
const SystemLanguages kSystemLanguages[] = {
    {u"Simplified_Chinese", {0x804, 0xC04, 0x1004, 0x1404}},
    {u"Traditional_Chinese", {0x404}},
    {u"English",
     {0x409, 0x809, 0xC09, 0x1009, 0x1409, 0x1809, 0x1C09, 0x2009, 0x2409, 0x2809, 0x2C09, 0x3009, 0x3409, 0x4009,
      0x4409, 0x4809}},
    {u"Russian", {0x419}},
    {u"Japanese", {0x411}},
    {u"Arabic",
     {0x401, 0x801, 0xC01, 0x1001, 0x1401, 0x1801, 0x1C01, 0x2001, 0x2401, 0x2801, 0x2C01, 0x3001, 0x3401, 0x3801,
      0x3C01, 0x4001}},
    {u"French", {0x40C, 0x80C, 0xC0C, 0x100C, 0x140C, 0x180C}},
    {u"Italian", {0x410, 0x810}},
    {u"Spanish",
     {0x80A, 0xC0A, 0x100A, 0x140A, 0x180A, 0x1C0A, 0x200A, 0x240A, 0x280A, 0x2C0A, 0x300A, 0x340A, 0x380A, 0x3C0A,
      0x400A, 0x440A, 0x480A, 0x4C0A, 0x500A}},
    {u"Norwegian", {0x414, 0x814}},
    {u"Swedish", {0x41D, 0x81D}},
    {u"Hebrew", {0x40D}},
    {u"German", {0x407, 0x807, 0xC07, 0x1007, 0x1407}},
    {u"Turkish", {0x41F}},
    {u"Portuguese", {0x416, 0x816}},
};

const WCHAR kModelPrefix[] = u"ZX5531B7";
const WCHAR kFallbackCode[] = u"enus";

// Written only by ResourceDllNameForLanguage, and false until its first call.
std::atomic<bool> g_rightToLeft{false};

const WCHAR* CodeOf(const LanguageRow* row) { return row ? row->code : kFallbackCode; }

// The full path of a file of the UI DLL's folder.
bool PathBesideUiDll(const WCHAR* fileName, WCHAR* out, size_t cch) {
  // The folder already ends in its separator, so the name is appended directly. When the name does
  // not fit, out can be left holding a cut path, so callers must go by the result.
  return UiModuleFolder(out, cch) && SUCCEEDED(StringCchCatW(out, cch, fileName));
}

// Loads a file of the UI DLL's folder as a resource module, in the pages'
// activation context (made here when it is not made yet: it is made from the
// language DLL's file, which need not be loaded for that).
HMODULE LoadBesideUiDll(const WCHAR* fileName, DWORD* error) {
  WCHAR path[MAX_PATH];
  if (!PathBesideUiDll(fileName, path, MAX_PATH)) {
    *error = ERROR_FILENAME_EXCED_RANGE;
    return nullptr;
  }
  HMODULE m;
  {
    // The inner block ends the activation before the function returns. The error is read inside
    // it, since the activation's destructor could change the thread's last error.
    ScopedPageActivation activation(true);
    // As a data file the DLL only supplies resources: its entry point does not run.
    m = LoadLibraryExW(path, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    *error = m ? 0 : GetLastError();
  }
  // Callers take 0 as success, so a null module must not leave with 0.
  if (!m && *error == 0) *error = ERROR_MOD_NOT_FOUND;
  return m;
}

}  // namespace

const LanguageRow* LanguageAt(int index) {
  return index >= 0 && index < (int)ARRAYSIZE(kLanguages) ? &kLanguages[index] : nullptr;
}

const LanguageRow* LanguageForName(const WCHAR* name) {
  if (!name) return nullptr;
  for (const LanguageRow& row : kLanguages)
    if (lstrcmpW(row.name, name) == 0) return &row;
  return nullptr;
}

void ReadUiLanguageSetting(WCHAR* out, size_t cch) {
  if (!out || cch == 0) return;
  out[0] = 0;
  WCHAR driver[kProcessDriverNameChars];
  GetProcessDriverName(driver, ARRAYSIZE(driver));
  // The 16 extra places hold the nine characters of "Software\" before the driver name.
  WCHAR key[16 + kProcessDriverNameChars];
  StringCchPrintfW(key, ARRAYSIZE(key), u"Software\\%s", driver);
  WCHAR value[kLanguageNameChars] = {};
  DWORD bytes = sizeof(value);
  // A value too long for the buffer makes the call fail instead of being cut, so out stays empty
  // and ChooseUiLanguage turns to the system language.
  if (RegGetValueW(HKEY_LOCAL_MACHINE, key, u"Language", RRF_RT_REG_SZ, nullptr, value, &bytes) != ERROR_SUCCESS)
    return;
  StringCchCopyW(out, cch, value);
}

void LanguageNameFromSystem(WCHAR* out, size_t cch) {
  LANGID id = GetSystemDefaultLangID();
  const WCHAR* name = u"English";
  for (const SystemLanguages& s : kSystemLanguages)
    for (LANGID l : s.ids)
      if (l && l == id) name = s.name;
  StringCchCopyW(out, cch, name);
}

const LanguageRow* ChooseUiLanguage() {
  WCHAR name[kLanguageNameChars];
  ReadUiLanguageSetting(name, ARRAYSIZE(name));
  // Only an empty setting leads to the system language. A setting outside the table, such as
  // "Dutch", gives null and so English, even on a German system.
  if (!name[0]) LanguageNameFromSystem(name, ARRAYSIZE(name));
  return LanguageForName(name);
}

void ResourceDllNameForLanguage(WCHAR* out, size_t cch, bool* rightToLeft) {
  const LanguageRow* row = ChooseUiLanguage();
  bool rtl = row && row->rightToLeft;
  // Set on every call, so the state follows a changed setting the next time a DLL name is asked
  // for. A null row counts as left to right, which matches the English fallback.
  g_rightToLeft = rtl;
  if (rightToLeft) *rightToLeft = rtl;
  if (cch > kResourceDllNameChars) cch = kResourceDllNameChars;
  StringCchPrintfW(out, cch, u"%s%s.dll", kModelPrefix, CodeOf(row));
}

void HelpFileForLanguage(WCHAR* out, size_t cch) {
  // Chooses the language itself and leaves the right-to-left state alone.
  StringCchPrintfW(out, cch, u"\\3\\%s%s.chm", kModelPrefix, CodeOf(ChooseUiLanguage()));
}

bool IsRightToLeftUi() { return g_rightToLeft; }

bool LanguageDllPath(WCHAR* out, size_t cch) {
  if (!out || cch == 0) return false;
  out[0] = 0;
  WCHAR name[kResourceDllNameChars];
  // Asking for the path also updates the right-to-left state.
  ResourceDllNameForLanguage(name, ARRAYSIZE(name));
  return PathBesideUiDll(name, out, cch);
}

DWORD LoadLanguageDll(HMODULE* out, bool* rightToLeft) {
  if (!out) return ERROR_INVALID_PARAMETER;
  *out = nullptr;
  WCHAR name[kResourceDllNameChars];
  // The right-to-left results are set before the load and stay set when it fails.
  ResourceDllNameForLanguage(name, ARRAYSIZE(name), rightToLeft);
  DWORD error = 0;
  *out = LoadBesideUiDll(name, &error);
  return error;
}

HMODULE LoadBitmapDll() {
  DWORD error = 0;
  return LoadBesideUiDll(u"ZX5531B7ResBmp.dll", &error);
}

void StripFileName(WCHAR* path) {
  if (!path) return;
  WCHAR* cut = nullptr;
  for (WCHAR* p = path; *p; ++p)
    if (*p == u'\\' || *p == u'/') cut = p;
  // "C:\a\b.dll" becomes "C:\a\"; a path with no separator stays whole.
  if (cut) cut[1] = 0;
}

bool UiModuleFolder(WCHAR* out, size_t cch) {
  WCHAR path[MAX_PATH] = {};
  DWORD n = GetModuleFileNameW(UiModuleHandle(), path, MAX_PATH);
  // GetModuleFileNameW returns the full buffer size when it had to cut the path, so that value is
  // a failure too.
  if (n == 0 || n >= MAX_PATH) return false;
  StripFileName(path);
  return SUCCEEDED(StringCchCopyW(out, cch, path));
}

void ToOemNarrow(char* out, size_t cb, const WCHAR* text) {
  if (!out || cb == 0) return;
  out[0] = 0;
  if (!text) return;
  // The length -1 converts the terminating zero as well. Text that does not fit makes the call
  // return 0, and out becomes empty instead of holding a cut text.
  if (WideCharToMultiByte(CP_OEMCP, 0, text, -1, out, (int)(cb > 0x7FFFFFFF ? 0x7FFFFFFF : cb), nullptr, nullptr) <= 0)
    out[0] = 0;
  out[cb - 1] = 0;
}

bool UsesDecimalComma(HMODULE languageDll) {
  WCHAR name[256];
  LoadUiString(languageDll, kStringFirstPaperName, name, ARRAYSIZE(name));
  // A name with "8,5" in it gives true, one with "8.5" false.
  for (const WCHAR* p = name; *p; ++p)
    if (*p == u',') return true;
  return false;
}

int GetWindowsGeneration() {
  OSVERSIONINFOW v{};
  v.dwOSVersionInfoSize = sizeof(v);
  // GetVersionExW reports 6.2 on later Windows to a process whose manifest does not declare
  // support for them, so such a process gets 2, while one that sees 10.0 gets 0.
  if (!GetVersionExW(&v) || v.dwMajorVersion != 6) return 0;
  return v.dwMinorVersion == 0 ? 1 : 2;
}
