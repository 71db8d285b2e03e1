// The manual-duplex prompt, run in the test's process as the program runs
// it and driven as a user does, painted at each step; and the real program
// started twice.
#include "flipdlg.h"

#include <gtest/gtest.h>
#include <plat/gditest.h>
#include <plat/machine.h>
#include <plat/process.h>
#include <plat/spooler.h>
#include <plat/uitest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "res_module.h"

namespace {

const WCHAR kDriverFolder[] = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\";
const WCHAR kModelLine[] = u"VX ZX5531B7 Series";

void WriteLanguageDll(const std::string& code) {
  std::string text = "LANGUAGE 0x0409\nSTRINGTABLE {\n";
  for (int id = 5101; id <= 5106; ++id) text += " " + std::to_string(id) + " \"" + std::to_string(id) + "-" + code + "\"\n";
  text += "}\n";
  std::vector<BYTE> bytes;
  std::string error;
  ASSERT_TRUE(plat::res::CompileModuleText(text, ".", &bytes, &error)) << error;
  std::ofstream(plat::PrinterDriverVersionFolder() + "/ZX5531B7" + code + ".dll", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), (std::streamsize)bytes.size());
}

void RemoveLanguageDll(const std::string& code) {
  std::remove((plat::PrinterDriverVersionFolder() + "/ZX5531B7" + code + ".dll").c_str());
}

void SetLanguageValue(const std::u16string& commandLine, DWORD type, const std::u16string& value) {
  std::u16string key = (u"SOFTWARE\\" + commandLine).substr(0, 200);
  HKEY h = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr), 0);
  RegSetValueExW(h, u"Language", 0, type, reinterpret_cast<const BYTE*>(value.c_str()),
                 (DWORD)((value.size() + 1) * sizeof(WCHAR)));
  RegCloseKey(h);
}

// The colour of a bitmap's top-left corner, which tells the frames apart.
COLORREF CornerOf(HBITMAP bitmap) {
  if (!bitmap) return CLR_INVALID;
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bitmap);
  COLORREF c = GetPixel(dc, 2, 2);
  SelectObject(dc, old);
  DeleteDC(dc);
  return c;
}

HBITMAP ShownFrame(HWND prompt) {
  return reinterpret_cast<HBITMAP>(SendMessageW(GetDlgItem(prompt, IDC_PICTURE), BM_GETIMAGE, IMAGE_BITMAP, 0));
}

std::u16string TextOf(HWND hwnd) {
  WCHAR text[256] = {};
  GetWindowTextW(hwnd, text, 256);
  return text;
}

// Pixels of a control's rectangle, as its window was painted, that `match`.
int PaintedIn(HWND window, HWND control, const std::function<bool(unsigned)>& match) {
  plat::gdi::WindowPixels px;
  if (!plat::gdi::ReadWindowPixels(window, &px)) return -1;
  RECT w, c;
  GetWindowRect(window, &w);
  GetWindowRect(control, &c);
  int n = 0;
  for (int y = std::max<LONG>(0, c.top - w.top); y < std::min<LONG>(px.height, c.bottom - w.top); ++y)
    for (int x = std::max<LONG>(0, c.left - w.left); x < std::min<LONG>(px.width, c.right - w.left); ++x)
      n += match(px.At(x, y));
  return n;
}

// A COLORREF as a painted pixel (0x00RRGGBB).
unsigned PixelOf(COLORREF c) { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }

const COLORREF kRed = RGB(220, 30, 30), kGreen = RGB(30, 200, 30), kBlue = RGB(30, 30, 220);
const COLORREF kCyan = RGB(30, 200, 200), kMagenta = RGB(200, 30, 200), kYellow = RGB(220, 220, 30);

