// Windows across the processes of one machine.
//
// Every top-level window is listed under <root>/windows as a small file
// "w<hwnd in hex>" naming its process, thread, class, title, visibility,
// minimised state and properties, so that FindWindowW, EnumWindows, GetPropW and friends in
// another process see it. Window handles are unique on the machine: each
// process takes blocks of handle values from a counter file.
//
// Messages posted to a window of another process travel over a local
// socket of the owning process (a socket file "s<pid>" beside the window
// entries, one per process) and are put into the owning thread's queue in the
// order they were sent. A file, not an abstract name: abstract sockets belong
// to one network namespace, and programs of the machine may run in others.
// Sending works for messages whose parameters are plain numbers. Sent
// messages and ShowWindow are carried out by the window's thread before the
// caller goes on: a program that shows another one's window and ends has had
// its way before anybody else acts on the window. The caller waits as long
// as the window takes (SendMessageTimeout bounds it), serving what is sent to
// its own windows meanwhile, and no lock of this layer is held while it
// waits. A post waits only for room on its connection, which the other
// process empties into the window's queue whatever its windows do, and for
// a bounded time: a process that is stopped has its posts refused. On the
// machine's virtual clock a post is in the window's queue before the clock
// moves on, as on Windows: the sender counts as running until the other
// process has read it, and the reading thread until it is queued.
//
// What is kept for other processes and machines goes with them: connections
// whose other end was closed are dropped whenever a new one is made, and the
// listening socket of a machine whose windows folder is gone when the
// process moves to another machine or listens in one.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include <plat/machine.h>

#include "lock_file.h"
#include "wm_window.h"

