// The registry, start-menu and per-user file clean-up of the full removal:
// the spooler's leftover driver and printer keys, the product and update
// tool keys, run values, uninstall entries, device class keys of the
// package's printers and scanners, and the emptied product folders.
#include <cfgmgr32.h>
#include <strsafe.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "build_constants.h"
#include "config.h"
#include "local_printers.h"
#include "shortcuts.h"
#include "steps.h"
#include "sysutil.h"
#include "uninst_doing.h"
#include "uninst_paths.h"
#include "uninst_steps.h"

namespace {

constexpr REGSAM kAccess = KEY_READ | KEY_SET_VALUE | KEY_CREATE_SUB_KEY;
constexpr WCHAR kRunKey[] = u"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr WCHAR kUninstallKey[] = u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
constexpr WCHAR kPrintersKey[] = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers";
constexpr WCHAR kPrinterClassKey[] =
    u"System\\CurrentControlSet\\Control\\Class\\{4D36E979-E325-11CE-BFC1-08002BE10318}";
constexpr WCHAR kUpdateToolKey[] = u"Software\\Noviqo\\";
// The longest key path the steps open; a longer one is skipped, never cut.
constexpr size_t kKeyPathChars = 259;
// Names of matching printer class keys one pass deletes.
constexpr size_t kClassKeysPerPass = 256;

std::u16string DriversKey() {
  return std::u16string(u"SYSTEM\\CurrentControlSet\\Control\\Print\\Environments\\") + kSpoolerEnvironment +
         u"\\Drivers\\Version-3";
}

std::vector<std::u16string> SubkeyNames(HKEY key) {
  std::vector<std::u16string> names;
  for (DWORD i = 0;; ++i) {
    WCHAR name[260] = {};
    if (RegEnumKeyW(key, i, name, std::size(name)) != ERROR_SUCCESS) break;
    names.emplace_back(name);
  }
  return names;
}

bool HasSubkeys(HKEY root, const std::u16string& path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  WCHAR name[260];
  bool any = RegEnumKeyW(key, 0, name, std::size(name)) == ERROR_SUCCESS;
  RegCloseKey(key);
  return any;
}

// A string value of at most `bytes` bytes (with its end); empty when it does not read or fit.
std::u16string StringValue(HKEY root, const std::u16string& path, LPCWSTR name, DWORD bytes) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return {};
  std::vector<WCHAR> value(bytes / sizeof(WCHAR) + 1, 0);
  DWORD size = bytes, type = 0;
  LONG read = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &size);
  RegCloseKey(key);
  if (read != ERROR_SUCCESS || type != REG_SZ) return {};
  return std::u16string(value.data());
}

// Deletes subkey `name` of the key at `parent` (plain deletion: one with
// subkeys of its own stays). False when the parent does not open.
bool DeleteSubkey(HKEY root, LPCWSTR parent, LPCWSTR name) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, parent, 0, kAccess, &key) != ERROR_SUCCESS) return false;
  RegDeleteKeyW(key, name);
  RegCloseKey(key);
  return true;
}

bool IsModelName(const UninstallModelList& models, const std::u16string& name) {
  return IsPackageDriverName(models, name.c_str());
}

bool UsableKeyName(LPCWSTR name) {
  std::u16string single;
  return name && *name && SingleNameOf(name, &single) && single == name;
}

}  // namespace

bool ForEachPrinterDriver(const std::function<bool(const DRIVER_INFO_2W&)>& visit) {
  DWORD needed = 0, count = 0;
  if (EnumPrinterDriversW(nullptr, nullptr, 2, nullptr, 0, &needed, &count) ||
      GetLastError() != ERROR_INSUFFICIENT_BUFFER)
    return false;
  std::vector<BYTE> list(needed);
  if (!EnumPrinterDriversW(nullptr, nullptr, 2, list.data(), needed, &needed, &count)) return false;
  const auto* info = reinterpret_cast<const DRIVER_INFO_2W*>(list.data());
  for (DWORD i = 0; i < count; ++i)
    if (visit(info[i])) break;
  return true;
}

int DeleteDriverRegistryKeys(CDlg_UinstallDoing* page) {
  // A driver the spooler still has keeps its key: only leftovers go.
  std::vector<std::u16string> live;
  ForEachPrinterDriver([&](const DRIVER_INFO_2W& d) {
    if (d.pName) live.emplace_back(d.pName);
    return false;
  });
  const std::u16string driversKey = DriversKey();
  HKEY drivers = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, driversKey.c_str(), 0, kAccess, &drivers) != ERROR_SUCCESS) return 3;
  // A key goes when its name is a model name: a model name that is only part
  // of another driver's name selects nothing.
  for (const std::u16string& name : SubkeyNames(drivers)) {
    if (!IsModelName(page->m_pFrame->m_UninstallModels, name) ||
        std::find(live.begin(), live.end(), name) != live.end())
      continue;
    const std::u16string path = driversKey + u"\\" + name;
    if (path.size() > kKeyPathChars || HasSubkeys(HKEY_LOCAL_MACHINE, path)) continue;
    RegDeleteKeyW(drivers, name.c_str());
  }
  RegCloseKey(drivers);
  return 0;
}