class FlipPrompt : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* code : {"enus", "he", "ru", "zhcn"}) WriteLanguageDll(code);
    plat::SetProgramImagePath(std::u16string(kDriverFolder) + u"ZX5531B7Flipdlg.exe");
    plat::SetMachineSetting("SystemLocale", "0409");
    UseResources(VX_FLIPDLG_RESOURCES);
    plat::SetVirtualClock(true);
  }
  void TearDown() override {
    plat::SetVirtualClock(false);
    AfxSetResourceHandle(nullptr);
    if (resources_) FreeLibrary(resources_);
  }
  void UseResources(const std::string& file) {
    if (resources_) FreeLibrary(resources_);
    std::string to = plat::MachineRoot() + "/c/prompt" + std::to_string(++serial_) + ".vxres";
    std::filesystem::copy_file(file, to, std::filesystem::copy_options::overwrite_existing);
    resources_ = LoadLibraryExW((u"C:\\prompt" + plat::Utf16(std::to_string(serial_)) + u".vxres").c_str(), nullptr,
                                LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(resources_, nullptr);
    AfxSetResourceHandle(resources_);
  }
  // Runs the program's start-up with `commandLine`; `whileShown` runs once
  // the prompt waits for the user.
  void Run(std::u16string commandLine, std::function<void(HWND)> whileShown = nullptr) {
    if (whileShown) plat::uitest::OnModalIdle(whileShown);
    CFlipdlgApp app;
    AfxWinMain(nullptr, nullptr, commandLine.data(), SW_SHOWNORMAL);
    EXPECT_EQ(plat::uitest::PendingModalScript(), 0u);
  }
  std::string Png(const std::string& name) { return plat::MachineRoot() + "/" + name + ".png"; }
  HMODULE resources_ = nullptr;
  int serial_ = 0;
};

TEST_F(FlipPrompt, LanguageDialogAndTexts) {
  const std::u16string longLine = u"VX ZX5531B7 Series with a name that runs past the sixty-three characters of a key";
  struct Case {
    std::u16string commandLine;
    DWORD type;
    std::u16string value;  // empty: no value
    const char* systemLocale;
    const char* missing;
    bool mirrored;
    std::u16string title;
  } cases[] = {
      {kModelLine, REG_SZ, u"Hebrew", "0409", nullptr, true, u"5103-he"},
      {kModelLine, REG_SZ, u"Hebrew", "0409", "he", false, u"5103-enus"},
      {kModelLine, REG_SZ, u"", "0419", nullptr, false, u"5103-ru"},
      {kModelLine, REG_SZ, u"", "040A", nullptr, false, u"5103-enus"},
      {kModelLine, REG_SZ, u"", "0C04", nullptr, false, u"5103-zhcn"},
      {kModelLine, REG_SZ, u"english", "0419", nullptr, false, u"5103-ru"},
      {kModelLine, REG_BINARY, u"Hebrew", "0419", nullptr, false, u"5103-ru"},
      {longLine, REG_SZ, u"Hebrew", "0419", nullptr, false, u"5103-ru"},
  };
  int n = 0;
  for (const Case& c : cases) {
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, (u"SOFTWARE\\" + std::u16string(kModelLine)).c_str());
    if (!c.value.empty()) SetLanguageValue(c.commandLine, c.type, c.value);
    plat::SetMachineSetting("SystemLocale", c.systemLocale);
    if (c.missing) RemoveLanguageDll(c.missing);
    std::string png = Png("language" + std::to_string(n++));
    Run(c.commandLine, [&](HWND prompt) {
      WCHAR cls[64] = {};
      GetClassNameW(prompt, cls, 64);
      EXPECT_EQ(std::u16string(cls), u"Flipdlg");
      EXPECT_EQ(reinterpret_cast<ULONG_PTR>(GetPropW(prompt, u"Duplex")), 100u);
      EXPECT_EQ((GetWindowLongW(prompt, GWL_EXSTYLE) & WS_EX_LAYOUTRTL) != 0, c.mirrored) << plat::Utf8(c.title);
      EXPECT_EQ(TextOf(GetDlgItem(prompt, IDC_TITLE)), c.title);
      std::u16string code = c.title.substr(5);
      EXPECT_EQ(TextOf(GetDlgItem(prompt, IDC_STEP)), u"5104-" + code);
      EXPECT_EQ(TextOf(GetDlgItem(prompt, IDC_OK_BUTTON)), u"5105-" + code);
      EXPECT_EQ(TextOf(prompt), u"5106-" + code);
      EXPECT_TRUE(plat::gdi::SaveWindowPng(prompt, png));
      // What was painted, mirrored or not: the background picture over the
      // client area, the shown frame inside the picture's place, the step text.
      const unsigned background = 0xECE9D8, frame = PixelOf(CornerOf(ShownFrame(prompt)));
      RECT client;
      GetClientRect(prompt, &client);
      int area = client.right * client.bottom;
      EXPECT_GT(PaintedIn(prompt, prompt, [&](unsigned p) { return p == background; }), area / 5);
      HWND picture = GetDlgItem(prompt, IDC_PICTURE);
      RECT pr;
      GetClientRect(picture, &pr);
      EXPECT_GT(PaintedIn(prompt, picture, [&](unsigned p) { return p == frame; }), pr.right * pr.bottom / 5);
      EXPECT_GT(PaintedIn(prompt, GetDlgItem(prompt, IDC_STEP),
                          [](unsigned p) { return ((p >> 16) & 0xFF) < 0x80 && ((p >> 8) & 0xFF) < 0x80 && (p & 0xFF) < 0x80; }),
                0)
          << "the step text is drawn";
      EXPECT_TRUE(plat::uitest::Click(GetDlgItem(prompt, IDC_OK_BUTTON)));
    });
    if (c.missing) WriteLanguageDll(c.missing);
  }
}

