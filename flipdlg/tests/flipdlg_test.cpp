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
#include <map>
#include <set>
#include <string>
#include <vector>

#include "art_palette.h"
#include "painted_pixels.h"
#include "res_module.h"
#include "run_output.h"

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

// The pixels of a bitmap, rows from the top, as 0x00RRGGBB.
struct Pixels {
  int width = 0, height = 0;
  std::vector<unsigned> px;
  unsigned At(int x, int y) const { return px[(size_t)y * width + x]; }
  bool operator==(const Pixels&) const = default;
};
Pixels PixelsOf(HBITMAP bitmap) {
  Pixels out;
  BITMAP info{};
  if (!bitmap || !GetObjectW(bitmap, sizeof(info), &info)) return out;
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
  bi.bmiHeader.biWidth = info.bmWidth;
  bi.bmiHeader.biHeight = -info.bmHeight;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  std::vector<unsigned> bits((size_t)info.bmWidth * info.bmHeight);
  HDC dc = GetDC(nullptr);
  const int rows = GetDIBits(dc, bitmap, 0, (UINT)info.bmHeight, bits.data(), &bi, DIB_RGB_COLORS);
  ReleaseDC(nullptr, dc);
  if (rows != info.bmHeight) return out;
  out.width = info.bmWidth;
  out.height = info.bmHeight;
  for (unsigned& v : bits) v &= 0xFFFFFF;
  out.px = std::move(bits);
  return out;
}

HBITMAP ShownFrame(HWND prompt) {
  return reinterpret_cast<HBITMAP>(SendMessageW(GetDlgItem(prompt, IDC_PICTURE), BM_GETIMAGE, IMAGE_BITMAP, 0));
}

// Which frame of the named set the picture button shows: 0, 1 or 2, -1 for
// none of them.
int ShownFrameOf(HWND prompt, HMODULE resources, const std::vector<std::u16string>& names) {
  const Pixels shown = PixelsOf(ShownFrame(prompt));
  if (shown.px.empty()) return -1;
  for (size_t i = 0; i < names.size(); ++i) {
    HBITMAP b = LoadBitmapW(resources, names[i].c_str());
    const bool same = PixelsOf(b) == shown;
    if (b) DeleteObject(b);
    if (same) return (int)i;
  }
  return -1;
}

std::u16string TextOf(HWND hwnd) {
  WCHAR text[256] = {};
  GetWindowTextW(hwnd, text, 256);
  return text;
}

// Pixels of a control's rectangle, as its window was painted, that `match`.
int PaintedIn(HWND window, HWND control, const std::function<bool(unsigned)>& match) {
  return plat::uitest::CountPixelsIn(window, control, match);
}

COLORREF ColourRefOf(flipart::Colour c) { return RGB(c.r, c.g, c.b); }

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
      const std::set<unsigned> background = {flipart::kHeaderBand.Packed(), flipart::kBody.Packed(),
                                             flipart::kFooterBand.Packed()};
      const unsigned frame = flipart::kFrameFace.Packed();
      RECT client;
      GetClientRect(prompt, &client);
      int area = client.right * client.bottom;
      EXPECT_GT(PaintedIn(prompt, prompt, [&](unsigned p) { return background.count(p) != 0; }), area / 5);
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
      const COLORREF title = ColourRefOf(flipart::kTitlePlate), step = ColourRefOf(flipart::kStepPanel);
      const COLORREF band = ColourRefOf(flipart::kHeaderBand), body = ColourRefOf(flipart::kBody);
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
      // Not the face, nor the picture around them that a transparent field would show.
      for (const auto* row : {&titleRow, &stepRow}) EXPECT_FALSE(row->count(face));
      EXPECT_FALSE(titleRow.count(band));
      EXPECT_FALSE(stepRow.count(body));
      // Where the spare control lies, the background picture shows through.
      EXPECT_FALSE(spareRow.count(face));
      EXPECT_TRUE(plat::uitest::Click(GetDlgItem(prompt, IDC_OK_BUTTON)));
    });
  }
}

