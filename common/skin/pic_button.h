// CPicButton: a static control that acts as a clickable image, with a
// normal image, one while the pointer is over it and one while the left
// button is held on it; a disabled window's image is drawn washed out.
// CPicButtonNoMove leaves the end of its hover to the animated picture that
// hosts it. Images come from the program's own module, never from the
// language or image module.
#pragma once

#include <afxwin.h>

class CPicButton : public CStatic {
 public:
  // Image kinds.
  enum : int { kPngImages = 0, kBitmapImages = 1 };

  // Draws image `id` at the client origin at its natural size (a PNG image
  // first fits the control to itself); washed out with gamma 0.4 while the
  // window is disabled. A missing image draws nothing.
  void PaintImage(UINT id);
  // Invalidates, with erase, the part of the parent's client area under the
  // control.
  void RefreshParentArea();
  // The rectangle RefreshParentArea invalidates, in the parent's client
  // coordinates.
  RECT ParentAreaRect() const;
  // Keeps the control where it is in its parent's client area and gives it
  // width x height, repainting.
  void ResizeToImage(int width, int height);
  // The size of image `id` of the program's module (kind 0 PNG, 1 bitmap);
  // the outputs are left as they are when nothing loads.
  void GetResourceImageSize(UINT id, UINT& width, UINT& height, int kind) const;

  // The pointer entered (hover set, the pressed or hover image drawn, the
  // parent area refreshed) and left; the animated picture drives these for
  // a hosted button.
  void EnterHover();
  void LeaveHover();

  void OnMouseMove(UINT flags, CPoint point);
  void OnMouseLeave();
  void OnLButtonDown(UINT flags, CPoint point);
  void OnLButtonUp(UINT flags, CPoint point);
  void OnPaint();
  void OnEnable(BOOL enable);

  BOOL m_bHover = FALSE;
  BOOL m_bPressed = FALSE;
  int m_nImageKind = kBitmapImages;
  UINT m_nNormalImage = 0;
  UINT m_nHoverImage = 0;
  UINT m_nPressedImage = 0;

 private:
  DECLARE_MESSAGE_MAP()
};

class CPicButtonNoMove : public CPicButton {
 public:
  // Hover without a leave request of its own.
  void OnMouseMove(UINT flags, CPoint point);

 private:
  DECLARE_MESSAGE_MAP()
};
