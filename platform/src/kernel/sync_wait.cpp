// WaitForSingleObject and its relatives over the scheduler's WaitObjects.
#include <windows.h>

#include <algorithm>

#include "sync_objects.h"

extern "C" {

// Turns the handles into object references and hands them to the scheduler's WaitObjects. An empty
// list, or one longer than MAXIMUM_WAIT_OBJECTS, is refused first, so the fixed array below cannot
// overflow. The alertable flag is ignored.
DWORD WINAPI WaitForMultipleObjectsEx(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD ms, BOOL) {
  if (!handles || count == 0 || count > MAXIMUM_WAIT_OBJECTS) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  plat::KRef objects[MAXIMUM_WAIT_OBJECTS];
  for (DWORD i = 0; i < count; ++i) {
    objects[i] = plat::LookupHandle(handles[i]);
    if (!objects[i]) return WAIT_FAILED;  // ERROR_INVALID_HANDLE is set
  }
  // Objects are compared, not handle values, so two different handles to one object also count as
  // a duplicate. A wait for any one object accepts duplicates.
  if (waitAll) {
    // Waiting for all of a list that holds one object twice is refused.
    for (DWORD i = 0; i < count; ++i)
      if (std::find(objects + i + 1, objects + count, objects[i]) != objects + count) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
      }
  }
  return plat::WaitObjects(objects, count, waitAll != FALSE, ms);
}

DWORD WINAPI WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD ms) {
  return WaitForMultipleObjectsEx(count, handles, waitAll, ms, FALSE);
}

DWORD WINAPI WaitForSingleObjectEx(HANDLE h, DWORD ms, BOOL alertable) {
  return WaitForMultipleObjectsEx(1, &h, FALSE, ms, alertable);
}

DWORD WINAPI WaitForSingleObject(HANDLE h, DWORD ms) { return WaitForMultipleObjectsEx(1, &h, FALSE, ms, FALSE); }

DWORD WINAPI SignalObjectAndWait(HANDLE toSignal, HANDLE toWaitOn, DWORD ms, BOOL alertable) {
  plat::KRef o = plat::LookupHandle(toSignal);
  // Both handles are looked up before anything is signalled, so a bad wait handle leaves the first
  // object unchanged.
  if (!o || !plat::LookupHandle(toWaitOn)) return WAIT_FAILED;
  BOOL signalled = FALSE;
  switch (o->Type()) {
    case plat::KType::Event: signalled = SetEvent(toSignal); break;
    case plat::KType::Mutex: signalled = ReleaseMutex(toSignal); break;
    // Releases exactly one count. At the maximum this fails, and the wait is then never started.
    case plat::KType::Semaphore: signalled = ReleaseSemaphore(toSignal, 1, nullptr); break;
    default: SetLastError(ERROR_INVALID_HANDLE); break;
  }
  if (!signalled) return WAIT_FAILED;
  return WaitForSingleObjectEx(toWaitOn, ms, alertable);
}

}  // extern "C"
