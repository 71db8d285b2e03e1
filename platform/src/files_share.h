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
  void Release();

 private:
  int fd_ = -1;
  std::string path_;  // the lock file
};

}  // namespace plat
