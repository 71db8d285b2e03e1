#include <dirent.h>
#include <gtest/gtest.h>
#include <plat/machine.h>
#include <plat/uitest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

std::vector<std::pair<UINT, WPARAM>> g_got;
LRESULT CALLBACK RecordProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg >= WM_APP && msg < WM_APP + 100) g_got.emplace_back(msg, wParam);
  if (msg == WM_APP + 50) return static_cast<LRESULT>(wParam + 1);
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

HWND MakeWindow(const char16_t* cls) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = RecordProc;
  wc.lpszClassName = cls;
  RegisterClassW(&wc);
  return CreateWindowExW(0, cls, u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
}

TEST(Messages, PostedInOrderSentAtOnceAndQuit) {
  HWND h = MakeWindow(u"MsgTestOrder");
  g_got.clear();
  PostMessageW(h, WM_APP + 1, 1, 0);
  PostMessageW(h, WM_APP + 2, 2, 0);
  EXPECT_EQ(SendMessageW(h, WM_APP + 50, 41, 0), 42);
  ASSERT_EQ(g_got.size(), 1u);  // sent at once, before the posted ones
  PostQuitMessage(7);
  MSG m;
  std::vector<UINT> seen;
  while (GetMessageW(&m, nullptr, 0, 0) > 0) {
    seen.push_back(m.message);
    DispatchMessageW(&m);
  }
  EXPECT_EQ(m.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(m.wParam, 7u);
  EXPECT_EQ(seen, (std::vector<UINT>{WM_APP + 1, WM_APP + 2}));
  EXPECT_FALSE(PostMessageW(h, WM_SETTEXT, 0, 0));  // pointer parameters cannot be posted
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MESSAGE_SYNC_ONLY));
  // Filters and PM_NOREMOVE.
  PostMessageW(h, WM_APP + 3, 3, 0);
  PostMessageW(h, WM_APP + 4, 4, 0);
  ASSERT_TRUE(PeekMessageW(&m, nullptr, WM_APP + 4, WM_APP + 4, PM_NOREMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_APP + 4));
  ASSERT_TRUE(PeekMessageW(&m, nullptr, WM_APP + 4, WM_APP + 4, PM_REMOVE));
  ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_APP + 3));
  EXPECT_FALSE(PeekMessageW(&m, nullptr, WM_APP, WM_APP + 10, PM_REMOVE));
  DestroyWindow(h);
}

TEST(Messages, FromAnotherThreadInOrderAndSentAcrossThreads) {
  HWND h = MakeWindow(u"MsgTestThreads");
  g_got.clear();
  std::atomic<LRESULT> sent{0};
  std::thread t([h, &sent] {
    for (WPARAM i = 1; i <= 5; ++i) PostMessageW(h, WM_APP + 1, i, 0);
    // The window's thread answers this while it waits in GetMessage.
    sent = SendMessageW(h, WM_APP + 50, 99, 0);
    PostMessageW(h, WM_APP + 2, 0, 0);
  });
  MSG m;
  while (GetMessageW(&m, nullptr, 0, 0) > 0) {
    DispatchMessageW(&m);
    if (m.message == WM_APP + 2) break;
  }
  t.join();
  EXPECT_EQ(sent.load(), 100);
  std::vector<WPARAM> order;
  for (auto& [msg, wp] : g_got)
    if (msg == WM_APP + 1) order.push_back(wp);
  EXPECT_EQ(order, (std::vector<WPARAM>{1, 2, 3, 4, 5}));
  DestroyWindow(h);
}

// SetForegroundWindow on a window of another thread makes it the foreground
// at once and has its thread activate it later; a window brought forward in
// between keeps the foreground, and the first one is not activated.
TEST(Messages, AWindowOfAnotherThreadIsActivatedOnlyWhileItIsStillInFront) {
  for (bool another : {false, true}) {
    SCOPED_TRACE(another ? "another window brought forward meanwhile" : "nothing else brought forward");
    HWND h = MakeWindow(u"MsgTestForeground");
    ASSERT_TRUE(h);
    SetActiveWindow(nullptr);
    HWND theirs = nullptr;
    std::promise<void> asked, checked;
    std::thread t([&] {
      theirs = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
      SetForegroundWindow(h);
      if (another) SetForegroundWindow(theirs);
      asked.set_value();
      checked.get_future().wait();
      DestroyWindow(theirs);
    });
    asked.get_future().wait();
    EXPECT_EQ(GetForegroundWindow(), another ? theirs : h);
    EXPECT_EQ(GetActiveWindow(), nullptr);  // this thread has not run its activation yet
    plat::uitest::PumpUntilIdle();
    EXPECT_EQ(GetForegroundWindow(), another ? theirs : h);
    EXPECT_EQ(GetActiveWindow(), another ? nullptr : h);
    checked.set_value();
    t.join();
    DestroyWindow(h);
  }
}

