// The install sequence: every step of the installation in its fixed order,
// run on the install thread. Steps report no failure here; the installer
// ends early only when the scanner service of a multifunction package is
// missing, the printer INF is missing, a network printer's address is no
// printer address, or staging does not succeed.
#include <strsafe.h>

#include <string>

#include "config.h"
#include "install_page.h"
#include "paths.h"
#include "staging.h"
#include "steps.h"
#include "sysutil.h"
#include "ui_text.h"

namespace {

constexpr size_t kText = 1024;

// Clears (0) or sets (1) the reinstall flag of each model's device and of
// its fax device.
void SetModelReinstallFlags(const CDlg_MainManage& frame, int reinstall) {
  OutputDebugStringW(u"Set USB device CONFIGFLAG_REINSTALL");
  for (const ModelEntry& model : frame.m_PackageModels) {
    WCHAR device[kText] = {};
    ReadConfigAttr("/SERTUP_INFO/DEVICEFLAG/Flag", model.text, device, kText);
    OutputDebugStringW(device);
    // A model without a device entry has neither device nor fax device.
    if (!device[0]) {
      OutputDebugStringW(u"No DEVICEFLAG entry for the model, no device flagged");
      continue;
    }
    SetDeviceReinstallFlag(device, reinstall);
    WCHAR fax[kText + 8];
    if (BuildPath(fax, std::size(fax), {device, u"_Fax"})) SetDeviceReinstallFlag(fax, reinstall);
  }
}

// The printer, its web-server interface and fax parts, by family and connection.
void InstallPrinters(CDlg_Install* page, bool legacy, bool usb) {
  if (legacy) {
    InstallEwsInf(page);
    InstallPrinterBySpooler(page);
    if (usb)
      InstallFaxLegacy(page);
    else
      AddFaxPrinter(page);
    return;
  }
  PreinstallPrinterPackage(page);
  if (usb) {
    InstallPrinterByDifx(page);
    InstallFaxByDifx(page);
  } else {
    InstallPrinterBySpooler(page);
    InstallEwsInf(page);
    AddFaxPrinter(page);
  }
}

}  // namespace

void ShowMissingBox(CDlg_Install* page, LPCWSTR what) {
  WCHAR missing[kText] = {};
  LoadUiText(201, missing);
  const std::u16string text = std::u16string(what) + missing;
  MessageBoxW(page->m_hWnd, text.c_str(), ProductHeadline,
              MB_OK | MB_ICONEXCLAMATION | MessageBoxDirection(page->m_pFrame->m_UiLanguage));
}

DWORD WINAPI InstallThread(LPVOID param) {
  if (!param) return 1;
  RunInstallSequence(static_cast<CDlg_Install*>(param));
  return 0;
}

int RunInstallSequence(CDlg_Install* page) {
  CDlg_MainManage& frame = *page->m_pFrame;
  UINT direction = MessageBoxDirection(frame.m_UiLanguage);
  ReportProgress(page, 3);

  WCHAR inf[kText] = {}, title[kText] = {};
  ReadConfigAttr("SERTUP_INFO/INF/Infinpackage", u"PRINTER", inf, kText);
  LoadUiText(156, title);

  // The scanner parts of a multifunction package cannot work without the
  // still-image service.
  if (IsMultiFuncPackage() && !EnsureStiServiceRunning()) {
    WCHAR text[kText] = {};
    LoadUiText(248, text);
    MessageBoxW(page->m_hWnd, text, title, MB_OK | direction);
    ExitProcess(1);
  }

  if (!CheckPrinterInf()) {
    ShowMissingBox(page, LastPathComponent(inf));
    ExitProcess(1);
  }

  // A network printer whose address no port can carry would be passed over
  // with nothing made for it: the installation ends before anything is
  // placed, naming the address.
  if (frame.ConnectionKind == kConnectionNetwork)
    for (const NetInstallTarget& target : frame.m_NetInstallTargets)
      if (!IsNetworkTargetAddress(target)) {
        const std::u16string address(target.address, wcsnlen(target.address, std::size(target.address)));
        ShowMissingBox(page, address.c_str());
        ExitProcess(1);
      }

  // Staging that did not end with its files in place leaves nothing for the
  // later steps to install from.
  if (PrepareInstallFiles(page) != 1) {
    OutputDebugStringW(u"PrepareInstallFiles failed, installation stopped");
    ExitProcess(1);
  }
  WriteModelRegistry(page);
  ReportProgress(page, 30);

  int osId = 0;
  GetOsId(&osId);
  bool legacy = IsLegacyOsId(osId);
  bool usb = frame.ConnectionKind == kConnectionUsb;
  bool network = frame.ConnectionKind == kConnectionNetwork;

  if (legacy)
    InstallScannerLegacy(page);
  else
    InstallScannerByDifx(page);
  RegisterPushScan(page);

  // A network install keeps Windows from reinstalling the model's USB
  // devices while the printer is set up, and lets it again afterwards.
  if (!legacy && network) SetModelReinstallFlags(frame, 0);
  InstallPrinters(page, legacy, usb);
  Sleep(100);
  if (!legacy && network) SetModelReinstallFlags(frame, 1);
  ReportProgress(page, 95);

  SetNewPrinterDefault(page);
  RegisterUninstallAndShortcuts(page);
  StartStartupProcess(page);

  ReportProgress(page, 100);
  Sleep(150);
  page->PostInstallMessage(kInstallComplete, 0);
  return 1;
}
