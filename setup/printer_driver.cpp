// Printer driver installation.
// Placeholder bodies: the steps trace their entry until they are built.
#include "steps.h"

void PreinstallPrinterPackage(CDlg_Install*) { TraceStepEntry("PreinstallPrinterPackage"); }
void InstallPrinterByDifx(CDlg_Install*) { TraceStepEntry("InstallPrinterByDifx"); }
void InstallPrinterBySpooler(CDlg_Install*) { TraceStepEntry("InstallPrinterBySpooler"); }
void SetDeviceReinstallFlag(LPCWSTR deviceId, int reinstall) {
  TraceStepEntry("SetDeviceReinstallFlag");
  OutputDebugStringW(deviceId);
  OutputDebugStringA(reinstall ? "1" : "0");
}
