#include <fcntl.h>
#include <signal.h>
#include <gtest/gtest.h>
#include <plat/machine.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <windows.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

extern char** environ;

namespace {

TEST(Mutexes, OwnerReentersAndMustReleaseAsOftenAsItTook) {
  HANDLE m = CreateMutexW(nullptr, TRUE, nullptr);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);  // recursion 2
  std::atomic<DWORD> other{0};
  auto tryFromOtherThread = [&] {
    std::thread t([&] { other = WaitForSingleObject(m, 0); });
    t.join();
    return other.load();
  };
  EXPECT_EQ(tryFromOtherThread(), WAIT_TIMEOUT);
  EXPECT_TRUE(ReleaseMutex(m));
  EXPECT_EQ(tryFromOtherThread(), WAIT_TIMEOUT);  // still held once
  EXPECT_TRUE(ReleaseMutex(m));
  SetLastError(0);
  EXPECT_FALSE(ReleaseMutex(m));  // no longer owned
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));
  CloseHandle(m);
}

TEST(Mutexes, ReleaseByAnotherThreadFailsWithNotOwner) {
  HANDLE m = CreateMutexW(nullptr, TRUE, nullptr);
  BOOL released = TRUE;
  DWORD error = 0;
  std::thread t([&] {
    released = ReleaseMutex(m);
    error = GetLastError();
  });
  t.join();
  EXPECT_FALSE(released);
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_NOT_OWNER));
  EXPECT_TRUE(ReleaseMutex(m));
  CloseHandle(m);
}

DWORD WINAPI TakeAndEnd(LPVOID m) {
  WaitForSingleObject(static_cast<HANDLE>(m), INFINITE);
  return 7;  // ends owning the mutex
}

TEST(Mutexes, OwnerThreadEndingAbandonsTheMutexOnce) {
  for (const char16_t* name : {static_cast<const char16_t*>(nullptr), u"VxTestAbandonLocal"}) {
    SCOPED_TRACE(name ? "named" : "unnamed");
    HANDLE m = CreateMutexW(nullptr, FALSE, name);
    HANDLE t = CreateThread(nullptr, 0, TakeAndEnd, m, 0, nullptr);
    ASSERT_EQ(WaitForSingleObject(t, 5000), WAIT_OBJECT_0);
    HANDLE both[2] = {t, m};
    EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 1000), WAIT_ABANDONED_0);
    EXPECT_TRUE(ReleaseMutex(m));
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);  // the next owner finds it in order
    EXPECT_TRUE(ReleaseMutex(m));
    CloseHandle(t);
    CloseHandle(m);
  }
}

