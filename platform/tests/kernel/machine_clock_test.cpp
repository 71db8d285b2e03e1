// One virtual clock per machine: it moves only when every counted thread of
// every live process waits.
#include <gtest/gtest.h>
#include <plat/machine.h>
#include <windows.h>

#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "proc_child_fixture.h"

namespace {

class MachineClock : public testing::Test {
 protected:
  void SetUp() override {
    exe_ = proc_child::Install();
    plat::SetVirtualClock(true);
    plat::JournalClear();
  }
  void TearDown() override { plat::SetVirtualClock(false); }
  // Starts the helper with `steps`; its handles are zero when it did not start.
  PROCESS_INFORMATION StartChild(const std::u16string& steps) {
    std::u16string line = u"\"" + exe_ + u"\" " + steps;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    EXPECT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    return pi;
  }
  // Ends a started helper that may still run and closes its handles.
  static void EndChild(PROCESS_INFORMATION& pi) {
    if (!pi.hProcess) return;
    TerminateProcess(pi.hProcess, 1);
    WaitForSingleObject(pi.hProcess, INFINITE);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    pi = {};
  }
  std::u16string exe_;
};

uint64_t TicksAfter(const std::string& out, size_t nth) {
  size_t pos = 0;
  for (size_t i = 0; i <= nth; ++i) {
    pos = out.find("ticks=", pos);
    if (pos == std::string::npos) return 0;
    pos += 6;
  }
  return strtoull(out.c_str() + pos, nullptr, 10);
}

TEST_F(MachineClock, AChildOnAPipeWaitsNinetySecondsOfTheMachinesTime) {
  plat::ScriptMessageBox(IDCANCEL, u"Turn the paper over", u"child.exe");
  plat::ScriptMessageBox(IDOK, u"Turn the paper over");
  const ULONGLONG before = GetTickCount64();
  EXPECT_EQ(MessageBoxW(nullptr, u"Turn the paper over", u"VX", MB_OKCANCEL), IDOK);
  // The parent blocks reading the pipe, then on the child's end: both count
  // as waiting, so the child's sleep moves the clock.
  proc_child::Run run =
      proc_child::Start(u"\"" + exe_ + u"\" ticks box \"Turn the paper over\" sleep 90000 ticks exit 4");
  EXPECT_EQ(run.exitCode, 4u);
  const uint64_t childStart = TicksAfter(run.output, 0), childEnd = TicksAfter(run.output, 1);
  EXPECT_EQ(childEnd - childStart, 90000u);
  EXPECT_GE(childStart, before);
  EXPECT_GE(GetTickCount64(), before + 90000);
  EXPECT_EQ(plat::PendingMessageBoxScript(), 0u);

  std::vector<std::string> order;
  for (const auto& e : plat::JournalEntries()) order.push_back(e.kind + ":" + e.program);
  ASSERT_EQ(order.size(), 3u);
  EXPECT_EQ(order[0].rfind("msgbox:", 0), 0u);
  EXPECT_EQ(order[1].rfind("process:", 0), 0u);
  EXPECT_EQ(order[2], "msgbox:child.exe");
}

TEST_F(MachineClock, AWaitOnAnotherProcessEndsWithItOrTimesOutOnTheMachineClock) {
  struct Case {
    DWORD childSleep;
    DWORD timeout;
    DWORD result;
    DWORD elapsed;
  } cases[] = {
      {5000, 60000, WAIT_OBJECT_0, 5000},
      {30000, 1000, WAIT_TIMEOUT, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.timeout);
    PROCESS_INFORMATION pi = StartChild(u"sleep " + plat::Utf16(std::to_string(c.childSleep)));
    ASSERT_TRUE(pi.hProcess);
    const ULONGLONG before = GetTickCount64();
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, c.timeout), c.result);
    const ULONGLONG elapsed = GetTickCount64() - before;
    if (c.result == WAIT_OBJECT_0) {
      // The child started a moment after the parent read the clock.
      EXPECT_GE(elapsed, c.elapsed);
      EXPECT_LT(elapsed, c.timeout);
    } else {
      EXPECT_EQ(elapsed, c.elapsed);
    }
    EndChild(pi);
  }
}

