// Product registry keys, uninstall entry, shortcuts and start-up entries.
// Every value is a string whose size covers its terminating zero.
#include "product_registry.h"

#include <strsafe.h>

#include <string>

#include "config.h"
#include "install_page.h"
#include "paths.h"
#include "printer_steps.h"
#include "product_settings.h"
#include "shortcuts.h"
#include "staging.h"
#include "steps.h"
#include "sysutil.h"

namespace {

// Writes the registry side of an installation: product keys below the machine's Software key,
// uninstall entries, Run values and the per-user driver package version. WriteModelRegistry reads
// driver names from the package configuration and passes each to WriteProductKeys, which hands
// tables of KeyWrite rows to ApplyWrites. RegisterUninstallAndShortcuts gets its model keys from
// InstallModelKeys and gives each one an uninstall entry and a program group. Staging has to come
// first, since WriteUninstallEntry writes nothing while the uninstall program is not on disk. A
// key path that does not fit its buffer ends the function before that key is opened.
constexpr size_t kText = 1024;
constexpr WCHAR kUninstallKey[] = u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
constexpr WCHAR kRunKey[] = u"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

LONG SetString(HKEY key, LPCWSTR name, LPCWSTR text) {
  DWORD bytes = static_cast<DWORD>((wcslen(text) + 1) * sizeof(WCHAR));
  return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), bytes);
}

// One write of a product key: a value, or a subkey created empty.
struct KeyWrite {
  // A registry key can hold a value and a subkey of the same name, so one name may appear in two
  // rows, once with a text and once without.
  LPCWSTR name;
  LPCWSTR text;  // null: the subkey `name`
};

// Each write opens the key afresh, as the key may be shared with an older
// installation's tools; the first failure ends the writes.
bool ApplyWrites(LPCWSTR keyPath, const KeyWrite* writes, size_t count) {
  // Rows are applied in table order and nothing is rolled back: when the third row fails, the
  // first two stay written.
  for (size_t i = 0; i < count; ++i) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyPath, 0, KEY_READ | KEY_WRITE, &key) != ERROR_SUCCESS) return false;
    LONG result;
    if (writes[i].text) {
      result = SetString(key, writes[i].name, writes[i].text);
    } else {
      HKEY sub = nullptr;
      // Creating a subkey that already exists just opens it, so a repeated installation does not
      // fail here.
      result = RegCreateKeyExW(key, writes[i].name, 0, nullptr, 0, KEY_READ, nullptr, &sub, nullptr);
      if (result == ERROR_SUCCESS) RegCloseKey(sub);
    }
    // Closed before the result is tested, so the failing return does not leave the handle open.
    RegCloseKey(key);
    if (result != ERROR_SUCCESS) return false;
  }
  return true;
}

// ApplyWrites only opens keys, so this has to succeed for a path before any row is written to it.
// An existing key is opened and keeps its contents.
bool CreateMachineKey(LPCWSTR path) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, KEY_READ, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return false;
  RegCloseKey(key);
  return true;
}

}  // namespace

bool WriteProductKeys(LPCWSTR driverName, LPCWSTR language, LPCWSTR suffix, LPCWSTR address, LPCWSTR timeText) {
  // Without a driver name the key would be Software itself, and its values
  // and subkeys would land where no removal looks for them.
  if (!driverName || !driverName[0]) return false;
  WCHAR type[kText] = {};
  ReadPackageKeyed("/SERTUP_INFO/KEYTYPE/Typename", driverName, type, kText);
  WCHAR programFiles[MAX_PATH] = {}, appData[MAX_PATH] = {}, statusMonitor[kText];
  SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILES, nullptr, SHGFP_TYPE_CURRENT, programFiles);
  SHGetFolderPathW(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, appData);
  BuildPath(statusMonitor, kText, {appData, kStatusMonitorFolder});
  WCHAR keyPath[kText], mirrorPath[kText];
  // Both paths are built before the first key is created, so a driver name too long for either
  // leaves the registry untouched, even where the mirror is not needed.
  if (!BuildPath(keyPath, kText, {u"Software\\", driverName}) ||
      !BuildPath(mirrorPath, kText, {u"SOFTWARE\\Wow6432Node\\", driverName}))
    return false;
  if (!CreateMachineKey(keyPath)) return false;

  // "Printer" and "Scanner" come in pairs: the row with null makes the subkey, the next one sets
  // the value of the same name beside it.
  const KeyWrite first[] = {{u"Language", language}, {u"Suffix", suffix},         {u"IP", address},
                            {u"IP TIME", timeText},  {u"Printer", nullptr},       {u"Printer", programFiles},
                            {u"Scanner", nullptr},   {u"Scanner", programFiles}};
  if (!ApplyWrites(keyPath, first, std::size(first))) return false;
  // The 32-bit programs of the package read their copy of the settings.
  if (Is64BitOs()) {
    const KeyWrite mirror[] = {{u"Language", language},
                               {u"Suffix", suffix},
                               {u"Printer", programFiles},
                               {u"Scanner", programFiles},
                               {u"Scantool", programFiles}};
    // A failure in the mirror returns before the `rest` rows, so the main key then lacks
    // "Scantool", "Type" and "StatusMonitor".
    if (!CreateMachineKey(mirrorPath) || !ApplyWrites(mirrorPath, mirror, std::size(mirror))) return false;
  }
  const KeyWrite rest[] = {{u"Scantool", nullptr},
                           {u"Scantool", programFiles},
                           {u"Type", type},
                           {u"StatusMonitor", statusMonitor}};
  return ApplyWrites(keyPath, rest, std::size(rest));
}

