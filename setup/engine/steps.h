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
// Sets (nonzero) or clears the reinstall flag of every device under the
// device path; false when the device list or a device's flags could not be
// read or written. The other devices are still updated, unless
// `stopAtFailure` ends the walk at the first device that fails.
bool SetDeviceReinstallFlag(LPCWSTR devicePath, int reinstall, bool stopAtFailure = false);
// The driver of `driverName` from the driver store, for each package INF.
void InstallPrinterFromStore(CDlg_Install* page, LPCWSTR driverName);
// Makes the port of a network target (the target's own standard TCP/IP port
// for network search type "1", else one of the package's monitor or a
// standard "IPP_" port). False, traced, when the target gets no port.
bool MakeNetworkTargetPort(const NetInstallTarget& target, LPCWSTR netType, WCHAR* port /*256*/);
// True when a network target's address can become its port's: a printer
// address text (IsPrinterAddressText) that ends within its field. The port
// of any other target is not made.
bool IsNetworkTargetAddress(const NetInstallTarget& target);
// Tells the user that `what` (a package file, a printer) is not there:
// `what` followed by UI text 201, titled with the product headline, owned
// by the page; the install thread goes on when it is confirmed.
void ShowMissingBox(CDlg_Install* page, LPCWSTR what);
// Fax printers and the web-server interface driver.
void InstallEwsInf(CDlg_Install* page);
int InstallFaxLegacy(CDlg_Install* page);
void AddFaxPrinter(CDlg_Install* page);
void InstallFaxByDifx(CDlg_Install* page);
// Scanner driver package and push-scan.
void InstallScannerByDifx(CDlg_Install* page);
void RegisterPushScan(CDlg_Install* page);
// The fax printer's name for a target printer name; false when it does not fit.
bool FaxPrinterName(LPCWSTR faxDriver, LPCWSTR printerName, WCHAR* out, size_t width);
