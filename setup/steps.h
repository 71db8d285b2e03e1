// Install steps built in their own files. Each reports no failure to the
// install sequence; each traces "<name> -->in" when it starts.
#pragma once

#include "install_page.h"

void TraceStepEntry(const char* name);

// Product registry, uninstall entry, shortcuts and start-up entries.
void WriteModelRegistry(CDlg_Install* page);
void RegisterUninstallAndShortcuts(CDlg_Install* page);
void StartStartupProcess(CDlg_Install* page);
// TWAIN and program files.
void CopyTwainFiles(CDlg_Install* page);
void CopyProgramFiles(CDlg_Install* page);
// Legacy scanner installation.
void InstallScannerLegacy(CDlg_Install* page);
// Flash control check.
void EnsureFlashControl(CDlg_Install* page);
// Printer driver installation.
void PreinstallPrinterPackage(CDlg_Install* page);
void InstallPrinterByDifx(CDlg_Install* page);
void InstallPrinterBySpooler(CDlg_Install* page);
void SetDeviceReinstallFlag(LPCWSTR deviceId, int reinstall);
// Fax printers and the web-server interface driver.
void InstallEwsInf(CDlg_Install* page);
void InstallFaxLegacy(CDlg_Install* page);
void AddFaxPrinter(CDlg_Install* page);
void InstallFaxByDifx(CDlg_Install* page);
// Scanner driver package and push-scan.
void InstallScannerByDifx(CDlg_Install* page);
void RegisterPushScan(CDlg_Install* page);
