// Threads, thread-local storage, events, mutexes, semaphores, waits,
// critical sections and interlocked operations.
#pragma once

#include <win/base.h>

// GetExitCodeThread reports this value for a thread that has not ended, so a thread that itself
// exits with 259 looks as if it were still running. Wait on the handle to learn whether a thread
// has ended.
#define STILL_ACTIVE 259u
#define CREATE_SUSPENDED 0x00000004u
#define STACK_SIZE_PARAM_IS_A_RESERVATION 0x00010000u

// TlsAlloc's failure value. Index 0 is a valid index, so compare with this constant instead of
// testing for zero.
#define TLS_OUT_OF_INDEXES 0xFFFFFFFFu
#define TLS_MINIMUM_AVAILABLE 64

#define MAXIMUM_WAIT_OBJECTS 64
// Wait results are a base plus a handle index. With at most 64 handles, signalled objects take
// 0x00 to 0x3F and abandoned mutexes 0x80 to 0xBF, so neither range reaches 0xC0 or 0x102. For
// example, 0x82 means the mutex at index 2 was abandoned by its owner, and the waiter now owns it.
#define WAIT_OBJECT_0 0x00000000u
#define WAIT_ABANDONED 0x00000080u
#define WAIT_ABANDONED_0 0x00000080u
#define WAIT_IO_COMPLETION 0x000000C0u
#define WAIT_TIMEOUT 0x00000102u
#define WAIT_FAILED 0xFFFFFFFFu

#define EVENT_MODIFY_STATE 0x00000002u
#define EVENT_ALL_ACCESS 0x001F0003u
#define MUTEX_MODIFY_STATE 0x00000001u
#define MUTEX_ALL_ACCESS 0x001F0001u
#define SEMAPHORE_MODIFY_STATE 0x00000002u
#define SEMAPHORE_ALL_ACCESS 0x001F0003u
#define THREAD_ALL_ACCESS 0x001FFFFFu

#ifndef ERROR_TOO_MANY_POSTS
#define ERROR_TOO_MANY_POSTS 298L
#endif

// WINAPI is part of the type: a start routine with another calling convention can corrupt the
// stack in 32-bit x86 code. The returned DWORD becomes the thread's exit code.
typedef DWORD(WINAPI* PTHREAD_START_ROUTINE)(LPVOID lpThreadParameter);
typedef PTHREAD_START_ROUTINE LPTHREAD_START_ROUTINE;

// Our own layout: the owner's thread key, the recursion count and the number
// of threads waiting for it. 40 bytes, the size Windows code expects.
typedef struct _CRITICAL_SECTION {
  // With an 8-byte ULONG_PTR the fields add up to 8 + 4*4 + 2*8 = 40 bytes with no padding.
  // Callers embed this structure in their own data, so a new field must not change its size.
  DWORD64 vxOwner;
  LONG vxRecursion;
  LONG vxWaiters;
  DWORD vxSpinCount;
  DWORD vxReserved1;
  ULONG_PTR vxReserved2[2];
} CRITICAL_SECTION, *PCRITICAL_SECTION, *LPCRITICAL_SECTION;

VX_BEGIN_C

// ---- Threads ----------------------------------------------------------------
VX_EXPORT HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES lpThreadAttributes, SIZE_T dwStackSize,
                                     LPTHREAD_START_ROUTINE lpStartAddress, LPVOID lpParameter,
                                     DWORD dwCreationFlags, LPDWORD lpThreadId);
VX_EXPORT DWORD WINAPI ResumeThread(HANDLE hThread);
VX_EXPORT DWORD WINAPI SuspendThread(HANDLE hThread);
VX_EXPORT void WINAPI ExitThread(DWORD dwExitCode);
VX_EXPORT BOOL WINAPI TerminateThread(HANDLE hThread, DWORD dwExitCode);
VX_EXPORT BOOL WINAPI GetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode);
VX_EXPORT DWORD WINAPI GetCurrentThreadId(void);
VX_EXPORT HANDLE WINAPI GetCurrentThread(void);

// ---- Thread-local storage ------------------------------------------------------
VX_EXPORT DWORD WINAPI TlsAlloc(void);
VX_EXPORT BOOL WINAPI TlsFree(DWORD dwTlsIndex);
// A null result can be a stored null or a failure; by the Windows contract only the last error
// tells them apart.
VX_EXPORT LPVOID WINAPI TlsGetValue(DWORD dwTlsIndex);
VX_EXPORT BOOL WINAPI TlsSetValue(DWORD dwTlsIndex, LPVOID lpTlsValue);

// ---- Events, mutexes, semaphores -------------------------------------------------
VX_EXPORT HANDLE WINAPI CreateEventW(LPSECURITY_ATTRIBUTES lpEventAttributes, BOOL bManualReset, BOOL bInitialState,
                                     LPCWSTR lpName);
VX_EXPORT HANDLE WINAPI CreateEventA(LPSECURITY_ATTRIBUTES lpEventAttributes, BOOL bManualReset, BOOL bInitialState,
                                     LPCSTR lpName);
VX_EXPORT HANDLE WINAPI OpenEventW(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCWSTR lpName);
VX_EXPORT BOOL WINAPI SetEvent(HANDLE hEvent);
VX_EXPORT BOOL WINAPI ResetEvent(HANDLE hEvent);
VX_EXPORT BOOL WINAPI PulseEvent(HANDLE hEvent);

