// Events: manual and auto reset, named ones shared between processes through
// a two-byte state file ("1"/"0" signalled, "m"/"a" manual or auto reset).
#include <fcntl.h>
#include <plat/machine.h>
#include <unistd.h>
#include <windows.h>

#include <algorithm>

#include "sync_objects.h"

namespace plat {

EventObject::~EventObject() {
  if (stateFd_ >= 0) close(stateFd_);
}

bool EventObject::SharedSignaled() const {
  char c = 0;
  return pread(stateFd_, &c, 1, 0) == 1 && c == '1';
}

void EventObject::WriteShared(char state) const {
  // A failed write leaves the old state; nothing better can be done here.
  (void)!pwrite(stateFd_, &state, 1, 0);
}

bool EventObject::TakeShared() const {
  StateFileLock lock(stateFd_);
  bool was = SharedSignaled();
  if (was) WriteShared('0');
  return was;
}

bool EventObject::IsSignaled(ThreadKey me) const {
  if (std::find(pulsed_.begin(), pulsed_.end(), me) != pulsed_.end()) return true;
  if (stateFd_ < 0) return signaled_;
  if (manual_) return SharedSignaled();
  if (granted_ == me) return true;
  if (granted_ == 0 && TakeShared()) {
    granted_ = me;
    return true;
  }
  return false;
}

void EventObject::OnAcquired(ThreadKey me) {
  auto p = std::find(pulsed_.begin(), pulsed_.end(), me);
  if (p != pulsed_.end()) {
    pulsed_.erase(p);
    return;
  }
  if (manual_) return;
  if (stateFd_ < 0)
    signaled_ = false;
  else if (granted_ == me)
    granted_ = 0;  // the state file was cleared when the signal was taken
}

void EventObject::WaitEnd(ThreadKey me) {
  auto w = std::find(waiting_.begin(), waiting_.end(), me);
  if (w != waiting_.end()) waiting_.erase(w);
  // A pulse that came too late for this wait is gone with it.
  auto p = std::find(pulsed_.begin(), pulsed_.end(), me);
  if (p != pulsed_.end()) pulsed_.erase(p);
  if (granted_ == me) {
    // Taken by a wait for several objects that did not complete: give it back.
    granted_ = 0;
    WriteShared('1');
  }
}

void EventObject::SetLocked() {
  if (stateFd_ >= 0)
    WriteShared('1');
  else
    signaled_ = true;
  NotifyLocked();
}

void EventObject::ResetLocked() {
  if (stateFd_ >= 0)
    WriteShared('0');
  else
    signaled_ = false;
}

void EventObject::PulseLocked() {
  // Releases the threads waiting right now (one for an auto-reset event) and
  // leaves the event reset.
  ResetLocked();
  pulsed_.clear();
  if (manual_)
    pulsed_ = waiting_;
  else if (!waiting_.empty())
    pulsed_.push_back(waiting_.front());
  NotifyLocked();
}

bool EventObject::AttachName(const std::u16string& name, bool openOnly, bool* existedElsewhere, DWORD* error) {
  const char initial[2] = {signaled_ ? '1' : '0', manual_ ? 'm' : 'a'};
  files_ = NamedFiles::Attach(
      name, "event", openOnly, existedElsewhere,
      [&](NamedFiles& f) { f.ResetFile("event", initial, sizeof initial); },
      error);
  if (!files_ || (stateFd_ = files_->OpenFile("event", error)) < 0) return false;
  char kind = 0;
  if (pread(stateFd_, &kind, 1, 1) == 1) manual_ = kind == 'm';
  return true;
}

namespace {

std::shared_ptr<EventObject> LookupEvent(HANDLE h) { return LookupAs<EventObject>(h, KType::Event); }

HANDLE CreateOrOpenEvent(LPCWSTR name, bool openOnly, bool manual, bool initial, bool inherit) {
  return CreateOrOpenObject(name, KType::Event, openOnly, inherit,
                            NamedObjectMaker<EventObject>(name, openOnly, manual, initial));
}

template <class F>
BOOL WithEvent(HANDLE h, F change) {
  auto e = LookupEvent(h);
  if (!e) return FALSE;
  std::lock_guard<std::mutex> g(SchedLock());
  change(*e);
  return TRUE;
}

}  // namespace
}  // namespace plat

extern "C" {

HANDLE WINAPI CreateEventW(LPSECURITY_ATTRIBUTES sa, BOOL manual, BOOL initial, LPCWSTR name) {
  return plat::CreateOrOpenEvent(name, false, manual != FALSE, initial != FALSE, sa && sa->bInheritHandle);
}

HANDLE WINAPI CreateEventA(LPSECURITY_ATTRIBUTES sa, BOOL manual, BOOL initial, LPCSTR name) {
  std::u16string wide = name ? plat::Utf16(name) : std::u16string();
  return CreateEventW(sa, manual, initial, name ? wide.c_str() : nullptr);
}

HANDLE WINAPI OpenEventW(DWORD, BOOL inherit, LPCWSTR name) {
  return plat::CreateOrOpenEvent(name, true, false, false, inherit != FALSE);
}

BOOL WINAPI SetEvent(HANDLE h) {
  return plat::WithEvent(h, [](plat::EventObject& e) { e.SetLocked(); });
}

BOOL WINAPI ResetEvent(HANDLE h) {
  return plat::WithEvent(h, [](plat::EventObject& e) { e.ResetLocked(); });
}

BOOL WINAPI PulseEvent(HANDLE h) {
  return plat::WithEvent(h, [](plat::EventObject& e) { e.PulseLocked(); });
}

}  // extern "C"
