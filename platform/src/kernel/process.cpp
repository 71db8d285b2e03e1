// Processes: starting programs of the machine, their handles, exit codes and
// termination, and the end of this process.
//
// A program of the machine is one of our Linux executables lying in the
// machine root under its Windows name. It is started with posix_spawn; its
// Windows command line, image path and current directory travel in its
// environment, and the standard handles it is given become its fds 0-2.
#include <plat/machine.h>
#include <plat/process.h>
#include <windows.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "files_internal.h"
#include "files_share.h"
#include "paths.h"
#include "process_internal.h"

extern char** environ;

namespace plat {
namespace {

// What the handles of one process share: whether it has ended and how.
struct ProcState {
  int pid = 0;
  bool child = false;  // started by this process: reaped with waitpid
  uint64_t startTime = 0;
  bool ended = false;
  DWORD exitCode = STILL_ACTIVE;
  bool terminated = false;
  DWORD terminateCode = 0;

  ~ProcState() {
    // Nobody waits for this child any more: reap it when it ends, so that it
    // does not stay behind as a zombie.
    if (child && !ended) {
      int p = pid;
      std::thread([p] {
        int status;
        while (waitpid(p, &status, 0) < 0 && errno == EINTR) {
        }
      }).detach();
    }
  }

  static DWORD CodeOfStatus(int status) {
    if (WIFEXITED(status)) return static_cast<DWORD>(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) {
      if (WTERMSIG(status) == SIGABRT) return 3;  // what abort() leaves on Windows
      if (WTERMSIG(status) == SIGSEGV) return 0xC0000005u;
    }
    return 1;
  }

  // With SchedLock held. True once the process has ended.
  bool Poll() {
    if (ended) return true;
    if (child) {
      int status = 0;
      pid_t r;
      do {
        r = waitpid(pid, &status, WNOHANG);
      } while (r < 0 && errno == EINTR);
      if (r == 0) return false;
      ended = true;
      exitCode = terminated ? terminateCode : (r == pid ? CodeOfStatus(status) : 0);
      return true;
    }
    if (pid == getpid()) return false;
    if (ProcessStartTime(pid) == startTime) return false;
    ended = true;
    // The exit code of a process this one did not start is not known unless
    // this process ended it.
    exitCode = terminated ? terminateCode : 0;
    return true;
  }
};

class ProcessObject : public KObject {
 public:
  ProcessObject(std::shared_ptr<ProcState> state, KType type) : state_(std::move(state)), type_(type) {}
  KType Type() const override { return type_; }
  bool IsWaitable() const override { return true; }
  bool IsSignaled(ThreadKey) const override { return state_->Poll(); }
  bool IsExternal() const override { return true; }
  const std::shared_ptr<ProcState>& State() const { return state_; }

 private:
  std::shared_ptr<ProcState> state_;
  KType type_;
};

// Children of this process by pid, so that every handle of one child shares
// one state and the child is reaped once.
std::mutex g_childLock;
std::map<int, std::weak_ptr<ProcState>>& Children() {
  static auto* m = new std::map<int, std::weak_ptr<ProcState>>;
  return *m;
}

std::mutex g_exitHookLock;
std::function<void(UINT)>& ExitHook() {
  static auto* h = new std::function<void(UINT)>;
  return *h;
}

bool IsCurrentProcessHandle(HANDLE h) { return h == reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)); }

std::shared_ptr<ProcState> StateOf(HANDLE h) {
  auto p = LookupAs<ProcessObject>(h, KType::Process);
  return p ? p->State() : nullptr;
}

