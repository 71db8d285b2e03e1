// Kernel objects behind HANDLE values, the handle table, and the one wait
// primitive every blocking call of the layer goes through.
#pragma once

#include <win/base.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

namespace plat {

enum class KType {
  File,
  Pipe,
  Console,
  Event,
  Mutex,
  Semaphore,
  Thread,
  Process,
  FindFile,
  Registry,
  Token,
  Device,
  Socket,
  Other,
};

// Identifies a thread of this process for mutex ownership and the like.
using ThreadKey = uint64_t;
ThreadKey CurrentThreadKey();

class KObject : public std::enable_shared_from_this<KObject> {
 public:
  virtual ~KObject() = default;
  virtual KType Type() const = 0;

  // File-like I/O: files, pipe ends, the console. The default refuses.
  virtual BOOL Read(void* buffer, DWORD bytes, DWORD* done);
  virtual BOOL Write(const void* buffer, DWORD bytes, DWORD* done);

  // Waiting. IsSignaled and OnAcquired are called with the scheduler lock
  // held; OnAcquired consumes the signal (auto-reset event, mutex ownership,
  // semaphore count) for the waiting thread.
  virtual bool IsWaitable() const { return false; }
  virtual bool IsSignaled(ThreadKey) const { return false; }
  virtual void OnAcquired(ThreadKey) {}
  // True when the state can change without the scheduler seeing it (another
  // process's end, a named object that another process has open or may open
  // at any moment): such waits poll.
  virtual bool IsExternal() const { return false; }
  // Called under the scheduler lock when a thread starts and ends a wait
  // that includes this object (PulseEvent needs to know who is waiting).
  virtual void WaitBegin(ThreadKey) {}
  virtual void WaitEnd(ThreadKey) {}
};

using KRef = std::shared_ptr<KObject>;

// Handle table. Values are multiples of four from 0x100 on, as on Windows.
HANDLE InsertHandle(KRef object, bool inheritable = false);
KRef LookupHandle(HANDLE h);  // sets ERROR_INVALID_HANDLE and returns null when unknown
bool RemoveHandle(HANDLE h);
bool HandleInheritable(HANDLE h);
void SetHandleInheritable(HANDLE h, bool inheritable);

template <class T>
std::shared_ptr<T> LookupAs(HANDLE h, KType type) {
  KRef o = LookupHandle(h);
  if (!o || o->Type() != type) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return std::static_pointer_cast<T>(o);
}

// ---- Scheduler ---------------------------------------------------------------
// One lock guards the state of every waitable object. Whoever changes that
// state does so under the lock and then calls NotifyLocked or Notify.
std::mutex& SchedLock();
void NotifyLocked();  // with SchedLock held
void Notify();        // takes SchedLock itself

// Result codes as WaitForMultipleObjects gives them.
constexpr DWORD kWaitObject0 = 0x00000000;
constexpr DWORD kWaitAbandoned0 = 0x00000080;
constexpr DWORD kWaitTimeout = 0x00000102;
constexpr DWORD kWaitFailed = 0xFFFFFFFF;

// Extra readiness test checked under the lock (a thread's message queue, for
// example). Returns true when the wait should end with `extraResult`.
struct WaitExtra {
  virtual ~WaitExtra() = default;
  virtual bool Ready() = 0;
  // Earliest machine-clock time (ms) at which Ready may become true without
  // a notification (a timer falling due), or UINT64_MAX.
  virtual uint64_t NextDeadline() { return UINT64_MAX; }
  // A socket receive: the descriptors whose readability makes Ready true
  // (at most 2), polled by the wait instead of waiting for a notification.
  virtual int PollFds(int* /*fds*/) { return 0; }
  // Real milliseconds that the wait keeps the virtual clock from moving
  // before it counts as idle (a socket waits out its peers; 0: none).
  virtual uint64_t ClockHoldMs() { return 0; }
};

// A pending socket receive will signal `object` (an event): waits on it keep
// the virtual clock for `quietMs` real milliseconds before they count as
// idle, so that a peer's answer is not overtaken by the clock. Returns the
// hold's number, which EndClockHold takes.
uint64_t SetClockHold(const KObject* object, uint64_t quietMs);
// Ends the hold numbered `hold` on `object`; a newer hold on it (a receive
// started again on the same event) stays. The receive signals its event
// first, so that no waiter ever sees the hold gone before the signal.
void EndClockHold(const KObject* object, uint64_t hold);
// A machine setting of milliseconds: `key`'s number, or `fallback` when it
// is not set or not a number.
uint64_t MachineSettingMs(const char* key, uint64_t fallback);
// The socket quiet interval: machine setting "SocketQuietMs", 100 by default.
uint64_t SocketQuietMs();

// Waits for objects[0..count) on the machine clock. Returns kWaitObject0 + i,
// kWaitAbandoned0 + i, kWaitTimeout, kWaitObject0 + count when `extra` became
// ready, or kWaitFailed.
DWORD WaitObjects(const KRef* objects, DWORD count, bool waitAll, DWORD timeoutMs, WaitExtra* extra = nullptr);

// Abandoned-mutex reporting: OnAcquired may set this for the acquiring wait.
void MarkAbandonedAcquire();

// Machine clock in milliseconds. Real time, or virtual time in tests.
uint64_t ClockNowMs();
bool ClockIsVirtual();
// Another process is on the machine's clock (its changes are seen only by
// looking again).
bool ClockMachineShared();
// A process was killed: its end is on its way to the waits on it.
void ClockNoteProcessKilled();
// Sleeps on the machine clock (a wait on nothing).
void ClockSleep(DWORD ms);

// Start of the virtual clock as SetVirtualClock set it (time of day counts
// from there).
uint64_t ClockVirtualStartMs();

// Threads the virtual clock counts as runnable. The main thread is counted
// from the start. CreateThread counts a new thread (SchedThreadStarted) on the
// creating thread before the new one runs, so the clock cannot move in
// between; the new thread marks itself (SchedAdoptThread(true)) before it
// runs its code, and at its end unmarks itself and calls SchedThreadEnded.
// A suspended thread is not counted.
void SchedThreadStarted();
void SchedThreadEnded();
// The calling thread's end, with SchedLock held: unmarks it and uncounts it.
void SchedThisThreadEndedLocked();
void SchedAdoptThread(bool counted = true);

// Machine-wide side of the virtual clock. A program being started counts as
// running from before it runs: its starter reserves a place for it
// (SchedReserveChild, -1 when none is free), names it once it has its pid
// (SchedBindChild) or gives the place back when the start failed
// (SchedReleaseChild). The program takes the place over at its first use of
// the clock.
// The place travels to the program in this environment variable.
constexpr const char* kClockPlaceVariable = "VX_CLOCK_PLACE";
int SchedReserveChild();
void SchedBindChild(int place, int pid);
void SchedReleaseChild(int place);
// The process is ending (ExitProcess, or its first thread leaving main): from
// now on it counts as running on the machine's clock until it is gone, so
// that no other process moves the clock past a wait on its end while its
// threads are being stopped and its exit handlers run.
void SchedProcessEnding();

// A counted thread about to block outside the scheduler on another process
// (a pipe read of `fd`) counts as waiting between SchedBlockedBegin and
// SchedBlockedEnd. It waits for `fd` in short slices and calls
// SchedBlockedLook after each: like a waiter on another process's object it
// shows that it looked, and once `fd` is readable it counts as running until
// its thread has read, so that no process moves the clock past the data or the
// end that another process gave it.
void SchedBlockedBegin(int fd);
void SchedBlockedLook();
void SchedBlockedEnd();

// A socket whose bytes another process of the machine reads as they come
// (posts to its windows): while some of what this process wrote on it is
// unread, the process counts as running on the machine's clock, so that no
// process moves the clock past what is still on its way. SchedWatchWritten
// starts watching `fd`, SchedUnwatchWritten stops before it is closed, and
// SchedWrote follows each write, for a writer the clock does not count.
void SchedWatchWritten(int fd);
void SchedUnwatchWritten(int fd);
void SchedWrote();

// Counts SetMachineRoot calls, so that state kept per root follows a switch.
uint64_t MachineRootGeneration();
// Changes with every SetMachineSetting of this process.
uint64_t MachineSettingsGeneration();

// The kernel object of the calling thread (what GetCurrentThread stands for).
KRef CurrentThreadObject();

}  // namespace plat
