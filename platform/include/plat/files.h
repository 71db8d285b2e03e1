// The simulated machine's file facts that have no Windows call to set them:
// version records attached to files (by tests and by installs), and the free
// space each drive reports.
#pragma once

#include <win/base.h>

#include <cstdint>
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

// ---- Junctions ---------------------------------------------------------------------
// Makes `link` a junction to the existing folder `target` (a symbolic link in
// the machine root): attributes and find data report it as a reparse point,
// paths through it reach the target, and RemoveDirectoryW removes the link
// only. False with the Windows error when a path is bad, `target` is no
// folder or `link` exists.
bool CreateJunction(std::u16string_view link, std::u16string_view target);

// ---- Free space per drive ---------------------------------------------------------
// What GetDiskFreeSpaceExW (and GetDiskFreeSpaceW) report for a drive, kept as
// the machine setting "DriveSpace.<letter>" so that every program of the
// machine sees it. Without a setting a drive reports the Linux volume its
// folder lies on.
struct DriveSpace {
  uint64_t freeToCaller = 0;
  uint64_t total = 0;  // 0 when set: the volume's total, at least the free bytes
  uint64_t totalFree = 0;
  DWORD error = 0;  // not 0: the queries fail with this code
};
// Free bytes of a drive ('C', 'D', ...): the caller's and the volume's free bytes are both `freeBytes`.
void SetDriveFreeSpace(char drive, uint64_t freeBytes, uint64_t totalBytes = 0);
// The drive's queries fail with `error` (ERROR_NOT_READY for an empty drive, ...).
void SetDriveSpaceError(char drive, DWORD error);
// The drive reports its Linux volume again.
void ClearDriveSpace(char drive);
// The setting of a drive; false when none is set.
bool DriveSpaceSetting(char drive, DriveSpace* out);

}  // namespace plat