// By the Windows contract, if the named mutex already exists, its handle is returned with
// ERROR_ALREADY_EXISTS as last error and bInitialOwner is ignored, so the caller must not assume
// ownership.
VX_EXPORT HANDLE WINAPI CreateMutexW(LPSECURITY_ATTRIBUTES lpMutexAttributes, BOOL bInitialOwner, LPCWSTR lpName);
VX_EXPORT HANDLE WINAPI CreateMutexA(LPSECURITY_ATTRIBUTES lpMutexAttributes, BOOL bInitialOwner, LPCSTR lpName);
VX_EXPORT HANDLE WINAPI OpenMutexW(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCWSTR lpName);
VX_EXPORT BOOL WINAPI ReleaseMutex(HANDLE hMutex);

VX_EXPORT HANDLE WINAPI CreateSemaphoreW(LPSECURITY_ATTRIBUTES lpSemaphoreAttributes, LONG lInitialCount,
                                         LONG lMaximumCount, LPCWSTR lpName);
VX_EXPORT HANDLE WINAPI OpenSemaphoreW(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCWSTR lpName);
VX_EXPORT BOOL WINAPI ReleaseSemaphore(HANDLE hSemaphore, LONG lReleaseCount, LPLONG lpPreviousCount);

// ---- Waits -----------------------------------------------------------------------
VX_EXPORT DWORD WINAPI WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds);
VX_EXPORT DWORD WINAPI WaitForSingleObjectEx(HANDLE hHandle, DWORD dwMilliseconds, BOOL bAlertable);
VX_EXPORT DWORD WINAPI WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll,
                                              DWORD dwMilliseconds);
VX_EXPORT DWORD WINAPI WaitForMultipleObjectsEx(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll,
                                                DWORD dwMilliseconds, BOOL bAlertable);
VX_EXPORT DWORD WINAPI SignalObjectAndWait(HANDLE hObjectToSignal, HANDLE hObjectToWaitOn, DWORD dwMilliseconds,
                                           BOOL bAlertable);

// ---- Critical sections -------------------------------------------------------------
VX_EXPORT void WINAPI InitializeCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
VX_EXPORT BOOL WINAPI InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION lpCriticalSection, DWORD dwSpinCount);
VX_EXPORT void WINAPI EnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
// Returns at once instead of blocking. Each TRUE result needs its own LeaveCriticalSection, also
// when the thread already owned the section.
VX_EXPORT BOOL WINAPI TryEnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
VX_EXPORT void WINAPI LeaveCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
VX_EXPORT void WINAPI DeleteCriticalSection(LPCRITICAL_SECTION lpCriticalSection);

VX_END_C

// ---- Interlocked operations ---------------------------------------------------------
// Full barriers, as on Windows. Increment, Decrement and the exchange-add
// family return as Windows does: the new value, the new value, the old value.
static inline LONG InterlockedIncrement(LONG volatile* p) { return __atomic_add_fetch(p, 1, __ATOMIC_SEQ_CST); }
// Returning the new value lets reference counts work: of several threads releasing, only the one
// that gets 0 is the last.
static inline LONG InterlockedDecrement(LONG volatile* p) { return __atomic_sub_fetch(p, 1, __ATOMIC_SEQ_CST); }
static inline LONG InterlockedExchange(LONG volatile* p, LONG v) { return __atomic_exchange_n(p, v, __ATOMIC_SEQ_CST); }
// With *p at 5 and v at 3, this returns 5 and leaves 8. A negative v subtracts.
static inline LONG InterlockedExchangeAdd(LONG volatile* p, LONG v) {
  return __atomic_fetch_add(p, v, __ATOMIC_SEQ_CST);
}
static inline LONG InterlockedCompareExchange(LONG volatile* p, LONG exchange, LONG comparand) {
  // On a mismatch the builtin writes the current value into the local comparand; on a match
  // comparand already equals it. Either way it ends up holding the old value. With *p at 7 and
  // exchange 9, comparand 7 stores 9 and returns 7, while comparand 5 stores nothing and also
  // returns 7. The false asks for the strong form: a spurious failure would return the comparand
  // and look like success with nothing stored.
  __atomic_compare_exchange_n(p, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return comparand;
}
// The 64-bit forms need p on an 8-byte boundary, which 32-bit structure layouts do not always give
// a LONGLONG.
static inline LONGLONG InterlockedIncrement64(LONGLONG volatile* p) {
  return __atomic_add_fetch(p, 1, __ATOMIC_SEQ_CST);
}
static inline LONGLONG InterlockedDecrement64(LONGLONG volatile* p) {
  return __atomic_sub_fetch(p, 1, __ATOMIC_SEQ_CST);
}
static inline LONGLONG InterlockedExchange64(LONGLONG volatile* p, LONGLONG v) {
  return __atomic_exchange_n(p, v, __ATOMIC_SEQ_CST);
}
static inline LONGLONG InterlockedExchangeAdd64(LONGLONG volatile* p, LONGLONG v) {
  return __atomic_fetch_add(p, v, __ATOMIC_SEQ_CST);
}
static inline LONGLONG InterlockedCompareExchange64(LONGLONG volatile* p, LONGLONG exchange, LONGLONG comparand) {
  // Same write-back as in the 32-bit form, so callers detect success by comparing the result with
  // the comparand they passed.
  __atomic_compare_exchange_n(p, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return comparand;
}
// Exchanging with null lets exactly one thread take over a shared pointer; later callers get null.
static inline PVOID InterlockedExchangePointer(PVOID volatile* p, PVOID v) {
  return __atomic_exchange_n(p, v, __ATOMIC_SEQ_CST);
}
// For one-time publication pass null as comparand: a null result means this thread's pointer was
// installed, otherwise the result is the pointer already there and the caller still has its own to
// dispose of.
static inline PVOID InterlockedCompareExchangePointer(PVOID volatile* p, PVOID exchange, PVOID comparand) {
  __atomic_compare_exchange_n(p, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return comparand;
}
