// Mutexes: owned by one thread with a recursion count, abandoned when the
// owner ends without releasing. A named mutex is also an flock()ed file
// ("lock" in the name's folder) so that processes of one machine exclude each
// other; while owned the file holds the owner's process id and it is emptied
// on release, so whoever locks a file that is not empty knows that the last
// owner died (or its thread ended) holding it: the mutex was abandoned.
#include <fcntl.h>
#include <plat/machine.h>
#include <sys/file.h>
#include <unistd.h>
#include <windows.h>

#include <algorithm>
#include <string>

#include "sync_objects.h"

namespace plat {
namespace {

using OwnedList = std::vector<std::weak_ptr<MutexObject>>;

void Abandon(OwnedList& list) {
  if (list.empty()) return;
  const ThreadKey me = CurrentThreadKey();
  std::lock_guard<std::mutex> g(SchedLock());
  for (auto& w : list)
    if (auto m = w.lock(); m && m->OwnerLocked() == me) m->AbandonLocked();
  list.clear();
}

// Mutexes the calling thread owns, abandoned when it ends (also for threads
// not made by CreateThread).
struct OwnedMutexes {
  OwnedList list;
  ~OwnedMutexes() { Abandon(list); }
};

OwnedMutexes& Owned() {
  static thread_local OwnedMutexes owned;
  return owned;
}

}  // namespace

MutexObject::~MutexObject() {
  if (lockFd_ >= 0) close(lockFd_);  // drops the lock; an owner's record stays
}

bool MutexObject::TryLockFile() const {
  if (!fileHeld_ && flock(lockFd_, LOCK_EX | LOCK_NB) == 0) fileHeld_ = true;
  return fileHeld_;
}

void MutexObject::UnlockFile() {
  if (fileHeld_) flock(lockFd_, LOCK_UN);
  fileHeld_ = false;
}

bool MutexObject::IsSignaled(ThreadKey me) const {
  if (owner_ == me) return true;
  if (owner_ != 0) return false;
  return lockFd_ < 0 || TryLockFile();
}

void MutexObject::OnAcquired(ThreadKey me) {
  if (owner_ == me) {
    ++recursion_;
    return;
  }
  owner_ = me;
  recursion_ = 1;
  if (lockFd_ >= 0) {
    char record[16];
    if (pread(lockFd_, record, sizeof record, 0) > 0) MarkAbandonedAcquire();
    std::string pid = std::to_string(getpid());
    (void)!ftruncate(lockFd_, 0);
    (void)!pwrite(lockFd_, pid.data(), pid.size(), 0);
  } else if (abandoned_) {
    abandoned_ = false;
    MarkAbandonedAcquire();
  }
  Owned().list.push_back(std::static_pointer_cast<MutexObject>(shared_from_this()));
}

bool MutexObject::ReleaseLocked(ThreadKey me) {
  if (owner_ != me || recursion_ == 0) return false;
  if (--recursion_ > 0) return true;
  owner_ = 0;
  if (lockFd_ >= 0) {
    (void)!ftruncate(lockFd_, 0);
    UnlockFile();
  }
  auto& list = Owned().list;
  list.erase(std::remove_if(list.begin(), list.end(),
                            [this](const std::weak_ptr<MutexObject>& w) {
                              auto m = w.lock();
                              return !m || m.get() == this;
                            }),
             list.end());
  NotifyLocked();
  return true;
}

void MutexObject::AbandonLocked() {
  owner_ = 0;
  recursion_ = 0;
  if (lockFd_ >= 0)
    UnlockFile();  // the owner's record stays in the file
  else
    abandoned_ = true;
  NotifyLocked();
}

bool MutexObject::AttachName(const std::u16string& name, bool openOnly, bool* existedElsewhere, DWORD* error) {
  files_ = NamedFiles::Attach(
      name, "mutex", openOnly, existedElsewhere,
      [&](NamedFiles& f) {
        // Nobody has it open: a record left by a process that died belongs to
        // an object that no longer exists.
        int fd = f.OpenFile("lock");
        if (fd < 0) return;
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) (void)!ftruncate(fd, 0);
        close(fd);
      },
      error);
  return files_ && (lockFd_ = files_->OpenFile("lock", error)) >= 0;
}

void AbandonOwnedMutexes() { Abandon(Owned().list); }

namespace {

HANDLE CreateOrOpenMutex(LPCWSTR name, bool openOnly, bool initialOwner, bool inherit) {
  bool existed = false;
  HANDLE h = CreateOrOpenObject(name, KType::Mutex, openOnly, inherit, NamedObjectMaker<MutexObject>(name, openOnly),
                                &existed);
  if (h && initialOwner && !openOnly && !existed) {
    DWORD error = GetLastError();
    auto m = LookupAs<MutexObject>(h, KType::Mutex);
    const ThreadKey me = CurrentThreadKey();
    std::lock_guard<std::mutex> g(SchedLock());
    if (m->IsSignaled(me)) m->OnAcquired(me);
    SetLastError(error);
  }
  return h;
}

}  // namespace
}  // namespace plat

extern "C" {

HANDLE WINAPI CreateMutexW(LPSECURITY_ATTRIBUTES sa, BOOL initialOwner, LPCWSTR name) {
  return plat::CreateOrOpenMutex(name, false, initialOwner != FALSE, sa && sa->bInheritHandle);
}

HANDLE WINAPI CreateMutexA(LPSECURITY_ATTRIBUTES sa, BOOL initialOwner, LPCSTR name) {
  std::u16string wide = name ? plat::Utf16(name) : std::u16string();
  return CreateMutexW(sa, initialOwner, name ? wide.c_str() : nullptr);
}

HANDLE WINAPI OpenMutexW(DWORD, BOOL inherit, LPCWSTR name) {
  return plat::CreateOrOpenMutex(name, true, false, inherit != FALSE);
}

BOOL WINAPI ReleaseMutex(HANDLE h) {
  auto m = plat::LookupAs<plat::MutexObject>(h, plat::KType::Mutex);
  if (!m) return FALSE;
  std::lock_guard<std::mutex> g(plat::SchedLock());
  if (!m->ReleaseLocked(plat::CurrentThreadKey())) {
    SetLastError(ERROR_NOT_OWNER);
    return FALSE;
  }
  return TRUE;
}

}  // extern "C"
