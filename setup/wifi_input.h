// CDlg_WIFI_INPUT (dialog 203): the Wi-Fi input page. Until its own behaviour
// comes it is a plain page of its template.
#pragma once

#include "wizard_page.h"

class CDlg_WIFI_INPUT : public CWizardPage {
 public:
  explicit CDlg_WIFI_INPUT(CDlg_MainManage* frame) : CWizardPage(203, frame, {3, 32}) {}
};