TEST(Timers, FireOnTheVirtualClock) {
  plat::SetVirtualClock(true);
  static int ticks = 0;
  static int procTicks = 0;
  ticks = procTicks = 0;
  WNDCLASSW wc{};
  wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    if (m == WM_TIMER && w == 1) ++ticks;
    return DefWindowProcW(h, m, w, l);
  };
  wc.lpszClassName = u"TimerTest";
  RegisterClassW(&wc);
  HWND h = CreateWindowExW(0, u"TimerTest", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  uint64_t start = plat::ClockNowMs();
  const uint64_t realTimeEnds = plat::ClockRealTimeEnds();
  ASSERT_NE(SetTimer(h, 1, 4500, nullptr), 0u);
  UINT_PTR threadTimer = SetTimer(nullptr, 0, 1000, [](HWND, UINT, UINT_PTR, DWORD) { ++procTicks; });
  ASSERT_NE(threadTimer, 0u);
  plat::uitest::PumpUntil([] { return ticks == 3; }, 60000);
  EXPECT_EQ(ticks, 3);
  EXPECT_EQ(plat::ClockNowMs() - start, 13500u);  // three 4.5-second periods, in no wall time
  EXPECT_EQ(plat::ClockRealTimeEnds(), realTimeEnds) << "a wait for the timers ran out in real time";
  EXPECT_EQ(procTicks, 13);
  EXPECT_TRUE(KillTimer(h, 1));
  EXPECT_FALSE(KillTimer(h, 1));
  KillTimer(nullptr, threadTimer);
  DestroyWindow(h);
  plat::SetVirtualClock(false);
}

TEST(Messages, MsgWaitWakesForPostedMessages) {
  HWND h = MakeWindow(u"MsgWaitTest");
  std::thread t([h] { PostMessageW(h, WM_APP + 5, 0, 0); });
  DWORD r = MsgWaitForMultipleObjects(0, nullptr, FALSE, 10000, QS_ALLINPUT);
  t.join();
  EXPECT_EQ(r, 0u);  // WAIT_OBJECT_0 + count
  plat::uitest::PumpUntilIdle();
  EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, QS_ALLINPUT), 0x102u);
  DestroyWindow(h);
}

TEST(Messages, RegisteredMessagesAreSharedByName) {
  UINT a = RegisterWindowMessageW(u"VxTestMessage");
  EXPECT_GE(a, 0xC000u);
  EXPECT_EQ(RegisterWindowMessageW(u"vxtestmessage"), a);
  EXPECT_NE(RegisterWindowMessageW(u"VxOther"), a);
}

// How many entries a folder of /proc lists: the descriptors or threads of a
// process.
int ProcEntries(const std::string& dir) {
  int n = 0;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') ++n;
    closedir(d);
  }
  return n;
}
int OwnDescriptors() { return ProcEntries("/proc/self/fd") - 1; }  // less the one that lists them
int Threads(pid_t pid) { return ProcEntries("/proc/" + std::to_string(pid) + "/task"); }