TEST_F(FlipPrompt, FramesCycleOnceASecondAndARepaintStartsAgain) {
  struct Set {
    std::u16string commandLine;
    std::vector<std::u16string> frames;
  } sets[] = {{kModelLine, {u"BITMAP4", u"BITMAP5", u"BITMAP6"}},
              {u"Other Series", {u"BITMAP13", u"BITMAP14", u"BITMAP15"}}};
  for (const Set& s : sets) {
    Run(s.commandLine, [&](HWND prompt) {
      auto shown = [&] { return ShownFrameOf(prompt, resources_, s.frames); };
      std::vector<int> seen;
      for (int second = 0; second <= 3; ++second) {
        if (second) plat::uitest::PumpFor(1000);
        seen.push_back(shown());
        EXPECT_TRUE(plat::gdi::SaveWindowPng(prompt, Png("frame" + std::to_string(second))));
      }
      EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 0}));
      plat::uitest::PumpFor(1000);
      EXPECT_EQ(shown(), 1);
      // Covered and uncovered: the cycle starts again at the first frame.
      RedrawWindow(prompt, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
      EXPECT_EQ(shown(), 0);
      plat::uitest::PumpFor(1000);
      EXPECT_EQ(shown(), 1);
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
  // The prompt's window carries the property from its WM_INITDIALOG on; it
  // is up once it is also shown and in front.
  auto up = [&] {
    if (!shown) EnumWindows(&FindRunningPrompt, reinterpret_cast<LPARAM>(&shown));
    return shown && IsWindowVisible(shown) && GetForegroundWindow() == shown;
  };
  for (int i = 0; i < 400 && !up(); ++i) Sleep(50);
  ASSERT_NE(shown, nullptr);
  ASSERT_TRUE(IsWindowVisible(shown));
  ASSERT_EQ(GetForegroundWindow(), shown);
  WCHAR cls[32] = {};
  GetClassNameW(shown, cls, 32);
  EXPECT_EQ(std::u16string(cls), u"Flipdlg");
  // Another program's window (one of this process) in front of the prompt:
  // the foreground is one for the machine's desktop, so the second start
  // takes it from here.
  HWND other = CreateWindowExW(0, u"STATIC", u"other", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr,
                               nullptr, nullptr);
  ASSERT_NE(other, nullptr);
  // How the first prompt is left before each second start: shown behind the
  // other window, minimised, hidden. Whatever its command line, the second
  // start shows it restored and brings it to the foreground.
  enum class Left { Behind, Minimised, Hidden };
  const struct {
    Left left;
    const char16_t* args;
  } cases[] = {{Left::Behind, u"Other Series"}, {Left::Minimised, u""}, {Left::Hidden, u"Other Series"},
               {Left::Behind, u""}, {Left::Minimised, u"VX ZX5531B7 Series"}};
  for (const auto& c : cases) {
    const char* which = c.left == Left::Behind ? "behind" : c.left == Left::Minimised ? "minimised" : "hidden";
    if (c.left == Left::Minimised) {
      ShowWindow(shown, SW_MINIMIZE);
      for (int i = 0; i < 400 && !IsIconic(shown); ++i) Sleep(50);
      ASSERT_TRUE(IsIconic(shown));
    } else if (c.left == Left::Hidden) {
      ShowWindow(shown, SW_HIDE);
      for (int i = 0; i < 400 && IsWindowVisible(shown); ++i) Sleep(50);
      ASSERT_FALSE(IsWindowVisible(shown));
    }
    ASSERT_TRUE(SetForegroundWindow(other));
    ASSERT_EQ(GetForegroundWindow(), other);
    EXPECT_EQ(IsWindowVisible(shown) != FALSE, c.left != Left::Hidden) << which;
    HANDLE second = start(c.args);
    EXPECT_EQ(WaitForSingleObject(second, 30000), WAIT_OBJECT_0) << which;
    CloseHandle(second);
    for (int i = 0; i < 400 && (!IsWindowVisible(shown) || IsIconic(shown) || GetForegroundWindow() != shown); ++i)
      Sleep(50);
    EXPECT_TRUE(IsWindowVisible(shown)) << which;
    EXPECT_FALSE(IsIconic(shown)) << which;
    EXPECT_EQ(GetForegroundWindow(), shown) << which;
    HWND found = nullptr;
    EnumWindows(&FindRunningPrompt, reinterpret_cast<LPARAM>(&found));
    EXPECT_EQ(found, shown) << which;
    EXPECT_EQ(WaitForSingleObject(first, 0), (DWORD)WAIT_TIMEOUT) << which;
  }
  PostMessageW(shown, WM_CLOSE_FLIP_PROMPT, 0, 0);
  EXPECT_EQ(WaitForSingleObject(first, 30000), WAIT_OBJECT_0);
  CloseHandle(first);
  // A window that is gone is nobody's foreground.
  EXPECT_EQ(GetForegroundWindow(), nullptr);
  DestroyWindow(other);
}

// ---- The prompt as the package shows it -------------------------------------------------------

// A rectangle of a control in its prompt's window coordinates, left to right
// even in a mirrored prompt.
RECT PlaceIn(HWND window, HWND control) {
  RECT w, c;
  GetWindowRect(window, &w);
  GetWindowRect(control, &c);
  RECT r{c.left - w.left, c.top - w.top, c.right - w.left, c.bottom - w.top};
  if (r.left > r.right) std::swap(r.left, r.right);
  return r;
}

std::string Describe(int id) {
  switch (id) {
    case IDC_OK_BUTTON: return "the button";
    case IDC_PICTURE: return "the picture";
    case IDC_TITLE: return "the title";
    case IDC_STEP: return "the instructions";
    default: return "control " + std::to_string(id);
  }
}

// Where the painted prompt falls short: a control across another or out of
// the prompt, a text cut by its field, something of the pictures under a
// text or running under the edge of a field or of the picture's place, a
// frame's drawing cut by the picture's place or not painted there whole.
std::vector<std::string> PromptLayoutFaults(HWND prompt) {
  std::vector<std::string> faults;
  plat::gdi::WindowPixels px;
  if (!plat::gdi::ReadWindowPixels(prompt, &px)) return {"the prompt cannot be read"};
  RECT client;
  GetClientRect(prompt, &client);
  const int ids[] = {IDC_OK_BUTTON, IDC_PICTURE, IDC_TITLE, IDC_STEP};
  std::vector<std::pair<int, RECT>> placed;
  for (int id : ids) {
    HWND c = GetDlgItem(prompt, id);
    if (!c || !IsWindowVisible(c)) {
      faults.push_back(Describe(id) + " is not shown");
      continue;
    }
    const RECT r = PlaceIn(prompt, c);
    if (r.left < 0 || r.top < 0 || r.right > client.right || r.bottom > client.bottom)
      faults.push_back(Describe(id) + " leaves the prompt");
    for (const auto& [other, o] : placed) {
      RECT both;
      if (IntersectRect(&both, &r, &o)) faults.push_back(Describe(id) + " overlaps " + Describe(other));
    }
    placed.push_back({id, r});
  }
  auto rectOf = [&](int id) {
    for (const auto& [i, r] : placed)
      if (i == id) return r;
    return RECT{};
  };

  // The texts, whole in their fields with the fields' own fonts.
  for (int id : {IDC_TITLE, IDC_STEP, IDC_OK_BUTTON}) {
    HWND c = GetDlgItem(prompt, id);
    const std::u16string text = TextOf(c);
    if (text.empty()) {
      faults.push_back(Describe(id) + " has no text");
      continue;
    }
    RECT r;
    GetClientRect(c, &r);
    HDC dc = GetDC(c);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(c, WM_GETFONT, 0, 0)));
    SIZE one{};
    GetTextExtentPoint32W(dc, text.c_str(), (int)text.size(), &one);
    RECT need{0, 0, r.right, 0};
    DrawTextW(dc, text.c_str(), (int)text.size(), &need, DT_CALCRECT | DT_WORDBREAK);
    SelectObject(dc, old);
    ReleaseDC(c, dc);
    if (id == IDC_STEP ? (need.right > r.right || need.bottom > r.bottom) : one.cx > r.right - (id == IDC_OK_BUTTON ? 6 : 0))
      faults.push_back(Describe(id) + " is cut");
    if (id != IDC_STEP && one.cy > r.bottom) faults.push_back(Describe(id) + " is too low for its text");
  }

  // Inside the title and the instructions only their field and its text:
  // each pixel the field's colour or that colour darkened towards the text's.
  for (int id : {IDC_TITLE, IDC_STEP}) {
    const RECT r = rectOf(id);
    std::map<unsigned, int> seen;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) ++seen[px.At(x, y)];
    if (seen.empty()) continue;
    const unsigned field =
        std::max_element(seen.begin(), seen.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
    int stray = 0;
    for (const auto& [p, n] : seen) {
      const double k = ((p >> 16) & 0xFF) / std::max(1.0, (double)((field >> 16) & 0xFF));
      bool ink = k <= 1.0;
      for (int shift : {8, 0})
        ink = ink && std::abs((double)((p >> shift) & 0xFF) - k * ((field >> shift) & 0xFF)) <= 6;
      if (!ink) stray += n;
    }
    if (stray) faults.push_back(std::to_string(stray) + " pixels of a picture under " + Describe(id));
  }

  // Nothing runs under the edge of a field or of the picture's place: the
  // two pixels round each show one colour.
  for (const auto& [id, r] : placed) {
    std::set<unsigned> ring;
    for (int y = r.top - 2; y < r.bottom + 2; ++y)
      for (int x = r.left - 2; x < r.right + 2; ++x) {
        const bool inside = x >= r.left && x < r.right && y >= r.top && y < r.bottom;
        if (!inside && x >= 0 && y >= 0 && x < px.width && y < px.height) ring.insert(px.At(x, y));
      }
    if (ring.size() > 1) faults.push_back("a picture runs under the edge of " + Describe(id));
  }

  // The frame's drawing (all that is not its face colour) lies inside the
  // button's edge, and is painted there as it is drawn (or mirrored).
  const Pixels frame = PixelsOf(ShownFrame(prompt));
  if (frame.px.empty()) {
    faults.push_back("no frame is shown");
    return faults;
  }
  const unsigned face = frame.At(0, 0);
  int left = frame.width, top = frame.height, right = -1, bottom = -1;
  for (int y = 0; y < frame.height; ++y)
    for (int x = 0; x < frame.width; ++x)
      if (frame.At(x, y) != face) left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
  const RECT place = rectOf(IDC_PICTURE);
  const int w = place.right - place.left, h = place.bottom - place.top;
  const int dx = (w - frame.width) / 2, dy = (h - frame.height) / 2;
  if (left + dx < 3 || top + dy < 3 || right + dx >= w - 3 || bottom + dy >= h - 3)
    faults.push_back("the frame's drawing is cut by the picture's place");
  // The best of the picture as drawn and mirrored, a pixel either way (a
  // mirrored place rounds its centre the other way).
  int best = 0;
  for (bool mirror : {false, true})
    for (int shift = -1; shift <= 1; ++shift) {
      int same = 0;
      for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x) {
          const int wy = place.top + dy + y;
          const int wx = shift + (mirror ? place.left + (w - 1 - dx - x) : place.left + dx + x);
          if (wy >= 0 && wy < px.height && wx >= 0 && wx < px.width) same += px.At(wx, wy) == frame.At(x, y);
        }
      best = std::max(best, same);
    }
  const int total = (right - left + 1) * (bottom - top + 1);
  if (best < total * 99 / 100)
    faults.push_back("the frame is not painted whole: " + std::to_string(best) + " of " + std::to_string(total) +
                     " pixels");
  return faults;
}