// A process whose first thread ended runs on while another thread does: its
// waiters wait for its last thread, on the machine clock.
TEST_F(MachineClock, AProcessWhoseFirstThreadEndedRunsUntilItsLastThreadEnds) {
  PROCESS_INFORMATION pi = StartChild(u"last 5000 7");
  ASSERT_TRUE(pi.hProcess);
  const ULONGLONG before = GetTickCount64();
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 60000), WAIT_OBJECT_0);
  const ULONGLONG elapsed = GetTickCount64() - before;
  EXPECT_GE(elapsed, 5000u);
  EXPECT_LT(elapsed, 60000u);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
  EXPECT_EQ(code, 7u);
  EndChild(pi);
}

// Holds the thread it is sent to for 600 ms of real time, as a loaded machine
// may leave a thread unscheduled.
std::atomic<bool> g_held{false};
void HoldThread(int) {
  g_held.store(true);
  timespec t{0, 600 * 1000 * 1000};
  while (nanosleep(&t, &t) != 0) {
  }
}

struct Watcher {
  HANDLE process;
  HANDLE seen;
  std::atomic<long> tid{0};
};

DWORD WINAPI WatchForTheEnd(LPVOID p) {
  auto* w = static_cast<Watcher*>(p);
  w->tid.store(static_cast<long>(syscall(SYS_gettid)));
  if (WaitForSingleObject(w->process, INFINITE) == WAIT_OBJECT_0) SetEvent(w->seen);
  return 0;
}

