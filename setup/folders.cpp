// Folder path creation and the operating-system family's copy-list branch.
#include "folders.h"

#include <strsafe.h>

#include <string>

#include "sysutil.h"

namespace {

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
