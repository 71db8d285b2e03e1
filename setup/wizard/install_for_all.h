// CDlg_InstallForAll (dialog 129): the connection-type page of state 1. The
// user picks the model, may change the UI language and chooses USB, wired
// network or wireless network; Install then installs the connected USB
// printer or moves on to the network search or the ask-Wi-Fi page.
#pragma once

#include <afxwin.h>

#include "skin_button.h"
#include "static_trans.h"
#include "wizard_page.h"

constexpr UINT IDD_INSTALL_FOR_ALL = 129;
constexpr int IDC_IFA_LANGUAGE = 1000;
constexpr int IDC_IFA_MODEL = 1010;
constexpr int IDC_IFA_INSTALL = 1005;
constexpr int IDC_IFA_USB = 1011;
constexpr int IDC_IFA_WIRED = 1012;
constexpr int IDC_IFA_WIRELESS = 1013;
constexpr int IDC_IFA_ONE_CLICK_WIFI = 1014;
constexpr int IDC_IFA_BACK_LINK = 1092;

// The option radio values, in the template's order of the group.
enum ConnectionOption { kOptionUsb = 0, kOptionOneClickWifi = 1, kOptionWired = 2, kOptionWireless = 3 };

// The key set of the connection-type and one-click pages: the shared set,
// the letter P and the four arrow keys.
inline constexpr std::initializer_list<WPARAM> kConnectionPageKeys = {3, 32, 45, 109, 115, 80, 37, 38, 39, 40};

class CDlg_InstallForAll : public CWizardPage {
 public:
  explicit CDlg_InstallForAll(CDlg_MainManage* frame);
  ~CDlg_InstallForAll() override;

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;

  // Selects the first model entry that begins with `name` (letter case
  // ignored) and shows its connection options; nothing for a null name.
  void SelectModelByName(LPCWSTR name);
  // Checks USB again and shows the options the selected model allows.
  void UpdateConnectionOptions();

  void OnClickedInstall();
  void OnModelChange();
  void OnLanguageChange();
  void OnBackLink(NMHDR* header, LRESULT* result);
  HBRUSH OnCtlColor(CDC* dc, CWnd* control, UINT ctlColor);

  CComboBox m_cmbLanguage;
  CComboBox m_cmbModel;
  CStaticTrans m_stcDescriptions[3];  // 1034, 1033, 1032
  CStaticTrans m_stcLabels[3];        // 1039, 1040, 1041
  CxSkinButton m_btnInstall;
  int m_nOption = kOptionUsb;
  int m_nLanguageIndex = -1;
  int m_nModelIndex = 0;
  CBitmap m_bmpIcons[4];  // 145, 144, 146, 12010
  CBrush m_brBackground;

 private:
  DECLARE_MESSAGE_MAP()
};