// A thread that waits for another process to end may be slow to run once it
// has ended. The clock must wait for it to look: jumping to the earliest
// deadline would run out a time-out of this process that its wake ends. That
// holds for every process of the machine: one more program that only sleeps
// meanwhile (a service, any other program) must not jump past it either.
TEST_F(MachineClock, AWaitersProcessEndSeenLateStillComesBeforeAJump) {
  struct sigaction hold {};
  hold.sa_handler = HoldThread;
  struct sigaction before {};
  ASSERT_EQ(sigaction(SIGUSR2, &hold, &before), 0);
  for (const bool sleeper : {false, true}) {
    SCOPED_TRACE(sleeper ? "another program sleeps meanwhile" : "no other program");
    PROCESS_INFORMATION other{};
    if (sleeper) {
      other = StartChild(u"sleep 3600000 exit 0");
      ASSERT_TRUE(other.hProcess);
      // It is asleep by now: its hour is the machine's next deadline.
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    // The child runs until a file appears and then ends by itself: it cannot
    // end before the watcher is held, nor move the clock before it ends.
    const std::string endFile = plat::MachineRoot() + "/c/Tools/end";
    std::filesystem::remove(endFile);
    PROCESS_INFORMATION pi = StartChild(u"await C:\\Tools\\end exit 3");
    ASSERT_TRUE(pi.hProcess);
    Watcher w{pi.hProcess, CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    HANDLE watcher = CreateThread(nullptr, 0, WatchForTheEnd, &w, 0, nullptr);
    ASSERT_TRUE(watcher);
    while (!w.tid.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The watcher is in its wait by now; it is held while the child ends.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    g_held.store(false);
    ASSERT_EQ(syscall(SYS_tgkill, getpid(), w.tid.load(), SIGUSR2), 0);
    while (!g_held.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::ofstream(endFile).put('\n');  // the child ends while the watcher is held
    const ULONGLONG start = GetTickCount64();
    EXPECT_EQ(WaitForSingleObject(w.seen, 60000), WAIT_OBJECT_0);
    EXPECT_LT(GetTickCount64() - start, 60000u);
    WaitForSingleObject(watcher, INFINITE);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
    EXPECT_EQ(code, 3u);
    EndChild(other);
    CloseHandle(watcher);
    CloseHandle(w.seen);
    EndChild(pi);
  }
  sigaction(SIGUSR2, &before, nullptr);
}

// Stops a process and waits until it is stopped.
void Stop(DWORD pid) {
  ASSERT_EQ(kill(static_cast<pid_t>(pid), SIGSTOP), 0);
  const std::string stat = "/proc/" + std::to_string(pid) + "/stat";
  for (;;) {
    std::string line;
    std::getline(std::ifstream(stat), line);
    const size_t name = line.rfind(')');
    if (name == std::string::npos || name + 2 >= line.size() || line[name + 2] == 'T') return;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// A program blocked reading its input, whose input ends while it cannot run
// (a loaded machine may leave it unscheduled; here it is stopped): the end is
// on its way to it, so no process may move the clock past it, and the wait
// for the program's end ends with it, not at its time-out.
TEST_F(MachineClock, AReaderWhoseInputEndedWhileItCouldNotRunIsNotJumpedPast) {
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE inRead = nullptr, inWrite = nullptr;
  ASSERT_TRUE(CreatePipe(&inRead, &inWrite, &sa, 0));
  SetHandleInformation(inWrite, HANDLE_FLAG_INHERIT, 0);
  std::u16string line = u"\"" + exe_ + u"\" echo exit 3";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = inRead;
  si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi));
  CloseHandle(inRead);
  // It reads by now; stopped, its input ends.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  Stop(pi.dwProcessId);
  CloseHandle(inWrite);
  std::thread resume([pid = pi.dwProcessId] {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    kill(static_cast<pid_t>(pid), SIGCONT);
  });
  const ULONGLONG start = GetTickCount64();
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 60000), WAIT_OBJECT_0);
  EXPECT_LT(GetTickCount64() - start, 60000u);
  resume.join();
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
  EXPECT_EQ(code, 3u);
  EndChild(pi);
}

// The usual handshake of a program and the one it starts: the starter makes
// two named events (or semaphores), starts the program and waits for its
// "ready"; the program opens both, signals "ready" and waits ten seconds for
// "go", which the starter signals as soon as its own wait ends. The starter's
// wait began while nobody else had the name open: it must still be woken by
// the program's "ready" before any process moves the clock. Nothing on the
// machine sleeps less than the program's ten seconds, so no wait may run out,
// however long the starter's own time-out and whether or not another program
// sleeps meanwhile.
TEST_F(MachineClock, AWaitBegunBeforeAnotherProcessOpenedItsObjectEndsWithItsSignal) {
  struct Case {
    bool semaphore;
    DWORD timeout;
    bool sleeper;
  } cases[] = {
      {false, 20000, false},
      {false, 7200000, true},
      {true, 20000, false},
      {true, 7200000, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.semaphore ? "semaphores, " : "events, ") +
                 (c.sleeper ? "another program sleeps meanwhile" : "no other program"));
    PROCESS_INFORMATION other{};
    if (c.sleeper) {
      other = StartChild(u"sleep 3600000 exit 0");
      ASSERT_TRUE(other.hProcess);
    }
    HANDLE ready = c.semaphore ? CreateSemaphoreW(nullptr, 0, 1, u"ChildReady")
                               : CreateEventW(nullptr, TRUE, FALSE, u"ChildReady");
    HANDLE go =
        c.semaphore ? CreateSemaphoreW(nullptr, 0, 1, u"ChildGo") : CreateEventW(nullptr, FALSE, FALSE, u"ChildGo");
    ASSERT_TRUE(ready && go);
    PROCESS_INFORMATION pi =
        StartChild(u"ready " + std::u16string(c.semaphore ? u"semaphore" : u"event") + u" ChildReady ChildGo 10000");
    ASSERT_TRUE(pi.hProcess);
    const ULONGLONG start = GetTickCount64();
    EXPECT_EQ(WaitForSingleObject(ready, c.timeout), WAIT_OBJECT_0);
    EXPECT_LT(GetTickCount64() - start, 10000u) << "the clock moved past the program's ready";
    EXPECT_TRUE(c.semaphore ? ReleaseSemaphore(go, 1, nullptr) : SetEvent(go));
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, INFINITE), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
    EXPECT_EQ(code, 0u) << "the program's wait for go ran out";
    EndChild(pi);
    CloseHandle(go);
    CloseHandle(ready);
    EndChild(other);
  }
}

}  // namespace
