// The machine clock and the wait primitive.
//
// Real time: waits block on a condition variable until their deadline.
// Virtual time (tests): one clock per machine, kept in <root>/clock, which
// every process of the machine maps. It moves only when every counted thread
// of every live process waits; it then jumps to the earliest deadline among
// them, so a three-minute watchdog runs in no wall time and always in the
// same order. Each process publishes in its place of the clock file how many
// of its counted threads run and its earliest deadline; a place whose process
// has ended is freed by whoever looks next. A thread that waits on a named
// object or another process, or blocks reading a pipe, counts as waiting and
// polls (a named object from the start of its wait, whether or not another
// process has opened the name yet: one may open it and change it at once);
// with more than one process (or such a wait) on the machine, the clock moves
// only once nothing has changed for a short grace period, so that a process
// that another has just woken is seen running before the clock jumps past it.
// The grace period is skipped when no such wake can be on its way: every
// other process has been unchanged for the grace period and has no waiter
// another process can end, and no process ended lately (a process sleeping
// while a second one polls on its own clock, or waits for the first to end).
// A process that has begun to end counts as running until it is gone, so
// that a wait on its end is not timed out by a jump while it stops its threads.
// Bytes this process wrote to another one (posts to its windows) that the
// other has not read yet count as a running thread of this process, so that
// nobody jumps past them while the reader waits to be scheduled.
// A waiter on another process's object that has turned signalled counts as
// running in its place until its thread has looked (so does a pipe read whose
// pipe another process wrote to or closed, until its thread has read), and a
// process whose waiters another process can end shows each look it makes at
// them (a blocked pipe read looks every millisecond): a jump
// of any process waits until every such process has looked twice since the
// machine last changed, so a thread left unscheduled on a loaded machine is
// not jumped past.
// The clock file names the file it was made as: a copy of it (a test's machine
// starts as a copy of its suite's) keeps the clock's mode and time, but none of
// the places, whose processes are not on the copy. A place of this process
// that it no longer keeps holds nothing either.
// A wait never lasts longer in wall time than its own time-out, so a thread
// blocked outside the layer (a socket) cannot hold the clock forever.
// Switching the clock (tests do so between cases) wakes every waiter, and a
// wait in progress keeps what is left of its time-out on the new clock.
#include "kobject.h"

#include <plat/machine.h>
#include <poll.h>
#include <fcntl.h>
#include <sys/file.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <list>
#include <map>
#include <atomic>
#include <fstream>
#include <string>
#include <vector>

#include <plat/machine.h>

