// The package's copies in the system's INF store and its device nodes:
// uninstalling the "oem*.inf" files that name the package or copy its staged
// INFs, flagging nodes for reinstall, and removing the nodes of its printers
// and scanners.
#include <cfgmgr32.h>
#include <newdev.h>
#include <setupapi.h>
#include <strsafe.h>

#include <cstdint>
#include <string>
#include <vector>

#include "config.h"
#include "steps.h"
#include "uninst_steps.h"
#include "usb_search.h"

namespace {

// {4D36E979-E325-11CE-BFC1-08002BE10318}
constexpr GUID kPrinterClass = {0x4D36E979, 0xE325, 0x11CE, {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}};
// {28D78FAD-5A12-11D1-AE5B-0000F803A8C2}
constexpr GUID kUsbPrintInterface = {0x28D78FAD, 0x5A12, 0x11D1, {0xAE, 0x5B, 0x00, 0x00, 0xF8, 0x03, 0xA8, 0xC2}};
constexpr LPCWSTR kManufacturerSections[] = {u"Veltrix", u"Veltrix.NTx86", u"Morvik", u"Morvik.NTx86"};

using SetupUninstallOemInfProc = BOOL(WINAPI*)(PCWSTR, DWORD, PVOID);
using DiUninstallDeviceProc = BOOL(WINAPI*)(HWND, HDEVINFO, PSP_DEVINFO_DATA, DWORD, PBOOL);

void Trace(const std::u16string& text) { OutputDebugStringW(text.c_str()); }

bool StartsWithNoCase(const WCHAR* text, const std::u16string& prefix) {
  for (size_t i = 0; i < prefix.size(); ++i) {
    WCHAR a = text[i], b = prefix[i];
    if (!a) return false;
    if (a >= u'a' && a <= u'z') a = static_cast<WCHAR>(a - 32);
    if (b >= u'a' && b <= u'z') b = static_cast<WCHAR>(b - 32);
    if (a != b) return false;
  }
  return true;
}

// Removes the nodes of `enumerator` whose device ID begins with one of the
// prefixes; an empty prefix matches nothing.
int RemoveDevicesWithPrefixes(LPCWSTR enumerator, const std::vector<std::u16string>& prefixes) {
  HDEVINFO set = SetupDiGetClassDevsW(&kPrinterClass, enumerator, nullptr, DIGCF_ALLCLASSES);
  if (set == INVALID_HANDLE_VALUE) return 2;
  SP_DEVINFO_DATA device{};
  device.cbSize = sizeof device;
  for (DWORD i = 0; SetupDiEnumDeviceInfo(set, i, &device); ++i) {
    WCHAR id[200] = {};
    if (CM_Get_Device_IDW(device.DevInst, id, std::size(id), 0) != CR_SUCCESS) id[0] = 0;
    Trace(std::u16string(id) + u"\r\n");
    bool match = false;
    for (const std::u16string& prefix : prefixes)
      if (!prefix.empty() && StartsWithNoCase(id, prefix)) {
        match = true;
        break;
      }
    if (!match || !id[0]) continue;
    // The device is removed on the machine the set was built for: its
    // handle comes from the set's detail record, and the ID read there again
    // must still be there.
    SP_DEVINFO_LIST_DETAIL_DATA_W detail{};
    detail.cbSize = sizeof detail;
    WCHAR again[200] = {};
    if (!SetupDiGetDeviceInfoListDetailW(set, &detail) ||
        CM_Get_Device_ID_ExW(device.DevInst, again, std::size(again), 0, detail.RemoteMachineHandle) != CR_SUCCESS)
      continue;
    if (SetupDiCallClassInstaller(DIF_REMOVE, set, &device)) {
      SP_DEVINSTALL_PARAMS_W params{};
      params.cbSize = sizeof params;
      SetupDiGetDeviceInstallParamsW(set, &device, &params);
      Trace(std::u16string(u"DeleteDevices: deleted successfully : ") + id);
    }
  }
  SetupDiDestroyDeviceInfoList(set);
  return 0;
}

// Uninstalls the INF copy `path` (file name `name` in the INF folder): on
// Windows 2000 by deleting it and its PNF, otherwise through the setup
// library with the force-delete flag.
void UninstallOemInf(LPCWSTR path, LPCWSTR name, const OSVERSIONINFOW& version) {
  SetFileAttributesW(path, FILE_ATTRIBUTE_NORMAL);
  if (version.dwMajorVersion == 5 && version.dwMinorVersion == 0) {
    DeleteFileW(path);
    std::u16string pnf = path;
    size_t dot = pnf.rfind(u'.');
    if (dot != std::u16string::npos) DeleteFileW((pnf.substr(0, dot + 1) + u"PNF").c_str());
    return;
  }
  HMODULE setupapi = LoadLibraryW(u"setupapi.dll");
  if (!setupapi) return;
  auto uninstall = reinterpret_cast<SetupUninstallOemInfProc>(GetProcAddress(setupapi, "SetupUninstallOEMInfW"));
  WCHAR fileName[130] = {};
  if (uninstall && SUCCEEDED(StringCchCopyW(fileName, std::size(fileName), name)))
    uninstall(fileName, SUOI_FORCEDELETE, nullptr);
  FreeLibrary(setupapi);
}

// The bytes of a file of at most `limit` bytes; false when it cannot be read
// whole or is larger.
bool ReadSmallFile(LPCWSTR path, size_t limit, std::string* bytes) {
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size{};
  bool ok = GetFileSizeEx(file, &size) && size.QuadPart >= 0 && static_cast<uint64_t>(size.QuadPart) <= limit;
  if (ok) {
    bytes->assign(static_cast<size_t>(size.QuadPart), '\0');
    DWORD got = 0;
    ok = bytes->empty() || (ReadFile(file, bytes->data(), static_cast<DWORD>(bytes->size()), &got, nullptr) &&
                            got == bytes->size());
  }
  CloseHandle(file);
  return ok;
}

// The INF folder and its "oem*.inf" pattern (260 characters each).
bool InfFolderPaths(WCHAR* folder, WCHAR* pattern) {
  WCHAR windows[260] = {};
  GetWindowsDirectoryW(windows, 260);
  return windows[0] && SUCCEEDED(StringCchPrintfW(folder, 260, u"%s\\inf", windows)) &&
         SUCCEEDED(StringCchPrintfW(pattern, 260, u"%s\\oem*.inf", folder));
}

}  // namespace

