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
  KType Type() const override { return KType::Semaphore; }
  bool IsWaitable() const override { return true; }
  bool IsSignaled(ThreadKey) const override { return count_ > 0; }
  void OnAcquired(ThreadKey) override { --count_; }
  // False when the count would pass the maximum.
  bool ReleaseLocked(LONG n, LONG* previous);

 private:
  LONG count_;
  LONG max_;
};

// Abandons the mutexes the calling thread still owns (at its end).
void AbandonOwnedMutexes();

}  // namespace plat
