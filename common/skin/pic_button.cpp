// CPicButton and CPicButtonNoMove: images by hover and pressed state, drawn
// through GDI+ from the program's own module.
#include "pic_button.h"

#include <memory>

#include "gdiplus_bitmap.h"

namespace {

constexpr Gdiplus::REAL kDisabledGamma = 0.4f;

// The image of a state: pressed over hover over normal.
UINT ImageFor(const CPicButton& b, bool hover, bool pressed) {
  // Without hover the pressed state is ignored, so a button held down after the pointer has left
  // shows the normal image.
  if (!hover) return b.m_nNormalImage;
  return pressed ? b.m_nPressedImage : b.m_nHoverImage;
}

}  // namespace

// CPicButtonNoMove maps only the mouse move itself; its other messages reach the handlers here
// through the base map.
BEGIN_MESSAGE_MAP(CPicButton, CStatic)
  ON_WM_MOUSEMOVE()
  ON_WM_MOUSELEAVE()
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONUP()
  ON_WM_PAINT()
  ON_WM_ENABLE()
END_MESSAGE_MAP()

BEGIN_MESSAGE_MAP(CPicButtonNoMove, CPicButton)
  ON_WM_MOUSEMOVE()
END_MESSAGE_MAP()

void CPicButton::PaintImage(UINT id) {
  HINSTANCE module = AfxGetInstanceHandle();
  Gdiplus::ImageAttributes washed;
  bool disabled = !IsWindowEnabled();
  if (disabled) washed.SetGamma(kDisabledGamma, Gdiplus::ColorAdjustTypeBitmap);
  auto draw = [&](Gdiplus::Bitmap* image) {
    // The device context is opened at drawing time, after a PNG has resized the control, so its
    // clipping matches the new size. It is a client one because the mouse handlers draw too,
    // outside any WM_PAINT.
    CClientDC dc(this);
    Gdiplus::Graphics g(dc.m_hDC);
    INT w = static_cast<INT>(image->GetWidth()), h = static_cast<INT>(image->GetHeight());
    g.DrawImage(image, Gdiplus::Rect(0, 0, w, h), 0, 0, w, h, Gdiplus::UnitPixel, disabled ? &washed : nullptr);
  };
  if (m_nImageKind == kPngImages) {
    CGdiPlusBitmapResource png;
    if (!png.Load(id, u"PNG", module)) return;
    ResizeToImage(static_cast<int>(png.GetWidth()), static_cast<int>(png.GetHeight()));
    draw(png);
  } else if (m_nImageKind == kBitmapImages) {
    std::unique_ptr<Gdiplus::Bitmap> bitmap(Gdiplus::Bitmap::FromResource(module, MAKEINTRESOURCEW(id)));
    // FromResource can return null or an object with a failed status, so both are checked.
    if (bitmap && bitmap->GetLastStatus() == Gdiplus::Ok) draw(bitmap.get());
  }
}

RECT CPicButton::ParentAreaRect() const {
  HWND parent = ::GetParent(m_hWnd);
  RECT p{}, pc{}, c{}, cc{};
  ::GetWindowRect(parent, &p);
  ::GetClientRect(parent, &pc);
  ::GetWindowRect(m_hWnd, &c);
  ::GetClientRect(m_hWnd, &cc);
  RECT r;
  // With a caption, the frame and title bar are taken off to get from window to client
  // coordinates. For a parent window from 100 to 508 with a client width of 400, the border is
  // (508 - 400 - 100) / 2 = 4; a control at 150 then starts at 150 - 100 - 4 - 1 = 45 when
  // SM_CYBORDER is 1.
  if (::GetWindowLongW(parent, GWL_STYLE) & WS_CAPTION) {
    // An estimate of the frame from the window and client widths.
    LONG border = (p.right - pc.right - p.left) / 2;
    r.left = c.left - p.left - border - ::GetSystemMetrics(SM_CYBORDER);
    r.top = c.top - p.top - border - ::GetSystemMetrics(SM_CYBORDER) - ::GetSystemMetrics(SM_CYCAPTION);
    r.right = r.left + cc.right + 1;
    r.bottom = r.top + cc.bottom + 1;
  } else {
    // Offsets from the window's corner equal client coordinates where the client area begins at
    // that corner.
    r = RECT{c.left - p.left, c.top - p.top, c.right - p.left, c.bottom - p.top};
  }
  return r;
}