int RemoveOemInfPackages(LPCWSTR key, LPCWSTR expected) {
  // An empty key or value would match every foreign INF that lacks the key.
  if (!key || !*key || !expected || !*expected) return 3;
  OSVERSIONINFOW version{};
  version.dwOSVersionInfoSize = sizeof version;
  if (!GetVersionExW(&version)) version.dwMajorVersion = 0;
  WCHAR folder[260], pattern[260];
  if (!InfFolderPaths(folder, pattern)) return 3;
  const DWORD folderAttributes = GetFileAttributesW(folder);
  SetFileAttributesW(folder, FILE_ATTRIBUTE_NORMAL);
  int result = 0;
  for (LPCWSTR section : kManufacturerSections) {
    WIN32_FIND_DATAW found{};
    HANDLE find = FindFirstFileW(pattern, &found);
    if (find == INVALID_HANDLE_VALUE) {
      result = 3;
      break;
    }
    do {
      WCHAR path[260];
      if (FAILED(StringCchPrintfW(path, std::size(path), u"%s\\%s", folder, found.cFileName))) continue;
      WCHAR value[260] = {};
      GetPrivateProfileStringW(section, key, u"", value, std::size(value), path);
      const int differs = wcscmp(value, expected);
      WCHAR line[1024];
      StringCchPrintfW(line, std::size(line), u"---inf型号信息--- %s=====%s", value, expected);
      Trace(line);
      StringCchPrintfW(line, std::size(line), u"====是否目标inf：%d ", differs);
      Trace(line);
      if (differs || version.dwMajorVersion == 0) continue;
      UninstallOemInf(path, found.cFileName, version);
    } while (FindNextFileW(find, &found));
    FindClose(find);
  }
  // The INF folder keeps its own attributes.
  if (folderAttributes != INVALID_FILE_ATTRIBUTES) SetFileAttributesW(folder, folderAttributes);
  return result;
}

bool MarkDevicesForReinstall(LPCWSTR enumerator) {
  if (!enumerator || !*enumerator) return false;
  HDEVINFO set = SetupDiGetClassDevsW(&kPrinterClass, enumerator, nullptr, DIGCF_ALLCLASSES);
  if (set == INVALID_HANDLE_VALUE) return false;
  SP_DEVINFO_DATA device{};
  device.cbSize = sizeof device;
  const bool any = SetupDiEnumDeviceInfo(set, 0, &device);
  SetupDiDestroyDeviceInfoList(set);
  // The first device whose flags cannot be read or written ends the walk.
  return any && SetDeviceReinstallFlag(enumerator, 1, true);
}

