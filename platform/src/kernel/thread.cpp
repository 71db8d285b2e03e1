// Threads: CreateThread over detached POSIX threads, suspension before the
// first run, exit codes and waitable thread handles.
//
// The virtual clock counts every thread that can run. A new thread is counted
// by whoever lets it run (CreateThread, or the ResumeThread that brings its
// suspend count to zero) before it runs, and it waits for that before running
// its code, so the clock never moves between the two.
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <plat/failcall.h>
#include <windows.h>

#include "kobject.h"
#include "sync_objects.h"

namespace plat {
namespace {

class ThreadObject : public KObject {
 public:
  KType Type() const override { return KType::Thread; }
  bool IsWaitable() const override { return true; }
  bool IsSignaled(ThreadKey) const override { return ended; }

  // Guarded by SchedLock.
  bool ended = false;
  DWORD exitCode = STILL_ACTIVE;
  DWORD tid = 0;
  DWORD suspendCount = 0;
  bool counted = false;          // included in the clock's runnable threads
  bool madeByCreateThread = false;
  std::condition_variable cv;    // tid published; counted
  LPTHREAD_START_ROUTINE start = nullptr;
  void* param = nullptr;
};

using ThreadRef = std::shared_ptr<ThreadObject>;

// Ends the thread's object: owned mutexes are abandoned first, so that whoever
// waits for the thread finds them so; then the handle is signalled. During
// the destruction of thread-locals the mutex list may be gone already; it
// abandons its mutexes itself then.
void Finish(const ThreadRef& self, DWORD code, bool abandonMutexes = true) {
  if (abandonMutexes) AbandonOwnedMutexes();
  // The handle turns signalled and the thread leaves the clock's count in
  // one step: whoever its end wakes is counted running before the count
  // drops, and no one who saw the end can move on before it is published.
  std::lock_guard<std::mutex> g(SchedLock());
  if (self->ended) return;
  self->exitCode = code;
  self->ended = true;
  const bool counted = self->counted;
  self->counted = false;
  NotifyLocked();
  if (counted) SchedThisThreadEndedLocked();
}

// The calling thread's object. Threads not made by CreateThread get one on
// first use, which is signalled when they end.
struct Self {
  ThreadRef object;
  ~Self() {
    if (!object) return;
    // The first thread ends here without ExitThread only as its process
    // ends (main returned, or exit was called on it).
    if (syscall(SYS_gettid) == getpid() && !Ended(object)) SchedProcessEnding();
    Finish(object, 0, false);
  }
  static bool Ended(const ThreadRef& t) {
    std::lock_guard<std::mutex> g(SchedLock());
    return t->ended;
  }
};

Self& Me() {
  static thread_local Self self;
  return self;
}

void* ThreadMain(void* arg) {
  ThreadRef self = std::move(*static_cast<ThreadRef*>(arg));
  delete static_cast<ThreadRef*>(arg);
  Me().object = self;
  {
    std::unique_lock<std::mutex> g(SchedLock());
    self->tid = static_cast<DWORD>(CurrentThreadKey());
    self->cv.notify_all();
    self->cv.wait(g, [&] { return self->counted; });
  }
  SchedAdoptThread(true);
  DWORD code = self->start(self->param);
  Finish(self, code);
  return nullptr;
}

// Counts a thread that may now run and lets it go.
void LetRun(const ThreadRef& t) {
  SchedThreadStarted();
  std::lock_guard<std::mutex> g(SchedLock());
  t->counted = true;
  t->cv.notify_all();
}

}  // namespace

KRef CurrentThreadObject() {
  Self& me = Me();
  if (!me.object) {
    auto t = std::make_shared<ThreadObject>();
    t->tid = static_cast<DWORD>(CurrentThreadKey());
    t->counted = syscall(SYS_gettid) == getpid();  // the main thread is counted from the start
    me.object = t;
  }
  return me.object;
}

}  // namespace plat

