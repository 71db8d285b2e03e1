// Fax printers and the web-server interface driver.
#include <newdev.h>
#include <setupapi.h>
#include <strsafe.h>

#include <string>
#include <vector>

#include "build_constants.h"
#include "paths.h"
#include "printer_steps.h"
#include "steps.h"
#include "tcp_ports.h"
#include "usb_search.h"

// Installs the package's fax and web-interface drivers on the machine and creates fax printers for
// the network targets. File names, hardware IDs and model names come from the package
// configuration, and a step that lacks a value it needs ends early without a message to the user.
// There are two ways to a driver: handing an INF to Windows for attached devices and the INF
// store, or registering driver files with the spooler and adding a printer on top of them. The
// steps share no state of their own; they read the frame's connection, USB and target fields and
// leave them unchanged.
void InstallEwsInf(CDlg_Install* page) {
  TraceStepEntry("InstallEwsInf");
  const CDlg_MainManage& frame = *page->m_pFrame;
  WCHAR hardwareId[260], infName[260], infPath[260];
  ReadPackageKeyed("/SERTUP_INFO/EWSHID/EWSHIDINFO", frame.m_ModelKey, hardwareId, std::size(hardwareId));
  ReadPackageKeyed("/SERTUP_INFO/INF/Infinpackage", u"EWS", infName, std::size(infName));
  if (!hardwareId[0] || !infName[0]) return;
  if (!StagedFilePath(frame, infName, infPath, std::size(infPath))) return;
  // Only an attached printer gets its driver updated now; the store copy below is made in both
  // cases, even when this update fails.
  if (frame.m_bUsbPrinterFound) {
    BOOL reboot = FALSE;
    UpdateDriverForPlugAndPlayDevicesW(nullptr, hardwareId, infPath, INSTALLFLAG_FORCE, &reboot);
  }
  CopyInfToStore(infPath, 1024);
}

// Returns 0 when the package lacks a fax driver file, the fax INF or the dependent file list, and
// 1 once the INF has been handed to the store. The 1 does not tell whether a device took the
// driver: a model without a fax name skips the device update and still gives 1.
int InstallFaxLegacy(CDlg_Install* page) {
  TraceStepEntry("InstallFaxLegacy");
  const CDlg_MainManage& frame = *page->m_pFrame;
  OutputDebugStringW(u"FAX Start ============");
  WCHAR faxName[1024], faxDr[1024], faxUi[1024];
  ReadPackageKeyed("/SERTUP_INFO/FaxName/FaxModel", frame.m_ModelKey, faxName, std::size(faxName));
  ReadPackageKeyed("/SERTUP_INFO/DLL_NORMAL/source_dll", u"FaxDR", faxDr, std::size(faxDr));
  ReadPackageKeyed("/SERTUP_INFO/DLL_NORMAL/source_dll", u"FaxUI", faxUi, std::size(faxUi));
  if (!faxDr[0] || !faxUi[0]) return 0;
  WCHAR infName[1024], hardwareId[1024], infPath[1024];
  ReadPackageKeyed("/SERTUP_INFO/INF/Infinpackage", u"FAX", infName, std::size(infName));
  ReadPackageKeyed("/SERTUP_INFO/FaxHID/FaxInfo", frame.m_ModelKey, hardwareId, std::size(hardwareId));
  if (!infName[0] || !StagedFilePath(frame, infName, infPath, std::size(infPath))) return 0;
  WCHAR dependents[1024];
  ReadPackageText("/SERTUP_INFO/PONEMENT/faxdepfile", dependents, std::size(dependents));
  // The list serves only as a sign that the package carries a complete fax driver; its text is not
  // used further here.
  if (!dependents[0]) return 0;
  OutputDebugStringW(u"FAX intsalling============");
  if (faxName[0] && frame.m_bUsbPrinterFound) {
    OutputDebugStringW(u"This is Fax model");
    std::vector<PrinterRecord> found;
    SearchUSBPrint(found, FALSE);
    // The search result matters only as proof that a USB printer is there at this moment; its
    // records are not read.
    if (!found.empty() && hardwareId[0]) {
      BOOL reboot = FALSE;
      UpdateDriverForPlugAndPlayDevicesW(nullptr, hardwareId, infPath, INSTALLFLAG_FORCE, &reboot);
    }
  }
  CopyInfToStore(infPath, 256);
  OutputDebugStringW(u"FAX  over============");
  return 1;
}

void InstallFaxByDifx(CDlg_Install* page) {
  TraceStepEntry("InstallFaxByDifx");
  const CDlg_MainManage& frame = *page->m_pFrame;
  WCHAR infName[1024], infPath[130];
  ReadPackageKeyed("/SERTUP_INFO/INF/Infinpackage", u"FAX", infName, std::size(infName));
  if (!infName[0] || !StagedFilePath(frame, infName, infPath, std::size(infPath))) return;
  DriverPackageLibrary library(frame, 130);
  if (!library.Loaded() || !library.preinstall || !library.install) return;
  library.preinstall(infPath, DRIVER_PACKAGE_FORCE);
  Sleep(300);
  BOOL reboot = FALSE;
  // Only "no such device" goes on from here: the package had no device to be installed on, so the
  // fax devices are flagged to get their driver when next enumerated. Success and other errors
  // both end the step.
  if (library.install(infPath, DRIVER_PACKAGE_FORCE, nullptr, &reboot) != ERROR_NO_SUCH_DEVINST) return;
  ConfigList faxModels;
  ReadConfigList("/SERTUP_INFO/FaxName/FaxModel", "ID", faxModels);
  for (const ConfigListEntry& model : faxModels) {
    WCHAR device[1024] = {}, faxDevice[1024];
    // The flag text is looked up by the model's ID, for all fax models of the package and not just
    // the chosen one; a text "ABC" gives the device path "ABC_Fax".
    ReadPackageKeyed("/SERTUP_INFO/DEVICEFLAG/Flag", model.value, device, std::size(device));
    if (SUCCEEDED(StringCchPrintfW(faxDevice, std::size(faxDevice), u"%s_Fax", device)))
      SetDeviceReinstallFlag(faxDevice, 1);
  }
}

