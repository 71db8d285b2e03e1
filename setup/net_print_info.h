// CDlg_NetPrintInfo (dialog 132): the network printer page of state 5; "-",
// "m" and "s" can be typed into its address. Until its own behaviour comes it
// is a plain page of its template.
#pragma once

#include "wizard_page.h"

class CDlg_NetPrintInfo : public CWizardPage {
 public:
  explicit CDlg_NetPrintInfo(CDlg_MainManage* frame) : CWizardPage(132, frame, {3, 32, 37, 38, 39, 40}) {}
};
