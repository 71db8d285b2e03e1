// Drawing pieces the standard and common controls share: the control's
// font, sunken and raised edges, frames, labels, check boxes, radio dots,
// scroll bars and the window frame. Every helper accepts a null DC (a window without a surface) and
// then draws nothing.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

#include "gdi_surface.h"
#include "wm_window.h"

namespace plat::wm {

// A control's size in pixels at 96 dots per inch, at the screen's resolution.
inline UINT ScaledToScreen(UINT pixelsAt96) { return static_cast<UINT>(MulDiv(static_cast<int>(pixelsAt96), ScreenDpi(), 96)); }

// The font a control draws with: its WM_SETFONT font, else the GUI font.
inline HFONT FontOrDefault(HFONT font) {
  return font ? font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

inline void FillSys(HDC dc, const RECT& r, int colorIndex) {
  if (dc) FillRect(dc, &r, GetSysColorBrush(colorIndex));
}

inline void FillColor(HDC dc, const RECT& r, COLORREF color) {
  if (!dc) return;
  HBRUSH b = CreateSolidBrush(color);
  FillRect(dc, &r, b);
  DeleteObject(b);
}

inline void FrameSys(HDC dc, const RECT& r, int colorIndex) {
  if (dc) FrameRect(dc, &r, GetSysColorBrush(colorIndex));
}

inline void Line(HDC dc, int x0, int y0, int x1, int y1, COLORREF color) {
  if (!dc) return;
  HPEN pen = CreatePen(PS_SOLID, 1, color);
  HGDIOBJ old = SelectObject(dc, pen);
  MoveToEx(dc, x0, y0, nullptr);
  LineTo(dc, x1, y1);
  SelectObject(dc, old);
  DeleteObject(pen);
}

// A two-pixel 3-D edge: sunken (fields, lists) or raised (buttons).
inline void Edge3D(HDC dc, const RECT& r, bool sunken) {
  if (!dc || r.right - r.left < 2 || r.bottom - r.top < 2) return;
  COLORREF outerTL = GetSysColor(sunken ? COLOR_BTNSHADOW : COLOR_3DLIGHT);
  COLORREF outerBR = GetSysColor(sunken ? COLOR_BTNHIGHLIGHT : COLOR_3DDKSHADOW);
  COLORREF innerTL = GetSysColor(sunken ? COLOR_3DDKSHADOW : COLOR_BTNHIGHLIGHT);
  COLORREF innerBR = GetSysColor(sunken ? COLOR_3DLIGHT : COLOR_BTNSHADOW);
  int l = r.left, t = r.top, rr = r.right - 1, b = r.bottom - 1;
  Line(dc, l, b, l, t, outerTL);
  Line(dc, l, t, rr, t, outerTL);
  Line(dc, rr, t, rr, b, outerBR);
  Line(dc, rr, b, l - 1, b, outerBR);
  if (rr - l < 3 || b - t < 3) return;
  Line(dc, l + 1, b - 1, l + 1, t + 1, innerTL);
  Line(dc, l + 1, t + 1, rr - 1, t + 1, innerTL);
  Line(dc, rr - 1, t + 1, rr - 1, b - 1, innerBR);
  Line(dc, rr - 1, b - 1, l, b - 1, innerBR);
}

inline RECT Inset(RECT r, int d) {
  InflateRect(&r, -d, -d);
  return r;
}

// A dotted-looking focus rectangle (drawn as a thin grey frame).
inline void FocusFrame(HDC dc, const RECT& r) { FrameSys(dc, r, COLOR_BTNSHADOW); }

// Text in the control's font with the colours already set on the DC
// (WM_CTLCOLOR* answers), background transparent. Returns DrawTextW's height.
inline int Label(HDC dc, HFONT font, std::u16string_view text, RECT r, UINT format) {
  if (!dc || text.empty()) return 0;
  HGDIOBJ old = SelectObject(dc, FontOrDefault(font));
  int mode = SetBkMode(dc, TRANSPARENT);
  int h = DrawTextW(dc, reinterpret_cast<LPCWSTR>(text.data()), static_cast<int>(text.size()), &r, format);
  SetBkMode(dc, mode);
  SelectObject(dc, old);
  return h;
}

// The side of a check box (SM_CXMENUCHECK, 13 pixels at 96 dots per inch)
// and of a radio button's circle, a pixel less; both grow with the screen.
inline int CheckBoxSize() { return GetSystemMetrics(SM_CXMENUCHECK); }
inline int RadioSize() { return MulDiv(CheckBoxSize(), 12, 13); }
// The gap between a check box or radio circle and its text.
inline int CheckTextGap() { return MulDiv(4, ScreenDpi(), 96); }

// A check box of CheckBoxSize() at `at`: sunken white square, a tick for
// checked, a grey fill with a tick for indeterminate. The tick is drawn on
// a 13-pixel grid scaled to the box, its strokes as thick as the scale.
inline void CheckBoxGlyph(HDC dc, POINT at, UINT check, bool enabled = true) {
  if (!dc) return;
  const int n = CheckBoxSize();
  RECT box{at.x, at.y, at.x + n, at.y + n};
  FillSys(dc, box, check == BST_INDETERMINATE || !enabled ? COLOR_BTNFACE : COLOR_WINDOW);
  Edge3D(dc, box, true);
  if (!check) return;
  COLORREF c = GetSysColor(check == BST_INDETERMINATE || !enabled ? COLOR_GRAYTEXT : COLOR_WINDOWTEXT);
  auto s = [n](int at13) { return MulDiv(at13, n, 13); };
  // The tick: a short stroke down to the right, then a long one up.
  const int thick = std::max(3, s(3));
  for (int k = 0; k < thick; ++k) {
    Line(dc, at.x + s(3), at.y + s(5) + k, at.x + s(5), at.y + s(7) + k, c);
    Line(dc, at.x + s(5), at.y + s(7) + k, at.x + s(10), at.y + s(2) + k, c);
  }
}

// A radio circle of RadioSize() at `at`, with a dot when checked.
inline void RadioGlyph(HDC dc, POINT at, bool checked, bool enabled = true) {
  if (!dc) return;
  const int n = RadioSize();
  const int inset = MulDiv(3, n, 12);
  HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
  HGDIOBJ oldPen = SelectObject(dc, pen);
  HGDIOBJ oldBrush = SelectObject(dc, GetSysColorBrush(enabled ? COLOR_WINDOW : COLOR_BTNFACE));
  Ellipse(dc, at.x, at.y, at.x + n, at.y + n);
  if (checked) {
    SelectObject(dc, GetSysColorBrush(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
    SelectObject(dc, GetStockObject(NULL_PEN));
    Ellipse(dc, at.x + inset, at.y + inset, at.x + n - inset, at.y + n - inset);
  }
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(pen);
}

// A filled arrow head in the middle of `box`, pointing up or left (towards
// the bar's start) or down or right: as many rows as a quarter of the box's
// side across the arrow, the widest twice that less one (7 by 4 pixels in a
// 17-pixel button).
inline void ArrowGlyph(HDC dc, const RECT& box, bool horizontal, bool towardsEnd, COLORREF color) {
  const int w = box.right - box.left, h = box.bottom - box.top;
  const int a = std::max(2, (horizontal ? h : w) / 4);
  const int cx = box.left + w / 2, cy = box.top + h / 2;
  for (int i = 0; i < a; ++i) {
    // Row i from the tip is 2i+1 pixels long.
    const int along = towardsEnd ? a / 2 - i : -(a / 2) + i;
    if (horizontal) Line(dc, cx + along, cy - i, cx + along, cy + i + 1, color);
    else Line(dc, cx - i, cy + along, cx + i + 1, cy + along, color);
  }
}

// A scroll bar in `bar` as ScrollBarLayout places its parts: raised arrow
// buttons at the ends, the track, and the raised thumb; a disabled bar has
// grey arrows and no thumb.
inline void ScrollBarFrame(HDC dc, const RECT& bar, bool horizontal, const ScrollBarState& s) {
  if (!dc) return;
  const int len = horizontal ? bar.right - bar.left : bar.bottom - bar.top;
  const ScrollBarParts parts = ScrollBarLayout(len, horizontal, s);
  FillSys(dc, bar, COLOR_SCROLLBAR);
  COLORREF arrow = GetSysColor(parts.enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
  auto piece = [&](int from, int length) {
    RECT b = bar;
    if (horizontal) {
      b.left = bar.left + from;
      b.right = b.left + length;
    } else {
      b.top = bar.top + from;
      b.bottom = b.top + length;
    }
    return b;
  };
  for (int end = 0; end < 2; ++end) {
    RECT b = piece(end ? len - parts.button : 0, parts.button);
    FillSys(dc, b, COLOR_BTNFACE);
    Edge3D(dc, b, false);
    ArrowGlyph(dc, b, horizontal, end == 1, arrow);
  }
  if (parts.thumbLength <= 0) return;
  RECT t = piece(parts.thumbStart, parts.thumbLength);
  FillSys(dc, t, COLOR_BTNFACE);
  Edge3D(dc, t, false);
}

inline std::u16string WindowText(HWND hwnd) {
  int n = GetWindowTextLengthW(hwnd);
  if (n <= 0) return {};
  std::u16string t(static_cast<size_t>(n) + 1, u'\0');
  n = GetWindowTextW(hwnd, reinterpret_cast<LPWSTR>(t.data()), n + 1);
  t.resize(static_cast<size_t>(std::max(0, n)));
  return t;
}

// A DC over the whole window rectangle (frame included), clipped to the
// parent's client area: what the frame of a window is drawn through.
// Released with plat::GdiReleaseWindowDC.
inline HDC NonClientDC(HWND hwnd) {
  HDC dc = plat::GdiWindowDC(hwnd);
  if (!dc) return nullptr;
  HWND root = GetAncestor(hwnd, GA_ROOT);
  RECT rootRect, win;
  GetWindowRect(root ? root : hwnd, &rootRect);
  GetWindowRect(hwnd, &win);
  RECT clip = win;
  if (HWND parent = GetParent(hwnd); parent && (GetWindowLongW(hwnd, GWL_STYLE) & WS_CHILD)) {
    RECT pc;
    GetClientRect(parent, &pc);
    MapWindowPoints(parent, nullptr, reinterpret_cast<POINT*>(&pc), 2);
    // A mirrored parent's client x grows leftwards: its corners come back swapped.
    if (pc.left > pc.right) std::swap(pc.left, pc.right);
    IntersectRect(&clip, &clip, &pc);
  }
  IntersectRect(&clip, &clip, &rootRect);
  OffsetRect(&clip, -rootRect.left, -rootRect.top);
  POINT origin{win.left - rootRect.left, win.top - rootRect.top};
  plat::gdi::SetSurfaceDCOrigin(dc, origin, clip);
  return dc;
}

// The caption's font: the GUI font's size at the screen's resolution. Null
// at 96 dots per inch, where the stock GUI font is that font; the caller
// deletes any other.
inline HFONT CreateCaptionFont() {
  const int dpi = ScreenDpi();
  if (dpi == 96) return nullptr;
  LOGFONTW lf{};
  if (!GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf)) return nullptr;
  lf.lfHeight = MulDiv(lf.lfHeight, dpi, 96);
  return CreateFontIndirectW(&lf);
}

// Draws a window's frame as its styles give it (border, dialog frame,
// caption with the title and close button, client and static edges, scroll
// bars), through NonClientDC. The caption and scroll bars take their sizes
// from the system metrics, so they grow with the screen's resolution.
inline void DrawNonClient(HWND hwnd) {
  DWORD style = static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE));
  DWORD ex = static_cast<DWORD>(GetWindowLongW(hwnd, GWL_EXSTYLE));
  RECT in = WindowInsets(hwnd);
  if (!in.left && !in.top && !in.right && !in.bottom) return;
  HDC dc = NonClientDC(hwnd);
  if (!dc) return;
  const int dpi = ScreenDpi();
  auto scaled = [dpi](int at96) { return MulDiv(at96, dpi, 96); };
  RECT win;
  GetWindowRect(hwnd, &win);
  RECT r{0, 0, win.right - win.left, win.bottom - win.top};
  if ((style & (WS_THICKFRAME | WS_DLGFRAME)) || (ex & WS_EX_DLGMODALFRAME)) {
    int b = (style & WS_THICKFRAME) ? GetSystemMetrics(SM_CXFRAME) + GetSystemMetrics(SM_CXPADDEDBORDER)
                                    : GetSystemMetrics(SM_CXDLGFRAME);
    for (int k = 0; k < b; ++k) FrameSys(dc, Inset(r, k), COLOR_BTNFACE);
    Edge3D(dc, r, false);
    r = Inset(r, b);
  } else if (style & WS_BORDER) {
    FrameSys(dc, r, COLOR_WINDOWFRAME);
    r = Inset(r, 1);
  }
  if ((style & WS_CAPTION) == WS_CAPTION) {
    int h = (ex & WS_EX_TOOLWINDOW) ? GetSystemMetrics(SM_CYSMCAPTION) : GetSystemMetrics(SM_CYCAPTION);
    RECT bar{r.left, r.top, r.right, r.top + h};
    FillSys(dc, bar, COLOR_ACTIVECAPTION);
    SetTextColor(dc, GetSysColor(COLOR_CAPTIONTEXT));
    RECT title{bar.left + scaled(6), bar.top, bar.right - h - scaled(4), bar.bottom};
    if (style & WS_SYSMENU) {
      const int d = scaled(2);
      RECT close{bar.right - h + d, bar.top + d, bar.right - d, bar.bottom - d};
      FillSys(dc, close, COLOR_BTNFACE);
      Edge3D(dc, close, false);
      COLORREF c = GetSysColor(COLOR_BTNTEXT);
      int m = (close.bottom - close.top) / 4;
      // The cross, its strokes a pixel thick at 96 dots per inch.
      for (int k = 0, thick = std::max(1, scaled(1)); k < thick; ++k) {
        Line(dc, close.left + m + 1 + k, close.top + m, close.right - m + k, close.bottom - m, c);
        Line(dc, close.right - m - 1 - k, close.top + m, close.left + m - k, close.bottom - m, c);
      }
    }
    HFONT font = CreateCaptionFont();
    Label(dc, font, WindowText(hwnd), title, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    if (font) DeleteObject(font);
    r.top = bar.bottom;
  }
  if (ex & WS_EX_CLIENTEDGE) {
    Edge3D(dc, r, true);
    r = Inset(r, 2);
  }
  if (ex & WS_EX_STATICEDGE) {
    FrameSys(dc, r, COLOR_BTNSHADOW);
    r = Inset(r, 1);
  }
  // A mirrored window's DC is mirrored too: its vertical bar, drawn at the
  // right, lands on its left.
  const ScrollBarState v = FrameScrollBar(hwnd, SB_VERT), hz = FrameScrollBar(hwnd, SB_HORZ);
  const int cx = v.shown ? GetSystemMetrics(SM_CXVSCROLL) : 0, cy = hz.shown ? GetSystemMetrics(SM_CYHSCROLL) : 0;
  if (v.shown) ScrollBarFrame(dc, RECT{r.right - cx, r.top, r.right, r.bottom - cy}, false, v);
  if (hz.shown) ScrollBarFrame(dc, RECT{r.left, r.bottom - cy, r.right - cx, r.bottom}, true, hz);
  if (v.shown && hz.shown) FillSys(dc, RECT{r.right - cx, r.bottom - cy, r.right, r.bottom}, COLOR_BTNFACE);
  plat::GdiReleaseWindowDC(hwnd, dc);
}

// A bitmap at `at` in its own size (or stretched to `size` when given).
inline void DrawBitmapAt(HDC dc, HBITMAP bmp, POINT at, SIZE size = SIZE{0, 0}) {
  if (!dc || !bmp) return;
  BITMAP bm{};
  if (!GetObjectW(bmp, sizeof bm, &bm)) return;
  HDC mem = CreateCompatibleDC(dc);
  if (!mem) return;
  HGDIOBJ old = SelectObject(mem, bmp);
  if (size.cx > 0 && size.cy > 0)
    StretchBlt(dc, at.x, at.y, size.cx, size.cy, mem, 0, 0, bm.bmWidth, bm.bmHeight, SRCCOPY);
  else
    BitBlt(dc, at.x, at.y, bm.bmWidth, bm.bmHeight, mem, 0, 0, SRCCOPY);
  SelectObject(mem, old);
  DeleteDC(mem);
}

// The natural size of a bitmap or icon.
inline SIZE ImageSize(HANDLE image, WPARAM type) {
  if (!image) return SIZE{0, 0};
  if (type == IMAGE_BITMAP) {
    BITMAP bm{};
    if (GetObjectW(image, sizeof bm, &bm)) return SIZE{bm.bmWidth, bm.bmHeight};
    return SIZE{0, 0};
  }
  return SIZE{GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON)};
}

inline void DrawImage(HDC dc, HANDLE image, WPARAM type, POINT at) {
  if (!dc || !image) return;
  if (type == IMAGE_BITMAP) DrawBitmapAt(dc, static_cast<HBITMAP>(image), at);
  else DrawIconEx(dc, at.x, at.y, static_cast<HICON>(image), 0, 0, 0, nullptr, DI_NORMAL);
}

}  // namespace plat::wm
