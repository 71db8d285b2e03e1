// The machine root and helpers of the fuzz targets.
#include "fuzz_support.h"

#include <plat/machine.h>
#include <windows.h>
#include <winspool.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>

namespace vxfuzz {

namespace {

std::string g_root;

void RemoveRoot() {
  std::error_code ec;
  if (!g_root.empty() && !getenv("VX_KEEP_TEST_ROOT")) std::filesystem::remove_all(g_root, ec);
}

}  // namespace

const std::string& MachineRoot() {
  if (g_root.empty()) {
    std::error_code ec;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    // VX_FUZZ_MACHINES names another folder for the roots (scripts/fuzz
    // gives one in memory).
    const char* base = getenv("VX_FUZZ_MACHINES");
    g_root = std::string(base && *base ? base : VX_FUZZ_MACHINE_BASE) + "/" +
             (ec ? std::string("fuzz") : self.filename().string()) + "-" + std::to_string(getpid());
    std::filesystem::remove_all(g_root, ec);
    std::filesystem::create_directories(std::filesystem::path(g_root) / "c", ec);
    plat::SetMachineRoot(g_root);
    // No target asserts on side effects, and a journal line per file call
    // of every input would grow the root by gigabytes in a long run.
    plat::KeepJournal(false);
    atexit(RemoveRoot);
  }
  return g_root;
}

std::string LinuxPath(const std::u16string& windowsPath) {
  // "C:\a\b" -> <root>/c/a/b
  std::string rel = plat::Utf8(windowsPath.size() > 3 ? windowsPath.substr(3) : std::u16string());
  for (char& c : rel)
    if (c == '\\') c = '/';
  return (std::filesystem::path(MachineRoot()) / "c" / rel).string();
}

std::string WriteMachineFile(const std::u16string& windowsPath, const uint8_t* data, size_t size) {
  const std::string file = LinuxPath(windowsPath);
  // The plain calls, and the folders only when they are missing: targets
  // write a file per input.
  int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0 && errno == ENOENT) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(file).parent_path(), ec);
    fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  }
  if (fd < 0) return file;
  for (size_t done = 0; done < size;) {
    const ssize_t n = write(fd, data + done, size - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  close(fd);
  return file;
}

std::vector<uint8_t> DevmodeOf(std::vector<uint8_t> bytes) {
  constexpr size_t kHeaderBytes = offsetof(DEVMODEW, dmDriverExtra) + sizeof(WORD);
  bytes.resize(std::max(bytes.size(), kHeaderBytes));
  DEVMODEW header;
  memcpy(&header, bytes.data(), kHeaderBytes);
  bytes.resize(std::max<size_t>(kHeaderBytes, size_t{header.dmSize} + header.dmDriverExtra));
  return std::vector<uint8_t>(bytes.begin(), bytes.end());  // no spare capacity behind it
}

void Fail(const char* what) {
  fprintf(stderr, "fuzz property broken: %s\n", what);
  fflush(stderr);
  abort();
}

}  // namespace vxfuzz
