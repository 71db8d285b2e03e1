// The "Static" class: text, icon and bitmap statics. Clicks pass through
// unless SS_NOTIFY is set, which also makes the control send STN_CLICKED,
// STN_DBLCLK, STN_ENABLE and STN_DISABLE.
#include "ctl_draw.h"
#include "ctl_items.h"

namespace plat::wm {
namespace {

// Draws a static control as a filled rectangle, frame, etched line, image or text according to its
// style bits, and reports clicks and enable changes to the parent when asked. StaticProc keeps the
// image handle, its type and the font per window, and setters invalidate so that WM_PAINT redraws
// from that state. PaintContent picks the drawing by style and uses TextFormat for the text kinds.
// The style is read afresh from the window each time, so a style change takes effect at the next
// message or paint.
struct StaticState {
  HANDLE image = nullptr;
  WPARAM imageType = IMAGE_BITMAP;
  HFONT font = nullptr;
};

bool Notifies(HWND hwnd) { return (GetWindowLongW(hwnd, GWL_STYLE) & SS_NOTIFY) != 0; }

// Maps the style bits to DrawText flags. The alignment type is settled first, because the later
// bits adjust that result.
UINT TextFormat(DWORD style) {
  DWORD type = style & SS_TYPEMASK;
  UINT f = DT_EXPANDTABS;
  if (type == SS_CENTER) f |= DT_CENTER | DT_WORDBREAK;
  else if (type == SS_RIGHT) f |= DT_RIGHT | DT_WORDBREAK;
  else if (type == SS_LEFT) f |= DT_WORDBREAK;
  else f |= DT_SINGLELINE;  // SS_SIMPLE, SS_LEFTNOWORDWRAP
  // DT_VCENTER works only with DT_SINGLELINE, so word breaking is removed here. A centred SS_LEFT
  // text is thus drawn on one line.
  if (style & SS_CENTERIMAGE) f = (f & ~static_cast<UINT>(DT_WORDBREAK)) | DT_SINGLELINE | DT_VCENTER;
  if (style & SS_NOPREFIX) f |= DT_NOPREFIX;
  switch (style & SS_ELLIPSISMASK) {
    case SS_ENDELLIPSIS: f |= DT_END_ELLIPSIS | DT_SINGLELINE; break;
    case SS_PATHELLIPSIS: f |= DT_PATH_ELLIPSIS | DT_SINGLELINE; break;
    case SS_WORDELLIPSIS: f |= DT_WORD_ELLIPSIS | DT_SINGLELINE; break;
    default: break;
  }
  return f;
}

// The rectangle, frame and etched types return early and ignore the brush; images and text first
// fill the background with it.
void PaintContent(HWND hwnd, HDC dc, const StaticState& st, RECT rc, HBRUSH brush) {
  DWORD style = static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE));
  DWORD type = style & SS_TYPEMASK;
  switch (type) {
    case SS_BLACKRECT: FillSys(dc, rc, COLOR_WINDOWFRAME); return;
    case SS_GRAYRECT: FillSys(dc, rc, COLOR_BTNSHADOW); return;
    case SS_WHITERECT: FillSys(dc, rc, COLOR_WINDOW); return;
    case SS_BLACKFRAME: FrameSys(dc, rc, COLOR_WINDOWFRAME); return;
    case SS_GRAYFRAME: FrameSys(dc, rc, COLOR_BTNSHADOW); return;
    case SS_WHITEFRAME: FrameSys(dc, rc, COLOR_WINDOW); return;
    case SS_ETCHEDHORZ:
      Line(dc, rc.left, rc.top, rc.right, rc.top, GetSysColor(COLOR_BTNSHADOW));
      Line(dc, rc.left, rc.top + 1, rc.right, rc.top + 1, GetSysColor(COLOR_BTNHIGHLIGHT));
      return;
    case SS_ETCHEDVERT:
      Line(dc, rc.left, rc.top, rc.left, rc.bottom, GetSysColor(COLOR_BTNSHADOW));
      Line(dc, rc.left + 1, rc.top, rc.left + 1, rc.bottom, GetSysColor(COLOR_BTNHIGHLIGHT));
      return;
    case SS_ETCHEDFRAME:
      // Two frames one pixel apart make the groove. The highlight is drawn second, so it wins
      // where the two cross.
      FrameSys(dc, RECT{rc.left, rc.top, rc.right - 1, rc.bottom - 1}, COLOR_BTNSHADOW);
      FrameSys(dc, RECT{rc.left + 1, rc.top + 1, rc.right, rc.bottom}, COLOR_BTNHIGHLIGHT);
      return;
    case SS_ICON:
    case SS_BITMAP: {
      FillWithBrush(dc, rc, brush);
      SIZE s = ImageSize(st.image, st.imageType);
      POINT at{rc.left, rc.top};
      // Centring splits the spare space evenly: a 32-pixel image in a 100-pixel width starts at
      // 34. An image larger than the control gets a negative offset and overhangs both sides.
      if (style & SS_CENTERIMAGE) at = POINT{(rc.left + rc.right - s.cx) / 2, (rc.top + rc.bottom - s.cy) / 2};
      DrawImage(dc, st.image, st.imageType, at);
      return;
    }
    default: break;
  }
  FillWithBrush(dc, rc, brush);
  // This must come after the WM_CTLCOLORSTATIC step that supplied the brush, so that grey replaces
  // any text colour the parent set on the DC.
  if (!IsWindowEnabled(hwnd) && dc) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
  Label(dc, st.font, WindowText(hwnd), rc, TextFormat(style));
}

}  // namespace

LRESULT CALLBACK StaticProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto st = ControlData<StaticState>(hwnd);
  if (!st) return 0;
  DWORD type = static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE)) & SS_TYPEMASK;
  switch (msg) {
    // HTTRANSPARENT makes the system look for a window underneath, so mouse clicks do not normally
    // reach the button cases below without SS_NOTIFY.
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
      // The two messages carry the handle differently: STM_SETICON has it in wParam, while
      // STM_SETIMAGE has the type in wParam and the handle in lParam.
      WPARAM kind = msg == STM_SETICON ? IMAGE_ICON : wParam;
      HANDLE img = reinterpret_cast<HANDLE>(msg == STM_SETICON ? static_cast<LPARAM>(wParam) : lParam);
      // The old handle is returned only if its type matches the new one; setting an icon over a
      // bitmap returns null. The replaced image is not destroyed here, so freeing it is left to
      // the caller.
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
      // The caller decides through lParam whether to redraw now; otherwise the new font shows at
      // the next paint.
      if (lParam) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(st->font);
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      RECT rc;
      GetClientRect(hwnd, &rc);
      if (type == SS_OWNERDRAW) {
        // Owner-drawn controls leave their whole content to DrawItem, with no background fill or
        // colour query here.
        DrawItem(hwnd, ODT_STATIC, dc, 0, 0, IsWindowEnabled(hwnd) ? 0 : ODS_DISABLED, rc);
      } else {
        // ControlColor is evaluated as an argument, so the parent's DC settings are in place
        // before PaintContent draws anything.
        PaintContent(hwnd, dc, *st, rc, ControlColor(hwnd, dc, WM_CTLCOLORSTATIC));
      }
      EndPaint(hwnd, &ps);
      DrawNonClient(hwnd);
      return 0;
    }
    default: return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}

}  // namespace plat::wm
