// The skin controls' test page: a resource module compiled from a text
// fixture (solid-colour bitmaps and PNGs written as PPM files), attached to
// the program itself or opened as the current resource module, and a dialog
// page that paints a background bitmap behind its controls.
#pragma once

#include <afxcmn.h>
#include <afxwin.h>
#include <gdiplus.h>
#include <gtest/gtest.h>
#include <plat/gditest.h>
#include <plat/machine.h>
#include <plat/uitest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "res_module.h"

namespace skintest {

// Faces and images of the fixtures, by colour.
constexpr COLORREF kNormal = RGB(0, 0, 200);
constexpr COLORREF kDown = RGB(200, 0, 0);
constexpr COLORREF kOver = RGB(0, 160, 0);
constexpr COLORREF kDisabled = RGB(120, 120, 120);
constexpr COLORREF kBackground = RGB(250, 200, 0);
constexpr COLORREF kPngNormal = RGB(0, 64, 128);
constexpr COLORREF kPngHover = RGB(255, 0, 255);
constexpr COLORREF kPngPressed = RGB(0, 200, 0);

// A w x h PPM of one colour.
inline void WritePpm(const std::string& path, int w, int h, COLORREF c) {
  std::ofstream f(path, std::ios::binary);
  f << "P6\n" << w << " " << h << "\n255\n";
  for (int i = 0; i < w * h; ++i) f.put(static_cast<char>(GetRValue(c))).put(static_cast<char>(GetGValue(c))).put(static_cast<char>(GetBValue(c)));
}

// Compiles `text` (files named in it are written by the caller into `dir`).
inline std::string CompileFixture(const std::string& dir, const std::string& name, const std::string& text) {
  std::vector<BYTE> bytes;
  std::string error;
  EXPECT_TRUE(plat::res::CompileModuleText(text, dir, &bytes, &error)) << error;
  std::string path = dir + "/" + name;
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return path;
}

inline std::string FixtureDir() {
  std::string dir = plat::MachineRoot() + "/skin";
  std::filesystem::create_directories(dir);
  return dir;
}

// Where a test writes the PNGs of its looks.
inline std::string PngPath(const std::string& name) { return FixtureDir() + "/" + name + ".png"; }

inline COLORREF PixelAt(HWND hwnd, int x, int y) {
  HDC dc = ::GetDC(hwnd);
  COLORREF c = ::GetPixel(dc, x, y);
  ::ReleaseDC(hwnd, dc);
  return c;
}

inline POINT ScreenPoint(HWND hwnd, int x, int y) {
  POINT p{x, y};
  ::ClientToScreen(hwnd, &p);
  return p;
}

inline POINT Centre(HWND hwnd) {
  RECT r;
  ::GetClientRect(hwnd, &r);
  return ScreenPoint(hwnd, r.right / 2, r.bottom / 2);
}

// A modeless page over a stretched background bitmap (id 300 of the
// current resource module), made from `dialogId` of the current module.
class TestPage : public CDialog {
 public:
  explicit TestPage(UINT dialogId) : CDialog(dialogId) {}
  std::function<void(CDataExchange*)> bind;
  std::vector<int> clicked;  // ids of BN_CLICKED and STN_CLICKED, in order
  int okCount = 0;            // the dialog manager's default-button press
  void OnOK() override { ++okCount; }

  void DoDataExchange(CDataExchange* dx) override {
    if (bind) bind(dx);
  }
  BOOL OnInitDialog() override {
    m_Background.LoadBitmap(300);
    return CDialog::OnInitDialog();
  }
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
    if (HIWORD(wParam) == BN_CLICKED) clicked.push_back(LOWORD(wParam));
    return CDialog::OnCommand(wParam, lParam);
  }
  BOOL OnEraseBkgnd(CDC* dc) {
    RECT r;
    GetClientRect(&r);
    BITMAP info{};
    if (!m_Background.m_hObject || !m_Background.GetBitmap(&info)) return FALSE;
    CDC mem;
    mem.CreateCompatibleDC(dc);
    HGDIOBJ old = mem.SelectObject(m_Background.m_hObject);
    dc->StretchBlt(0, 0, r.right, r.bottom, &mem, 0, 0, info.bmWidth, info.bmHeight, SRCCOPY);
    mem.SelectObject(old);
    return TRUE;
  }
  CBitmap m_Background;
  DECLARE_MESSAGE_MAP()
};

// GDI+ started for the test, the virtual clock on.
class SkinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::SetVirtualClock(true);
    Gdiplus::GdiplusStartupInput in;
    ASSERT_EQ(Gdiplus::GdiplusStartup(&token_, &in, nullptr), Gdiplus::Ok);
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_WIN95_CLASSES};
    InitCommonControlsEx(&icc);
  }
  void TearDown() override {
    plat::uitest::PumpUntilIdle();
    if (attached_) plat::res::AttachModuleResources(::GetModuleHandleW(nullptr), "");
    Gdiplus::GdiplusShutdown(token_);
  }
  // Gives the program itself the image buttons' images (PNG 12036 normal,
  // 12037 hover, 12038 pressed, bitmap 12060 of 10 x 6) and `more`, and
  // writes the page background bitmap's file.
  void AttachProgramImages(const std::string& more = "") {
    std::string dir = FixtureDir();
    WritePpm(dir + "/bg.ppm", 4, 4, kBackground);
    WritePpm(dir + "/png_normal.ppm", 24, 16, kPngNormal);
    WritePpm(dir + "/png_hover.ppm", 24, 16, kPngHover);
    WritePpm(dir + "/png_pressed.ppm", 24, 16, kPngPressed);
    WritePpm(dir + "/bmp.ppm", 10, 6, kNormal);
    std::string program = CompileFixture(dir, "program.vxres", R"(LANGUAGE 0x0409
PNG 12036 "png_normal.ppm"
PNG 12037 "png_hover.ppm"
PNG 12038 "png_pressed.ppm"
BITMAP 12060 "bmp.ppm"
)" + more);
    std::string error;
    attached_ = plat::res::AttachModuleResources(::GetModuleHandleW(nullptr), program, &error);
    ASSERT_TRUE(attached_) << error;
  }
  // Opens a compiled module as the current resource module.
  HMODULE UseModule(const std::string& path) {
    std::string error;
    HMODULE m = plat::res::OpenModule(path, &error);
    EXPECT_NE(m, nullptr) << error;
    AfxSetResourceHandle(m);
    return m;
  }
  // Creates a page and shows it at the screen origin.
  void Show(TestPage& page) {
    ASSERT_TRUE(page.Create(page.m_lpszTemplateName));
    page.SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    page.ShowWindow(SW_SHOW);
    page.UpdateWindow();
    plat::uitest::PumpUntilIdle();
  }
  ULONG_PTR token_ = 0;
  bool attached_ = false;
};

}  // namespace skintest
