// CxSkinButton: faces by state, the pushed state kept in step with the
// pointer while the left button is held, and the check state of the
// check-box and radio kinds.
#include "skin_button.h"

namespace {

// Copies a whole bitmap stretched onto `rect` through a memory context.
void StretchFace(HDC dc, HBITMAP face, const RECT& rect) {
  BITMAP info{};
  if (!::GetObjectW(face, sizeof(info), &info)) return;
  HDC mem = ::CreateCompatibleDC(dc);
  if (!mem) return;
  HGDIOBJ old = ::SelectObject(mem, face);
  ::StretchBlt(dc, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, mem, 0, 0, info.bmWidth,
               info.bmHeight, SRCCOPY);
  ::SelectObject(mem, old);
  ::DeleteDC(mem);
}

// The face if there is one, else the button-face colour.
void DrawFace(HDC dc, const CBitmap& face, const RECT& rect) {
  if (face.m_hObject) StretchFace(dc, face, rect);
  else ::FillRect(dc, &rect, ::GetSysColorBrush(COLOR_BTNFACE));
}

void DrawCaption(HDC dc, const CString& text, RECT rect, COLORREF colour) {
  ::SetTextColor(dc, colour);
  ::DrawTextW(dc, text, text.GetLength(), &rect, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

}  // namespace

BEGIN_MESSAGE_MAP(CxSkinButton, CButton)
  ON_WM_ERASEBKGND()
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONUP()
  ON_WM_MOUSEMOVE()
  ON_WM_KILLFOCUS()
  ON_WM_MOUSELEAVE()
  ON_MESSAGE(WM_SKINBUTTON_UNCHECK, &CxSkinButton::OnSkinUncheck)
  ON_MESSAGE(BM_SETCHECK, &CxSkinButton::OnSetCheck)
  ON_MESSAGE(BM_GETCHECK, &CxSkinButton::OnGetCheck)
END_MESSAGE_MAP()

CxSkinButton::CxSkinButton() : m_TextColor(::GetSysColor(COLOR_BTNTEXT)) {}

void CxSkinButton::DeleteBitmaps() {
  m_bmpNormal.DeleteObject();
  m_bmpDown.DeleteObject();
  m_bmpDisabled.DeleteObject();
  m_bmpOver.DeleteObject();
}

int CxSkinButton::SetSkinBitmaps(UINT normal, UINT down, UINT over, UINT disabled) {
  DeleteBitmaps();
  m_bmpNormal.LoadBitmap(normal);
  if (down) m_bmpDown.LoadBitmap(down);
  if (over) m_bmpOver.LoadBitmap(over);
  m_bmpDisabled.LoadBitmap(disabled);
  return 0;
}

void CxSkinButton::PreSubclassWindow() {
  // The kind comes from the template's type bits: 3 (auto check box), 7
  // (group box) and 0xB (owner-drawn) give the check-box kind, 9 (auto
  // radio) the radio kind, everything else the push kind.
  UINT style = GetStyle() & 0xFFFF;
  if ((style & 3) == 3) m_nKind = kCheckBox;
  else if ((style & 9) == 9) m_nKind = kRadio;
  else m_nKind = kPush;
  CButton::PreSubclassWindow();
  // The type is replaced, not OR-ed: OR-ing 0xB into types 4 to 7 would
  // give 0xF, which is never drawn by its owner.
  ModifyStyle(BS_TYPEMASK, BS_OWNERDRAW);
}

BOOL CxSkinButton::PreTranslateMessage(MSG* msg) {
  // Enter on the focused button never reaches the dialog manager (no
  // default button press), and key releases stop here.
  if (msg->hwnd != m_hWnd) return FALSE;
  if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN) return TRUE;
  if (msg->message == WM_KEYUP) return TRUE;
  return FALSE;
}

LRESULT CxSkinButton::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // Keys never press the button, and the second press of a double click
  // does nothing (its mouse-up still toggles a check box).
  if (message == WM_KEYDOWN || message == WM_KEYUP || message == WM_LBUTTONDBLCLK) return 1;
  return CButton::WindowProc(message, wParam, lParam);
}

