// The disc start splash, run in the test's process as the program runs it
// and driven on the machine clock, and the real program started twice.
#include "autorun.h"

#include <gtest/gtest.h>
#include <plat/gditest.h>
#include <plat/machine.h>
#include <plat/process.h>
#include <plat/uitest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "painted_pixels.h"
#include "real_time.h"

namespace {

namespace fs = std::filesystem;

fs::path OnDrive(char drive, const std::string& relative) {
  return fs::path(plat::MachineRoot()) / std::string(1, drive) / relative;
}

void CopyInto(const std::string& from, const fs::path& to) {
  fs::create_directories(to.parent_path());
  fs::copy_file(from, to, fs::copy_options::overwrite_existing);
}

std::vector<std::string> Started() {
  std::vector<std::string> out;
  for (const auto& e : plat::JournalEntries("process")) out.push_back(e.text);
  return out;
}

std::vector<plat::JournalEntry> Animations() { return plat::JournalEntries("window"); }

// Why a start that raises another process's splash during its fade-in waits
// in real time.
constexpr const char* kRaisedDuringItsFadeIn =
    "the second start's ShowWindow of the first splash waits for the first's thread, which is in its fade-in, and a "
    "thread waiting for another process's window to answer holds the machine clock";

// The disc: the splash at D:\autorun.exe, both installer builds in
// D:\SETUP, and a Setup.exe in the current folder and on PATH as well.
class Splash : public ::testing::Test {
 protected:
  void SetUp() override {
    WCHAR image[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, image, MAX_PATH);
    image_ = image;
    CopyInto(VX_AUTORUN_RESOURCES, OnDrive('c', "splash.vxres"));
    resources_ = LoadLibraryExW(u"C:\\splash.vxres", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(resources_, nullptr);
    AfxSetResourceHandle(resources_);
    CopyInto(VX_PROCESS_HELPER, OnDrive('d', "SETUP/Setup64.exe"));
    CopyInto(VX_PROCESS_HELPER, OnDrive('d', "SETUP/Setup.exe"));
    plat::SetProgramImagePath(u"D:\\autorun.exe");
    plat::SetVirtualClock(true);
  }
  void TearDown() override {
    plat::uitest::PumpUntilIdle();
    plat::SetVirtualClock(false);
    plat::SetProgramImagePath(image_);
    AfxSetResourceHandle(nullptr);
    if (resources_) FreeLibrary(resources_);
  }
  static void RunProgram() {
    CAutorunApp app;
    AfxWinMain(nullptr, nullptr, nullptr, SW_SHOWNORMAL);
  }
  std::u16string image_;
  HMODULE resources_ = nullptr;
};

TEST_F(Splash, StartsTheBuildThatFitsTheMachineOnceAfterTheFades) {
  struct {
    const char* architecture;
    const char* missing;
    const char* program;
  } cases[] = {
      {"x64", "", "D:\\SETUP\\Setup64.exe"},
      {"x86", "", "D:\\SETUP\\Setup.exe"},
      {"x64", "kernel32.dll!GetNativeSystemInfo", "D:\\SETUP\\Setup.exe"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program + std::string(" ") + c.architecture);
    plat::SetMachineSetting("NativeArchitecture", c.architecture);
    plat::SetMissingModules(c.missing);
    size_t startsBefore = Started().size(), animationsBefore = Animations().size();
    RunProgram();
    std::vector<std::string> started = Started();
    ASSERT_EQ(started.size(), startsBefore + 1);
    EXPECT_EQ(started.back().rfind(std::string(c.program) + "|\"" + c.program + "\"|1|", 0), 0u) << started.back();
    std::vector<plat::JournalEntry> animations = Animations();
    ASSERT_EQ(animations.size(), animationsBefore + 2);
    const plat::JournalEntry& in = animations[animationsBefore];
    const plat::JournalEntry& out = animations[animationsBefore + 1];
    EXPECT_NE(in.text.find("800 ms AW_BLEND"), std::string::npos) << in.text;
    EXPECT_NE(out.text.find("1500 ms AW_HIDE|AW_BLEND"), std::string::npos) << out.text;
    // After the fade-in: the pause, then the whole fade-out, then the start.
    const plat::JournalEntry start = plat::JournalEntries("process").back();
    EXPECT_GE(out.timeMs, in.timeMs + kFadeInMs + kLaunchPauseMs);
    EXPECT_GE(start.timeMs, out.timeMs + kFadeOutMs);
  }
  plat::SetMissingModules("");
}

TEST_F(Splash, AMissingInstallerStartsNothingFromTheCurrentFolderOrPath) {
  fs::remove_all(OnDrive('d', "SETUP"));
  CopyInto(VX_PROCESS_HELPER, OnDrive('c', "Work/Setup.exe"));
  CopyInto(VX_PROCESS_HELPER, OnDrive('c', "Work/SETUP/Setup.exe"));
  CopyInto(VX_PROCESS_HELPER, OnDrive('c', "Windows/System32/SETUP/Setup.exe"));
  ASSERT_TRUE(SetCurrentDirectoryW(u"C:\\Work"));
  plat::SetMachineSetting("NativeArchitecture", "x86");
  RunProgram();
  EXPECT_TRUE(Started().empty());
  EXPECT_EQ(Animations().size(), 2u);
}

// The disc's folder named with a look-alike letter (a fullwidth "V"): the
// path's ANSI form with the plain letter would start another folder's
// installer, so nothing starts.
TEST_F(Splash, AFolderNamedWithALookAlikeStartsNoOtherInstaller) {
  CopyInto(VX_PROCESS_HELPER, OnDrive('d', "\xEF\xBC\xB6/SETUP/Setup64.exe"));
  CopyInto(VX_PROCESS_HELPER, OnDrive('d', "V/SETUP/Setup64.exe"));
  plat::SetProgramImagePath(u"D:\\\uFF36\\autorun.exe");
  plat::SetMachineSetting("NativeArchitecture", "x64");
  RunProgram();
  EXPECT_TRUE(Started().empty()) << Started().front();
  EXPECT_EQ(Animations().size(), 2u) << "the splash showed all the same";
}

// A splash that gets input before its first paint, as a user's keys or a
// closing would come while it fades in.
class EarlyInputSplash : public CAutorunDlg {
 public:
  explicit EarlyInputSplash(std::vector<MSG> input) : m_Input(std::move(input)) {}
  BOOL OnInitDialog() override {
    BOOL result = CAutorunDlg::OnInitDialog();
    for (const MSG& m : m_Input) PostMessageW(m_hWnd, m.message, m.wParam, m.lParam);
    return result;
  }
  std::vector<MSG> m_Input;
};

TEST_F(Splash, KeysDoNothingAndClosingBeforeTheLaunchStartsNothing) {
  auto key = [](UINT message, WPARAM vk, LPARAM lParam = 1) { return MSG{nullptr, message, vk, lParam, 0, {}}; };
  const LPARAM altDown = 1 | (1 << 29);
  struct {
    const char* name;
    std::vector<MSG> input;
    bool launched;
  } cases[] = {
      {"Enter, Escape, Space",
       {key(WM_KEYDOWN, VK_RETURN), key(WM_KEYDOWN, VK_ESCAPE), key(WM_KEYDOWN, VK_SPACE)},
       true},
      {"WM_CLOSE", {key(WM_CLOSE, 0, 0)}, false},
      {"Alt+F4", {key(WM_SYSKEYDOWN, VK_F4, altDown)}, false},
  };
  plat::SetMachineSetting("NativeArchitecture", "x64");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    size_t startsBefore = Started().size(), animationsBefore = Animations().size();
    EarlyInputSplash dialog(c.input);
    dialog.DoModal();
    EXPECT_EQ(dialog.m_hWnd, nullptr);
    EXPECT_EQ(Started().size(), startsBefore + (c.launched ? 1 : 0));
    std::vector<plat::JournalEntry> animations = Animations();
    ASSERT_EQ(animations.size(), animationsBefore + 2);
    EXPECT_NE(animations.back().text.find("1500 ms AW_HIDE|AW_BLEND"), std::string::npos);
  }
}

TEST_F(Splash, ASecondStartRaisesTheRunningSplashAndEnds) {
  // A running splash of another start: a window with the splash property.
  HWND running = CreateWindowExW(0, u"Static", u"splash", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(running, nullptr);
  SetPropW(running, kSplashProperty, reinterpret_cast<HANDLE>(kSplashPropertyValue));
  HWND found = nullptr;
  EnumWindows(&FindRunningSplash, reinterpret_cast<LPARAM>(&found));
  EXPECT_EQ(found, running);
  RunProgram();
  EXPECT_TRUE(Started().empty());
  EXPECT_TRUE(Animations().empty());
  EXPECT_TRUE(IsWindowVisible(running));
  EXPECT_EQ(GetForegroundWindow(), running);
  DestroyWindow(running);
}

TEST_F(Splash, PaintsTheSplashStretchedOverTheClientArea) {
  // The picture: 720 by 540 in 32 bits, the series' name in white on the
  // blue band at the top, the printer (its dark outline and its green
  // light) on the light ground below, not a few flat fills.
  int bits = 0;
  const plat::gdi::WindowPixels splash = plat::uitest::BitmapResourcePixels(resources_, MAKEINTRESOURCEW(IDB_SPLASH), &bits);
  ASSERT_EQ(splash.width, 720);
  ASSERT_EQ(splash.height, 540);
  EXPECT_EQ(bits, 32);
  auto count = [&](int y0, int y1, auto&& is) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = 0; x < splash.width; ++x) n += is(splash.At(x, y));
    return n;
  };
  auto blue = [](unsigned p) { return (p & 0xFF) > 0x90 && ((p >> 16) & 0xFF) < 0x40; };
  auto white = [](unsigned p) { return p == 0xFFFFFF; };
  auto outline = [](unsigned p) { return p == 0x34414F; };
  auto light = [](unsigned p) { return p == 0x2EA44F; };
  EXPECT_GT(count(0, 140, blue), 720 * 140 / 2) << "the band";
  EXPECT_GT(count(30, 125, white), 2000) << "the series' name on the band";
  EXPECT_GT(count(160, 540, outline), 3000) << "the printer's outline";
  EXPECT_GT(count(160, 540, light), 100) << "the printer's light";
  std::set<unsigned> colours(splash.rgb.begin(), splash.rgb.end());
  EXPECT_GT(colours.size(), 200u);

