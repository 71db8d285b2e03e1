// The install page's own work: start-up, the progress timer, the install
// thread's reports and the switch to the finished page.
#include "install_page.h"

#include "ui_text.h"

CDlg_Install::~CDlg_Install() {
  for (HANDLE* thread : {&m_hInstallThread, &m_hCloserThread})
    if (*thread) CloseHandle(*thread);
  if (m_WhiteBrush) DeleteObject(m_WhiteBrush);
}

void CDlg_Install::PostInstallMessage(WPARAM wParam, LPARAM lParam) {
  // A page whose window is gone has nobody left to tell.
  PostMessageW(m_hWnd, WM_INSTALL_PROGRESS, wParam, lParam);
}

void CDlg_Install::ShowProgress() { SendDlgItemMessageW(m_hWnd, IDC_INSTALL_PROGRESS, PBM_SETPOS, m_Progress, 0); }

void CDlg_Install::StartInstall() {
  m_WhiteBrush = CreateSolidBrush(RGB(0xFF, 0xFF, 0xFF));
  const struct {
    int control;
    UINT string;
  } texts[] = {{IDC_INSTALL_GROUP, 206}, {IDC_INSTALL_NOTE, 207}};
  for (const auto& t : texts) {
    WCHAR text[1024] = {};
    if (LoadUiText(0, t.string, u"", text)) SetDlgItemTextW(m_hWnd, t.control, text);
  }
  SendDlgItemMessageW(m_hWnd, IDC_INSTALL_PROGRESS, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
  SendDlgItemMessageW(m_hWnd, IDC_INSTALL_PROGRESS, PBM_SETSTEP, 1, 0);
  m_Progress = 0;
  ShowProgress();
  m_Timer = SetTimer(m_hWnd, kProgressTimer, kProgressTimerPeriodMs, nullptr);
  m_hCloserThread = CreateThread(nullptr, 0, CloseNewHardwareWizard, this, 0, nullptr);
  m_hInstallThread = CreateThread(nullptr, 0, InstallThread, this, 0, nullptr);
}

void CDlg_Install::OnTimer(UINT_PTR id) {
  if (id == kProgressTimer) m_Progress = NextTimerProgress(m_Progress);
  ShowProgress();
}

LRESULT CDlg_Install::OnInstallProgress(WPARAM wParam, LPARAM lParam) {
  if (wParam == kInstallProgress) {
    if (lParam > m_Progress) {
      m_Progress = ApplyReportedProgress(m_Progress, lParam);
      ShowProgress();
    }
  } else if (wParam == kInstallComplete) {
    KillTimer(m_hWnd, kProgressTimer);
    // The install thread has just posted this and ends; the closer ends
    // after at most its fifty attempts.
    for (HANDLE thread : {m_hInstallThread, m_hCloserThread})
      if (thread) WaitForSingleObject(thread, INFINITE);
    ShowWindow(m_hWnd, SW_HIDE);
    m_pFrame->WizardState = kFinishedPageState;
    m_pFrame->ShowPage(kFinishedPageState);
  }
  return 0;
}

HBRUSH CDlg_Install::OnCtlColor(HDC dc) {
  SetTextColor(dc, RGB(0, 0, 0));
  return m_WhiteBrush;
}
