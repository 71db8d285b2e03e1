// CDlg_UinstallDoing: the uninstall wizard's second page (136), a progress
// bar and a line of text. Its dialog initialisation starts the removal
// thread, which removes the one chosen printer or everything and reports to
// the page only by posting WM_UNINSTALL_PROGRESS; on completion the page
// hands over to the finished page.
#pragma once

#include <afxcmn.h>
#include <afxwin.h>

#include <string>

#include "static_trans.h"
#include "uninst_main_manage.h"
#include "uninst_page.h"

// Posted, never sent, by the removal thread to the removing page.
constexpr UINT WM_UNINSTALL_PROGRESS = 0x847;
// wParam: progress, lParam the percent.
constexpr WPARAM kUninstallProgress = 0x121;
// wParam: the removal has ended; lParam 1 when something it was to remove
// is still installed, else 0.
constexpr WPARAM kUninstallEnded = 0x212;

constexpr int IDC_UNINSTALL_PROGRESS = 1027;
constexpr int IDC_UNINSTALL_STATUS = 1047;

class CDlg_UinstallDoing : public CUninstallPage {
 public:
  explicit CDlg_UinstallDoing(CDlg_UnistallMainManage* frame) : CUninstallPage(IDD_UNINSTALL_DOING, frame) {}
  ~CDlg_UinstallDoing() override;

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;

  // Posts WM_UNINSTALL_PROGRESS to the page's window.
  virtual void PostUninstallMessage(WPARAM wParam, LPARAM lParam);
  void PostProgress(int percent) { PostUninstallMessage(kUninstallProgress, percent); }

  // The removal thread's body: the chosen removal, then the completion
  // message with whether anything it was to remove is still installed.
  void RunRemoval();
  // Removes one printer; the driver and the package's files stay. Returns 1.
  int UninstallOnePrinter(const std::u16string& printerName, int sameDriverCount, const std::u16string& driverName);
  // Removes everything of the package. Returns 1.
  int RunUninstallSequence();
  // 1 when the chosen printer (one-printer removal) or any package printer
  // or model driver (full removal) is still installed, else 0.
  int SomethingLeftInstalled() const;

  LRESULT OnUninstallProgress(WPARAM wParam, LPARAM lParam);

  HANDLE m_hRemovalThread = nullptr;
  CProgressCtrl m_ProgressBar;
  WCHAR m_CommonProgramsPath[1024] = {};
  CStaticTrans m_Status;
  FARPROC m_pfnDriverPackageGetPath = nullptr;
  FARPROC m_pfnDriverPackageUninstall = nullptr;

 private:
  DECLARE_MESSAGE_MAP()
};

// Removes a printer through the system's printer UI entry point ("rundll32.exe
// printui.dll,PrintUIEntry /dl /n "name"") and waits for it. A name of more
// than 255 characters is cut; a name holding a double quote is not run (it
// could end the quoted argument and add switches): false then, and the
// caller's DeletePrinter removes it.
bool RunPrintUiDelete(const std::u16string& printerName);
