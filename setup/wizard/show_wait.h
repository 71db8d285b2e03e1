// CDlg_ShowWait (dialog 157): the wait page of the one-click page, a line
// saying that the printer is being connected over a bar that moves once a
// second for as long as the page exists.
#pragma once

#include <afxcmn.h>

#include "static_trans.h"
#include "wizard_page.h"

constexpr UINT IDD_SHOW_WAIT = 157;
constexpr int IDC_WAIT_TEXT = 1104;
constexpr int IDC_WAIT_PROGRESS = 1105;
constexpr UINT_PTR kWaitTimer = 1;
constexpr UINT kWaitTimerMs = 1000;

class CDlg_ShowWait : public CWizardPage {
 public:
  explicit CDlg_ShowWait(CDlg_MainManage* frame) : CWizardPage(IDD_SHOW_WAIT, frame) {}

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  // The bar steps by 10 and starts again after 100: 10, 20, ..., 100, 0, 10, ...
  void OnTimer(UINT_PTR id);
  HBRUSH OnCtlColor(CDC* dc, CWnd* control, UINT ctlColor);

  CBrush m_WhiteBrush;
  CStaticTrans m_stcText;
  CProgressCtrl m_Progress;
  UINT_PTR m_nTimer = 0;
  int m_nCounter = 0;

  DECLARE_MESSAGE_MAP()
};
