// The install page's own work: start-up, the progress timer, the install
// thread's reports and the switch to the finished page.
#include "install_page.h"

#include "ui_text.h"

BEGIN_MESSAGE_MAP(CDlg_Install, CDialog)
ON_WM_TIMER()
ON_MESSAGE(WM_INSTALL_PROGRESS, &CDlg_Install::OnInstallProgress)
ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

CDlg_Install::~CDlg_Install() {
  for (HANDLE* thread : {&m_hInstallThread, &m_hCloserThread})
    if (*thread) CloseHandle(*thread);
  if (m_WhiteBrush) DeleteObject(m_WhiteBrush);
}

void CDlg_Install::PostInstallMessage(WPARAM wParam, LPARAM lParam) {
  // A page whose window is gone has nobody left to tell.
  PostMessageW(m_hWnd, WM_INSTALL_PROGRESS, wParam, lParam);
}

void CDlg_Install::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, IDC_INSTALL_PROGRESS, m_ProgressBar);
  DDX_Control(dx, IDC_INSTALL_GROUP, m_GroupBox);
  DDX_Control(dx, IDC_INSTALL_NOTE, m_Note);
}

BOOL CDlg_Install::OnInitDialog() {
  CDialog::OnInitDialog();
  AfxSetResourceHandle(m_pFrame->m_hLanguageDll);
  StartInstall();
  return TRUE;
}

void CDlg_Install::ShowProgress() { m_ProgressBar.SetPos(m_Progress); }

void CDlg_Install::StartInstall() {
  m_WhiteBrush = CreateSolidBrush(RGB(0xFF, 0xFF, 0xFF));
  const struct {
    int control;
    UINT string;
  } texts[] = {{IDC_INSTALL_GROUP, 206}, {IDC_INSTALL_NOTE, 207}};
  for (const auto& t : texts) {
    WCHAR text[1024] = {};
    if (LoadUiText(t.string, text)) SetDlgItemText(t.control, text);
  }
  m_ProgressBar.SetRange(0, 100);
  m_ProgressBar.SetStep(1);
  m_Progress = 0;
  ShowProgress();
  m_Timer = SetTimer(kProgressTimer, kProgressTimerPeriodMs);
  m_hCloserThread = CreateThread(nullptr, 0, CloseNewHardwareWizard, this, 0, nullptr);
  m_hInstallThread = CreateThread(nullptr, 0, InstallThread, this, 0, nullptr);
}

void CDlg_Install::OnTimer(UINT_PTR id) {
  if (id == kProgressTimer) m_Progress = NextTimerProgress(m_Progress);
  ShowProgress();
  CDialog::OnTimer(id);
}

LRESULT CDlg_Install::OnInstallProgress(WPARAM wParam, LPARAM lParam) {
  if (wParam == kInstallProgress) {
    if (lParam > m_Progress) {
      m_Progress = ApplyReportedProgress(m_Progress, lParam);
      ShowProgress();
    }
  } else if (wParam == kInstallComplete) {
    KillTimer(kProgressTimer);
    // The install thread has just posted this and ends; the closer ends
    // after at most its fifty attempts.
    for (HANDLE thread : {m_hInstallThread, m_hCloserThread})
      if (thread) WaitForSingleObject(thread, INFINITE);
    ShowWindow(SW_HIDE);
    m_pFrame->WizardState = kFinishedPageState;
    m_pFrame->ShowPage(kFinishedPageState);
  }
  return 0;
}

HBRUSH CDlg_Install::OnCtlColor(CDC* dc, CWnd*, UINT) {
  dc->SetTextColor(RGB(0, 0, 0));
  return m_WhiteBrush;
}
