// The Flash control check. The registration is read from the machine-wide
// class key only: a user's own class keys must not choose where the
// elevated installer writes and what it registers.
#include "flash_check.h"

#include <strsafe.h>

#include <vector>

#include "config.h"
#include "paths.h"
#include "printer_steps.h"
#include "staging.h"
#include "steps.h"
#include "ui_text.h"

namespace {

constexpr WCHAR kClassKey[] = u"Software\\Classes\\CLSID\\{D27CDB6E-AE6D-11CF-96B8-444553540000}";
constexpr size_t kRegisteredPath = 130;
constexpr int kCurrentMajor = 9;

// The registered server's path, when the key and its default value read.
bool ReadRegisteredServer(HKEY classKey, WCHAR* path /*kRegisteredPath*/) {
  HKEY server = nullptr;
  if (RegOpenKeyExW(classKey, u"InprocServer32", 0, KEY_READ, &server) != ERROR_SUCCESS) return false;
  DWORD type = 0, size = (kRegisteredPath - 1) * sizeof(WCHAR);
  LONG read = RegQueryValueExW(server, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(path), &size);
  RegCloseKey(server);
  if (read != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) {
    path[0] = 0;
    return false;
  }
  path[size / sizeof(WCHAR)] = 0;
  return true;
}

// The product version text of `file`'s version resource: 0 read (text empty
// when it has none), 2 when the resource cannot be had.
int ReadProductVersion(LPCWSTR file, std::u16string* text) {
  DWORD handle = 0;
  DWORD size = GetFileVersionInfoSizeW(file, &handle);
  if (size == 0) return 2;
  std::vector<BYTE> data;
  try {
    data.resize(size);
  } catch (const std::bad_alloc&) {
    return 2;
  }
  if (!GetFileVersionInfoW(file, 0, size, data.data())) return 2;
  WORD* pair = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(data.data(), u"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&pair), &length) ||
      length < 2 * sizeof(WORD))
    return 0;
  WCHAR query[64];
  StringCchPrintfW(query, std::size(query), u"\\StringFileInfo\\%04x%04x\\ProductVersion", pair[0], pair[1]);
  WCHAR* value = nullptr;
  if (VerQueryValueW(data.data(), query, reinterpret_cast<void**>(&value), &length) && value && length)
    text->assign(value, wcsnlen(value, length));
  return 0;
}

// The registered path is kept only when it names a file in the system
// folder; any other place is not the installer's to write.
bool InSystemFolder(LPCWSTR path) {
  WCHAR system[MAX_PATH] = {};
  UINT n = GetSystemDirectoryW(system, MAX_PATH);
  if (!n || _wcsnicmp(path, system, n) != 0 || path[n] != u'\\') return false;
  return !wcsstr(path + n, u"\\..") && !wcschr(path, u'/');
}

}  // namespace

int FlashMajorVersion(const WCHAR* productVersion) {
  if (!productVersion) return 0;
  int major = 0;
  for (const WCHAR* c = productVersion; *c >= u'0' && *c <= u'9'; ++c) {
    if (major > 100000) break;  // far above any threshold; no overflow
    major = major * 10 + (*c - u'0');
  }
  return major;
}

int IsFlashControlRegistered() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kClassKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return 0;
  RegCloseKey(key);
  return 1;
}

int FlashControlNeedsUpdate(CDlg_Install*, WCHAR* registeredPath) {
  registeredPath[0] = 0;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kClassKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return 3;
  WCHAR path[kRegisteredPath] = {};
  int major = 0;
  if (ReadRegisteredServer(key, path) && GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES) {
    std::u16string version;
    if (ReadProductVersion(path, &version) == 2) {
      RegCloseKey(key);
      return 2;
    }
    major = FlashMajorVersion(version.c_str());
  }
  RegCloseKey(key);
  if (major >= kCurrentMajor) return 0;
  if (path[0] && InSystemFolder(path)) StringCchCopyW(registeredPath, kRegisteredPath, path);
  else if (path[0]) TraceText(u"Flash control registered outside the system folder: ", path);
  return 3;
}

void EnsureFlashControl(CDlg_Install* page) {
  TraceStepEntry("EnsureFlashControl");
  WCHAR entry[1024];
  ReadPackageKeyed("SERTUP_INFO/DLL_NORMAL/source_dll", u"Flash", entry, std::size(entry));
  if (!entry[0]) return;
  WCHAR registered[kRegisteredPath] = {};
  if (IsFlashControlRegistered() && FlashControlNeedsUpdate(page, registered) == 0) return;

  WCHAR source[1024], name[MAX_PATH] = {}, system[MAX_PATH] = {}, target[1024] = {};
  if (BuildPath(source, std::size(source), {PackageRoot, u"\\", entry})) FoundFileName(source, name);
  GetSystemDirectoryW(system, MAX_PATH);
  if (registered[0])
    StringCchCopyW(target, std::size(target), registered);
  else
    BuildPath(target, std::size(target), {system, u"\\", name});
  BOOL cancel = FALSE;
  if (!name[0] || !target[0] || !CopyFileExW(source, target, nullptr, nullptr, &cancel, COPY_FILE_RESTARTABLE)) {
    WCHAR text[kUiTextWidth] = {}, title[kUiTextWidth] = {};
    LoadUiText(182, text);
    LoadUiText(156, title);
    MessageBoxW(page->m_hWnd, text, title, MB_OK);
    return;
  }
  // The file just copied is the one registered.
  SetFileAttributesW(target, FILE_ATTRIBUTE_NORMAL);
  HMODULE control = LoadLibraryW(target);
  if (!control) return;
  using RegisterProc = HRESULT(WINAPI*)();
  if (auto reg = reinterpret_cast<RegisterProc>(GetProcAddress(control, "DllRegisterServer"))) reg();
  FreeLibrary(control);
}
