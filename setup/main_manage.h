// The install wizard frame's shared state: the package's models, the UI
// language and its modules, the found printers and the install targets, the
// page state and the connection kind. The install engine reads it without a
// lock, since the wizard changes none of it while the install page is shown.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "printer_records.h"

enum ConnectionKindValue { kConnectionUsb = 1, kConnectionNetwork = 2 };

class CDlg_MainManage {
 public:
  virtual ~CDlg_MainManage() = default;
  // Creates the page of `state` on first use and shows it.
  virtual void ShowPage(int state) { WizardState = state; }

  std::vector<ModelEntry> m_PackageModels;  // /SERTUP_INFO/MODEL/Model_Info
  std::vector<ModelEntry> m_NetModels;      // /SERTUP_INFO/NETMDL/MDL
  int WizardState = 1;
  WCHAR m_UiLanguage[256] = {};
  WCHAR m_ProductSuffix[256] = {};
  WCHAR m_ProgramFilesPath[260] = {};
  WCHAR m_ModelKey[260] = {};
  WCHAR m_UsbPortName[260] = {};
  int m_bPcOnWifi = 0;
  int ConnectionKind = kConnectionUsb;
  int m_bUsbPrinterFound = 0;
  std::vector<NetInstallTarget> m_NetInstallTargets;
  std::vector<NetPrintInfo> m_AddrSearchResults;
  std::vector<NetPrintInfo> m_NetIPInfo;
  std::vector<NetPrintInfo> m_WifiIPInfo;
  HMODULE m_hLanguageDll = nullptr;
  HMODULE m_hImageDll = nullptr;
  int m_bUseImageDll = 0;
  BYTE m_bPackageInstalled = 0;
  std::vector<PrinterRecord> m_UsbPrinters;
  std::vector<PrinterRecord> m_UsbInstallTargets;
  std::vector<PrinterRecord> usbPrintWifi_Vec;
  std::vector<PrinterRecord> m_WifiTargets;
  std::u16string m_WifiSsid;
  int m_WifiSecurity = -1;
  std::u16string m_WifiPassword;  // never traced
  int m_WifiSetupMode = 0;
  int m_bNoPrinterInstall = 0;
  int m_bWifiToolUsed = 0;
};
