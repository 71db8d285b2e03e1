// Whole files of the host (outside any machine root) read by tests: decoded
// pages, jobs and page images of several megabytes, read in one piece
// rather than a character at a time.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace plat::test {

// The bytes of the file at `path`, read in one piece; empty when it cannot be read.
template <class Bytes>
Bytes ReadHostFileAs(const std::string& path) {
  Bytes bytes;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return bytes;
  // The size the file says it has, then whatever else it gives (files of
  // /proc and pipes say nothing).
  long size = fseek(f, 0, SEEK_END) == 0 ? ftell(f) : -1;
  if (fseek(f, 0, SEEK_SET) != 0) size = 0;
  bytes.resize(size > 0 ? static_cast<size_t>(size) : 0);
  bytes.resize(fread(bytes.data(), 1, bytes.size(), f));
  char more[1 << 12];
  for (size_t n; (n = fread(more, 1, sizeof more, f)) > 0;) bytes.insert(bytes.end(), more, more + n);
  fclose(f);
  return bytes;
}

inline std::string ReadHostFile(const std::string& path) { return ReadHostFileAs<std::string>(path); }

inline std::vector<uint8_t> ReadHostFileBytes(const std::string& path) {
  return ReadHostFileAs<std::vector<uint8_t>>(path);
}

}  // namespace plat::test
