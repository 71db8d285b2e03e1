// Share modes between handles of one machine. Every open that reads, writes or
// deletes holds open-file-description locks on a small lock file named after
// the file's device and inode under <root>/share-locks: one byte per access it
// holds and one per access it denies. The locks are seen by every process of
// the machine and vanish with the process that held them.
#pragma once

#include <win/base.h>

#include <sys/types.h>

#include <string>

namespace plat {

class ShareLock {
 public:
  ShareLock() = default;
  ShareLock(const ShareLock&) = delete;
  ShareLock& operator=(const ShareLock&) = delete;
  ~ShareLock() { Release(); }

  // Takes the share record of the file (dev, ino) for `access` (GENERIC_*,
  // FILE_*_DATA, DELETE) while sharing `share` (FILE_SHARE_*). False with
  // ERROR_SHARING_VIOLATION when an open handle conflicts.
  bool Acquire(dev_t dev, ino_t ino, DWORD access, DWORD share);
  // Takes the record of a running program's image or a loaded module: the
  // file is read, writers are refused (ERROR_SHARING_VIOLATION) and
  // InUseAsImage says so until the lock is released or its descriptor ends
  // with the process. False when the record cannot be made.
  bool AcquireImage(dev_t dev, ino_t ino);
  // The descriptor that holds the locks, given up by this object: the locks
  // stay for as long as any copy of it is open (a started program inherits one).
  int Detach();
  int Fd() const { return fd_; }
  void Release();

 private:
  int fd_ = -1;
  std::string path_;  // the lock file
};

// True while a process of the machine runs the file or has it loaded as a module.
bool InUseAsImage(dev_t dev, ino_t ino);

}  // namespace plat
