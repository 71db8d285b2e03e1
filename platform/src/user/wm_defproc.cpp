// DefWindowProcW: the default answers to the messages every window gets,
// and CallWindowProcW.
#include <algorithm>

#include "wm_window.h"

using namespace plat::wm;

LRESULT plat::wm::CopyTextOut(std::u16string_view text, WPARAM capacity, LPARAM buffer) {
  auto* out = reinterpret_cast<WCHAR*>(buffer);
  if (!out || capacity == 0) return 0;
  size_t n = std::min(text.size(), static_cast<size_t>(capacity - 1));
  memcpy(out, text.data(), n * sizeof(WCHAR));
  out[n] = 0;
  return static_cast<LRESULT>(n);
}

namespace {

LRESULT HitTest(HWND hwnd, LPARAM lParam) {
  WindowRef w = Get(hwnd);
  if (!w) return HTNOWHERE;
  POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  RECT wr = ScreenWindowRect(w);
  if (!PtInRect(&wr, p)) return HTNOWHERE;
  RECT cr = ScreenClientRect(w);
  if (PtInRect(&cr, p)) return HTCLIENT;
  // The scroll bars lie along the client area's right (a mirrored window's
  // left) and bottom edges.
  const ScrollBarState v = FrameScrollBar(hwnd, SB_VERT), h = FrameScrollBar(hwnd, SB_HORZ);
  const int cx = GetSystemMetrics(SM_CXVSCROLL);
  const bool mirrored = (GetWindowLongW(hwnd, GWL_EXSTYLE) & WS_EX_LAYOUTRTL) != 0;
  const int barLeft = mirrored ? cr.left - cx : cr.right;
  if (v.shown && p.x >= barLeft && p.x < barLeft + cx && p.y >= cr.top && p.y < cr.bottom) return HTVSCROLL;
  if (h.shown && p.y >= cr.bottom && p.y < cr.bottom + GetSystemMetrics(SM_CYHSCROLL) && p.x >= cr.left && p.x < cr.right)
    return HTHSCROLL;
  DWORD style;
  {
    WmGuard g(WmLock());
    style = w->style;
  }
  if ((style & WS_CAPTION) == WS_CAPTION && p.y < cr.top && p.y >= cr.top - GetSystemMetrics(SM_CYCAPTION)) {
    if ((style & WS_SYSMENU) && p.x >= cr.right - GetSystemMetrics(SM_CXSIZE)) return HTCLOSE;
    return HTCAPTION;
  }
  return HTBORDER;
}

// A click on a frame scroll bar: the arrows scroll a line, the track either
// side of the thumb a page, as WM_VSCROLL / WM_HSCROLL with SB_ENDSCROLL after.
void ClickScrollBar(HWND hwnd, bool horizontal, POINT screen) {
  WindowRef w = Get(hwnd);
  if (!w) return;
  RECT cr = ScreenClientRect(w);
  const ScrollBarState s = FrameScrollBar(hwnd, horizontal ? SB_HORZ : SB_VERT);
  const int length = horizontal ? cr.right - cr.left : cr.bottom - cr.top;
  const int along = horizontal ? screen.x - cr.left : screen.y - cr.top;
  const ScrollBarParts parts = ScrollBarLayout(length, horizontal, s);
  if (!parts.enabled) return;
  int code;
  if (along < parts.button) code = SB_LINEUP;
  else if (along >= length - parts.button) code = SB_LINEDOWN;
  else if (parts.thumbLength <= 0) return;
  else if (along < parts.thumbStart) code = SB_PAGEUP;
  else if (along >= parts.thumbStart + parts.thumbLength) code = SB_PAGEDOWN;
  else return;  // on the thumb: dragging it is not followed
  const UINT msg = horizontal ? WM_HSCROLL : WM_VSCROLL;
  SendMessageW(hwnd, msg, MAKEWPARAM(code, 0), 0);
  if (IsWindow(hwnd)) SendMessageW(hwnd, msg, MAKEWPARAM(SB_ENDSCROLL, 0), 0);
}

void SendHelp(HWND hwnd) {
  HELPINFO hi{};
  hi.cbSize = sizeof hi;
  hi.iContextType = HELPINFO_WINDOW;
  hi.iCtrlId = GetDlgCtrlID(hwnd);
  hi.hItemHandle = hwnd;
  hi.dwContextId = 0;
  GetCursorPos(&hi.MousePos);
  SendMessageW(hwnd, WM_HELP, 0, reinterpret_cast<LPARAM>(&hi));
}

}  // namespace

