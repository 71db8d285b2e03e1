// Running the tools as programs in the test's machine, and whole files in
// and out: shared by the tools' end-to-end tests.
#pragma once

#include <plat/machine.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host_file.h"

namespace tooltest {

struct ToolRun {
  int code = -1;
  std::string out;  // standard output and error
};

inline ToolRun RunTool(const std::string& command) {
  ToolRun r;
  std::string full = "VX_MACHINE_ROOT='" + plat::MachineRoot() + "' " + command + " 2>&1";
  FILE* p = popen(full.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  int status = pclose(p);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

inline std::vector<uint8_t> ReadFile(const std::string& path) { return plat::test::ReadHostFileBytes(path); }

inline void WriteFile(const std::string& path, const std::vector<uint8_t>& data) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), (std::streamsize)data.size());
}

// The job from its first page on: a PL job's start names the minute, the
// computer and the spooler's job id. A job without a PL page (the JZJZ form
// names none of them) whole.
inline std::vector<uint8_t> FromFirstPage(const std::vector<uint8_t>& job) {
  static const uint8_t kPageSetup[] = {0x0B, 0x12, 0x12};  // mark, length, opcode
  auto at = std::search(job.begin(), job.end(), std::begin(kPageSetup), std::end(kPageSetup));
  return at == job.end() ? job : std::vector<uint8_t>(at, job.end());
}

// A 64-bit FNV-1a digest of what FromFirstPage keeps of a job: the same for
// every run of the same job.
inline uint64_t JobDigest(const std::vector<uint8_t>& job) {
  uint64_t h = 0xCBF29CE484222325ull;
  for (uint8_t b : FromFirstPage(job)) h = (h ^ b) * 0x100000001B3ull;
  return h;
}

}  // namespace tooltest
