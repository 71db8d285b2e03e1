/*
 * Checks Win32 event objects and the wait calls that act on them: reset behaviour, pulsing,
 * sharing by name, waits for any or all of several handles, and the errors bad input gives. Many
 * checks poll with a zero timeout, which reads the signal without blocking but also consumes that
 * of an auto-reset event, so the order of the expectations matters. Two tables of cases drive the
 * parameterised tests. Tests that start threads join them before closing the handles those threads
 * use.
 */
#include <gtest/gtest.h>
#include <plat/machine.h>
#include <windows.h>

#include <atomic>
#include <thread>

namespace {

struct ResetCase {
  const char* name;
  BOOL manual;
  DWORD secondWait;  // after one successful wait, without a new SetEvent
};

class EventReset : public testing::TestWithParam<ResetCase> {};

TEST_P(EventReset, SignalIsKeptOrConsumed) {
  const ResetCase& c = GetParam();
  HANDLE e = CreateEventW(nullptr, c.manual, FALSE, nullptr);
  ASSERT_NE(e, nullptr);
  // The event is created unsignalled, so this poll times out, and a wait that times out consumes
  // nothing.
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
  ASSERT_TRUE(SetEvent(e));
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
  // The second poll tells the two kinds apart: a manual-reset event is still signalled and gives
  // WAIT_OBJECT_0, while the first wait already reset the auto-reset one, which gives
  // WAIT_TIMEOUT.
  EXPECT_EQ(WaitForSingleObject(e, 0), c.secondWait);
  // For the auto-reset case the event is already unsignalled here, and ResetEvent must still
  // report success.
  ASSERT_TRUE(ResetEvent(e));
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
  CloseHandle(e);
}

INSTANTIATE_TEST_SUITE_P(Events, EventReset,
                         testing::Values(ResetCase{"manual", TRUE, WAIT_OBJECT_0},
                                         ResetCase{"auto", FALSE, WAIT_TIMEOUT}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Events, InitialStateAndSetWakesWaitingThread) {
  HANDLE set = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  EXPECT_EQ(WaitForSingleObject(set, 0), WAIT_OBJECT_0);
  CloseHandle(set);

  HANDLE e = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  // WAIT_OBJECT_0 is 0, so the start value has to be something else to show that the waiter has
  // not returned yet.
  std::atomic<DWORD> result{0xDEAD};
  std::thread waiter([&] { result = WaitForSingleObject(e, INFINITE); });
  // Gives the waiter time to block. If it is slower than this, the auto-reset event keeps its
  // signal until the wait takes it, so the join still returns.
  Sleep(20);
  EXPECT_EQ(result.load(), 0xDEADu);
  SetEvent(e);
  waiter.join();
  EXPECT_EQ(result.load(), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);  // the waiter consumed it
  CloseHandle(e);
}

TEST(Events, PulseReleasesOnlyCurrentWaitersAndLeavesReset) {
  HANDLE e = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::atomic<int> released{0};
  // The comparison adds 1 for a released waiter and 0 for a timeout. The limit of 5000 ms lets the
  // joins return even if no pulse ever reaches a waiter.
  std::thread a([&] { released += WaitForSingleObject(e, 5000) == WAIT_OBJECT_0; });
  std::thread b([&] { released += WaitForSingleObject(e, 5000) == WAIT_OBJECT_0; });
  // Pulse until both waiters have gone in and come out (they start at their own pace).
  for (int i = 0; i < 400 && released < 2; ++i) {
    // A pulse reaches only threads that are waiting at that moment, so one pulse could miss a slow
    // starter. The sleeps add up to about 2 seconds over 400 rounds, well within the waiters' 5.
    Sleep(5);
    PulseEvent(e);
  }
  a.join();
  b.join();
  EXPECT_EQ(released.load(), 2);
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
  CloseHandle(e);
}

TEST(Events, NamedEventsShareOneObjectAndKindsDoNotMix) {
  // A stale error code is planted so that the 0 below proves a successful creation clears it.
  SetLastError(1234);
  HANDLE a = CreateEventW(nullptr, TRUE, FALSE, u"VxTestEventShared");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(GetLastError(), 0u);
  // Differs from the first call in character type, reset kind and initial state. It must still
  // find the same object, and only the last error tells that nothing new was made.
  HANDLE b = CreateEventA(nullptr, FALSE, TRUE, "VxTestEventShared");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_TIMEOUT);  // the second call's initial state is ignored
  SetEvent(b);
  EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_OBJECT_0);  // manual reset, as first created