// Waits, in real time, until `done` holds.
bool RealTimeUntil(const std::function<bool()>& done, int ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// The child ends with the test that started it, whichever way the test ends.
struct ChildGuard {
  pid_t pid = 0;
  ~ChildGuard() {
    if (pid <= 0) return;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
};

// The class wm_child looks for is the process's until the test ends: another
// test registers it with its own window procedure.
struct ParentClass {
  HWND window = nullptr;
  ~ParentClass() {
    if (window) DestroyWindow(window);
    UnregisterClassW(u"VxWmParent", nullptr);
  }
};

// Starts wm_child on the current machine: its pid, 0 when it cannot start.
pid_t SpawnWmChild() {
  std::string helper = std::string(VX_TEST_HELPER_DIR) + "/wm_child";
  char* argv[] = {helper.data(), nullptr};
  pid_t pid = 0;
  return posix_spawn(&pid, helper.c_str(), nullptr, nullptr, argv, environ) == 0 ? pid : 0;
}

// Starts wm_child on the current machine and checks the exchange both ways.
void ExchangeWithChild() {
  ParentClass parentClass;
  HWND h = parentClass.window = MakeWindow(u"VxWmParent");
  ASSERT_TRUE(h);
  g_got.clear();
  pid_t pid = SpawnWmChild();
  ASSERT_GT(pid, 0);
  ChildGuard guard{pid};
  HWND child = nullptr;
  bool got = plat::uitest::PumpUntil(
      [&] {
        if (!child) child = FindWindowW(u"VxWmChild", nullptr);
        return child && g_got.size() >= 3;
      },
      20000);
  if (!got) {
    int early = 0;
    std::string state = "still running";
    if (waitpid(pid, &early, WNOHANG) == pid) {
      guard.pid = 0;
      state = "ended with " + std::to_string(WEXITSTATUS(early));
    }
    FAIL() << "child window " << child << ", " << g_got.size() << " posts seen, child " << state;
  }
  std::vector<WPARAM> order;
  for (auto& [msg, wp] : g_got) order.push_back(wp);
  EXPECT_EQ(order, (std::vector<WPARAM>{1, 2, 3}));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(GetPropW(child, u"Duplex")), 100u);
  WCHAR title[32];
  EXPECT_EQ(GetWindowTextW(child, title, 32), 12);
  EXPECT_EQ(std::u16string(title), u"Child window");
  EXPECT_TRUE(IsWindowVisible(child));
  EXPECT_EQ(SendMessageW(child, WM_APP + 10, 21, 0), 42);
  bool listed = false;
  EnumWindows(
      [](HWND w, LPARAM p) -> BOOL {
        WCHAR cls[32];
        if (GetClassNameW(w, cls, 32) && std::u16string(cls) == u"VxWmChild") *reinterpret_cast<bool*>(p) = true;
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&listed));
  EXPECT_TRUE(listed);
  ASSERT_TRUE(PostMessageW(child, WM_CLOSE, 0, 0));
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  guard.pid = 0;
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_FALSE(IsWindow(child));
  DestroyWindow(h);
  parentClass.window = nullptr;
}

TEST(CrossProcess, ChildFindsUsAndPostsInOrderAndWeFindItsWindow) { ExchangeWithChild(); }

// A window of another process minimised and restored through ShowWindow is
// seen so from here, as a program that brings an earlier copy forward sees it.
TEST(CrossProcess, AWindowOfAnotherProcessIsSeenMinimisedAndRestored) {
  ParentClass parentClass;
  ASSERT_TRUE(parentClass.window = MakeWindow(u"VxWmParent"));
  pid_t pid = SpawnWmChild();
  ASSERT_GT(pid, 0);
  ChildGuard guard{pid};
  HWND child = nullptr;
  ASSERT_TRUE(plat::uitest::PumpUntil([&] { return (child = FindWindowW(u"VxWmChild", nullptr)) != nullptr; }, 20000));
  EXPECT_FALSE(IsIconic(child));
  ShowWindow(child, SW_MINIMIZE);
  EXPECT_TRUE(plat::uitest::PumpUntil([&] { return IsIconic(child) != FALSE; }, 20000));
  EXPECT_TRUE(IsWindowVisible(child));  // a minimised window is still shown
  ShowWindow(child, SW_SHOWNORMAL);
  EXPECT_TRUE(plat::uitest::PumpUntil([&] { return IsIconic(child) == FALSE; }, 20000));
  ASSERT_TRUE(PostMessageW(child, WM_CLOSE, 0, 0));
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  guard.pid = 0;
  EXPECT_FALSE(IsIconic(child));  // gone
}

// ShowWindow on a window of another process is done by that process's thread
// before it returns, and SetForegroundWindow has the window activated there
// only while it is still in front: a program that brings an earlier copy
// forward and ends must not have its calls carried out after what another
// program did to the window since, nor the earlier copy take the foreground
// back later.
TEST(CrossProcess, AWindowOfAnotherProcessIsShownBeforeTheCallReturnsAndTakesNoForegroundBackLater) {
  ParentClass parentClass;
  HWND ours = parentClass.window = MakeWindow(u"VxWmParent");
  ASSERT_TRUE(ours);
  g_got.clear();
  pid_t pid = SpawnWmChild();
  ASSERT_GT(pid, 0);
  ChildGuard guard{pid};
  HWND child = nullptr;
  ASSERT_TRUE(plat::uitest::PumpUntil([&] { return (child = FindWindowW(u"VxWmChild", nullptr)) != nullptr; }, 20000));
  const struct {
    int cmd;
    bool wasVisible, visible, iconic;
  } steps[] = {
      {SW_MINIMIZE, true, true, true},          {SW_SHOWNORMAL, true, true, false},
      {SW_HIDE, true, false, false},            {SW_HIDE, false, false, false},
      {SW_SHOWMINNOACTIVE, false, true, true},  {SW_RESTORE, true, true, false},
      {SW_HIDE, true, false, false},            {SW_SHOWNORMAL, false, true, false},
  };
  int n = 0;
  for (const auto& s : steps) {
    SCOPED_TRACE("step " + std::to_string(n++) + ", ShowWindow " + std::to_string(s.cmd));
    EXPECT_EQ(ShowWindow(child, s.cmd) != FALSE, s.wasVisible);
    EXPECT_EQ(IsWindowVisible(child) != FALSE, s.visible);
    EXPECT_EQ(IsIconic(child) != FALSE, s.iconic);
  }
  // The child's thread is held while another window is brought forward
  // after it, and answers WM_APP+11 once it has done everything before.
  HANDLE go = CreateEventW(nullptr, TRUE, FALSE, u"VxWmChildGo");
  ASSERT_TRUE(go);
  ASSERT_TRUE(PostMessageW(child, WM_APP + 13, 0, 0));
  ASSERT_TRUE(SetForegroundWindow(child));
  EXPECT_EQ(GetForegroundWindow(), child);
  ASSERT_TRUE(SetForegroundWindow(ours));
  SetEvent(go);  // kept open until the child has opened it
  ASSERT_TRUE(PostMessageW(child, WM_APP + 11, reinterpret_cast<WPARAM>(ours), 0));
  EXPECT_TRUE(plat::uitest::PumpUntil(
      [&] { return std::any_of(g_got.begin(), g_got.end(), [](const auto& m) { return m.first == WM_APP + 12; }); },
      20000));
  CloseHandle(go);
  EXPECT_EQ(GetForegroundWindow(), ours);
  ASSERT_TRUE(PostMessageW(child, WM_CLOSE, 0, 0));
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  guard.pid = 0;
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A process that had windows on a machine moves to a new machine made at the
// same root: its socket file and handle counter went with the old folder, and
// a program of the new machine must still reach it and be told apart from it.
TEST(CrossProcess, ANewMachineAtTheSameRootReachesUsToo) {
  HWND before = MakeWindow(u"VxWmEarlier");
  ASSERT_TRUE(before);
  const std::string root = plat::MachineRoot();
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
  plat::SetMachineRoot(root);
  ExchangeWithChild();
  EXPECT_TRUE(IsWindow(before));
  DestroyWindow(before);
}

// Calls to a window of another process on the machine's virtual clock: the
// other process, wm_child, is started as a program of the machine, so that
// the clock counts it from its start.
class CrossProcessCalls : public testing::Test {
 protected:
  void SetUp() override {
    plat::SetVirtualClock(true);
    realTimeEnds_ = plat::ClockRealTimeEnds();
    ASSERT_TRUE(parent_.window = MakeWindow(u"VxWmParent"));
    const std::string dir = plat::MachineRoot() + "/c/Tools";
    std::filesystem::create_directories(dir);
    std::filesystem::copy_file(VX_TEST_HELPER_DIR "/wm_child", dir + "/wm_child.exe",
                               std::filesystem::copy_options::overwrite_existing);
    StartChild();
  }
  void TearDown() override {
    EndChild();
    // Nothing here waited on the virtual clock's time-outs in real time.
    EXPECT_EQ(plat::ClockRealTimeEnds(), realTimeEnds_);
    plat::SetVirtualClock(false);
  }
  void StartChild() {
    std::u16string line = u"C:\\Tools\\wm_child.exe";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &child_));
    CloseHandle(child_.hThread);
    ASSERT_TRUE(plat::uitest::PumpUntil([&] { return (window_ = FindWindowW(u"VxWmChild", nullptr)) != nullptr; },
                                        60000));
    g_got.clear();
  }
  void EndChild() {
    if (!child_.hProcess) return;
    if (WaitForSingleObject(child_.hProcess, 0) != WAIT_OBJECT_0) {
      PostMessageW(window_, WM_CLOSE, 0, 0);
      if (WaitForSingleObject(child_.hProcess, 60000) != WAIT_OBJECT_0) TerminateProcess(child_.hProcess, 1);
    }
    CloseHandle(child_.hProcess);
    child_ = {};
  }
  // How many WM_APP+14 (what 0), WM_SHOWWINDOW (what 1) or posted WM_APP+20
  // (what 2) the window had.
  LRESULT Had(WPARAM what) { return SendMessageW(window_, WM_APP + 15, what, 0); }
  // Until the window has had `posts` of WM_APP+20; false when it has had
  // more or stops short.
  bool HadPosts(LRESULT posts) {
    LRESULT had = 0;
    plat::uitest::PumpUntil([&] { return (had = Had(2)) >= posts; }, 60000);
    return had == posts;
  }
  // Has the thread that carries out our frames in the other program pause
  // `ms` of real time after reading each (0: none), as a loaded machine may.
  static void PauseServing(int ms) { plat::SetMachineSetting("RemoteFramePauseMs", std::to_string(ms)); }
  // Until the window's thread is held in WM_APP+13, which it tells us by a
  // post. Nothing here waits with a time-out meanwhile, so the clock stays.
  bool Held() {
    return plat::uitest::PumpUntil(
        [] { return std::any_of(g_got.begin(), g_got.end(), [](const auto& m) { return m.first == WM_APP + 19; }); },
        INFINITE);
  }
  ParentClass parent_;
  PROCESS_INFORMATION child_{};
  HWND window_ = nullptr;
  uint64_t realTimeEnds_ = 0;
};