  CAutorunDlg dialog;
  ASSERT_TRUE(dialog.Create(IDD_AUTORUN_DIALOG));
  EXPECT_EQ(reinterpret_cast<ULONG_PTR>(GetPropW(dialog.m_hWnd, kSplashProperty)), kSplashPropertyValue);
  RECT client;
  GetClientRect(dialog.m_hWnd, &client);
  ASSERT_GT(client.right, 720 / 2);
  HDC dc = GetDC(dialog.m_hWnd);
  ASSERT_TRUE(SendMessageW(dialog.m_hWnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0));
  // Stretched over the whole client area: a grid of client points each
  // shows the picture's pixel at its place (or one beside it).
  int points = 0, matching = 0;
  for (int gy = 0; gy < 27; ++gy)
    for (int gx = 0; gx < 36; ++gx) {
      const int x = (2 * gx + 1) * client.right / 72, y = (2 * gy + 1) * client.bottom / 54;
      const int bx = x * 720 / client.right, by = y * 540 / client.bottom;
      const COLORREF painted = GetPixel(dc, x, y);
      const unsigned rgb = (GetRValue(painted) << 16) | (GetGValue(painted) << 8) | GetBValue(painted);
      bool found = false;
      for (int dy = -1; dy <= 1 && !found; ++dy)
        for (int dx = -1; dx <= 1 && !found; ++dx)
          found = splash.At(std::clamp(bx + dx, 0, 719), std::clamp(by + dy, 0, 539)) == rgb;
      ++points;
      matching += found;
    }
  EXPECT_GT(matching, points * 95 / 100);
  ReleaseDC(dialog.m_hWnd, dc);
  EXPECT_TRUE(plat::gdi::SaveWindowPng(dialog.m_hWnd, plat::MachineRoot() + "/splash.png"));
  dialog.DestroyWindow();
  EXPECT_TRUE(Started().empty());
}

