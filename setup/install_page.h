// The install page: what its threads use of it. The page posts
// WM_INSTALL_PROGRESS to its window; message boxes of the install thread are
// owned by that window.
#pragma once

#include <windows.h>

#include "main_manage.h"

// Posted, never sent. For the install page: wParam 1 with lParam 0-100
// (progress in percent), wParam 2 (the sequence is complete).
constexpr UINT WM_INSTALL_PROGRESS = 0x603;
constexpr WPARAM kInstallProgress = 1;
constexpr WPARAM kInstallComplete = 2;

class CDlg_Install {
 public:
  explicit CDlg_Install(CDlg_MainManage* frame) : m_pFrame(frame) {}
  virtual ~CDlg_Install() = default;

  // Posts WM_INSTALL_PROGRESS to the page's window.
  virtual void PostInstallMessage(WPARAM wParam, LPARAM lParam) = 0;

  CDlg_MainManage* m_pFrame;
  HWND m_hWnd = nullptr;
  int m_Progress = 0;  // the value the bar shows; UI thread only
};

// Progress the timer gives: +3 below 20, +2 below 60, +1 below 95, then none.
int NextTimerProgress(int progress);
// A reported value moves the bar only forward.
int ApplyReportedProgress(int progress, LPARAM reported);

// Posts progress `percent` to the page.
void ReportProgress(CDlg_Install* page, int percent);

// True when texts of this UI language read right to left.
bool IsRightToLeftLanguage(LPCWSTR uiLanguage);
