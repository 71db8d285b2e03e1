// Semaphores: a count between zero and a maximum; each completed wait takes
// one. Names are shared within the process only.
#include <windows.h>

#include "sync_objects.h"

namespace plat {

bool SemaphoreObject::ReleaseLocked(LONG n, LONG* previous) {
  if (n <= 0 || n > max_ - count_) return false;
  if (previous) *previous = count_;
  count_ += n;
  NotifyLocked();
  return true;
}

}  // namespace plat

extern "C" {

HANDLE WINAPI CreateSemaphoreW(LPSECURITY_ATTRIBUTES sa, LONG initial, LONG maximum, LPCWSTR name) {
  if (maximum <= 0 || initial < 0 || initial > maximum) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return plat::CreateOrOpenObject(name, plat::KType::Semaphore, false, sa && sa->bInheritHandle,
                                  [&](bool*, DWORD*) -> plat::KRef {
                                    return std::make_shared<plat::SemaphoreObject>(initial, maximum);
                                  });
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
