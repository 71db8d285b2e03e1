// Critical sections: re-entrant locks inside the caller's CRITICAL_SECTION.
// Free ones are taken with one atomic exchange; a thread that finds one
// taken waits through the scheduler, so that on the virtual clock it counts
// as waiting and does not hold the clock still while the owner sleeps.
#include <windows.h>

#include <cstring>

#include "kobject.h"

namespace {

// Keys of live threads are never 0, which marks a free section.
bool TryTake(LPCRITICAL_SECTION cs, plat::ThreadKey me) {
  DWORD64 expected = 0;
  return __atomic_compare_exchange_n(&cs->vxOwner, &expected, me, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
}

struct SectionFree : plat::WaitExtra {
  LPCRITICAL_SECTION cs;
  plat::ThreadKey me;
  SectionFree(LPCRITICAL_SECTION c, plat::ThreadKey k) : cs(c), me(k) {}
  bool Ready() override { return TryTake(cs, me); }
};

constexpr DWORD kMaxSpin = 4000;

}  // namespace

extern "C" {

void WINAPI InitializeCriticalSection(LPCRITICAL_SECTION cs) { InitializeCriticalSectionAndSpinCount(cs, 0); }

BOOL WINAPI InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION cs, DWORD spin) {
  memset(cs, 0, sizeof *cs);
  cs->vxSpinCount = spin & 0x00FFFFFFu;  // the high byte carries flags
  return TRUE;
}

void WINAPI EnterCriticalSection(LPCRITICAL_SECTION cs) {
  const plat::ThreadKey me = plat::CurrentThreadKey();
  if (__atomic_load_n(&cs->vxOwner, __ATOMIC_SEQ_CST) == me) {
    ++cs->vxRecursion;
    return;
  }
  const DWORD spin = cs->vxSpinCount < kMaxSpin ? cs->vxSpinCount : kMaxSpin;
  for (DWORD i = 0; i <= spin; ++i)
    if (TryTake(cs, me)) {
      cs->vxRecursion = 1;
      return;
    }
  // The waiter count is raised before the last try (inside the wait), and the
  // owner reads it after freeing the section, so one of the two sees the other.
  __atomic_add_fetch(&cs->vxWaiters, 1, __ATOMIC_SEQ_CST);
  SectionFree free(cs, me);
  plat::WaitObjects(nullptr, 0, false, INFINITE, &free);
  __atomic_sub_fetch(&cs->vxWaiters, 1, __ATOMIC_SEQ_CST);
  cs->vxRecursion = 1;
}

BOOL WINAPI TryEnterCriticalSection(LPCRITICAL_SECTION cs) {
  const plat::ThreadKey me = plat::CurrentThreadKey();
  if (__atomic_load_n(&cs->vxOwner, __ATOMIC_SEQ_CST) == me) {
    ++cs->vxRecursion;
    return TRUE;
  }
  if (!TryTake(cs, me)) return FALSE;
  cs->vxRecursion = 1;
  return TRUE;
}

void WINAPI LeaveCriticalSection(LPCRITICAL_SECTION cs) {
  // Leaving a section this thread does not own would free it under its owner.
  if (__atomic_load_n(&cs->vxOwner, __ATOMIC_SEQ_CST) != plat::CurrentThreadKey() || cs->vxRecursion <= 0) return;
  if (--cs->vxRecursion > 0) return;
  __atomic_store_n(&cs->vxOwner, 0, __ATOMIC_SEQ_CST);
  if (__atomic_load_n(&cs->vxWaiters, __ATOMIC_SEQ_CST) > 0) plat::Notify();
}

void WINAPI DeleteCriticalSection(LPCRITICAL_SECTION cs) { memset(cs, 0, sizeof *cs); }

}  // extern "C"
