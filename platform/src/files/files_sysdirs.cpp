// The current directory, full and long path names, temporary files, the
// system folders and free disk space.
#include <win/files.h>
#include <win/shell.h>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "files_internal.h"
#include "paths.h"
#include "plat/files.h"
#include "plat/machine.h"

namespace plat {
namespace {

// Serves the Windows directory, temp-file and disk-space calls from the Linux file system below
// the machine root. The exported functions check their arguments, and those that touch the disk
// turn the Windows path into a Linux one before they ask about it. The narrow forms convert text
// and share the work of the wide ones. Failures go through FailZero, which sets the last error.
// Disk figures come from the volume unless a per-drive machine setting, written by the setters
// here and read back by DriveSpaceSetting, replaces them.
std::string DriveSpaceKey(char drive) {
  return std::string("DriveSpace.") + static_cast<char>(toupper(static_cast<unsigned char>(drive)));
}

}  // namespace

// Stored as "free,total": drive 'c' with 1000 and 5000 gives "1000,5000" under "DriveSpace.C".
// DriveSpaceSetting parses this form, so the two must change together.
void SetDriveFreeSpace(char drive, uint64_t freeBytes, uint64_t totalBytes) {
  SetMachineSetting(DriveSpaceKey(drive), std::to_string(freeBytes) + "," + std::to_string(totalBytes));
}

// Makes later queries of the drive fail with this error. Zero is read back as no setting at all.
void SetDriveSpaceError(char drive, DWORD error) {
  SetMachineSetting(DriveSpaceKey(drive), "error " + std::to_string(error));
}

void ClearDriveSpace(char drive) { SetMachineSetting(DriveSpaceKey(drive), ""); }

// Returns false when the drive has no setting, and the caller then keeps the volume's own figures.
// True means that `out` holds either an error or sizes.
bool DriveSpaceSetting(char drive, DriveSpace* out) {
  std::string v = MachineSetting(DriveSpaceKey(drive));
  if (v.empty()) return false;
  *out = DriveSpace{};
  // Searching backwards from position 0 can match only at the start, so this is a prefix test; the
  // number follows its 6 characters.
  if (v.rfind("error ", 0) == 0) {
    out->error = static_cast<DWORD>(strtoul(v.c_str() + 6, nullptr, 10));
    return out->error != 0;
  }
  char* end = nullptr;
  // The one free figure serves both the caller's share and the whole drive. Parsing stops at the
  // comma, and without one the total stays 0, which QueryDriveSpace fills in.
  out->freeToCaller = out->totalFree = strtoull(v.c_str(), &end, 10);
  if (end && *end == ',') out->total = strtoull(end + 1, nullptr, 10);
  return true;
}

}  // namespace plat

