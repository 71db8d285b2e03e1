// CDlg_ShowWait (dialog 157): the wait page of the one-click page. Until its
// own behaviour comes it is a plain page of its template.
#pragma once

#include "wizard_page.h"

class CDlg_ShowWait : public CWizardPage {
 public:
  explicit CDlg_ShowWait(CDlg_MainManage* frame) : CWizardPage(157, frame) {}
};