int DeletePrinterRegistryKeys(CDlg_UinstallDoing* page) {
  // A printer the spooler still has keeps its key: only leftovers go.
  std::vector<std::u16string> live;
  ForEachLocalPrinter([&](const PRINTER_INFO_2W& p) {
    if (p.pPrinterName) live.emplace_back(p.pPrinterName);
    return false;
  });
  HKEY printers = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kPrintersKey, 0, kAccess, &printers) != ERROR_SUCCESS) return 3;
  for (const std::u16string& name : SubkeyNames(printers)) {
    const std::u16string path = std::u16string(kPrintersKey) + u"\\" + name;
    if (path.size() > kKeyPathChars) continue;
    bool spooled = false;
    for (const std::u16string& l : live) spooled = spooled || _wcsicmp(l.c_str(), name.c_str()) == 0;
    if (spooled) continue;
    // A printer of the package: its driver is a model name.
    const std::u16string driver = StringValue(HKEY_LOCAL_MACHINE, path, u"Printer Driver", 512);
    if (!IsModelName(page->m_pFrame->m_UninstallModels, driver)) continue;
    DeleteRegistryTree(HKEY_LOCAL_MACHINE, path.c_str());
    RegDeleteKeyW(printers, name.c_str());
  }
  RegCloseKey(printers);
  return 0;
}

void DeleteRegistryTree(HKEY root, LPCWSTR path) {
  HKEY key = nullptr;
  if (!path || RegOpenKeyExW(root, path, 0, kAccess, &key) != ERROR_SUCCESS) return;
  // Pass after pass until one deletes nothing: a key that cannot go ends it.
  for (;;) {
    int deleted = 0;
    for (const std::u16string& name : SubkeyNames(key)) {
      const std::u16string sub = std::u16string(path) + u"\\" + name;
      if (sub.size() > kKeyPathChars) continue;
      if (HasSubkeys(root, sub)) DeleteRegistryTree(root, sub.c_str());
      if (RegDeleteKeyW(key, name.c_str()) == ERROR_SUCCESS) ++deleted;
    }
    if (deleted == 0) break;
  }
  RegCloseKey(key);
}

int DeleteProductKey() {
  HKEY software = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, u"Software", 0, kAccess, &software) != ERROR_SUCCESS) return 3;
  std::u16string name;
  if (!FirstInstallFolderName(&name)) {
    RegCloseKey(software);
    return 3;
  }
  RegDeleteKeyW(software, name.c_str());
  RegCloseKey(software);
  return 0;
}

int DeleteMonitorRunValue() {
  WCHAR name[260] = {};
  ReadConfigText("/SERTUP_INFO/CreateFolder/monitorkey", name, std::size(name));
  if (!name[0]) return 3;
  HKEY run = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kRunKey, 0, kAccess, &run) != ERROR_SUCCESS) return 3;
  RegDeleteValueW(run, name);
  RegCloseKey(run);
  return 0;
}

bool DeleteStartupRunValue() {
  ConfigList entries;
  ReadConfigList("/SERTUP_INFO/StartUp/Process", "Param", entries);
  bool deleted = false;
  for (const ConfigListEntry& e : entries) {
    if (!e.value[0]) continue;
    HKEY run = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kRunKey, 0, kAccess, &run) != ERROR_SUCCESS) continue;
    deleted = RegDeleteValueW(run, e.value) == ERROR_SUCCESS;
    RegCloseKey(run);
  }
  return deleted;
}

int DeleteProductSubkeys(LPCWSTR modelName) {
  if (!UsableKeyName(modelName)) return 3;
  if (Is64BitOs() && IsMultiFuncPackage()) DeleteSubkey(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Wow6432Node", modelName);
  const std::u16string path = std::u16string(u"Software\\") + modelName;
  if (path.size() > 127) return 3;
  HKEY product = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, kAccess, &product) != ERROR_SUCCESS) return 3;
  for (LPCWSTR part : {u"Printer", u"Scanner", u"Scantool"}) {
    RegDeleteKeyW(product, part);
    RegDeleteValueW(product, part);
  }
  RegCloseKey(product);
  return 0;
}

