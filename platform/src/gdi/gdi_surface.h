// Device contexts over pixel buffers that the window manager owns, and the
// PNG writer: the internal interface between GDI and the window manager.
// Not part of the Windows surface.
#pragma once

#include <plat/gditest.h>
#include <win/base.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace plat::gdi {

// A 32-bit pixel buffer, rows top down, each pixel a DWORD 0x00RRGGBB
// (bytes blue, green, red, unused), as a top-down 32-bit DIB section holds them.
struct SurfaceDesc {
  uint32_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  int strideBytes = 0;  // 0: width * 4
};

// Makes a device context that draws into `surface` (not owned; it must
// outlive the DC): logical (0, 0) falls on `origin` of the surface, and
// nothing outside `clip` (surface coordinates, intersected with the surface)
// is touched. `rtl` gives the DC a right-to-left layout (LAYOUT_RTL) whose
// mirror axis is the clip's width, as for a mirrored window. Delete it with
// DeleteDC (ReleaseDC/EndPaint do that). Null when the surface is invalid.
HDC CreateSurfaceDC(const SurfaceDesc& surface, POINT origin, RECT clip, bool rtl = false);
// The same over a 32-bit DIB section (top-down or bottom-up) or a bitmap made
// by CreateCompatibleBitmap on a 32-bit DC.
HDC CreateBitmapSurfaceDC(HBITMAP target, POINT origin, RECT clip, bool rtl = false);
// Moves an existing surface DC (a window that moved within its buffer) and
// resets its clip. False for other DCs.
bool SetSurfaceDCOrigin(HDC dc, POINT origin, RECT clip);

// The visual order of one line of text (gdi_text.cpp), left to right as it
// is drawn: `rtl` gives it a right-to-left reading order; `order`, when
// given, receives for each character of the result the index of the
// character of `text` it shows.
std::u16string VisualOrder(std::u16string_view text, bool rtl, std::vector<size_t>* order = nullptr);

// Writes a bitmap as an 8-bit RGB PNG (libpng). False with the thread's last
// error set when the handle is not a bitmap or the file cannot be written.
bool SaveBitmapPng(HBITMAP bitmap, const std::string& linuxPath);
// Writes the bitmap currently selected into a memory DC.
bool SaveDCPng(HDC dc, const std::string& linuxPath);
// Writes a raw surface.
bool SaveSurfacePng(const SurfaceDesc& surface, const std::string& linuxPath);

// ---- Window device contexts ------------------------------------------------------
// Each top-level window has a 32-bit backing buffer of its window rectangle;
// a window's DC draws into its root's buffer at the window's client area,
// clipped to it, mirrored for WS_EX_LAYOUTRTL. The window manager obtains
// DCs through plat::GdiWindowDC / plat::GdiReleaseWindowDC.
struct WindowGeometry {
  HWND root = nullptr;
  RECT rootWindow{};   // screen coordinates of the root's window rectangle
  POINT clientOrigin{};  // screen coordinates of the client area's top-left corner (for a
                         // mirrored window not its client (0, 0), which is the top-right one)
  SIZE clientSize{};
  RECT windowRect{};  // screen coordinates of the window's own rectangle (empty: the root's)
  bool rtl = false;
  // Counts the root's changes of size, from the window manager: a geometry
  // with a lower count than the buffer's was read before the last resize.
  // 0 from a source that does not count (a test's).
  uint64_t sizeSerial = 0;
};
// Where geometry comes from: by default the window manager's own calls
// (GetAncestor, GetWindowRect, GetClientRect, ClientToScreen, GetWindowLongW);
// tests may give another source. An empty function restores the default.
using WindowGeometrySource = std::function<bool(HWND, WindowGeometry*)>;
void SetWindowGeometrySource(WindowGeometrySource source);
// SaveWindowPng (plat/gditest.h) writes what has been painted of a window.
// Forgets a top-level window's buffer; the window manager calls it when the
// window is destroyed. A DC still out keeps the pixels until it is released.
void DropWindowSurface(HWND root);

// LiveObjectCount (plat/gditest.h) counts the GDI objects alive in the process.

}  // namespace plat::gdi

namespace plat {
// The window manager's hooks for GetDC, BeginPaint and their releases: a DC
// over the window's client area in its root's buffer (null when the window's
// geometry cannot be had; for no window, a DC over the screen), and its release.
HDC GdiWindowDC(HWND hwnd);
void GdiReleaseWindowDC(HWND hwnd, HDC dc);
// Where a window lies, read by the window manager in one step under its own
// lock, with its root's count of size changes; false for no window of this
// process.
bool WindowGeometryOf(HWND hwnd, gdi::WindowGeometry* g);
}  // namespace plat
