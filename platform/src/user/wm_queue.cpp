// Message queues, one per thread: posted messages, messages sent from other
// threads, WM_QUIT, generated WM_PAINT and WM_TIMER, and the waits of
// GetMessage and MsgWaitForMultipleObjects on the machine clock.
//
// Queue state is guarded by the scheduler lock, so that the wait primitive
// can test a queue for readiness; the window lock may be taken before the
// scheduler lock, never after it.
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <unordered_map>
#include <unordered_set>

#include "wm_window.h"

namespace plat::wm {

// An entry made by PostAction leaves `msg` zeroed, so its window is null and its message number
// reads as 0. Code that scans the queue must look at `action` first if that matters.
struct Posted {
  MSG msg{};
  std::function<void()> action;  // internal work run by the loop instead of a message
};

// Shared by the sender and the receiving queue, so a sender that stops waiting can drop its
// reference while the message stays queued. After it is queued, `result`, `done` and `senderWake`
// change only under the scheduler lock.
struct Sent {
  HWND hwnd = nullptr;
  UINT msg = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  std::function<LRESULT()> action;  // internal work run instead of a message
  LRESULT result = 0;
  bool done = false;
  bool noReply = false;
  int senderWake = -1;  // the sender's eventfd while it waits on a descriptor: written when done
};
using SentRef = std::shared_ptr<Sent>;

struct Timer {
  HWND hwnd = nullptr;
  UINT_PTR id = 0;
  UINT period = 0;
  // Absolute time on the ClockNowMs scale, not a remaining delay.
  uint64_t due = 0;
  TIMERPROC proc = nullptr;
};

struct QueueState {
  ThreadKey thread = 0;
  bool alive = true;
  std::deque<Posted> posted;
  std::deque<SentRef> sent;
  // A flag and not an entry in `posted`, so WM_QUIT comes out only once no posted message matches.
  // A second PostQuitMessage before that just replaces the exit code.
  bool quit = false;
  int quitCode = 0;
  std::vector<Timer> timers;
  // Set by SetTimer to end a wait whose timeout was computed from the old timers. Each wait clears
  // it under the same lock hold in which it computes its new timeout.
  bool timersChanged = false;
  // Next id for a timer without a window; SetTimer hands it out and counts up.
  UINT_PTR nextThreadTimer = 0x7FF0;
  // Adjusted by PaintStateChanged and used only as a hint that painting is due. Which window to
  // paint is found by FindWindowToPaint.
  int paintCount = 0;
  HWND focus = nullptr;
  HWND active = nullptr;
  HWND capture = nullptr;
  // While the thread waits on a descriptor (an answer from another process):
  // an eventfd written when a message is sent to it, which ends that wait.
  int sendWakeFd = -1;
};

namespace {

// Allocated once and never freed, so the map still exists for thread-local destructors that run
// late in shutdown. Access needs the scheduler lock.
std::unordered_map<ThreadKey, std::shared_ptr<QueueState>>& Queues() {
  static auto* m = new std::unordered_map<ThreadKey, std::shared_ptr<QueueState>>;
  return *m;
}

// The calling thread's eventfd, which ends its waits on a descriptor early
// (a message sent to it, a message it sent done).
int ThreadWakeFd() {
  struct WakeFd {
    // Non-blocking, because WaitServingSends reads it on every pass, and usually there is nothing
    // to read.
    int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    ~WakeFd() {
      if (fd >= 0) close(fd);
    }
  };
  thread_local WakeFd wake;
  return wake.fd;
}

// Several writes before the next read add up in the counter and are cleared by one read, so they
// count as a single wake. A negative descriptor means that nobody is waiting on one.
void WakeLocked(int fd) {
  if (fd < 0) return;
  const uint64_t one = 1;
  ssize_t n = write(fd, &one, sizeof one);
  (void)n;  // a counter already set stays set: the wake is not lost
}

// Ends the calling thread's queue when the thread ends: pending senders are
// released with a result of 0 instead of waiting for ever.
struct QueueReaper {
  // Stays 0 until QueueOf creates a queue for this thread, so threads without a queue skip the
  // cleanup.
  ThreadKey key = 0;
  ~QueueReaper() {
    if (!key) return;
    std::lock_guard<std::mutex> g(SchedLock());
    auto it = Queues().find(key);
    if (it == Queues().end()) return;
    // Other threads may still hold a reference they got from QueueOf before the erase. They test
    // `alive` again under the lock before they push, so nothing is added to a queue that no one
    // will read.
    it->second->alive = false;
    for (auto& s : it->second->sent) {
      s->done = true;
      WakeLocked(s->senderWake);
    }
    it->second->sent.clear();
    Queues().erase(it);
    NotifyLocked();
  }
};
thread_local QueueReaper t_reaper;
// A depth and not a flag: a window procedure serving a sent message can wait and serve further
// ones inside it.
thread_local int t_inSend = 0;
// The sent message whose procedure is running on this thread, which is the one ReplyMessage
// answers. It is null while an action runs.
thread_local SentRef t_currentSent;
thread_local DWORD t_lastTime = 0;
thread_local POINT t_lastPos{};

// Has three window modes: any window, only messages without a window, or only the handles in
// `windows`. `anyWindow` is tested first, so MakeFilter must clear it for the other two to take
// effect.
struct Filter {
  bool anyWindow = true;
  bool threadOnly = false;
  std::unordered_set<HWND> windows;
  UINT min = 0, max = 0;
  // A range of 0 to 0 means no limit. With 0x100 to 0x108, message 0x102 passes and 0x200 does
  // not.
  bool InRange(UINT m) const { return (min == 0 && max == 0) || (m >= min && m <= max); }
  bool Window(HWND h) const {
    if (anyWindow) return true;
    if (threadOnly) return h == nullptr;
    return windows.count(h) != 0;
  }
  bool Matches(const MSG& m) const { return Window(m.hwnd) && InRange(m.message); }
};

// The handle goes in before the lookup, so messages still queued for a window that is already gone
// match a filter on it. The child list is copied under the window lock and walked without it, so
// the lock is not held across the recursion.
void CollectTree(HWND h, std::unordered_set<HWND>& out) {
  out.insert(h);
  WindowRef w = Get(h);
  if (!w) return;
  std::vector<HWND> kids;
  {
    WmGuard g(WmLock());
    kids = w->children;
  }
  for (HWND k : kids) CollectTree(k, out);
}

Filter MakeFilter(HWND hwnd, UINT min, UINT max) {
  Filter f;
  f.min = min;
  f.max = max;
  // The handle value -1 asks for messages posted to the thread itself, those with a null window.
  if (hwnd == reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1))) {
    f.anyWindow = false;
    f.threadOnly = true;
  } else if (hwnd) {
    f.anyWindow = false;
    CollectTree(hwnd, f.windows);
  }
  return f;
}

