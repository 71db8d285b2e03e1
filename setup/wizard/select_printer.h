// CDlg_SelectPrinter (dialog 156): the choice among several printers that
// the one-click page's searches found. Mode 1 lists the wired network
// printers; mode 2 the wireless network printers and, in a second list, the
// connected USB printers whose Wi-Fi can be configured. A radio pair chooses
// between installing the checked network printers and configuring the
// checked USB printer; while the page is up the searches go on and each of
// their results refreshes the lists, keeping the user's check marks.
#pragma once

#include <afxcmn.h>
#include <afxwin.h>

#include <string>
#include <vector>

#include "link_list.h"
#include "picture_ex.h"
#include "printer_records.h"
#include "static_trans.h"
#include "wizard_page.h"

constexpr UINT IDD_SELECT_PRINTER = 156;
constexpr int IDC_SEL_TITLE = 1068;
constexpr int IDC_SEL_BY_HOST = 1081;
constexpr int IDC_SEL_MARK = 1096;
constexpr int IDC_SEL_HELP = 1097;
constexpr int IDC_SEL_NET_RADIO = 1108;
constexpr int IDC_SEL_USB_RADIO = 1109;
constexpr int IDC_SEL_NET_LIST = 1063;
constexpr int IDC_SEL_USB_LIST = 1052;
constexpr int IDC_SEL_HINT = 1111;
constexpr int IDC_SEL_REFRESH = 1093;

constexpr WCHAR kSelectPrinterListMutexName[] = u"SelectPrinterList";

class CDlg_SelectPrinter : public CWizardPage {
 public:
  explicit CDlg_SelectPrinter(CDlg_MainManage* frame);
  ~CDlg_SelectPrinter() override;

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  BOOL PreTranslateMessage(MSG* msg) override;

  // Brings both lists up to the frame's lists: rows of printers that are
  // gone leave, new printers are appended, check marks (by address and by
  // port) and the by-host-name choice stay.
  void RefreshPrinterLists();

  void FillNetworkPrinterList();
  void FillUsbPrinterList();
  void InsertIpPrinter(int row, const NetPrintInfo& find);
  void UpdateSelectionMode();
  void InstallCheckedNetPrinters();
  void ConfigureCheckedUsbPrinter();

  void OnOK() override;
  void OnCancel() override;
  void OnNetRadio();
  void OnUsbRadio();
  void OnShowWindow(BOOL show, UINT status);
  void OnNetCustomDraw(NMHDR* header, LRESULT* result);
  void OnUsbCustomDraw(NMHDR* header, LRESULT* result);
  void OnUsbItemChanged(NMHDR* header, LRESULT* result);
  HBRUSH OnCtlColor(CDC* dc, CWnd* control, UINT ctlColor);

  int m_nMode = 0;  // 1 wired network printers, 2 wireless printers
  int m_bInitialised = 0;
  CStaticTrans m_stcTitle;
  CButton m_chkByHostName;
  CPictureEx m_picMark, m_picHelp;
  CToolTipCtrl m_Tooltip;
  CListCtrlLink m_lstNetwork;
  CListCtrlLink m_lstUsb;
  int m_nRadio = 0;  // 0 USB mode (1109 checked), else network mode
  HANDLE m_hListMutex = nullptr;    // "SelectPrinterList"
  HANDLE m_hPrinterList = nullptr;  // "PrinterList", the frame's lists
  // The finds the network rows were made from, row by row.
  std::vector<NetPrintInfo> m_NetRows;

 private:
  void MergeNetworkList(const std::vector<NetPrintInfo>& finds);
  void MergeUsbList(const std::vector<PrinterRecord>& printers);
  void AppendUsbRow(const PrinterRecord& printer);
  void CheckPair(bool network);

  CBrush m_brBackground;
  DECLARE_MESSAGE_MAP()
};
