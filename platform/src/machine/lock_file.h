// A lock shared by every process of the machine: an exclusive flock() on a
// small file under the machine root, held for as long as the object lives.
// The file (and its folder) is made when missing; closing it releases the lock.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

namespace plat {

class LockFile {
 public:
  explicit LockFile(const std::string& path, mode_t mode = 0600) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, mode);
    if (fd_ >= 0)
      while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
      }
  }
  ~LockFile() {
    if (fd_ >= 0) {
      flock(fd_, LOCK_UN);
      close(fd_);
    }
  }
  LockFile(const LockFile&) = delete;
  LockFile& operator=(const LockFile&) = delete;

  // The lock file itself, for state kept in it; -1 when it could not be opened.
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};

}  // namespace plat
