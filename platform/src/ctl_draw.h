// Drawing pieces the standard and common controls share: the control's
// font, sunken and raised edges, frames, labels, check boxes and radio
// dots. Every helper accepts a null DC (a window without a surface) and
// then draws nothing.
#pragma once

#include <string_view>

#include "wm_window.h"

namespace plat::wm {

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

// A 13-pixel check box at `box`'s top left: sunken white square, a tick
// for checked, a grey fill with a tick for indeterminate.
inline void CheckBoxGlyph(HDC dc, POINT at, UINT check, bool enabled = true) {
  if (!dc) return;
  RECT box{at.x, at.y, at.x + 13, at.y + 13};
  FillSys(dc, box, check == BST_INDETERMINATE || !enabled ? COLOR_BTNFACE : COLOR_WINDOW);
  Edge3D(dc, box, true);
  if (!check) return;
  COLORREF c = GetSysColor(check == BST_INDETERMINATE || !enabled ? COLOR_GRAYTEXT : COLOR_WINDOWTEXT);
  // The tick: a short stroke down to the right, then a long one up.
  for (int k = 0; k < 3; ++k) {
    Line(dc, at.x + 3, at.y + 5 + k, at.x + 5, at.y + 7 + k, c);
    Line(dc, at.x + 5, at.y + 7 + k, at.x + 10, at.y + 2 + k, c);
  }
}

// A 12-pixel radio circle with a dot when checked.
inline void RadioGlyph(HDC dc, POINT at, bool checked, bool enabled = true) {
  if (!dc) return;
  HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
  HGDIOBJ oldPen = SelectObject(dc, pen);
  HGDIOBJ oldBrush = SelectObject(dc, GetSysColorBrush(enabled ? COLOR_WINDOW : COLOR_BTNFACE));
  Ellipse(dc, at.x, at.y, at.x + 12, at.y + 12);
  if (checked) {
    SelectObject(dc, GetSysColorBrush(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
    SelectObject(dc, GetStockObject(NULL_PEN));
    Ellipse(dc, at.x + 3, at.y + 3, at.x + 9, at.y + 9);
  }
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(pen);
}

}  // namespace plat::wm