// A window that takes longer than any time-out of the layer is waited for as
// long as it takes; its answer comes back and it is carried out once.
TEST_F(CrossProcessCalls, ACallThatTakesLongIsWaitedForAndCarriedOutOnce) {
  const struct {
    const char* call;
    std::function<LRESULT(HWND)> make;
    LRESULT answer;
    WPARAM counted;  // what Had counts
  } rows[] = {
      {"SendMessage", [](HWND w) { return SendMessageW(w, WM_APP + 14, 40000, 0); }, 7, 0},
      {"SendMessageTimeout with time to spare",
       [](HWND w) {
         DWORD_PTR v = 0;
         return SendMessageTimeoutW(w, WM_APP + 14, 40000, 0, SMTO_NORMAL, 60000, &v) ? static_cast<LRESULT>(v) : -1;
       },
       7, 0},
      {"ShowWindow",
       [](HWND w) {
         SendMessageW(w, WM_APP + 17, 40000, 0);
         const BOOL was = ShowWindow(w, SW_HIDE);
         SendMessageW(w, WM_APP + 17, 0, 0);
         return static_cast<LRESULT>(was);
       },
       TRUE, 1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.call);
    const LRESULT before = Had(row.counted);
    const ULONGLONG start = GetTickCount64();
    EXPECT_EQ(row.make(window_), row.answer);
    EXPECT_GE(GetTickCount64() - start, 40000u);
    EXPECT_EQ(Had(row.counted), before + 1);
  }
  EXPECT_FALSE(IsWindowVisible(window_));
}

