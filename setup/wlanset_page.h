// Dlg_Wlanset (dialog 155): the Wi-Fi configuration progress page of state 3,
// made anew at each showing. Until its own behaviour comes it is a plain page
// of its template.
#pragma once

#include "wizard_page.h"

class Dlg_Wlanset : public CWizardPage {
 public:
  explicit Dlg_Wlanset(CDlg_MainManage* frame) : CWizardPage(155, frame) {}
};
