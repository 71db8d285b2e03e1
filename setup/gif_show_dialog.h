// GifShowDialog (dialog 214): the connection guide. Until its own behaviour
// comes it is a plain page of its template.
#pragma once

#include "wizard_page.h"

class GifShowDialog : public CWizardPage {
 public:
  explicit GifShowDialog(CDlg_MainManage* frame) : CWizardPage(214, frame) {}
};