// The prompt as it is painted: the title and the step text on their own
// pictures (their statics drawn transparently on the title and step brushes),
// and control 1007 hidden and disabled, so that only the background shows
// where it lies.
TEST_F(FlipPrompt, TitleAndStepOnTheirPicturesAndTheSpareControlHidden) {
  for (const std::u16string value : {u"", u"Hebrew"}) {
    SCOPED_TRACE(plat::Utf8(value));
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, (u"SOFTWARE\\" + std::u16string(kModelLine)).c_str());
    if (!value.empty()) SetLanguageValue(kModelLine, REG_SZ, value);
    Run(kModelLine, [&](HWND prompt) {
      HWND spare = GetDlgItem(prompt, 1007);
      ASSERT_NE(spare, nullptr);
      EXPECT_FALSE(IsWindowVisible(spare));
      EXPECT_FALSE(IsWindowEnabled(spare));
      RedrawWindow(prompt, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
      EXPECT_TRUE(plat::gdi::SaveWindowPng(prompt, Png("colours" + plat::Utf8(value))));
      // The colours a row of a control's area shows.
      auto rowColours = [&](int id, int fromTop) {
        HWND control = GetDlgItem(prompt, id);
        HDC dc = GetDC(control);
        RECT r;
        GetClientRect(control, &r);
        std::set<COLORREF> seen;
        for (int x = r.left + 1; x < r.right - 1; ++x) seen.insert(GetPixel(dc, x, r.top + fromTop));
        ReleaseDC(control, dc);
        return seen;
      };
      const COLORREF background = RGB(236, 233, 216), title = RGB(90, 120, 180), step = RGB(250, 246, 226);
      const COLORREF face = GetSysColor(COLOR_BTNFACE);
      auto titleRow = rowColours(IDC_TITLE, 1), stepRow = rowColours(IDC_STEP, 1);
      // The spare control is not drawn: its place shows in the prompt's own surface.
      std::set<COLORREF> spareRow;
      {
        RECT r;
        GetWindowRect(spare, &r);
        MapWindowPoints(nullptr, prompt, reinterpret_cast<POINT*>(&r), 2);
        if (r.left > r.right) std::swap(r.left, r.right);
        HDC dc = GetDC(prompt);
        for (int x = r.left + 1; x < r.right - 1; ++x) spareRow.insert(GetPixel(dc, x, r.top + 7));
        ReleaseDC(prompt, dc);
      }
      EXPECT_TRUE(titleRow.count(title));
      EXPECT_TRUE(stepRow.count(step));
      for (const auto* row : {&titleRow, &stepRow}) {
        EXPECT_FALSE(row->count(face));
        EXPECT_FALSE(row->count(background));
      }
      // Where the spare control lies, the background picture shows through.
      EXPECT_FALSE(spareRow.count(face));
      EXPECT_TRUE(plat::uitest::Click(GetDlgItem(prompt, IDC_OK_BUTTON)));
    });
  }
}