namespace plat::wm {
namespace {

namespace fs = std::filesystem;

enum FrameKind : uint32_t { kPost = 1, kSend = 2, kShow = 3, kForeground = 4 };

// Frames the sender waits on until the window's thread has done them.
bool Answered(uint32_t kind) { return kind == kSend || kind == kShow; }

struct Frame {
  uint32_t kind;
  uint32_t msg;
  uint64_t hwnd;
  uint64_t wParam;
  int64_t lParam;
};
static_assert(sizeof(Frame) == 32, "fixed frame size");

std::mutex g_lock;
// Each registered window's entry file, and the socket file this process
// listens on in each machine root it registered windows in, by their paths
// when made: the machine root may change later (tests give each test a root
// of its own), and removing them must neither look in another root nor make
// a folder again in one that is gone.
std::map<HWND, std::string> g_registered;
// A listener in a windows folder: its socket file, the file's identity when
// bound (a folder removed and made again under the same name has lost the
// file) and the listening socket.
struct Listener {
  std::string path;
  dev_t dev = 0;
  ino_t ino = 0;
  int fd = -1;
};
std::map<std::string, Listener> g_listeners;  // windows folder -> listener
// The connection that carries posts to one process. Frames are written whole
// one at a time under `writing`, which no other lock waits on.
// Until the other process has read a post, this one counts as running on the
// machine's clock (SchedWatchWritten), so that no jump passes it on its way.
struct PostConnection {
  explicit PostConnection(int socket) : fd(socket) { SchedWatchWritten(fd); }
  ~PostConnection() {
    SchedUnwatchWritten(fd);
    close(fd);
  }
  PostConnection(const PostConnection&) = delete;
  PostConnection& operator=(const PostConnection&) = delete;
  const int fd;
  std::mutex writing;
  bool full = false;  // the last post found no room in its time (under `writing`)
};
// Connections to other processes' sockets, by socket file: the one that
// carries posts, and those of calls that wait for an answer, kept between
// calls. Their lock is held for no wait on another process.
std::mutex g_connectionLock;
std::map<std::string, std::shared_ptr<PostConnection>> g_postConnections;
std::multimap<std::string, int> g_idleCalls;
// The windows folders of machine roots too deep for a socket address, opened
// once each (see SocketAddress).
std::mutex g_folderLock;
std::map<std::string, int> g_folderFds;
bool g_atexit = false;
// Handle values come in blocks taken from the machine's counter; a block is
// taken again when the machine changes, since processes of the new machine
// count from its own counter. Blocks this process had stay its own.
uintptr_t g_blockBase = 0;
uintptr_t g_blockNext = 0;
uint64_t g_blockMachine = 0;
std::set<uintptr_t> g_ownBlocks;
constexpr uintptr_t kBlockSize = 0x10000;

std::string Dir() {
  std::string d = MachineRoot() + "/windows";
  std::error_code ec;
  fs::create_directories(d, ec);
  return d;
}

std::string EntryPath(HWND hwnd) {
  char name[32];
  snprintf(name, sizeof name, "/w%llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(hwnd)));
  return Dir() + name;
}

// Whether the folder opened as `fd` is still the one at `path`.
bool SameFolder(const std::string& path, int fd) {
  struct stat now, opened;
  return stat(path.c_str(), &now) == 0 && fstat(fd, &opened) == 0 && now.st_dev == opened.st_dev &&
         now.st_ino == opened.st_ino;
}

// The socket file of a process. sun_path holds 107 characters; a deeper
// machine root is reached through the windows folder opened once and named
// by its /proc/self/fd link.
socklen_t SocketAddress(DWORD pid, sockaddr_un* addr) {
  memset(addr, 0, sizeof *addr);
  addr->sun_family = AF_UNIX;
  std::string dir = Dir();
  std::string name = "/s" + std::to_string(pid);
  if (dir.size() + name.size() >= sizeof addr->sun_path) {
    std::lock_guard<std::mutex> g(g_folderLock);
    int& fd = g_folderFds[dir];
    // A folder of that name made again (a new machine at the same root) is
    // another folder: the one opened before is gone.
    if (fd > 0 && !SameFolder(dir, fd)) {
      close(fd);
      fd = 0;
    }
    if (fd <= 0) fd = open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    dir = "/proc/self/fd/" + std::to_string(fd);
  }
  std::string path = dir + name;
  snprintf(addr->sun_path, sizeof addr->sun_path, "%s", path.c_str());
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
}

std::string SocketFile(DWORD pid) { return Dir() + "/s" + std::to_string(pid); }

bool ProcessAlive(DWORD pid) {
  if (pid == 0) return false;
  if (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) return false;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  size_t close = line.rfind(')');
  if (close != std::string::npos && close + 2 < line.size()) return line[close + 2] != 'Z';
  return true;
}

std::string ReadAll(int fd) {
  std::string s;
  lseek(fd, 0, SEEK_SET);
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) s.append(buf, static_cast<size_t>(n));
  return s;
}

void WriteAll(int fd, const std::string& s) {
  if (ftruncate(fd, 0) != 0) return;
  lseek(fd, 0, SEEK_SET);
  size_t off = 0;
  while (off < s.size()) {
    ssize_t n = write(fd, s.data() + off, s.size() - off);
    if (n <= 0) return;
    off += static_cast<size_t>(n);
  }
}

bool ReadFrame(int fd, Frame* f) {
  size_t got = 0;
  auto* p = reinterpret_cast<char*>(f);
  while (got < sizeof *f) {
    ssize_t n = read(fd, p + got, sizeof *f - got);
    if (n <= 0) return false;
    got += static_cast<size_t>(n);
  }
  return true;
}

bool WriteBytes(int fd, const void* data, size_t size) {
  auto* p = static_cast<const char*>(data);
  size_t off = 0;
  while (off < size) {
    ssize_t n = send(fd, p + off, size - off, MSG_NOSIGNAL);
    if (n <= 0) return false;
    off += static_cast<size_t>(n);
  }
  return true;
}

// Whether `fd` can be read (or has been closed) within `ms` milliseconds;
// -1 waits for it.
bool Readable(int fd, int ms) {
  pollfd p{fd, POLLIN, 0};
  int n;
  do {
    n = poll(&p, 1, ms);
  } while (n < 0 && errno == EINTR);
  return n != 0;
}

// Carries out one frame. A sent message or ShowWindow is done by the window's
// thread; the wait for it ends early when the caller closes the connection
// (it gave up or ended), so that a window whose thread never takes it holds
// no thread here for longer than its caller. False when the answer could not
// be written.
bool CarryOut(int fd, const Frame& f) {
  HWND hwnd = reinterpret_cast<HWND>(static_cast<uintptr_t>(f.hwnd));
  WindowRef w = Get(hwnd);
  int64_t result = 0;
  if (w) {
    switch (f.kind) {
      case kPost: PostToThread(w->thread, hwnd, f.msg, static_cast<WPARAM>(f.wParam), static_cast<LPARAM>(f.lParam)); break;
      case kShow: {
        int cmd = static_cast<int>(f.wParam);
        result = SendAction(w->thread, [hwnd, cmd] { return static_cast<LRESULT>(ShowWindow(hwnd, cmd)); }, fd);
        break;
      }
      case kForeground: PostAction(w->thread, [hwnd] { ActivateBroughtForward(hwnd); }); break;
      case kSend:
        result = SendForCaller(w, f.msg, static_cast<WPARAM>(f.wParam), static_cast<LPARAM>(f.lParam), fd);
        break;
      default: break;
    }
  }
  return !Answered(f.kind) || WriteBytes(fd, &result, sizeof result);
}

// A knob for tests of the simulated machine: machine setting
// "RemoteFramePauseMs" has the serving thread pause that many milliseconds
// of real time after it reads each frame, as a loaded machine may leave it
// unscheduled there, so that a test can show the clock waiting for it.
void PauseAfterFrameForTests() {
  if (const uint64_t ms = MachineSettingMs("RemoteFramePauseMs", 0))
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Carries out the frames of one connection in turn. From a frame's arrival
// until what it asks is in the window's queue, or its answer written, the
// serving thread counts on the machine's clock as a thread of the program
// does, so that the clock moves past neither a post nor a call nor its
// answer on its way; the frames that follow at once are carried out in the
// same stretch. Until the frame is read, its writer counts for it (a post)
// or keeps the clock as a socket receive does (a call).
void ServeConnection(int fd) {
  struct Counted {
    Counted() {
      SchedThreadStarted();
      SchedAdoptThread(true);
    }
    ~Counted() {
      SchedAdoptThread(false);
      SchedThreadEnded();
    }
  };
  bool open = true;
  while (open && Readable(fd, -1)) {
    Counted counted;
    do {
      Frame f;
      open = ReadFrame(fd, &f);
      if (!open) break;
      PauseAfterFrameForTests();
      open = CarryOut(fd, f);
    } while (open && Readable(fd, 0));
  }
  close(fd);
}

// Stops listening where our socket file is gone: its machine was removed, or
// its folder made again (then StartListenerLocked listens anew). Nobody can
// reach us there any more. Shutting the socket down ends its accepting
// thread, which closes it.
void DropGoneListenersLocked() {
  for (auto it = g_listeners.begin(); it != g_listeners.end();) {
    struct stat st;
    const Listener& l = it->second;
    if (stat(l.path.c_str(), &st) == 0 && st.st_dev == l.dev && st.st_ino == l.ino) {
      ++it;
      continue;
    }
    shutdown(l.fd, SHUT_RDWR);
    it = g_listeners.erase(it);
  }
}

// Closes the windows folders opened for socket addresses that are gone.
void DropGoneFolders() {
  std::lock_guard<std::mutex> g(g_folderLock);
  for (auto it = g_folderFds.begin(); it != g_folderFds.end();) {
    if (it->second > 0 && SameFolder(it->first, it->second)) {
      ++it;
      continue;
    }
    if (it->second > 0) close(it->second);
    it = g_folderFds.erase(it);
  }
}

void StartListenerLocked() {
  DropGoneListenersLocked();
  const std::string dir = Dir();
  if (g_listeners.count(dir)) return;
  const std::string file = SocketFile(static_cast<DWORD>(getpid()));
  struct stat st;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  sockaddr_un addr;
  socklen_t len = SocketAddress(static_cast<DWORD>(getpid()), &addr);
  unlink(file.c_str());  // left by a dead process of this pid
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0 || listen(fd, SOMAXCONN) != 0 || stat(file.c_str(), &st) != 0) {
    close(fd);
    return;
  }
  g_listeners[dir] = Listener{file, st.st_dev, st.st_ino, fd};
  std::thread([fd] {
    for (;;) {
      int c = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) {
        if (errno == EINTR) continue;
        close(fd);
        return;
      }
      std::thread(ServeConnection, c).detach();
    }
  }).detach();
}

void RemoveOwnEntries() {
  std::map<HWND, std::string> entries;
  std::map<std::string, Listener> sockets;
  {
    std::lock_guard<std::mutex> g(g_lock);
    entries.swap(g_registered);
    sockets.swap(g_listeners);
  }
  for (const auto& [hwnd, path] : entries) unlink(path.c_str());
  for (const auto& [dir, listener] : sockets) unlink(listener.path.c_str());
}

bool ParseEntry(const std::string& path, RemoteWindow* out) {
  std::ifstream in(path);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string k = line.substr(0, eq), v = line.substr(eq + 1);
    if (k == "hwnd") out->hwnd = reinterpret_cast<HWND>(static_cast<uintptr_t>(std::stoull(v, nullptr, 16)));
    else if (k == "pid") out->pid = static_cast<DWORD>(std::stoul(v));
    else if (k == "tid") out->tid = static_cast<DWORD>(std::stoul(v));
    else if (k == "class") out->className = Utf16(v);
    else if (k == "title") out->title = Utf16(v);
    else if (k == "visible") out->visible = v == "1";
    else if (k == "minimized") out->minimized = v == "1";
    else if (k.rfind("prop:", 0) == 0)
      out->props.emplace_back(Utf16(k.substr(5)), reinterpret_cast<HANDLE>(static_cast<uintptr_t>(std::stoull(v))));
  }
  return out->pid != 0 && out->hwnd != nullptr;
}

