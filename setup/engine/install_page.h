// The install page: the page of the wizard that runs the installation. It
// starts the install thread and the hardware-wizard closer thread, moves its
// progress bar on a timer and on the install thread's reports, and switches
// the wizard to its finished page when the sequence is complete.
//
// The worker threads reach the page only through PostInstallMessage; the
// progress value is read and written on the page's own (UI) thread only.
#pragma once

#include <afxcmn.h>
#include <afxwin.h>
#include <difxapi.h>

#include "frame_common.h"
#include "main_manage.h"
#include "static_trans.h"

// Posted, never sent. For the install page: wParam 1 with lParam 0-100
// (progress in percent), wParam 2 (the sequence is complete).
constexpr UINT WM_INSTALL_PROGRESS = 0x603;
constexpr WPARAM kInstallProgress = 1;
constexpr WPARAM kInstallComplete = 2;

// Dialog resource of the page and its controls.
constexpr UINT IDD_INSTALL = 133;
constexpr int IDC_INSTALL_PROGRESS = 1028;
constexpr int IDC_INSTALL_NOTE = 1044;
constexpr int IDC_INSTALL_GROUP = 1045;

constexpr UINT_PTR kProgressTimer = 1;
constexpr UINT kProgressTimerPeriodMs = 4500;
// The wizard's finished page.
constexpr int kFinishedPageState = 7;

// A child page of the wizard frame, built on dialog IDD_INSTALL of the
// frame's language module.
class CDlg_Install : public CDialog {
 public:
  explicit CDlg_Install(CDlg_MainManage* frame) : CDialog(IDD_INSTALL), m_pFrame(frame) {}
  ~CDlg_Install() override;

  // Posts WM_INSTALL_PROGRESS to the page's window.
  virtual void PostInstallMessage(WPARAM wParam, LPARAM lParam);

  // Base initialisation, the frame's language module as the current
  // resource module, then StartInstall.
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;

  // What the page does once its dialog exists: white brush, texts, bar
  // range, the progress timer, then the closer thread and the install thread.
  void StartInstall();
  // WM_TIMER: the progress timer moves the bar on; every timer shows it.
  void OnTimer(UINT_PTR id);
  // WM_INSTALL_PROGRESS.
  LRESULT OnInstallProgress(WPARAM wParam, LPARAM lParam);
  // WM_CTLCOLOR*: black text on the white brush.
  HBRUSH OnCtlColor(CDC* dc, CWnd* control, UINT ctlColor);

  CDlg_MainManage* m_pFrame;
  HANDLE m_hInstallThread = nullptr;
  HANDLE m_hCloserThread = nullptr;
  CProgressCtrl m_ProgressBar;
  CButton m_GroupBox;
  // The note over the page's background.
  CStaticTrans m_Note;
  UINT_PTR m_Timer = 0;
  int m_Progress = 0;  // the value the bar shows; UI thread only
  HBRUSH m_WhiteBrush = nullptr;
  // The driver-package library's install entry point while the printer
  // driver-package step has the library loaded; null outside that step.
  DriverPackageInstallWProc m_pfnInstallPrinterByDifx = nullptr;

 private:
  void ShowProgress();
  DECLARE_MESSAGE_MAP()
};

// Progress the timer gives: +3 below 20, +2 below 60, +1 below 95, then none.
int NextTimerProgress(int progress);
// A reported value moves the bar only forward.
int ApplyReportedProgress(int progress, LPARAM reported);

// Posts progress `percent` to the page.
void ReportProgress(CDlg_Install* page, int percent);


// The install thread (argument: the page): runs RunInstallSequence; 1 at
// once for no page, else 0.
DWORD WINAPI InstallThread(LPVOID page);
// The whole installation as one fixed sequence of steps; reports progress
// to the page and ends by posting the completion. Returns 1.
int RunInstallSequence(CDlg_Install* page);
// Closes the system's new-hardware wizard windows that a multifunction
// device makes appear (argument: the page). 0, or 1 for no page.
DWORD WINAPI CloseNewHardwareWizard(LPVOID page);
// The title of the new-hardware wizard in the user's UI language.
LPCWSTR NewHardwareWizardTitle(LPCWSTR uiLanguage);
// Makes the printer just installed the default printer.
void SetNewPrinterDefault(CDlg_Install* page);
