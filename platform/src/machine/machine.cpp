// Where the simulated machine lives on the Linux file system.
#include <plat/machine.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <list>
#include <mutex>

#include "files_internal.h"
#include "wm_window.h"

namespace plat {
namespace {

std::mutex g_rootLock;
// Every root this process has had, the last one current. A root's text is
// never freed while the process runs: MachineRoot() hands out a reference,
// and a thread still ending on the old machine may be reading it when the
// process moves to a new one, or when the process ends.
std::list<std::string>& Roots() {
  static auto* roots = new std::list<std::string>;
  return *roots;
}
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
    g_root = &Roots().emplace_back(DefaultRoot());
    std::error_code ec;
    std::filesystem::create_directories(*g_root, ec);
  }
  return *g_root;
}

void SetMachineRoot(const std::string& linuxPath) {
  {
    std::lock_guard<std::mutex> g(g_rootLock);
    g_root = &Roots().emplace_back(linuxPath);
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
  // What was kept for machines removed since is given back.
  wm::ForgetRemovedMachines();
}

}  // namespace plat

#include <fstream>
#include <map>
#include <sstream>

namespace plat {
namespace {

std::mutex g_settingsLock;

std::string SettingsPath() { return MachineRoot() + "/machine.conf"; }

using Settings = std::map<std::string, std::string, std::less<>>;

Settings ParseSettings(std::istream& in) {
  Settings out;
  std::string line;
  while (std::getline(in, line)) {
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    out[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return out;
}

// The settings file as last read, for the reads that follow it: every call
// of the layer asks for some setting. The file is only ever replaced whole
// (written beside and renamed over), so the same file with the same size
// and times is the same settings. The file read stays open, so that its
// inode number cannot go to a newer file while it is kept.
struct ReadSettingsFile {
  int fd = -1;
  struct stat st = {};
  std::string path;
  uint64_t generation = 0;
  Settings values;
};
ReadSettingsFile* g_read = nullptr;  // never destroyed: read during exit

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
         a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// With the settings' lock held: the machine's settings as the file holds
// them now.
const Settings& CurrentSettingsLocked() {
  if (!g_read) g_read = new ReadSettingsFile;
  ReadSettingsFile& r = *g_read;
  const std::string path = SettingsPath();
  struct stat now;
  if (stat(path.c_str(), &now) != 0) {
    // No settings file: every setting has its default.
    if (r.fd >= 0) close(r.fd);
    r = ReadSettingsFile{};
    return r.values;
  }
  if (r.fd >= 0 && r.path == path && r.generation == g_settingsGeneration.load() && SameFile(r.st, now)) return r.values;
  if (r.fd >= 0) close(r.fd);
  r = ReadSettingsFile{};
  r.generation = g_settingsGeneration.load();
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return r.values;
  std::string text;
  char chunk[4096];
  for (ssize_t n; (n = read(fd, chunk, sizeof chunk)) != 0;) {
    if (n < 0) {
      if (errno == EINTR) continue;
      close(fd);
      return r.values;  // unread this time; read again on the next call
    }
    text.append(chunk, static_cast<size_t>(n));
  }
  std::istringstream in(text);
  r.values = ParseSettings(in);
  // Kept only when the file read is still the one the path names.
  if (fstat(fd, &r.st) == 0 && SameFile(r.st, now)) {
    r.fd = fd;
    r.path = path;
  } else {
    close(fd);
  }
  return r.values;
}

}  // namespace

std::string MachineSetting(std::string_view key, std::string_view fallback) {
  std::lock_guard<std::mutex> g(g_settingsLock);
  const Settings& all = CurrentSettingsLocked();
  auto it = all.find(key);
  return it == all.end() ? std::string(fallback) : it->second;
}

void SetMachineSetting(std::string_view key, std::string_view value) {
  {
    std::lock_guard<std::mutex> g(g_settingsLock);
    Settings all = CurrentSettingsLocked();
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