bool LinuxFileExists(const std::u16string& winPath, std::string* linuxPath) {
  DWORD error;
  std::string lp;
  if (!ToLinuxPath(winPath, &lp, &error)) return false;
  struct stat st;
  if (stat(lp.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (linuxPath) *linuxPath = lp;
  return true;
}

// Appends ".exe" to a program name without an extension; a name that ends
// with a period keeps none.
std::u16string WithExeExtension(std::u16string name) {
  size_t sep = name.find_last_of(u"\\/:");
  size_t dot = name.find_last_of(u'.');
  if (dot != std::u16string::npos && (sep == std::u16string::npos || dot > sep)) {
    if (dot + 1 == name.size()) name.pop_back();
    return name;
  }
  return name + u".exe";
}

std::u16string JoinPath(const std::u16string& folder, std::u16string_view name) {
  if (folder.empty()) return std::u16string(name);
  std::u16string out = folder;
  if (out.back() != u'\\' && out.back() != u'/') out += u'\\';
  out += name;
  return out;
}

// The full path of an existing program file named `name`, by the search of
// CreateProcess: a name with a path is taken as it is; a bare name is looked
// for in the program's folder, the current folder, System32 and Windows.
std::u16string ResolveProgram(std::u16string_view rawName, bool search) {
  std::u16string name = search ? WithExeExtension(std::u16string(rawName)) : std::u16string(rawName);
  if (name.empty()) return {};
  std::vector<std::u16string> candidates;
  if (!search || name.find_first_of(u"\\/:") != std::u16string::npos) {
    candidates.push_back(name);
  } else {
    candidates.push_back(JoinPath(PathFolder(ProgramImagePath()), name));
    candidates.push_back(name);  // against the current folder
    candidates.push_back(JoinPath(SystemFolderPath(CSIDL_SYSTEM), name));
    candidates.push_back(JoinPath(SystemFolderPath(CSIDL_WINDOWS), name));
  }
  return FirstExistingFile(candidates, nullptr);
}

DWORD SpawnError(int err) {
  switch (err) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case EACCES:
    case EPERM: return ERROR_ACCESS_DENIED;
    case ENOEXEC: return ERROR_BAD_EXE_FORMAT;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    default: return ERROR_GEN_FAILURE;
  }
}

// The descriptor a standard handle of the new program is made from; -1 when
// the handle cannot reach it (not inheritable, not a stream).
int InheritedFd(HANDLE h, bool inheritHandles) {
  if (!inheritHandles || !h || h == INVALID_HANDLE_VALUE || !HandleInheritable(h)) return -1;
  KRef o = LookupHandle(h);
  auto* stream = dynamic_cast<FdStream*>(o.get());
  return stream ? stream->Fd() : -1;
}

std::vector<std::string> ChildEnvironment(const std::u16string& image, const std::u16string& commandLine,
                                          const std::u16string& directory, int clockPlace, int show, int imageLockFd,
                                          int startGateFd) {
  std::vector<std::string> env;
  const std::string ours[] = {kMachineRootVariable, kCommandLineVariable,  kImagePathVariable, kCurrentDirectoryVariable,
                              kClockPlaceVariable,  kShowWindowVariable,   kImageLockVariable,
                              kStartGateVariable};
  for (char** e = environ; e && *e; ++e) {
    std::string_view v(*e);
    bool skip = false;
    for (const auto& name : ours)
      if (v.size() > name.size() && v.substr(0, name.size()) == name && v[name.size()] == '=') skip = true;
    if (!skip) env.emplace_back(v);
  }
  env.push_back(std::string(kMachineRootVariable) + "=" + MachineRoot());
  env.push_back(std::string(kCommandLineVariable) + "=" + Utf8(commandLine));
  env.push_back(std::string(kImagePathVariable) + "=" + Utf8(image));
  env.push_back(std::string(kCurrentDirectoryVariable) + "=" + Utf8(directory));
  if (show >= 0) env.push_back(std::string(kShowWindowVariable) + "=" + std::to_string(show));
  if (clockPlace >= 0) env.push_back(std::string(kClockPlaceVariable) + "=" + std::to_string(clockPlace));
  if (imageLockFd > 2) env.push_back(std::string(kImageLockVariable) + "=" + std::to_string(imageLockFd));
  if (startGateFd > 2) env.push_back(std::string(kStartGateVariable) + "=" + std::to_string(startGateFd));
  return env;
}

}  // namespace

bool IsBatchFileName(std::u16string_view name) {
  if (name.size() < 4) return false;
  std::u16string_view ext = name.substr(name.size() - 4);
  return NameEquals(ext, u".bat") || NameEquals(ext, u".cmd");
}

std::u16string CommandInterpreterPath() { return JoinPath(SystemFolderPath(CSIDL_SYSTEM), u"cmd.exe"); }

std::u16string FirstExistingFile(const std::vector<std::u16string>& candidates, std::string* linuxPath) {
  for (const auto& c : candidates) {
    std::u16string full;
    DWORD error;
    if (FullWindowsPath(c, &full, &error) && LinuxFileExists(full, linuxPath)) return full;
  }
  return {};
}

std::u16string PathBaseName(std::u16string_view path) {
  size_t sep = path.find_last_of(u"\\/");
  return std::u16string(sep == std::u16string_view::npos ? path : path.substr(sep + 1));
}

