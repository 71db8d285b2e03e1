// Overlapped request state and GetOverlappedResult (see overlapped.h).
#include "overlapped.h"

#include "sync_objects.h"

namespace plat {
namespace {

constexpr ULONG_PTR kStatusPending = 0x103;
// A finished request with an error keeps the error in the low word under
// this mark, so that no error value reads as "pending".
constexpr ULONG_PTR kStatusErrorMark = 0xC0000000u;

}  // namespace

void OverlappedStart(OVERLAPPED* ov) {
  __atomic_store_n(&ov->InternalHigh, 0, __ATOMIC_RELEASE);
  __atomic_store_n(&ov->Internal, kStatusPending, __ATOMIC_RELEASE);
}

void OverlappedComplete(OVERLAPPED* ov, DWORD error, DWORD bytes) {
  __atomic_store_n(&ov->InternalHigh, static_cast<ULONG_PTR>(bytes), __ATOMIC_RELEASE);
  __atomic_store_n(&ov->Internal, error ? (kStatusErrorMark | error) : 0, __ATOMIC_RELEASE);
}

bool OverlappedPending(const OVERLAPPED* ov) {
  return __atomic_load_n(&ov->Internal, __ATOMIC_ACQUIRE) == kStatusPending;
}

BOOL OverlappedResult(HANDLE object, OVERLAPPED* ov, DWORD* bytes, BOOL wait) {
  if (!ov) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (OverlappedPending(ov)) {
    if (!wait) {
      SetLastError(ERROR_IO_INCOMPLETE);
      return FALSE;
    }
    KRef target = ov->hEvent ? LookupHandle(ov->hEvent) : LookupHandle(object);
    if (!target) return FALSE;
    // A device handle is not waitable: its requests are polled on the clock.
    if (target->Type() == KType::Device) {
      while (OverlappedPending(ov)) ClockSleep(1);
      target = nullptr;
    }
    while (target && OverlappedPending(ov))
      if (WaitObjects(&target, 1, false, INFINITE) == kWaitFailed) return FALSE;
  }
  ULONG_PTR status = __atomic_load_n(&ov->Internal, __ATOMIC_ACQUIRE);
  if (bytes) *bytes = static_cast<DWORD>(__atomic_load_n(&ov->InternalHigh, __ATOMIC_ACQUIRE));
  if (status != 0) {
    SetLastError(static_cast<DWORD>(status & ~kStatusErrorMark));
    return FALSE;
  }
  return TRUE;
}

KRef EventOf(HANDLE h) {
  KRef o = LookupHandle(h);
  if (!o || o->Type() != KType::Event) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return o;
}

void SignalEventObject(const KRef& event) {
  if (!event) return;
  std::lock_guard<std::mutex> g(SchedLock());
  static_cast<EventObject&>(*event).SetLocked();
}

void ResetEventObject(const KRef& event) {
  if (!event) return;
  std::lock_guard<std::mutex> g(SchedLock());
  static_cast<EventObject&>(*event).ResetLocked();
}

}  // namespace plat

extern "C" BOOL WINAPI GetOverlappedResult(HANDLE hFile, LPOVERLAPPED lpOverlapped,
                                           LPDWORD lpNumberOfBytesTransferred, BOOL bWait) {
  return plat::OverlappedResult(hFile, lpOverlapped, lpNumberOfBytesTransferred, bWait);
}