// Texts are kept on one line: line breaks become spaces.
std::string OneLine(const std::u16string& s) {
  std::string u = Utf8(s);
  for (char& c : u)
    if (c == '\n' || c == '\r') c = ' ';
  return u;
}

// Whether the other end of a kept connection has closed it. Nothing comes on
// a post connection, nor on a call connection between calls: one that can be
// read has been closed by its process (it ended, or its socket file was made
// again).
bool Closed(int fd) { return Readable(fd, 0); }

// Drops the kept connections that their processes closed, so that a process
// that talks to one short-lived program after another keeps descriptors for
// none of those that ended.
void DropClosedConnections() {
  std::vector<std::shared_ptr<PostConnection>> dropped;  // closed once no post writes on them
  std::lock_guard<std::mutex> g(g_connectionLock);
  for (auto it = g_postConnections.begin(); it != g_postConnections.end();) {
    if (!Closed(it->second->fd)) {
      ++it;
      continue;
    }
    dropped.push_back(std::move(it->second));
    it = g_postConnections.erase(it);
  }
  for (auto it = g_idleCalls.begin(); it != g_idleCalls.end();) {
    if (!Closed(it->second)) {
      ++it;
      continue;
    }
    close(it->second);
    it = g_idleCalls.erase(it);
  }
}