// Actions match whatever the filter says, since a removing Fetch runs them regardless of window
// and range.
bool AnyPostedMatchingLocked(const QueueState& q, const Filter& f) {
  for (const Posted& p : q.posted)
    if (p.action || f.Matches(p.msg)) return true;
  return false;
}

// Borrows the queue and the filter, so both must outlive the wait. `Ready` reads queue state and
// relies on the scheduler lock being held. `quit` ignores the filter, just as Fetch does.
struct QueueWait : WaitExtra {
  QueueState* q;
  const Filter* f;
  bool paintCounts;
  bool Ready() override {
    return !q->sent.empty() || q->timersChanged || q->quit || (paintCounts && q->paintCount > 0) ||
           AnyPostedMatchingLocked(*q, *f);
  }
};

// Returns UINT64_MAX when no timer matches, which callers take as "no limit". A null filter counts
// every timer.
uint64_t EarliestTimerLocked(const QueueState& q, const Filter* f) {
  uint64_t t = UINT64_MAX;
  for (const Timer& tm : q.timers)
    if (!f || f->Window(tm.hwnd)) t = std::min(t, tm.due);
  return t;
}

MSG MakeMsg(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  MSG m{};
  m.hwnd = hwnd;
  m.message = msg;
  m.wParam = wParam;
  m.lParam = lParam;
  // The 64-bit clock is cut to 32 bits, so message times wrap to 0 after about 49.7 days.
  m.time = static_cast<DWORD>(ClockNowMs());
  m.pt = CursorPos();
  return m;
}

// Messages whose parameters point into the sender's memory cannot be posted.
bool IsSyncOnly(UINT msg) {
  switch (msg) {
    case WM_CREATE:
    case WM_NCCREATE:
    case WM_SETTEXT:
    case WM_GETTEXT:
    case WM_GETMINMAXINFO:
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
    case WM_DELETEITEM:
    case WM_COMPAREITEM:
    case WM_WINDOWPOSCHANGING:
    case WM_WINDOWPOSCHANGED:
    case 0x004A:  // WM_COPYDATA
    case WM_NCCALCSIZE:
    case WM_STYLECHANGING:
    case WM_STYLECHANGED:
    case CB_ADDSTRING:
    case CB_INSERTSTRING:
    case CB_FINDSTRING:
    case CB_FINDSTRINGEXACT:
    case CB_SELECTSTRING:
    case CB_GETLBTEXT:
    case LB_ADDSTRING:
    case LB_INSERTSTRING:
    case LB_FINDSTRING:
    case LB_FINDSTRINGEXACT:
    case LB_SELECTSTRING:
    case LB_GETTEXT:
    case EM_REPLACESEL:
    case EM_GETLINE:
      return true;
    default: return false;
  }
}

// Hands `s` to another thread of this process and, unless it wants no reply,
// waits for its result, serving messages sent to this thread meanwhile. A
// `caller` descriptor that turns readable (the connection of another process's
// caller, closed when it gave up or ended) ends the wait early: the message
// stays queued and is still carried out.
LRESULT SendToThread(ThreadKey thread, const SentRef& s, DWORD timeoutMs, bool* timedOut, int caller = -1) {
  // A thread that has no queue is not given one here; the send then returns 0 at once.
  auto target = QueueOf(thread, false);
  if (!target) return 0;
  {
    std::lock_guard<std::mutex> g(SchedLock());
    if (!target->alive) return 0;
    // Set before the message becomes visible in the queue, so the receiver finds the descriptor
    // however soon it finishes.
    if (caller >= 0) s->senderWake = ThreadWakeFd();
    target->sent.push_back(s);
    // The target may be polling a descriptor or waiting for a notification, so both kinds of wait
    // are woken.
    WakeLocked(target->sendWakeFd);
    NotifyLocked();
  }
  if (s->noReply) return 0;
  // A true result can also mean that `caller` became readable, so it does not prove that there is
  // an answer. `done` is therefore read again under the lock below.
  const bool answered = WaitServingSends([&s] { return s->done; }, caller, 0, timeoutMs);
  std::lock_guard<std::mutex> g(SchedLock());
  s->senderWake = -1;  // a message still queued wakes nobody when it is done
  // An answer that arrived between the end of the wait and this lock still counts, even after a
  // timeout.
  if (s->done) return s->result;
  if (!answered && timedOut) *timedOut = true;
  return 0;
}

// Sends a message to a window of another thread of this process.
LRESULT SendAcrossThreads(const WindowRef& w, UINT msg, WPARAM wParam, LPARAM lParam, DWORD timeoutMs,
                          bool* timedOut, bool noReply, int caller = -1) {
  auto s = std::make_shared<Sent>();
  s->hwnd = w->hwnd;
  s->msg = msg;
  s->wParam = wParam;
  s->lParam = lParam;
  s->noReply = noReply;
  return SendToThread(w->thread, s, timeoutMs, timedOut, caller);
}

