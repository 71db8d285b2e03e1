// A top-level window's backing buffer: sized by whoever draws after the
// window manager resized the window, never by a look at it, and given back
// when the window is destroyed.
#include <gtest/gtest.h>
#include <plat/gditest.h>
#include <plat/machine.h>
#include <windows.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

#include "gdi_surface.h"

namespace {

HWND MakePopup(int w, int h) {
  return CreateWindowExW(0, u"Static", u"", WS_POPUP, 0, 0, w, h, nullptr, nullptr, nullptr, nullptr);
}

void FillBlack(HWND h) {
  HDC dc = GetDC(h);
  ASSERT_NE(dc, nullptr);
  RECT r;
  GetClientRect(h, &r);
  FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  ReleaseDC(h, dc);
}

// Pixels of the window that are not black; -1 when it cannot be read.
int NotBlack(HWND h, int* width = nullptr) {
  plat::gdi::WindowPixels px;
  if (!plat::gdi::ReadWindowPixels(h, &px)) return -1;
  if (width) *width = px.width;
  int n = 0;
  for (unsigned v : px.rgb) n += v != 0;
  return n;
}

// The ways another thread looks at a window without drawing: the tests'
// pixel reader, a PNG of it, and a DC taken and released (a product path).
enum class Look { kPixels, kPng, kDc };
void LookAt(HWND h, Look look, const std::string& png) {
  switch (look) {
    case Look::kPixels: {
      plat::gdi::WindowPixels px;
      plat::gdi::ReadWindowPixels(h, &px);
      break;
    }
    case Look::kPng: plat::gdi::SaveWindowPng(h, png); break;
    case Look::kDc: ReleaseDC(h, GetDC(h)); break;
  }
}

// A look whose geometry was read before the window grew, and which reaches
// GDI only after the window was painted at its new size, changes nothing.
TEST(WindowSurface, ALookWithTheSizeFromBeforeAResizeKeepsThePainting) {
  const std::string png = plat::MachineRoot() + "/look.png";
  for (Look look : {Look::kPixels, Look::kPng, Look::kDc}) {
    SCOPED_TRACE(static_cast<int>(look));
    HWND h = MakePopup(100, 100);
    ASSERT_NE(h, nullptr);
    FillBlack(h);
    plat::gdi::WindowGeometry before;
    ASSERT_TRUE(plat::WindowGeometryOf(h, &before));
    SetWindowPos(h, nullptr, 0, 0, 200, 200, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
    FillBlack(h);
    // The look asks where the window is, and is told what was so before.
    plat::gdi::SetWindowGeometrySource([&](HWND, plat::gdi::WindowGeometry* g) {
      *g = before;
      return true;
    });
    LookAt(h, look, png);
    plat::gdi::SetWindowGeometrySource(nullptr);
    int width = 0;
    EXPECT_EQ(NotBlack(h, &width), 0);
    EXPECT_EQ(width, 200);
    DestroyWindow(h);
  }
}

// The same on two threads: one resizes a window, paints it and reads it
// back, while the other only looks at it (a PNG is the pixels' path).
TEST(WindowSurface, AnotherThreadsLooksDoNotUndoAResizeAndItsPainting) {
  const std::string png = plat::MachineRoot() + "/looks.png";
  for (Look look : {Look::kPixels, Look::kDc}) {
    SCOPED_TRACE(static_cast<int>(look));
    HWND h = MakePopup(100, 100);
    ASSERT_NE(h, nullptr);
    FillBlack(h);
    std::atomic<bool> done{false};
    std::thread looker([&] {
      while (!done.load()) LookAt(h, look, png);
    });
    int lost = 0;
    for (int i = 0; i < 600; ++i) {
      const int size = (i & 1) ? 100 : 200;
      SetWindowPos(h, nullptr, 0, 0, size, size, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
      FillBlack(h);
      lost += NotBlack(h) != 0;
    }
    done.store(true);
    looker.join();
    EXPECT_EQ(lost, 0) << "rounds whose painting another thread's look undid";
    DestroyWindow(h);
  }
}

// A destroyed top-level window's buffer is given back; a DC still out keeps
// its pixels until it is released.
TEST(WindowSurface, ADestroyedWindowsBufferIsGivenBack) {
  const size_t before = plat::gdi::WindowBufferCount();
  for (int i = 0; i < 20; ++i) {
    HWND h = MakePopup(400, 300);
    ASSERT_NE(h, nullptr);
    FillBlack(h);
    DestroyWindow(h);
  }
  EXPECT_EQ(plat::gdi::WindowBufferCount(), before);

  HWND h = MakePopup(50, 40);
  HDC dc = GetDC(h);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(plat::gdi::WindowBufferCount(), before + 1);
  DestroyWindow(h);
  EXPECT_EQ(plat::gdi::WindowBufferCount(), before);
  RECT r{0, 0, 50, 40};
  EXPECT_NE(FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))), 0);
  ReleaseDC(h, dc);
}

// A painted top-level window made a child of another (SetParent) draws into
// its new root's buffer from then on: its own is given back at once, and
// nothing is left when the two are destroyed.
TEST(WindowSurface, AWindowThatStopsBeingARootGivesItsBufferBack) {
  const size_t before = plat::gdi::WindowBufferCount();
  HWND host = MakePopup(200, 150);
  HWND h = MakePopup(100, 80);
  ASSERT_TRUE(host && h);
  FillBlack(host);
  FillBlack(h);
  EXPECT_EQ(plat::gdi::WindowBufferCount(), before + 2);
  ASSERT_EQ(SetParent(h, host), nullptr);
  EXPECT_EQ(plat::gdi::WindowBufferCount(), before + 1);
  FillBlack(h);  // into the host's buffer
  EXPECT_EQ(plat::gdi::WindowBufferCount(), before + 1);
  DestroyWindow(host);
  EXPECT_FALSE(IsWindow(h));
  EXPECT_EQ(plat::gdi::WindowBufferCount(), before);
}

}  // namespace
