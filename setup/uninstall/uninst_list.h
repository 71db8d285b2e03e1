// CDlg_Unistall: the uninstall wizard's first page (135). It lists the
// installed printers of the package that the user may administer, lets the
// user remove one of them or everything, refuses to start while a listed
// printer has jobs or the scanner side is in use, and then hands over to the
// removing page.
#pragma once

#include <afxcmn.h>
#include <afxwin.h>

#include <vector>

#include "printer_records.h"
#include "skin_button.h"
#include "static_trans.h"
#include "uninst_main_manage.h"
#include "uninst_page.h"

constexpr int IDC_UNINSTALL_WELCOME = 1046;
constexpr int IDC_UNINSTALL_DELETE_ONE = 1051;
constexpr int IDC_UNINSTALL_PRINTERS = 1052;

// The list page's key set: the shared one with the Up and Down arrows.
inline constexpr std::initializer_list<WPARAM> kUninstallListKeys = {3, 32, 38, 40, 45, 109, 115};

class CDlg_Unistall : public CUninstallPage {
 public:
  explicit CDlg_Unistall(CDlg_UnistallMainManage* frame)
      : CUninstallPage(IDD_UNINSTALL_LIST, frame, kUninstallListKeys) {}

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;

  // The package's printers, in enumeration order, that open with full access.
  void CollectInstalledPrinters();
  void FillUninstallList();
  // Takes the selected row as the printer to remove.
  void ChooseOnePrinter();
  // The busy checks, then the removing page.
  void StartRemoval();

  void OnDeleteAll();
  void OnExit();
  void OnDeleteOne();
  void OnClickList(NMHDR* header, LRESULT* result);

  CxSkinButton m_btnDeleteAll;
  CxSkinButton m_btnExit;
  CxSkinButton m_btnDeleteOne;
  CStaticTrans m_Welcome;
  CListCtrl m_PrinterList;
  std::vector<PrinterRecord> m_InstalledPrinters;

 private:
  DECLARE_MESSAGE_MAP()
};

// The number of jobs queued on `printerName`; 0 for an empty name or when a
// step of the query fails.
int IsPrinterBusy(LPCWSTR printerName);
// 3 when the scanner's mutex named by the configuration exists, else 0.
int IsScannerBusy();
