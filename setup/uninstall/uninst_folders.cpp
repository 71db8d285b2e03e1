// Folder removal: the package's folder in every user profile, whole folder
// trees (junctions removed as links, never entered) and emptied parents down
// to a base folder.
#include <strsafe.h>

#include <string>

#include "uninst_paths.h"
#include "uninst_steps.h"

namespace {

// Subkeys here are named by user SID: RemovePerUserData walks them and ProfileFolder reads the
// folder of each.
constexpr WCHAR kProfileList[] = u"Software\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList";

// A null argument is traced as empty text, so callers can trace before they check what they were
// given.
void TraceEntry(const char16_t* name, LPCWSTR argument) {
  OutputDebugStringW((std::u16string(name) + u" -->in " + (argument ? argument : u"")).c_str());
}

// INVALID_FILE_ATTRIBUTES has every bit set, so without the first comparison a missing path would
// pass for a junction.
bool IsReparsePoint(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// A folder that cannot be listed counts as not empty, so RemoveEmptyFolders leaves it alone. The
// "." and ".." entries are no content.
bool FolderIsEmpty(const std::u16string& folder) {
  WIN32_FIND_DATAW found{};
  HANDLE find = FindFirstFileW((folder + u"\\*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return false;
  bool empty = true;
  do {
    if (wcscmp(found.cFileName, u".") != 0 && wcscmp(found.cFileName, u"..") != 0) empty = false;
  } while (empty && FindNextFileW(find, &found));
  FindClose(find);
  return empty;
}

// The SIDs of the Local System, Local Service and Network Service accounts, whose profiles
// RemovePerUserData passes over.
bool WellKnownServiceProfile(LPCWSTR sid) {
  for (LPCWSTR known : {u"S-1-5-18", u"S-1-5-19", u"S-1-5-20"})
    if (wcscmp(sid, known) == 0) return true;
  return false;
}

// The profile's folder: its "ProfileImagePath" with the variables expanded;
// false when it cannot be read or is no full path.
bool ProfileFolder(HKEY list, LPCWSTR sid, std::u16string* folder) {
  HKEY profile = nullptr;
  if (RegOpenKeyExW(list, sid, 0, KEY_READ, &profile) != ERROR_SUCCESS) return false;
  WCHAR raw[MAX_PATH] = {};
  // The size offered is one character short of the zeroed buffer: a registry value may be stored
  // without its terminator, and the last character then still ends the text.
  DWORD size = sizeof raw - sizeof(WCHAR), type = 0;
  LONG read = RegQueryValueExW(profile, u"ProfileImagePath", nullptr, &type, reinterpret_cast<BYTE*>(raw), &size);
  RegCloseKey(profile);
  if (read != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return false;
  WCHAR expanded[MAX_PATH] = {};
  DWORD n = ExpandEnvironmentStringsW(raw, expanded, MAX_PATH);
  // A result above MAX_PATH is the size that would have been needed, so the expanded text is not
  // usable as a path.
  if (n == 0 || n > MAX_PATH) return false;
  std::u16string path = expanded;
  // "C:\Users\x" passes; a relative path, a "\\server" path or text still starting with an
  // unexpanded "%name%" does not.
  if (path.size() < 3 || path[1] != u':' || path[2] != u'\\') return false;
  *folder = path;
  return true;
}

}  // namespace

// Works depth first, calling itself for each real subfolder. Returns 2 when the path is null,
// empty, too long or absent, otherwise 0, even if some entry could not be deleted.
int DeleteFolderTree(LPCWSTR folder) {
  TraceEntry(u"DeleteFolderTree", folder);
  if (!folder || !*folder || wcslen(folder) > kRemovalPathChars) return 2;
  DWORD attributes = GetFileAttributesW(folder);
  if (attributes == INVALID_FILE_ATTRIBUTES) return 2;
  const std::u16string path = folder;
  // A junction is someone else's folder: only the link goes.
  if (IsReparsePoint(attributes)) {
    // RemoveDirectoryW takes away a directory link without touching its target; a link to a file
    // fails there and goes through DeleteFileW.
    if (!RemoveDirectoryW(folder)) DeleteFileW(folder);
    return 0;
  }
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    WIN32_FIND_DATAW found{};
    HANDLE find = FindFirstFileW((path + u"\\*.*").c_str(), &found);
    if (find != INVALID_HANDLE_VALUE) {
      do {
        if (wcscmp(found.cFileName, u".") == 0 || wcscmp(found.cFileName, u"..") == 0) continue;
        const std::u16string entry = path + u"\\" + found.cFileName;
        // A skipped entry stays on disk, and so do the folders above it, because RemoveDirectoryW
        // refuses a folder that is not empty.
        if (entry.size() > kRemovalPathChars) continue;
        // A junction carries the directory attribute too, so this test has to come before the
        // directory one.
        if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
          if (!RemoveDirectoryW(entry.c_str())) DeleteFileW(entry.c_str());
        } else if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
          SetFileAttributesW(entry.c_str(), FILE_ATTRIBUTE_NORMAL);
          DeleteFolderTree(entry.c_str());
        } else if (!DeleteFileW(entry.c_str())) {
          // A read-only file refuses deletion; its attributes are reset and the deletion is tried
          // once more.
          SetFileAttributesW(entry.c_str(), FILE_ATTRIBUTE_NORMAL);
          DeleteFileW(entry.c_str());
        }
      } while (FindNextFileW(find, &found));
      // Closed before the folder is removed, since an open search handle would keep the folder in
      // place.
      FindClose(find);
    }
    if (!RemoveDirectoryW(folder)) {
      SetFileAttributesW(folder, FILE_ATTRIBUTE_NORMAL);
      RemoveDirectoryW(folder);
    }
    return 0;
  }
  // A plain file at the path.
  if (!DeleteFileW(folder)) {
    SetFileAttributesW(folder, FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(folder);
  }
  return 0;
}

// Climbs from `folder` towards `base`, which itself stays. With base "C:\D" and folder "C:\D\A\B"
// it tries B, then A, then stops. Returns 3 for a missing argument, otherwise 0, whatever was
// removed.
int RemoveEmptyFolders(LPCWSTR folder, LPCWSTR base) {
  TraceEntry(u"RemoveEmptyFolders", folder);
  if (!folder || !*folder || !base || !*base) return 3;
  std::u16string path;
  if (!NormaliseRemovalPath(folder, &path) || !IsStrictlyBelow(path, base)) return 0;
  while (IsStrictlyBelow(path, base)) {
    DWORD attributes = GetFileAttributesW(path.c_str());
    // A junction on the way is no folder of ours to judge.
    if (IsReparsePoint(attributes)) break;
    // A level that is absent or not empty does not end the climb. After DeleteFolderTree the
    // lowest level is normally gone already, and its parents still need their turn.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) && FolderIsEmpty(path))
      RemoveDirectoryW(path.c_str());
    path.resize(path.rfind(u'\\'));
  }
  return 0;
}

// False means only that no target path could be formed; true does not tell whether the deletion
// succeeded.
bool RemovePackageFolderBelow(const std::u16string& base) {
  std::u16string relative, folder;
  if (!InstallFolderRelative(&relative) || !FolderBelow(base, relative, &folder)) return false;
  DeleteFolderTree(folder.c_str());
  RemoveEmptyFolders(folder.c_str(), base.c_str());
  return true;
}

int RemovePerUserData() {
  std::u16string relative;
  // Without a folder text every profile's whole application-data folder
  // would be the target: nothing is done.
  if (!InstallFolderRelative(&relative)) return 3;
  HKEY list = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kProfileList, 0, KEY_READ | KEY_CREATE_SUB_KEY | KEY_SET_VALUE, &list) !=
      ERROR_SUCCESS)
    return 3;
  DWORD count = 0;
  if (RegQueryInfoKeyW(list, nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                       nullptr) != ERROR_SUCCESS ||
      count == 0) {
    RegCloseKey(list);
    return 0;
  }
  // The layout of this system's profiles, as the current user's shows it.
  WCHAR appData[MAX_PATH] = {};
  SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, appData);
  const WCHAR* last = wcsrchr(appData, u'\\');
  // "C:\Users\x\AppData\Roaming" selects "\AppData\Roaming" for every profile below, any other
  // ending "\Application Data".
  const bool roaming = last && wcscmp(last + 1, u"Roaming") == 0;
  for (DWORD i = 0; i < count; ++i) {
    WCHAR sid[260] = {};
    // Nothing in the loop adds or removes subkeys of the list, so the indexes stay valid. A
    // profile that cannot be read is skipped and the others still get their turn.
    if (RegEnumKeyW(list, i, sid, std::size(sid)) != ERROR_SUCCESS || WellKnownServiceProfile(sid)) continue;
    std::u16string profile;
    if (!ProfileFolder(list, sid, &profile)) continue;
    const std::u16string base = profile + (roaming ? u"\\AppData\\Roaming" : u"\\Application Data");
    std::u16string folder;
    if (!FolderBelow(base, relative, &folder)) continue;
    DeleteFolderTree(folder.c_str());
    RemoveEmptyFolders(folder.c_str(), base.c_str());
  }
  RegCloseKey(list);
  return 0;
}