// The fax printer's name: the fax driver name and the last five characters
// of the target's printer name (the blank and its number), or the whole name
// when it is shorter. False when it does not fit.
bool FaxPrinterName(LPCWSTR faxDriver, LPCWSTR printerName, WCHAR* out, size_t width) {
  // With "Model X 0012" (12 characters) the tail starts at index 7 and is " 0012", so the driver
  // "Model Fax" gives "Model Fax 0012".
  size_t length = wcslen(printerName);
  LPCWSTR tail = length >= 5 ? printerName + length - 5 : printerName;
  return BuildPath(out, width, {faxDriver, tail});
}

void AddFaxPrinter(CDlg_Install* page) {
  TraceStepEntry("AddFaxPrinter");
  const CDlg_MainManage& frame = *page->m_pFrame;
  WCHAR driverDir[MAX_PATH];
  DriverDirectory(driverDir);
  WCHAR depText[1024], faxDr[1024], faxUi[1024], infName[1024], infPath[1024] = {};
  ReadPackageText("/SERTUP_INFO/PONEMENT/faxdepfile", depText, std::size(depText));
  ReadPackageKeyed("/SERTUP_INFO/DLL_NORMAL/source_dll", u"FaxDR", faxDr, std::size(faxDr));
  ReadPackageKeyed("/SERTUP_INFO/DLL_NORMAL/source_dll", u"FaxUI", faxUi, std::size(faxUi));
  ReadPackageKeyed("/SERTUP_INFO/INF/Infinpackage", u"FAX", infName, std::size(infName));
  // Without a fax INF the path stays empty, which skips the store copy at the end but not the
  // printers.
  if (infName[0]) StagedFilePath(frame, infName, infPath, std::size(infPath));
  if (!depText[0] || !faxDr[0] || !faxUi[0]) return;

  WCHAR driverPath[512], dataPath[512];
  // Turns the "#"-separated text into a list closed by two nulls. The driver record points into
  // this vector, so it must live until the last AddPrinterDriverW call.
  std::vector<WCHAR> dependents = DependentFileList(depText, 1024);
  if (!BuildPath(driverPath, std::size(driverPath), {driverDir, u"\\", faxDr}) ||
      !BuildPath(dataPath, std::size(dataPath), {driverDir, u"\\", faxUi}) || !dependents[0]) {
    TraceText(u"Fax driver file paths do not fit; no fax printer: ", driverDir);
    return;
  }
  WCHAR faxName[1024] = {}, empty[] = u"", raw[] = u"RAW";
  // The name is still empty here: the record points at faxName, and the loop refills that buffer
  // for each target before the record is used.
  DRIVER_INFO_3W driver = DriverRecord(faxName, driverPath, dataPath, dataPath, dependents.data(), empty);

  for (const NetInstallTarget& target : frame.m_NetInstallTargets) {
    ReadPackageKeyed("/SERTUP_INFO/FaxName/FaxModel", target.modelKey, faxName, std::size(faxName));
    if (!faxName[0]) continue;
    Sleep(300);
    // The result goes only to the trace, and the loop continues; AddPrinterW below finds the
    // driver by this same name.
    AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&driver));
    WCHAR text[260];
    StringCchPrintfW(text, std::size(text), u"=== AddPrinterDriver error : %d  ===", static_cast<int>(GetLastError()));
    OutputDebugStringW(text);
    WCHAR printerName[1024];
    if (!FaxPrinterName(faxName, target.printerName, printerName, std::size(printerName))) continue;
    // The fax printer always has a port of its own, whatever the search type.
    WCHAR port[kPortNameWidth] = {};
    // A target whose port cannot be made is skipped, though its driver has already been handed to
    // the spooler.
    if (!MakeNetworkTargetPort(target, u"", port)) continue;
    WCHAR processor[1024];
    ReadPackageText("/SERTUP_INFO/PONEMENT/processor", processor, std::size(processor));
    Sleep(200);
    PRINTER_INFO_2W printer{};
    printer.pPrinterName = printerName;
    printer.pPortName = port;
    printer.pDriverName = faxName;
    printer.pPrintProcessor = processor;
    printer.pDatatype = raw;
    HANDLE handle = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&printer));
    StringCchPrintfW(text, std::size(text), u"=== AddPrinter error : %d  ===", static_cast<int>(GetLastError()));
    OutputDebugStringW(text);
    // AddPrinterW returns an open handle to the new printer; closing it leaves the printer
    // installed.
    if (handle) ClosePrinter(handle);
  }
  if (infPath[0] && frame.ConnectionKind == kConnectionNetwork) {
    Sleep(200);
    CopyInfToStore(infPath, 256);
  }
}
