// CDlg_InstallComplete (dialog 134): the install finished page of state 7.
// It names the installed printers, tells what to do next (remove the USB
// cable after a wireless set-up, connect the printer after an installation
// without one), prints a test page on each installed printer, and on Finish
// records the package version and ends the wizard.
#pragma once

#include <string>
#include <vector>

#include "static_trans.h"
#include "wizard_page.h"

constexpr UINT IDD_INSTALL_COMPLETE = 134;
constexpr int IDC_DONE_TITLE = 1043;
constexpr int IDC_DONE_CONGRATULATION = 1110;
constexpr int IDC_DONE_CABLE_HINT = 1111;
constexpr int IDC_DONE_TEST_HINT = 1112;
constexpr int IDC_DONE_PICTURE = 1113;
constexpr int IDC_DONE_FINISH = 1093;
constexpr int IDC_DONE_TEST_PAGE = 1107;
constexpr UINT IDB_DONE_USB = 12033;
constexpr UINT IDB_DONE_WIFI = 12034;
// The cable hint's red.
constexpr COLORREF kCableHintColour = RGB(200, 0, 0);
// The line that stands in place of the congratulation when the install
// made none of the network printers it was to make.
constexpr UINT IDS_DONE_NO_PRINTER = 371;
// How long the page waits, on the machine clock, for the printer UI it
// started for one printer's test page. The printer UI ends within seconds
// once the spooler has the job; one still running after a minute waits for
// its user on a box of its own or for a spooler that does not answer, and
// what it will do is not known.
constexpr DWORD kTestPageWaitMs = 60000;

// The parameters that make the system's printer UI print a test page on
// `printer`; false (nothing built) for a name the quoted switch cannot carry.
bool TestPageParameters(const std::u16string& printer, std::u16string* parameters);

class CDlg_InstallComplete : public CWizardPage {
 public:
  explicit CDlg_InstallComplete(CDlg_MainManage* frame) : CWizardPage(IDD_INSTALL_COMPLETE, frame) {}

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  // The names of the installed printers: of the USB targets as the spooler
  // has them under the model's driver and the target's port, else of the
  // network targets whose printer the spooler has under the model's driver.
  void GetPrintNameArr();
  // A test page on each named printer through the system's printer UI, one
  // after the other; string 345 titled with the last printer that took its
  // job, none when no printer took one. The page goes on painting and
  // answering while a printer UI runs, waits at most kTestPageWaitMs for
  // each, starts no second round meanwhile and stops when the wizard ends.
  void PrintTestPage();
  void FinishInstallation();
  HBRUSH OnCtlColor(CDC* dc, CWnd* control, UINT ctlColor);

  CBitmap m_bmpPicture;
  CStatic m_stcPicture;
  std::vector<std::u16string> m_PrinterNames;
  CStaticTrans m_stcTitle;
  CStaticTrans m_stcCongratulation;
  CStaticTrans m_stcCableHint;
  CStaticTrans m_stcTestHint;
  CButton m_btnFinish;
  CButton m_btnTestPage;
  CBrush m_WhiteBrush;
  // A round of test pages is going out.
  bool m_bPrintingTestPage = false;

  DECLARE_MESSAGE_MAP()
};
