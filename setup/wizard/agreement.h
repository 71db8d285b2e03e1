// CDlg_Agreement (dialog 130): the licence page, shown first. It keeps the
// licence text the frame gave it when it was made and shows it read-only;
// "I agree" leads to the one-click page, "I do not agree" ends the installer
// once the user confirms.
#pragma once

#include <string>

#include "skin_button.h"
#include "static_trans.h"
#include "wizard_page.h"

constexpr UINT IDD_AGREEMENT = 130;
constexpr int IDC_LICENCE_INSTRUCTION = 1014;
constexpr int IDC_LICENCE_TEXT = 1015;
constexpr int IDC_LICENCE_AGREE = 1016;
constexpr int IDC_LICENCE_DECLINE = 1093;

class CDlg_Agreement : public CWizardPage {
 public:
  CDlg_Agreement(CDlg_MainManage* frame, std::u16string licence)
      : CWizardPage(IDD_AGREEMENT, frame), m_LicenceText(std::move(licence)) {}

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  void OnBnClickedAgree();
  void OnBnClickedDecline();
  HBRUSH OnCtlColor(CDC* dc, CWnd* control, UINT ctlColor);

  std::u16string m_LicenceText;
  CEdit m_edtLicence;
  CxSkinButton m_btnAgree;
  CStaticTrans m_stcInstruction;
  CxSkinButton m_btnDecline;
  CBrush m_WhiteBrush;

  DECLARE_MESSAGE_MAP()
};
