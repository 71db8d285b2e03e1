#include <gtest/gtest.h>
#include <plat/machine.h>
#include <windows.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

DWORD WINAPI MarkRan(LPVOID p) {
  static_cast<std::atomic<int>*>(p)->store(1);
  return 42;
}

TEST(Threads, SuspendedThreadRunsOnlyAfterResume) {
  std::atomic<int> ran{0};
  DWORD id = 0;
  HANDLE t = CreateThread(nullptr, 0, MarkRan, &ran, CREATE_SUSPENDED, &id);
  ASSERT_NE(t, nullptr);
  EXPECT_NE(id, 0u);
  EXPECT_NE(id, GetCurrentThreadId());
  EXPECT_EQ(SuspendThread(t), 1u);  // suspended twice now
  EXPECT_EQ(WaitForSingleObject(t, 50), WAIT_TIMEOUT);
  EXPECT_EQ(ran.load(), 0);
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeThread(t, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  EXPECT_EQ(ResumeThread(t), 2u);
  EXPECT_EQ(WaitForSingleObject(t, 50), WAIT_TIMEOUT);
  EXPECT_EQ(ran.load(), 0);
  EXPECT_EQ(ResumeThread(t), 1u);
  ASSERT_EQ(WaitForSingleObject(t, 5000), WAIT_OBJECT_0);
  EXPECT_EQ(ran.load(), 1);
  ASSERT_TRUE(GetExitCodeThread(t, &code));
  EXPECT_EQ(code, 42u);
  EXPECT_EQ(ResumeThread(t), 0u);
  CloseHandle(t);
}

DWORD WINAPI ExitEarly(LPVOID) {
  ExitThread(9);
  return 1;  // not reached
}

DWORD WINAPI ReportId(LPVOID p) {
  *static_cast<DWORD*>(p) = GetCurrentThreadId();
  DWORD code = 0;
  GetExitCodeThread(GetCurrentThread(), &code);
  return code;  // STILL_ACTIVE while it runs
}

TEST(Threads, ExitCodesAndIds) {
  HANDLE t = CreateThread(nullptr, 0, ExitEarly, nullptr, 0, nullptr);
  ASSERT_EQ(WaitForSingleObject(t, 5000), WAIT_OBJECT_0);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(t, &code));
  EXPECT_EQ(code, 9u);
  CloseHandle(t);

  DWORD seen = 0, id = 0;
  t = CreateThread(nullptr, 0, ReportId, &seen, 0, &id);
  ASSERT_EQ(WaitForSingleObject(t, 5000), WAIT_OBJECT_0);
  EXPECT_EQ(seen, id);
  EXPECT_TRUE(GetExitCodeThread(t, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  CloseHandle(t);

  SetLastError(0);
  EXPECT_FALSE(GetExitCodeThread(reinterpret_cast<HANDLE>(0x5678), &code));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(ResumeThread(nullptr), static_cast<DWORD>(-1));
  EXPECT_EQ(CreateThread(nullptr, 0, nullptr, nullptr, 0, nullptr), nullptr);
}

TEST(Threads, CurrentThreadPseudoHandle) {
  EXPECT_EQ(WaitForSingleObject(GetCurrentThread(), 0), WAIT_TIMEOUT);
  HANDLE real = nullptr;
  ASSERT_TRUE(DuplicateHandle(reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)), GetCurrentThread(),
                              reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)), &real, 0, FALSE,
                              DUPLICATE_SAME_ACCESS));
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(real, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  CloseHandle(real);
}

struct TlsProbe {
  DWORD index;
  void* seen;
};

DWORD WINAPI ReadTls(LPVOID p) {
  auto* probe = static_cast<TlsProbe*>(p);
  probe->seen = TlsGetValue(probe->index);
  TlsSetValue(probe->index, probe);
  return 0;
}