void CxSkinButton::DrawItem(LPDRAWITEMSTRUCT item) {
  // Keeps the pushed state in step with the pointer while the button holds
  // the capture: setting it repaints, and that paint draws.
  POINT cursor;
  if (m_bPressedTracking && ::GetCapture() == m_hWnd && ::GetCursorPos(&cursor)) {
    bool pushed = (GetState() & BST_PUSHED) != 0;
    HWND under = ::WindowFromPoint(cursor);
    if (under == m_hWnd && !pushed) {
      SetState(TRUE);
      return;
    }
    if (under != m_hWnd && pushed) {
      SetState(FALSE);
      return;
    }
  }
  HDC dc = item->hDC;
  RECT r = item->rcItem;
  RECT t{r.left + 2, r.top, r.right - 2, r.bottom};
  CString caption;
  GetWindowText(caption);
  ::SetBkMode(dc, TRANSPARENT);
  if (item->itemState & ODS_DISABLED) {
    DrawFace(dc, m_bmpDisabled, r);
    DrawCaption(dc, caption, t, ::GetSysColor(COLOR_BTNHIGHLIGHT));
    ::OffsetRect(&t, -1, -1);
    DrawCaption(dc, caption, t, ::GetSysColor(COLOR_GRAYTEXT));
    return;
  }
  // The down look follows the pushed state of a push button and the check
  // state of a check box or radio button.
  m_bSelected = m_nKind == kPush ? (GetState() & BST_PUSHED) != 0 : m_bChecked;
  if (m_bSelected) {
    DrawFace(dc, m_bmpDown, r);
    ::OffsetRect(&t, 1, 1);
  } else if (!m_bmpNormal.m_hObject) {
    ::FillRect(dc, &r, ::GetSysColorBrush(COLOR_BTNFACE));
  } else if (m_bHover && m_bmpOver.m_hObject) {
    StretchFace(dc, m_bmpOver, r);
  } else {
    StretchFace(dc, m_bmpNormal, r);
  }
  DrawCaption(dc, caption, t, m_TextColor);
}

BOOL CxSkinButton::OnEraseBkgnd(CDC*) { return TRUE; }

bool CxSkinButton::IsOverSelf(CPoint client) const {
  POINT screen = client;
  ::ClientToScreen(m_hWnd, &screen);
  return ::WindowFromPoint(screen) == m_hWnd;
}

void CxSkinButton::OnLButtonDown(UINT, CPoint) {
  if (m_bHover) {
    TRACKMOUSEEVENT cancel{sizeof(cancel), TME_CANCEL | TME_LEAVE, m_hWnd, 0};
    if (::TrackMouseEvent(&cancel)) m_bHover = false;
  }
  Default();
  m_bPressedTracking = true;
}

void CxSkinButton::OnMouseMove(UINT, CPoint point) {
  if (m_bPressedTracking && ::GetCapture() == m_hWnd) {
    bool over = IsOverSelf(point);
    if (((GetState() & BST_PUSHED) != 0) != over) {
      SetState(over);
      Invalidate(TRUE);
    }
  } else if (!m_bHover) {
    TRACKMOUSEEVENT leave{sizeof(leave), TME_LEAVE, m_hWnd, 0};
    if (::TrackMouseEvent(&leave)) {
      m_bHover = true;
      Invalidate(TRUE);
    }
  }
  Default();
}

void CxSkinButton::OnLButtonUp(UINT, CPoint point) {
  if (m_nKind != kPush && IsOverSelf(point)) {
    if (m_nKind == kCheckBox) SendMessage(BM_SETCHECK, m_bChecked ? FALSE : TRUE);
    else SendMessage(BM_SETCHECK, TRUE);
  }
  m_bPressedTracking = false;
  Default();
}

void CxSkinButton::OnMouseLeave() {
  m_bHover = false;
  Invalidate(TRUE);
}

void CxSkinButton::OnKillFocus(CWnd*) {
  if (::GetCapture() == m_hWnd) {
    ::ReleaseCapture();
    m_bPressedTracking = false;
  }
  Default();
}

LRESULT CxSkinButton::OnSetCheck(WPARAM wParam, LPARAM) {
  m_bChecked = wParam != 0;
  if (m_nKind == kPush) m_bChecked = false;
  HWND parent = m_hWnd ? ::GetParent(m_hWnd) : nullptr;
  if (m_nKind == kRadio && wParam != 0 && parent) {
    // The other members of the group clear after this message. The walk
    // also stops where it started, for a group that never leads back to
    // this button (a hidden or disabled button is skipped by the walk).
    HWND first = nullptr;
    for (HWND h = ::GetNextDlgGroupItem(parent, m_hWnd, FALSE); h && h != m_hWnd && h != first;
         h = ::GetNextDlgGroupItem(parent, h, FALSE)) {
      if (!first) first = h;
      ::PostMessageW(h, WM_SKINBUTTON_UNCHECK, 0, 0);
    }
  }
  if (m_hWnd) Invalidate(TRUE);
  return 0;
}

LRESULT CxSkinButton::OnSkinUncheck(WPARAM, LPARAM) {
  if (m_bChecked) {
    m_bChecked = false;
    Invalidate(TRUE);
  }
  return 0;
}

LRESULT CxSkinButton::OnGetCheck(WPARAM, LPARAM) { return m_bChecked ? 1 : 0; }