void WriteModelRegistry(CDlg_Install* page) {
  TraceStepEntry("WriteModelRegistry");
  const CDlg_MainManage& frame = *page->m_pFrame;
  // Stays empty without network targets, and "IP" is then written as an empty string. With several
  // targets only the first one's address is recorded.
  WCHAR address[256] = {};
  if (!frame.m_NetInstallTargets.empty())
    StringCchCopyW(address, std::size(address), frame.m_NetInstallTargets.front().address);
  WCHAR timeText[32];
  // Milliseconds since Windows started, as decimal text, not a clock time: one minute after the
  // start gives "60000". It is taken once, so all product keys of this run carry the same "IP
  // TIME".
  StringCchPrintfW(timeText, std::size(timeText), u"%u", static_cast<unsigned>(GetTickCount()));

  WCHAR driverName[kText] = {};
  ReadPackageKeyed("/SERTUP_INFO/PriName/PriModel", frame.m_ModelKey, driverName, kText);
  // The result is not used here or below, so a failed driver name does not keep the following ones
  // from being written.
  WriteProductKeys(driverName, frame.m_UiLanguage, frame.m_ProductSuffix, address, timeText);
  WCHAR faxName[kText] = {};
  ReadPackageKeyed("/SERTUP_INFO/FaxName/FaxModel", frame.m_ModelKey, faxName, kText);
  if (faxName[0]) {
    OutputDebugStringW(u"***write fax in regedit");
    WriteProductKeys(faxName, frame.m_UiLanguage, frame.m_ProductSuffix, address, timeText);
  }
  for (const ModelEntry& model : frame.m_PackageModels) {
    // A model without a driver name writes the one before it again.
    ReadConfigAttr("/SERTUP_INFO/PriName/PriModel", model.text, driverName, kText);
    WriteProductKeys(driverName, frame.m_UiLanguage, frame.m_ProductSuffix, address, timeText);
  }
}

void WriteUninstallEntry(LPCWSTR modelKey, LPCWSTR) {
  // An entry whose program is not there could never be removed again.
  WCHAR remover[kText], quoted[kText + 2];
  // Both tests are needed: InstalledUninstallProgram looks for the program in the package and only
  // composes its installed path, while PathFileExistsW shows that the copy arrived.
  if (!InstalledUninstallProgram(remover) || !PathFileExistsW(remover)) {
    TraceText(u"No uninstall program, no uninstall entry: ", modelKey);
    return;
  }
  WCHAR keyPath[kText], system[MAX_PATH] = {}, iconName[kText] = {}, icon[kText];
  if (!BuildPath(keyPath, kText, {kUninstallKey, modelKey}) || !BuildPath(quoted, std::size(quoted), {u"\"", remover, u"\""}))
    return;
  GetSystemDirectoryW(system, MAX_PATH);
  ReadPackageText("SERTUP_INFO/CreateFolder/iconname", iconName, kText);
  // The parts are joined as they are, so the configured icon name has to bring its own leading
  // backslash. A path that does not fit gives an empty DisplayIcon, and the entry is still
  // written.
  if (!BuildPath(icon, kText, {system, iconName})) icon[0] = 0;
  WCHAR uiLanguage[128] = {};
  UiLanguageName(uiLanguage);
  // The publisher follows UiLanguageName, not the language passed by the caller.
  LPCWSTR publisher = wcscmp(uiLanguage, u"Simplified_Chinese") == 0 ? kPublisherChinese : kPublisherEnglish;

  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, keyPath, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return;
  const KeyWrite values[] = {{u"DisplayName", modelKey},      {u"DisplayIcon", icon},
                             {u"URLInfoAbout", kDeveloperUrl}, {u"DisplayVersion", u"1.0.0.1"},
                             {u"Publisher", publisher},        {u"UninstallString", quoted}};
  // These rows go straight to SetString, so a null text does not mean a subkey here as it does in
  // ApplyWrites; every row needs a text.
  for (const KeyWrite& value : values)
    if (SetString(key, value.name, value.text) != ERROR_SUCCESS) break;
  RegCloseKey(key);
}