void UninstallMatchingDevices() {
  HMODULE newdev = LoadLibraryW(u"newdev.dll");
  if (!newdev) {
    WCHAR title[1024] = {};
    StringCchCopyW(title, std::size(title), ProductHeadline);
    MessageBoxW(nullptr, u"LoadLibrary fail", title, MB_OK);
    return;
  }
  auto uninstall = reinterpret_cast<DiUninstallDeviceProc>(GetProcAddress(newdev, "DiUninstallDevice"));
  if (!uninstall) {
    Trace(u"GetProcAddress fail");
    FreeLibrary(newdev);
    return;
  }
  HDEVINFO set = SetupDiGetClassDevsW(&kUsbPrintInterface, nullptr, nullptr, DIGCF_ALLCLASSES);
  if (set == INVALID_HANDLE_VALUE) {
    Trace(u"SetupDiGetClassDevs fail");
    FreeLibrary(newdev);
    return;
  }
  SP_DEVINFO_DATA device{};
  device.cbSize = sizeof device;
  for (DWORD i = 0; SetupDiEnumDeviceInfo(set, i, &device); ++i) {
    WCHAR id[512] = {}, modelKey[260] = {};
    if (!SetupDiGetDeviceInstanceIdW(set, &device, id, std::size(id), nullptr)) continue;
    if (!CheckPrintHardIdGetName(id, modelKey)) continue;
    if (!uninstall(nullptr, set, &device, 0, nullptr)) {
      WCHAR line[64];
      StringCchPrintfW(line, std::size(line), u"faile error %d", static_cast<int>(GetLastError()));
      Trace(line);
      break;
    }
  }
  SetupDiDestroyDeviceInfoList(set);
  FreeLibrary(newdev);
}

int DeleteScannerDevices(LPCWSTR name) {
  Trace(std::u16string(u"Uninstall DeleteDevices : ") + (name ? name : u""));
  ConfigList entries;
  ReadConfigList("/SERTUP_INFO/ScannerHID/ScannerInfo", "ID", entries);
  std::vector<std::u16string> prefixes;
  for (const ConfigListEntry& e : entries) prefixes.emplace_back(e.text);
  return RemoveDevicesWithPrefixes(u"USB", prefixes);
}

int DeleteDevices(LPCWSTR modelKey) {
  OutputDebugStringW((std::u16string(u"DeleteDevices -->in ") + (modelKey ? modelKey : u"")).c_str());
  std::vector<std::u16string> prefixes;
  if (!modelKey || !*modelKey) {
    ConfigList entries;
    ReadConfigList("/SERTUP_INFO/DEVICEFLAG/Flag", "ID", entries);
    for (const ConfigListEntry& e : entries) prefixes.emplace_back(e.text);
  } else {
    WCHAR flag[1024] = {};
    ReadConfigAttr("/SERTUP_INFO/DEVICEFLAG/Flag", modelKey, flag, std::size(flag));
    if (!flag[0]) {
      Trace(u"atchDrvHID is NULL_CONTEXT");
      return 2;
    }
    prefixes.emplace_back(flag);
  }
  return RemoveDevicesWithPrefixes(u"USBPRINT", prefixes);
}

int RemoveOemInfCopiesOf(LPCWSTR stagedInf) {
  // An INF larger than this is no INF of the package.
  constexpr size_t kLimit = 4u << 20;
  std::string staged;
  if (!stagedInf || !*stagedInf || !ReadSmallFile(stagedInf, kLimit, &staged) || staged.empty()) return 3;
  OSVERSIONINFOW version{};
  version.dwOSVersionInfoSize = sizeof version;
  if (!GetVersionExW(&version)) return 3;
  WCHAR folder[260], pattern[260];
  if (!InfFolderPaths(folder, pattern)) return 3;
  // The names first: each uninstall changes the folder being searched.
  std::vector<std::u16string> copies;
  WIN32_FIND_DATAW found{};
  HANDLE find = FindFirstFileW(pattern, &found);
  if (find == INVALID_HANDLE_VALUE) return 3;
  do {
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) copies.emplace_back(found.cFileName);
  } while (FindNextFileW(find, &found));
  FindClose(find);
  for (const std::u16string& name : copies) {
    WCHAR path[260];
    std::string bytes;
    if (FAILED(StringCchPrintfW(path, std::size(path), u"%s\\%s", folder, name.c_str())) ||
        !ReadSmallFile(path, kLimit, &bytes) || bytes != staged)
      continue;
    Trace(u"INF copy of the package: " + name + u" of " + stagedInf);
    UninstallOemInf(path, name.c_str(), version);
  }
  return 0;
}
