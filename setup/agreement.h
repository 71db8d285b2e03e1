// CDlg_Agreement (dialog 130): the licence page, shown first. It keeps the
// licence text the frame gave it when it was made and shows it in its
// licence field; until its own answers come it is a plain page otherwise.
#pragma once

#include <string>

#include "wizard_page.h"

constexpr UINT IDD_AGREEMENT = 130;
constexpr int IDC_LICENCE_TEXT = 1015;

class CDlg_Agreement : public CWizardPage {
 public:
  CDlg_Agreement(CDlg_MainManage* frame, std::u16string licence)
      : CWizardPage(IDD_AGREEMENT, frame), m_LicenceText(std::move(licence)) {}
  BOOL OnInitDialog() override {
    CWizardPage::OnInitDialog();
    SetDlgItemText(IDC_LICENCE_TEXT, m_LicenceText.c_str());
    return TRUE;
  }

  std::u16string m_LicenceText;
};
