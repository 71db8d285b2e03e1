// Files and folders by name: copy, move, delete, folders and attributes.
#include <win/files.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include <plat/services.h>

#include "files_internal.h"
#include "files_share.h"
#include "paths.h"
#include "plat/failcall.h"
#include "plat/files.h"
#include "plat/machine.h"

namespace plat {
namespace {

// Works on files and folders by name, without handles. A call resolves its names to Linux paths
// with a snapshot of what is on disk, tests the Windows rules against that snapshot, and then
// makes the Linux call. Operations that change something write a journal line once they have
// succeeded. Refusals go through this function, which sets the last error and returns FALSE, so a
// check and its error fit in one return statement, also in functions returning bool.
BOOL Fail(DWORD e) {
  SetLastError(e);
  return FALSE;
}

// A name resolved for an operation: its full Windows path, Linux path, and
// what is on disk there.
struct Target {
  std::u16string full;
  std::string linux;
  struct stat st = {};
  bool exists = false;
  // The snapshot comes from stat, which follows links, so a junction to a folder counts as a
  // folder.
  bool IsDir() const { return exists && S_ISDIR(st.st_mode); }
  // Reads the attributes anew on each call and gives 0 when none are stored.
  DWORD Stored() const {
    DWORD a = 0;
    ReadStoredAttributes(linux, &a);
    return a;
  }
};

// A missing file is not a failure here: the call succeeds with `exists` false, and the caller
// decides what that means. It fails only for a null name or one that cannot be translated.
bool Resolve(const WCHAR* name, Target* t) {
  if (!name) return Fail(ERROR_INVALID_PARAMETER);
  DWORD e;
  if (!ToLinuxPath(name, &t->full, &t->linux, &e)) return Fail(e);
  t->exists = stat(t->linux.c_str(), &t->st) == 0;
  return true;
}

// Lets a caller report a missing folder before it starts work: for "/d/sub/a.txt" it tests
// "/d/sub".
bool ParentExists(const std::string& linux) {
  size_t slash = linux.find_last_of('/');
  struct stat st;
  return slash != std::string::npos && stat(linux.substr(0, slash).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Progress routines take their sizes as LARGE_INTEGER by value, hence this small wrapper.
LARGE_INTEGER Large(int64_t v) {
  LARGE_INTEGER l;
  l.QuadPart = v;
  return l;
}

// Copies `from` onto `to`, which is either missing or a file the caller may
// overwrite. Sharing is honoured on both; the copy gets the source's
// attributes, version record and modification time.
BOOL CopyOne(const Target& from, const Target& to, LPPROGRESS_ROUTINE progress, LPVOID data, LPBOOL cancel) {
  int in = open(from.linux.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return Fail(ErrnoToWin(errno, from.linux));
  ShareLock inShare, outShare;
  // Asks for reading and tolerates only other readers, so the source cannot be opened for writing
  // while it is being copied.
  if (!inShare.Acquire(from.st.st_dev, from.st.st_ino, GENERIC_READ, FILE_SHARE_READ)) {
    close(in);
    return FALSE;
  }
  // O_TRUNC is left out because an existing target must keep its contents until its share lock is
  // granted.
  int out = open(to.linux.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (out < 0) {
    close(in);
    return Fail(ErrnoToWin(errno, to.linux));
  }
  struct stat ost;
  // The target's identity is read from the descriptor, since to.st is all zero when the file was
  // missing until now. The mode read here also serves the step below: source 0755 over a new 0644
  // gives 0755.
  fstat(out, &ost);
  // A copied program stays runnable.
  if ((from.st.st_mode & 0111) && (ost.st_mode & 0111) != (from.st.st_mode & 0111))
    fchmod(out, (ost.st_mode & 07777) | (from.st.st_mode & 0111));
  // Share mode 0 keeps others out of the half-written file.
  if (!outShare.Acquire(ost.st_dev, ost.st_ino, GENERIC_WRITE | DELETE, 0)) {
    DWORD e = GetLastError();
    close(in);
    close(out);
    // Only a file that this call has just created is removed; one that was there before stays.
    if (!to.exists) unlink(to.linux.c_str());
    return Fail(e);
  }
  bool ok = ftruncate(out, 0) == 0;
  DWORD err = ok ? 0 : ErrnoToWin(errno, to.linux);
  // `total` is the size from the snapshot and serves only the progress reports; the loop itself
  // runs until read finds the end.
  int64_t total = from.st.st_size, done = 0;
  // No routine, or PROGRESS_QUIET from one, stops the reports but not the copy.
  bool quiet = !progress;
  if (!quiet && progress(Large(total), Large(0), Large(total), Large(0), 1, CALLBACK_STREAM_SWITCH, nullptr, nullptr,
                         data) == PROGRESS_QUIET)
    quiet = true;
  std::vector<char> buf(64 * 1024);
  while (ok) {
    // Looked at before each block, so a flag set by another thread or by the progress routine
    // takes effect within 64 KB.
    if (cancel && *cancel) {
      ok = false;
      err = ERROR_REQUEST_ABORTED;
      break;
    }
    ssize_t n = read(in, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ok = false;
      err = ErrnoToWin(errno, from.linux);
      break;
    }
    if (n == 0) break;
    // Asked once per block, after the read and before the write, so the block at hand is not
    // written when the failure applies.
    if (CallFailure full; CallFails("DiskWrite", &full)) {
      ok = false;
      err = full.code;
      break;
    }
    // A write may take only part of the block: if 40000 of 65536 bytes go out, the next round
    // writes the remaining 25536.
    for (ssize_t w = 0; w < n;) {
      ssize_t k = write(out, buf.data() + w, n - w);
      if (k < 0 && errno == EINTR) continue;
      if (k <= 0) {
        ok = false;
        err = k < 0 ? ErrnoToWin(errno, to.linux) : ERROR_DISK_FULL;
        // This leaves only the inner loop; the cleared `ok` is what ends the outer one.
        break;
      }
      w += k;
    }
    done += n;
    if (ok && !quiet) {
      DWORD r = progress(Large(total), Large(done), Large(total), Large(done), 1, CALLBACK_CHUNK_FINISHED, nullptr,
                         nullptr, data);
      // Cancel and stop are handled alike: the copy ends and the partial target is removed.
      if (r == PROGRESS_CANCEL || r == PROGRESS_STOP) {
        ok = false;
        err = ERROR_REQUEST_ABORTED;
      } else if (r == PROGRESS_QUIET) {
        quiet = true;
      }
    }
  }
  // Must follow the last write, which would set the modification time to now.
  if (ok) {
    struct timespec times[2] = {from.st.st_atim, from.st.st_mtim};
    futimens(out, times);
  }
  close(in);
  close(out);
  // By now the target's old contents are gone, so a failed copy removes it even if it existed
  // before.
  if (!ok) {
    unlink(to.linux.c_str());
    return Fail(err);
  }
  // The source's records come first and the archive bit is added on top; in the other order the
  // copied attributes would overwrite it.
  CopyStoredMetadata(from.linux, to.linux);
  DWORD attrs = 0;
  ReadStoredAttributes(to.linux, &attrs);
  WriteStoredAttributes(to.linux, attrs | FILE_ATTRIBUTE_ARCHIVE);
  JournalFile("copy", from.full, to.full);
  return TRUE;
}

// Whether `a` and `b` are one file on disk.
bool SameFile(const Target& a, const Target& b) {
  // Compares device and inode, so two names for one file match however they are spelled. Both must
  // exist, because two missing targets have the same zeroed snapshot and would look equal.
  return a.exists && b.exists && a.st.st_dev == b.st.st_dev && a.st.st_ino == b.st.st_ino;
}

}  // namespace

// A junction is kept as a Linux symbolic link holding the target's translated path. The target
// must already be a folder, and nothing may exist under the link's name.
bool CreateJunction(std::u16string_view link, std::u16string_view target) {
  std::u16string linkName(link), targetName(target);
  Target l, t;
  if (!Resolve(linkName.c_str(), &l) || !Resolve(targetName.c_str(), &t)) return false;
  if (!t.IsDir()) return Fail(ERROR_DIRECTORY);
  struct stat own;
  // stat follows links and so reports a link with a lost target as missing; lstat finds the link
  // itself.
  if (l.exists || lstat(l.linux.c_str(), &own) == 0) return Fail(ERROR_ALREADY_EXISTS);
  if (symlink(t.linux.c_str(), l.linux.c_str()) != 0) return Fail(ErrnoToWin(errno, l.linux));
  JournalFile("junction", l.full, t.full);
  return true;
}

}  // namespace plat

using plat::Fail;
using plat::Target;

extern "C" {

BOOL WINAPI CopyFileExW(LPCWSTR from, LPCWSTR to, LPPROGRESS_ROUTINE progress, LPVOID data, LPBOOL cancel,
                        DWORD flags) {
  Target src, dst;
  if (!plat::Resolve(from, &src) || !plat::Resolve(to, &dst)) return FALSE;
  // The helper picks the error by whether the file or a folder on its way is missing.
  if (!src.exists) return Fail(plat::ErrnoToWin(ENOENT, src.linux));
  if (src.IsDir()) return Fail(ERROR_ACCESS_DENIED);
  if (dst.exists) {
    if (flags & COPY_FILE_FAIL_IF_EXISTS) return Fail(ERROR_FILE_EXISTS);
    if (dst.IsDir() || (dst.Stored() & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN))) return Fail(ERROR_ACCESS_DENIED);
    // Without this test the copy would empty its own source when it truncates the target.
    if (plat::SameFile(src, dst)) return Fail(ERROR_SHARING_VIOLATION);
  } else if (!plat::ParentExists(dst.linux)) {
    return Fail(ERROR_PATH_NOT_FOUND);
  }
  return plat::CopyOne(src, dst, progress, data, cancel);
}

BOOL WINAPI CopyFileW(LPCWSTR from, LPCWSTR to, BOOL failIfExists) {
  return CopyFileExW(from, to, nullptr, nullptr, nullptr, failIfExists ? COPY_FILE_FAIL_IF_EXISTS : 0);
}

BOOL WINAPI CopyFileA(LPCSTR from, LPCSTR to, BOOL failIfExists) {
  // Null must be caught before the conversion to wide text, which needs a string to read.
  if (!from || !to) return Fail(ERROR_INVALID_PARAMETER);
  return CopyFileW(plat::Wide(from).c_str(), plat::Wide(to).c_str(), failIfExists);
}

BOOL WINAPI MoveFileExW(LPCWSTR from, LPCWSTR to, DWORD flags) {
  if (flags & MOVEFILE_DELAY_UNTIL_REBOOT) {
    // Nothing restarts the simulated machine; the request is recorded.
    if (!from) return Fail(ERROR_INVALID_PARAMETER);
    // Only the names are made complete. Neither file has to exist, and a null or empty `to` leaves
    // `b` empty and turns the request into a delete.
    std::u16string a, b;
    DWORD e;
    if (!plat::FullWindowsPath(from, &a, &e) || (to && *to && !plat::FullWindowsPath(to, &b, &e))) return Fail(e);
    plat::JournalFile(to && *to ? "move-at-reboot" : "delete-at-reboot", a, b);
    return TRUE;
  }
  Target src, dst;
  if (!to) return Fail(ERROR_INVALID_PARAMETER);
  if (!plat::Resolve(from, &src) || !plat::Resolve(to, &dst)) return FALSE;
  if (!src.exists) return Fail(plat::ErrnoToWin(ENOENT, src.linux));
  plat::ShareLock srcShare, dstShare;
  // The move asks for DELETE but forbids nothing to others, so it fails only where an existing
  // open does not allow it. Folders have no share record and skip this.
  if (!src.IsDir() && !srcShare.Acquire(src.st.st_dev, src.st.st_ino, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE))
    return FALSE;
  bool renameOnly = plat::SameFile(src, dst);  // a new spelling of the same name
  if (dst.exists && !renameOnly) {
    // Without the flag an existing target stops the move; with it, only a file can replace a file.
    if (!(flags & MOVEFILE_REPLACE_EXISTING)) return Fail(ERROR_ALREADY_EXISTS);
    if (dst.IsDir() || src.IsDir() || (dst.Stored() & FILE_ATTRIBUTE_READONLY) ||
        plat::InUseAsImage(dst.st.st_dev, dst.st.st_ino))
      return Fail(ERROR_ACCESS_DENIED);
    if (!dstShare.Acquire(dst.st.st_dev, dst.st.st_ino, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE))
      return FALSE;
  } else if (!dst.exists && !plat::ParentExists(dst.linux)) {
    return Fail(ERROR_PATH_NOT_FOUND);
  }
  // The trailing slashes keep the test to whole names: "/d/a/" is the start of "/d/a/b/" but not
  // of "/d/ab/".
  if (src.IsDir() && (dst.linux + "/").compare(0, src.linux.size() + 1, src.linux + "/") == 0 && !renameOnly)
    return Fail(ERROR_SHARING_VIOLATION);  // a folder into itself
  if (rename(src.linux.c_str(), dst.linux.c_str()) != 0) {
    // Linux cannot rename across file systems, and no copy is tried in its place.
    if (errno == EXDEV) return Fail(ERROR_NOT_SAME_DEVICE);
    return Fail(plat::ErrnoToWin(errno, dst.linux));
  }
  plat::JournalFile("move", src.full, dst.full);
  return TRUE;
}

BOOL WINAPI MoveFileW(LPCWSTR from, LPCWSTR to) { return MoveFileExW(from, to, 0); }

BOOL WINAPI DeleteFileW(LPCWSTR name) {
  Target t;
  if (!plat::Resolve(name, &t)) return FALSE;
  if (!t.exists) return Fail(plat::ErrnoToWin(ENOENT, t.linux));
  // Folders are refused here, junctions to folders included; both go through RemoveDirectoryW.
  if (t.IsDir() || (t.Stored() & FILE_ATTRIBUTE_READONLY)) return Fail(ERROR_ACCESS_DENIED);
  // A running program's image, a loaded module and a running service's
  // loaded image cannot go.
  if (plat::InUseAsImage(t.st.st_dev, t.st.st_ino) || plat::FileHeldByRunningService(t.full))
    return Fail(ERROR_ACCESS_DENIED);
  // Taken after the cheaper refusals and before the unlink, so an open that does not share
  // deletion keeps the file in place.
  plat::ShareLock share;
  if (!share.Acquire(t.st.st_dev, t.st.st_ino, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE))
    return FALSE;
  if (unlink(t.linux.c_str()) != 0) return Fail(plat::ErrnoToWin(errno, t.linux));
  plat::JournalFile("delete", t.full);
  return TRUE;
}

BOOL WINAPI DeleteFileA(LPCSTR name) {
  if (!name) return Fail(ERROR_INVALID_PARAMETER);
  return DeleteFileW(plat::Wide(name).c_str());
}

BOOL WINAPI CreateDirectoryW(LPCWSTR name, LPSECURITY_ATTRIBUTES) {
  std::u16string full;
  DWORD e;
  // MAX_PATH is 260, so a full path of 248 characters passes and one of 249 is refused. A null or
  // malformed name falls through to Resolve, which reports it.
  if (name && plat::FullWindowsPath(name, &full, &e) && full.size() > MAX_PATH - 12)
    return Fail(ERROR_FILENAME_EXCED_RANGE);  // room must remain for an 8.3 name
  Target t;
  if (!plat::Resolve(name, &t)) return FALSE;
  if (t.exists) return Fail(ERROR_ALREADY_EXISTS);
  // Makes one level only: a missing parent makes mkdir fail, and ErrnoToWin names the error.
  if (mkdir(t.linux.c_str(), 0755) != 0) return Fail(plat::ErrnoToWin(errno, t.linux));
  plat::JournalFile("mkdir", t.full);
  return TRUE;
}

BOOL WINAPI CreateDirectoryA(LPCSTR name, LPSECURITY_ATTRIBUTES sa) {
  if (!name) return Fail(ERROR_INVALID_PARAMETER);
  return CreateDirectoryW(plat::Wide(name).c_str(), sa);
}

BOOL WINAPI RemoveDirectoryW(LPCWSTR name) {
  Target t;
  if (!plat::Resolve(name, &t)) return FALSE;
  if (!t.exists) return Fail(plat::ErrnoToWin(ENOENT, t.linux));
  if (!t.IsDir()) return Fail(ERROR_DIRECTORY);
  // A junction goes by itself; what it points to stays.
  struct stat own;
  // lstat is needed because the snapshot describes the folder the junction leads to. rmdir does
  // not work on a link, so it is unlinked.
  if (lstat(t.linux.c_str(), &own) == 0 && S_ISLNK(own.st_mode)) {
    if (unlink(t.linux.c_str()) != 0) return Fail(plat::ErrnoToWin(errno, t.linux));
    plat::JournalFile("rmdir", t.full);
    return TRUE;
  }
  // Three characters or fewer is a drive root such as "C:\", which can never be removed.
  if (t.full.size() <= 3 || (t.Stored() & FILE_ATTRIBUTE_READONLY)) return Fail(ERROR_ACCESS_DENIED);
  // The current directory is held open by the process.
  if (plat::NameEquals(t.full, plat::ProcessCurrentDirectory())) return Fail(ERROR_SHARING_VIOLATION);
  // rmdir itself refuses a folder that still has something in it.
  if (rmdir(t.linux.c_str()) != 0) return Fail(plat::ErrnoToWin(errno, t.linux));
  plat::JournalFile("rmdir", t.full);
  return TRUE;
}

DWORD WINAPI GetFileAttributesW(LPCWSTR name) {
  Target t;
  if (!plat::Resolve(name, &t)) return INVALID_FILE_ATTRIBUTES;
  return plat::AttributesOfLinux(t.linux);
}

DWORD WINAPI GetFileAttributesA(LPCSTR name) {
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_FILE_ATTRIBUTES;
  }
  return GetFileAttributesW(plat::Wide(name).c_str());
}

BOOL WINAPI SetFileAttributesW(LPCWSTR name, DWORD attributes) {
  Target t;
  if (!plat::Resolve(name, &t)) return FALSE;
  if (!t.exists) return Fail(plat::ErrnoToWin(ENOENT, t.linux));
  // FILE_ATTRIBUTE_NORMAL means "no other attribute", so it is stored as 0. The journal keeps the
  // value as passed, 00000080 in that case.
  if (!plat::WriteStoredAttributes(t.linux, attributes == FILE_ATTRIBUTE_NORMAL ? 0 : attributes))
    return Fail(plat::ErrnoToWin(errno, t.linux));
  char hex[16];
  snprintf(hex, sizeof hex, "%08X", static_cast<unsigned>(attributes));
  plat::JournalAdd("file", "attributes " + plat::Utf8(t.full) + " " + hex);
  return TRUE;
}

BOOL WINAPI GetFileAttributesExW(LPCWSTR name, GET_FILEEX_INFO_LEVELS level, LPVOID info) {
  if (level != GetFileExInfoStandard || !info) return Fail(ERROR_INVALID_PARAMETER);
  Target t;
  if (!plat::Resolve(name, &t)) return FALSE;
  // Filled locally and copied out at the end, so a failed call leaves the caller's buffer
  // untouched.
  WIN32_FILE_ATTRIBUTE_DATA d = {};
  d.dwFileAttributes = plat::AttributesOfLinux(t.linux);
  if (d.dwFileAttributes == INVALID_FILE_ATTRIBUTES) return FALSE;
  stat(t.linux.c_str(), &t.st);
  plat::FillFileTimes(t.st, &d.ftCreationTime, &d.ftLastAccessTime, &d.ftLastWriteTime);
  // Folders report size 0, as they do through a handle. The size is then split in halves:
  // 0x100000010 gives high 1 and low 0x10.
  uint64_t size = S_ISDIR(t.st.st_mode) ? 0 : static_cast<uint64_t>(t.st.st_size);
  d.nFileSizeHigh = static_cast<DWORD>(size >> 32);
  d.nFileSizeLow = static_cast<DWORD>(size);
  memcpy(info, &d, sizeof d);
  return TRUE;
}

}  // extern "C"
