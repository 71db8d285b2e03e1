// The install page's progress rules and its reports from the worker threads.
#include "install_page.h"

int NextTimerProgress(int progress) {
  if (progress < 20) return progress + 3;
  if (progress < 60) return progress + 2;
  if (progress < 95) return progress + 1;
  return progress;
}

int ApplyReportedProgress(int progress, LPARAM reported) {
  return reported > progress ? static_cast<int>(reported) : progress;
}

void ReportProgress(CDlg_Install* page, int percent) { page->PostInstallMessage(kInstallProgress, percent); }

