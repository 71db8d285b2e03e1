// The wait page: its line and the bar that runs on the page's timer.
#include "show_wait.h"

#include "main_manage.h"
#include "ui_text.h"

BEGIN_MESSAGE_MAP(CDlg_ShowWait, CWizardPage)
ON_WM_TIMER()
ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

void CDlg_ShowWait::DoDataExchange(CDataExchange* dx) {
  CWizardPage::DoDataExchange(dx);
  DDX_Control(dx, IDC_WAIT_TEXT, m_stcText);
  DDX_Control(dx, IDC_WAIT_PROGRESS, m_Progress);
}

BOOL CDlg_ShowWait::OnInitDialog() {
  CWizardPage::OnInitDialog();
  m_WhiteBrush.CreateSolidBrush(RGB(0xFF, 0xFF, 0xFF));
  if (m_pFrame) AfxSetResourceHandle(m_pFrame->m_hLanguageDll);
  const ControlText texts[] = {{&m_stcText, 342}};
  ApplyControlTexts(texts, 1);
  m_Progress.SetRange(0, 100);
  m_Progress.SetStep(1);
  m_Progress.SetPos(0);
  m_nTimer = SetTimer(kWaitTimer, kWaitTimerMs, nullptr);
  return TRUE;
}

void CDlg_ShowWait::OnTimer(UINT_PTR id) {
  CWizardPage::OnTimer(id);
  // Kept within one round, so that the counter never runs over.
  m_nCounter = (m_nCounter + 10) % 110;
  m_Progress.SetPos(m_nCounter);
}

HBRUSH CDlg_ShowWait::OnCtlColor(CDC* dc, CWnd*, UINT ctlColor) {
  if (ctlColor == CTLCOLOR_STATIC) dc->SetTextColor(RGB(0, 0, 0));
  return m_WhiteBrush;
}