std::u16string PathFolder(std::u16string_view path) {
  size_t sep = path.find_last_of(u"\\/");
  return sep == std::u16string_view::npos ? std::u16string() : std::u16string(path.substr(0, sep));
}

std::u16string SystemFolderPath(int csidl) {
  WCHAR buf[MAX_PATH];
  if (FAILED(SHGetFolderPathW(nullptr, csidl | CSIDL_FLAG_DONT_VERIFY, nullptr, SHGFP_TYPE_CURRENT, buf))) return {};
  return buf;
}

std::u16string FindProgram(std::u16string_view line) {
  // A quoted name is the program; otherwise every run of words up to a blank
  // is tried in turn, the shortest first, as CreateProcess does.
  if (!line.empty() && line[0] == u'"') {
    size_t end = line.find(u'"', 1);
    return ResolveProgram(line.substr(1, end == std::u16string_view::npos ? std::u16string_view::npos : end - 1), true);
  }
  size_t pos = 0;
  for (;;) {
    size_t blank = line.find_first_of(u" \t", pos);
    std::u16string found = ResolveProgram(line.substr(0, blank), true);
    if (!found.empty() || blank == std::u16string_view::npos) return found;
    pos = line.find_first_not_of(u" \t", blank);
    if (pos == std::u16string_view::npos) return {};
  }
}

