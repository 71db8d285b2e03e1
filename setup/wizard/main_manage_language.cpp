// The install frame's UI language: the offered languages, the choice made
// once in the constructor, the language and image resource modules, the
// file suffix, the restart in another language and the user guide.
#include <strsafe.h>

#include <string>

#include "build_constants.h"
#include "config.h"
#include "install_page.h"
#include "main_manage.h"
#include "paths.h"
#include "quikinst_app.h"
#include "staging.h"
#include "sysutil.h"
#include "ui_text.h"

namespace {

// Settles which language the frame speaks and loads what that language needs. LoadLanguageList
// keeps the configured languages whose module file exists in the package, and ChooseUiLanguage
// picks m_UiLanguage, falling back on that list when neither a request nor an installed package
// decides. The other steps read m_UiLanguage: the resource modules, the product suffix and the
// user guide key. The list therefore has to be filled before the choice, and the choice made
// before any of those steps. Switching language later goes through a new process, which
// RestartWithLanguage starts before it ends this dialog.
struct LanguageName {
  const WCHAR* name;
  const WCHAR* display;
};

const LanguageName kBuiltinLanguageNames[] = {
    {u"Arabic", u"العربية"},
    {u"Simplified_Chinese", u"中文（简体）"},
    {u"Traditional_Chinese", u"中文（繁體）"},
    {u"English", u"English"},
    {u"French", u"Français"},
    {u"Italian", u"Italiano"},
    {u"Japanese", u"日本語"},
    {u"Russian", u"pусский"},  // the first letter is a Latin "p"
    {u"Spanish", u"Español"},
    {u"Hebrew", u"עברית"},
    {u"German", u"deutsch"},
    {u"Turkish", u"Türkçe"},
    {u"Polish", u"Polski"},
    {u"Swedish", u"Svenska"},
    {u"Norwegian", u"Norsk"},
    {u"Portuguese", u"Português"},
};

// Here the second field holds a file suffix, not a name to show. English has no row because
// LanguageSuffix starts from enus and only a match replaces it.
const LanguageName kSuffixes[] = {
    {u"Simplified_Chinese", u"zhcn"}, {u"Arabic", u"ar"},  {u"French", u"fr"},  {u"German", u"de"},
    {u"Italian", u"it"},              {u"Japanese", u"ja"}, {u"Norwegian", u"no"}, {u"Russian", u"ru"},
    {u"Spanish", u"esmx"},            {u"Swedish", u"sv"},  {u"Traditional_Chinese", u"zhtw"},
    {u"Turkish", u"tr"},              {u"Hebrew", u"he"},
};

// A directory of that name does not count, so a path that ends at a folder is refused like a
// missing one.
bool FileExists(LPCWSTR path) {
  DWORD a = GetFileAttributesW(path);
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

// The running program's path; empty when it does not fit `width`.
std::u16string ProgramPath(size_t width) {
  std::u16string path(width + 1, u'\0');
  // A path that is too long is cut and the call returns the full buffer size, width + 1. With a
  // width of 260 that is 261, so n > width tells a cut path from one that just fits.
  DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(width + 1));
  if (n == 0 || n > width) return {};
  path.resize(n);
  return path;
}

}  // namespace

void CDlg_MainManage::LoadLanguageList() {
  ConfigList entries;
  ReadConfigList("/SERTUP_INFO/DLL_SETUP/source_dll", "ID", entries);
  for (ConfigListEntry& e : entries) {
    // The text is rewritten in place, so this has to come before the path is built from it.
    ReplaceSystembit(e.text, std::size(e.text));
    WCHAR path[512];
    // A path that does not fit is refused, so it never names another file.
    if (!BuildPath(path, std::size(path), {PackageRoot, e.text}) || !FileExists(path)) continue;
    // Both fields start as the configured name. ApplyLanguageDisplayNames later replaces the
    // second where the built-in table has a row, so a language without a row still shows
    // something.
    m_Languages.push_back({e.value, e.value});
  }
}

