// Semaphores: a count between zero and a maximum; each completed wait takes
// one. A named semaphore is shared by every process of the machine that has
// its name open: its counts live in a state file ("semaphore" in the name's
// folder), read and changed under an flock() of that file.
#include <unistd.h>
#include <windows.h>

#include <algorithm>

#include "sync_objects.h"

namespace plat {

SemaphoreObject::~SemaphoreObject() {
  if (stateFd_ >= 0) close(stateFd_);
}

bool SemaphoreObject::ReadShared(Shared* state) const {
  return pread(stateFd_, state, sizeof *state, 0) == static_cast<ssize_t>(sizeof *state);
}

void SemaphoreObject::WriteShared(const Shared& state) const {
  // A failed write leaves the old counts; nothing better can be done here.
  (void)!pwrite(stateFd_, &state, sizeof state, 0);
}

bool SemaphoreObject::IsSignaled(ThreadKey me) const {
  if (stateFd_ < 0) return count_ > 0;
  if (std::find(granted_.begin(), granted_.end(), me) != granted_.end()) return true;
  // Another process may take the count at any moment: this wait takes one
  // now, and gives it back when it ends without acquiring it.
  StateFileLock lock(stateFd_);
  Shared s;
  if (!ReadShared(&s) || s.count <= 0) return false;
  --s.count;
  ++s.taken;
  WriteShared(s);
  granted_.push_back(me);
  return true;
}

void SemaphoreObject::OnAcquired(ThreadKey me) {
  if (stateFd_ < 0)
    --count_;
  else
    EndGrant(me, false);
}

void SemaphoreObject::WaitEnd(ThreadKey me) {
  // Taken by a wait that did not complete (a wait for several objects, or
  // one that another object ended): given back.
  EndGrant(me, true);
}

void SemaphoreObject::EndGrant(ThreadKey me, bool giveBack) {
  auto g = std::find(granted_.begin(), granted_.end(), me);
  if (g == granted_.end()) return;
  granted_.erase(g);
  StateFileLock lock(stateFd_);
  Shared s;
  if (!ReadShared(&s)) return;
  --s.taken;
  if (giveBack) ++s.count;
  WriteShared(s);
}

bool SemaphoreObject::ReleaseLocked(LONG n, LONG* previous) {
  if (stateFd_ < 0) {
    if (n <= 0 || n > max_ - count_) return false;
    if (previous) *previous = count_;
    count_ += n;
  } else {
    StateFileLock lock(stateFd_);
    Shared s;
    if (!ReadShared(&s) || n <= 0 || n > s.maximum - s.count - s.taken) return false;
    if (previous) *previous = s.count + s.taken;
    s.count += n;
    WriteShared(s);
  }
  NotifyLocked();
  return true;
}

bool SemaphoreObject::AttachName(const std::u16string& name, bool openOnly, bool* existedElsewhere, DWORD* error) {
  const Shared initial{count_, 0, max_};
  files_ = NamedFiles::Attach(
      name, "semaphore", openOnly, existedElsewhere,
      [&](NamedFiles& f) { f.ResetFile("semaphore", &initial, sizeof initial); }, error);
  return files_ && (stateFd_ = files_->OpenFile("semaphore", error)) >= 0;
}

namespace {

HANDLE CreateOrOpenSemaphore(LPCWSTR name, bool openOnly, LONG initial, LONG maximum, bool inherit) {
  return CreateOrOpenObject(name, KType::Semaphore, openOnly, inherit,
                            NamedObjectMaker<SemaphoreObject>(name, openOnly, initial, maximum));
}

}  // namespace
}  // namespace plat

extern "C" {

HANDLE WINAPI CreateSemaphoreW(LPSECURITY_ATTRIBUTES sa, LONG initial, LONG maximum, LPCWSTR name) {
  if (maximum <= 0 || initial < 0 || initial > maximum) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // An existing name gives the existing semaphore, with its own counts.
  return plat::CreateOrOpenSemaphore(name, false, initial, maximum, sa && sa->bInheritHandle);
}

HANDLE WINAPI OpenSemaphoreW(DWORD, BOOL inherit, LPCWSTR name) {
  return plat::CreateOrOpenSemaphore(name, true, 0, 1, inherit != FALSE);
}

BOOL WINAPI ReleaseSemaphore(HANDLE h, LONG n, LPLONG previous) {
  auto s = plat::LookupAs<plat::SemaphoreObject>(h, plat::KType::Semaphore);
  if (!s) return FALSE;
  std::lock_guard<std::mutex> g(plat::SchedLock());
  if (!s->ReleaseLocked(n, previous)) {
    SetLastError(n <= 0 ? ERROR_INVALID_PARAMETER : ERROR_TOO_MANY_POSTS);
    return FALSE;
  }
  return TRUE;
}

}  // extern "C"
