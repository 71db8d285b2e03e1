// The "Static" class: text, icon and bitmap statics. Clicks pass through
// unless SS_NOTIFY is set, which also makes the control send STN_CLICKED,
// STN_DBLCLK, STN_ENABLE and STN_DISABLE.
#include "ctl_items.h"

namespace plat::wm {
namespace {

// What the control remembers between messages; `imageType` says which kind of handle `image` is.
struct StaticState {
  HANDLE image = nullptr;
  WPARAM imageType = IMAGE_BITMAP;
  HFONT font = nullptr;
};

bool Notifies(HWND hwnd) { return (GetWindowLongW(hwnd, GWL_STYLE) & SS_NOTIFY) != 0; }

}  // namespace

LRESULT CALLBACK StaticProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Without state for the window, each message gets 0 and does not reach DefWindowProcW.
  auto st = ControlData<StaticState>(hwnd);
  if (!st) return 0;
  DWORD type = static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE)) & SS_TYPEMASK;
  switch (msg) {
    // HTTRANSPARENT makes the system offer the mouse to the window underneath, which is how clicks
    // pass through.
    case WM_NCHITTEST: return Notifies(hwnd) ? HTCLIENT : HTTRANSPARENT;
    case WM_GETDLGCODE: return DLGC_STATIC;
    case WM_LBUTTONDOWN:
    case WM_NCLBUTTONDOWN:
      if (Notifies(hwnd)) NotifyParent(hwnd, STN_CLICKED);
      return 0;
    case WM_LBUTTONDBLCLK:
    case WM_NCLBUTTONDBLCLK:
      if (Notifies(hwnd)) NotifyParent(hwnd, STN_DBLCLK);
      return 0;
    case WM_ENABLE:
      if (Notifies(hwnd)) NotifyParent(hwnd, wParam ? STN_ENABLE : STN_DISABLE);
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case STM_SETIMAGE:
    case STM_SETICON: {
      // STM_SETICON carries the icon in wParam; STM_SETIMAGE carries the kind in wParam and the
      // handle in lParam.
      WPARAM kind = msg == STM_SETICON ? IMAGE_ICON : wParam;
      HANDLE img = reinterpret_cast<HANDLE>(msg == STM_SETICON ? static_cast<LPARAM>(wParam) : lParam);
      // The old handle goes back only when its kind matches the new one: an icon set over a bitmap
      // returns 0, an icon set over an icon returns the earlier icon. The control does not destroy
      // either handle.
      HANDLE old = st->imageType == kind ? st->image : nullptr;
      st->image = img;
      st->imageType = kind;
      InvalidateRect(hwnd, nullptr, TRUE);
      return reinterpret_cast<LRESULT>(old);
    }
    case STM_GETIMAGE: return st->imageType == wParam ? reinterpret_cast<LRESULT>(st->image) : 0;
    case STM_GETICON: return st->imageType == IMAGE_ICON ? reinterpret_cast<LRESULT>(st->image) : 0;
    case WM_SETFONT:
      st->font = reinterpret_cast<HFONT>(wParam);
      if (lParam) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(st->font);
    // Returning 1 claims the background is erased, which avoids flicker; WM_PAINT covers the
    // client area itself.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      RECT rc;
      GetClientRect(hwnd, &rc);
      // An owner-drawn static leaves the whole picture to its parent, so no background is filled
      // first.
      if (type == SS_OWNERDRAW) {
        DrawItem(hwnd, ODT_STATIC, dc, 0, 0, IsWindowEnabled(hwnd) ? 0 : ODS_DISABLED, rc);
      } else {
        HBRUSH b = ControlColor(hwnd, dc, WM_CTLCOLORSTATIC);
        FillWithBrush(dc, rc, b);
      }
      EndPaint(hwnd, &ps);
      return 0;
    }
    default: return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}

}  // namespace plat::wm
