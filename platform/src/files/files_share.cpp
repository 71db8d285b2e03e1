// Share-mode records of open files; see files_share.h.
#include "files_share.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include <win/files.h>

#include "plat/machine.h"

namespace plat {
namespace {

// Byte offsets in the lock file: holders of an access lock byte `a`, deniers
// of it lock byte 3 + a; a running image or loaded module locks byte 6; byte
// 16 serialises check-and-take.
enum Access { kRead = 0, kWrite = 1, kDelete = 2 };
constexpr off_t kDenyBase = 3;
constexpr off_t kImage = 6;
constexpr off_t kRecordBytes = 16;
constexpr off_t kGuard = 16;

DWORD AccessBits(DWORD access) {
  DWORD bits = 0;
  if (access & (GENERIC_READ | GENERIC_EXECUTE | GENERIC_ALL | MAXIMUM_ALLOWED | FILE_READ_DATA | FILE_EXECUTE))
    bits |= 1u << kRead;
  if (access & (GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA | FILE_APPEND_DATA)) bits |= 1u << kWrite;
  if (access & (DELETE | GENERIC_ALL)) bits |= 1u << kDelete;
  return bits;
}

bool Lock(int fd, short type, off_t start, off_t len, bool wait) {
  struct flock fl = {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = start;
  fl.l_len = len;
  while (fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

// True when another open file description holds a lock on the range.
bool LockedByOthers(int fd, off_t start, off_t len) {
  struct flock fl = {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = start;
  fl.l_len = len;
  if (fcntl(fd, F_OFD_GETLK, &fl) != 0) return false;
  return fl.l_type != F_UNLCK;
}

std::string LockFilePath(dev_t dev, ino_t ino) {
  char name[64];
  snprintf(name, sizeof name, "%llx-%llx", static_cast<unsigned long long>(dev), static_cast<unsigned long long>(ino));
  return MachineRoot() + "/share-locks/" + name;
}

// The file's lock record, opened with the guard held; -1 when it cannot be
// opened (or, without `create`, does not exist).
int OpenGuarded(const std::string& path, bool create) {
  for (;;) {
    int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0), 0600);
    // The machine's first lock record makes the folder of them.
    if (fd < 0 && create && errno == ENOENT) {
      std::error_code ec;
      std::filesystem::create_directories(MachineRoot() + "/share-locks", ec);
      fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_CREAT, 0600);
    }
    if (fd < 0) return -1;
    Lock(fd, F_WRLCK, kGuard, 1, true);
    // A closer may have removed the lock file between our open and our lock.
    struct stat mine, named;
    if (fstat(fd, &mine) != 0 || stat(path.c_str(), &named) != 0 || mine.st_ino != named.st_ino) {
      close(fd);
      if (!create) return -1;
      continue;
    }
    return fd;
  }
}

}  // namespace

bool ShareLock::Acquire(dev_t dev, ino_t ino, DWORD access, DWORD share) {
  Release();
  DWORD held = AccessBits(access);
  // Opens that neither read, write nor delete take no part in sharing.
  if (!held) return true;
  DWORD denied = ~share & 7u;
  std::string path = LockFilePath(dev, ino);
  int fd = OpenGuarded(path, true);
  if (fd < 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  bool conflict = false;
  for (int a = 0; a < 3 && !conflict; ++a) {
    if ((held >> a & 1) && LockedByOthers(fd, kDenyBase + a, 1)) conflict = true;
    if ((denied >> a & 1) && LockedByOthers(fd, a, 1)) conflict = true;
  }
  if (!conflict) {
    for (int a = 0; a < 3; ++a) {
      if (held >> a & 1) Lock(fd, F_RDLCK, a, 1, false);
      if (denied >> a & 1) Lock(fd, F_RDLCK, kDenyBase + a, 1, false);
    }
  }
  Lock(fd, F_UNLCK, kGuard, 1, false);
  if (conflict) {
    close(fd);
    SetLastError(ERROR_SHARING_VIOLATION);
    return false;
  }
  fd_ = fd;
  path_ = path;
  return true;
}

bool ShareLock::AcquireImage(dev_t dev, ino_t ino) {
  Release();
  std::string path = LockFilePath(dev, ino);
  int fd = OpenGuarded(path, true);
  if (fd < 0) return false;
  // An image is read and mapped: writers are refused while it is in use,
  // renames are not.
  Lock(fd, F_RDLCK, kRead, 1, false);
  Lock(fd, F_RDLCK, kDenyBase + kWrite, 1, false);
  Lock(fd, F_RDLCK, kImage, 1, false);
  Lock(fd, F_UNLCK, kGuard, 1, false);
  fd_ = fd;
  path_ = path;
  return true;
}

int ShareLock::Detach() {
  int fd = fd_;
  fd_ = -1;
  path_.clear();
  return fd;
}

bool InUseAsImage(dev_t dev, ino_t ino) {
  int fd = OpenGuarded(LockFilePath(dev, ino), false);
  if (fd < 0) return false;
  bool inUse = LockedByOthers(fd, kImage, 1);
  close(fd);  // drops the guard as well
  return inUse;
}

void ShareLock::Release() {
  if (fd_ < 0) return;
  Lock(fd_, F_WRLCK, kGuard, 1, true);
  Lock(fd_, F_UNLCK, 0, kRecordBytes, false);
  // The last holder removes the lock file, under the guard so that an opener
  // waiting for it sees the file gone and makes a new one.
  if (!LockedByOthers(fd_, 0, kRecordBytes)) unlink(path_.c_str());
  close(fd_);  // drops the guard as well
  fd_ = -1;
}

}  // namespace plat
