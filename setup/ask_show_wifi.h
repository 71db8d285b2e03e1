// Dlg_AskShowWIFI (dialog 154): the ask-Wi-Fi page of state 2. Until its own
// behaviour comes it is a plain page of its template.
#pragma once

#include "wizard_page.h"

class Dlg_AskShowWIFI : public CWizardPage {
 public:
  explicit Dlg_AskShowWIFI(CDlg_MainManage* frame) : CWizardPage(154, frame) {}
};