// Finds the next message for GetMessage / PeekMessage. Returns false when
// there is none (and `wait` is false).
bool Fetch(MSG* out, HWND hwnd, UINT min, UINT max, UINT flags, bool wait) {
  // The order of the steps below sets the priority: sent messages, posted messages and actions,
  // WM_QUIT, WM_PAINT, then WM_TIMER. A lower kind is looked at only when nothing higher matched
  // in the same pass.
  auto q = MyQueue();
  const bool remove = (flags & PM_REMOVE) != 0;
  for (;;) {
    // Runs on every pass and before the filter is applied, so even a PeekMessage that finds
    // nothing serves messages sent from other threads.
    ProcessIncomingSends();
    // Rebuilt on each pass, because the sends and actions just run may have created or destroyed
    // child windows.
    Filter f = MakeFilter(hwnd, min, max);
    std::function<void()> action;
    bool found = false;
    bool quitting = false;
    int quitCode = 0;
    {
      std::lock_guard<std::mutex> g(SchedLock());
      for (auto it = q->posted.begin(); it != q->posted.end(); ++it) {
        if (it->action) {
          // A peek that does not remove must not run an action either, so it steps over it and
          // looks for a real message behind it.
          if (!remove) continue;
          // Taken out under the lock but run after it is released, since the action may itself
          // post or send, which takes the same lock. One action runs per pass, and then the search
          // starts again from the front.
          action = std::move(it->action);
          q->posted.erase(it);
          break;
        }
        if (f.Matches(it->msg)) {
          *out = it->msg;
          if (remove) q->posted.erase(it);
          found = true;
          break;
        }
      }
      // Neither the window nor the range filter applies to WM_QUIT, so a loop that filters its
      // messages can still be ended.
      if (!found && !action && q->quit) {
        quitCode = q->quitCode;
        // A peek without PM_REMOVE leaves the flag set, and the next call reports WM_QUIT again.
        if (remove) q->quit = false;
        quitting = true;
      }
    }
    if (quitting) {
      *out = MakeMsg(nullptr, WM_QUIT, static_cast<WPARAM>(quitCode), 0);
      found = true;
    }
    if (action) {
      action();
      continue;
    }
    if (found) {
      t_lastTime = out->time;
      t_lastPos = out->pt;
      return true;
    }
    // Nothing is taken off a queue here: WM_PAINT is generated again on later calls for as long as
    // FindWindowToPaint names a window, whether or not PM_REMOVE is set.
    if (f.InRange(WM_PAINT)) {
      HWND p = FindWindowToPaint(q->thread);
      if (p && f.Window(p)) {
        *out = MakeMsg(p, WM_PAINT, 0, 0);
        return true;
      }
    }
    if (f.InRange(WM_TIMER)) {
      uint64_t now = ClockNowMs();
      std::lock_guard<std::mutex> g(SchedLock());
      Timer* best = nullptr;
      // Picks the matching timer that has been due longest. On equal times the one set first wins.
      for (Timer& t : q->timers)
        if (t.due <= now && f.Window(t.hwnd) && (!best || t.due < best->due)) best = &t;
      if (best) {
        MSG m{};
        m.hwnd = best->hwnd;
        m.message = WM_TIMER;
        m.wParam = best->id;
        m.lParam = reinterpret_cast<LPARAM>(best->proc);
        m.time = static_cast<DWORD>(now);
        *out = m;
        // The next tick counts from now and not from the missed due time, so late ticks merge into
        // one. With a period of 100, a timer due at 1000 and fetched at 1350 is next due at 1450.
        if (remove) best->due = now + best->period;
        return true;
      }
    }
    if (!wait) return false;
    // Nothing there: wait for a message, a sent message or the next timer.
    QueueWait extra;
    extra.q = q.get();
    extra.f = &f;
    // `paintCount` does not tell which window needs painting. With a window filter, a pending
    // paint elsewhere would end every wait at once and make this loop spin.
    extra.paintCounts = hwnd == nullptr && f.InRange(WM_PAINT);
    DWORD timeout = INFINITE;
    {
      uint64_t now = ClockNowMs();
      std::lock_guard<std::mutex> g(SchedLock());
      // Cleared in the same lock hold that reads the timers. A SetTimer that comes later sets it
      // again, and `Ready` then ends the wait.
      q->timersChanged = false;
      uint64_t due = f.InRange(WM_TIMER) ? EarliestTimerLocked(*q, &f) : UINT64_MAX;
      // The cap keeps a distant due time from being cut short by the cast or read as INFINITE. A
      // timer due at 1500 when it is 1200 gives a wait of 300.
      if (due != UINT64_MAX) timeout = due <= now ? 0 : static_cast<DWORD>(std::min<uint64_t>(due - now, 0x7FFFFFFF));
    }
    // A zero timeout means a timer fell due since the check above, so the next pass fetches it
    // without waiting.
    if (timeout != 0) WaitObjects(nullptr, 0, false, timeout, &extra);
  }
}

std::deque<WCHAR>& PacketChars() {
  static auto* d = new std::deque<WCHAR>;
  return *d;
}
std::mutex& PacketLock() {
  static auto* m = new std::mutex;
  return *m;
}

}  // namespace

std::shared_ptr<QueueState> QueueOf(ThreadKey thread, bool create) {
  std::lock_guard<std::mutex> g(SchedLock());
  auto it = Queues().find(thread);
  if (it != Queues().end()) return it->second;
  // Only the owning thread may create its queue, because `t_reaper`, which removes it at thread
  // end, belongs to the calling thread.
  if (!create || thread != CurrentThreadKey()) return nullptr;
  auto q = std::make_shared<QueueState>();
  q->thread = thread;
  Queues()[thread] = q;
  t_reaper.key = thread;
  return q;
}