namespace plat {

uint64_t ProcessStartTime(int pid);

namespace {

constexpr int kPlaces = 64;
constexpr uint64_t kGraceMs = 10;  // real time without change before a shared jump

// One process's place in the machine's clock file. pid 0: free; a negative
// pid: reserved by that process for a program it is starting.
struct Place {
  std::atomic<int32_t> pid;
  std::atomic<int32_t> running;
  std::atomic<uint64_t> deadline;  // earliest deadline of its waiters, 0 for none
  std::atomic<uint64_t> startTime;
  std::atomic<uint64_t> changedAt;  // real (monotonic) ms of its last change
  // Some waiter of it can be woken by another process: kWakeableObjects for
  // a wait on another process's objects, kWakeableOther for a message queue
  // or socket, or a blocked pipe read.
  std::atomic<int32_t> wakeable;
  // Counts the looks the process made at its waiters on other processes'
  // objects, each finding none signalled.
  std::atomic<uint32_t> looks;
};
constexpr int32_t kWakeableObjects = 1, kWakeableOther = 2;

// The clock file. All zero is a valid state: real time, no processes.
struct Shared {
  std::atomic<uint32_t> isVirtual;
  std::atomic<uint64_t> now;
  std::atomic<uint64_t> start;
  std::atomic<uint64_t> epoch;     // counts clock switches
  std::atomic<uint64_t> activity;  // counts changes of any place
  std::atomic<uint64_t> endedAt;   // real (monotonic) ms a process was last seen ended or killed
  Place places[kPlaces];
  // The file this clock was made as (device and inode); another one is a copy.
  std::atomic<uint64_t> homeDevice;
  std::atomic<uint64_t> homeInode;
  // Waits on the virtual clock that ended on their time-out in real time.
  std::atomic<uint64_t> realTimeEnds;
};
static_assert(std::atomic<uint64_t>::is_always_lock_free, "the clock file needs lock-free atomics");

struct Waiter {
  uint64_t deadline;
  bool idle;
  bool external;
  bool outside;  // waits with an extra (a message queue, a socket): another process may end it
  // What it waits on, for a look by another thread of the process.
  const KRef* objects = nullptr;
  DWORD count = 0;
  bool waitAll = false;
  ThreadKey me{};
  // An object of another process it waits on was seen signalled: it counts
  // as running until its thread looks.
  bool due = false;
};

// A counted thread blocked reading a pipe (SchedBlockedBegin).
struct BlockedRead {
  int fd = -1;
  // Seen readable: it counts as running until its thread reads.
  bool due = false;
};

struct Sched {
  std::mutex lock;
  std::condition_variable cv;
  int running = 1;  // the main thread
  int blocked = 0;  // counted threads blocked outside the scheduler (pipe reads)
  std::vector<BlockedRead*> reads;  // those pipe reads
  std::vector<int> written;         // sockets another process reads (SchedWatchWritten)
  std::list<Waiter*> idle;
  struct Hold {
    uint64_t quietMs;
    uint64_t number;
  };
  std::map<const KObject*, Hold> holds;  // objects a pending socket receive will signal
  uint64_t lastHold = 0;
  // A jump seen possible, waiting for the grace period to pass unchanged and
  // for the looks of the processes in pendingLooks (place, looks then).
  bool pending = false;
  uint64_t pendingActivity = 0;
  uint64_t pendingNext = 0;
  std::chrono::steady_clock::time_point pendingSince;
  std::vector<std::pair<int, uint32_t>> pendingLooks;
  std::vector<std::pair<int, uint32_t>> scanLooks;  // the present look's, kept for its capacity
};

Sched& S() {
  static Sched* s = new Sched;  // outlives static destructors of other files
  return *s;
}

thread_local bool t_counted = (syscall(SYS_gettid) == getpid());
thread_local bool t_abandoned = false;
thread_local BlockedRead t_read;

// ---- The clock file ------------------------------------------------------------

std::mutex g_mapLock;
std::atomic<Shared*> g_shared{nullptr};
std::atomic<Place*> g_place{nullptr};
std::atomic<uint64_t> g_mappedGeneration{~0ull};
std::atomic<int> g_localRunning{1};  // a copy of S().running readable without the lock
std::atomic<bool> g_ending{false};    // set once the process has begun to end
// Whether the place shows bytes of the watched sockets unread (written under S().lock).
std::atomic<bool> g_unreadPublished{false};

uint64_t RealNowMs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

Place* TakePlace(Shared* sh) {
  const int self = getpid();
  const uint64_t start = ProcessStartTime(self);
  // The place the starter reserved for this program, named by its index.
  if (const char* reserved = getenv(kClockPlaceVariable)) {
    int i = atoi(reserved);
    unsetenv(kClockPlaceVariable);
    if (i >= 0 && i < kPlaces) {
      Place& p = sh->places[i];
      int32_t v = p.pid.load();
      if ((v < 0 || v == self) && p.pid.compare_exchange_strong(v, self)) {
        p.startTime.store(start);
        p.changedAt.store(RealNowMs());
        return &p;
      }
    }
  }
  // A place this process took on an earlier visit to this machine is its own
  // again; another would stay behind it, never updated.
  for (Place& p : sh->places) {
    if (p.pid.load() == self && p.startTime.load() == start) {
      p.running.store(g_localRunning.load());
      p.deadline.store(0);
      p.wakeable.store(0);
      p.changedAt.store(RealNowMs());
      return &p;
    }
  }
  for (Place& p : sh->places) {
    int32_t expected = 0;
    if (p.pid.compare_exchange_strong(expected, self)) {
      p.startTime.store(start);
      p.running.store(g_localRunning.load());
      p.deadline.store(0);
      p.wakeable.store(0);
      p.changedAt.store(RealNowMs());
      return &p;
    }
  }
  return nullptr;
}

// A clock file copied from another machine's keeps that machine's places,
// whose processes are not on this one: they are cleared on the first look,
// under the file's lock so that no process takes a place before.
void ClaimClockFile(Shared* sh, const struct stat& st) {
  const uint64_t device = static_cast<uint64_t>(st.st_dev), inode = static_cast<uint64_t>(st.st_ino);
  if (sh->homeDevice.load() == device && sh->homeInode.load() == inode) return;
  for (Place& p : sh->places) {
    p.pid.store(0);
    p.running.store(0);
    p.deadline.store(0);
    p.wakeable.store(0);
    p.startTime.store(0);
  }
  sh->activity.fetch_add(1);
  sh->homeDevice.store(device);
  sh->homeInode.store(inode);
}

Shared* MapClockFile() {
  std::string path = MachineRoot() + "/clock";
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return nullptr;
  struct stat st;
  if (flock(fd, LOCK_EX) != 0 || fstat(fd, &st) != 0 ||
      (st.st_size < static_cast<off_t>(sizeof(Shared)) && ftruncate(fd, sizeof(Shared)) != 0)) {
    close(fd);
    return nullptr;
  }
  void* m = mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (m != MAP_FAILED) ClaimClockFile(static_cast<Shared*>(m), st);
  // Unlocked by name: the mapping keeps the open file, and with it a lock
  // that closing the descriptor alone would leave held.
  flock(fd, LOCK_UN);
  close(fd);
  return m == MAP_FAILED ? nullptr : static_cast<Shared*>(m);
}

// The machine's clock; a clock of this process alone when the file cannot be had.
Shared* Sh() {
  const uint64_t gen = MachineRootGeneration();
  if (g_mappedGeneration.load(std::memory_order_acquire) == gen) return g_shared.load(std::memory_order_acquire);
  std::lock_guard<std::mutex> g(g_mapLock);
  if (g_mappedGeneration.load() == gen) return g_shared.load();
  Shared* old = g_shared.load();
  Shared* sh = MapClockFile();
  if (!sh) sh = new Shared{};
  // The old machine's place is left to be freed when this process ends;
  // the new machine sees this process from now on.
  g_place.store(TakePlace(sh));
  g_shared.store(sh, std::memory_order_release);
  g_mappedGeneration.store(gen, std::memory_order_release);
  (void)old;  // kept mapped: a reader may still hold it
  return sh;
}

uint64_t NowOf(Shared* sh) { return sh->isVirtual.load() ? sh->now.load() : RealNowMs(); }

bool PlaceAlive(const Place& p) {
  const int32_t pid = p.pid.load();
  if (pid == 0) return false;
  const int who = pid < 0 ? -pid : pid;
  const uint64_t start = ProcessStartTime(who);
  if (start == 0) return false;
  const uint64_t known = p.startTime.load();
  return pid < 0 || known == 0 || known == start;
}

// Whether another process has yet to read some of what this one wrote on a
// watched socket (with S().lock held). The bytes count against the writer
// until their reader has taken them, or its end has closed.
bool AnyUnreadLocked() {
  for (int fd : S().written) {
    int queued = 0;
    if (ioctl(fd, SIOCOUTQ, &queued) == 0 && queued > 0) return true;
  }
  return false;
}

// Publishes this process's counts in its place (with S().lock held).
void PublishLocked() {
  Sched& s = S();
  g_localRunning.store(s.running);
  Shared* sh = Sh();
  Place* p = g_place.load();
  if (!p) return;
  const bool unread = sh->isVirtual.load() && AnyUnreadLocked();
  g_unreadPublished.store(unread);
  uint64_t next = UINT64_MAX;
  // A blocked pipe read is woken by another process, and looks as a waiter
  // on another process's objects does.
  int32_t wakeable = s.blocked > 0 ? kWakeableOther | kWakeableObjects : 0;
  int running = s.running + (unread ? 1 : 0);
  for (const BlockedRead* r : s.reads)
    if (r->due) ++running;
  for (Waiter* w : s.idle) {
    next = std::min(next, w->deadline);
    if (w->external) wakeable |= kWakeableObjects;
    if (w->outside) wakeable |= kWakeableOther;
    if (w->due) ++running;
  }
  p->running.store(g_ending.load() ? std::max(running, 1) : running);
  p->deadline.store(next == UINT64_MAX ? 0 : next);
  p->wakeable.store(wakeable);
  p->changedAt.store(RealNowMs());
  sh->activity.fetch_add(1);
}

// Wakes every idle waiter and counts it as running again, so that nobody
// moves the clock before the woken threads have looked at their objects.
void WakeAllIdleLocked() {
  Sched& s = S();
  for (Waiter* w : s.idle) {
    w->idle = false;
    ++s.running;
  }
  s.idle.clear();
  s.pending = false;
  PublishLocked();
  s.cv.notify_all();
}

// Moves the machine clock to `t` (never back) and wakes the waiters of this
// process that fell due.
void AdvanceToLocked(uint64_t t) {
  Sched& s = S();
  Shared* sh = Sh();
  uint64_t now = sh->now.load();
  while (t > now && !sh->now.compare_exchange_weak(now, t)) {
  }
  now = sh->now.load();
  bool woke = false;
  for (auto it = s.idle.begin(); it != s.idle.end();) {
    if ((*it)->deadline <= now) {
      (*it)->idle = false;
      ++s.running;
      it = s.idle.erase(it);
      woke = true;
    } else {
      ++it;
    }
  }
  if (woke) {
    s.pending = false;
    PublishLocked();
    s.cv.notify_all();
  }
}

// How long (real ms) a wait keeps the virtual clock before going idle.
uint64_t ClockHoldLocked(const KRef* objects, DWORD count, WaitExtra* extra) {
  uint64_t hold = extra ? extra->ClockHoldMs() : 0;
  for (DWORD i = 0; i < count; ++i) {
    auto it = S().holds.find(objects[i].get());
    if (it != S().holds.end()) hold = std::max(hold, it->second.quietMs);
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

bool AnySignaled(const KRef* objects, DWORD count, bool waitAll, ThreadKey me) {
  if (count == 0) return false;
  for (DWORD i = 0; i < count; ++i) {
    bool on = objects[i]->IsSignaled(me);
    if (on && !waitAll) return true;
    if (!on && waitAll) return false;
  }
  return waitAll;
}

// Moves the clock when every counted thread of the machine waits: at once
// when this process is alone on the machine and waits on nothing outside
// it, otherwise once the machine has stayed unchanged for the grace period.
void MaybeAdvanceLocked() {
  Sched& s = S();
  Shared* sh = Sh();
  if (!sh->isVirtual.load() || s.running > 0) return;
  // What this process wrote to another one and the other has not read yet
  // is on its way: it counts as running until read.
  if (!s.written.empty() || g_unreadPublished.load()) {
    const bool unread = AnyUnreadLocked();
    if (unread != g_unreadPublished.load()) PublishLocked();
    if (unread) {
      s.pending = false;
      return;
    }
  }
  Place* mine = g_place.load();
  uint64_t next = UINT64_MAX;
  bool shared = s.blocked > 0;
  for (Waiter* w : s.idle) {
    // A waiter on another process's objects polls them: one that has turned
    // signalled wakes when its thread next runs, which on a loaded machine
    // can be later than the grace period. Until then it counts as running.
    // It is published as running, so that no other process jumps either.
    if (w->due || (w->external && AnySignaled(w->objects, w->count, w->waitAll, w->me))) {
      if (!w->due) {
        w->due = true;
        PublishLocked();
      }
      s.pending = false;
      return;
    }
    next = std::min(next, w->deadline);
    shared = shared || w->external;
  }
  // Likewise a pipe read whose pipe holds data or has been closed.
  for (BlockedRead* r : s.reads) {
    pollfd p{r->fd, POLLIN, 0};
    if (r->due || poll(&p, 1, 0) > 0) {
      if (!r->due) {
        r->due = true;
        PublishLocked();
      }
      s.pending = false;
      return;
    }
  }
  // This look found nothing on its way from another process.
  if (mine) mine->looks.fetch_add(1);
  // The grace period is for a wake on its way from one process to another.
  // None can be when every other process has been unchanged for the grace
  // period already (nothing it did is still on its way here), none of its
  // waiters can be woken from outside (nothing this process did can be on
  // its way there), no process has ended or been killed within the grace
  // period (a wait on its end may not have seen it yet), and no thread of
  // this process reads a pipe (its writer may be this process).
  const uint64_t realNow = RealNowMs();
  auto quiet = [realNow](uint64_t at) { return realNow - std::min(realNow, at) >= kGraceMs; };
  bool settled = s.blocked == 0;
  // Polling waiters look every slice: the list is kept, not made anew.
  std::vector<std::pair<int, uint32_t>>& looks = s.scanLooks;
  looks.clear();
  const int self = getpid();
  for (int i = 0; i < kPlaces; ++i) {
    Place& p = sh->places[i];
    if (&p == mine || p.pid.load() == 0) continue;
    const int32_t running = p.running.load();
    const uint64_t deadline = p.deadline.load();
    const int32_t wakeable = p.wakeable.load();
    if (p.pid.load() == self || !PlaceAlive(p)) {
      // An ended process leaves the count.
      int32_t pid = p.pid.load();
      if (p.pid.compare_exchange_strong(pid, 0)) {
        p.running.store(0);
        p.deadline.store(0);
        sh->endedAt.store(realNow);
        sh->activity.fetch_add(1);
      }
      settled = false;
      continue;
    }
    shared = true;
    if (running > 0) {
      s.pending = false;
      return;
    }
    settled = settled && wakeable == 0 && quiet(p.changedAt.load());
    if (wakeable & kWakeableObjects) looks.emplace_back(i, p.looks.load());
    if (deadline == 0) continue;
    next = std::min(next, deadline);
  }
  if (next == UINT64_MAX) return;
  settled = settled && quiet(sh->endedAt.load());
  if (shared && !settled) {
    const uint64_t activity = sh->activity.load();
    const auto now = std::chrono::steady_clock::now();
    if (!s.pending || s.pendingActivity != activity || s.pendingNext != next) {
      s.pending = true;
      s.pendingActivity = activity;
      s.pendingNext = next;
      s.pendingSince = now;
      s.pendingLooks.swap(looks);
      return;
    }
    if (now - s.pendingSince < std::chrono::milliseconds(kGraceMs)) return;
    // A look already under way when the machine last changed may have read
    // an object before it turned signalled: two looks since then are whole.
    for (const auto& [place, before] : s.pendingLooks)
      if (sh->places[place].looks.load() - before < 2) return;
  }
  s.pending = false;
  AdvanceToLocked(next);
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

// Another process may be on the machine's clock: idle waiters then poll it.
bool MachineShared() {
  Shared* sh = Sh();
  Place* mine = g_place.load();
  for (Place& p : sh->places)
    if (&p != mine && p.pid.load() != 0) return true;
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

uint64_t ClockNowMs() { return NowOf(Sh()); }

bool ClockIsVirtual() { return Sh()->isVirtual.load() != 0; }

bool ClockMachineShared() { return MachineShared(); }

void SchedThreadStarted() {
  std::lock_guard<std::mutex> g(S().lock);
  ++S().running;
  PublishLocked();
}

// One counted thread less, with the lock held.
static void UncountThreadLocked() {
  --S().running;
  PublishLocked();
  MaybeAdvanceLocked();
}

void SchedThisThreadEndedLocked() {
  t_counted = false;
  UncountThreadLocked();
}

void SchedThreadEnded() {
  std::lock_guard<std::mutex> g(S().lock);
  UncountThreadLocked();
}

// Marks the calling thread as one the virtual clock waits for (or no longer
// does). Called on a thread that CreateThread started, after
// SchedThreadStarted counted it, and again at its end.
void SchedAdoptThread(bool counted) {
  std::lock_guard<std::mutex> g(S().lock);
  t_counted = counted;
}

uint64_t ClockVirtualStartMs() { return Sh()->start.load(); }

uint64_t ClockRealTimeEnds() { return Sh()->realTimeEnds.load(); }

void SetVirtualClock(bool on, uint64_t startMs) {
  std::lock_guard<std::mutex> g(S().lock);
  Shared* sh = Sh();
  sh->now.store(startMs);
  sh->start.store(startMs);
  sh->isVirtual.store(on ? 1 : 0);
  sh->epoch.fetch_add(1);
  // Idle waiters belong to the old clock: count them as running again so
  // that each re-reads its deadline on the new one.
  WakeAllIdleLocked();
}

void AdvanceVirtualClock(uint64_t ms) {
  std::lock_guard<std::mutex> g(S().lock);
  Shared* sh = Sh();
  if (sh->isVirtual.load()) AdvanceToLocked(sh->now.load() + ms);
}

int SchedReserveChild() {
  Shared* sh = Sh();
  for (int i = 0; i < kPlaces; ++i) {
    Place& p = sh->places[i];
    int32_t expected = 0;
    if (p.pid.compare_exchange_strong(expected, -getpid())) {
      p.startTime.store(0);
      p.running.store(1);  // its main thread, from before it runs
      p.deadline.store(0);
      p.wakeable.store(0);
      p.changedAt.store(RealNowMs());
      sh->activity.fetch_add(1);
      return i;
    }
  }
  return -1;
}

void SchedBindChild(int place, int pid) {
  if (place < 0 || place >= kPlaces) return;
  int32_t expected = -getpid();
  Sh()->places[place].pid.compare_exchange_strong(expected, pid);
}

void SchedReleaseChild(int place) {
  if (place < 0 || place >= kPlaces) return;
  Shared* sh = Sh();
  int32_t expected = -getpid();
  if (sh->places[place].pid.compare_exchange_strong(expected, 0)) {
    sh->places[place].running.store(0);
    sh->endedAt.store(RealNowMs());
    sh->activity.fetch_add(1);
  }
}

void ClockNoteProcessKilled() { Sh()->endedAt.store(RealNowMs()); }

void SchedProcessEnding() {
  std::lock_guard<std::mutex> g(S().lock);
  g_ending.store(true);
  PublishLocked();
}

void SchedBlockedBegin(int fd) {
  std::lock_guard<std::mutex> g(S().lock);
  if (!t_counted) return;
  Sched& s = S();
  ++s.blocked;
  --s.running;
  t_read = BlockedRead{fd, false};
  s.reads.push_back(&t_read);
  PublishLocked();
}

void SchedBlockedLook() {
  std::lock_guard<std::mutex> g(S().lock);
  if (t_counted) MaybeAdvanceLocked();
}

void SchedBlockedEnd() {
  std::lock_guard<std::mutex> g(S().lock);
  if (!t_counted) return;
  Sched& s = S();
  --s.blocked;
  ++s.running;
  s.reads.erase(std::remove(s.reads.begin(), s.reads.end(), &t_read), s.reads.end());
  s.pending = false;
  PublishLocked();
}

void SchedWatchWritten(int fd) {
  std::lock_guard<std::mutex> g(S().lock);
  S().written.push_back(fd);
}

void SchedUnwatchWritten(int fd) {
  std::lock_guard<std::mutex> g(S().lock);
  Sched& s = S();
  s.written.erase(std::remove(s.written.begin(), s.written.end(), fd), s.written.end());
}

void SchedWrote() {
  // A counted writer shows as running until it waits, which publishes what
  // is unread; one the clock does not count publishes it here.
  if (g_unreadPublished.load() || !ClockIsVirtual()) return;
  std::lock_guard<std::mutex> g(S().lock);
  if (!g_unreadPublished.load()) PublishLocked();
}

DWORD WaitObjects(const KRef* objects, DWORD count, bool waitAll, DWORD timeoutMs, WaitExtra* extra) {
  for (DWORD i = 0; i < count; ++i) {
    if (!objects[i] || !objects[i]->IsWaitable()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return kWaitFailed;
    }
  }

  Sched& s = S();
  Shared* sh = Sh();
  const ThreadKey me = CurrentThreadKey();
  std::unique_lock<std::mutex> g(s.lock);
  for (DWORD i = 0; i < count; ++i) objects[i]->WaitBegin(me);
  auto finish = [&](DWORD result) {
    for (DWORD i = 0; i < count; ++i) objects[i]->WaitEnd(me);
    return result;
  };
  uint64_t deadline = timeoutMs == INFINITE ? UINT64_MAX : NowOf(sh) + timeoutMs;
  uint64_t remaining = timeoutMs;
  uint64_t epoch = sh->epoch.load();
  const auto realStart = std::chrono::steady_clock::now();
  auto realTimeUp = [&] {
    return deadline != UINT64_MAX &&
           std::chrono::steady_clock::now() - realStart >= std::chrono::milliseconds(timeoutMs);
  };

  for (;;) {
    if (sh->epoch.load() != epoch) {
      // The clock was switched: what is left of the time-out runs on the new one.
      epoch = sh->epoch.load();
      if (deadline != UINT64_MAX) deadline = NowOf(sh) + remaining;
    }
    DWORD result;
    if (TryAcquireLocked(objects, count, waitAll, me, &result)) return finish(result);
    if (extra && extra->Ready()) return finish(kWaitObject0 + count);
    const uint64_t now = NowOf(sh);
    if (now >= deadline) return finish(kWaitTimeout);
    remaining = deadline - now;
    uint64_t wakeAt = deadline;
    if (extra) wakeAt = std::min(wakeAt, extra->NextDeadline());
    if (wakeAt <= now) continue;  // a timer fell due: re-check at once
    const bool external = AnyExternal(objects, count);

    if (!sh->isVirtual.load()) {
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

    // Virtual time. A thread the clock does not count polls.
    if (!t_counted) {
      s.cv.wait_for(g, std::chrono::milliseconds(2));
      if (realTimeUp() && sh->epoch.load() == epoch) {
        sh->realTimeEnds.fetch_add(1);
        AdvanceToLocked(deadline);
      }
      continue;
    }
    Waiter w{wakeAt, true, external, extra != nullptr, objects, count, waitAll, me};
    s.idle.push_back(&w);
    --s.running;
    PublishLocked();
    MaybeAdvanceLocked();
    while (w.idle) {
      // Alone on the machine, only a notification, a datagram or this
      // process's own jump ends the wait; otherwise the machine's clock and
      // objects are polled.
      const bool poll = w.external || s.blocked > 0 || MachineShared();
      const uint64_t slice = poll ? 1 : 20;
      if (!PollExtraUnlocked(g, extra, slice)) s.cv.wait_for(g, std::chrono::milliseconds(slice));
      if (!w.idle) break;
      const bool timedOut = realTimeUp();
      const bool moved = sh->epoch.load() != epoch || sh->now.load() >= w.deadline;
      // A waiter published as due looks again at once, whether or not its
      // object is still signalled, so that it counts as running no longer.
      const bool ready =
          w.due || (w.external && AnySignaled(objects, count, waitAll, me)) || (extra && extra->Ready());
      if (timedOut || moved || ready) {
        // Somebody outside the layer kept the clock from moving for as long
        // as this wait may last, the clock moved elsewhere, or an object of
        // another process turned signalled: look again.
        s.idle.remove(&w);
        w.idle = false;
        ++s.running;
        s.pending = false;
        PublishLocked();
        if (timedOut) {
          sh->realTimeEnds.fetch_add(1);
          AdvanceToLocked(deadline);
        }
        break;
      }
      MaybeAdvanceLocked();
    }
  }
}

uint64_t SetClockHold(const KObject* object, uint64_t quietMs) {
  std::lock_guard<std::mutex> g(S().lock);
  const uint64_t number = ++S().lastHold;
  S().holds[object] = {quietMs, number};
  return number;
}

void EndClockHold(const KObject* object, uint64_t hold) {
  std::lock_guard<std::mutex> g(S().lock);
  auto it = S().holds.find(object);
  if (it != S().holds.end() && it->second.number == hold) S().holds.erase(it);
}

uint64_t MachineSettingMs(const char* key, uint64_t fallback) {
  const std::string text = MachineSetting(key, "");
  char* end = nullptr;
  const unsigned long long v = strtoull(text.c_str(), &end, 10);
  return end != text.c_str() ? v : fallback;
}

uint64_t SocketQuietMs() { return MachineSettingMs("SocketQuietMs", 100); }

void ClockSleep(DWORD ms) {
  if (ms == 0) {
    std::this_thread::yield();
    return;
  }
  WaitObjects(nullptr, 0, false, ms, nullptr);
}

}  // namespace plat
