// The machine's process list. Each process of the machine keeps a record
// <root>/processes/<pid> with its start time, parent, Windows image path,
// command line and the show command it was started with;
// a record whose process is gone (or whose pid now belongs to another
// process, told by the start time) is dropped when the list is read.
#include <plat/machine.h>
#include <plat/process.h>
#include <windows.h>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "files_internal.h"
#include "module_internal.h"
#include "process_internal.h"

namespace plat {
namespace {

std::mutex g_registerLock;
std::string* g_registeredFile = nullptr;  // never destroyed: removed at exit

std::string ProcessFolder() { return MachineRoot() + "/processes"; }
std::string RecordPath(int pid) { return ProcessFolder() + "/" + std::to_string(pid); }

void WriteRecord(int pid, int parent, uint64_t start, const std::u16string& image, const std::u16string& commandLine,
                 int show) {
  std::error_code ec;
  std::filesystem::create_directories(ProcessFolder(), ec);
  std::string path = RecordPath(pid);
  std::string tmp = path + ".tmp" + std::to_string(getpid());
  {
    std::ofstream out(tmp, std::ios::trunc);
    out << "start=" << start << "\nparent=" << parent << "\nimage=" << Utf8(image) << "\nshow=" << show
        << "\ncommand=" << Utf8(commandLine) << "\n";
  }
  std::filesystem::rename(tmp, path, ec);
  if (ec) std::filesystem::remove(tmp, ec);
}

bool ReadRecord(const std::string& path, uint64_t* start, ProcessRecord* record) {
  std::ifstream in(path);
  if (!in) return false;
  std::string line;
  bool haveStart = false;
  while (std::getline(in, line)) {
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    if (key == "start") {
      *start = strtoull(value.c_str(), nullptr, 10);
      haveStart = true;
    } else if (key == "parent") {
      record->parent = static_cast<DWORD>(strtoul(value.c_str(), nullptr, 10));
    } else if (key == "image") {
      record->image = Utf16(value);
    } else if (key == "show") {
      record->show = atoi(value.c_str());
    } else if (key == "command") {
      record->commandLine = Utf16(value);
    }
  }
  return haveStart;
}

void RemoveOwnRecord() {
  std::lock_guard<std::mutex> g(g_registerLock);
  if (!g_registeredFile) return;
  std::error_code ec;
  std::filesystem::remove(*g_registeredFile, ec);
  g_registeredFile->clear();
}

// A module handle that stands for the image of another process.
HMODULE const kOtherImageModule = reinterpret_cast<HMODULE>(static_cast<uintptr_t>(0x400000));

class Snapshot : public KObject {
 public:
  explicit Snapshot(std::vector<ProcessRecord> list) : list(std::move(list)) {}
  KType Type() const override { return KType::Other; }
  std::vector<ProcessRecord> list;
  size_t next = 0;
};

bool FillEntry(HANDLE snapshot, LPPROCESSENTRY32W entry, bool first) {
  KRef o = LookupHandle(snapshot);
  auto* snap = dynamic_cast<Snapshot*>(o.get());
  if (!snap) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  if (!entry || entry->dwSize < sizeof(PROCESSENTRY32W)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  if (first) snap->next = 0;
  if (snap->next >= snap->list.size()) {
    SetLastError(ERROR_NO_MORE_FILES);
    return false;
  }
  const ProcessRecord& r = snap->list[snap->next++];
  DWORD size = entry->dwSize;
  memset(entry, 0, sizeof *entry);
  entry->dwSize = size;
  entry->th32ProcessID = r.pid;
  entry->cntThreads = 1;
  entry->th32ParentProcessID = r.parent;
  entry->pcPriClassBase = 8;
  std::u16string name = PathBaseName(r.image).substr(0, MAX_PATH - 1);
  memcpy(entry->szExeFile, name.c_str(), (name.size() + 1) * sizeof(WCHAR));
  return true;
}

// Copies a name out by the psapi rule: truncated to the buffer, the length copied.
DWORD CopyName(const std::u16string& text, LPWSTR buffer, DWORD size) {
  if (!buffer || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  DWORD n = std::min<DWORD>(static_cast<DWORD>(text.size()), size - 1);
  memcpy(buffer, text.data(), n * sizeof(WCHAR));
  buffer[n] = 0;
  return n;
}

// The image path of module `module` of `process`; false with the error set.
bool ModulePathOf(HANDLE process, HMODULE module, std::u16string* path) {
  DWORD pid = ProcessIdOf(process);
  if (!pid) return false;
  if (pid == static_cast<DWORD>(getpid())) {
    WCHAR buf[32768];
    DWORD n = GetModuleFileNameW(module, buf, 32768);
    if (!n) return false;
    path->assign(buf, n);
    return true;
  }
  ProcessRecord record;
  if ((module && module != kOtherImageModule) || !FindMachineProcess(pid, &record)) {
    SetLastError(module ? ERROR_INVALID_HANDLE : ERROR_PARTIAL_COPY);
    return false;
  }
  *path = record.image;
  return true;
}

}  // namespace

void PassStartGate() {
  static std::once_flag once;
  std::call_once(once, [] {
    const char* text = getenv(kStartGateVariable);
    if (!text || !*text) return;
    const int fd = atoi(text);
    unsetenv(kStartGateVariable);
    if (fd <= 2) return;
    char c;
    ssize_t got;
    while ((got = read(fd, &c, 1)) > 0 || (got < 0 && errno == EINTR)) {
    }
    close(fd);
  });
}

namespace {

// A program started by CreateProcessW registers itself as soon as the layer
// is loaded, and takes the current directory its parent gave it.
struct ProcessStartup {
  ProcessStartup() {
    PassStartGate();
    // The descriptor holding this program's image lock stays open for its
    // whole life, but is not handed on to the programs it starts.
    if (const char* fd = getenv(kImageLockVariable); fd && *fd) {
      int n = atoi(fd);
      if (n > 2) fcntl(n, F_SETFD, FD_CLOEXEC);
      unsetenv(kImageLockVariable);
    }
    if (const char* dir = getenv(kCurrentDirectoryVariable); dir && *dir) SetProcessCurrentDirectory(Utf16(dir));
    if (const char* root = getenv(kMachineRootVariable); root && *root) EnsureProcessRegistered();
  }
} g_startup;

// Whether a process whose first thread has ended still has other threads:
// it is ending (they are being stopped) and its parent cannot collect it yet.
bool OtherThreadsLeft(int proc, int pid) {
  const int fd = openat(proc, (std::to_string(pid) + "/task").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  DIR* tasks = fdopendir(fd);
  if (!tasks) {
    close(fd);
    return false;
  }
  int threads = 0;
  while (const dirent* e = readdir(tasks))
    if (e->d_name[0] != '.') ++threads;
  closedir(tasks);
  return threads > 1;
}

}  // namespace

// Read relative to the /proc folder, as one process reads another's: a
// user-mode emulator running a 32-bit program answers the program's own
// "/proc/<pid>/stat" with figures of its own (a start time some ticks off
// the kernel's), and the start time a process records for itself must be the
// one every other process of the machine reads for it.
uint64_t ProcessStartTime(int pid) {
  const int proc = open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (proc < 0) return 0;
  const int fd = openat(proc, (std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    close(proc);
    return 0;
  }
  char buf[2048];
  const ssize_t n = read(fd, buf, sizeof buf);
  close(fd);
  const std::string stat(buf, n > 0 ? static_cast<size_t>(n) : 0);
  const size_t name = stat.rfind(')');  // after the program's name, which may hold anything
  std::istringstream fields(name == std::string::npos ? std::string() : stat.substr(name + 1));
  std::string state;
  fields >> state;
  // Ended, not yet collected by its parent. The state names the first
  // thread: while other threads are still being stopped the process is
  // ending, not ended, as its parent's wait does not report it before.
  const bool ended = state.empty() || state == "X" || (state == "Z" && !OtherThreadsLeft(proc, pid));
  close(proc);
  if (ended) return 0;
  std::string field;
  for (int i = 0; i < 19 && fields >> field; ++i) {
  }
  return strtoull(field.c_str(), nullptr, 10);
}

void EnsureProcessRegistered() {
  std::lock_guard<std::mutex> g(g_registerLock);
  std::string path = RecordPath(getpid());
  if (g_registeredFile && *g_registeredFile == path) return;
  std::error_code ec;
  if (!g_registeredFile) {
    g_registeredFile = new std::string;
    atexit(RemoveOwnRecord);
  } else if (!g_registeredFile->empty()) {
    std::filesystem::remove(*g_registeredFile, ec);  // the machine root changed
  }
  const char* show = getenv(kShowWindowVariable);
  WriteRecord(getpid(), getppid(), ProcessStartTime(getpid()), ProgramImagePath(), ProgramCommandLine(),
              show && *show ? atoi(show) : -1);
  *g_registeredFile = path;
}

void RecordProcess(int pid, const std::u16string& image, const std::u16string& commandLine, int show) {
  WriteRecord(pid, getpid(), ProcessStartTime(pid), image, commandLine, show);
}

std::vector<RunningProgram> RunningPrograms() {
  std::vector<RunningProgram> out;
  for (ProcessRecord& r : MachineProcesses())
    out.push_back(RunningProgram{r.pid, std::move(r.image), std::move(r.commandLine), r.show});
  return out;
}

std::vector<ProcessRecord> MachineProcesses() {
  EnsureProcessRegistered();
  std::vector<ProcessRecord> out;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(ProcessFolder(), ec)) {
    std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    ProcessRecord record{static_cast<DWORD>(strtoul(name.c_str(), nullptr, 10)), 0, {}, {}, -1};
    uint64_t start = 0;
    if (!ReadRecord(entry.path().string(), &start, &record)) continue;
    if (ProcessStartTime(static_cast<int>(record.pid)) != start) {
      std::error_code rm;
      std::filesystem::remove(entry.path(), rm);
      continue;
    }
    out.push_back(std::move(record));
  }
  std::sort(out.begin(), out.end(), [](const ProcessRecord& a, const ProcessRecord& b) { return a.pid < b.pid; });
  return out;
}

bool FindMachineProcess(DWORD pid, ProcessRecord* record) {
  ProcessRecord r{pid, 0, {}, {}, -1};
  uint64_t start = 0;
  if (!ReadRecord(RecordPath(static_cast<int>(pid)), &start, &r)) return false;
  if (ProcessStartTime(static_cast<int>(pid)) != start) return false;
  *record = std::move(r);
  return true;
}

}  // namespace plat

extern "C" {

BOOL WINAPI EnumProcesses(DWORD* ids, DWORD cb, LPDWORD needed) {
  if (!needed || (!ids && cb)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto list = plat::MachineProcesses();
  DWORD room = cb / sizeof(DWORD);
  DWORD n = std::min<DWORD>(room, static_cast<DWORD>(list.size()));
  for (DWORD i = 0; i < n; ++i) ids[i] = list[i].pid;
  // As psapi does: the bytes returned, never more than the buffer holds.
  *needed = n * sizeof(DWORD);
  return TRUE;
}

BOOL WINAPI EnumProcessModules(HANDLE process, HMODULE* modules, DWORD cb, LPDWORD needed) {
  if (!needed) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  DWORD pid = plat::ProcessIdOf(process);
  if (!pid) return FALSE;
  std::vector<HMODULE> list;
  if (pid == static_cast<DWORD>(getpid())) {
    list = plat::LoadedModules();
  } else {
    plat::ProcessRecord record;
    if (!plat::FindMachineProcess(pid, &record)) {
      SetLastError(ERROR_PARTIAL_COPY);  // the process has ended
      return FALSE;
    }
    list.push_back(plat::kOtherImageModule);
  }
  DWORD room = modules ? cb / static_cast<DWORD>(sizeof(HMODULE)) : 0;
  for (DWORD i = 0; i < room && i < list.size(); ++i) modules[i] = list[i];
  *needed = static_cast<DWORD>(list.size() * sizeof(HMODULE));
  return TRUE;
}

DWORD WINAPI GetModuleBaseNameW(HANDLE process, HMODULE module, LPWSTR name, DWORD size) {
  std::u16string path;
  if (!plat::ModulePathOf(process, module, &path)) return 0;
  return plat::CopyName(plat::PathBaseName(path), name, size);
}

DWORD WINAPI GetModuleFileNameExW(HANDLE process, HMODULE module, LPWSTR name, DWORD size) {
  std::u16string path;
  if (!plat::ModulePathOf(process, module, &path)) return 0;
  return plat::CopyName(path, name, size);
}

HANDLE WINAPI CreateToolhelp32Snapshot(DWORD flags, DWORD) {
  if (!(flags & TH32CS_SNAPPROCESS)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  return plat::InsertHandle(std::make_shared<plat::Snapshot>(plat::MachineProcesses()));
}

BOOL WINAPI Process32FirstW(HANDLE snapshot, LPPROCESSENTRY32W entry) {
  return plat::FillEntry(snapshot, entry, true) ? TRUE : FALSE;
}

BOOL WINAPI Process32NextW(HANDLE snapshot, LPPROCESSENTRY32W entry) {
  return plat::FillEntry(snapshot, entry, false) ? TRUE : FALSE;
}

}  // extern "C"
