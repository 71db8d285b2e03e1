// CDlg_SearchNetPrint (dialog 131): the network search wait page of state 4.
// Until its own behaviour comes it is a plain page of its template.
#pragma once

#include "wizard_page.h"

class CDlg_SearchNetPrint : public CWizardPage {
 public:
  explicit CDlg_SearchNetPrint(CDlg_MainManage* frame) : CWizardPage(131, frame) {}
};
