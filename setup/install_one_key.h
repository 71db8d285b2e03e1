// The one-click page: the installer's main page, which runs the USB search
// on a worker thread and learns its result from WM_USB_SEARCH_DONE.
#pragma once

#include <afxwin.h>

#include <atomic>

#include "main_manage.h"
#include "usb_search.h"

constexpr UINT IDD_INSTALL_ONE_KEY = 205;

class CDlg_InstallOneKey : public CDialog {
 public:
  // Makes the "PrinterList" mutex without taking it.
  explicit CDlg_InstallOneKey(CDlg_MainManage* frame);
  // Waits for a USB search thread still running, then closes its handle and the mutex's.
  ~CDlg_InstallOneKey() override;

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
  // with length 0) names a network model; true when it does.
  bool HandleSNMPPrinterInfo(NetPrintInfo& record, const BYTE* reply, size_t length);
  // Starts the network search thread and the network-change monitor.
  BOOL CreateSearchNetThread();

  CDlg_MainManage* m_pFrame;
  HANDLE m_hPrinterListMutex = nullptr;
  HANDLE m_hSearchUsbThread = nullptr;
  HANDLE m_hSearchNetThread = nullptr;
  HANDLE m_hNetMonitorThread = nullptr;
  BYTE m_bNetworkAlive = 0;
  BYTE m_bOnWifi = 0;
  BYTE m_bOnPrinterHotspot = 0;
  BYTE m_bNetStateKnown = 0;
  BYTE m_bWifiUsbPrinter = 0;
};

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
