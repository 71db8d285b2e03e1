// Which file a path names (see file_identity.h).
#include "file_identity.h"

#include <sys/stat.h>

namespace plat {

FileIdentity FileIdentity::At(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return {};
  return FileIdentity{st.st_dev, st.st_ino, true};
}

FileIdentity FileIdentity::Of(int fd) {
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) return {};
  return FileIdentity{st.st_dev, st.st_ino, true};
}

}  // namespace plat