void RegisterUninstallAndShortcuts(CDlg_Install* page) {
  TraceStepEntry("RegisterUninstallAndShortcuts");
  const CDlg_MainManage& frame = *page->m_pFrame;
  ModelKeySource source;
  std::vector<const WCHAR*> keys = InstallModelKeys(frame, &source);
  const WCHAR* previous = u"";
  for (const WCHAR* key : keys) {
    if (source == ModelKeySource::kNetTargets) TraceText(u"net install printer", key);
    if (source == ModelKeySource::kWifiConfigured) TraceText(u"auto wifi config -- net install printer", key);
    if (source == ModelKeySource::kUsbTargets) TraceText(u"usb install printer", key);
    // Only neighbours are compared: the keys A, A, B, A are handled as A, B, A, and the last A
    // writes its entry and links over the first. An empty key is skipped without changing
    // `previous`, so A, "", A is handled once.
    if (!key[0] || wcscmp(key, previous) == 0) continue;
    previous = key;
    WriteUninstallEntry(key, frame.m_UiLanguage);
    CreateShortcuts(key, frame.m_ProgramFilesPath, frame.m_UiLanguage);
  }
}

int WriteRunValue(LPCWSTR name, LPCWSTR content) {
  HKEY key = nullptr;
  // The null tests come first, so no key is open when they fail and the early return has nothing
  // to close.
  if (!name || !content || RegOpenKeyExW(HKEY_LOCAL_MACHINE, kRunKey, 0, KEY_READ | KEY_WRITE, &key) != ERROR_SUCCESS)
    return 3;
  // A longer content is refused: cut, it would name another program.
  LONG result = wcslen(content) < kText ? SetString(key, name, content) : ERROR_INVALID_DATA;
  RegCloseKey(key);
  return result == ERROR_SUCCESS ? 0 : 3;
}

void StartStartupProcess(CDlg_Install*) {
  TraceStepEntry("StartStartupProcess");
  WCHAR drive[MAX_PATH];
  // The prefix is the Windows folder without its last part, "C:" for "C:\Windows", so each
  // configured program path has to begin with a backslash.
  if (!SystemDrivePrefix(drive)) return;
  ConfigList programs;
  ReadConfigList("/SERTUP_INFO/StartUp/Process", "Param", programs);
  for (const ConfigListEntry& entry : programs) {
    WCHAR program[MAX_PATH], content[kText];
    // A path that does not fit names another program: none is started.
    if (!BuildPath(program, MAX_PATH, {drive, entry.text})) continue;
    // The program is started now and, through the Run key, at later logons. The outcome of this
    // start is not looked at, so the Run value is written either way.
    ShellExecuteW(nullptr, nullptr, program, entry.value, nullptr, SW_SHOWNORMAL);
    // Quoted, so that Windows does not try "C:\Program.exe" first.
    if (BuildPath(content, kText, {u"\"", program, u"\" \"", entry.value, u"\""})) WriteRunValue(entry.value, content);
  }
}

void WriteDriverPackageVersion(LPCWSTR modelKey) {
  WCHAR version[kText] = {};
  ReadPackageText("/SERTUP_INFO/DrvPackageVer", version, kText);
  // Tested before the key is created, so a package without a version leaves no empty key behind.
  if (!version[0]) return;
  WCHAR keyPath[kText];
  if (!BuildPath(keyPath, kText, {kPackageVersionKey, modelKey})) return;
  HKEY key = nullptr;
  // HKEY_CURRENT_USER belongs to the account the installer runs as; other users of the machine do
  // not get this value.
  if (RegCreateKeyExW(HKEY_CURRENT_USER, keyPath, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return;
  SetString(key, u"CurrentVersion", version);
  RegCloseKey(key);
}
