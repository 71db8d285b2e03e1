// The one-click page: the installer's main page. While it is visible the
// USB search and the network search run on worker threads, whose results
// (WM_USB_SEARCH_DONE, WM_NET_SEARCH_UPDATE) keep its three connection
// buttons, their tooltips and pictures current; a press on a button installs
// what was found, opens the printer choice or starts the wireless set-up.
#pragma once

#include <afxcmn.h>
#include <afxwin.h>

#include <atomic>
#include <string>
#include <vector>

#include "main_manage.h"
#include "pic_button.h"
#include "picture_ex.h"
#include "skin_button.h"
#include "static_trans.h"
#include "usb_search.h"

constexpr int IDC_OK_USB_BUTTON = 1070;
constexpr int IDC_OK_NET_BUTTON = 1071;
constexpr int IDC_OK_WIFI_BUTTON = 1072;
constexpr int IDC_OK_USB_PICTURE = 1064;
constexpr int IDC_OK_NET_PICTURE = 1065;
constexpr int IDC_OK_WIFI_PICTURE = 1066;
constexpr int IDC_OK_MANUAL_LINK = 1009;
constexpr int IDC_OK_GUIDE_LINK = 1008;
constexpr int IDC_OK_LICENCE_LINK = 1042;

// The connection buttons' states: searching, nothing found, found.
enum ConnectButtonState { kButtonSearching = 0, kButtonNotConnected = 1, kButtonFound = 2 };

constexpr UINT IDD_INSTALL_ONE_KEY = 205;

class CDlg_InstallOneKey : public CDialog {
 public:
  // Makes the "PrinterList" mutex without taking it; starts Windows Sockets.
  explicit CDlg_InstallOneKey(CDlg_MainManage* frame);
  // Stops the searches and waits for their threads, then closes their
  // handles and the mutex's.
  ~CDlg_InstallOneKey() override;

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  BOOL PreTranslateMessage(MSG* msg) override;

  // Status of the three buttons from the frame's lists.
  void UpdateUsbButton();
  void UpdateNetButton();
  void UpdateWifiButton();
  void SetConnectButtonState(CxSkinButton& button, int state);

  // The install routes of the three buttons.
  void OnBnClickedButtonUsb();
  void OnBnClickedButtonNet();
  void OnBnClickedButtonWifi();
  // Queues one network printer and goes on to the install page.
  void InstallNetPrinter(NetPrintInfo record);

  LRESULT OnUsbSearchDone(WPARAM wParam, LPARAM lParam);
  LRESULT OnNetSearchUpdate(WPARAM wParam, LPARAM lParam);
  void OnShowWindow(BOOL show, UINT status);
  void OnUserGuideLink(NMHDR* header, LRESULT* result);
  void OnLicenceLink(NMHDR* header, LRESULT* result);
  void OnManualLink(NMHDR* header, LRESULT* result);
  void OnUsbHelp();
  void OnNetHelp();
  void OnWifiHelp();
  HBRUSH OnCtlColor(CDC* dc, CWnd* control, UINT ctlColor);

  // One search pass: the protocol switch, the search with the network
  // queries, the new list into the frame's m_UsbPrinters under
  // "PrinterList", then the Wi-Fi capable USB printers.
  void SearchUSBDevice();
  // Rebuilds the frame's usbPrintWifi_Vec.
  void CheckUsbPrinterConfigWifi();
  // Starts the USB search thread. False when it cannot be created.
  BOOL CreateSearchUSBThread();

  // Network search: one pass by SLP (IPv4 broadcast, IPv6 group) or by
  // SNMP as the package selects, the aging of the network lists after it,
  // the USB printers already on the network and the PC's network state.
  int SlpSearchIPv4();
  int SlpSearchIPv6();
  int SnmpSearch();
  void SearchNetOnce();
  void CleanNetPrinterInfo();
  void ClearRepeatPrinterUsb();
  bool CheckPcNetState();
  // The model filter and naming of a network find: true, with the printer's
  // name and model key in the record, when its model is a network model.
  bool IsSupportedNetModel(NetPrintInfo& record);
  // Files an accepted SLP find in m_NetIPInfo or m_WifiIPInfo by its MAC.
  void HandleNetPrinterInfo(const NetPrintInfo& record);
  // Files an SNMP find when the reply (sysName.0 with its length, sysDescr.0
  // with length 0) names a network model; true when it does. `received` is
  // the reply's whole length: nothing past it is read.
  bool HandleSNMPPrinterInfo(NetPrintInfo& record, const BYTE* reply, size_t length, size_t received);
  // Starts the network search thread and the network-change monitor.
  BOOL CreateSearchNetThread();
  // Ends the network threads after their pass: both handles closed once.
  void CollectNetThreads();
  // True while a stopped network search thread or its monitor has not ended
  // within `graceMs`.
  bool NetThreadsStopping(DWORD graceMs) const;
  // Starts the network search anew: run flag, stop event reset, threads.
  void StartNetSearch();
  // WM_TIMER: the restart of a search that was still stopping when the page showed.
  void OnTimer(UINT_PTR id);