// Takes the first source that gives an answer: the request, the installed package's language, the
// user's UI language if listed, English if listed or if the list is empty, then the first listed
// language. With French and German listed and an Italian user, the result is French.
void CDlg_MainManage::ChooseUiLanguage(LPCWSTR requestedLanguage) {
  if (requestedLanguage && *requestedLanguage) {
    StringCchCopyW(m_UiLanguage, std::size(m_UiLanguage), requestedLanguage);
    return;
  }
  WCHAR installed[256] = {};
  // Zero means the language was read. It is used without a look at m_Languages, and finding it
  // also marks the package as installed.
  if (ReadInstalledLanguage(installed) == 0) {
    StringCchCopyW(m_UiLanguage, std::size(m_UiLanguage), installed);
    m_bPackageInstalled = 1;
    return;
  }
  auto listed = [this](LPCWSTR name) {
    for (const LanguageEntry& l : m_Languages)
      if (l.name == name) return true;
    return false;
  };
  WCHAR user[128] = {};
  UiLanguageName(user);
  if (listed(user))
    StringCchCopyW(m_UiLanguage, std::size(m_UiLanguage), user);
  else if (m_Languages.empty() || listed(u"English"))
    StringCchCopyW(m_UiLanguage, std::size(m_UiLanguage), u"English");
  else
    StringCchCopyW(m_UiLanguage, std::size(m_UiLanguage), m_Languages.front().name.c_str());
  // Reached only when no installed language was read, so an installed printer is the remaining
  // sign of an earlier installation.
  if (IsPackagePrinterInstalled()) m_bPackageInstalled = 1;
}

void CDlg_MainManage::ApplyLanguageDisplayNames() {
  for (LanguageEntry& l : m_Languages) {
    for (const LanguageName& row : kBuiltinLanguageNames) {
      if (l.name == row.name) {
        l.displayName = row.display;
        break;
      }
    }
  }
}

// Returns 1 only when the language module is loaded and set as the resource source. It can run
// again for another language, because it first lets go of the modules of the previous call.
int CDlg_MainManage::LoadLanguageResourceDll() {
  std::u16string path = CopyLanguageDlls(m_UiLanguage);
  // The resource handle must stop pointing at the old module before FreeLibrary, or a later
  // resource lookup would read unmapped memory.
  if (AfxGetResourceHandle() == m_hLanguageDll) AfxSetResourceHandle(nullptr);
  for (HMODULE* module : {&m_hLanguageDll, &m_hImageDll}) {
    if (*module) FreeLibrary(*module);
    *module = nullptr;
  }
  // The image module comes first, and its failure ends the call with no language module loaded.
  if (!LoadImageResourceDll()) return 0;
  m_hLanguageDll = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  // A module without the frame's dialog is no language module: one that is
  // cut short or malformed leaves the installer's own resources in place.
  if (m_hLanguageDll && !FindResourceW(m_hLanguageDll, MAKEINTRESOURCEW(IDD_MAIN_MANAGE), MAKEINTRESOURCEW(5))) {
    FreeLibrary(m_hLanguageDll);
    m_hLanguageDll = nullptr;
  }
  if (!m_hLanguageDll) return 0;
  AfxSetResourceHandle(m_hLanguageDll);
  return 1;
}

// Right-to-left languages do without the image module. That counts as success, with m_bUseImageDll
// at 0 so that pages don't switch to the module for their bitmaps.
int CDlg_MainManage::LoadImageResourceDll() {
  if (IsRightToLeftLanguage(m_UiLanguage)) {
    m_bUseImageDll = 0;
    return 1;
  }
  m_bUseImageDll = 1;
  std::u16string program = ProgramPath(MAX_PATH);
  size_t cut = program.rfind(u'\\');
  if (cut == std::u16string::npos) return 0;
  // The cut drops the last backslash as well, so kImageModuleName has to begin with one.
  std::u16string path = program.substr(0, cut) + kImageModuleName;
  m_hImageDll = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  return m_hImageDll ? 1 : 0;
}

