// Device contexts of windows: a backing buffer per top-level window and DCs
// over it at each window's client area, and the PNG of a painted window.
#include "gdi_internal.h"
#include "gdi_surface.h"

#include <algorithm>
#include <map>
#include <new>

#include "kept_blocks.h"

// The window manager's calls, when it is part of the process.
extern "C" {
HWND WINAPI GetAncestor(HWND hwnd, UINT flags) __attribute__((weak));
BOOL WINAPI GetWindowRect(HWND hwnd, LPRECT rect) __attribute__((weak));
BOOL WINAPI GetClientRect(HWND hwnd, LPRECT rect) __attribute__((weak));
BOOL WINAPI ClientToScreen(HWND hwnd, LPPOINT point) __attribute__((weak));
LONG WINAPI GetWindowLongW(HWND hwnd, int index) __attribute__((weak));
int WINAPI GetSystemMetrics(int index) __attribute__((weak));
}

namespace plat::gdi {

namespace {

constexpr UINT kGaRoot = 2;
constexpr int kGwlExStyle = -20;
constexpr LONG kWsExLayoutRtl = 0x00400000;

bool DefaultGeometry(HWND hwnd, WindowGeometry* g) {
  if (!GetAncestor || !GetWindowRect || !GetClientRect || !ClientToScreen || !GetWindowLongW) return false;
  g->root = GetAncestor(hwnd, kGaRoot);
  if (!g->root) g->root = hwnd;
  RECT client;
  POINT origin{0, 0};
  if (!GetWindowRect(g->root, &g->rootWindow) || !GetClientRect(hwnd, &client) || !ClientToScreen(hwnd, &origin))
    return false;
  g->clientSize = SIZE{client.right - client.left, client.bottom - client.top};
  g->rtl = (GetWindowLongW(hwnd, kGwlExStyle) & kWsExLayoutRtl) != 0;
  // A mirrored window's client x grows leftwards from its right edge, which
  // is where its client (0, 0) lies on the screen; the area starts one
  // client width to the left of it.
  if (g->rtl) origin.x -= g->clientSize.cx;
  g->clientOrigin = origin;
  return true;
}

// DCs hold the pixels they draw into, so a buffer replaced while a DC is
// out (the window was resized) stays valid until that DC is released.
struct Buffer {
  int width = 0, height = 0;
  std::shared_ptr<uint32_t[]> pixels;
};

// A buffer's pixels, all of one colour. A root window's buffer is made anew
// whenever the window changes size, so its memory is one of the process's
// kept blocks rather than fresh pages each time.
std::shared_ptr<uint32_t[]> MakePixels(size_t count, uint32_t colour) {
  auto* p = static_cast<uint32_t*>(AllocateKeptBlock(count * sizeof(uint32_t), false));
  if (!p) throw std::bad_alloc();
  for (size_t i = 0; i < count; ++i) p[i] = colour;
  return std::shared_ptr<uint32_t[]>(p, [count](uint32_t* q) { FreeKeptBlock(q, count * sizeof(uint32_t)); });
}

struct Windows {
  WindowGeometrySource source;
  std::map<HWND, Buffer> buffers;  // by root window
};

Windows& W() {
  static auto* w = new Windows();
  return *w;
}

// Asks the window manager (or the tests' source) where a window lies. Called
// without GDI's lock: the window manager holds its own lock while it takes
// GDI's (for a DC, a cursor), so GDI asks it nothing while holding its own.
bool Geometry(HWND hwnd, WindowGeometry* g) {
  WindowGeometrySource source;
  {
    VX_GDI_LOCK;
    source = W().source;
  }
  return source ? source(hwnd, g) : DefaultGeometry(hwnd, g);
}

// The screen, which GetDC of no window draws on: a buffer of its own at the
// screen's size, kept under the null root.
WindowGeometry ScreenGeometry() {
  constexpr int kSmCxScreen = 0, kSmCyScreen = 1;
  int cx = GetSystemMetrics ? GetSystemMetrics(kSmCxScreen) : 0;
  int cy = GetSystemMetrics ? GetSystemMetrics(kSmCyScreen) : 0;
  if (cx <= 0 || cy <= 0) cx = 1920, cy = 1080;
  WindowGeometry g;
  g.rootWindow = RECT{0, 0, cx, cy};
  g.clientSize = SIZE{cx, cy};
  return g;
}

// The root's buffer at the root's present size; content kept where it overlaps.
Buffer& BufferFor(const WindowGeometry& g) {
  Buffer& b = W().buffers[g.root];
  int width = std::max<LONG>(1, g.rootWindow.right - g.rootWindow.left);
  int height = std::max<LONG>(1, g.rootWindow.bottom - g.rootWindow.top);
  if (b.width != width || b.height != height) {
    std::shared_ptr<uint32_t[]> grown = MakePixels(static_cast<size_t>(width) * height, 0xFFFFFF);
    const int keptWidth = std::min(width, b.width);
    for (int y = 0; y < std::min(height, b.height); ++y)
      std::copy_n(b.pixels.get() + static_cast<size_t>(y) * b.width, keptWidth, grown.get() + static_cast<size_t>(y) * width);
    b.pixels = std::move(grown);
    b.width = width;
    b.height = height;
  }
  return b;
}

}  // namespace

void SetWindowGeometrySource(WindowGeometrySource source) {
  VX_GDI_LOCK;
  W().source = std::move(source);
}

void DropWindowSurface(HWND root) {
  VX_GDI_LOCK;
  W().buffers.erase(root);
}

namespace {

// Where a window's rectangle lies in its root's buffer, asked of the window
// manager before GDI's lock is taken.
struct SurfacePlace {
  WindowGeometry g;
  RECT r{};
};
bool PlaceOf(HWND hwnd, SurfacePlace* p) {
  if (!Geometry(hwnd, &p->g)) return false;
  if (hwnd == p->g.root || !GetWindowRect || !GetWindowRect(hwnd, &p->r)) p->r = p->g.rootWindow;
  return true;
}

// The painted pixels of a window's rectangle inside its root's buffer; under
// GDI's lock.
bool WindowSurface(const SurfacePlace& p, SurfaceDesc* out) {
  const WindowGeometry& g = p.g;
  auto it = W().buffers.find(g.root);
  if (it == W().buffers.end()) return false;
  Buffer& b = BufferFor(g);
  const RECT& r = p.r;
  int left = std::max<LONG>(0, r.left - g.rootWindow.left), top = std::max<LONG>(0, r.top - g.rootWindow.top);
  int right = std::min<LONG>(b.width, r.right - g.rootWindow.left), bottom = std::min<LONG>(b.height, r.bottom - g.rootWindow.top);
  if (right <= left || bottom <= top) return false;
  *out = SurfaceDesc{b.pixels.get() + static_cast<size_t>(top) * b.width + left, right - left, bottom - top, b.width * 4};
  return true;
}

}  // namespace

bool SaveWindowPng(HWND hwnd, const std::string& linuxPath) {
  SurfacePlace place;
  if (!PlaceOf(hwnd, &place)) return false;
  VX_GDI_LOCK;
  SurfaceDesc s;
  return WindowSurface(place, &s) && SaveSurfacePng(s, linuxPath);
}

bool ReadWindowPixels(HWND hwnd, WindowPixels* out) {
  SurfacePlace place;
  if (!PlaceOf(hwnd, &place)) return false;
  VX_GDI_LOCK;
  SurfaceDesc s;
  if (!WindowSurface(place, &s)) return false;
  out->width = s.width;
  out->height = s.height;
  out->rgb.resize(static_cast<size_t>(s.width) * s.height);
  for (int y = 0; y < s.height; ++y)
    for (int x = 0; x < s.width; ++x)
      out->rgb[static_cast<size_t>(y) * s.width + x] =
          reinterpret_cast<const uint32_t*>(reinterpret_cast<const BYTE*>(s.pixels) + static_cast<size_t>(y) * s.strideBytes)[x] &
          0xFFFFFF;
  return true;
}

}  // namespace plat::gdi

namespace plat {

// A DC for a window's client area in its root's buffer (for no window, the
// screen's); released with GdiReleaseWindowDC.
HDC GdiWindowDC(HWND hwnd) {
  gdi::WindowGeometry g;
  if (!hwnd) g = gdi::ScreenGeometry();
  else if (!gdi::Geometry(hwnd, &g)) return nullptr;
  VX_GDI_LOCK;
  gdi::Buffer& b = gdi::BufferFor(g);
  POINT origin{g.clientOrigin.x - g.rootWindow.left, g.clientOrigin.y - g.rootWindow.top};
  RECT clip{origin.x, origin.y, origin.x + g.clientSize.cx, origin.y + g.clientSize.cy};
  gdi::SurfaceDesc s{b.pixels.get(), b.width, b.height, b.width * 4};
  HDC dc = gdi::CreateSurfaceDC(s, origin, clip, g.rtl);
  if (auto d = gdi::FindAs<gdi::DC>(dc, gdi::Kind::DC)) d->target->keepAlive = b.pixels;
  return dc;
}

void GdiReleaseWindowDC(HWND, HDC dc) {
  if (dc) DeleteDC(dc);
}

}  // namespace plat