std::shared_ptr<QueueState> MyQueue() { return QueueOf(CurrentThreadKey(), true); }

bool PostToThread(ThreadKey thread, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Posting to the calling thread creates its queue if needed; another thread must already have
  // one, or the post fails.
  auto q = QueueOf(thread, thread == CurrentThreadKey());
  if (!q) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return false;
  }
  Posted p;
  p.msg = MakeMsg(hwnd, msg, wParam, lParam);
  std::lock_guard<std::mutex> g(SchedLock());
  // The lookup and the push are separate lock holds, so the thread may have ended in between.
  if (!q->alive) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return false;
  }
  q->posted.push_back(std::move(p));
  NotifyLocked();
  return true;
}

// Queues work that the target runs when it next fetches with removal, in order with its posted
// messages. Returns false, without setting the last error, when the thread has no live queue.
bool PostAction(ThreadKey thread, std::function<void()> action) {
  auto q = QueueOf(thread, thread == CurrentThreadKey());
  if (!q) return false;
  Posted p;
  p.action = std::move(action);
  std::lock_guard<std::mutex> g(SchedLock());
  if (!q->alive) return false;
  q->posted.push_back(std::move(p));
  NotifyLocked();
  return true;
}

// Blocks with no time limit until the target has run the action, or until `caller` turns readable.
// The result is 0 if the thread has no queue or ends first.
LRESULT SendAction(ThreadKey thread, std::function<LRESULT()> action, int caller) {
  auto s = std::make_shared<Sent>();
  s->action = std::move(action);
  return SendToThread(thread, s, INFINITE, nullptr, caller);
}

LRESULT SendForCaller(const WindowRef& w, UINT msg, WPARAM wParam, LPARAM lParam, int caller) {
  return SendAcrossThreads(w, msg, wParam, lParam, INFINITE, nullptr, false, caller);
}

// Returns true when `ready` holds or `fd` is readable, and false only on timeout. `ready` is
// called with the scheduler lock held, so it must not take that lock.
bool WaitServingSends(const std::function<bool()>& ready, int fd, uint64_t holdMs, DWORD timeoutMs) {
  auto mine = MyQueue();
  // A wait on a descriptor polls it instead of waiting for a notification: a
  // message sent to this thread meanwhile is told by the thread's eventfd.
  const int wake = fd >= 0 ? ThreadWakeFd() : -1;
  // Waits can nest, since a message served here may start another one. The previous descriptor is
  // saved and put back, so the outer wait can still be woken after the inner one ends.
  struct Watch {
    QueueState* q;
    int previous;
    Watch(QueueState* queue, int fd, int wake) : q(queue) {
      std::lock_guard<std::mutex> g(SchedLock());
      previous = q->sendWakeFd;
      if (fd >= 0) q->sendWakeFd = wake;
    }
    ~Watch() {
      std::lock_guard<std::mutex> g(SchedLock());
      q->sendWakeFd = previous;
    }
  } watch(mine.get(), fd, wake);
  struct SendWait : WaitExtra {
    const std::function<bool()>* ready = nullptr;
    QueueState* q = nullptr;
    int fd = -1;
    int wake = -1;
    uint64_t hold = 0;
    bool Readable() const {
      pollfd p{fd, POLLIN, 0};
      // Polls without blocking. A hang-up or an error also gives a positive count, so a closed
      // connection ends the wait just as incoming data does.
      return fd >= 0 && poll(&p, 1, 0) > 0;
    }
    // A newly sent message ends the wait too, though not the loop: the next pass serves it and
    // waits again.
    bool Ready() override { return (*ready)() || !q->sent.empty() || Readable(); }
    int PollFds(int* fds) override {
      if (fd < 0) return 0;
      fds[0] = fd;
      fds[1] = wake;
      return wake >= 0 ? 2 : 1;
    }
    uint64_t ClockHoldMs() override { return hold; }
  } extra;
  extra.ready = &ready;
  extra.q = mine.get();
  extra.fd = fd;
  extra.wake = wake;
  extra.hold = holdMs;
  const uint64_t start = ClockNowMs();
  for (;;) {
    // The counter is emptied before the queue is checked. A message sent after this read raises it
    // again and ends the next wait; emptying it after the check could swallow that wake.
    if (wake >= 0) {
      uint64_t count;
      ssize_t n = read(wake, &count, sizeof count);
      (void)n;  // nothing to read: nothing happened
    }
    ProcessIncomingSends();
    {
      std::lock_guard<std::mutex> g(SchedLock());
      if (ready()) return true;
    }
    if (extra.Readable()) return true;
    DWORD wait = INFINITE;
    if (timeoutMs != INFINITE) {
      uint64_t now = ClockNowMs();
      // Tested after `ready`, so an answer that is there at the deadline still wins. With a limit
      // of 500, a start at 1000 and a time of 1200, the next wait is 300.
      if (now - start >= timeoutMs) return false;
      wait = static_cast<DWORD>(timeoutMs - (now - start));
    }
    WaitObjects(nullptr, 0, false, wait, &extra);
  }
}

// Actions stay queued, because they belong to the thread and not to a window.
void PurgeWindowMessages(ThreadKey thread, HWND hwnd) {
  auto q = QueueOf(thread, false);
  if (!q) return;
  std::lock_guard<std::mutex> g(SchedLock());
  q->posted.erase(std::remove_if(q->posted.begin(), q->posted.end(),
                                 [&](const Posted& p) { return !p.action && p.msg.hwnd == hwnd; }),
                  q->posted.end());
}

