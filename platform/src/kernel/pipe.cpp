// Anonymous pipes and the standard handles, over Linux descriptors.
#include <windows.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "process_internal.h"

namespace plat {

void IgnoreBrokenPipeSignal() {
  static std::once_flag once;
  std::call_once(once, [] { signal(SIGPIPE, SIG_IGN); });
}

FdStream::~FdStream() {
  if (owned_ && fd_ >= 0) close(fd_);
}

BOOL FdStream::Read(void* buffer, DWORD bytes, DWORD* done) {
  if (done) *done = 0;
  if (bytes == 0) return TRUE;
  if (!buffer) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  {
    std::lock_guard<std::mutex> g(lock_);
    if (!peeked_.empty()) {
      size_t n = std::min<size_t>(bytes, peeked_.size());
      memcpy(buffer, peeked_.data(), n);
      peeked_.erase(0, n);
      if (done) *done = static_cast<DWORD>(n);
      return TRUE;
    }
  }
  if (type_ == KType::Pipe && ClockIsVirtual()) {
    // Waiting for another process to write counts as waiting on the clock.
    struct pollfd pfd{fd_, POLLIN, 0};
    if (poll(&pfd, 1, 0) == 0) {
      SchedBlockedBegin(fd_);
      for (;;) {
        const int ready = poll(&pfd, 1, 1);
        if (ready > 0 || (ready < 0 && errno != EINTR)) break;
        SchedBlockedLook();
      }
      SchedBlockedEnd();
    }
  }
  ssize_t n;
  do {
    n = read(fd_, buffer, bytes);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    SetLastError(errno == EBADF ? ERROR_INVALID_HANDLE : ERROR_READ_FAULT);
    return FALSE;
  }
  if (n == 0) {
    // The end of a pipe is an error on Windows; the end of a file or of the
    // console input is a read of nothing.
    if (type_ == KType::Pipe) {
      SetLastError(ERROR_BROKEN_PIPE);
      return FALSE;
    }
    return TRUE;
  }
  if (done) *done = static_cast<DWORD>(n);
  return TRUE;
}

BOOL FdStream::Write(const void* buffer, DWORD bytes, DWORD* done) {
  if (done) *done = 0;
  if (bytes && !buffer) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  IgnoreBrokenPipeSignal();
  const char* p = static_cast<const char*>(buffer);
  DWORD written = 0;
  // A write to a pipe completes only when every byte is in it.
  while (written < bytes) {
    ssize_t n = write(fd_, p + written, bytes - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      SetLastError(errno == EPIPE ? ERROR_NO_DATA : errno == EBADF ? ERROR_INVALID_HANDLE : ERROR_WRITE_FAULT);
      if (done) *done = written;
      return FALSE;
    }
    written += static_cast<DWORD>(n);
  }
  if (done) *done = written;
  return TRUE;
}

bool FdStream::Peek(void* buffer, DWORD size, DWORD* copied, DWORD* available) {
  std::lock_guard<std::mutex> g(lock_);
  int pending = 0;
  if (ioctl(fd_, FIONREAD, &pending) < 0) pending = 0;
  if (pending == 0 && peeked_.empty()) {
    struct pollfd p = {fd_, POLLIN, 0};
    if (poll(&p, 1, 0) == 1 && (p.revents & POLLHUP)) {
      SetLastError(ERROR_BROKEN_PIPE);
      return false;
    }
  }
  // Bytes asked for beyond those already taken out are moved into peeked_,
  // where the next Read finds them first.
  if (buffer && size > peeked_.size() && pending > 0) {
    std::string more(std::min<size_t>(size - peeked_.size(), static_cast<size_t>(pending)), '\0');
    ssize_t n = read(fd_, more.data(), more.size());
    if (n > 0) {
      peeked_.append(more.data(), static_cast<size_t>(n));
      pending -= static_cast<int>(n);
    }
  }
  DWORD total = static_cast<DWORD>(peeked_.size()) + static_cast<DWORD>(pending);
  DWORD n = buffer ? std::min<DWORD>(size, static_cast<DWORD>(peeked_.size())) : 0;
  if (n) memcpy(buffer, peeked_.data(), n);
  if (copied) *copied = n;
  if (available) *available = total;
  return true;
}

namespace {

struct StdHandles {
  std::mutex lock;
  bool made[3] = {false, false, false};
  HANDLE handles[3] = {nullptr, nullptr, nullptr};
};

StdHandles& Std() {
  static StdHandles* s = new StdHandles;
  return *s;
}

int StdIndex(DWORD which) {
  switch (which) {
    case STD_INPUT_HANDLE: return 0;
    case STD_OUTPUT_HANDLE: return 1;
    case STD_ERROR_HANDLE: return 2;
    default: return -1;
  }
}

// The standard handle over fd 0-2 as the process found it: a pipe end when
// the parent gave it a pipe, the console otherwise.
HANDLE MakeStdHandle(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return INVALID_HANDLE_VALUE;
  KType type = S_ISFIFO(st.st_mode) ? KType::Pipe : KType::Console;
  return InsertHandle(std::make_shared<FdStream>(fd, false, type), true);
}

}  // namespace
}  // namespace plat

extern "C" {

BOOL WINAPI CreatePipe(PHANDLE readPipe, PHANDLE writePipe, LPSECURITY_ATTRIBUTES attributes, DWORD) {
  if (!readPipe || !writePipe) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  int fds[2];
  // Close-on-exec: a program started later gets a pipe end only as one of its
  // standard handles, so that no stray copy keeps a pipe from ending.
  if (pipe2(fds, O_CLOEXEC) != 0) {
    SetLastError(errno == EMFILE || errno == ENFILE ? ERROR_TOO_MANY_OPEN_FILES : ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  plat::IgnoreBrokenPipeSignal();
  bool inherit = attributes && attributes->bInheritHandle;
  *readPipe = plat::InsertHandle(std::make_shared<plat::FdStream>(fds[0], true, plat::KType::Pipe), inherit);
  *writePipe = plat::InsertHandle(std::make_shared<plat::FdStream>(fds[1], true, plat::KType::Pipe), inherit);
  return TRUE;
}

BOOL WINAPI PeekNamedPipe(HANDLE pipe, LPVOID buffer, DWORD size, LPDWORD bytesRead, LPDWORD totalAvailable,
                          LPDWORD leftThisMessage) {
  auto stream = plat::LookupAs<plat::FdStream>(pipe, plat::KType::Pipe);
  if (!stream) return FALSE;
  DWORD copied = 0, available = 0;
  if (!stream->Peek(buffer, size, &copied, &available)) return FALSE;
  if (bytesRead) *bytesRead = copied;
  if (totalAvailable) *totalAvailable = available;
  if (leftThisMessage) *leftThisMessage = 0;
  return TRUE;
}

HANDLE WINAPI GetStdHandle(DWORD which) {
  int i = plat::StdIndex(which);
  if (i < 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return INVALID_HANDLE_VALUE;
  }
  plat::StdHandles& s = plat::Std();
  std::lock_guard<std::mutex> g(s.lock);
  if (!s.made[i]) {
    s.handles[i] = plat::MakeStdHandle(i);
    s.made[i] = true;
  }
  return s.handles[i];
}

BOOL WINAPI SetStdHandle(DWORD which, HANDLE h) {
  int i = plat::StdIndex(which);
  if (i < 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  plat::StdHandles& s = plat::Std();
  std::lock_guard<std::mutex> g(s.lock);
  s.handles[i] = h;
  s.made[i] = true;
  return TRUE;
}

}  // extern "C"
