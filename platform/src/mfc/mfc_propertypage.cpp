// CPropertyPage: the sheet's notifications turned into virtual calls; a
// refusal is the notification's nonzero result.
#include <afxdlgs.h>

// Answers a property sheet's notifications by calling the page's virtual handlers and turning
// their answers into result codes. Messages from other windows, and codes not handled here, go on
// to the dialog.
IMPLEMENT_DYNAMIC(CPropertyPage, CDialog)

void CPropertyPage::SetModified(BOOL changed) {
  HWND sheet = ::GetParent(m_hWnd);
  if (sheet) ::SendMessageW(sheet, changed ? PSM_CHANGED : PSM_UNCHANGED, reinterpret_cast<WPARAM>(m_hWnd), 0);
}

BOOL CPropertyPage::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
  const NMHDR* hdr = reinterpret_cast<const NMHDR*>(lParam);
  if (hdr && hdr->hwndFrom == ::GetParent(m_hWnd)) {
    switch (hdr->code) {
      case PSN_SETACTIVE: *result = OnSetActive() ? 0 : -1; return TRUE;
      // A handler returns TRUE to consent, so its answer is inverted for the sheet.
      case PSN_KILLACTIVE: *result = OnKillActive() ? FALSE : TRUE; return TRUE;
      case PSN_APPLY: *result = OnApply() ? PSNRET_NOERROR : PSNRET_INVALID_NOCHANGEPAGE; return TRUE;
      case PSN_RESET: OnReset(); *result = 0; return TRUE;
      case PSN_QUERYCANCEL: *result = OnQueryCancel() ? FALSE : TRUE; return TRUE;
      // Back and Next pass their value through: 0 moves on, -1 stays, and another value can name
      // the page to show.
      case PSN_WIZBACK: *result = OnWizardBack(); return TRUE;
      case PSN_WIZNEXT: *result = OnWizardNext(); return TRUE;
      case PSN_WIZFINISH: *result = OnWizardFinish() ? FALSE : TRUE; return TRUE;
      default: break;
    }
  }
  return CDialog::OnNotify(wParam, lParam, result);
}
