// COnlyUsbInsatllDlg (dialog 102): the USB-only install page of state 0, the
// short manual route for one connected printer of a USB-only model (the
// frame has put its model key into m_ModelKey). It offers the UI language,
// Install and the link back to the one-click page.
#pragma once

#include "skin_button.h"
#include "static_trans.h"
#include "wizard_page.h"

constexpr UINT IDD_ONLY_USB_INSTALL = 102;
constexpr int IDC_USB_ONLY_LANGUAGE = 1000;
constexpr int IDC_USB_ONLY_LANGUAGE_LABEL = 1001;
constexpr int IDC_USB_ONLY_INSTALL = 1005;
constexpr int IDC_USB_ONLY_BACK = 1092;

class COnlyUsbInsatllDlg : public CWizardPage {
 public:
  // The arrow keys do nothing on this page either.
  explicit COnlyUsbInsatllDlg(CDlg_MainManage* frame)
      : CWizardPage(IDD_ONLY_USB_INSTALL, frame, {3, 32, 45, 109, 115, 37, 38, 39, 40}) {}

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  void OnBnClickedInstall();
  void OnSelchangeLanguage();
  void OnClickBack(NMHDR* header, LRESULT* result);
  HBRUSH OnCtlColor(CDC* dc, CWnd* control, UINT ctlColor);

  CComboBox m_cmbLanguage;
  CxSkinButton m_btnInstall;
  CStaticTrans m_stcLanguage;
  CBitmap m_bmpUnused;
  int m_nLanguageIndex = -1;
  CBrush m_WhiteBrush;
  CWnd m_lnkBack;

  DECLARE_MESSAGE_MAP()
};