// The real program: a start while a splash shows (a window of this process
// with the splash property) raises it and ends at once; a start alone shows
// the splash and starts the installer once.
TEST(SplashProgram, AStartWhileASplashShowsEndsAtOnceAndAloneStartsTheInstaller) {
  CopyInto(VX_AUTORUN_PROGRAM, OnDrive('d', "autorun.exe"));
  CopyInto(VX_AUTORUN_RESOURCES, OnDrive('d', "autorun.exe.vxres"));
  CopyInto(VX_PROCESS_HELPER, OnDrive('d', "SETUP/Setup64.exe"));
  plat::SetMachineSetting("NativeArchitecture", "x64");
  plat::SetVirtualClock(true);
  // Runs the program to its end, handling what it asks of this process's windows meanwhile.
  auto run = [] {
    std::u16string line = u"\"D:\\autorun.exe\"";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    CloseHandle(pi.hThread);
    EXPECT_TRUE(plat::uitest::PumpUntil([&] { return WaitForSingleObject(pi.hProcess, 0) == WAIT_OBJECT_0; }, 600000));
    CloseHandle(pi.hProcess);
  };
  auto setupStarts = [] {
    int n = 0;
    for (const std::string& s : Started()) n += s.rfind("D:\\SETUP\\Setup64.exe|\"D:\\SETUP\\Setup64.exe\"|1|", 0) == 0;
    return n;
  };

  HWND running = CreateWindowExW(0, u"Static", u"splash", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(running, nullptr);
  SetPropW(running, kSplashProperty, reinterpret_cast<HANDLE>(kSplashPropertyValue));
  run();
  EXPECT_EQ(setupStarts(), 0);
  EXPECT_TRUE(Animations().empty());
  DestroyWindow(running);

  run();
  EXPECT_EQ(setupStarts(), 1);
  EXPECT_EQ(Animations().size(), 2u);
  plat::SetVirtualClock(false);
}

// A second start while the real program's splash still fades in: the
// first copy runs as its own process, this process starts second as soon as
// the first began its fade-in (this thread polls without waiting, so the
// machine clock cannot carry the first past its fade-in meanwhile).
TEST_F(Splash, AStartDuringAnotherProcesssFadeInRaisesItsSplash) {
  plat::test::WaitsInRealTime(kRaisedDuringItsFadeIn);
  CopyInto(VX_AUTORUN_PROGRAM, OnDrive('d', "autorun.exe"));
  CopyInto(VX_AUTORUN_RESOURCES, OnDrive('d', "autorun.exe.vxres"));
  plat::SetMachineSetting("NativeArchitecture", "x64");
  auto fadeIns = [] {
    int n = 0;
    for (const plat::JournalEntry& e : Animations()) n += e.text.find("800 ms AW_BLEND") != std::string::npos;
    return n;
  };
  auto setupStarts = [] {
    int n = 0;
    for (const std::string& s : Started()) n += s.rfind("D:\\SETUP\\Setup64.exe|", 0) == 0;
    return n;
  };
  std::u16string line = u"\"D:\\autorun.exe\"";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION first{};
  ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &first));
  CloseHandle(first.hThread);
  // The bound only keeps a broken program from holding the test.
  auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (fadeIns() == 0 && std::chrono::steady_clock::now() < giveUp) std::this_thread::yield();
  ASSERT_EQ(fadeIns(), 1) << "the first splash never began to fade in";
  RunProgram();
  EXPECT_EQ(fadeIns(), 1) << "the second start showed no splash of its own";
  EXPECT_TRUE(plat::uitest::PumpUntil([&] { return WaitForSingleObject(first.hProcess, 0) == WAIT_OBJECT_0; }, 600000));
  CloseHandle(first.hProcess);
  EXPECT_EQ(setupStarts(), 1) << "the installer starts once, from the first splash";
}