int RemoveStartMenuGroup(CDlg_UinstallDoing* page, LPCWSTR modelKey) {
  WCHAR programs[1024] = {};
  if (!CommonProgramsFolderPath(programs)) return 1;
  StringCchCopyW(page->m_CommonProgramsPath, std::size(page->m_CommonProgramsPath), programs);
  std::u16string first, group;
  if (!UsableKeyName(modelKey) || !FirstInstallFolderName(&first)) return 1;
  // The group as the installer made it: Programs\<first Dir>\<model key>.
  if (FolderBelow(programs, u"\\" + first + u"\\" + modelKey, &group)) DeleteFolderTree(group.c_str());
  return 1;
}

int DeleteProductKeyIfUnused(LPCWSTR modelName) {
  if (!UsableKeyName(modelName)) return 3;
  const std::u16string path = std::u16string(u"Software\\") + modelName + u"\\Printer";
  if (path.size() > 127) return 3;
  HKEY printer = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, kAccess, &printer) == ERROR_SUCCESS) {
    RegCloseKey(printer);
    return 3;
  }
  DeleteSubkey(HKEY_LOCAL_MACHINE, u"Software", modelName);
  return 0;
}

void RemoveEmptyProductFolders(CDlg_UinstallDoing* page) {
  std::u16string first;
  if (!FirstInstallFolderName(&first)) return;
  WCHAR windows[1024] = {}, system[1024] = {};
  GetWindowsDirectoryW(windows, 1024);
  GetSystemDirectoryW(system, 1024);
  for (LPCWSTR base : {static_cast<LPCWSTR>(page->m_CommonProgramsPath), static_cast<LPCWSTR>(windows),
                       static_cast<LPCWSTR>(system)}) {
    std::u16string folder;
    // RemoveDirectoryW removes only an empty folder.
    if (base[0] && FolderBelow(base, first, &folder) &&
        !(GetFileAttributesW(folder.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT))
      RemoveDirectoryW(folder.c_str());
  }
}

void CleanRegistryAndDevices(CDlg_UinstallDoing* page) {
  WCHAR system[1024] = {};
  if (GetSystemDirectoryW(system, 1024)) RemovePackageFolderBelow(system);
  for (const UninstallModelEntry& m : page->m_pFrame->m_UninstallModels) {
    DeleteProductSubkeys(m.modelName);
    WCHAR line[1024];
    StringCchPrintfW(line, std::size(line), u"***Delete %s returun is %d***", m.modelName,
                     static_cast<int>(GetLastError()));
    OutputDebugStringW(line);
    RemoveStartMenuGroup(page, m.modelKey);
    DeleteProductKeyIfUnused(m.modelName);
    DeleteUpdateToolKey(m.modelKey);
    if (UsableKeyName(m.modelKey)) DeleteSubkey(HKEY_LOCAL_MACHINE, kUninstallKey, m.modelKey);
    if (IsMultiFuncPackage()) {
      for (LPCWSTR set : {u"ControlSet001", u"ControlSet002", u"CurrentControlSet"}) {
        WCHAR classKey[260];
        StringCchPrintfW(classKey, std::size(classKey), u"SYSTEM\\%s\\Control\\Class\\{6BDD1FC6-810F-11D0-BEC7-08002BE2092F}",
                         set);
        RemoveScannerMenuKeys(classKey, m.modelKey);
      }
    }
  }
  DEVINST root = 0;
  if (CM_Locate_DevNodeW(&root, nullptr, 0) == CR_SUCCESS) CM_Reenumerate_DevNode(root, 0);
  Sleep(3000);
  RemoveEmptyProductFolders(page);
  DeleteProductKey();
}

namespace {

int DeleteAppDataFile(ConfigPath path) {
  WCHAR name[260] = {};
  ReadConfigText(path, name, std::size(name));
  std::u16string single, file;
  if (!name[0] || !SingleNameOf(name, &single)) return 0;
  WCHAR appData[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, appData)) ||
      !FolderBelow(appData, single, &file))
    return 0;
  DWORD attributes = GetFileAttributesW(file.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return 0;
  SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);
  return DeleteFileW(file.c_str());
}

}  // namespace

int DeleteUiDataFile() { return DeleteAppDataFile("/SERTUP_INFO/CreateFolder/uidat"); }
int DeleteFaxDataFile() { return DeleteAppDataFile("/SERTUP_INFO/CreateFolder/faxdat"); }