void KillWindowTimers(ThreadKey thread, HWND hwnd) {
  auto q = QueueOf(thread, false);
  if (!q) return;
  std::lock_guard<std::mutex> g(SchedLock());
  q->timers.erase(std::remove_if(q->timers.begin(), q->timers.end(), [&](const Timer& t) { return t.hwnd == hwnd; }),
                  q->timers.end());
}

void PaintStateChanged(ThreadKey thread, int delta) {
  auto q = QueueOf(thread, false);
  if (!q) return;
  std::lock_guard<std::mutex> g(SchedLock());
  // Held at 0 or above, so a surplus decrease cannot hide a later paint. A decrease cannot make a
  // wait ready, so only an increase notifies.
  q->paintCount = std::max(0, q->paintCount + delta);
  if (delta > 0) NotifyLocked();
}

// Reading the state of a thread that has no queue gives null and does not create one; the two
// functions below do the same.
HWND ThreadFocus(ThreadKey thread) {
  auto q = QueueOf(thread, false);
  if (!q) return nullptr;
  std::lock_guard<std::mutex> g(SchedLock());
  return q->focus;
}
HWND ThreadActive(ThreadKey thread) {
  auto q = QueueOf(thread, false);
  if (!q) return nullptr;
  std::lock_guard<std::mutex> g(SchedLock());
  return q->active;
}
HWND ThreadCapture(ThreadKey thread) {
  auto q = QueueOf(thread, false);
  if (!q) return nullptr;
  std::lock_guard<std::mutex> g(SchedLock());
  return q->capture;
}
// The calling thread gets a queue if it has none. For another thread without one the value is
// dropped silently, as in the two setters below.
void SetThreadFocusValue(ThreadKey thread, HWND hwnd) {
  auto q = QueueOf(thread, thread == CurrentThreadKey());
  if (!q) return;
  std::lock_guard<std::mutex> g(SchedLock());
  q->focus = hwnd;
}
void SetThreadActiveValue(ThreadKey thread, HWND hwnd) {
  auto q = QueueOf(thread, thread == CurrentThreadKey());
  if (!q) return;
  std::lock_guard<std::mutex> g(SchedLock());
  q->active = hwnd;
}
void SetThreadCaptureValue(ThreadKey thread, HWND hwnd) {
  auto q = QueueOf(thread, thread == CurrentThreadKey());
  if (!q) return;
  std::lock_guard<std::mutex> g(SchedLock());
  q->capture = hwnd;
}

// Returns whether at least one message was served. Each one leaves the queue before it runs, so a
// nested call from its handler goes on with the next and never repeats it.
bool ProcessIncomingSends() {
  auto q = MyQueue();
  bool any = false;
  for (;;) {
    SentRef s;
    {
      std::lock_guard<std::mutex> g(SchedLock());
      if (q->sent.empty()) return any;
      s = q->sent.front();
      q->sent.pop_front();
    }
    any = true;
    // Stays 0 if the window is gone by now; the sender is released all the same.
    LRESULT r = 0;
    if (s->action) {
      SentRef prev = t_currentSent;  // ReplyMessage in the action answers no message
      t_currentSent = nullptr;
      r = s->action();
      t_currentSent = prev;
    } else if (WindowRef w = Get(s->hwnd)) {
      ++t_inSend;
      // Kept and put back because the procedure may serve another sent message, and a ReplyMessage
      // after that must again answer this one.
      SentRef prev = t_currentSent;
      t_currentSent = s;
      r = CallProc(w, s->msg, s->wParam, s->lParam);
      t_currentSent = prev;
      --t_inSend;
    }
    std::lock_guard<std::mutex> g(SchedLock());
    // ReplyMessage may have answered already. Its result then stands, and the procedure's return
    // value is dropped.
    if (!s->done) {
      s->result = r;
      s->done = true;
      WakeLocked(s->senderWake);
    }
    NotifyLocked();
  }
}

bool HasPendingMessages() {
  auto q = MyQueue();
  {
    std::lock_guard<std::mutex> g(SchedLock());
    if (!q->posted.empty() || !q->sent.empty() || q->quit) return true;
  }
  // Called between the two lock holds: it deals with windows, and the window lock must not be
  // taken after the scheduler lock.
  if (FindWindowToPaint(q->thread)) return true;
  uint64_t now = ClockNowMs();
  std::lock_guard<std::mutex> g(SchedLock());
  // Without timers the earliest time is UINT64_MAX, so the comparison is false.
  return EarliestTimerLocked(*q, nullptr) <= now;
}

// Does not tell why it returned: a message, a changed timer, a timer due or the timeout. The
// caller has to look at the queue again. The default filter matches every window and message.
void WaitForMessage(DWORD timeoutMs) {
  auto q = MyQueue();
  Filter f;
  QueueWait extra;
  extra.q = q.get();
  extra.f = &f;
  extra.paintCounts = true;
  DWORD timeout = timeoutMs;
  {
    uint64_t now = ClockNowMs();
    std::lock_guard<std::mutex> g(SchedLock());
    q->timersChanged = false;
    uint64_t due = EarliestTimerLocked(*q, nullptr);
    if (due != UINT64_MAX) {
      DWORD t = due <= now ? 0 : static_cast<DWORD>(std::min<uint64_t>(due - now, 0x7FFFFFFF));
      // The shorter limit wins: with 5000 allowed and a timer due in 200, the wait is 200.
      timeout = timeout == INFINITE ? t : std::min(timeout, t);
    }
  }
  if (timeout != 0) WaitObjects(nullptr, 0, false, timeout, &extra);
}