extern "C" {

HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES sa, SIZE_T stackSize, LPTHREAD_START_ROUTINE start, LPVOID param,
                           DWORD flags, LPDWORD threadId) {
  if (!start) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // A test may have the machine refuse the next threads (out of memory, ...).
  plat::CallFailure failure;
  if (plat::CallFails("CreateThread", &failure)) {
    SetLastError(failure.code);
    return nullptr;
  }
  auto t = std::make_shared<plat::ThreadObject>();
  t->madeByCreateThread = true;
  t->start = start;
  t->param = param;
  const bool suspended = (flags & CREATE_SUSPENDED) != 0;
  t->suspendCount = suspended ? 1 : 0;
  if (!suspended) {
    plat::SchedThreadStarted();
    t->counted = true;
  }

  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  // Windows' default stack is smaller than Linux's; only a larger request matters.
  size_t current = 0;
  pthread_attr_getstacksize(&attr, &current);
  if (stackSize > current) pthread_attr_setstacksize(&attr, stackSize);
  auto* boot = new plat::ThreadRef(t);
  pthread_t thread;
  int rc = pthread_create(&thread, &attr, plat::ThreadMain, boot);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    delete boot;
    if (!suspended) plat::SchedThreadEnded();
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  {
    std::unique_lock<std::mutex> g(plat::SchedLock());
    t->cv.wait(g, [&] { return t->tid != 0; });
  }
  if (threadId) *threadId = t->tid;
  return plat::InsertHandle(t, sa && sa->bInheritHandle);
}

DWORD WINAPI ResumeThread(HANDLE h) {
  auto t = plat::LookupAs<plat::ThreadObject>(h, plat::KType::Thread);
  if (!t) return static_cast<DWORD>(-1);
  DWORD previous;
  bool run = false;
  {
    std::lock_guard<std::mutex> g(plat::SchedLock());
    previous = t->suspendCount;
    if (previous > 0 && --t->suspendCount == 0 && !t->ended) run = true;
  }
  if (run) plat::LetRun(t);
  return previous;
}

// A thread that has not run yet can be suspended further, and a thread made
// by CreateThread can suspend itself; stopping another running thread at an
// arbitrary point is refused (ERROR_NOT_SUPPORTED).
DWORD WINAPI SuspendThread(HANDLE h) {
  auto t = plat::LookupAs<plat::ThreadObject>(h, plat::KType::Thread);
  if (!t) return static_cast<DWORD>(-1);
  const bool self = t == plat::Me().object;
  std::unique_lock<std::mutex> g(plat::SchedLock());
  const DWORD previous = t->suspendCount;
  if (!self) {
    if (t->counted || t->ended || previous == 0) {
      SetLastError(ERROR_NOT_SUPPORTED);
      return static_cast<DWORD>(-1);
    }
    ++t->suspendCount;
    return previous;
  }
  if (!t->madeByCreateThread) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return static_cast<DWORD>(-1);
  }
  ++t->suspendCount;
  t->counted = false;
  g.unlock();
  plat::SchedAdoptThread(false);
  plat::SchedThreadEnded();
  g.lock();
  t->cv.wait(g, [&] { return t->counted; });
  g.unlock();
  plat::SchedAdoptThread(true);
  return previous;
}

void WINAPI ExitThread(DWORD code) {
  auto self = std::static_pointer_cast<plat::ThreadObject>(plat::CurrentThreadObject());
  plat::Finish(self, code);
  pthread_exit(nullptr);
}

BOOL WINAPI TerminateThread(HANDLE h, DWORD) {
  if (!plat::LookupAs<plat::ThreadObject>(h, plat::KType::Thread)) return FALSE;
  // Killing a thread wherever it stands cannot be done safely here.
  SetLastError(ERROR_NOT_SUPPORTED);
  return FALSE;
}

BOOL WINAPI GetExitCodeThread(HANDLE h, LPDWORD code) {
  auto t = plat::LookupAs<plat::ThreadObject>(h, plat::KType::Thread);
  if (!t) return FALSE;
  if (!code) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> g(plat::SchedLock());
  *code = t->exitCode;
  return TRUE;
}

DWORD WINAPI GetCurrentThreadId(void) { return static_cast<DWORD>(plat::CurrentThreadKey()); }

HANDLE WINAPI GetCurrentThread(void) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(-2)); }

}  // extern "C"
