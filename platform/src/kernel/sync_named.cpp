// Named kernel objects within one process and across the processes of one
// machine (see sync_named.h).
#include "sync_named.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <plat/machine.h>

namespace plat {
namespace {

// "Local\" names the session's namespace, which is the only one here.
std::u16string_view WithoutLocalPrefix(std::u16string_view name) {
  // Only this exact spelling is stripped, and only once, so "Local\Foo" and "Foo" meet in one
  // object while any other prefix stays part of the name.
  constexpr std::u16string_view kLocal = u"Local\\";
  if (name.substr(0, kLocal.size()) == kLocal) name.remove_prefix(kLocal.size());
  return name;
}

// Letters, digits, '-', '_' and '.' stay; every other byte of the UTF-8 form
// becomes %XX. Case is kept: object names are case-sensitive.
std::string EscapeName(std::u16string_view name) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : Utf8(name)) {
    // A leading dot is escaped, so ".." becomes "%2E." and cannot climb out of the objects folder.
    // '%' is escaped too, which keeps different names from sharing a folder.
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
                 (c == '.' && !out.empty());
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// Signal 0 delivers nothing and only tests the pid; EPERM means the process exists but belongs to
// another user.
bool ProcessAlive(pid_t pid) { return kill(pid, 0) == 0 || errno == EPERM; }

// Presence files of other live processes; stale ones are removed (under the
// guard lock).
bool ScanOthers(const std::string& folder, std::string* otherKind) {
  bool found = false;
  DIR* d = opendir(folder.c_str());
  if (!d) return false;
  while (dirent* e = readdir(d)) {
    const char* n = e->d_name;
    // Presence files are named pid-serial, such as "1234-7"; "guard", "lock" and "event" share the
    // folder and are skipped here.
    if (*n < '0' || *n > '9') continue;
    char* end = nullptr;
    long pid = strtol(n, &end, 10);
    if (!end || *end != '-') continue;
    if (pid == getpid()) continue;
    std::string path = folder + "/" + n;
    if (!ProcessAlive(static_cast<pid_t>(pid))) {
      unlink(path.c_str());
      continue;
    }
    // The first live file is enough, because Attach refuses a second kind while holding the guard.
    if (otherKind && !found) {
      char buf[32] = {};
      int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd >= 0) {
        ssize_t got = read(fd, buf, sizeof buf - 1);
        close(fd);
        *otherKind = got > 0 ? std::string(buf, static_cast<size_t>(got)) : std::string();
      }
    }
    found = true;
  }
  closedir(d);
  return found;
}

// Holds the name's guard lock while presence files are added or removed.
class GuardLock {
 public:
  // flock belongs to the open file, and each GuardLock opens its own, so threads of one process
  // exclude each other as well.
  explicit GuardLock(const std::string& folder) {
    fd_ = open((folder + "/guard").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ >= 0)
      while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
      }
  }
  ~GuardLock() {
    if (fd_ >= 0) close(fd_);  // closing drops the lock
  }
  GuardLock(const GuardLock&) = delete;
  GuardLock& operator=(const GuardLock&) = delete;

 private:
  int fd_ = -1;
};

// Keeps presence files of one process apart, so an old object going away does not remove the file
// of a newer one with the same name.
std::atomic<unsigned> g_serial{0};

// The weak pointers let an object die with its last handle or other strong reference; lock guards
// the map.
struct Namespace {
  std::mutex lock;
  std::map<std::u16string, std::weak_ptr<KObject>> objects;
};

Namespace& N() {
  // Never deleted, so it stays usable while static objects are destroyed at exit.
  static Namespace* n = new Namespace;
  return *n;
}

}  // namespace