bool StartProgram(const StartRequest& req, StartResult* result) {
  EnsureProcessRegistered();
  std::u16string image = req.application.empty() ? FindProgram(req.commandLine) : ResolveProgram(req.application, false);
  std::string linuxPath;
  if (image.empty() || !LinuxFileExists(image, &linuxPath)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return false;
  }
  std::u16string commandLine = req.commandLine.empty() ? QuoteArgument(image) : req.commandLine;
  // A batch file runs through the command interpreter, as "cmd /c" of its line.
  if (IsBatchFileName(image)) {
    image = CommandInterpreterPath();
    if (!LinuxFileExists(image, &linuxPath)) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return false;
    }
    commandLine = image + u" /c \"" + commandLine + u"\"";
  }

  std::u16string directory = req.directory;
  if (directory.empty()) {
    DWORD error;
    FullWindowsPath(u".", &directory, &error);
  } else {
    std::u16string full;
    std::string dirLinux;
    DWORD error;
    struct stat st;
    if (!FullWindowsPath(directory, &full, &error) || !ToLinuxPath(full, &dirLinux, &error) ||
        stat(dirLinux.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      SetLastError(ERROR_DIRECTORY);
      return false;
    }
    directory = full;
  }

  // A file that cannot be run is refused before the spawn: a 32-bit program
  // runs under a user-mode emulator, whose spawn starts the child as a plain
  // fork and so cannot report the child's failed start to us.
  if (access(linuxPath.c_str(), X_OK) != 0) {
    SetLastError(SpawnError(errno));
    return false;
  }

  // argv: the Linux program, then the Windows arguments.
  std::vector<std::string> args{linuxPath};
  std::vector<std::u16string> split = SplitCommandLine(commandLine);
  for (size_t i = 1; i < split.size(); ++i) args.push_back(Utf8(split[i]));
  // The program counts on the machine's clock from before it runs.
  const int clockPlace = SchedReserveChild();
  // The image is in use from before the program runs until it ends: the
  // program inherits the descriptor that holds the lock.
  ShareLock imageLock;
  struct stat imageStat;
  int imageLockFd = -1;
  if (stat(linuxPath.c_str(), &imageStat) == 0 && imageLock.AcquireImage(imageStat.st_dev, imageStat.st_ino))
    imageLockFd = imageLock.Fd();
  // The program waits at its start gate until its start is journalled.
  int gate[2] = {-1, -1};
  if (pipe2(gate, O_CLOEXEC) != 0) {
    SchedReleaseChild(clockPlace);
    SetLastError(errno == EMFILE || errno == ENFILE ? ERROR_TOO_MANY_OPEN_FILES : ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  if (gate[0] <= 2) {  // kept clear of the standard handles the program is given
    const int above = fcntl(gate[0], F_DUPFD_CLOEXEC, 3);
    close(gate[0]);
    gate[0] = above;
  }
  std::vector<std::string> env =
      ChildEnvironment(image, commandLine, directory, clockPlace, req.show, imageLockFd, gate[0]);
  std::vector<char*> argv, envp;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  std::vector<int> temporary;
  if (req.useStdHandles) {
    int sources[3];
    for (int i = 0; i < 3; ++i) {
      int fd = InheritedFd(req.stdHandles[i], req.inheritHandles);
      // A source among fds 0-2 is copied above them first, so that one dup2
      // cannot overwrite the source of the next.
      if (fd >= 0 && fd < 3 && fd != i) {
        fd = fcntl(fd, F_DUPFD_CLOEXEC, 3);
        if (fd >= 0) temporary.push_back(fd);
      }
      sources[i] = fd;
    }
    for (int i = 0; i < 3; ++i) {
      if (sources[i] >= 0)
        posix_spawn_file_actions_adddup2(&actions, sources[i], i);
      else
        posix_spawn_file_actions_addopen(&actions, i, "/dev/null", i == 0 ? O_RDONLY : O_WRONLY, 0);
    }
  }
  // Duplicating a descriptor onto itself clears its close-on-exec flag.
  if (imageLockFd > 2) posix_spawn_file_actions_adddup2(&actions, imageLockFd, imageLockFd);
  posix_spawn_file_actions_adddup2(&actions, gate[0], gate[0]);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  pid_t pid = 0;
  int rc = posix_spawn(&pid, linuxPath.c_str(), &actions, &attr, argv.data(), envp.data());
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  for (int fd : temporary) close(fd);
  close(gate[0]);
  if (rc != 0) {
    close(gate[1]);
    SchedReleaseChild(clockPlace);
    SetLastError(SpawnError(rc));
    return false;
  }
  SchedBindChild(clockPlace, pid);
  // The program's copy of the descriptor keeps the lock; ours goes without
  // releasing it.
  if (imageLockFd >= 0) close(imageLock.Detach());

  auto state = std::make_shared<ProcState>();
  state->pid = pid;
  state->child = true;
  state->startTime = ProcessStartTime(pid);
  {
    std::lock_guard<std::mutex> g(g_childLock);
    Children()[pid] = state;
  }
  RecordProcess(pid, image, commandLine, req.show);
  char tail[64];
  snprintf(tail, sizeof tail, "|%08X|%d", req.flags, static_cast<int>(getpid()));
  JournalAdd("process", Utf8(image) + "|" + Utf8(commandLine) + "|" +
                            (req.show >= 0 ? std::to_string(req.show) : std::string("default")) + tail);
  close(gate[1]);  // the program may run now
  result->pid = static_cast<DWORD>(pid);
  result->process = InsertHandle(std::make_shared<ProcessObject>(state, KType::Process));
  // The main thread ends with the process; its handle is waitable like the
  // process handle.
  result->thread = InsertHandle(std::make_shared<ProcessObject>(state, KType::Other));
  return true;
}

KRef OpenProcessObject(DWORD pid) {
  std::shared_ptr<ProcState> state;
  {
    std::lock_guard<std::mutex> g(g_childLock);
    auto it = Children().find(static_cast<int>(pid));
    if (it != Children().end()) state = it->second.lock();
  }
  if (!state) {
    ProcessRecord record;
    if (pid != static_cast<DWORD>(getpid()) && !FindMachineProcess(pid, &record)) return nullptr;
    state = std::make_shared<ProcState>();
    state->pid = static_cast<int>(pid);
    state->startTime = ProcessStartTime(static_cast<int>(pid));
    if (state->startTime == 0) return nullptr;
  }
  return std::make_shared<ProcessObject>(state, KType::Process);
}

DWORD ProcessIdOf(HANDLE h) {
  if (IsCurrentProcessHandle(h)) return static_cast<DWORD>(getpid());
  auto state = StateOf(h);
  return state ? static_cast<DWORD>(state->pid) : 0;
}

void SetExitProcessHook(std::function<void(UINT)> hook) {
  std::lock_guard<std::mutex> g(g_exitHookLock);
  ExitHook() = std::move(hook);
}

void ThrowProcessExit(UINT code) { throw ProcessExit{code}; }

}  // namespace plat

extern "C" {

BOOL WINAPI CreateProcessW(LPCWSTR application, LPWSTR commandLine, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES,
                           BOOL inheritHandles, DWORD flags, LPVOID, LPCWSTR currentDirectory, LPSTARTUPINFOW startup,
                           LPPROCESS_INFORMATION info) {
  if (!info || ((!application || !*application) && (!commandLine || !*commandLine))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  plat::StartRequest req;
  if (application) req.application = application;
  if (commandLine) req.commandLine = commandLine;
  if (currentDirectory) req.directory = currentDirectory;
  req.inheritHandles = inheritHandles != FALSE;
  req.flags = flags;
  if (startup && (startup->dwFlags & STARTF_USESHOWWINDOW)) req.show = startup->wShowWindow;
  if (startup && (startup->dwFlags & STARTF_USESTDHANDLES)) {
    req.useStdHandles = true;
    req.stdHandles[0] = startup->hStdInput;
    req.stdHandles[1] = startup->hStdOutput;
    req.stdHandles[2] = startup->hStdError;
  }
  plat::StartResult started;
  if (!plat::StartProgram(req, &started)) {
    memset(info, 0, sizeof *info);
    return FALSE;
  }
  info->hProcess = started.process;
  info->hThread = started.thread;
  info->dwProcessId = started.pid;
  info->dwThreadId = started.pid;  // a Linux process's main thread has its pid
  return TRUE;
}

BOOL WINAPI CreateProcessA(LPCSTR application, LPSTR commandLine, LPSECURITY_ATTRIBUTES processAttributes,
                           LPSECURITY_ATTRIBUTES threadAttributes, BOOL inheritHandles, DWORD flags, LPVOID environment,
                           LPCSTR currentDirectory, LPSTARTUPINFOA startup, LPPROCESS_INFORMATION info) {
  std::u16string app = application ? plat::Utf16(application) : std::u16string();
  std::u16string line = commandLine ? plat::Utf16(commandLine) : std::u16string();
  std::u16string dir = currentDirectory ? plat::Utf16(currentDirectory) : std::u16string();
  STARTUPINFOW w{};
  w.cb = sizeof w;
  if (startup) {
    w.dwFlags = startup->dwFlags;
    w.wShowWindow = startup->wShowWindow;
    w.hStdInput = startup->hStdInput;
    w.hStdOutput = startup->hStdOutput;
    w.hStdError = startup->hStdError;
  }
  return CreateProcessW(application ? app.c_str() : nullptr, commandLine ? line.data() : nullptr, processAttributes,
                        threadAttributes, inheritHandles, flags, environment, currentDirectory ? dir.c_str() : nullptr,
                        &w, info);
}

BOOL WINAPI GetExitCodeProcess(HANDLE process, LPDWORD exitCode) {
  if (!exitCode) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (plat::IsCurrentProcessHandle(process)) {
    *exitCode = STILL_ACTIVE;
    return TRUE;
  }
  auto state = plat::StateOf(process);
  if (!state) return FALSE;
  std::lock_guard<std::mutex> g(plat::SchedLock());
  *exitCode = state->Poll() ? state->exitCode : STILL_ACTIVE;
  return TRUE;
}

BOOL WINAPI TerminateProcess(HANDLE process, UINT exitCode) {
  if (plat::IsCurrentProcessHandle(process)) ExitProcess(exitCode);
  auto state = plat::StateOf(process);
  if (!state) return FALSE;
  if (state->pid == getpid()) ExitProcess(exitCode);
  {
    std::lock_guard<std::mutex> g(plat::SchedLock());
    if (state->Poll()) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    if (kill(state->pid, SIGKILL) != 0) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    state->terminated = true;
    state->terminateCode = exitCode;
    plat::ClockNoteProcessKilled();
    plat::NotifyLocked();
  }
  return TRUE;
}

HANDLE WINAPI OpenProcess(DWORD, BOOL inherit, DWORD pid) {
  plat::EnsureProcessRegistered();
  plat::KRef object = pid ? plat::OpenProcessObject(pid) : nullptr;
  if (!object) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return plat::InsertHandle(object, inherit != FALSE);
}

HANDLE WINAPI GetCurrentProcess(void) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)); }

DWORD WINAPI GetCurrentProcessId(void) { return static_cast<DWORD>(getpid()); }

DWORD WINAPI GetProcessId(HANDLE process) { return plat::ProcessIdOf(process); }

void WINAPI ExitProcess(UINT code) {
  std::function<void(UINT)> hook;
  {
    std::lock_guard<std::mutex> g(plat::g_exitHookLock);
    hook = plat::ExitHook();
  }
  if (hook) hook(code);
  plat::SchedProcessEnding();
  fflush(nullptr);
  exit(static_cast<int>(code));
}

}  // extern "C"