// The prompt with its texts from the driver's built language DLLs, in four
// languages (one of them mirrored) at 96 and 120 dpi, at each of its three
// frames, painted to PNG into the build tree and checked for faults.
TEST_F(FlipPrompt, BuiltLanguageDllsShowEveryTextWholeBesideThePictures) {
  const std::filesystem::path built = VX_DRIVER_RES_DIR, pictures = plat::test::RunOutputFolder("prompt_pictures");
  const struct {
    const char* code;
    std::u16string setting;
    bool mirrored;
  } languages[] = {{"enus", u"English", false},
                   {"de", u"German", false},
                   {"ar", u"Arabic", true},
                   {"zhcn", u"Simplified_Chinese", false}};
  for (const auto& l : languages)
    std::filesystem::copy_file(built / ("ZX5531B7" + std::string(l.code) + ".dll"),
                               plat::PrinterDriverVersionFolder() + "/ZX5531B7" + l.code + ".dll",
                               std::filesystem::copy_options::overwrite_existing);
  for (const auto& l : languages)
    for (int dpi : {96, 120}) {
      plat::SetMachineSetting("ScreenDpi", std::to_string(dpi));
      SetLanguageValue(kModelLine, REG_SZ, l.setting);
      Run(kModelLine, [&](HWND prompt) {
        EXPECT_EQ((GetWindowLongW(prompt, GWL_EXSTYLE) & WS_EX_LAYOUTRTL) != 0, l.mirrored) << l.code;
        for (int frame = 0; frame < 3; ++frame) {
          if (frame) plat::uitest::PumpFor(1000);
          plat::uitest::PumpUntilIdle();
          const std::string name = std::string(l.code) + "_" + std::to_string(dpi) + "_" + std::to_string(frame + 1);
          EXPECT_TRUE(plat::gdi::SaveWindowPng(prompt, (pictures / (name + ".png")).string()));
          for (const std::string& f : PromptLayoutFaults(prompt)) ADD_FAILURE() << name << ": " << f;
        }
        EXPECT_TRUE(plat::uitest::Click(GetDlgItem(prompt, IDC_OK_BUTTON)));
      });
    }
  printf("pictures in %s\n", pictures.string().c_str());
}

}  // namespace
