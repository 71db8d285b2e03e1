#include <gtest/gtest.h>
#include <plat/machine.h>
#include <plat/uitest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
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

}  // namespace
