// CDlg_SelectPrinter (dialog 156): the select-printer page. Until its own
// behaviour comes it is a plain page of its template that keeps the mode the
// frame opened it in.
#pragma once

#include "wizard_page.h"

class CDlg_SelectPrinter : public CWizardPage {
 public:
  explicit CDlg_SelectPrinter(CDlg_MainManage* frame) : CWizardPage(156, frame) {}

  int m_nMode = 0;  // 1 network printers, 2 wireless printers
};
