// Helpers shared by the file calls: error mapping, the attribute and version
// metadata kept in user extended attributes, journal lines, bounded copies.
#include <win/files.h>

#include <sys/stat.h>
#include <sys/xattr.h>

#include <cerrno>
#include <cstring>

#include "files_internal.h"
#include "text_internal.h"
#include "paths.h"
#include "plat/machine.h"

namespace plat {
namespace {

// Translates between Linux file facts and their Windows forms for the other file calls. Windows
// attributes and a version record that Linux has no place for live in two extended attributes on
// the file itself, read and written through the Stored functions and carried along by
// CopyStoredMetadata. AttributesOfLinux merges the stored bits with what stat and lstat report.
// The remaining helpers map errno values and times, write journal lines and copy text into caller
// buffers.
constexpr const char* kAttrName = "user.vx.attributes";
constexpr const char* kVersionName = "user.vx.version";

// Attributes kept as metadata; the directory bit comes from the file itself.
constexpr DWORD kStoredAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                    FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_TEMPORARY |
                                    FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// Asks for the size first, then reads. The second resize covers a value that shrank in between;
// one that grew makes the second call fail, and with it the read.
bool ReadXattr(const std::string& path, const char* name, std::string* value) {
  ssize_t n = getxattr(path.c_str(), name, nullptr, 0);
  if (n < 0) return false;
  value->resize(static_cast<size_t>(n));
  n = getxattr(path.c_str(), name, value->data(), value->size());
  if (n < 0) return false;
  value->resize(static_cast<size_t>(n));
  return true;
}

// "/a/b" gives "/a"; "/b" and a bare "b" both give an empty string, which ErrnoToWin takes as no
// parent to check.
std::string ParentOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

DWORD ErrnoToWin(int err, const std::string& linuxPath) {
  switch (err) {
    case ENOENT: {
      struct stat st;
      std::string parent = ParentOf(linuxPath);
      // Windows tells a missing folder from a missing file, where Linux has one code. For "/r/d/x"
      // the answer is ERROR_PATH_NOT_FOUND if "/r/d" is absent or not a directory, otherwise
      // ERROR_FILE_NOT_FOUND.
      if (!parent.empty() && (stat(parent.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))) return ERROR_PATH_NOT_FOUND;
      return ERROR_FILE_NOT_FOUND;
    }
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS: return ERROR_ACCESS_DENIED;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case ENOSPC: return ERROR_DISK_FULL;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case EBUSY: return ERROR_BUSY;
    case ETXTBSY: return ERROR_SHARING_VIOLATION;  // a running program's file opened for writing
    case EXDEV: return ERROR_NOT_SAME_DEVICE;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    default: return ERROR_GEN_FAILURE;
  }
}

bool ReadStoredAttributes(const std::string& linuxPath, DWORD* attributes) {
  std::string v;
  // A value of any other size is treated as no record, and *attributes is then left untouched.
  if (!ReadXattr(linuxPath, kAttrName, &v) || v.size() != sizeof(DWORD)) return false;
  memcpy(attributes, v.data(), sizeof(DWORD));
  *attributes &= kStoredAttributes;
  return true;
}

bool WriteStoredAttributes(const std::string& linuxPath, DWORD attributes) {
  // Bits outside the stored set, such as the directory bit, are dropped silently and do not make
  // the call fail.
  attributes &= kStoredAttributes;
  return setxattr(linuxPath.c_str(), kAttrName, &attributes, sizeof attributes, 0) == 0;
}

bool ReadStoredVersion(const std::string& linuxPath, std::string* record) {
  return ReadXattr(linuxPath, kVersionName, record);
}

bool WriteStoredVersion(const std::string& linuxPath, const std::string& record) {
  return setxattr(linuxPath.c_str(), kVersionName, record.data(), record.size(), 0) == 0;
}

void CopyStoredMetadata(const std::string& from, const std::string& to) {
  std::string v;
  // An attribute that the source lacks is removed from the target, so an overwritten file does not
  // keep its old one. Failures are ignored: the copy of metadata is best effort.
  for (const char* name : {kAttrName, kVersionName}) {
    if (ReadXattr(from, name, &v))
      setxattr(to.c_str(), name, v.data(), v.size(), 0);
    else
      removexattr(to.c_str(), name);
  }
}

DWORD AttributesOfLinux(const std::string& linuxPath) {
  struct stat st;
  // Follows links, so a link whose target is gone fails here, before lstat gets to look at the
  // link itself.
  if (stat(linuxPath.c_str(), &st) != 0) {
    SetLastError(ErrnoToWin(errno, linuxPath));
    return INVALID_FILE_ATTRIBUTES;
  }
  DWORD stored = 0;
  bool has = ReadStoredAttributes(linuxPath, &stored);
  // A symbolic link in the machine root stands for a junction (or a file
  // link): it reports itself as a reparse point, its target's kind beside.
  struct stat own;
  DWORD link = lstat(linuxPath.c_str(), &own) == 0 && S_ISLNK(own.st_mode) ? FILE_ATTRIBUTE_REPARSE_POINT : 0;
  // stored is still 0 when the folder has no record, so a plain folder reports just the directory
  // bit.
  if (S_ISDIR(st.st_mode)) return FILE_ATTRIBUTE_DIRECTORY | stored | link;
  if (!has) return FILE_ATTRIBUTE_ARCHIVE | link;  // files made outside the layer
  if (link) return stored | link;
  // FILE_ATTRIBUTE_NORMAL stands for no other bits, so it replaces a stored 0 and is not combined
  // with anything. A file with no record at all has already returned as an archive file above.
  return stored ? stored : FILE_ATTRIBUTE_NORMAL;
}

void JournalFile(std::string_view verb, const std::u16string& winPath, std::u16string_view extra) {
  std::string text(verb);
  text += ' ';
  text += Utf8(winPath);
  if (!extra.empty()) {
    text += " -> ";
    text += Utf8(extra);
  }
  JournalAdd("file", text);
}

DWORD CopyOutW(const std::u16string& text, WCHAR* buffer, DWORD size) {
  // The two results count differently: a short buffer yields the size needed with the terminator,
  // success the length without it. For "abc", size 3 returns 4 and copies nothing, while size 4
  // copies and returns 3.
  if (!buffer || size <= text.size()) return static_cast<DWORD>(text.size() + 1);
  memcpy(buffer, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
  return static_cast<DWORD>(text.size());
}

// As CopyOutW, but counted in bytes, which can exceed the number of characters in a multibyte code
// page.
DWORD CopyOutA(const std::string& text, CHAR* buffer, DWORD size) {
  if (!buffer || size <= text.size()) return static_cast<DWORD>(text.size() + 1);
  memcpy(buffer, text.c_str(), text.size() + 1);
  return static_cast<DWORD>(text.size());
}

// Narrow entry points take their texts in the machine's ANSI code page.
std::u16string Wide(const CHAR* text) { return text ? text::AnsiToWide(text) : std::u16string(); }
std::string Narrow(std::u16string_view text) { return text::WideToAnsi(text); }

}  // namespace plat

namespace plat {
namespace {
FILETIME ToFileTime(const struct timespec& ts) {
  constexpr uint64_t kEpochDiff = 116444736000000000ULL;  // 1601-01-01 to 1970-01-01 in 100 ns
  // One second and 500 ns after 1970 adds 10000000 + 5 units. Times before 1970 work as well,
  // because the unsigned sum wraps back: -1 second ends up 10000000 below kEpochDiff.
  uint64_t v = kEpochDiff + static_cast<uint64_t>(ts.tv_sec) * 10000000ULL + static_cast<uint64_t>(ts.tv_nsec) / 100;
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(v);
  ft.dwHighDateTime = static_cast<DWORD>(v >> 32);
  return ft;
}
}  // namespace

// The creation time is filled with the modification time, since struct stat has no standard field
// for creation.
void FillFileTimes(const struct stat& st, FILETIME* creation, FILETIME* access, FILETIME* write) {
  *creation = ToFileTime(st.st_mtim);
  *access = ToFileTime(st.st_atim);
  *write = ToFileTime(st.st_mtim);
}
}  // namespace plat
