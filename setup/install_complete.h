// CDlg_InstallComplete (dialog 134): the install finished page of state 7.
// Until its own behaviour comes it is a plain page of its template.
#pragma once

#include "wizard_page.h"

class CDlg_InstallComplete : public CWizardPage {
 public:
  explicit CDlg_InstallComplete(CDlg_MainManage* frame) : CWizardPage(134, frame) {}
};
