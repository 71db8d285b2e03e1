// CPropertyPage: a dialog page that answers the sheet's PSN_ notifications
// through virtual functions and tells its sheet of changes.
#pragma once

#include <afxwin.h>
#include <prsht.h>

class CPropertyPage : public CDialog {
  DECLARE_DYNAMIC(CPropertyPage)
 public:
  explicit CPropertyPage(UINT templateId, UINT captionId = 0) : CDialog(templateId), m_nCaptionId(captionId) {}
  // TRUE lets the page become active / be left / close with Cancel.
  virtual BOOL OnSetActive() { return TRUE; }
  virtual BOOL OnKillActive() { return UpdateData(TRUE); }
  virtual BOOL OnApply() { return TRUE; }
  virtual void OnReset() {}
  virtual BOOL OnQueryCancel() { return TRUE; }
  // Wizard buttons: the page to go to (0 the next or previous one, -1 stay);
  // Finish closes the wizard when this answers nonzero.
  virtual LRESULT OnWizardBack() { return 0; }
  virtual LRESULT OnWizardNext() { return 0; }
  virtual BOOL OnWizardFinish() { return TRUE; }
  // PSM_CHANGED / PSM_UNCHANGED to the sheet (the parent window).
  void SetModified(BOOL changed = TRUE);
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  UINT m_nCaptionId;
};
