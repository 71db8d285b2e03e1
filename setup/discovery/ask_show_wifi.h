// Dlg_AskShowWIFI (dialog 154): the ask-Wi-Fi page of state 2. Yes runs the
// wireless tool's own wizard while the installer's frame is hidden (its
// finish message then brings the network search page); no goes on to the
// network search page at once.
#pragma once

#include <afxwin.h>

#include "skin_button.h"
#include "static_trans.h"
#include "wizard_page.h"
#include "wlanset_handoff.h"

constexpr UINT IDD_ASK_WIFI = 154;
constexpr int IDC_ASK_TEXT = 1060;
constexpr int IDC_ASK_BACK = 1055;
constexpr int IDC_ASK_NEXT = 1056;
constexpr int IDC_ASK_EXIT = 1057;
constexpr int IDC_ASK_YES = 1058;
constexpr int IDC_ASK_NO = 1059;

class Dlg_AskShowWIFI : public CWizardPage {
 public:
  explicit Dlg_AskShowWIFI(CDlg_MainManage* frame);

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;

  void OnBack();
  void OnNext();
  void OnExit();
  HBRUSH OnCtlColor(CDC* dc, CWnd* control, UINT ctlColor);

  WifiToolHost m_Host;  // the pipe ends and the started tool
  CStaticTrans m_stcText;
  CxSkinButton m_btnBack, m_btnNext, m_btnExit;
  int m_nAnswer = 0;  // 0 yes, configure now; 1 no, already on the network

 private:
  CBrush m_brBackground;
  DECLARE_MESSAGE_MAP()
};
