// The standard control classes: thin wrappers over the button, static,
// edit, combo box and list box windows. Owner-drawn kinds draw in their
// DrawItem, which the parent's reflected WM_DRAWITEM reaches.
#include "mfc_internal.h"

namespace {

// WM_DRAWITEM / WM_MEASUREITEM reflected to an owner-drawn control object.
template <class Control>
BOOL OwnerDrawNotify(Control* c, UINT message, LPARAM lParam, LRESULT* result) {
  // WM_DRAWITEM goes to every control class that uses this template. The WM_MEASUREITEM branch is
  // compiled only for classes that have a MeasureItem.
  if (message == WM_DRAWITEM) {
    c->DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
  } else if constexpr (requires { c->MeasureItem(nullptr); }) {
    if (message != WM_MEASUREITEM) return FALSE;
    c->MeasureItem(reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam));
  } else {
    return FALSE;
  }
  // Two answers are given: result holds the value for the sender of the message, and the returned
  // TRUE tells OnChildNotify that the message is handled.
  if (result) *result = TRUE;
  return TRUE;
}

}  // namespace

// Owner-draw messages are tried first, and whatever the template declines goes on to CWnd. The
// three methods after this one follow the same pattern.
BOOL CStatic::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (OwnerDrawNotify(this, message, lParam, result)) return TRUE;
  return CWnd::OnChildNotify(message, wParam, lParam, result);
}

BOOL CButton::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (OwnerDrawNotify(this, message, lParam, result)) return TRUE;
  return CWnd::OnChildNotify(message, wParam, lParam, result);
}

BOOL CComboBox::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (OwnerDrawNotify(this, message, lParam, result)) return TRUE;
  return CWnd::OnChildNotify(message, wParam, lParam, result);
}

BOOL CListBox::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (OwnerDrawNotify(this, message, lParam, result)) return TRUE;
  return CWnd::OnChildNotify(message, wParam, lParam, result);
}

void CEdit::GetSel(int& start, int& end) const {
  // The positions come back through two DWORDs, because the message's packed return value has only
  // 16 bits for each.
  DWORD s = 0, e = 0;
  SendMessage(EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&e));
  start = static_cast<int>(s);
  end = static_cast<int>(e);
}

void CComboBox::GetLBText(int index, CString& text) const {
  int n = GetLBTextLen(index);
  // A negative length means there is no such entry; the caller's string is emptied so that it does
  // not keep an older text.
  if (n < 0) {
    text.Empty();
    return;
  }
  // The length counts characters without the closing zero, for which GetBuffer(n) leaves room
  // itself. A failed read sets the length to 0.
  int got = GetLBText(index, text.GetBuffer(n));
  text.ReleaseBuffer(got > 0 ? got : 0);
}

void CListBox::GetText(int index, CString& text) const {
  int n = static_cast<int>(SendMessage(LB_GETTEXTLEN, static_cast<WPARAM>(index)));
  // As in the combo box, an index that names no entry gives an empty text.
  if (n < 0) {
    text.Empty();
    return;
  }
  int got = static_cast<int>(
      SendMessage(LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.GetBuffer(n))));
  text.ReleaseBuffer(got > 0 ? got : 0);
}

// ---- CBitmapButton ------------------------------------------------------------------------------
BOOL CBitmapButton::LoadBitmaps(UINT up, UINT down, UINT focus, UINT disabled) {
  // An id of 0 becomes a null name, which the other overload takes as no picture for that state.
  auto name = [](UINT id) { return id ? MAKEINTRESOURCEW(id) : nullptr; };
  return LoadBitmaps(name(up), name(down), name(focus), name(disabled));
}

BOOL CBitmapButton::LoadBitmaps(LPCWSTR up, LPCWSTR down, LPCWSTR focus, LPCWSTR disabled) {
  // The old pictures go first, so the button can be loaded again. This also means that a failed
  // load does not bring them back.
  m_bitmap.DeleteObject();
  m_bitmapSel.DeleteObject();
  m_bitmapFocus.DeleteObject();
  m_bitmapDisabled.DeleteObject();
  // The up picture is required, since DrawItem falls back to it; without it the button is left
  // with no picture at all.
  if (!up || !m_bitmap.LoadBitmap(up)) return FALSE;
  // A missing optional picture turns the result to FALSE, but the remaining ones are still loaded
  // and used.
  BOOL all = TRUE;
  if (down && !m_bitmapSel.LoadBitmap(down)) all = FALSE;
  if (focus && !m_bitmapFocus.LoadBitmap(focus)) all = FALSE;
  if (disabled && !m_bitmapDisabled.LoadBitmap(disabled)) all = FALSE;
  return all;
}

void CBitmapButton::SizeToContent() {
  CSize s = m_bitmap.GetBitmapDimension();
  // The flags keep the place, order and activation, so the two zeros are not a position.
  if (s.cx > 0 && s.cy > 0) SetWindowPos(nullptr, 0, 0, s.cx, s.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CBitmapButton::DrawItem(LPDRAWITEMSTRUCT item) {
  if (!item) return;
  CBitmap* face = &m_bitmap;
  // The first matching state that has a picture wins, in the order pressed, focused, disabled. A
  // button both pressed and focused but without a pressed picture shows the focus one; with
  // neither it shows the up picture.
  if ((item->itemState & ODS_SELECTED) && m_bitmapSel.m_hObject) face = &m_bitmapSel;
  else if ((item->itemState & ODS_FOCUS) && m_bitmapFocus.m_hObject) face = &m_bitmapFocus;
  else if ((item->itemState & ODS_DISABLED) && m_bitmapDisabled.m_hObject) face = &m_bitmapDisabled;
  if (!face->m_hObject) return;
  CDC target;
  target.Attach(item->hDC);
  CDC memory;
  if (memory.CreateCompatibleDC(&target)) {
    CBitmap* old = memory.SelectObject(face);
    CRect r(item->rcItem);
    // The copy is one to one, without stretching; SizeToContent fits the window to the picture.
    target.BitBlt(r.left, r.top, r.Width(), r.Height(), &memory, 0, 0, SRCCOPY);
    // The picture must leave the memory DC, because a bitmap can be selected into only one DC at a
    // time and cannot be deleted while selected.
    if (old) memory.SelectObject(static_cast<HGDIOBJ>(old->m_hObject));
  }
  // The DC belongs to the sender of the message, so it is detached before target's destructor
  // could delete it.
  target.Detach();
}