TEST_F(FlipPrompt, FramesCycleOnceASecondAndARepaintStartsAgain) {
  struct Set {
    std::u16string commandLine;
    COLORREF frames[3];
  } sets[] = {{kModelLine, {kRed, kGreen, kBlue}}, {u"Other Series", {kCyan, kMagenta, kYellow}}};
  for (const Set& s : sets) {
    Run(s.commandLine, [&](HWND prompt) {
      std::vector<COLORREF> seen;
      for (int second = 0; second <= 3; ++second) {
        if (second) plat::uitest::PumpFor(1000);
        seen.push_back(CornerOf(ShownFrame(prompt)));
        EXPECT_TRUE(plat::gdi::SaveWindowPng(prompt, Png("frame" + std::to_string(second))));
      }
      EXPECT_EQ(seen, (std::vector<COLORREF>{s.frames[0], s.frames[1], s.frames[2], s.frames[0]}));
      plat::uitest::PumpFor(1000);
      EXPECT_EQ(CornerOf(ShownFrame(prompt)), s.frames[1]);
      // Covered and uncovered: the cycle starts again at the first frame.
      RedrawWindow(prompt, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
      EXPECT_EQ(CornerOf(ShownFrame(prompt)), s.frames[0]);
      plat::uitest::PumpFor(1000);
      EXPECT_EQ(CornerOf(ShownFrame(prompt)), s.frames[1]);
      plat::uitest::Click(GetDlgItem(prompt, IDC_OK_BUTTON));
    });
  }
}

TEST_F(FlipPrompt, MinutesOfAnimationHoldNoMoreGdiObjects) {
  Run(kModelLine, [&](HWND prompt) {
    plat::uitest::PumpFor(3000);
    DWORD before = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
    // Ten minutes of ticks, each as the timer delivers it: a frame loaded per
    // tick would show here hundreds of times over.
    for (int i = 0; i < 600; ++i) SendMessageW(prompt, WM_TIMER, kAnimationTimer, 0);
    EXPECT_EQ(GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS), before);
    EXPECT_GE(PromptAnimationCounter(), 600u);
    plat::uitest::Click(GetDlgItem(prompt, IDC_OK_BUTTON));
  });
}

TEST_F(FlipPrompt, WaysToEnd) {
  // The closing message, posted by a component outside the package.
  Run(kModelLine, [](HWND prompt) { PostMessageW(prompt, WM_CLOSE_FLIP_PROMPT, 0, 0); });
  // An empty command line, or no language DLL at all: the prompt ends unseen.
  Run(u"");
  for (const char* code : {"enus", "he", "ru", "zhcn"}) RemoveLanguageDll(code);
  Run(kModelLine);
  EXPECT_EQ(PromptLanguageModule(), nullptr);
}

TEST_F(FlipPrompt, DragMovesItAndTheAboutBoxComesFromThePromptsSystemMenuOnly) {
  Run(kModelLine, [](HWND prompt) {
    RECT before, after;
    GetWindowRect(prompt, &before);
    POINT from{before.left + 300, before.top + 60}, to{from.x + 40, from.y + 25};
    EXPECT_TRUE(plat::uitest::Drag(prompt, from, to));
    GetWindowRect(prompt, &after);
    EXPECT_EQ(after.left - before.left, 40);
    EXPECT_EQ(after.top - before.top, 25);
    plat::uitest::OnModalIdle([](HWND about) {
      EXPECT_EQ(TextOf(about), u"About Flipdlg");
      plat::uitest::Click(GetDlgItem(about, IDOK));
    });
    SendMessageW(prompt, WM_SYSCOMMAND, IDM_ABOUTBOX | 0x3, 0);
    EXPECT_EQ(plat::uitest::PendingModalScript(), 0u);
    plat::uitest::Click(GetDlgItem(prompt, IDC_OK_BUTTON));
  });
  SetLanguageValue(kModelLine, REG_SZ, u"Hebrew");
  Run(kModelLine, [](HWND prompt) {
    // The mirrored prompt passes the command on: no about box.
    SendMessageW(prompt, WM_SYSCOMMAND, IDM_ABOUTBOX, 0);
    EXPECT_TRUE(IsWindowVisible(prompt));
    plat::uitest::Click(GetDlgItem(prompt, IDC_OK_BUTTON));
  });
}