// Two starts at the same moment, as a double click on the disc gives them:
// one shows the splash and starts the installer, the other ends, also when
// it looks before the first has made its window. Many rounds, since which
// start comes first, and how far, differs from round to round.
TEST_F(Splash, TwoStartsAtOnceStartTheInstallerOnce) {
  plat::test::WaitsInRealTime(std::string("in the rounds where the second start finds the first splash: ") +
                              kRaisedDuringItsFadeIn);
  CopyInto(VX_AUTORUN_PROGRAM, OnDrive('d', "autorun.exe"));
  CopyInto(VX_AUTORUN_RESOURCES, OnDrive('d', "autorun.exe.vxres"));
  plat::SetMachineSetting("NativeArchitecture", "x64");
  auto setupStarts = [] {
    int n = 0;
    for (const std::string& s : Started()) n += s.rfind("D:\\SETUP\\Setup64.exe|", 0) == 0;
    return n;
  };
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    const int before = setupStarts();
    PROCESS_INFORMATION starts[2] = {};
    for (PROCESS_INFORMATION& pi : starts) {
      std::u16string line = u"\"D:\\autorun.exe\"";
      STARTUPINFOW si{};
      si.cb = sizeof si;
      ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
      CloseHandle(pi.hThread);
    }
    for (PROCESS_INFORMATION& pi : starts) {
      auto ended = [&] { return WaitForSingleObject(pi.hProcess, 0) == WAIT_OBJECT_0; };
      EXPECT_TRUE(plat::uitest::PumpUntil(ended, 600000));
      CloseHandle(pi.hProcess);
    }
    EXPECT_EQ(setupStarts(), before + 1);
  }
}

}  // namespace
