// The Wi-Fi capable USB printers, for a branch built without the network
// search thread's module: the list is emptied and stays so.
#include "install_one_key.h"
#include "printer_list_lock.h"

void CDlg_InstallOneKey::CheckUsbPrinterConfigWifi() {
  PrinterListLock lock(m_hPrinterListMutex, "CDlg_InstallOneKey::CheckUsbPrinterConfigWifi");
  m_pFrame->usbPrintWifi_Vec.clear();
  m_bWifiUsbPrinter = 0;
}
