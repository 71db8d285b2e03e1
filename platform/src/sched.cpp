// The machine clock and the wait primitive.
//
// Real time: waits block on a condition variable until their deadline.
// Virtual time (tests): the clock moves only when every counted thread of the
// process is waiting; it then jumps to the earliest deadline among them, so a
// three-minute watchdog runs in no wall time and always in the same order.
// A wait never lasts longer in wall time than its own time-out, so a thread
// blocked outside the layer (a socket, a pipe) cannot hold the clock forever.
// Switching the clock (tests do so between cases) wakes every waiter, and a
// wait in progress keeps what is left of its time-out on the new clock.
#include "kobject.h"

#include <plat/machine.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <list>
#include <map>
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
  uint64_t virtualStart = 0;
  uint64_t epoch = 0;  // counts clock switches
  int running = 1;  // the main thread
  std::list<Waiter*> idle;
  std::map<const KObject*, uint64_t> holds;  // objects a pending socket receive will signal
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

// How long (real ms) a wait keeps the virtual clock before going idle.
uint64_t ClockHoldLocked(const KRef* objects, DWORD count, WaitExtra* extra) {
  uint64_t hold = extra ? extra->ClockHoldMs() : 0;
  for (DWORD i = 0; i < count; ++i) {
    auto it = S().holds.find(objects[i].get());
    if (it != S().holds.end()) hold = std::max(hold, it->second);
  }
  return hold;
}

// Waits up to `ms` for the extra's descriptors (a socket) with the lock
// released; false when the extra has none.
bool PollExtraUnlocked(std::unique_lock<std::mutex>& g, WaitExtra* extra, uint64_t ms) {
  int fds[2];
  int n = extra ? extra->PollFds(fds) : 0;
  if (n <= 0) return false;
  pollfd p[2];
  for (int i = 0; i < n && i < 2; ++i) p[i] = {fds[i], POLLIN, 0};
  g.unlock();
  poll(p, static_cast<nfds_t>(std::min(n, 2)), static_cast<int>(std::min<uint64_t>(ms, 1000)));
  g.lock();
  return true;
}