// A window of the calling thread has its procedure called directly, ahead of anything queued. One
// of another thread goes through that thread's queue, and a handle unknown here is tried as a
// window of another process.
LRESULT Send(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  WindowRef w = Get(hwnd);
  if (!w) {
    RemoteWindow r;
    LRESULT v = 0;
    if (hwnd && RemoteLookup(hwnd, &r)) RemoteSend(hwnd, msg, wParam, lParam, INFINITE, &v);
    else SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return v;
  }
  if (IsOwnThread(w)) return CallProc(w, msg, wParam, lParam);
  return SendAcrossThreads(w, msg, wParam, lParam, INFINITE, nullptr, false);
}

// Called from the test driver's packet keys.
void PushPacketChar(WCHAR ch) {
  // One list serves the whole process. TranslateMessage takes one character from the front for
  // each VK_PACKET key-down, so characters must be pushed in the order of their keys.
  std::lock_guard<std::mutex> g(PacketLock());
  PacketChars().push_back(ch);
}

}  // namespace plat::wm

using namespace plat::wm;

extern "C" {

LRESULT WINAPI SendMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (hwnd == HWND_BROADCAST) {
    // Windows are served one after another, each send finishing before the next starts. The single
    // results are dropped.
    for (HWND h : TopLevelWindows()) SendMessageW(h, msg, wParam, lParam);
    return 0;
  }
  return Send(hwnd, msg, wParam, lParam);
}

LRESULT WINAPI SendMessageTimeoutW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT, UINT timeout,
                                   PDWORD_PTR result) {
  WindowRef w = Get(hwnd);
  if (!w) {
    RemoteWindow r;
    if (hwnd && RemoteLookup(hwnd, &r)) {
      LRESULT v = 0;
      if (!RemoteSend(hwnd, msg, wParam, lParam, timeout, &v)) return 0;
      if (result) *result = static_cast<DWORD_PTR>(v);
      return 1;
    }
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  LRESULT v;
  // On the calling thread the procedure runs directly, so the timeout plays no part.
  if (IsOwnThread(w)) {
    v = CallProc(w, msg, wParam, lParam);
  } else {
    bool timedOut = false;
    // On a timeout the message stays in the target's queue and may still be handled later, after
    // this call has reported failure.
    v = SendAcrossThreads(w, msg, wParam, lParam, timeout, &timedOut, false);
    if (timedOut) {
      SetLastError(ERROR_TIMEOUT);
      return 0;
    }
  }
  if (result) *result = static_cast<DWORD_PTR>(v);
  return 1;
}

// For a window of another thread TRUE means only that the call did not wait; the message runs when
// that thread next serves its sends. For an own window it has already been handled.
BOOL WINAPI SendNotifyMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  WindowRef w = GetOrFail(hwnd);
  if (!w) return FALSE;
  if (IsOwnThread(w))
    CallProc(w, msg, wParam, lParam);
  else
    SendAcrossThreads(w, msg, wParam, lParam, 0, nullptr, true);
  return TRUE;
}

BOOL WINAPI PostMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (IsSyncOnly(msg)) {
    SetLastError(ERROR_MESSAGE_SYNC_ONLY);
    return FALSE;
  }
  // With no window the message goes to the calling thread's own queue, not to any window.
  if (!hwnd) return PostToThread(plat::CurrentThreadKey(), nullptr, msg, wParam, lParam) ? TRUE : FALSE;
  if (hwnd == HWND_BROADCAST) {
    for (HWND h : TopLevelWindows()) PostMessageW(h, msg, wParam, lParam);
    return TRUE;
  }
  WindowRef w = Get(hwnd);
  if (w) return PostToThread(w->thread, hwnd, msg, wParam, lParam) ? TRUE : FALSE;
  RemoteWindow r;
  if (RemoteLookup(hwnd, &r)) return RemotePost(hwnd, msg, wParam, lParam);
  SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return FALSE;
}

BOOL WINAPI PostThreadMessageW(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (IsSyncOnly(msg)) {
    SetLastError(ERROR_MESSAGE_SYNC_ONLY);
    return FALSE;
  }
  return PostToThread(static_cast<plat::ThreadKey>(threadId), nullptr, msg, wParam, lParam) ? TRUE : FALSE;
}

void WINAPI PostQuitMessage(int exitCode) {
  auto q = MyQueue();
  std::lock_guard<std::mutex> g(plat::SchedLock());
  q->quit = true;
  q->quitCode = exitCode;
  plat::NotifyLocked();
}

BOOL WINAPI GetMessageW(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax) {
  if (!msg) {
    SetLastError(ERROR_INVALID_PARAMETER);
    // Distinct from the 0 that stands for WM_QUIT, so a loop that tests only for non-zero keeps
    // running on this error.
    return -1;
  }
  // The value -1 is a filter and not a window, so it must skip the handle check.
  if (hwnd && hwnd != reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1)) && !GetOrFail(hwnd)) return -1;
  Fetch(msg, hwnd, filterMin, filterMax, PM_REMOVE, true);
  return msg->message == WM_QUIT ? FALSE : TRUE;
}

BOOL WINAPI PeekMessageW(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags) {
  if (!msg) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return Fetch(msg, hwnd, filterMin, filterMax, removeFlags, false) ? TRUE : FALSE;
}

BOOL WINAPI WaitMessage(void) {
  if (!HasPendingMessages()) WaitForMessage(INFINITE);
  return TRUE;
}

