// CDlg_NetPrintInfo (dialog 132): the network printer page of state 5. It
// lists what the typed-address search found, with check boxes, or takes one
// typed IPv4 address, IPv6 address or host name; Next turns the choice into
// install targets. Its Refresh runs the search again inside CDlg_Fresh
// (dialog 143), a captionless popup that no key closes and that ends when
// its search thread has posted WM_REFRESH_DONE. "-", "m" and "s" can be
// typed into the address.
#pragma once

#include <afxwin.h>

#include "link_list.h"
#include "skin_button.h"
#include "wizard_page.h"

constexpr UINT IDD_NET_PRINT_INFO = 132;
constexpr UINT IDD_FRESH = 143;
constexpr int IDC_NPI_LIST = 1026;
constexpr int IDC_NPI_LIST_MODE = 1029;
constexpr int IDC_NPI_ADDRESS_MODE = 1030;
constexpr int IDC_NPI_REFRESH = 1022;
constexpr int IDC_NPI_NEXT = 1020;
constexpr int IDC_NPI_BACK = 1019;
constexpr int IDC_NPI_EXIT = 1021;
constexpr int IDC_NPI_BY_HOST = 1053;
constexpr int IDC_NPI_ADDRESS = 1054;

// Posted by the refresh popup's search thread to the popup when it is done.
constexpr UINT WM_REFRESH_DONE = 0xB41;

// An address field takes at most this many characters.
constexpr int kNetAddressChars = 48;

// Whether a typed text names a printer: an IPv4 address without leading
// zeros whose first part is 1 to 255 (not 255.255.255.255), a host name of
// 1 to 15 letters, digits and hyphens that is not only digits, or an IPv6
// address; and always one that the install takes as a printer's address
// (IsPrinterAddressText), so that no typed target is passed over.
bool NetPrinterInputAccepted(const WCHAR* text);

class CDlg_MainManage;

class CDlg_Fresh : public CDialog {
 public:
  explicit CDlg_Fresh(CDlg_MainManage* frame);
  ~CDlg_Fresh() override;

  BOOL OnInitDialog() override;
  BOOL PreTranslateMessage(MSG* msg) override;
  LRESULT OnRefreshDone(WPARAM wParam, LPARAM lParam);

  HANDLE m_hThread = nullptr;
  CDlg_MainManage* m_pTarget;  // whose m_AddrSearchResults the search fills

 private:
  static DWORD WINAPI RefreshThread(LPVOID popup);
  DECLARE_MESSAGE_MAP()
};

class CDlg_NetPrintInfo : public CWizardPage {
 public:
  explicit CDlg_NetPrintInfo(CDlg_MainManage* frame);

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;

  void FillFoundPrinterList();
  void UpdateInputMode();
  void ValidateNetPrinterInput();
  void OnRefresh();
  void OnNext();
  void OnBack();
  void OnExit();
  void OnShowWindow(BOOL show, UINT status);
  void OnListCustomDraw(NMHDR* header, LRESULT* result);
  HBRUSH OnCtlColor(CDC* dc, CWnd* control, UINT ctlColor);

  CDlg_Fresh m_dlgFresh;
  CListCtrlLink m_lstPrinters;
  int m_nInputMode = 0;  // 0 the list, 1 a typed address
  CxSkinButton m_btnRefresh, m_btnNext, m_btnBack, m_btnExit;
  int m_bInitialised = 0;
  int m_bByHostName = 0;
  CButton m_chkByHostName;
  CEdit m_edtAddress;

 private:
  void ShowFirewallHint();
  CBrush m_brBackground;
  DECLARE_MESSAGE_MAP()
};
