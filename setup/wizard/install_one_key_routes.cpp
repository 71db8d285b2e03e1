// The one-click page's install routes: what a press on the USB, network or
// Wi-Fi button does with what the searches found.
#include <strsafe.h>

#include "address_check.h"
#include "config.h"
#include "install_one_key.h"
#include "printer_list_lock.h"
#include "printer_names.h"
#include "show_wait.h"
#include "ui_text.h"

namespace {

constexpr size_t kModelKeyChars = 199;
constexpr size_t kPlatformWordChars = 129;

void CopyModelKey(CDlg_MainManage& frame, const WCHAR* key) {
  StringCchCopyNW(frame.m_ModelKey, std::size(frame.m_ModelKey), key, kModelKeyChars);
}

// Every route starts without the wireless tool and without network targets
// of an earlier press, so that a printer is never queued twice.
CDlg_MainManage& BeginRoute(CDlg_MainManage* frame) {
  frame->m_bWifiToolUsed = 0;
  frame->m_NetInstallTargets.clear();
  return *frame;
}

}  // namespace

void CDlg_InstallOneKey::OnBnClickedButtonUsb() {
  PrinterListLock lock(m_hPrinterListMutex, "CDlg_InstallOneKey::OnBnClickedButtonUsb");
  CDlg_MainManage& f = BeginRoute(m_pFrame);
  if (f.m_UsbPrinters.empty()) return;
  f.m_UsbInstallTargets = f.m_UsbPrinters;
  CopyModelKey(f, f.m_UsbPrinters.front().modelKey);
  if (!f.CheckInstallPrerequisites()) return;
  f.StopNetworkSearch();
  f.m_bUsbPrinterFound = 1;
  f.ConnectionKind = kConnectionUsb;
  ShowWindow(SW_HIDE);
  f.WizardState = kStateInstalling;
  f.ShowPage(kStateInstalling);
}

void CDlg_InstallOneKey::OnBnClickedButtonNet() {
  PrinterListLock lock(m_hPrinterListMutex, "CDlg_InstallOneKey::OnBnClickedButtonNet");
  CDlg_MainManage& f = BeginRoute(m_pFrame);
  if (f.m_NetIPInfo.empty()) return;
  f.ConnectionKind = kConnectionNetwork;
  if (f.m_NetIPInfo.size() == 1) {
    InstallNetPrinter(f.m_NetIPInfo.front());
    return;
  }
  CopyModelKey(f, f.m_NetIPInfo.front().modelKey);
  ShowWindow(SW_HIDE);
  f.OpenSelectPrinterPage(1);
}

void CDlg_InstallOneKey::OnBnClickedButtonWifi() {
  PrinterListLock lock(m_hPrinterListMutex, "CDlg_InstallOneKey::OnBnClickedButtonWifi");
  CDlg_MainManage& f = BeginRoute(m_pFrame);
  const size_t usb = f.usbPrintWifi_Vec.size(), net = f.m_WifiIPInfo.size();
  if (usb + net == 0) {
    if (!IsWindowVisible()) ShowWindow(SW_SHOW);
    return;
  }
  f.ConnectionKind = kConnectionNetwork;
  if (usb + net > 1) {
    ShowWindow(SW_HIDE);
    f.OpenSelectPrinterPage(2);
    return;
  }
  if (net == 1) {
    InstallNetPrinter(f.m_WifiIPInfo.front());
    return;
  }
  const PrinterRecord record = f.usbPrintWifi_Vec.front();
  if (!m_bNetPassDone) {
    // The Wi-Fi route needs the first pass's finds; it runs again when it ends.
    ShowWindow(SW_HIDE);
    m_bWifiClickPending = 1;
    if (!f.m_pShowWait) {
      f.m_pShowWait = new CDlg_ShowWait(&f);
      if (!f.m_pShowWait->Create(157, &f)) {
        delete f.m_pShowWait;
        f.m_pShowWait = nullptr;
      }
    }
    if (f.m_pShowWait) PlacePageInFrame(&f, f.m_pShowWait);
    return;
  }
  if (m_bOnWifi) {
    f.StopNetworkSearch();
    f.m_WifiSsid = f.GetPcWifiProfileName();
    f.m_WifiSetupMode = 1;
    f.m_WifiTargets.assign(1, record);
    ShowWindow(SW_HIDE);
    CopyModelKey(f, record.modelKey);
    f.WizardState = kStateWifiProgress;
    f.ShowPage(kStateWifiProgress);
    return;
  }
  f.m_WifiTargets.assign(1, record);
  ShowWindow(SW_HIDE);
  f.OpenWifiInputDialog();
}

void CDlg_InstallOneKey::InstallNetPrinter(NetPrintInfo record) {
  CDlg_MainManage& f = *m_pFrame;
  WCHAR word[kPlatformWordChars + 1] = {}, own[kPlatformWordChars + 1] = {};
  ReadConfigText("/SERTUP_INFO/NETPLATFORM/Nettype", word, std::size(word));
  if (ReadConfigAttr("/SERTUP_INFO/NETPLATFORM/NetPrinter", record.modelKey, own, std::size(own)) && own[0])
    StringCchCopyW(word, std::size(word), own);

  NetInstallTarget target;
  StringCchCopyW(target.printerName, std::size(target.printerName), record.printerModel);
  // A reported host name that is no host name is not the target's address.
  const bool byName = record.hostName[0] && IsPrinterAddressText(record.hostName);
  StringCchCopyW(target.address, std::size(target.address), byName ? record.hostName : record.address);
  StringCchCopyW(target.modelKey, std::size(target.modelKey), record.modelKey);
  if (wcscmp(word, u"1") == 0 && !FindTcpPort(target.portName, std::size(target.portName), u"VNET"))
    target.portName[0] = 0;
  f.m_NetInstallTargets.push_back(target);
  CopyModelKey(f, target.modelKey);
  if (!f.CheckInstallPrerequisites()) {
    // A second press queues the printer again: it is installed once.
    f.m_NetInstallTargets.pop_back();
    return;
  }
  f.StopNetworkSearch();
  ShowWindow(SW_HIDE);
  f.WizardState = kStateInstalling;
  f.ShowPage(kStateInstalling);
}