  CDlg_MainManage* m_pFrame;
  HANDLE m_hPrinterListMutex = nullptr;
  HANDLE m_hSearchUsbThread = nullptr;  // the latest USB search thread
  // Earlier USB search threads whose results have not come yet, oldest first.
  std::vector<HANDLE> m_OlderUsbThreads;
  HANDLE m_hSearchNetThread = nullptr;
  HANDLE m_hNetMonitorThread = nullptr;
  BYTE m_bNetworkAlive = 0;
  BYTE m_bOnWifi = 0;
  BYTE m_bOnPrinterHotspot = 0;
  BYTE m_bNetStateKnown = 0;
  BYTE m_bWifiUsbPrinter = 0;
  BYTE m_bWifiNetFound = 0;
  BYTE m_bWifiUsbFound = 0;
  BYTE m_bNetPassDone = 0;
  BYTE m_bWifiClickPending = 0;
  BYTE m_bNoNetAtHelp = 0;
  BYTE m_bNoUsbAtHelp = 0;
  // The page showed while a stopped search was still in its last pass: the
  // search starts again when that pass ends, without the page waiting for it.
  BYTE m_bNetRestartPending = 0;
  static constexpr UINT_PTR kNetRestartTimer = 7;
  static constexpr UINT kNetRestartPollMs = 100;
  // How long a showing waits for stopped threads that are just ending.
  static constexpr DWORD kNetStopGraceMs = 500;

  CBrush m_brWhite;
  Gdiplus::GdiplusStartupInput m_GdiplusStartupInput;
  ULONG_PTR m_GdiplusToken = 0;
  HMODULE m_hIpHelper = nullptr;
  CStaticTrans m_stcTexts[6];  // 1069, 1067, 1073, 1074, 1075, 1076
  CxSkinButton m_btnUsb, m_btnNet, m_btnWifi;
  CPictureEx m_picUsb, m_picNet, m_picWifi;  // 1064, 1065, 1066
  CPictureEx m_picDecoration[7];             // 1085, 1088, 1089, 1090, 1091, 1112, 1113
  CPicButtonNoMove m_btnHelp[3];             // 1082, 1083, 1084
  CToolTipCtrl m_ttUsb, m_ttNet, m_ttWifi, m_ttHelp;
  // The image each status picture shows (0 before the first).
  UINT m_nUsbPicture = 0, m_nNetPicture = 0, m_nWifiPicture = 0;
  // The tooltip texts the buttons carry now.
  std::u16string m_UsbTip, m_NetTip, m_WifiTip;

 private:
  void ShowStatusPicture(CPictureEx& picture, UINT image, UINT& shown);
  // The text of `id`, empty when missing.
  static std::u16string UiText(UINT id);
  // Runs the guide of a help picture, noting first which finds were missing.
  void OpenHelp(UINT image, int kind);
  DECLARE_MESSAGE_MAP()
};

// Picture 1066 for the page's status flags.
UINT WifiPictureFor(BYTE wifiUsbPrinter, BYTE wifiNetFound, BYTE onPrinterHotspot, BYTE onWifi, BYTE networkAlive,
                    BYTE netStateKnown);

// The USB search thread (argument: the page): SearchUSBDevice; the running
// flag cleared when the page is hidden by then; WM_USB_SEARCH_DONE posted to
// the page's window. Returns 0.
DWORD WINAPI SearchUSBThread(LPVOID page);

// The network search thread (argument: the page): passes while the frame's
// m_bNetSearchRunning is set, each followed by WM_NET_SEARCH_UPDATE 8, 9, 10.
DWORD WINAPI SearchNetThread(LPVOID page);
// The network-change monitor (argument: the page): empties the network lists
// when the PC loses its network; ends on the frame's m_hStopSearchEvent.
DWORD WINAPI LocalNetMonitor_THREAD(LPVOID page);

constexpr UINT WM_NET_SEARCH_UPDATE = 0x606;

