// CxSkinButton: the owner-drawn bitmap button of the wizard pages. A page
// binds a push button, check box or radio button of its template to it and
// gives it its bitmaps; it draws the bitmap of its state stretched over its
// rectangle with the caption centred on top, and keeps a check state for the
// check-box and radio kinds.
#pragma once

#include <afxwin.h>

// Clears the check state of a skin button; posted to the other members of a
// radio button's group when it is checked.
constexpr UINT WM_SKINBUTTON_UNCHECK = WM_USER + 0x100;

class CxSkinButton : public CButton {
 public:
  // The kinds, numbered as the check-box and radio button styles.
  enum : UINT { kPush = 0, kCheckBox = BS_CHECKBOX, kRadio = BS_RADIOBUTTON };

  CxSkinButton();

  // Loads the four faces from the current resource module (down and over
  // only when their id is not 0); a face that does not load stays empty.
  // Deletes the faces held before. Returns 0; does not repaint.
  int SetSkinBitmaps(UINT normal, UINT down, UINT over, UINT disabled);
  UINT Kind() const { return m_nKind; }

  void PreSubclassWindow() override;
  BOOL PreTranslateMessage(MSG* msg) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  void DrawItem(LPDRAWITEMSTRUCT item) override;

  BOOL OnEraseBkgnd(CDC* dc);
  void OnLButtonDown(UINT flags, CPoint point);
  void OnLButtonUp(UINT flags, CPoint point);
  void OnMouseMove(UINT flags, CPoint point);
  void OnKillFocus(CWnd* newWnd);
  void OnMouseLeave();
  LRESULT OnSkinUncheck(WPARAM wParam, LPARAM lParam);
  LRESULT OnSetCheck(WPARAM wParam, LPARAM lParam);
  LRESULT OnGetCheck(WPARAM wParam, LPARAM lParam);

  bool m_bSelected = false;  // the down look is drawn (kept by DrawItem from the pushed or check state)
  bool m_bChecked = false;
  UINT m_nKind = kPush;
  bool m_bHover = false;
  bool m_bPressedTracking = false;
  CBitmap m_bmpNormal;
  CBitmap m_bmpDown;
  CBitmap m_bmpDisabled;
  CBitmap m_bmpOver;
  COLORREF m_TextColor;

 private:
  void DeleteBitmaps();
  // Whether the window under a client point of this button is the button.
  bool IsOverSelf(CPoint client) const;
  DECLARE_MESSAGE_MAP()
};