void FlagModelDevicesForReinstall(CDlg_UinstallDoing* page) {
  for (const UninstallModelEntry& m : page->m_pFrame->m_UninstallModels) {
    if (!m.modelKey[0]) continue;
    WCHAR flag[1024] = {};
    ReadConfigAttr("/SERTUP_INFO/DEVICEFLAG/Flag", m.modelKey, flag, std::size(flag));
    OutputDebugStringW((std::u16string(u"--- my Uninstall model :") + flag).c_str());
    if (!flag[0]) continue;
    SetDeviceReinstallFlag(flag, 1);
    SetDeviceReinstallFlag((std::u16string(flag) + u"_Fax").c_str(), 1);
  }
}

int RemovePrinterClassKeys() {
  ConfigList models;
  ReadConfigList("/SERTUP_INFO/MODEL/Model_Info", "type", models);
  HKEY classKey = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kPrinterClassKey, 0, kAccess, &classKey) != ERROR_SUCCESS) return 3;
  for (;;) {
    std::vector<std::u16string> doomed;
    for (const std::u16string& name : SubkeyNames(classKey)) {
      const std::u16string path = std::u16string(kPrinterClassKey) + u"\\" + name;
      if (path.size() > kKeyPathChars) continue;
      const std::u16string description = StringValue(HKEY_LOCAL_MACHINE, path, u"DriverDesc", 256);
      if (description.empty()) continue;
      for (const ConfigListEntry& m : models)
        if (m.text[0] && description == m.text) {
          doomed.push_back(name);
          break;
        }
      if (doomed.size() == kClassKeysPerPass) break;
    }
    int deleted = 0;
    for (const std::u16string& name : doomed) deleted += RegDeleteKeyW(classKey, name.c_str()) == ERROR_SUCCESS;
    // A full list may have left more behind: another pass, while passes delete.
    if (doomed.size() < kClassKeysPerPass || deleted == 0) break;
  }
  RegCloseKey(classKey);
  return 0;
}

bool DeleteKeyWithSubkeys(HKEY root, const std::u16string& path) {
  if (RegDeleteKeyW(root, path.c_str()) == ERROR_SUCCESS) return true;
  HKEY key = nullptr;
  LONG opened = RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key);
  if (opened != ERROR_SUCCESS) return opened == ERROR_FILE_NOT_FOUND;
  std::u16string previous;
  for (;;) {
    WCHAR name[260] = {};
    if (RegEnumKeyW(key, 0, name, std::size(name)) != ERROR_SUCCESS) break;
    const std::u16string sub = path + u"\\" + name;
    // The same first subkey again: it did not go, and would not next time.
    if (sub == previous || sub.size() > 519 || !DeleteKeyWithSubkeys(root, sub)) break;
    previous = sub;
  }
  RegCloseKey(key);
  return RegDeleteKeyW(root, path.c_str()) == ERROR_SUCCESS;
}

void RemoveScannerMenuKeys(LPCWSTR classKeyPath, LPCWSTR modelKey) {
  if (!modelKey || !*modelKey) return;
  WCHAR description[260] = {};
  ReadConfigAttr("/SERTUP_INFO/SCANNERMENT/Element", modelKey, description, std::size(description));
  if (!description[0]) return;
  HKEY classKey = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, classKeyPath, 0, KEY_ALL_ACCESS, &classKey) != ERROR_SUCCESS) return;
  const std::vector<std::u16string> names = SubkeyNames(classKey);
  RegCloseKey(classKey);
  for (const std::u16string& name : names) {
    const std::u16string path = std::u16string(classKeyPath) + u"\\" + name;
    if (path.size() > 519) continue;
    if (StringValue(HKEY_LOCAL_MACHINE, path, u"DriverDesc", 512) == description)
      DeleteKeyWithSubkeys(HKEY_LOCAL_MACHINE, path);
  }
}

int DeleteWow64ProductKeys(LPCWSTR prefix) {
  const std::vector<std::u16string> texts = InstallFolderTexts();
  std::u16string first, second;
  if (texts.size() < 2 || !SingleNameOf(texts[0], &first) || !SingleNameOf(texts[1], &second)) return 3;
  const std::u16string k = std::u16string(prefix) + u"\\" + first;
  if (k.size() > 127) return 3;
  HKEY product = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, k.c_str(), 0, kAccess, &product) != ERROR_SUCCESS) return 3;
  // The subkey first, then the key it emptied.
  RegDeleteKeyW(product, second.c_str());
  RegCloseKey(product);
  DeleteSubkey(HKEY_LOCAL_MACHINE, prefix, first.c_str());
  return 0;
}

int DeleteUpdateToolKey(LPCWSTR modelKey) {
  if (!UsableKeyName(modelKey)) return 3;
  HKEY tool = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kUpdateToolKey, 0, kAccess, &tool) != ERROR_SUCCESS) return 3;
  RegDeleteKeyW(tool, modelKey);
  RegCloseKey(tool);
  return 0;
}