// A suffix in the configuration wins over the table, and the table over enus. Without a configured
// value, Simplified_Chinese gives zhcn and English gives enus.
void CDlg_MainManage::LanguageSuffix() {
  WCHAR suffix[256] = {};
  ReadConfigAttr("/SERTUP_INFO/SUFFIX/suffixName", m_UiLanguage, suffix, std::size(suffix));
  if (!suffix[0]) {
    LPCWSTR byName = u"enus";
    for (const LanguageName& row : kSuffixes)
      if (wcscmp(m_UiLanguage, row.name) == 0) byName = row.display;
    StringCchCopyW(suffix, std::size(suffix), byName);
  }
  StringCchCopyNW(m_ProductSuffix, std::size(m_ProductSuffix), suffix, 255);
}

// Returns 1 once the new process runs and this dialog is ending. On 0 the dialog stays open, and
// the single-instance hold is as it was or has been asked for again.
int CDlg_MainManage::RestartWithLanguage(LPCWSTR name) {
  if (!name || !*name) return 0;
  // A restart is accepted only on these two pages, so it cannot cut off an installation in
  // progress.
  if (WizardState != kStateUsbOnly && WizardState != kStateConnectionType) return 0;
  std::u16string program = ProgramPath(1023);
  if (program.empty()) return 0;
  // CreateProcessW may write into its command line, so this has to be a writable array and not a
  // constant string.
  WCHAR commandLine[2048];
  if (FAILED(StringCchPrintfW(commandLine, std::size(commandLine), u"\"%s\" -install -Languange %s ", program.c_str(),
                              name)))
    return 0;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_SHOW;
  PROCESS_INFORMATION started{};
  // The new installer must not find this one's mutex: it is let go just
  // before the start and taken again when the start fails.
  ReleaseSingleInstance();
  if (!CreateProcessW(nullptr, commandLine, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &started)) {
    OutputDebugStringW(u"RestartWithLanguage: the new installer did not start");
    TakeSingleInstance();
    return 0;
  }
  // Closing the handles does not end the new process; it only drops this process's references to
  // it.
  CloseHandle(started.hThread);
  CloseHandle(started.hProcess);
  EndDialog(IDOK);
  return 1;
}

// The caller's buffer must hold 1024 characters, the size passed to BuildPath. It is emptied
// first, so a failure does not leave old text behind.
bool CDlg_MainManage::UserGuidePath(WCHAR* path) {
  if (!path) return false;
  path[0] = 0;
  LPCWSTR key = m_UiLanguage;
  if (wcscmp(key, u"English") == 0 && GetUserDefaultUILanguage() == 1037) key = u"Israel";
  WCHAR relative[1024] = {};
  ReadConfigAttr("/SERTUP_INFO/MANUAL/source_doc", key, relative, std::size(relative));
  // A path that does not fit is refused: it stays empty and names no file.
  BuildPath(path, 1024, {PackageRoot, relative});
  OutputDebugStringW((std::u16string(u"用户指南文件路径:") + path).c_str());
  // The relative part is tested too, because without a configured guide the built path would name
  // no more than the package root.
  return path[0] && relative[0] && FileExists(path);
}

void CDlg_MainManage::OpenUserGuide() {
  WCHAR path[1024];
  WCHAR text[kUiTextWidth] = {};
  if (UserGuidePath(path)) {
    HINSTANCE result = ShellExecuteW(m_hWnd, nullptr, path, nullptr, nullptr, SW_SHOWMAXIMIZED);
    const INT_PTR code = reinterpret_cast<INT_PTR>(result);
    WCHAR line[64];
    StringCchPrintfW(line, std::size(line), u"ShellExecute() return value = %ld", static_cast<long>(code));
    OutputDebugStringW(line);
    // ShellExecuteW reports success with a value above 32. Lower values are error codes, and they
    // lead to a different message than a guide that was not found.
    if (code > 32) return;
    LoadUiText(175, text);
    MessageBoxW(m_hWnd, text, u"", MB_OK | BoxDirection());
    return;
  }
  LoadUiText(174, text);
  MessageBoxW(m_hWnd, text, u"", MB_OK | MB_ICONEXCLAMATION | BoxDirection());
}