TEST(Threads, TlsValuesArePerThreadAndFreedSlotsReadNull) {
  DWORD index = TlsAlloc();
  ASSERT_NE(index, TLS_OUT_OF_INDEXES);
  int mine = 0;
  ASSERT_TRUE(TlsSetValue(index, &mine));
  TlsProbe probe{index, &mine};
  HANDLE t = CreateThread(nullptr, 0, ReadTls, &probe, 0, nullptr);
  WaitForSingleObject(t, 5000);
  CloseHandle(t);
  EXPECT_EQ(probe.seen, nullptr);  // a new thread starts with null
  SetLastError(5);
  EXPECT_EQ(TlsGetValue(index), &mine);
  EXPECT_EQ(GetLastError(), 0u);
  ASSERT_TRUE(TlsFree(index));
  SetLastError(0);
  EXPECT_EQ(TlsGetValue(index), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(TlsFree(index));
  DWORD again = TlsAlloc();
  ASSERT_EQ(again, index);  // the lowest free slot comes back ...
  EXPECT_EQ(TlsGetValue(again), nullptr);  // ... without the old value
  TlsFree(again);
}

TEST(CriticalSections, ReentryTryEnterAndExclusion) {
  CRITICAL_SECTION cs;
  InitializeCriticalSection(&cs);
  EnterCriticalSection(&cs);
  EnterCriticalSection(&cs);
  EXPECT_TRUE(TryEnterCriticalSection(&cs));
  BOOL otherGot = TRUE;
  std::thread([&] { otherGot = TryEnterCriticalSection(&cs); }).join();
  EXPECT_FALSE(otherGot);
  LeaveCriticalSection(&cs);
  LeaveCriticalSection(&cs);
  std::thread([&] { otherGot = TryEnterCriticalSection(&cs); }).join();
  EXPECT_FALSE(otherGot);  // still held once
  LeaveCriticalSection(&cs);
  std::thread([&] {
    otherGot = TryEnterCriticalSection(&cs);
    if (otherGot) LeaveCriticalSection(&cs);
  }).join();
  EXPECT_TRUE(otherGot);
  DeleteCriticalSection(&cs);
}

struct Counter {
  CRITICAL_SECTION cs;
  int value = 0;
};

DWORD WINAPI AddMany(LPVOID p) {
  auto* c = static_cast<Counter*>(p);
  for (int i = 0; i < 20000; ++i) {
    EnterCriticalSection(&c->cs);
    int v = c->value;
    if (i % 1000 == 0) Sleep(0);
    c->value = v + 1;
    LeaveCriticalSection(&c->cs);
  }
  return 0;
}

TEST(CriticalSections, ContendedSectionLosesNoUpdate) {
  Counter c;
  ASSERT_TRUE(InitializeCriticalSectionAndSpinCount(&c.cs, 100));
  std::vector<HANDLE> threads;
  for (int i = 0; i < 4; ++i) threads.push_back(CreateThread(nullptr, 0, AddMany, &c, 0, nullptr));
  EXPECT_EQ(WaitForMultipleObjects(4, threads.data(), TRUE, 60000), WAIT_OBJECT_0);
  for (HANDLE t : threads) CloseHandle(t);
  EXPECT_EQ(c.value, 80000);
  DeleteCriticalSection(&c.cs);
}

TEST(Interlocked, ReturnValues) {
  LONG v = 5;
  EXPECT_EQ(InterlockedIncrement(&v), 6);
  EXPECT_EQ(InterlockedDecrement(&v), 5);
  EXPECT_EQ(InterlockedExchange(&v, 9), 5);
  EXPECT_EQ(InterlockedExchangeAdd(&v, 3), 9);
  EXPECT_EQ(InterlockedCompareExchange(&v, 1, 0), 12);  // no match: unchanged
  EXPECT_EQ(InterlockedCompareExchange(&v, 1, 12), 12);
  EXPECT_EQ(v, 1);
  LONGLONG w = 1LL << 40;
  EXPECT_EQ(InterlockedIncrement64(&w), (1LL << 40) + 1);
  EXPECT_EQ(InterlockedExchangeAdd64(&w, -1), (1LL << 40) + 1);
  EXPECT_EQ(InterlockedCompareExchange64(&w, 3, 1LL << 40), 1LL << 40);
  EXPECT_EQ(w, 3);
  int a = 0, b = 0;
  PVOID p = &a;
  EXPECT_EQ(InterlockedExchangePointer(&p, &b), &a);
  EXPECT_EQ(InterlockedCompareExchangePointer(&p, &a, &b), &b);
  EXPECT_EQ(p, &a);
}

}  // namespace