TEST(Mutexes, NamedMutexInOneProcess) {
  SetLastError(99);
  HANDLE a = CreateMutexA(nullptr, TRUE, "VxTestMutexLocal");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(GetLastError(), 0u);
  HANDLE b = CreateMutexW(nullptr, TRUE, u"VxTestMutexLocal");  // initial owner ignored: it exists
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  HANDLE c = OpenMutexW(MUTEX_ALL_ACCESS, FALSE, u"VxTestMutexLocal");
  ASSERT_NE(c, nullptr);
  EXPECT_TRUE(ReleaseMutex(c));  // one object: the single ownership taken through a
  SetLastError(0);
  EXPECT_FALSE(ReleaseMutex(b));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));
  DWORD fromThread = 0;
  std::thread t([&] {
    fromThread = WaitForSingleObject(b, 0);
    ReleaseMutex(b);
  });
  t.join();
  EXPECT_EQ(fromThread, WAIT_OBJECT_0);
  SetLastError(0);
  EXPECT_EQ(OpenMutexW(MUTEX_ALL_ACCESS, FALSE, u"VxTestNoSuchMutex"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  CloseHandle(a);
  CloseHandle(b);
  CloseHandle(c);
}

// A helper program started as a second process of the same machine, with
// pipes to its standard input and output.
struct Child {
  pid_t pid = -1;
  int toChild = -1;
  int fromChild = -1;

  bool Start(const char* mode, const char* name) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    std::string path = std::string(VX_TEST_HELPER_DIR) + "/sync_child";
    char* argv[] = {const_cast<char*>(path.c_str()), const_cast<char*>(mode), const_cast<char*>(name), nullptr};
    int rc = posix_spawn(&pid, path.c_str(), &fa, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&fa);
    close(in[0]);
    close(out[1]);
    toChild = in[1];
    fromChild = out[0];
    return rc == 0;
  }
  std::string ReadLine() {
    std::string line;
    char c;
    while (read(fromChild, &c, 1) == 1 && c != '\n') line += c;
    return line;
  }
  int Finish() {
    char c = 'x';
    signal(SIGPIPE, SIG_IGN);  // the child may have ended already
    (void)!write(toChild, &c, 1);
    close(toChild);
    close(fromChild);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

TEST(Mutexes, NamedMutexIsSharedWithAnotherProcessAndAbandonedWhenItDies) {
  Child child;
  ASSERT_TRUE(child.Start("hold-mutex", "VxTestMutexShared"));
  ASSERT_EQ(child.ReadLine(), "ready 0");

  SetLastError(0);
  HANDLE m = CreateMutexW(nullptr, TRUE, u"VxTestMutexShared");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_TIMEOUT);
  EXPECT_FALSE(ReleaseMutex(m));

  EXPECT_EQ(child.Finish(), 0);
  EXPECT_EQ(WaitForSingleObject(m, 5000), WAIT_ABANDONED);
  EXPECT_TRUE(ReleaseMutex(m));
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(ReleaseMutex(m));
  CloseHandle(m);

  // The other process is gone and this one closed its handle: the name is new again.
  HANDLE again = CreateMutexW(nullptr, FALSE, u"VxTestMutexShared");
  EXPECT_EQ(GetLastError(), 0u);
  EXPECT_EQ(WaitForSingleObject(again, 0), WAIT_OBJECT_0);
  CloseHandle(again);
}

TEST(Events, NamedEventSetByAnotherProcess) {
  HANDLE e = CreateEventW(nullptr, TRUE, FALSE, u"VxTestEventShared2");
  ASSERT_NE(e, nullptr);
  Child child;
  ASSERT_TRUE(child.Start("set-event", "VxTestEventShared2"));
  EXPECT_EQ(WaitForSingleObject(e, 10000), WAIT_OBJECT_0);
  EXPECT_EQ(child.Finish(), 0);
  CloseHandle(e);
}

// A semaphore with a count of one: one wait takes it, the next finds none,
// a release to its maximum reports the count of 0 it found, and one more is
// refused.
void ExpectOneTakenThenReleasedToItsMaximum(HANDLE s, LONG maximum) {
  EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_TIMEOUT);
  LONG previous = -1;
  EXPECT_TRUE(ReleaseSemaphore(s, maximum, &previous));
  EXPECT_EQ(previous, 0);
  SetLastError(0);
  EXPECT_FALSE(ReleaseSemaphore(s, 1, &previous));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TOO_MANY_POSTS));
}

