// The machine root and helpers of the fuzz targets.
#include "fuzz_support.h"

#include <plat/machine.h>
#include <windows.h>
#include <winspool.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>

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
    g_root = std::string(VX_FUZZ_MACHINE_BASE) + "/" + (ec ? std::string("fuzz") : self.filename().string()) + "-" +
             std::to_string(getpid());
    std::filesystem::remove_all(g_root, ec);
    std::filesystem::create_directories(std::filesystem::path(g_root) / "c", ec);
    plat::SetMachineRoot(g_root);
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
  std::filesystem::path file = LinuxPath(windowsPath);
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  return file.string();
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
