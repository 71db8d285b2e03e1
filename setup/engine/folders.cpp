// Folder path creation, the operating-system family's copy-list branch and
// the all-users start-menu programs folder.
#include "folders.h"

#include <strsafe.h>

#include <string>

#include "paths.h"
#include "sysutil.h"

namespace {

constexpr size_t kProgramsPath = 1024;
constexpr WCHAR kShellFoldersKey[] = u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

bool Exists(const std::u16string& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

void CreateIfMissing(const std::u16string& folder) {
  // Failures show later, when files are copied into the folder.
  if (!Exists(folder)) CreateDirectoryW(folder.c_str(), nullptr);
}

}  // namespace

void CreateFolderPath(LPCWSTR path) {
  if (!path || !*path || Exists(path)) return;
  std::u16string whole(path);
  // The root is the drive letter, colon and backslash; a path too short to
  // hold one, or without a backslash after it, is the only folder to create.
  if (whole.size() < 3 || whole.find(u'\\', 3) == std::u16string::npos) {
    CreateIfMissing(whole);
    return;
  }
  std::u16string folder = whole.substr(0, 3);
  bool first = true;
  size_t at = 3;
  while (at < whole.size()) {
    size_t end = whole.find(u'\\', at);
    if (end == std::u16string::npos) end = whole.size();
    if (end > at) {
      if (!first) folder += u'\\';
      folder += whole.substr(at, end - at);
      first = false;
      CreateIfMissing(folder);
    }
    at = end + 1;
  }
}

void CopyFilesStyle(WCHAR* style) {
  int id = 0;
  GetOsId(&id);
  bool xp = id == 7 || id == 8 || id == 12 || id == 14;
  StringCchCopyW(style, 16, xp ? u"/XPSTYLE" : u"/W7STYLE");
}

bool CommonProgramsFolderPath(WCHAR* out) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kShellFoldersKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  WCHAR value[kProgramsPath] = {};
  DWORD size = sizeof value - sizeof(WCHAR);
  DWORD type = 0;
  LONG read = RegQueryValueExW(key, u"Common Programs", nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
  RegCloseKey(key);
  if (read != ERROR_SUCCESS || type != REG_SZ) return false;
  WCHAR windows[MAX_PATH] = {};
  if (!GetWindowsDirectoryW(windows, MAX_PATH)) return false;
  WCHAR onC[MAX_PATH];
  bool windowsOnC = BuildPath(onC, MAX_PATH, {u"C:\\", LastPathComponent(windows)}) && _wcsicmp(onC, windows) == 0;
  const WCHAR* colon = wcsrchr(value, u':');
  if (windowsOnC || !colon) return SUCCEEDED(StringCchCopyW(out, kProgramsPath, value));
  const WCHAR drive[2] = {windows[0], 0};
  return BuildPath(out, kProgramsPath, {drive, colon});
}