DWORD WINAPI GetQueueStatus(UINT flags) {
  auto q = MyQueue();
  UINT bits = 0;
  {
    std::lock_guard<std::mutex> g(plat::SchedLock());
    for (const Posted& p : q->posted) {
      UINT m = p.msg.message;
      // The order of the tests matters: WM_MOUSEMOVE equals WM_MOUSEFIRST and would count as a
      // button message if the range were tested first. Actions have message 0 and so count as
      // posted messages.
      if (m >= WM_KEYFIRST && m <= WM_KEYLAST)
        bits |= QS_KEY;
      else if (m == WM_MOUSEMOVE)
        bits |= QS_MOUSEMOVE;
      else if (m >= WM_MOUSEFIRST && m <= WM_MOUSELAST)
        bits |= QS_MOUSEBUTTON;
      else
        bits |= QS_POSTMESSAGE | QS_ALLPOSTMESSAGE;
    }
    if (q->quit) bits |= QS_POSTMESSAGE | QS_ALLPOSTMESSAGE;
    if (!q->sent.empty()) bits |= QS_SENDMESSAGE;
    if (q->paintCount > 0) bits |= QS_PAINT;
  }
  uint64_t now = plat::ClockNowMs();
  {
    std::lock_guard<std::mutex> g(plat::SchedLock());
    for (const Timer& t : q->timers)
      if (t.due <= now) bits |= QS_TIMER;
  }
  bits &= flags;
  // The same bits go into both words, so no difference is made between new and already seen
  // messages: 0x0001 becomes 0x00010001.
  return MAKELONG(bits, bits);
}

BOOL WINAPI TranslateMessage(const MSG* msg) {
  if (!msg) return FALSE;
  if (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN) {
    // Key-up messages are reported as translated although they produce no character.
    return (msg->message == WM_KEYUP || msg->message == WM_SYSKEYUP) ? TRUE : FALSE;
  }
  UINT vk = static_cast<UINT>(msg->wParam);
  bool shift = GetKeyState(VK_SHIFT) < 0;
  bool ctrl = GetKeyState(VK_CONTROL) < 0;
  WCHAR ch = 0;
  if (vk == VK_PACKET) {
    std::lock_guard<std::mutex> g(PacketLock());
    if (PacketChars().empty()) return TRUE;
    ch = PacketChars().front();
    PacketChars().pop_front();
  } else if (vk >= 'A' && vk <= 'Z') {
    // Ctrl+C gives 67 - 65 + 1 = 3. Without Ctrl, adding 32 turns 'A' (65) into 'a' (97). Caps
    // Lock is not consulted.
    ch = ctrl ? static_cast<WCHAR>(vk - 'A' + 1) : static_cast<WCHAR>(shift ? vk : vk + 32);
  } else if (vk >= '0' && vk <= '9') {
    // Indexed by the digit, as on a US keyboard: Shift+2 picks index 2, which is '@'.
    static const char16_t shifted[] = u")!@#$%^&*(";
    ch = shift ? shifted[vk - '0'] : static_cast<WCHAR>(vk);
  } else if (vk >= 0x60 && vk <= 0x69) {
    ch = static_cast<WCHAR>(u'0' + (vk - 0x60));
  } else if (vk == VK_SPACE) {
    ch = u' ';
  } else if (vk == VK_RETURN) {
    ch = u'\r';
  } else if (vk == VK_BACK) {
    ch = 8;
  } else if (vk == VK_TAB) {
    ch = u'\t';
  } else if (vk == VK_ESCAPE) {
    ch = 0x1B;
  }
  if (!ch) return TRUE;
  UINT charMsg = msg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
  // The character joins the end of the posted queue, so messages posted earlier are fetched before
  // it.
  if (msg->hwnd)
    PostMessageW(msg->hwnd, charMsg, ch, msg->lParam);
  else
    PostToThread(plat::CurrentThreadKey(), nullptr, charMsg, ch, msg->lParam);
  return TRUE;
}

LRESULT WINAPI DispatchMessageW(const MSG* msg) {
  if (!msg) return 0;
  if (msg->message == WM_TIMER && msg->lParam) {
    auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
    // Only a procedure of a live timer of this thread is called.
    auto q = MyQueue();
    bool known = false;
    {
      std::lock_guard<std::mutex> g(plat::SchedLock());
      for (const Timer& t : q->timers)
        if (t.proc == proc && t.hwnd == msg->hwnd && t.id == msg->wParam) known = true;
    }
    // Called after the lock is released, because the procedure may well call SetTimer or
    // KillTimer, which take it.
    if (known) proc(msg->hwnd, WM_TIMER, msg->wParam, static_cast<DWORD>(plat::ClockNowMs()));
    return 0;
  }
  if (!msg->hwnd) return 0;
  WindowRef w = GetOrFail(msg->hwnd);
  if (!w) return 0;
  if (!IsOwnThread(w)) {
    SetLastError(ERROR_MESSAGE_SYNC_ONLY);
    return 0;
  }
  // Stored before the procedure runs, so that GetMessageTime and GetMessagePos describe this
  // message while it is handled.
  t_lastTime = msg->time;
  t_lastPos = msg->pt;
  if (MouseMoveMessage(msg)) return 0;
  return CallProc(w, msg->message, msg->wParam, msg->lParam);
}

LONG WINAPI GetMessageTime(void) { return static_cast<LONG>(t_lastTime); }
DWORD WINAPI GetMessagePos(void) {
  // Passing through SHORT keeps the sign bits of negative coordinates: x = -5 becomes 0xFFFB in
  // the low word.
  return static_cast<DWORD>(MAKELONG(static_cast<WORD>(static_cast<SHORT>(t_lastPos.x)),
                                     static_cast<WORD>(static_cast<SHORT>(t_lastPos.y))));
}

BOOL WINAPI InSendMessage(void) { return t_inSend > 0 ? TRUE : FALSE; }

BOOL WINAPI ReplyMessage(LRESULT result) {
  if (!t_currentSent) return FALSE;
  std::lock_guard<std::mutex> g(plat::SchedLock());
  // The first reply wins; a later one returns FALSE and changes nothing.
  if (t_currentSent->done) return FALSE;
  t_currentSent->result = result;
  t_currentSent->done = true;
  plat::NotifyLocked();
  return TRUE;
}

