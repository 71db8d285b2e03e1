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

  CDlg_MainManage* m_pFrame;
  HANDLE m_hPrinterListMutex = nullptr;
  HANDLE m_hSearchUsbThread = nullptr;
  BYTE m_bWifiUsbPrinter = 0;
};

// The USB search thread (argument: the page): SearchUSBDevice; the running
// flag cleared when the page is hidden by then; WM_USB_SEARCH_DONE posted to
// the page's window. Returns 0.
DWORD WINAPI SearchUSBThread(LPVOID page);