// SendMessageTimeout gives up when its time runs out (ERROR_TIMEOUT), and
// the window still has the message once.
TEST_F(CrossProcessCalls, ASendMessageTimeoutEndsAtItsTimeAndTheMessageIsStillCarriedOutOnce) {
  DWORD_PTR v = 99;
  const ULONGLONG start = GetTickCount64();
  SetLastError(0);
  EXPECT_EQ(SendMessageTimeoutW(window_, WM_APP + 14, 30000, 0, SMTO_NORMAL, 5000, &v), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TIMEOUT));
  const ULONGLONG ended = GetTickCount64() - start;
  EXPECT_GE(ended, 5000u);
  EXPECT_LT(ended, 30000u);
  EXPECT_EQ(Had(0), 1);  // answered once the window is done with the first
  EXPECT_GE(GetTickCount64() - start, 30000u);
}

// The other program's window procedure sends to a window of ours while it
// handles our call, as a window tells its owner: the waiting thread serves
// it, and the call returns with the window's answer.
TEST_F(CrossProcessCalls, AWindowThatSendsBackToTheCallerIsServedWhileTheCallWaits) {
  const struct {
    const char* call;
    std::function<LRESULT(HWND)> make;
    LRESULT answer;
  } rows[] = {
      {"SendMessage", [](HWND w) { return SendMessageW(w, WM_APP + 16, 5, 0); }, 6},
      {"SendMessageTimeout",
       [](HWND w) {
         DWORD_PTR v = 0;
         return SendMessageTimeoutW(w, WM_APP + 16, 5, 0, SMTO_NORMAL, 60000, &v) ? static_cast<LRESULT>(v) : -1;
       },
       6},
      {"ShowWindow",
       [](HWND w) {
         SendMessageW(w, WM_APP + 17, 0, 5);
         const BOOL was = ShowWindow(w, IsWindowVisible(w) ? SW_HIDE : SW_SHOWNOACTIVATE);
         SendMessageW(w, WM_APP + 17, 0, 0);
         return static_cast<LRESULT>(was != FALSE);
       },
       1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.call);
    g_got.clear();
    EXPECT_EQ(row.make(window_), row.answer);
    EXPECT_EQ(g_got, (std::vector<std::pair<UINT, WPARAM>>{{WM_APP + 50, 5}}));
  }
}

