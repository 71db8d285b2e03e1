// The simulated machine's file facts that have no Windows call to set them:
// version records attached to files (by tests and by installs).
#pragma once

#include <win/base.h>

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace plat {

struct FileVersionRecord {
  WORD major = 0, minor = 0, build = 0, revision = 0;
  // The product version; all zero takes the file version.
  WORD productMajor = 0, productMinor = 0, productBuild = 0, productRevision = 0;
  DWORD fileType = 0x2;  // VFT_DLL
  DWORD fileSubtype = 0;
  WORD language = 0x0409;
  WORD codePage = 1200;  // UTF-16
  // StringFileInfo entries ("CompanyName", "FileDescription", ...). "FileVersion"
  // and "ProductVersion" default to the dotted versions.
  std::vector<std::pair<std::u16string, std::u16string>> strings;
};

// Attaches a version record to an existing file (kept with the file: it
// follows moves and copies). False with the Windows error when the file is
// missing or the path is bad.
bool SetFileVersion(std::u16string_view winPath, const FileVersionRecord& record);
// Removes it again.
bool ClearFileVersion(std::u16string_view winPath);

// Files of other formats (resource modules) may carry a version record of
// their own: the reader is asked for files without an attached record.
using FileVersionReader = std::function<bool(const std::string& linuxPath, FileVersionRecord* record)>;
void SetFileVersionReader(FileVersionReader reader);

}  // namespace plat
