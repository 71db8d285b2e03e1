// Where the simulated machine lives on the Linux file system.
#include <plat/machine.h>

#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "files_internal.h"
#include "wm_window.h"

namespace plat {
namespace {

std::mutex g_rootLock;
std::string* g_root = nullptr;
std::atomic<uint64_t> g_rootGeneration{0};

std::string DefaultRoot() {
  if (const char* env = getenv(kMachineRootVariable); env && *env) return env;
  const char* home = getenv("HOME");
  return std::string(home && *home ? home : "/tmp") + "/.vxmachine";
}

}  // namespace

uint64_t MachineRootGeneration() { return g_rootGeneration.load(); }
// Counts this process's SetMachineSetting calls, so that a value read often
// can be kept until a setting or the machine changes.
std::atomic<uint64_t> g_settingsGeneration{0};
uint64_t MachineSettingsGeneration() { return g_settingsGeneration.load(); }

const std::string& MachineRoot() {
  std::lock_guard<std::mutex> g(g_rootLock);
  if (!g_root) {
    g_root = new std::string(DefaultRoot());
    std::error_code ec;
    std::filesystem::create_directories(*g_root, ec);
  }
  return *g_root;
}

void SetMachineRoot(const std::string& linuxPath) {
  {
    std::lock_guard<std::mutex> g(g_rootLock);
    delete g_root;
    g_root = new std::string(linuxPath);
    std::error_code ec;
    std::filesystem::create_directories(*g_root, ec);
    // Programs this process starts live on the same machine.
    setenv(kMachineRootVariable, linuxPath.c_str(), 1);
    ++g_rootGeneration;
  }
  // The current folder is a folder of the machine: a new machine starts the
  // process at its system drive's root.
  ResetProcessCurrentDirectory();
  // Window handles are unique on a machine: the new one's counter starts
  // after the handles this process already has.
  wm::ReserveOwnHandleBlocks();
}

}  // namespace plat

#include <fstream>
#include <map>
#include <sstream>

namespace plat {
namespace {

std::mutex g_settingsLock;

std::string SettingsPath() { return MachineRoot() + "/machine.conf"; }

std::map<std::string, std::string> ReadSettings() {
  std::map<std::string, std::string> out;
  std::ifstream in(SettingsPath());
  std::string line;
  while (std::getline(in, line)) {
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    out[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return out;
}

}  // namespace

std::string MachineSetting(std::string_view key, std::string_view fallback) {
  std::lock_guard<std::mutex> g(g_settingsLock);
  auto all = ReadSettings();
  auto it = all.find(std::string(key));
  return it == all.end() ? std::string(fallback) : it->second;
}

void SetMachineSetting(std::string_view key, std::string_view value) {
  {
    std::lock_guard<std::mutex> g(g_settingsLock);
    auto all = ReadSettings();
    all[std::string(key)] = std::string(value);
    std::string tmp = SettingsPath() + ".tmp";
    {
      std::ofstream out(tmp, std::ios::trunc);
      for (const auto& [k, v] : all) out << k << '=' << v << '\n';
    }
    std::filesystem::rename(tmp, SettingsPath());
    ++g_settingsGeneration;
  }
  // The environment and the folders of 32-bit programs follow the machine's
  // word size (outside the settings' lock: both read settings).
  if (key == "NativeArchitecture") {
    ReseedEnvironment();
    LayMachineAgain();
  }
}

}  // namespace plat
