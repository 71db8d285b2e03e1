// The install wizard frame's choices and lists that the install engine reads.
// The wizard builds its dialog on this; the engine reads it without a lock,
// since the wizard changes none of it while the install page is shown.
#pragma once

#include <windows.h>

#include <vector>

// A found or chosen USB printer (the engine reads the model key and port).
struct PrinterRecord {
  WCHAR modelKey[260];
  WCHAR portName[256];
};

// A network printer chosen for installation.
struct NetInstallTarget {
  WCHAR printerName[256];
  WCHAR address[256];
  WCHAR portName[256];
  WCHAR modelKey[256];
};

// A model of the package: its "type" value and its model key.
struct ModelEntry {
  WCHAR type[256];
  WCHAR modelKey[256];
};

enum ConnectionKindValue { kConnectionUsb = 1, kConnectionNetwork = 2 };

class CDlg_MainManage {
 public:
  virtual ~CDlg_MainManage() = default;
  // Creates the page of `state` on first use and shows it.
  virtual void ShowPage(int state) { WizardState = state; }

  WCHAR m_UiLanguageName[256] = u"English";
  WCHAR m_LanguageSuffix[256] = u"enus";
  HMODULE m_LanguageModule = nullptr;
  WCHAR m_ProgramFilesFolder[260] = {};
  WCHAR m_SelectedModelKey[260] = {};
  WCHAR m_SelectedUsbPort[260] = {};
  int ConnectionKind = kConnectionUsb;
  int WizardState = 0;
  int m_UsbPrinterSelected = 0;
  int DriverOnlyInstall = 0;
  std::vector<ModelEntry> ModelEntries;
  std::vector<PrinterRecord> UsbSearchResults;
  std::vector<PrinterRecord> UsbInstallTargets;
  std::vector<PrinterRecord> WirelessConfiguredPrinters;
  std::vector<NetInstallTarget> NetInstallTargets;
};