// While one thread waits for the other program's window, this process's
// other threads make, move and ask about windows of their own and post to
// the other program: none of them waits for that window.
TEST_F(CrossProcessCalls, AWaitingCallHoldsUpNoOtherThread) {
  HANDLE go = CreateEventW(nullptr, TRUE, FALSE, u"VxWmChildGo");
  ASSERT_TRUE(go);
  HWND host = CreateWindowExW(0, u"VxWmParent", u"", WS_POPUP, 0, 0, 200, 200, nullptr, nullptr, nullptr, nullptr);
  HWND moved = CreateWindowExW(0, u"VxWmParent", u"", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(host && moved);
  std::atomic<bool> answered{false};
  std::thread caller([&] {
    SendMessageW(window_, WM_APP + 13, 0, 0);  // held until "go"
    answered = true;
  });
  ASSERT_TRUE(Held());
  const struct {
    const char* call;
    std::function<bool()> make;
  } rows[] = {
      {"CreateWindowEx",
       [] {
         HWND h = CreateWindowExW(0, u"VxWmParent", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
         return h && DestroyWindow(h);
       }},
      {"SetParent", [&] { return SetParent(moved, host) == nullptr && GetParent(moved) == host; }},
      {"GetWindowRect",
       [&] {
         RECT r{};
         return GetWindowRect(host, &r) && r.right - r.left == 200;
       }},
      {"PostMessage", [&] { return PostMessageW(window_, WM_APP + 20, 0, 0) != FALSE; }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.call);
    bool done = false;
    std::thread other([&] { done = row.make(); });
    other.join();
    EXPECT_TRUE(done);
    EXPECT_FALSE(answered) << "done only once the waiting call had ended";
  }
  SetEvent(go);
  caller.join();
  EXPECT_TRUE(answered);
  DestroyWindow(host);
  CloseHandle(go);
}

// Calls to a window whose process has ended fail at once as calls to a
// window that is gone, and so does a call whose window's process ends while
// the call waits.
TEST_F(CrossProcessCalls, CallsToAWindowWhoseProcessEndedFailAsToAWindowThatIsGone) {
  LRESULT during = -1;
  DWORD duringError = 0;
  std::thread caller([&] {
    SetLastError(0);
    during = SendMessageW(window_, WM_APP + 13, 0, 0);  // held until the process ends
    duringError = GetLastError();
  });
  ASSERT_TRUE(Held());
  ASSERT_TRUE(TerminateProcess(child_.hProcess, 9));
  ASSERT_EQ(WaitForSingleObject(child_.hProcess, INFINITE), WAIT_OBJECT_0);
  caller.join();
  EXPECT_EQ(during, 0);
  EXPECT_EQ(duringError, static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  const struct {
    const char* call;
    std::function<LRESULT(HWND)> make;
  } rows[] = {
      {"SendMessage", [](HWND w) { return SendMessageW(w, WM_APP + 10, 1, 0); }},
      {"SendMessageTimeout",
       [](HWND w) {
         DWORD_PTR v = 0;
         return SendMessageTimeoutW(w, WM_APP + 10, 1, 0, SMTO_NORMAL, 1000, &v);
       }},
      {"ShowWindow", [](HWND w) { return static_cast<LRESULT>(ShowWindow(w, SW_SHOW)); }},
      {"PostMessage", [](HWND w) { return static_cast<LRESULT>(PostMessageW(w, WM_APP + 20, 0, 0)); }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.call);
    SetLastError(0);
    EXPECT_EQ(row.make(window_), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  }
  EXPECT_FALSE(IsWindow(window_));
}

// The thread of the other program that carries out a call is left
// unscheduled between reading it and handing it to the window's thread:
// the clock waits for it, and a SendMessageTimeout is not timed out by a jump
// past it.
TEST_F(CrossProcessCalls, ACallIsNotTimedOutWhileTheOtherProgramHandsItToTheWindow) {
  EXPECT_EQ(Had(0), 0);  // the program has started and waits for messages
  PauseServing(300);
  DWORD_PTR v = 0;
  const ULONGLONG start = GetTickCount64();
  SetLastError(0);
  EXPECT_NE(SendMessageTimeoutW(window_, WM_APP + 10, 21, 0, SMTO_NORMAL, 5000, &v), 0)
      << "error " << GetLastError();
  EXPECT_EQ(v, 42u);
  EXPECT_LT(GetTickCount64() - start, 5000u);
  PauseServing(0);
}

// A program that waits on the machine's clock for a post of ours has it
// before its time runs out, as on Windows, where the post is in its queue
// at once: though we let the clock run at once after posting, and the post
// is on its way longer than the other program's waits on it would last.
TEST_F(CrossProcessCalls, APostIsInTheWindowsQueueBeforeTheClockMovesPastIt) {
  const pid_t pid = static_cast<pid_t>(child_.dwProcessId);
  const struct {
    const char* how;
    bool stopped;  // the program is stopped for a while: nothing of it reads the post
    LPARAM sleeps;  // the program sleeps out its time and then looks (1), or waits for messages (0)
  } rows[] = {
      {"the program is slow to put it in the queue", false, 0},
      {"the program is stopped while it is on its way", true, 0},
      {"the program sleeps and then looks", false, 1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.how);
    g_got.clear();
    ASSERT_TRUE(PostMessageW(window_, WM_APP + 21, 5000, row.sleeps));
    // Looked for without a wait on the clock, which the program's wait would end.
    ASSERT_TRUE(RealTimeUntil(
        [] {
          plat::uitest::PumpUntilIdle();
          return std::any_of(g_got.begin(), g_got.end(), [](const auto& m) { return m.first == WM_APP + 22; });
        },
        60000));
    // The clock moves only once the program waits for the post.
    Sleep(2000);
    PauseServing(300);
    if (row.stopped) {
      ASSERT_EQ(kill(pid, SIGSTOP), 0);
    }
    ASSERT_TRUE(PostMessageW(window_, WM_APP + 20, 0, 0));
    std::thread resume([&] {
      if (!row.stopped) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      kill(pid, SIGCONT);
    });
    const ULONGLONG start = GetTickCount64();
    Sleep(10000);
    resume.join();
    EXPECT_EQ(GetTickCount64() - start, 10000u);
    PauseServing(0);
    EXPECT_EQ(Had(3), 1) << "the program's wait ran out before it had the post";
  }
}

// Several threads post to the other program at once, as fast as they can:
// the program runs and takes its posts, so that none is refused, and the
// window has each once. Windows keeps up to 10,000 posts in a queue; each row
// posts that many.
TEST_F(CrossProcessCalls, PostsOfSeveralThreadsAtOnceAreAllTakenAndEachArrivesOnce) {
  const struct {
    int threads, posts;  // posts of each thread
  } rows[] = {{4, 2500}, {8, 1250}, {16, 625}};
  LRESULT expected = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(std::to_string(row.threads) + " threads");
    std::atomic<int> refused{0};
    std::atomic<DWORD> error{0};
    std::vector<std::thread> posters;
    for (int t = 0; t < row.threads; ++t)
      posters.emplace_back([&] {
        for (int i = 0; i < row.posts; ++i)
          if (!PostMessageW(window_, WM_APP + 20, static_cast<WPARAM>(i), 0)) {
            ++refused;
            error = GetLastError();
          }
      });
    for (std::thread& t : posters) t.join();
    EXPECT_EQ(refused.load(), 0) << "last error " << error.load();
    expected += row.threads * row.posts - refused.load();
    EXPECT_TRUE(HadPosts(expected));
  }
}

// A program that is stopped takes none of its posts: once the room its
// connection has is used, posts to it are refused as to a full queue
// (ERROR_NOT_ENOUGH_QUOTA) instead of waiting for it to run. Run again, it
// has each post that was taken once and takes posts again.
TEST_F(CrossProcessCalls, PostsToAStoppedProgramAreRefusedOnceItsRoomIsUsedAndNoneWaitsForIt) {
  const pid_t pid = static_cast<pid_t>(child_.dwProcessId);
  ASSERT_EQ(kill(pid, SIGSTOP), 0);
  std::atomic<LRESULT> taken{0};
  std::atomic<DWORD> error{0};
  std::thread poster([&] {
    for (int i = 0; i < 20000; ++i) {
      if (!PostMessageW(window_, WM_APP + 20, static_cast<WPARAM>(i), 0)) {
        error = GetLastError();
        return;
      }
      ++taken;
    }
  });
  // The program is kept stopped for long enough to see a post that waits for it.
  const bool refused = RealTimeUntil([&] { return error.load() != 0; }, 30000);
  kill(pid, SIGCONT);
  poster.join();
  EXPECT_TRUE(refused) << "a post waited for the stopped program; " << taken.load() << " taken";
  EXPECT_EQ(error.load(), static_cast<DWORD>(ERROR_NOT_ENOUGH_QUOTA));
  EXPECT_TRUE(HadPosts(taken.load()));
  EXPECT_TRUE(PostMessageW(window_, WM_APP + 20, 0, 0));
  EXPECT_TRUE(HadPosts(taken.load() + 1));
}

// A call that gives up while the window's thread is held leaves no thread of
// the other program waiting for that window on its behalf: each call's
// serving thread ends with the call's connection, and the messages are
// still carried out once the window's thread is free.
TEST_F(CrossProcessCalls, ACallThatGaveUpLeavesNoThreadOfTheOtherProgramWaiting) {
  HANDLE go = CreateEventW(nullptr, TRUE, FALSE, u"VxWmChildGo");
  ASSERT_TRUE(go);
  ASSERT_TRUE(PostMessageW(window_, WM_APP + 13, 0, 0));
  ASSERT_TRUE(Held());
  const pid_t pid = static_cast<pid_t>(child_.dwProcessId);
  const int threads = Threads(pid);
  constexpr int kCalls = 4;
  for (int i = 0; i < kCalls; ++i) {
    DWORD_PTR v = 0;
    SetLastError(0);
    EXPECT_EQ(SendMessageTimeoutW(window_, WM_APP + 14, 0, 0, SMTO_NORMAL, 1000, &v), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TIMEOUT));
  }
  EXPECT_TRUE(RealTimeUntil([&] { return Threads(pid) <= threads; }, 20000))
      << "the other program has " << Threads(pid) - threads << " threads more";
  SetEvent(go);
  CloseHandle(go);
  EXPECT_EQ(Had(0), kCalls);
}

// Programs called and posted to that end in turn leave no connection open
// here: what was kept for each goes when the next connection is made.
TEST_F(CrossProcessCalls, ProgramsThatEndedLeaveNoConnectionsBehind) {
  auto talk = [&] {
    EXPECT_EQ(Had(0), 0);
    EXPECT_TRUE(PostMessageW(window_, WM_APP + 20, 0, 0));
    EXPECT_TRUE(HadPosts(1));
  };
  talk();
  const int descriptors = OwnDescriptors();
  for (int i = 0; i < 5 && !HasFatalFailure(); ++i) {
    EndChild();
    StartChild();
    talk();
  }
  EXPECT_LE(OwnDescriptors(), descriptors + 1);
}

// Machines made and removed in turn, each with a top-level window of ours in
// it, leave no listening socket, thread or folder behind: what was kept for
// a removed machine goes when the process moves to the next one.
TEST(CrossProcess, RemovedMachinesLeaveNoSocketOrThreadBehind) {
  const std::string home = plat::MachineRoot();
  // The roots are deep, as the tests' are, so that their socket files are
  // reached through their folders.
  const std::string base = home + "/removed-machines-" + std::string(80, 'm');
  int descriptors = 0, threads = 0;
  std::error_code ec;
  for (int i = 0; i < 20; ++i) {
    const std::string root = base + "/" + std::to_string(i);
    std::filesystem::create_directories(root, ec);
    plat::SetMachineRoot(root);
    HWND h = CreateWindowExW(0, u"Static", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(h);
    DestroyWindow(h);
    plat::SetMachineRoot(home);
    std::filesystem::remove_all(root, ec);
    if (i == 1) {
      descriptors = OwnDescriptors();
      threads = Threads(getpid());
    }
  }
  std::filesystem::remove_all(base, ec);
  EXPECT_LE(OwnDescriptors(), descriptors + 2);
  EXPECT_TRUE(RealTimeUntil([&] { return Threads(getpid()) <= threads + 1; }, 10000))
      << Threads(getpid()) - threads << " threads more";
}

}  // namespace