bool AnyExternal(const KRef* objects, DWORD count) {
  for (DWORD i = 0; i < count; ++i)
    if (objects[i]->IsExternal()) return true;
  return false;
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
  // Idle waiters exist only on the virtual clock; they must be counted as
  // running again before they look at their objects.
  WakeAllIdleLocked();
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

// Marks the calling thread as one the virtual clock waits for (or no longer
// does). Called on a thread that CreateThread started, after
// SchedThreadStarted counted it, and again at its end.
void SchedAdoptThread(bool counted) {
  std::lock_guard<std::mutex> g(S().lock);
  t_counted = counted;
}

uint64_t ClockVirtualStartMs() {
  std::lock_guard<std::mutex> g(S().lock);
  return S().virtualStart;
}

void SetVirtualClock(bool on, uint64_t startMs) {
  std::lock_guard<std::mutex> g(S().lock);
  Sched& s = S();
  s.isVirtual = on;
  s.virtualNow = startMs;
  s.virtualStart = startMs;
  ++s.epoch;
  // Idle waiters belong to the old clock: count them as running again so
  // that each re-reads its deadline on the new one.
  WakeAllIdleLocked();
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

  Sched& s = S();
  const ThreadKey me = CurrentThreadKey();
  std::unique_lock<std::mutex> g(s.lock);
  for (DWORD i = 0; i < count; ++i) objects[i]->WaitBegin(me);
  auto finish = [&](DWORD result) {
    for (DWORD i = 0; i < count; ++i) objects[i]->WaitEnd(me);
    return result;
  };
  uint64_t deadline = timeoutMs == INFINITE ? UINT64_MAX : NowLocked() + timeoutMs;
  uint64_t remaining = timeoutMs;
  uint64_t epoch = s.epoch;
  const auto realStart = std::chrono::steady_clock::now();
  auto realTimeUp = [&] {
    return deadline != UINT64_MAX &&
           std::chrono::steady_clock::now() - realStart >= std::chrono::milliseconds(timeoutMs);
  };

  for (;;) {
    if (s.epoch != epoch) {
      // The clock was switched: what is left of the time-out runs on the new one.
      epoch = s.epoch;
      if (deadline != UINT64_MAX) deadline = NowLocked() + remaining;
    }
    DWORD result;
    if (TryAcquireLocked(objects, count, waitAll, me, &result)) return finish(result);
    if (extra && extra->Ready()) return finish(kWaitObject0 + count);
    const uint64_t now = NowLocked();
    if (now >= deadline) return finish(kWaitTimeout);
    remaining = deadline - now;
    uint64_t wakeAt = deadline;
    if (extra) wakeAt = std::min(wakeAt, extra->NextDeadline());
    if (wakeAt <= now) continue;  // a timer fell due: re-check at once
    // Named objects turn external while waiting when another process opens
    // them, so this is asked again on every pass.
    const bool external = AnyExternal(objects, count);

    if (!s.isVirtual) {
      // Notifications end the wait early; the cap bounds how late a change
      // of another process is seen. A socket is polled: a datagram ends the
      // wait at once.
      const uint64_t cap = external ? 5 : 50;
      if (!PollExtraUnlocked(g, extra, std::min<uint64_t>(wakeAt - now, cap)))
        s.cv.wait_for(g, std::chrono::milliseconds(std::min<uint64_t>(wakeAt - now, cap)));
      continue;
    }

    // A socket wait holds the clock until the socket has been quiet for its
    // interval of real time, so that a peer that answers at once is never
    // timed out by a jump of the clock.
    if (const uint64_t hold = ClockHoldLocked(objects, count, extra);
        hold && std::chrono::steady_clock::now() - realStart < std::chrono::milliseconds(hold)) {
      if (!PollExtraUnlocked(g, extra, 2)) s.cv.wait_for(g, std::chrono::milliseconds(2));
      continue;
    }

    // Virtual time. A wait on another process's objects, or from a thread the
    // clock does not count, polls instead of going idle.
    if (external || !t_counted) {
      s.cv.wait_for(g, std::chrono::milliseconds(2));
      if (realTimeUp() && s.epoch == epoch) AdvanceToLocked(deadline);
      continue;
    }
    Waiter w{wakeAt, true};
    s.idle.push_back(&w);
    --s.running;
    MaybeAdvanceLocked();
    while (w.idle) {
      if (PollExtraUnlocked(g, extra, 20)) {
        // A datagram that came while idle wakes the wait at once.
        if (w.idle && extra->Ready()) {
          s.idle.remove(&w);
          w.idle = false;
          ++s.running;
          break;
        }
      } else {
        s.cv.wait_for(g, std::chrono::milliseconds(20));
      }
      if (!w.idle) break;
      // Somebody outside the layer kept the clock from moving for as long as
      // this wait may last: time it out. An object that another process has
      // opened meanwhile makes the wait poll instead.
      const bool timedOut = realTimeUp();
      if (timedOut || AnyExternal(objects, count)) {
        s.idle.remove(&w);
        w.idle = false;
        ++s.running;
        if (timedOut) AdvanceToLocked(deadline);
      }
    }
  }
}

void SetClockHold(const KObject* object, uint64_t quietMs) {
  std::lock_guard<std::mutex> g(S().lock);
  if (quietMs) S().holds[object] = quietMs;
  else S().holds.erase(object);
}

uint64_t SocketQuietMs() {
  std::string text = MachineSetting("SocketQuietMs", "100");
  char* end = nullptr;
  unsigned long long v = strtoull(text.c_str(), &end, 10);
  return end && end != text.c_str() ? v : 100;
}

void ClockSleep(DWORD ms) {
  if (ms == 0) {
    std::this_thread::yield();
    return;
  }
  WaitObjects(nullptr, 0, false, ms, nullptr);
}

}  // namespace plat
