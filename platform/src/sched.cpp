// The machine clock and the wait primitive.
//
// Real time: waits block on a condition variable until their deadline.
// Virtual time (tests): the clock moves only when every counted thread of the
// process is waiting; it then jumps to the earliest deadline among them, so a
// three-minute watchdog runs in no wall time and always in the same order.
// A wait never lasts longer in wall time than its own time-out, so a thread
// blocked outside the layer (a socket, a pipe) cannot hold the clock forever.
#include "kobject.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <list>
#include <vector>

namespace plat {
namespace {

struct Waiter {
  uint64_t deadline;
  bool idle;
};

struct Sched {
  std::mutex lock;
  std::condition_variable cv;
  bool isVirtual = false;
  uint64_t virtualNow = 0;
  int running = 1;  // the main thread
  std::list<Waiter*> idle;
};

Sched& S() {
  static Sched* s = new Sched;  // outlives static destructors of other files
  return *s;
}

thread_local bool t_counted = (syscall(SYS_gettid) == getpid());
thread_local bool t_abandoned = false;

uint64_t RealNowMs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

uint64_t NowLocked() { return S().isVirtual ? S().virtualNow : RealNowMs(); }

// Wakes every idle waiter and counts it as running again, so that nobody
// moves the clock before the woken threads have looked at their objects.
void WakeAllIdleLocked() {
  Sched& s = S();
  for (Waiter* w : s.idle) {
    w->idle = false;
    ++s.running;
  }
  s.idle.clear();
  s.cv.notify_all();
}

void AdvanceToLocked(uint64_t t) {
  Sched& s = S();
  if (t > s.virtualNow) s.virtualNow = t;
  bool woke = false;
  for (auto it = s.idle.begin(); it != s.idle.end();) {
    if ((*it)->deadline <= s.virtualNow) {
      (*it)->idle = false;
      ++s.running;
      it = s.idle.erase(it);
      woke = true;
    } else {
      ++it;
    }
  }
  if (woke) s.cv.notify_all();
}

void MaybeAdvanceLocked() {
  Sched& s = S();
  if (!s.isVirtual || s.running > 0 || s.idle.empty()) return;
  uint64_t next = UINT64_MAX;
  for (Waiter* w : s.idle) next = std::min(next, w->deadline);
  if (next != UINT64_MAX) AdvanceToLocked(next);
}

bool TryAcquireLocked(const KRef* objects, DWORD count, bool waitAll, ThreadKey me, DWORD* result) {
  t_abandoned = false;
  if (waitAll) {
    for (DWORD i = 0; i < count; ++i)
      if (!objects[i]->IsSignaled(me)) return false;
    bool abandoned = false;
    for (DWORD i = 0; i < count; ++i) {
      objects[i]->OnAcquired(me);
      abandoned = abandoned || t_abandoned;
      t_abandoned = false;
    }
    *result = abandoned ? kWaitAbandoned0 : kWaitObject0;
    return true;
  }
  for (DWORD i = 0; i < count; ++i) {
    if (objects[i]->IsSignaled(me)) {
      objects[i]->OnAcquired(me);
      *result = (t_abandoned ? kWaitAbandoned0 : kWaitObject0) + i;
      t_abandoned = false;
      return true;
    }
  }
  return false;
}

}  // namespace

std::mutex& SchedLock() { return S().lock; }

void NotifyLocked() {
  if (S().isVirtual)
    WakeAllIdleLocked();
  else
    S().cv.notify_all();
}

void Notify() {
  std::lock_guard<std::mutex> g(S().lock);
  NotifyLocked();
}

void MarkAbandonedAcquire() { t_abandoned = true; }

uint64_t ClockNowMs() {
  std::lock_guard<std::mutex> g(S().lock);
  return NowLocked();
}

bool ClockIsVirtual() {
  std::lock_guard<std::mutex> g(S().lock);
  return S().isVirtual;
}

void SchedThreadStarted() {
  std::lock_guard<std::mutex> g(S().lock);
  ++S().running;
}

void SchedThreadEnded() {
  std::lock_guard<std::mutex> g(S().lock);
  --S().running;
  MaybeAdvanceLocked();
}

// Marks the calling thread as one the virtual clock waits for. Called on a
// thread that CreateThread started, after SchedThreadStarted counted it.
void SchedAdoptThread() { t_counted = true; }

void SetVirtualClock(bool on, uint64_t startMs) {
  std::lock_guard<std::mutex> g(S().lock);
  Sched& s = S();
  s.isVirtual = on;
  s.virtualNow = startMs;
  s.cv.notify_all();
}

void AdvanceVirtualClock(uint64_t ms) {
  std::lock_guard<std::mutex> g(S().lock);
  if (S().isVirtual) AdvanceToLocked(S().virtualNow + ms);
}

DWORD WaitObjects(const KRef* objects, DWORD count, bool waitAll, DWORD timeoutMs, WaitExtra* extra) {
  for (DWORD i = 0; i < count; ++i) {
    if (!objects[i] || !objects[i]->IsWaitable()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return kWaitFailed;
    }
  }
  bool external = false;
  for (DWORD i = 0; i < count; ++i) external = external || objects[i]->IsExternal();

  Sched& s = S();
  const ThreadKey me = CurrentThreadKey();
  std::unique_lock<std::mutex> g(s.lock);
  const uint64_t start = NowLocked();
  const uint64_t deadline = timeoutMs == INFINITE ? UINT64_MAX : start + timeoutMs;
  const auto realStart = std::chrono::steady_clock::now();

  for (;;) {
    DWORD result;
    if (TryAcquireLocked(objects, count, waitAll, me, &result)) return result;
    if (extra && extra->Ready()) return kWaitObject0 + count;
    const uint64_t now = NowLocked();
    if (now >= deadline) return kWaitTimeout;
    uint64_t wakeAt = deadline;
    if (extra) wakeAt = std::min(wakeAt, extra->NextDeadline());
    if (wakeAt <= now) continue;  // a timer fell due: re-check at once

    if (!s.isVirtual) {
      auto span = std::chrono::milliseconds(wakeAt == UINT64_MAX ? 3600000 : std::min<uint64_t>(wakeAt - now, 3600000));
      if (external) span = std::min(span, std::chrono::milliseconds(5));
      s.cv.wait_for(g, span);
      continue;
    }

    // Virtual time. A wait on another process's objects, or from a thread the
    // clock does not count, polls instead of going idle.
    if (external || !t_counted) {
      s.cv.wait_for(g, std::chrono::milliseconds(2));
      if (deadline != UINT64_MAX &&
          std::chrono::steady_clock::now() - realStart >= std::chrono::milliseconds(timeoutMs))
        AdvanceToLocked(deadline);
      continue;
    }
    Waiter w{wakeAt, true};
    s.idle.push_back(&w);
    --s.running;
    MaybeAdvanceLocked();
    while (w.idle) {
      s.cv.wait_for(g, std::chrono::milliseconds(20));
      if (w.idle && deadline != UINT64_MAX &&
          std::chrono::steady_clock::now() - realStart >= std::chrono::milliseconds(timeoutMs)) {
        // Somebody outside the layer kept the clock from moving for as long
        // as this wait may last: time it out.
        s.idle.remove(&w);
        w.idle = false;
        ++s.running;
        AdvanceToLocked(deadline);
      }
    }
  }
}

void ClockSleep(DWORD ms) {
  if (ms == 0) {
    std::this_thread::yield();
    return;
  }
  WaitObjects(nullptr, 0, false, ms, nullptr);
}

}  // namespace plat
