// Events, mutexes and semaphores behind their handles. All state is guarded
// by the scheduler lock (SchedLock); the *Locked members expect it held.
#pragma once

#include "kobject.h"
#include "sync_named.h"

#include <vector>

namespace plat {

class EventObject : public KObject {
 public:
  EventObject(bool manual, bool initial) : manual_(manual), signaled_(initial) {}
  ~EventObject() override;
  KType Type() const override { return KType::Event; }
  bool IsWaitable() const override { return true; }
  bool IsSignaled(ThreadKey me) const override;
  void OnAcquired(ThreadKey me) override;
  // A named one: any process may open the name and change it at any moment.
  bool IsExternal() const override { return files_ != nullptr; }
  void WaitBegin(ThreadKey me) override { waiting_.push_back(me); }
  void WaitEnd(ThreadKey me) override;

  void SetLocked();
  void ResetLocked();
  void PulseLocked();

  // Binds the event to the shared state of a named event. When no other
  // process has the name open, the state file is reset to this event's
  // state; otherwise this event takes the existing one's kind.
  bool AttachName(const std::u16string& name, bool openOnly, bool* existedElsewhere, DWORD* error);

 private:
  bool SharedSignaled() const;
  void WriteShared(char state) const;
  bool TakeShared() const;  // clears a set state atomically across processes

  bool manual_;
  bool signaled_;  // unnamed events only; named ones keep it in the state file
  std::unique_ptr<NamedFiles> files_;
  int stateFd_ = -1;
  std::vector<ThreadKey> waiting_;
  std::vector<ThreadKey> pulsed_;  // waiters a PulseEvent released
  mutable ThreadKey granted_ = 0;  // thread that took a named auto-reset signal
};

class MutexObject : public KObject {
 public:
  MutexObject() = default;
  ~MutexObject() override;
  KType Type() const override { return KType::Mutex; }
  bool IsWaitable() const override { return true; }
  bool IsSignaled(ThreadKey me) const override;
  void OnAcquired(ThreadKey me) override;
  // A named one: any process may open the name and change it at any moment.
  bool IsExternal() const override { return files_ != nullptr; }

  // False when `me` does not own the mutex.
  bool ReleaseLocked(ThreadKey me);
  // The owning thread ended without releasing: the next owner is told so.
  void AbandonLocked();
  ThreadKey OwnerLocked() const { return owner_; }

  // Binds the mutex to the lock file of a named mutex.
  bool AttachName(const std::u16string& name, bool openOnly, bool* existedElsewhere, DWORD* error);

 private:
  bool TryLockFile() const;
  void UnlockFile();

  ThreadKey owner_ = 0;
  DWORD recursion_ = 0;
  bool abandoned_ = false;  // unnamed mutexes; named ones keep it in the lock file
  std::unique_ptr<NamedFiles> files_;
  int lockFd_ = -1;
  mutable bool fileHeld_ = false;
};

class SemaphoreObject : public KObject {
 public:
  SemaphoreObject(LONG count, LONG maximum) : count_(count), max_(maximum) {}
  ~SemaphoreObject() override;
  KType Type() const override { return KType::Semaphore; }
  bool IsWaitable() const override { return true; }
  bool IsSignaled(ThreadKey me) const override;
  void OnAcquired(ThreadKey me) override;
  // A named one: any process may open the name and change it at any moment.
  bool IsExternal() const override { return files_ != nullptr; }
  void WaitEnd(ThreadKey me) override;
  // False when the count would pass the maximum.
  bool ReleaseLocked(LONG n, LONG* previous);

  // Binds the semaphore to the counts of a named semaphore. When no other
  // process has the name open, they are reset to this semaphore's count and
  // maximum; otherwise this semaphore takes the existing one's.
  bool AttachName(const std::u16string& name, bool openOnly, bool* existedElsewhere, DWORD* error);

 private:
  // The state file of a named semaphore: its count, the part of the count
  // that waits still under way have taken (not yet acquired, so still
  // counted by a release), and its maximum.
  struct Shared {
    LONG count;
    LONG taken;
    LONG maximum;
  };
  bool ReadShared(Shared* state) const;
  void WriteShared(const Shared& state) const;
  // The count `me` took for its wait is acquired, or given back.
  void EndGrant(ThreadKey me, bool giveBack);

  LONG count_;  // unnamed semaphores only; named ones keep it in the state file
  LONG max_;
  std::unique_ptr<NamedFiles> files_;
  int stateFd_ = -1;
  // Threads that took one of a named semaphore's count for their wait. A
  // wait that ends without acquiring it gives it back.
  mutable std::vector<ThreadKey> granted_;
};

// What Create* and Open* of events, mutexes and semaphores give
// CreateOrOpenObject to make the object: a T built from `args`, bound to the
// name's shared state when it is named.
template <class T, class... Args>
NamedMaker NamedObjectMaker(LPCWSTR name, bool openOnly, Args... args) {
  return [=](bool* existedElsewhere, DWORD* error) -> KRef {
    auto o = std::make_shared<T>(args...);
    if (name && *name && !o->AttachName(name, openOnly, existedElsewhere, error)) return nullptr;
    return o;
  };
}

// Abandons the mutexes the calling thread still owns (at its end).
void AbandonOwnedMutexes();

}  // namespace plat
