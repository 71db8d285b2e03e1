// The USB printers that could be put on the PC's wireless network: those of
// a Wi-Fi capable model while the PC is on a network that is not a
// printer's own hotspot.
#include <cstring>

#include "install_one_key.h"
#include "printer_list_lock.h"

namespace {

bool IsWifiCapable(const PrinterRecord& r, const std::vector<ModelEntry>& models) {
  for (const ModelEntry& m : models)
    if (wcscmp(m.text, r.modelKey) == 0 && (wcscmp(m.attr, u"3") == 0 || wcscmp(m.attr, u"4") == 0)) return true;
  return false;
}

}  // namespace

void CDlg_InstallOneKey::CheckUsbPrinterConfigWifi() {
  CheckPcNetState();
  PrinterListLock lock(m_hPrinterListMutex, "CDlg_InstallOneKey::CheckUsbPrinterConfigWifi");
  m_pFrame->usbPrintWifi_Vec.clear();
  m_bWifiUsbPrinter = 0;
  if (m_bOnPrinterHotspot) return;
  for (const PrinterRecord& r : m_pFrame->m_UsbPrinters) {
    if (!IsWifiCapable(r, m_pFrame->m_PackageModels)) continue;
    if (m_bOnWifi || m_bNetworkAlive) m_pFrame->usbPrintWifi_Vec.push_back(r);
    m_bWifiUsbPrinter = 1;
  }
}