TEST(Semaphores, CountAndMaximum) {
  SetLastError(0);
  EXPECT_EQ(CreateSemaphoreW(nullptr, 3, 2, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  HANDLE s = CreateSemaphoreW(nullptr, 1, 2, nullptr);
  ASSERT_NE(s, nullptr);
  ExpectOneTakenThenReleasedToItsMaximum(s, 2);
  HANDLE two[2] = {s, s};
  EXPECT_EQ(WaitForMultipleObjects(2, two, FALSE, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_TIMEOUT);
  CloseHandle(s);
}

// Once every handle of every process is closed, the name makes a new
// semaphore with the counts it is given.
void ExpectANewSemaphoreOfTheName(const char16_t* name) {
  SetLastError(99);
  HANDLE again = CreateSemaphoreW(nullptr, 0, 1, name);
  EXPECT_EQ(GetLastError(), 0u);
  EXPECT_EQ(WaitForSingleObject(again, 0), WAIT_TIMEOUT);
  CloseHandle(again);
}

// The program's CreateSemaphoreW of the name finds this process's semaphore
// (its own count and maximum are ignored), its release reports this one's
// count and is refused past this one's maximum, and OpenSemaphoreW of the
// name takes from the same count; the name of an event is refused as a
// semaphore's and a name nobody has open is not found in the other process
// either.
TEST(Semaphores, NamedSemaphoreIsSharedWithAnotherProcess) {
  HANDLE s = CreateSemaphoreW(nullptr, 1, 3, u"VxTestSemaphoreShared");
  HANDLE e = CreateEventW(nullptr, TRUE, FALSE, u"VxTestSemaphoreSharedEvent");
  ASSERT_TRUE(s && e);
  Child child;
  ASSERT_TRUE(child.Start("semaphore", "VxTestSemaphoreShared"));
  EXPECT_EQ(child.ReadLine(), "create 183 release 1 over 298 take 0 kind 6 missing 2");
  // 1, released to 2, one taken by the program: one left of the maximum of 3.
  ExpectOneTakenThenReleasedToItsMaximum(s, 3);
  EXPECT_EQ(child.Finish(), 0);
  CloseHandle(s);
  CloseHandle(e);

  // The other process is gone and this one closed its handle.
  ExpectANewSemaphoreOfTheName(u"VxTestSemaphoreShared");
}

TEST(Semaphores, NamedSemaphoreInOneProcess) {
  SetLastError(99);
  HANDLE a = CreateSemaphoreW(nullptr, 1, 2, u"VxTestSemaphoreLocal");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(GetLastError(), 0u);
  HANDLE b = CreateSemaphoreW(nullptr, 0, 10, u"VxTestSemaphoreLocal");  // the counts are ignored: it exists
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  HANDLE c = OpenSemaphoreW(SEMAPHORE_ALL_ACCESS, FALSE, u"VxTestSemaphoreLocal");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(WaitForSingleObject(c, 0), WAIT_OBJECT_0);  // the one count a was made with
  EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_TIMEOUT);
  LONG previous = -1;
  EXPECT_TRUE(ReleaseSemaphore(b, 2, &previous));
  EXPECT_EQ(previous, 0);
  SetLastError(0);
  EXPECT_FALSE(ReleaseSemaphore(a, 1, &previous));  // the maximum of 2 a was made with
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TOO_MANY_POSTS));

  // A wait for all that does not complete leaves the count as it was; one
  // that completes takes one.
  HANDLE e = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE both[2] = {b, e};
  EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), WAIT_TIMEOUT);
  SetEvent(e);
  EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(c, 0), WAIT_TIMEOUT);

  // Semaphores share the one namespace of events and mutexes.
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, u"VxTestSemaphoreEvent");
  ASSERT_NE(event, nullptr);
  const struct {
    const char* what;
    std::function<HANDLE()> call;
    DWORD error;
  } refused[] = {
      {"an event of a semaphore's name", [] { return CreateEventW(nullptr, TRUE, FALSE, u"VxTestSemaphoreLocal"); },
       ERROR_INVALID_HANDLE},
      {"a semaphore of an event's name", [] { return CreateSemaphoreW(nullptr, 0, 1, u"VxTestSemaphoreEvent"); },
       ERROR_INVALID_HANDLE},
      {"an event's name opened as a semaphore",
       [] { return OpenSemaphoreW(SYNCHRONIZE, FALSE, u"VxTestSemaphoreEvent"); }, ERROR_INVALID_HANDLE},
      {"a name nobody made", [] { return OpenSemaphoreW(SYNCHRONIZE, FALSE, u"VxTestNoSuchSemaphore"); },
       ERROR_FILE_NOT_FOUND},
      {"another letter case", [] { return OpenSemaphoreW(SYNCHRONIZE, FALSE, u"vxtestsemaphorelocal"); },
       ERROR_FILE_NOT_FOUND},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(r.what);
    SetLastError(0);
    EXPECT_EQ(r.call(), nullptr);
    EXPECT_EQ(GetLastError(), r.error);
  }
  CloseHandle(event);
  CloseHandle(e);
  CloseHandle(a);
  CloseHandle(b);
  CloseHandle(c);
  ExpectANewSemaphoreOfTheName(u"VxTestSemaphoreLocal");
}

}  // namespace
