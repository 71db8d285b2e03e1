// Whole files of the host (outside any machine root) read by tests: decoded
// pages, jobs and page images of several megabytes, read in one piece
// rather than a character at a time.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace plat::test {

// The bytes of the file at `path`; empty when it cannot be read.
inline std::string ReadHostFile(const std::string& path) {
  std::string bytes;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return bytes;
  char buf[1 << 16];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
  fclose(f);
  return bytes;
}

inline std::vector<uint8_t> ReadHostFileBytes(const std::string& path) {
  const std::string bytes = ReadHostFile(path);
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

}  // namespace plat::test