extern "C" {

LRESULT WINAPI DefWindowProcW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  WindowRef w = Get(hwnd);
  if (!w) return 0;
  switch (msg) {
    case WM_NCCREATE: {
      auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
      if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName)) StoreText(hwnd, cs->lpszName);
      return TRUE;
    }
    case WM_SETTEXT:
      StoreText(hwnd, lParam ? reinterpret_cast<LPCWSTR>(lParam) : u"");
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    case WM_GETTEXT: {
      std::u16string t;
      {
        WmGuard g(WmLock());
        t = w->text;
      }
      return CopyTextOut(t, wParam, lParam);
    }
    case WM_GETTEXTLENGTH: {
      WmGuard g(WmLock());
      return static_cast<LRESULT>(w->text.size());
    }
    case WM_CLOSE: DestroyWindow(hwnd); return 0;
    case WM_SYSCOMMAND:
      switch (wParam & 0xFFF0) {
        case SC_CLOSE: {
          HMENU menu;
          UINT clsStyle;
          {
            WmGuard g(WmLock());
            menu = w->sysMenu;
            clsStyle = w->cls->style;
          }
          if ((clsStyle & CS_NOCLOSE) || (menu && MenuItemDisabled(menu, SC_CLOSE))) return 0;
          SendMessageW(hwnd, WM_CLOSE, 0, 0);
          return 0;
        }
        case SC_MINIMIZE: ShowWindow(hwnd, SW_MINIMIZE); return 0;
        case SC_MAXIMIZE: ShowWindow(hwnd, SW_MAXIMIZE); return 0;
        case SC_RESTORE: ShowWindow(hwnd, SW_RESTORE); return 0;
        case SC_MOVE: BeginMouseMove(hwnd); return 0;
        default: return 0;  // sizing by the mouse has no screen to act on
      }
    case WM_NCHITTEST: return HitTest(hwnd, lParam);
    case WM_NCLBUTTONDOWN:
      if (wParam == HTCLOSE) SendMessageW(hwnd, WM_SYSCOMMAND, SC_CLOSE, lParam);
      if (wParam == HTCAPTION) SendMessageW(hwnd, WM_SYSCOMMAND, SC_MOVE | HTCAPTION, lParam);
      if (wParam == HTVSCROLL || wParam == HTHSCROLL)
        ClickScrollBar(hwnd, wParam == HTHSCROLL, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(hwnd, &ps);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND: {
      HBRUSH b;
      {
        WmGuard g(WmLock());
        b = w->cls->background;
      }
      if (!b) return 0;
      uintptr_t v = reinterpret_cast<uintptr_t>(b);
      if (v > 0 && v <= 32) b = GetSysColorBrush(static_cast<int>(v - 1));
      RECT r;
      GetClientRect(hwnd, &r);
      FillWithBrush(reinterpret_cast<HDC>(wParam), r, b);
      return 1;
    }
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC: return DefaultControlColor(msg, reinterpret_cast<HDC>(wParam));
    case WM_WINDOWPOSCHANGED: {
      auto* wp = reinterpret_cast<WINDOWPOS*>(lParam);
      if (!wp) return 0;
      RECT c;
      GetClientRect(hwnd, &c);
      if (!(wp->flags & SWP_NOSIZE)) {
        WPARAM kind = IsIconic(hwnd) ? SIZE_MINIMIZED : IsZoomed(hwnd) ? SIZE_MAXIMIZED : SIZE_RESTORED;
        SendMessageW(hwnd, WM_SIZE, kind, MAKELPARAM(c.right, c.bottom));
      }
      if (!(wp->flags & SWP_NOMOVE)) {
        POINT o{0, 0};
        ClientToScreen(hwnd, &o);
        if (HWND parent = GetAncestor(hwnd, GA_PARENT); parent && parent != GetDesktopWindow())
          ScreenToClient(parent, &o);
        SendMessageW(hwnd, WM_MOVE, 0, MAKELPARAM(o.x, o.y));
      }
      return 0;
    }
    case WM_ACTIVATE:
      if (LOWORD(wParam) != WA_INACTIVE && !IsIconic(hwnd)) SetFocus(hwnd);
      return 0;
    case WM_NCACTIVATE: return TRUE;
    case WM_MOUSEACTIVATE: {
      HWND parent = GetParent(hwnd);
      if ((GetWindowLongW(hwnd, GWL_STYLE) & WS_CHILD) && parent) {
        LRESULT r = SendMessageW(parent, WM_MOUSEACTIVATE, wParam, lParam);
        if (r) return r;
      }
      return MA_ACTIVATE;
    }
    case WM_SETCURSOR: {
      HWND parent = GetParent(hwnd);
      if ((GetWindowLongW(hwnd, GWL_STYLE) & WS_CHILD) && parent &&
          SendMessageW(parent, WM_SETCURSOR, wParam, lParam))
        return TRUE;
      if (LOWORD(lParam) == HTCLIENT) {
        WmGuard g(WmLock());
        if (w->cls->cursor) SetCursor(w->cls->cursor);
      }
      return FALSE;
    }
    case WM_KEYDOWN:
      if (wParam == VK_F1) SendHelp(hwnd);
      return 0;
    case WM_SYSKEYDOWN:
      if (wParam == VK_F4 && (HIWORD(lParam) & 0x2000))  // Alt+F4
        PostMessageW(GetAncestor(hwnd, GA_ROOT), WM_SYSCOMMAND, SC_CLOSE, 0);
      return 0;
    case WM_HELP:
    case WM_CONTEXTMENU: {
      HWND parent = GetParent(hwnd);
      if ((GetWindowLongW(hwnd, GWL_STYLE) & WS_CHILD) && parent) SendMessageW(parent, msg, wParam, lParam);
      return msg == WM_HELP ? TRUE : 0;
    }
    case WM_QUERYDRAGICON: {
      WmGuard g(WmLock());
      return reinterpret_cast<LRESULT>(w->iconBig ? w->iconBig : w->cls->icon);
    }
    case WM_GETICON: {
      WmGuard g(WmLock());
      return reinterpret_cast<LRESULT>(wParam == ICON_BIG ? w->iconBig : w->iconSmall);
    }
    case WM_SETICON: {
      WmGuard g(WmLock());
      HICON& slot = wParam == ICON_BIG ? w->iconBig : w->iconSmall;
      HICON old = slot;
      slot = reinterpret_cast<HICON>(lParam);
      return reinterpret_cast<LRESULT>(old);
    }
    case WM_DEVICECHANGE: return TRUE;
    case WM_NOTIFYFORMAT: return 2;  // NFR_UNICODE
    case WM_GETDLGCODE: return 0;
    default: return 0;
  }
}

LRESULT WINAPI CallWindowProcW(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!proc) return 0;
  return proc(hwnd, msg, wParam, lParam);
}

}  // extern "C"
