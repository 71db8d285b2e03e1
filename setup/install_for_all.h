// CDlg_InstallForAll (dialog 129): the connection-type page of state 1. Until
// its own behaviour comes it is a plain page of its template.
#pragma once

#include "wizard_page.h"

class CDlg_InstallForAll : public CWizardPage {
 public:
  explicit CDlg_InstallForAll(CDlg_MainManage* frame) : CWizardPage(129, frame, {3, 32, 45, 109, 115, 80, 37, 38, 39, 40}) {}
};