  HANDLE opened = OpenEventW(EVENT_ALL_ACCESS, FALSE, u"VxTestEventShared");
  ASSERT_NE(opened, nullptr);
  // A reset through the third handle must be seen through b, as all three refer to one object.
  ResetEvent(opened);
  EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_TIMEOUT);

  // Names are case-sensitive; events and mutexes share one namespace.
  SetLastError(0);
  EXPECT_EQ(OpenEventW(EVENT_ALL_ACCESS, FALSE, u"vxtesteventshared"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(CreateMutexW(nullptr, FALSE, u"VxTestEventShared"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));

  CloseHandle(a);
  CloseHandle(b);
  CloseHandle(opened);
  // Once every handle is closed the name is free again.
  HANDLE again = CreateEventW(nullptr, TRUE, FALSE, u"VxTestEventShared");
  EXPECT_EQ(GetLastError(), 0u);
  CloseHandle(again);
}

struct MultiCase {
  const char* name;
  BOOL waitAll;
  bool setFirst, setSecond;
  // For a wait on any handle this is WAIT_OBJECT_0 plus the index of the handle that ended it, so
  // signalling only the second gives WAIT_OBJECT_0 + 1.
  DWORD expected;
};

class WaitMultiple : public testing::TestWithParam<MultiCase> {};

TEST_P(WaitMultiple, AnyOrAllWithTimeout) {
  const MultiCase& c = GetParam();
  // Both events are auto-reset, so a wait that wrongly took one of them would show in the polls
  // below.
  HANDLE h[2] = {CreateEventW(nullptr, FALSE, c.setFirst, nullptr), CreateEventW(nullptr, FALSE, c.setSecond, nullptr)};
  EXPECT_EQ(WaitForMultipleObjects(2, h, c.waitAll, 10), c.expected);
  if (c.waitAll && c.expected == WAIT_TIMEOUT) {
    // A wait for all that timed out consumed nothing.
    if (c.setFirst) {
      EXPECT_EQ(WaitForSingleObject(h[0], 0), WAIT_OBJECT_0);
    }
    if (c.setSecond) {
      EXPECT_EQ(WaitForSingleObject(h[1], 0), WAIT_OBJECT_0);
    }
  }
  CloseHandle(h[0]);
  CloseHandle(h[1]);
}

INSTANTIATE_TEST_SUITE_P(Waits, WaitMultiple,
                         testing::Values(MultiCase{"any_none", FALSE, false, false, WAIT_TIMEOUT},
                                         MultiCase{"any_second", FALSE, false, true, WAIT_OBJECT_0 + 1},
                                         MultiCase{"any_both_lowest_wins", FALSE, true, true, WAIT_OBJECT_0},
                                         MultiCase{"all_one", TRUE, true, false, WAIT_TIMEOUT},
                                         MultiCase{"all_both", TRUE, true, true, WAIT_OBJECT_0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Waits, WaitAllCompletesWhenTheLastObjectIsSignalledLater) {
  // The first event is signalled from the start, so only the setter's signal on the second can
  // complete the wait.
  HANDLE h[2] = {CreateEventW(nullptr, TRUE, TRUE, nullptr), CreateEventW(nullptr, FALSE, FALSE, nullptr)};
  std::thread setter([&] {
    Sleep(20);
    SetEvent(h[1]);
  });
  EXPECT_EQ(WaitForMultipleObjects(2, h, TRUE, 5000), WAIT_OBJECT_0);
  setter.join();
  // Completing the wait for all also consumed the auto-reset event.
  EXPECT_EQ(WaitForSingleObject(h[1], 0), WAIT_TIMEOUT);
  CloseHandle(h[0]);
  CloseHandle(h[1]);
}

TEST(Waits, BadHandlesAndArgumentsFailWithoutCrashing) {
  HANDLE e = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  HANDLE closed = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  CloseHandle(closed);
  struct Case {
    HANDLE handle;
    DWORD error;
  } cases[] = {
      {nullptr, ERROR_INVALID_HANDLE},
      {reinterpret_cast<HANDLE>(0x1234), ERROR_INVALID_HANDLE},
      {closed, ERROR_INVALID_HANDLE},
  };
  for (const Case& c : cases) {
    SetLastError(0);
    EXPECT_EQ(WaitForSingleObject(c.handle, 10), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), c.error);
    // The signalled event comes first, so a wait that stopped at the first ready handle would
    // return WAIT_OBJECT_0. WAIT_FAILED shows that the bad second handle is noticed anyway.
    HANDLE pair[2] = {e, c.handle};
    SetLastError(0);
    EXPECT_EQ(WaitForMultipleObjects(2, pair, FALSE, 10), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), c.error);
    EXPECT_FALSE(SetEvent(c.handle));
    EXPECT_FALSE(ReleaseMutex(c.handle));
  }
  // A handle of the wrong kind.
  SetLastError(0);
  EXPECT_FALSE(ReleaseMutex(e));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));

  HANDLE many[MAXIMUM_WAIT_OBJECTS + 1];
  for (HANDLE& h : many) h = e;
  // Each row breaks one rule: a count of zero, one handle above the maximum, no array, and the
  // same handle twice in a wait for all.
  struct Bad {
    DWORD count;
    const HANDLE* handles;
    BOOL all;
  } bad[] = {{0, many, FALSE}, {MAXIMUM_WAIT_OBJECTS + 1, many, FALSE}, {2, nullptr, FALSE}, {2, many, TRUE}};
  for (const Bad& b : bad) {
    SetLastError(0);
    EXPECT_EQ(WaitForMultipleObjects(b.count, b.handles, b.all, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  }
  // Duplicates are accepted in a wait for any, and the full maximum is still allowed; the lowest
  // index is reported.
  EXPECT_EQ(WaitForMultipleObjects(MAXIMUM_WAIT_OBJECTS, many, FALSE, 0), WAIT_OBJECT_0);
  CloseHandle(e);
}

TEST(Waits, SignalObjectAndWait) {
  HANDLE a = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  HANDLE b = CreateEventW(nullptr, FALSE, TRUE, nullptr);
  // Signals a, then takes b, which was created signalled. The next poll finds the signal left on
  // a.
  EXPECT_EQ(SignalObjectAndWait(a, b, 0, FALSE), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_OBJECT_0);
  HANDLE m = CreateMutexW(nullptr, FALSE, nullptr);
  SetLastError(0);
  // Signalling a mutex means releasing it, which a thread that does not own it cannot do. The
  // earlier call used up b, so a wait that went ahead regardless would give WAIT_TIMEOUT instead
  // of WAIT_FAILED.
  EXPECT_EQ(SignalObjectAndWait(m, b, 0, FALSE), WAIT_FAILED);  // not the owner
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));
  CloseHandle(a);
  CloseHandle(b);
  CloseHandle(m);
}

}  // namespace
