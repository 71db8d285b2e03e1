#include <gtest/gtest.h>
#include <plat/machine.h>
#include <windows.h>

#include <filesystem>

#include "proc_child_fixture.h"

namespace {

// A test of the virtual clock fails when one of its waits ran out in real time.
class VirtualTime : public testing::Test {
 protected:
  void SetUp() override {
    plat::SetVirtualClock(true);
    realTimeEnds_ = plat::ClockRealTimeEnds();
  }
  void TearDown() override {
    EXPECT_EQ(plat::ClockRealTimeEnds(), realTimeEnds_) << "a wait on the virtual clock ran out in real time";
    plat::SetVirtualClock(false);
  }
  uint64_t realTimeEnds_ = 0;
};

TEST_F(VirtualTime, LongSleepReturnsAtOnceWithTheClockAdvanced) {
  const ULONGLONG before = GetTickCount64();
  LARGE_INTEGER q0, q1, f;
  QueryPerformanceFrequency(&f);
  QueryPerformanceCounter(&q0);
  Sleep(180000);
  QueryPerformanceCounter(&q1);
  EXPECT_EQ(GetTickCount64() - before, 180000u);
  EXPECT_EQ(q1.QuadPart - q0.QuadPart, 180 * f.QuadPart);
  EXPECT_EQ(SleepEx(1000, TRUE), 0u);
  EXPECT_EQ(GetTickCount64() - before, 181000u);
}

TEST_F(VirtualTime, WaitTimesOutOnTheVirtualClock) {
  HANDLE e = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  const DWORD before = GetTickCount();
  EXPECT_EQ(WaitForSingleObject(e, 60000), WAIT_TIMEOUT);
  EXPECT_EQ(GetTickCount() - before, 60000u);
  CloseHandle(e);
}

// A watchdog checks a worker once a second for up to 180 seconds and gives up
// after that, leaving the worker running; the worker's exit code is the result.
struct Watch {
  DWORD workMs;  // INFINITE: works until told to stop
  HANDLE stop;
  int checks = 0;
  DWORD result = 0;
};

DWORD WINAPI Work(LPVOID p) {
  auto* w = static_cast<Watch*>(p);
  WaitForSingleObject(w->stop, w->workMs);
  return 0;
}

DWORD WINAPI WatchWorker(LPVOID p) {
  auto* w = static_cast<Watch*>(p);
  HANDLE worker = CreateThread(nullptr, 0, Work, w, 0, nullptr);
  for (int second = 0; second < 180; ++second) {
    Sleep(1000);
    ++w->checks;
    GetExitCodeThread(worker, &w->result);
    if (w->result != STILL_ACTIVE) break;
  }
  CloseHandle(worker);
  return 0;
}

struct WatchCase {
  const char* name;
  DWORD workMs;
  int checks;
  DWORD elapsed;
  DWORD result;
};

class Watchdog : public VirtualTime, public testing::WithParamInterface<WatchCase> {};

TEST_P(Watchdog, RunsDeterministicallyOnTheVirtualClock) {
  const WatchCase& c = GetParam();
  Watch w{c.workMs, CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  const DWORD before = GetTickCount();
  HANDLE t = CreateThread(nullptr, 0, WatchWorker, &w, 0, nullptr);
  ASSERT_EQ(WaitForSingleObject(t, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(GetTickCount() - before, c.elapsed);
  EXPECT_EQ(w.checks, c.checks);
  EXPECT_EQ(w.result, c.result);
  SetEvent(w.stop);  // lets a worker that was given up on end
  CloseHandle(t);
  CloseHandle(w.stop);
}

INSTANTIATE_TEST_SUITE_P(Clock, Watchdog,
                         testing::Values(WatchCase{"worker_done_after_4500ms", 4500, 5, 5000, 0},
                                         WatchCase{"worker_never_done", INFINITE, 180, 180000, STILL_ACTIVE}),
                         [](const auto& info) { return std::string(info.param.name); });

DWORD WINAPI WaitForEvent(LPVOID e) { return WaitForSingleObject(static_cast<HANDLE>(e), INFINITE); }

// A test's machine starts as a copy of another machine (its suite's), whose
// clock file names the processes on that machine: this process, and any
// program still running there. None of them is on the copy, and none may hold
// its clock: five seconds of the copy's virtual time pass at once.
TEST(MachineCopy, TheSourcesProcessesDoNotHoldTheCopysClock) {
  namespace fs = std::filesystem;
  const std::string home = plat::MachineRoot();
  const std::u16string child = proc_child::Install();
  for (const bool otherProgram : {false, true}) {
    SCOPED_TRACE(otherProgram ? "a program running on the source" : "this process on the source");
    const std::string source = home + (otherProgram ? "/source-with-program" : "/source");
    const std::string copy = source + "-copy";
    fs::create_directories(source);
    fs::copy(home + "/c", source + "/c", fs::copy_options::recursive);
    plat::SetMachineRoot(source);
    plat::SetVirtualClock(false);
    PROCESS_INFORMATION pi{};
    if (otherProgram) {
      // Runs (in real time) for as long as the copy is used.
      std::u16string line = u"\"" + child + u"\" wait 60000 exit 0";
      STARTUPINFOW si{};
      si.cb = sizeof si;
      ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    }
    ASSERT_TRUE(fs::exists(source + "/clock"));
    fs::copy(source, copy, fs::copy_options::recursive);
    plat::SetMachineRoot(copy);
    plat::SetVirtualClock(true);
    const uint64_t realTimeEnds = plat::ClockRealTimeEnds();
    const ULONGLONG before = GetTickCount64();
    for (int i = 0; i < 5; ++i) Sleep(1000);
    EXPECT_EQ(GetTickCount64() - before, 5000u);
    EXPECT_EQ(plat::ClockRealTimeEnds(), realTimeEnds) << "a wait on the copy's clock ran out in real time";
    plat::SetVirtualClock(false);
    plat::SetMachineRoot(source);
    if (otherProgram) {
      TerminateProcess(pi.hProcess, 1);
      WaitForSingleObject(pi.hProcess, INFINITE);
      CloseHandle(pi.hProcess);
      CloseHandle(pi.hThread);
    }
    plat::SetMachineRoot(home);
  }
}

TEST(ClockSwitch, WaitersSurviveSwitchingTheClockOff) {
  plat::SetVirtualClock(true);
  HANDLE e = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE t = CreateThread(nullptr, 0, WaitForEvent, e, 0, nullptr);
  Sleep(10);  // returns only once the other thread waits too
  plat::SetVirtualClock(false);
  SetEvent(e);
  EXPECT_EQ(WaitForSingleObject(t, 10000), WAIT_OBJECT_0);
  DWORD code = 1;
  GetExitCodeThread(t, &code);
  EXPECT_EQ(code, WAIT_OBJECT_0);
  CloseHandle(t);
  CloseHandle(e);
}

TEST_F(VirtualTime, TimeOfDayStartsAtTheFixedEpoch) {
  SYSTEMTIME st;
  GetSystemTime(&st);
  EXPECT_EQ(st.wYear, 2026);
  EXPECT_EQ(st.wMonth, 1);
  EXPECT_EQ(st.wDay, 1);
  EXPECT_EQ(st.wDayOfWeek, 4);  // Thursday
  EXPECT_EQ(st.wHour + st.wMinute + st.wSecond + st.wMilliseconds, 0);

  plat::AdvanceVirtualClock(((24 + 1) * 60 + 1) * 60000ull + 1001);
  GetSystemTime(&st);
  EXPECT_EQ(st.wDay, 2);
  EXPECT_EQ(st.wDayOfWeek, 5);
  EXPECT_EQ(st.wHour, 1);
  EXPECT_EQ(st.wMinute, 1);
  EXPECT_EQ(st.wSecond, 1);
  EXPECT_EQ(st.wMilliseconds, 1);

  FILETIME ft;
  GetSystemTimeAsFileTime(&ft);
  SYSTEMTIME back;
  ASSERT_TRUE(FileTimeToSystemTime(&ft, &back));
  EXPECT_EQ(memcmp(&back, &st, sizeof st), 0);

  // Local time: UTC + 1 hour is a bias of -60 minutes.
  SYSTEMTIME local;
  GetLocalTime(&local);
  EXPECT_EQ(local.wHour, 1);
  plat::SetMachineSetting("TimeZoneBiasMinutes", "-60");
  GetLocalTime(&local);
  EXPECT_EQ(local.wHour, 2);
  FILETIME lft;
  ASSERT_TRUE(FileTimeToLocalFileTime(&ft, &lft));
  EXPECT_EQ((static_cast<uint64_t>(lft.dwHighDateTime) << 32 | lft.dwLowDateTime) -
                (static_cast<uint64_t>(ft.dwHighDateTime) << 32 | ft.dwLowDateTime),
            3600ull * 10000000);
  TIME_ZONE_INFORMATION tz;
  EXPECT_EQ(GetTimeZoneInformation(&tz), TIME_ZONE_ID_UNKNOWN);
  EXPECT_EQ(tz.Bias, -60);
  plat::SetMachineSetting("TimeZoneBiasMinutes", "0");
  GetTimeZoneInformation(&tz);
  EXPECT_EQ(tz.Bias, 0);
  EXPECT_EQ(std::u16string(tz.StandardName), u"Coordinated Universal Time");
}

TEST(TimeConversion, KnownDatesRoundTrip) {
  struct Case {
    SYSTEMTIME st;
    uint64_t fileTime;
  } cases[] = {
      {{1601, 1, 1, 1, 0, 0, 0, 0}, 0},
      {{1970, 1, 4, 1, 0, 0, 0, 0}, 116444736000000000ull},
      {{2000, 2, 2, 29, 12, 34, 56, 789}, 125963012967890000ull},
      {{2026, 1, 4, 1, 0, 0, 0, 0}, 134116992000000000ull},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.st.wYear);
    FILETIME ft;
    ASSERT_TRUE(SystemTimeToFileTime(&c.st, &ft));
    EXPECT_EQ(static_cast<uint64_t>(ft.dwHighDateTime) << 32 | ft.dwLowDateTime, c.fileTime);
    SYSTEMTIME back;
    ASSERT_TRUE(FileTimeToSystemTime(&ft, &back));
    EXPECT_EQ(memcmp(&back, &c.st, sizeof back), 0);  // including the day of the week
  }
}

TEST(TimeConversion, InvalidInputIsRefused) {
  SYSTEMTIME bad[] = {
      {2023, 2, 0, 29, 0, 0, 0, 0},  // not a leap year
      {2024, 13, 0, 1, 0, 0, 0, 0},  {1600, 12, 0, 31, 0, 0, 0, 0}, {2024, 1, 0, 1, 24, 0, 0, 0},
      {2024, 1, 0, 1, 0, 60, 0, 0},  {2024, 1, 0, 1, 0, 0, 0, 1000}, {2024, 4, 0, 31, 0, 0, 0, 0},
  };
  for (const SYSTEMTIME& st : bad) {
    FILETIME ft;
    SetLastError(0);
    EXPECT_FALSE(SystemTimeToFileTime(&st, &ft));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  }
  SYSTEMTIME leap{2024, 2, 0, 29, 0, 0, 0, 0};
  FILETIME ft;
  EXPECT_TRUE(SystemTimeToFileTime(&leap, &ft));
  FILETIME huge{0, 0x80000000u};
  SYSTEMTIME st;
  EXPECT_FALSE(FileTimeToSystemTime(&huge, &st));
}

TEST(RealClock, TimeOfDayIsNow) {
  SYSTEMTIME st;
  GetSystemTime(&st);
  time_t now = time(nullptr);
  struct tm utc;
  gmtime_r(&now, &utc);
  EXPECT_EQ(st.wYear, utc.tm_year + 1900);
  LARGE_INTEGER a, b;
  QueryPerformanceCounter(&a);
  QueryPerformanceCounter(&b);
  EXPECT_LE(a.QuadPart, b.QuadPart);
}

}  // namespace