DWORD WINAPI MsgWaitForMultipleObjectsEx(DWORD count, const HANDLE* handles, DWORD milliseconds, DWORD wakeMask,
                                         DWORD flags) {
  std::vector<plat::KRef> objects;
  for (DWORD i = 0; i < count; ++i) {
    plat::KRef o = plat::LookupHandle(handles ? handles[i] : nullptr);
    // One handle that cannot be resolved fails the whole call before any waiting starts.
    if (!o) return plat::kWaitFailed;
    objects.push_back(std::move(o));
  }
  auto q = MyQueue();
  struct MsgWait : plat::WaitExtra {
    QueueState* q;
    DWORD mask;
    bool Ready() override {
      if ((mask & QS_SENDMESSAGE) && !q->sent.empty()) return true;
      if ((mask & QS_PAINT) && q->paintCount > 0) return true;
      if (mask & QS_TIMER && q->timersChanged) return true;
      if (mask & (QS_POSTMESSAGE | QS_ALLPOSTMESSAGE | QS_INPUT)) {
        if (q->quit) return true;
        for (const Posted& p : q->posted) {
          UINT m = p.msg.message;
          bool key = m >= WM_KEYFIRST && m <= WM_KEYLAST;
          bool mouse = m >= WM_MOUSEFIRST && m <= WM_MOUSELAST;
          if (p.action || (key && (mask & QS_KEY)) || (mouse && (mask & QS_MOUSE)) ||
              (!key && !mouse && (mask & (QS_POSTMESSAGE | QS_ALLPOSTMESSAGE))))
            return true;
        }
      }
      return false;
    }
  } extra;
  extra.q = q.get();
  extra.mask = wakeMask;
  const uint64_t start = plat::ClockNowMs();
  for (;;) {
    uint64_t now = plat::ClockNowMs();
    DWORD wait = milliseconds;
    if (milliseconds != INFINITE) {
      if (now - start >= milliseconds) wait = 0;
      else wait = static_cast<DWORD>(milliseconds - (now - start));
    }
    bool timerLimited = false;
    if (wakeMask & QS_TIMER) {
      std::lock_guard<std::mutex> g(plat::SchedLock());
      // Cleared before the due time is read, under the same lock, so a timer set from here on ends
      // the wait and leaves no gap.
      q->timersChanged = false;
      uint64_t due = EarliestTimerLocked(*q, nullptr);
      // The index just past the last handle reports input: with 2 handles it is kWaitObject0 + 2.
      if (due <= now) return plat::kWaitObject0 + count;
      if (due != UINT64_MAX && (wait == INFINITE || due - now < wait)) {
        wait = static_cast<DWORD>(due - now);
        // Notes that the wait was cut to a timer and not to the caller's limit. With 1000 allowed
        // and a timer due in 300, the wait is 300, and its timeout must not be reported as one.
        timerLimited = true;
      }
    }
    DWORD r = plat::WaitObjects(objects.data(), count, (flags & MWMO_WAITALL) != 0, wait, &extra);
    // The next pass finds the timer due and returns the input index. If the timer was killed
    // meanwhile, it waits on for the rest of the caller's time.
    if (r == plat::kWaitTimeout && timerLimited) continue;
    return r;
  }
}

DWORD WINAPI MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds,
                                       DWORD wakeMask) {
  return MsgWaitForMultipleObjectsEx(count, handles, milliseconds, wakeMask, waitAll ? MWMO_WAITALL : 0);
}

UINT_PTR WINAPI SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc) {
  plat::ThreadKey thread = plat::CurrentThreadKey();
  if (hwnd) {
    WindowRef w = GetOrFail(hwnd);
    if (!w) return 0;
    // The timer lives in the queue of the window's thread, which may not be the caller, so its
    // ticks are fetched there.
    thread = w->thread;
  }
  auto q = QueueOf(thread, thread == plat::CurrentThreadKey());
  if (!q) return 0;
  elapse = std::clamp<UINT>(elapse, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
  uint64_t now = plat::ClockNowMs();
  std::lock_guard<std::mutex> g(plat::SchedLock());
  // Without a window the given id counts only if it names an existing timer to be replaced.
  // Otherwise a new id is assigned, and the caller must keep the return value for KillTimer.
  if (!hwnd) {
    bool exists = false;
    for (const Timer& t : q->timers)
      if (!t.hwnd && t.id == id && id) exists = true;
    if (!exists) id = q->nextThreadTimer++;
  }
  // Setting a timer that already exists restarts it with the new period and procedure, so a window
  // and id pair occurs once.
  for (Timer& t : q->timers) {
    if (t.hwnd == hwnd && t.id == id) {
      t.period = elapse;
      t.due = now + elapse;
      t.proc = proc;
      q->timersChanged = true;
      plat::NotifyLocked();
      return hwnd ? (id ? id : 1) : id;
    }
  }
  q->timers.push_back(Timer{hwnd, id, elapse, now + elapse, proc});
  q->timersChanged = true;
  plat::NotifyLocked();
  return hwnd ? (id ? id : 1) : id;
}

BOOL WINAPI KillTimer(HWND hwnd, UINT_PTR id) {
  plat::ThreadKey thread = plat::CurrentThreadKey();
  if (hwnd) {
    WindowRef w = GetOrFail(hwnd);
    if (!w) return FALSE;
    thread = w->thread;
  }
  auto q = QueueOf(thread, false);
  if (!q) return FALSE;
  std::lock_guard<std::mutex> g(plat::SchedLock());
  for (auto it = q->timers.begin(); it != q->timers.end(); ++it) {
    if (it->hwnd == hwnd && it->id == id) {
      // Waiting threads are not notified: a wait timed for this timer just ends at that time and
      // finds nothing due.
      q->timers.erase(it);
      return TRUE;
    }
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

}  // extern "C"