std::unique_ptr<NamedFiles> NamedFiles::Attach(const std::u16string& name, const char* kind, bool openOnly,
                                               bool* existedElsewhere, const std::function<void(NamedFiles&)>& init,
                                               DWORD* error) {
  std::string escaped = EscapeName(WithoutLocalPrefix(name));
  // Measured after escaping: a character of two UTF-8 bytes takes six here, so 40 of them just fit
  // and 41 do not.
  if (escaped.size() > 240) {
    *error = ERROR_FILENAME_EXCED_RANGE;
    return nullptr;
  }
  auto files = std::unique_ptr<NamedFiles>(new NamedFiles);
  files->folder_ = MachineRoot() + "/objects/" + escaped;
  std::error_code ec;
  std::filesystem::create_directories(files->folder_, ec);
  // Must be declared after files: on a failed return the guard is then released first, and
  // ~NamedFiles can take it again without blocking on itself.
  GuardLock guard(files->folder_);
  std::string otherKind;
  *existedElsewhere = ScanOthers(files->folder_, &otherKind);
  if (*existedElsewhere && otherKind != kind) {
    *error = ERROR_INVALID_HANDLE;
    return nullptr;
  }
  if (openOnly && !*existedElsewhere) {
    *error = ERROR_FILE_NOT_FOUND;
    return nullptr;
  }
  // Set only once the checks have passed; until then the destructor has nothing to remove.
  files->presence_ = files->folder_ + "/" + std::to_string(getpid()) + "-" + std::to_string(++g_serial);
  int fd = open(files->presence_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    *error = ERROR_ACCESS_DENIED;
    return nullptr;
  }
  ssize_t wrote = write(fd, kind, strlen(kind));
  close(fd);
  if (wrote != static_cast<ssize_t>(strlen(kind))) {
    unlink(files->presence_.c_str());
    *error = ERROR_WRITE_FAULT;
    return nullptr;
  }
  // Runs still under the guard, so another process cannot attach before the initial state is
  // written.
  if (!*existedElsewhere && !openOnly && init) init(*files);
  return files;
}

NamedFiles::~NamedFiles() {
  if (presence_.empty()) return;
  GuardLock guard(folder_);
  // Only the presence file goes; state files stay behind until the next creator's init resets
  // them.
  unlink(presence_.c_str());
}

int NamedFiles::OpenFile(const char* leaf, DWORD* error) const {
  int fd = open((folder_ + "/" + leaf).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0 && error) *error = ERROR_ACCESS_DENIED;
  return fd;
}

void NamedFiles::ResetFile(const char* leaf, const void* bytes, size_t size) const {
  int fd = OpenFile(leaf);
  if (fd < 0) return;
  (void)!ftruncate(fd, 0);
  (void)!pwrite(fd, bytes, size, 0);
  close(fd);
}

// Threads sharing this descriptor are not kept apart by flock, and the descriptor must stay open
// until the destructor has run.
StateFileLock::StateFileLock(int fd) : fd_(fd) {
  while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
  }
}

StateFileLock::~StateFileLock() { flock(fd_, LOCK_UN); }

KRef FindOrCreateNamed(const std::u16string& name, KType type, const NamedMaker& make, bool* existed, DWORD* error) {
  Namespace& n = N();
  const std::u16string key(WithoutLocalPrefix(name));
  // Held across make so two threads cannot both create the name; make must therefore not come back
  // into this function.
  std::lock_guard<std::mutex> g(n.lock);
  auto it = n.objects.find(key);
  if (it != n.objects.end()) {
    // An object already being destroyed yields null here; a new one is then made and replaces its
    // entry.
    if (KRef o = it->second.lock()) {
      if (o->Type() != type) {
        *error = ERROR_INVALID_HANDLE;
        return nullptr;
      }
      *existed = true;
      return o;
    }
  }
  bool elsewhere = false;
  KRef o = make(&elsewhere, error);
  if (!o) return nullptr;
  n.objects[key] = o;
  *existed = elsewhere;
  // Drop entries whose objects are gone so the map does not grow without end.
  for (auto e = n.objects.begin(); e != n.objects.end();)
    e = e->second.expired() ? n.objects.erase(e) : std::next(e);
  return o;
}

HANDLE CreateOrOpenObject(LPCWSTR name, KType type, bool openOnly, bool inherit, const NamedMaker& make,
                          bool* existed) {
  bool found = false;
  DWORD error = 0;
  KRef object;
  if (!name || !*name) {
    if (openOnly) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    bool elsewhere = false;
    object = make(&elsewhere, &error);
  } else {
    object = FindOrCreateNamed(name, type, make, &found, &error);
  }
  if (!object) {
    // Last error is set on every path, with a fallback for a maker that gave no reason.
    SetLastError(error ? error : ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (existed) *existed = found;
  HANDLE h = InsertHandle(std::move(object), inherit);
  // Set after InsertHandle so nothing it does can disturb the result: a create that found the name
  // reports ERROR_ALREADY_EXISTS, a fresh create or an open reports 0.
  SetLastError(found && !openOnly ? ERROR_ALREADY_EXISTS : 0);
  return h;
}

}  // namespace plat
