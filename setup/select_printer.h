// CDlg_SelectPrinter (dialog 156): the select-printer page. Until its own
// behaviour comes it is a plain page of its template.
#pragma once

#include "wizard_page.h"

class CDlg_SelectPrinter : public CWizardPage {
 public:
  explicit CDlg_SelectPrinter(CDlg_MainManage* frame) : CWizardPage(156, frame) {}
};
