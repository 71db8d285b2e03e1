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
BOOL WINAPI IsWindow(HWND hwnd) __attribute__((weak));
int WINAPI GetSystemMetrics(int index) __attribute__((weak));
}
namespace plat {
bool WindowGeometryOf(HWND hwnd, gdi::WindowGeometry* g) __attribute__((weak));
}

namespace plat::gdi {

namespace {

// DCs hold the pixels they draw into, so a buffer replaced while a DC is
// out (the window was resized) stays valid until that DC is released.
struct Buffer {
  int width = 0, height = 0;
  uint64_t sizeSerial = 0;  // of the geometry it was last sized by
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
  if (source) return source(hwnd, g);
  return WindowGeometryOf && WindowGeometryOf(hwnd, g);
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

// Copies the part of a `fromWidth` x `fromHeight` raster that overlaps a
// `toWidth` x `toHeight` one into it, both from their top-left corners.
void CopyOverlap(const uint32_t* from, int fromWidth, int fromHeight, uint32_t* to, int toWidth, int toHeight) {
  const int keptWidth = std::min(toWidth, fromWidth);
  for (int y = 0; y < std::min(toHeight, fromHeight); ++y)
    std::copy_n(from + static_cast<size_t>(y) * fromWidth, keptWidth, to + static_cast<size_t>(y) * toWidth);
}

int RootWidth(const WindowGeometry& g) { return std::max<LONG>(1, g.rootWindow.right - g.rootWindow.left); }
int RootHeight(const WindowGeometry& g) { return std::max<LONG>(1, g.rootWindow.bottom - g.rootWindow.top); }

// Whether the geometry was read before the buffer's last resize: the window
// manager has resized the window since, and whoever read it then must not
// size the buffer back.
bool Stale(const Buffer& b, const WindowGeometry& g) { return b.pixels && g.sizeSerial < b.sizeSerial; }

// The root's buffer at the root's present size (content kept where it
// overlaps), for drawing; a stale geometry leaves it as it is.
Buffer& BufferFor(const WindowGeometry& g) {
  Buffer& b = W().buffers[g.root];
  if (Stale(b, g)) return b;
  const int width = RootWidth(g), height = RootHeight(g);
  if (!b.pixels || b.width != width || b.height != height) {
    std::shared_ptr<uint32_t[]> grown = MakePixels(static_cast<size_t>(width) * height, 0xFFFFFF);
    if (b.pixels) CopyOverlap(b.pixels.get(), b.width, b.height, grown.get(), width, height);
    b.pixels = std::move(grown);
    b.width = width;
    b.height = height;
  }
  b.sizeSerial = std::max(b.sizeSerial, g.sizeSerial);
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

size_t WindowBufferCount() {
  VX_GDI_LOCK;
  return W().buffers.size();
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
  const RECT& own = p->g.windowRect;
  p->r = hwnd == p->g.root || own.right <= own.left || own.bottom <= own.top ? p->g.rootWindow : own;
  return true;
}

// What has been painted of a window's rectangle, as a look sees it; under
// GDI's lock. A look changes nothing: where the geometry read is not the
// buffer's size (the window was resized since, or is being resized), the
// pixels are laid out at the geometry's size in `copy`, white where the
// buffer has none.
bool LookAt(const SurfacePlace& p, std::vector<uint32_t>* copy, SurfaceDesc* out) {
  const WindowGeometry& g = p.g;
  auto it = W().buffers.find(g.root);
  if (it == W().buffers.end() || !it->second.pixels) return false;
  const Buffer& b = it->second;
  const int width = RootWidth(g), height = RootHeight(g);
  const uint32_t* pixels = b.pixels.get();
  if (b.width != width || b.height != height) {
    copy->assign(static_cast<size_t>(width) * height, 0xFFFFFF);
    CopyOverlap(pixels, b.width, b.height, copy->data(), width, height);
    pixels = copy->data();
  }
  const RECT& r = p.r;
  int left = std::max<LONG>(0, r.left - g.rootWindow.left), top = std::max<LONG>(0, r.top - g.rootWindow.top);
  int right = std::min<LONG>(width, r.right - g.rootWindow.left), bottom = std::min<LONG>(height, r.bottom - g.rootWindow.top);
  if (right <= left || bottom <= top) return false;
  *out = SurfaceDesc{const_cast<uint32_t*>(pixels) + static_cast<size_t>(top) * width + left, right - left, bottom - top,
                     width * 4};
  return true;
}

}  // namespace

bool SaveWindowPng(HWND hwnd, const std::string& linuxPath) {
  SurfacePlace place;
  if (!PlaceOf(hwnd, &place)) return false;
  VX_GDI_LOCK;
  std::vector<uint32_t> copy;
  SurfaceDesc s;
  return LookAt(place, &copy, &s) && SaveSurfacePng(s, linuxPath);
}

bool ReadWindowPixels(HWND hwnd, WindowPixels* out) {
  SurfacePlace place;
  if (!PlaceOf(hwnd, &place)) return false;
  VX_GDI_LOCK;
  std::vector<uint32_t> copy;
  SurfaceDesc s;
  if (!LookAt(place, &copy, &s)) return false;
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
// screen's); released with GdiReleaseWindowDC. A geometry read before
// another thread's resize is read again: drawing at the old place would
// land off the window, and sizing the buffer back would lose that thread's
// painting.
HDC GdiWindowDC(HWND hwnd) {
  gdi::WindowGeometry g;
  bool made = false;
  HDC dc = nullptr;
  for (int attempt = 0;; ++attempt) {
    if (!hwnd) g = gdi::ScreenGeometry();
    else if (!gdi::Geometry(hwnd, &g)) return nullptr;
    VX_GDI_LOCK;
    auto it = gdi::W().buffers.find(g.root);
    const bool had = it != gdi::W().buffers.end() && it->second.pixels;
    if (had && gdi::Stale(it->second, g) && attempt < 8) continue;
    made = !had;
    gdi::Buffer& b = gdi::BufferFor(g);
    POINT origin{g.clientOrigin.x - g.rootWindow.left, g.clientOrigin.y - g.rootWindow.top};
    RECT clip{std::max<LONG>(0, origin.x), std::max<LONG>(0, origin.y), std::min<LONG>(b.width, origin.x + g.clientSize.cx),
              std::min<LONG>(b.height, origin.y + g.clientSize.cy)};
    if (clip.right < clip.left) clip.right = clip.left;
    if (clip.bottom < clip.top) clip.bottom = clip.top;
    gdi::SurfaceDesc s{b.pixels.get(), b.width, b.height, b.width * 4};
    dc = gdi::CreateSurfaceDC(s, origin, clip, g.rtl);
    if (auto d = gdi::FindAs<gdi::DC>(dc, gdi::Kind::DC)) d->target->keepAlive = b.pixels;
    break;
  }
  // A window destroyed while its first DC was being made leaves no buffer
  // behind (the DC keeps its pixels until it is released).
  if (made && g.root && g.sizeSerial && IsWindow && !IsWindow(g.root)) gdi::DropWindowSurface(g.root);
  return dc;
}

void GdiReleaseWindowDC(HWND, HDC dc) {
  if (dc) DeleteDC(dc);
}

}  // namespace plat