namespace {

// The 0 also converts to FALSE or false, so functions returning counts, BOOL or bool can all end
// with it.
DWORD FailZero(DWORD e) {
  SetLastError(e);
  return 0;
}

// The Windows and system folders, on the drive Windows is on.
std::u16string WindowsDir() { return plat::MachineFolder(CSIDL_WINDOWS); }
std::u16string SystemDir() { return plat::MachineFolder(CSIDL_SYSTEM); }
std::u16string Wow64Dir() { return plat::MachineFolder(CSIDL_SYSTEMX86); }

// Takes the first variable that is found, else the Windows folder. The folder is not checked for
// existence.
std::u16string TempPath() {
  std::u16string v;
  if (!plat::EnvironmentValue(u"TMP", &v) && !plat::EnvironmentValue(u"TEMP", &v) &&
      !plat::EnvironmentValue(u"USERPROFILE", &v))
    v = WindowsDir();
  std::u16string full;
  DWORD e;
  // A relative value is resolved against the current directory; one that cannot be resolved is
  // kept as it stands.
  if (plat::FullWindowsPath(v, &full, &e)) v = full;
  // A drive root such as "C:\" already ends in a backslash, while "C:\Temp" needs one added.
  if (v.back() != u'\\') v.push_back(u'\\');
  return v;
}

// Builds folder, up to three characters of prefix, hexadecimal number and ".TMP". A nonzero
// `unique` only forms the name; zero searches for a free number and creates the file. Returns the
// number, or 0 with the last error set.
UINT TempFileName(const std::u16string& dir, const std::u16string& prefix, UINT unique, std::u16string* out) {
  std::string linux;
  DWORD e;
  struct stat st;
  if (!plat::ToLinuxPath(dir, &linux, &e)) return FailZero(e);
  if (stat(linux.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return FailZero(ERROR_DIRECTORY);
  std::u16string base = dir;
  if (!base.empty() && base.back() != u'\\' && base.back() != u'/') base.push_back(u'\\');
  base += prefix.substr(0, 3);
  // At most 4 digits and 4 characters of ".TMP" follow, so a base of 250 units gives a name of at
  // most 258.
  if (base.size() + 9 > MAX_PATH - 1) return FailZero(ERROR_BUFFER_OVERFLOW);
  auto nameOf = [&](UINT n) {
    char16_t hex[8];
    static const char16_t digits[] = u"0123456789ABCDEF";
    int len = 0;
    char16_t rev[8];
    // Digits come out lowest first and are reversed below: 0x2F yields F, 2 and then "2F", without
    // leading zeros.
    do {
      rev[len++] = digits[n & 15];
      n >>= 4;
    } while (n && len < 4);
    for (int i = 0; i < len; ++i) hex[i] = rev[len - 1 - i];
    return base + std::u16string(hex, len) + u".TMP";
  };
  if (unique) {
    *out = nameOf(unique & 0xFFFF);
    // The number is returned whole although the name uses its low 16 bits: 0x12345 names
    // "2345.TMP".
    return unique;
  }
  // Start where the clock points, so that processes spread over the numbers.
  UINT start = static_cast<UINT>((plat::ClockNowMs() ^ (static_cast<uint64_t>(getpid()) << 4)) & 0xFFFF);
  for (UINT i = 0; i < 0xFFFF; ++i) {
    UINT n = (start + i) & 0xFFFF;
    // Zero would read as failure to the caller, so it is never handed out.
    if (n == 0) continue;
    std::u16string name = nameOf(n);
    // CREATE_NEW tests for the name and takes it in one step, so two processes cannot both get the
    // same file. It is closed at once and left empty for the caller.
    HANDLE h = plat::OpenFileHandle(name.c_str(), GENERIC_WRITE, 0, CREATE_NEW, FILE_ATTRIBUTE_NORMAL);
    if (h != INVALID_HANDLE_VALUE) {
      CloseHandle(h);
      *out = name;
      // Earlier attempts may have left a "file exists" error behind.
      SetLastError(ERROR_SUCCESS);
      return n;
    }
    DWORD err = GetLastError();
    // Only a name already in use is worth another number; other errors end the search.
    if (err != ERROR_FILE_EXISTS && err != ERROR_ALREADY_EXISTS && err != ERROR_SHARING_VIOLATION)
      return FailZero(err);
  }
  return FailZero(ERROR_FILE_EXISTS);
}

UINT FolderOut(const std::u16string& path, WCHAR* buffer, UINT size) {
  return plat::CopyOutW(path, buffer, size);
}

UINT FolderOutA(const std::u16string& path, CHAR* buffer, UINT size) {
  return plat::CopyOutA(plat::Narrow(path), buffer, size);
}

// What a drive reports: the machine setting "DriveSpace.<letter>" when a test
// set one, else the Linux volume the drive's folder lies on.
bool QueryDriveSpace(LPCWSTR dir, plat::DriveSpace* out) {
  std::u16string full;
  std::string linux;
  DWORD e;
  // A null folder means the root of the current drive.
  if (!plat::ToLinuxPath(dir ? dir : u"\\", &full, &linux, &e)) return FailZero(e);
  struct stat st;
  if (stat(linux.c_str(), &st) != 0) return FailZero(ERROR_PATH_NOT_FOUND);
  if (!S_ISDIR(st.st_mode)) return FailZero(ERROR_DIRECTORY);
  struct statvfs vfs;
  if (statvfs(linux.c_str(), &vfs) != 0) return FailZero(plat::ErrnoToWin(errno, linux));
  // f_bavail leaves out blocks reserved for privileged users, which f_bfree includes. Widening
  // before the multiplication keeps large volumes from overflowing.
  out->freeToCaller = static_cast<ULONGLONG>(vfs.f_bavail) * vfs.f_frsize;
  out->total = static_cast<ULONGLONG>(vfs.f_blocks) * vfs.f_frsize;
  out->totalFree = static_cast<ULONGLONG>(vfs.f_bfree) * vfs.f_frsize;
  plat::DriveSpace set;
  // The setting is consulted last, so the folder must exist even on a drive whose figures are set.
  if (plat::DriveSpaceSetting(static_cast<char>(full[0]), &set)) {
    if (set.error) return FailZero(set.error);
    // A setting without a total borrows the volume's, raised if needed so that the free space
    // never exceeds it.
    if (!set.total) set.total = std::max(out->total, set.totalFree);
    *out = set;
  }
  return true;
}

}  // namespace

extern "C" {

DWORD WINAPI GetCurrentDirectoryW(DWORD size, LPWSTR buffer) {
  return plat::CopyOutW(plat::ProcessCurrentDirectory(), buffer, size);
}

DWORD WINAPI GetCurrentDirectoryA(DWORD size, LPSTR buffer) {
  return plat::CopyOutA(plat::Narrow(plat::ProcessCurrentDirectory()), buffer, size);
}

// The new directory is stored only after it has been resolved and found to be a folder, so a
// failure leaves the old one in force. The Linux working directory is not touched.
BOOL WINAPI SetCurrentDirectoryW(LPCWSTR path) {
  std::u16string full;
  std::string linux;
  DWORD e;
  if (!path) return FailZero(ERROR_INVALID_PARAMETER);
  if (!plat::ToLinuxPath(path, &full, &linux, &e)) return FailZero(e);
  struct stat st;
  if (stat(linux.c_str(), &st) != 0) return FailZero(plat::ErrnoToWin(errno, linux));
  if (!S_ISDIR(st.st_mode)) return FailZero(ERROR_DIRECTORY);
  plat::SetProcessCurrentDirectory(plat::ToWindowsPath(linux));  // spelled as on disk
  return TRUE;
}

BOOL WINAPI SetCurrentDirectoryA(LPCSTR path) {
  if (!path) return FailZero(ERROR_INVALID_PARAMETER);
  return SetCurrentDirectoryW(plat::Wide(path).c_str());
}

// Works on the text alone; the file need not exist.
DWORD WINAPI GetFullPathNameW(LPCWSTR name, DWORD size, LPWSTR buffer, LPWSTR* filePart) {
  if (!name) return FailZero(ERROR_INVALID_PARAMETER);
  std::u16string full;
  DWORD e;
  if (!plat::FullWindowsPath(name, &full, &e)) return FailZero(e);
  std::u16string_view n(name);
  // FullWindowsPath drops a trailing separator, so it is put back: "sub\" in C:\work becomes
  // "C:\work\sub\". A bare root of 3 characters has its own already.
  if (!n.empty() && (n.back() == u'\\' || n.back() == u'/') && full.size() > 3) full.push_back(u'\\');
  DWORD r = plat::CopyOutW(full, buffer, size);
  // `filePart` points into the caller's buffer, so it is written only when the count shows a
  // complete copy. For "C:\a\b.txt" it is buffer + 5; after a trailing backslash it is null.
  if (filePart && r == full.size()) {
    size_t slash = full.find_last_of(u'\\');
    *filePart = slash + 1 < full.size() ? buffer + slash + 1 : nullptr;
  }
  return r;
}

DWORD WINAPI GetLongPathNameW(LPCWSTR shortPath, LPWSTR longPath, DWORD size) {
  if (!shortPath) return FailZero(ERROR_INVALID_PARAMETER);
  std::string linux;
  DWORD e;
  // The translation serves only to test that the file exists; the caller's spelling is what gets
  // returned.
  if (!plat::ToLinuxPath(shortPath, &linux, &e)) return FailZero(e);
  struct stat st;
  if (stat(linux.c_str(), &st) != 0) return FailZero(plat::ErrnoToWin(errno, linux));
  // The machine has no short names: every name is its own long name.
  return plat::CopyOutW(shortPath, longPath, size);
}

DWORD WINAPI GetTempPathW(DWORD size, LPWSTR buffer) { return plat::CopyOutW(TempPath(), buffer, size); }

DWORD WINAPI GetTempPathA(DWORD size, LPSTR buffer) { return plat::CopyOutA(plat::Narrow(TempPath()), buffer, size); }

UINT WINAPI GetTempFileNameW(LPCWSTR path, LPCWSTR prefix, UINT unique, LPWSTR out) {
  if (!path || !out) return FailZero(ERROR_INVALID_PARAMETER);
  std::u16string name;
  UINT r = TempFileName(path, prefix ? prefix : u"", unique, &name);
  // `out` comes without a size, so the caller must provide MAX_PATH units; the limit in
  // TempFileName keeps the name within that.
  if (r) memcpy(out, name.c_str(), (name.size() + 1) * sizeof(WCHAR));
  return r;
}

UINT WINAPI GetTempFileNameA(LPCSTR path, LPCSTR prefix, UINT unique, LPSTR out) {
  if (!path || !out) return FailZero(ERROR_INVALID_PARAMETER);
  std::u16string name;
  UINT r = TempFileName(plat::Wide(path), plat::Wide(prefix), unique, &name);
  if (r) {
    std::string n = plat::Narrow(name);
    // The narrow text can be longer than the wide one, so its length needs a check of its own.
    if (n.size() >= MAX_PATH) return FailZero(ERROR_BUFFER_OVERFLOW);
    memcpy(out, n.c_str(), n.size() + 1);
  }
  return r;
}

UINT WINAPI GetSystemDirectoryW(LPWSTR buffer, UINT size) { return FolderOut(SystemDir(), buffer, size); }
UINT WINAPI GetSystemDirectoryA(LPSTR buffer, UINT size) { return FolderOutA(SystemDir(), buffer, size); }
UINT WINAPI GetWindowsDirectoryW(LPWSTR buffer, UINT size) { return FolderOut(WindowsDir(), buffer, size); }
UINT WINAPI GetWindowsDirectoryA(LPSTR buffer, UINT size) { return FolderOutA(WindowsDir(), buffer, size); }
UINT WINAPI GetSystemWindowsDirectoryW(LPWSTR buffer, UINT size) { return FolderOut(WindowsDir(), buffer, size); }
// A 32-bit Windows has no such folder and does not know the call.
UINT WINAPI GetSystemWow64DirectoryW(LPWSTR buffer, UINT size) {
  if (!plat::NativeIs64()) return FailZero(ERROR_CALL_NOT_IMPLEMENTED);
  return FolderOut(Wow64Dir(), buffer, size);
}

BOOL WINAPI GetDiskFreeSpaceExW(LPCWSTR dir, PULARGE_INTEGER freeToCaller, PULARGE_INTEGER total,
                                PULARGE_INTEGER totalFree) {
  plat::DriveSpace space;
  if (!QueryDriveSpace(dir, &space)) return FALSE;
  if (freeToCaller) freeToCaller->QuadPart = space.freeToCaller;
  if (total) total->QuadPart = space.total;
  if (totalFree) totalFree->QuadPart = space.totalFree;
  return TRUE;
}

BOOL WINAPI GetDiskFreeSpaceExA(LPCSTR dir, PULARGE_INTEGER freeToCaller, PULARGE_INTEGER total,
                                PULARGE_INTEGER totalFree) {
  std::u16string wide = plat::Wide(dir);
  // Null must stay null to mean the current drive, since an empty path would be refused as an
  // invalid name.
  return GetDiskFreeSpaceExW(dir ? wide.c_str() : nullptr, freeToCaller, total, totalFree);
}

// The older form counts in clusters of 8 sectors of 512 bytes; counts that
// do not fit 32 bits are capped, as on Windows.
BOOL WINAPI GetDiskFreeSpaceW(LPCWSTR root, LPDWORD sectorsPerCluster, LPDWORD bytesPerSector, LPDWORD freeClusters,
                              LPDWORD totalClusters) {
  plat::DriveSpace space;
  if (!QueryDriveSpace(root, &space)) return FALSE;
  constexpr ULONGLONG kCluster = 8 * 512;
  // Partial clusters are dropped: 10000 bytes count as 2 clusters of 4096.
  auto clusters = [](ULONGLONG bytes) { return static_cast<DWORD>(std::min<ULONGLONG>(bytes / kCluster, 0xFFFFFFFFu)); };
  if (sectorsPerCluster) *sectorsPerCluster = 8;
  if (bytesPerSector) *bytesPerSector = 512;
  if (freeClusters) *freeClusters = clusters(space.freeToCaller);
  if (totalClusters) *totalClusters = clusters(space.total);
  return TRUE;
}

BOOL WINAPI GetDiskFreeSpaceA(LPCSTR root, LPDWORD sectorsPerCluster, LPDWORD bytesPerSector, LPDWORD freeClusters,
                              LPDWORD totalClusters) {
  std::u16string wide = plat::Wide(root);
  return GetDiskFreeSpaceW(root ? wide.c_str() : nullptr, sectorsPerCluster, bytesPerSector, freeClusters,
                           totalClusters);
}

}  // extern "C"