// A new connection to the socket of process `pid`, or -1.
int Connect(DWORD pid) {
  DropClosedConnections();
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_un addr;
  socklen_t len = SocketAddress(pid, &addr);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// How long a post waits for room on its connection, in real time. The other
// process reads its posts off the connection into the window's queue as they
// come, whatever its windows do, so that several threads posting at once
// find room within moments; a process that is stopped or never runs takes
// none, and its posts are refused as posts to a full queue.
constexpr int kPostRoomMs = 1000;

enum class Written { kWhole, kNoRoom, kBroken };

// Writes one post frame whole, waiting for room up to kPostRoomMs, and not at
// all while the last post to this connection found none.
Written WritePost(PostConnection& c, const Frame& f) {
  std::lock_guard<std::mutex> g(c.writing);
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(c.full ? 0 : kPostRoomMs);
  const auto* p = reinterpret_cast<const char*>(&f);
  size_t off = 0;
  while (off < sizeof f) {
    const ssize_t n = send(c.fd, p + off, sizeof f - off, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      off += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return Written::kBroken;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      // A frame begun and not ended spoils the connection: its reader drops
      // the part when the connection closes.
      if (off > 0) return Written::kBroken;
      c.full = true;
      return Written::kNoRoom;
    }
    pollfd room{c.fd, POLLOUT, 0};
    poll(&room, 1, static_cast<int>(left.count()));
  }
  c.full = false;
  return Written::kWhole;
}

// Posts and bring-forwards to a process travel over one connection, which
// keeps each thread's posts in the order it made them.
bool PostFrame(DWORD pid, const Frame& f) {
  const std::string key = SocketFile(pid);
  for (int attempt = 0; attempt < 2; ++attempt) {
    std::shared_ptr<PostConnection> c;
    {
      std::lock_guard<std::mutex> g(g_connectionLock);
      if (auto it = g_postConnections.find(key); it != g_postConnections.end()) c = it->second;
    }
    if (!c) {
      // Made before the lock is taken: no post waits on it.
      const int fd = Connect(pid);
      if (fd < 0) break;
      auto fresh = std::make_shared<PostConnection>(fd);
      std::lock_guard<std::mutex> g(g_connectionLock);
      c = g_postConnections.try_emplace(key, std::move(fresh)).first->second;  // or another thread's, made first
    }
    switch (WritePost(*c, f)) {
      case Written::kWhole: SchedWrote(); return true;
      case Written::kNoRoom: SetLastError(ERROR_NOT_ENOUGH_QUOTA); return false;
      case Written::kBroken: break;
    }
    // A connection to a process gone, or to a socket file made again: connect anew once.
    std::lock_guard<std::mutex> g(g_connectionLock);
    if (auto it = g_postConnections.find(key); it != g_postConnections.end() && it->second == c)
      g_postConnections.erase(it);
  }
  SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return false;
}

// A connection for one call that waits for its answer: one kept from an
// earlier call, else a new one. A call holds its connection to itself until
// the answer is read, so that no call waits behind another, and a call made
// while serving a message sent back from that process has its own.
int TakeCallConnection(const std::string& key, DWORD pid, bool* kept) {
  {
    std::lock_guard<std::mutex> g(g_connectionLock);
    for (auto it = g_idleCalls.find(key); it != g_idleCalls.end() && it->first == key; it = g_idleCalls.erase(it)) {
      if (!Closed(it->second)) {
        const int fd = it->second;
        g_idleCalls.erase(it);
        *kept = true;
        return fd;
      }
      close(it->second);
    }
  }
  *kept = false;
  return Connect(pid);
}

void KeepCallConnection(const std::string& key, int fd) {
  std::lock_guard<std::mutex> g(g_connectionLock);
  g_idleCalls.emplace(key, fd);
}

// Writes `f` for a call and waits for its answer, on the machine clock, for
// as long as the window takes or `timeoutMs`, serving what is sent to this
// thread meanwhile. A frame is written again only on a kept connection that
// took nothing (its process or socket file is gone); once written, it is
// never written again, so that no message is carried out twice.
bool Call(DWORD pid, const Frame& f, DWORD timeoutMs, int64_t* result) {
  const std::string key = SocketFile(pid);
  bool kept = false;
  int fd = TakeCallConnection(key, pid, &kept);
  if (fd >= 0 && !WriteBytes(fd, &f, sizeof f)) {
    // A frame not written whole is read by nobody.
    close(fd);
    fd = -1;
    if (kept) {
      fd = Connect(pid);
      if (fd >= 0 && !WriteBytes(fd, &f, sizeof f)) {
        close(fd);
        fd = -1;
      }
    }
  }
  if (fd < 0) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  // The answer's wait keeps the clock as a socket receive does, so that an
  // answer on its way is not overtaken by a jump.
  if (!WaitServingSends([] { return false; }, fd, SocketQuietMs(), timeoutMs)) {
    close(fd);  // the answer, when it comes, goes nowhere
    SetLastError(ERROR_TIMEOUT);
    return false;
  }
  int64_t v = 0;
  size_t got = 0;
  auto* p = reinterpret_cast<char*>(&v);
  while (got < sizeof v) {
    ssize_t n = recv(fd, p + got, sizeof v - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  if (got != sizeof v) {
    // The process ended, and its window with it, before it answered.
    close(fd);
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  KeepCallConnection(key, fd);
  if (result) *result = v;
  return true;
}

bool Deliver(HWND hwnd, FrameKind kind, UINT msg, WPARAM wParam, LPARAM lParam, int64_t* result,
             DWORD timeoutMs = INFINITE) {
  RemoteWindow r;
  if (!RemoteLookup(hwnd, &r)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  Frame f{kind, msg, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(hwnd)), static_cast<uint64_t>(wParam),
          static_cast<int64_t>(lParam)};
  if (!Answered(kind)) return PostFrame(r.pid, f);
  return Call(r.pid, f, timeoutMs, result);
}

}  // namespace

void ForgetRemovedMachines() {
  {
    std::lock_guard<std::mutex> g(g_lock);
    DropGoneListenersLocked();
  }
  DropGoneFolders();
  DropClosedConnections();
}

void ReserveOwnHandleBlocks() {
  std::lock_guard<std::mutex> g(g_lock);
  if (g_ownBlocks.empty()) return;
  // Programs started on the new machine take blocks after every block this
  // process holds, so that no window of theirs shares a value with one of ours.
  const uintptr_t next = *g_ownBlocks.rbegin() + 1;
  LockFile lock(Dir() + "/hwnd-blocks", 0644);
  if (lock.fd() < 0) return;
  std::string s = ReadAll(lock.fd());
  uintptr_t counter = s.empty() ? 0 : static_cast<uintptr_t>(std::stoull(s));
  if (counter < next) WriteAll(lock.fd(), std::to_string(next));
}

HWND AllocateHwnd() {
  std::lock_guard<std::mutex> g(g_lock);
  if (!g_blockBase || g_blockNext >= kBlockSize || g_blockMachine != MachineRootGeneration()) {
    g_blockMachine = MachineRootGeneration();
    LockFile lock(Dir() + "/hwnd-blocks", 0644);
    uintptr_t block = 0;
    if (lock.fd() >= 0) {
      std::string s = ReadAll(lock.fd());
      block = s.empty() ? 0 : static_cast<uintptr_t>(std::stoull(s));
      while (g_ownBlocks.count(block)) ++block;
      WriteAll(lock.fd(), std::to_string(block + 1));
    } else {
      block = static_cast<uintptr_t>(getpid()) & 0xFFF;
    }
    g_ownBlocks.insert(block);
    g_blockBase = 0x100000 + block * kBlockSize;
    g_blockNext = 2;
  }
  HWND h = reinterpret_cast<HWND>(g_blockBase + g_blockNext);
  g_blockNext += 2;
  return h;
}

void RemoteRegister(HWND hwnd) {
  WindowRef w = Get(hwnd);
  if (!w) return;
  std::ostringstream out;
  {
    WmGuard g(WmLock());
    if (w->parent || w->messageOnly) return;
    out << "hwnd=" << std::hex << reinterpret_cast<uintptr_t>(hwnd) << std::dec << '\n';
    out << "pid=" << getpid() << '\n';
    out << "tid=" << static_cast<DWORD>(w->thread) << '\n';
    out << "class=" << OneLine(w->cls->name) << '\n';
    out << "title=" << OneLine(w->text) << '\n';
    out << "visible=" << ((w->style & WS_VISIBLE) ? 1 : 0) << '\n';
    out << "minimized=" << ((w->style & WS_MINIMIZE) ? 1 : 0) << '\n';
    for (auto& [name, value] : w->props)
      out << "prop:" << OneLine(name) << '=' << reinterpret_cast<uintptr_t>(value) << '\n';
  }
  std::string path;
  {
    std::lock_guard<std::mutex> g(g_lock);
    StartListenerLocked();
    // A window stays listed where it was first registered.
    path = g_registered.try_emplace(hwnd, EntryPath(hwnd)).first->second;
    if (!g_atexit) {
      g_atexit = true;
      atexit(RemoveOwnEntries);
    }
  }
  std::string tmp = path + ".tmp" + std::to_string(getpid());
  {
    std::ofstream f(tmp, std::ios::trunc);
    f << out.str();
  }
  std::error_code ec;
  fs::rename(tmp, path, ec);
}

void RemoteUnregister(HWND hwnd) {
  std::string path;
  {
    std::lock_guard<std::mutex> g(g_lock);
    auto it = g_registered.find(hwnd);
    if (it == g_registered.end()) return;
    path = std::move(it->second);
    g_registered.erase(it);
  }
  unlink(path.c_str());
}

bool RemoteLookup(HWND hwnd, RemoteWindow* out) {
  if (!hwnd || Get(hwnd)) return false;
  std::string path = EntryPath(hwnd);
  RemoteWindow r;
  if (!ParseEntry(path, &r)) return false;
  if (r.pid == static_cast<DWORD>(getpid())) return false;  // a window of ours that is gone
  if (!ProcessAlive(r.pid)) {
    unlink(path.c_str());
    return false;
  }
  *out = std::move(r);
  return true;
}

std::vector<RemoteWindow> RemoteWindows() {
  std::vector<RemoteWindow> out;
  std::error_code ec;
  for (auto it = fs::directory_iterator(Dir(), ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (name.size() < 2 || name[0] != 'w' || name.find('.') != std::string::npos) continue;
    RemoteWindow r;
    if (!ParseEntry(it->path().string(), &r)) continue;
    if (r.pid == static_cast<DWORD>(getpid())) continue;
    if (!ProcessAlive(r.pid)) {
      unlink(it->path().c_str());
      continue;
    }
    out.push_back(std::move(r));
  }
  return out;
}

BOOL RemotePost(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return Deliver(hwnd, kPost, msg, wParam, lParam, nullptr) ? TRUE : FALSE;
}

bool RemoteSend(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, DWORD timeoutMs, LRESULT* result) {
  *result = 0;
  // Parameters that point into this process mean nothing in another one.
  if (msg == WM_SETTEXT || msg == WM_GETTEXT || msg == WM_NOTIFY || msg == 0x004A /* WM_COPYDATA */ || msg == WM_HELP) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  int64_t v = 0;
  if (!Deliver(hwnd, kSend, msg, wParam, lParam, &v, timeoutMs)) return false;
  *result = static_cast<LRESULT>(v);
  return true;
}

BOOL RemoteShow(HWND hwnd, int cmd) {
  int64_t was = 0;
  return Deliver(hwnd, kShow, 0, static_cast<WPARAM>(cmd), 0, &was) && was ? TRUE : FALSE;
}

BOOL RemoteForeground(HWND hwnd) { return Deliver(hwnd, kForeground, 0, 0, 0, nullptr) ? TRUE : FALSE; }

// The foreground window is one for the machine's desktop, whichever process
// set it: its handle in hex in the file "foreground" beside the entries.
void SetMachineForeground(HWND hwnd) {
  LockFile lock(Dir() + "/foreground", 0644);
  if (lock.fd() < 0) return;
  char text[32] = "";
  if (hwnd) snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(hwnd)));
  WriteAll(lock.fd(), text);
}

void ClearMachineForeground(HWND hwnd) {
  if (!hwnd) return;
  LockFile lock(Dir() + "/foreground", 0644);
  if (lock.fd() < 0) return;
  const std::string s = ReadAll(lock.fd());
  if (!s.empty() && std::stoull(s, nullptr, 16) == static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(hwnd)))
    WriteAll(lock.fd(), "");
}

HWND MachineForeground() {
  LockFile lock(Dir() + "/foreground", 0644);
  if (lock.fd() < 0) return nullptr;
  const std::string s = ReadAll(lock.fd());
  if (s.empty()) return nullptr;
  return reinterpret_cast<HWND>(static_cast<uintptr_t>(std::stoull(s, nullptr, 16)));
}

UINT MachineMessageAtom(std::u16string_view name) {
  LockFile lock(Dir() + "/messages", 0644);
  if (lock.fd() < 0) return 0;
  std::string all = ReadAll(lock.fd());
  std::istringstream in(all);
  std::string line;
  UINT index = 0;
  while (std::getline(in, line)) {
    if (CaseInsensitiveEqual(Utf16(line), name)) return 0xC000 + index;
    ++index;
  }
  if (index >= 0x3FFF) return 0;
  all += OneLine(std::u16string(name)) + "\n";
  WriteAll(lock.fd(), all);
  return 0xC000 + index;
}

}  // namespace plat::wm