TEST_F(FlipPrompt, AMissingFrameStartsNoTimer) {
  std::string dir = std::filesystem::path(VX_FLIPDLG_RESOURCES).parent_path().string() + "/res";
  std::ifstream in(dir + "/flipdlg.rc");
  std::string text((std::istreambuf_iterator<char>(in)), {}), kept;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at + 1);
    if (line.find("\"BITMAP4\"") == std::string::npos) kept += line;
    at = end == std::string::npos ? text.size() : end + 1;
  }
  std::vector<BYTE> bytes;
  std::string error;
  ASSERT_TRUE(plat::res::CompileModuleText(kept, dir, &bytes, &error)) << error;
  std::string file = plat::MachineRoot() + "/noframe.vxres";
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), (std::streamsize)bytes.size());
  UseResources(file);
  Run(kModelLine, [](HWND prompt) {
    UINT32 counter = PromptAnimationCounter();
    plat::uitest::PumpFor(3000);
    EXPECT_EQ(PromptAnimationCounter(), counter);
    EXPECT_EQ(ShownFrame(prompt), nullptr);
    plat::uitest::Click(GetDlgItem(prompt, IDC_OK_BUTTON));
  });
}

TEST(FlipPromptProgram, ASecondStartRaisesTheFirstAndEnds) {
  ASSERT_TRUE(plat::InstallDriverFile(VX_FLIPDLG_PROGRAM, u"ZX5531B7Flipdlg.exe"));
  ASSERT_TRUE(plat::InstallDriverFile(VX_FLIPDLG_RESOURCES, u"ZX5531B7Flipdlg.exe.vxres"));
  WriteLanguageDll("enus");
  std::u16string program = std::u16string(kDriverFolder) + u"ZX5531B7Flipdlg.exe";
  auto start = [&](const std::u16string& args) {
    std::u16string line = u"\"" + program + u"\" " + args;
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    EXPECT_TRUE(CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    CloseHandle(pi.hThread);
    return pi.hProcess;
  };
  HANDLE first = start(kModelLine);
  HWND shown = nullptr;
  // The prompt is up once its window carries the property.
  for (int i = 0; i < 400 && !shown; ++i) {
    EnumWindows(&FindRunningPrompt, reinterpret_cast<LPARAM>(&shown));
    if (!shown) Sleep(50);
  }
  ASSERT_NE(shown, nullptr);
  WCHAR cls[32] = {};
  GetClassNameW(shown, cls, 32);
  EXPECT_EQ(std::u16string(cls), u"Flipdlg");
  // A window of this process in front: the foreground is one for the
  // machine's desktop, so the second start takes it from here.
  HWND other = CreateWindowExW(0, u"STATIC", u"other", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr,
                               nullptr, nullptr);
  ASSERT_NE(other, nullptr);
  for (const char16_t* args : {u"Other Series", u""}) {
    // The first prompt hidden meanwhile: the second start shows it again.
    ShowWindow(shown, SW_HIDE);
    for (int i = 0; i < 400 && IsWindowVisible(shown); ++i) Sleep(50);
    ASSERT_FALSE(IsWindowVisible(shown));
    ASSERT_TRUE(SetForegroundWindow(other));
    EXPECT_EQ(GetForegroundWindow(), other);
    HANDLE second = start(args);
    EXPECT_EQ(WaitForSingleObject(second, 30000), WAIT_OBJECT_0);
    CloseHandle(second);
    for (int i = 0; i < 400 && !IsWindowVisible(shown); ++i) Sleep(50);
    EXPECT_TRUE(IsWindowVisible(shown));
    EXPECT_EQ(GetForegroundWindow(), shown);
    HWND found = nullptr;
    EnumWindows(&FindRunningPrompt, reinterpret_cast<LPARAM>(&found));
    EXPECT_EQ(found, shown);
    EXPECT_EQ(WaitForSingleObject(first, 0), (DWORD)WAIT_TIMEOUT);
  }
  PostMessageW(shown, WM_CLOSE_FLIP_PROMPT, 0, 0);
  EXPECT_EQ(WaitForSingleObject(first, 30000), WAIT_OBJECT_0);
  CloseHandle(first);
  // A window that is gone is nobody's foreground.
  EXPECT_EQ(GetForegroundWindow(), nullptr);
  DestroyWindow(other);
}

}  // namespace
