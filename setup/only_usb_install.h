// COnlyUsbInsatllDlg (dialog 102): the USB-only install page of state 0.
// Until its own behaviour comes it is a plain page of its template.
#pragma once

#include "wizard_page.h"

class COnlyUsbInsatllDlg : public CWizardPage {
 public:
  explicit COnlyUsbInsatllDlg(CDlg_MainManage* frame) : CWizardPage(102, frame, {3, 32, 45, 109, 115, 37, 38, 39, 40}) {}
};