void CPicButton::RefreshParentArea() {
  RECT r = ParentAreaRect();
  ::InvalidateRect(::GetParent(m_hWnd), &r, TRUE);
}

void CPicButton::ResizeToImage(int width, int height) {
  // The place in the parent's client area, exactly: an estimate of the
  // frame would move the control a little on every paint.
  RECT c{};
  ::GetWindowRect(m_hWnd, &c);
  POINT at{c.left, c.top};
  ::MapWindowPoints(nullptr, ::GetParent(m_hWnd), &at, 1);
  MoveWindow(at.x, at.y, width, height, TRUE);
}

void CPicButton::GetResourceImageSize(UINT id, UINT& width, UINT& height, int kind) const {
  HINSTANCE module = AfxGetInstanceHandle();
  if (kind == kPngImages) {
    CGdiPlusBitmapResource png;
    if (!png.Load(id, u"PNG", module)) return;
    width = png.GetWidth();
    height = png.GetHeight();
  } else if (kind == kBitmapImages) {
    std::unique_ptr<Gdiplus::Bitmap> bitmap(Gdiplus::Bitmap::FromResource(module, MAKEINTRESOURCEW(id)));
    if (!bitmap || bitmap->GetLastStatus() != Gdiplus::Ok) return;
    width = bitmap->GetWidth();
    height = bitmap->GetHeight();
  }
}

void CPicButton::EnterHover() {
  m_bHover = TRUE;
  // The pressed state outlives a leave, so coming back with it still set shows the pressed image
  // again.
  UINT image = m_bPressed ? m_nPressedImage : m_nHoverImage;
  if (image) PaintImage(image);
  RefreshParentArea();
}

void CPicButton::LeaveHover() {
  // Nothing is drawn here: with the flag cleared, the next OnPaint picks the normal image.
  m_bHover = FALSE;
  RefreshParentArea();
}

void CPicButton::OnMouseMove(UINT, CPoint) {
  if (!m_bHover) {
    EnterHover();
    // Windows drops a leave request once it has sent WM_MOUSELEAVE, so a new one is made at each
    // entry.
    TRACKMOUSEEVENT leave{sizeof(leave), TME_LEAVE, m_hWnd, 0};
    ::TrackMouseEvent(&leave);
  }
  Default();
}

void CPicButtonNoMove::OnMouseMove(UINT, CPoint) {
  if (!m_bHover) EnterHover();
  Default();
}

void CPicButton::OnMouseLeave() {
  LeaveHover();
  Default();
}

void CPicButton::OnLButtonDown(UINT, CPoint) {
  if (m_nPressedImage) {
    m_bPressed = TRUE;
    UINT image = m_bHover ? m_nPressedImage : m_nNormalImage;
    if (image) PaintImage(image);
    RefreshParentArea();
  } else {
    // Without a pressed image the state stays off, so OnPaint goes on choosing the hover image
    // rather than an id of 0.
    m_bPressed = FALSE;
  }
  Default();
}

void CPicButton::OnLButtonUp(UINT, CPoint) {
  // Cleared whether or not there is a pressed image, and before the redraw.
  m_bPressed = FALSE;
  if (m_nPressedImage) {
    UINT image = m_bHover ? m_nHoverImage : m_nNormalImage;
    if (image) PaintImage(image);
    RefreshParentArea();
  }
  Default();
}

void CPicButton::OnPaint() {
  {
    // Opening and closing the paint context validates the window, without which WM_PAINT would
    // keep coming. It must close before PaintImage, which draws through a context of its own.
    CPaintDC dc(this);
  }
  UINT image = ImageFor(*this, m_bHover != FALSE, m_bPressed != FALSE);
  if (image) PaintImage(image);
}

void CPicButton::OnEnable(BOOL) {
  Default();
  // PaintImage asks for the enabled state as it draws, so a refresh is all that is needed to
  // change the look.
  RefreshParentArea();
}
