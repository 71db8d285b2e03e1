// Which file a path names: its device and inode. A process that keeps a file
// open between calls (a database connection, a loaded module) and finds it
// again by its path asks whether the path still names the file it keeps: a
// file replaced at the path, or a machine removed and made afresh at the same
// root, puts another file there under the same name.
#pragma once

#include <sys/types.h>

#include <string>

namespace plat {

struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  bool known = false;  // false: there was no file to name

  // The file at `path` now.
  static FileIdentity At(const std::string& path);
  // The file that the descriptor has open.
  static FileIdentity Of(int fd);
  // True when both name one existing file.
  bool operator==(const FileIdentity& other) const {
    return known && other.known && device == other.device && inode == other.inode;
  }
  // True while `path` names this file. Only sound while the file is held
  // open: the inode of a file removed and closed may go to a newer one.
  bool StillAt(const std::string& path) const { return *this == At(path); }
};

}  // namespace plat
