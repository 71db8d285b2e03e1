// Printer driver installation: the spooler route, the driver-store route and
// the driver-package route, and the devices' reinstall flag.
#include <newdev.h>
#include <setupapi.h>
#include <strsafe.h>
#include <winspool_setup.h>

#include <string>
#include <vector>

#include "address_check.h"
#include "build_constants.h"
#include "paths.h"
#include "printer_steps.h"
#include "staging.h"
#include "steps.h"
#include "sysutil.h"
#include "tcp_ports.h"

namespace {

constexpr DWORD kForce = DRIVER_PACKAGE_FORCE;

// Creates a printer from `info`; the handle is closed at once. False when
// the spooler made none.
bool AddAndClosePrinter(PRINTER_INFO_2W& info) {
  HANDLE printer = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
  if (!printer) return false;
  // Closing releases only the handle; the printer stays in the spooler.
  ClosePrinter(printer);
  return true;
}

// The port a network target's printer prints on: made here for it. False
// (traced) when none could be made.
bool MakeTargetPort(const NetInstallTarget& target, LPCWSTR netType, WCHAR* port /*kPortNameWidth*/) {
  // Type "1" prints on the target's own portName, which must also fit kPortNameWidth. The other
  // types pass `port` on to AddTcpPort or RecreateTcpPort.
  if (wcscmp(netType, u"1") == 0) {
    if (!ReplaceStandardTcpPort(target.portName, target.address)) return false;
    return SUCCEEDED(StringCchCopyW(port, kPortNameWidth, target.portName));
  }
  WCHAR monitor[1024], dll[1024];
  ReadPackageText("/SERTUP_INFO/PONEMENT/tcpmonitor", monitor, std::size(monitor));
  ReadPackageKeyed("/SERTUP_INFO/DLL_NORMAL/source_dll", u"Tcp", dll, std::size(dll));
  // The port monitor route needs both its name and its DLL; with either one empty the port comes
  // from RecreateTcpPort.
  if (monitor[0] && dll[0]) return AddTcpPort(target.address, monitor, dll, port);
  return RecreateTcpPort(target.address, port);
}

}  // namespace

// The length is tested first, and wcsnlen stays inside the array even when the address fills it
// without a terminator.
bool IsNetworkTargetAddress(const NetInstallTarget& target) {
  // The address goes into the port's name ("IPP_<address>_n"), where a comma
  // would list other ports and a backslash name another registry key.
  return wcsnlen(target.address, std::size(target.address)) <= kMaxPortAddress &&
         IsPrinterAddressText(target.address);
}

// Checks the address before any port is touched, then leaves the choice of port to MakeTargetPort.
// On false the caller must not use `port` and goes on with its next target.
bool MakeNetworkTargetPort(const NetInstallTarget& target, LPCWSTR netType, WCHAR* port) {
  if (!IsNetworkTargetAddress(target)) {
    TraceText(u"Printer address is no address or host name, target skipped: ", target.printerName);
    return false;
  }
  if (MakeTargetPort(target, netType, port)) return true;
  TraceText(u"No port for the printer, not installed: ", target.printerName);
  return false;
}

// Gathers the driver's file paths and names, registers the language monitor, then branches on the
// connection kind: a network install makes a driver, port and printer for each target, a USB
// install makes one printer and updates the plugged-in device. The INF copy at the end runs for
// either kind.
void InstallPrinterBySpooler(CDlg_Install* page) {
  TraceStepEntry("InstallPrinterBySpooler");
  CDlg_MainManage& frame = *page->m_pFrame;
  WCHAR driverDir[MAX_PATH];
  DriverDirectory(driverDir);

  WCHAR drv[1024], data[1024], ui[1024];
  ReadPackageKeyed("/SERTUP_INFO/DLL_NORMAL/source_dll", u"DRV", drv, std::size(drv));
  ReadPackageKeyed("/SERTUP_INFO/DLL_NORMAL/source_dll", u"DATA", data, std::size(data));
  ReadPackageKeyed("/SERTUP_INFO/DLL_NORMAL/source_dll", u"UI", ui, std::size(ui));
  WCHAR driverPath[MAX_PATH], dataPath[MAX_PATH], configPath[MAX_PATH];
  // The chain stops at the first path that does not fit and leaves the later buffers unwritten, so
  // pathsFit must be true before the spooler is given any of the three.
  bool pathsFit = BuildPath(driverPath, MAX_PATH, {driverDir, u"\\", drv}) &&
                  BuildPath(dataPath, MAX_PATH, {driverDir, u"\\", data}) &&
                  BuildPath(configPath, MAX_PATH, {driverDir, u"\\", ui});

  WCHAR infName[1024], infPath[1024];
  ReadPackageKeyed("/SERTUP_INFO/INF/Infinpackage", u"PRINTER", infName, std::size(infName));
  // The result is not needed here: a missing or overlong name leaves infPath empty, and the steps
  // below test its first character.
  StagedFilePath(frame, infName, infPath, std::size(infPath));

  WCHAR lmDll[1024], lmName[1024];
  ReadPackageKeyed("/SERTUP_INFO/DLL_NORMAL/source_dll", u"LM", lmDll, std::size(lmDll));
  ReadPackageText("/SERTUP_INFO/PONEMENT/lmmonitor", lmName, std::size(lmName));
  // The driver record below names this monitor, so it is registered before any driver is.
  if (lmDll[0] && lmName[0]) {
    MONITOR_INFO_2W monitor{lmName, const_cast<LPWSTR>(kSpoolerEnvironment), lmDll};
    AddMonitorW(nullptr, 2, reinterpret_cast<LPBYTE>(&monitor));  // one already there is normal
  }

  WCHAR driverName[200] = {};
  ReadPackageKeyed("/SERTUP_INFO/PriName/PriModel", frame.m_ModelKey, driverName, std::size(driverName));
  ConfigList hardwareIds;
  ReadConfigAttrList("/SERTUP_INFO/Hardware/Hardware_Info", frame.m_ModelKey, hardwareIds);
  WCHAR depText[1024];
  ReadPackageText("/SERTUP_INFO/PONEMENT/depfiles", depText, std::size(depText));
  std::vector<WCHAR> dependents = DependentFileList(depText, 1024);
  // An empty list means either no dependent files or a list that was refused, and depText tells
  // them apart: "a.dll#b.dll" gives a list starting with "a", while a text of 1023 characters
  // leaves no room for two terminators and comes back empty.
  bool listFits = !depText[0] || dependents[0];
  if (!pathsFit || !listFits) TraceText(u"Driver file paths do not fit; driver not registered: ", driverDir);

  WCHAR raw[] = u"RAW";
  // The record holds pointers only, so the path buffers, lmName and the dependents vector must
  // stay alive and unresized until the last AddPrinterDriverW call.
  DRIVER_INFO_3W driver = DriverRecord(driverName, driverPath, dataPath, configPath, dependents.data(), lmName);
  ReportProgress(page, 40);

  if (frame.ConnectionKind == kConnectionNetwork) {
    WCHAR netType[1024], processor[1024], pro[1024];
    ReadPackageText("/SERTUP_INFO/NETPLATFORM/Nettype", netType, std::size(netType));
    ReadPackageText("/SERTUP_INFO/PONEMENT/processor", processor, std::size(processor));
    ReadPackageKeyed("/SERTUP_INFO/DLL_NORMAL/source_dll", u"Pro", pro, std::size(pro));
    CopyNormalDlls();
    // The spooler looks for this DLL by file name in its print processor directory, so it has to
    // be there before the call.
    if (pro[0] && processor[0])
      AddPrintProcessorW(nullptr, const_cast<LPWSTR>(kSpoolerEnvironment), pro, processor);
    bool legacy = !IsModernOs();
    for (const NetInstallTarget& target : frame.m_NetInstallTargets) {
      WCHAR targetDriver[200] = {};
      ReadPackageKeyed("/SERTUP_INFO/PriName/PriModel", target.modelKey, targetDriver, std::size(targetDriver));
      // One record serves all the targets: only the name changes from one to the next, while the
      // driver files stay the same.
      driver.pName = targetDriver;
      // The driver has to be installed before AddPrinterW names it. Modern systems take it from
      // the driver store; older ones register the record, and only when all its paths and its file
      // list fit.
      if (!legacy)
        InstallPrinterFromStore(page, targetDriver);
      else if (pathsFit && listFits)
        AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&driver));
      // A target left without its printer is named to the user, whose
      // finished page then does not name it.
      std::u16string name(target.printerName, wcsnlen(target.printerName, std::size(target.printerName)));
      WCHAR port[kPortNameWidth] = {};
      // A failed port costs only this target its printer; the loop goes on with the others.
      if (!MakeNetworkTargetPort(target, netType, port)) {
        ShowMissingBox(page, name.c_str());
        continue;
      }
      PRINTER_INFO_2W printer{};
      printer.pPrinterName = name.data();
      printer.pPortName = port;
      printer.pDriverName = targetDriver;
      printer.pPrintProcessor = processor;
      printer.pDatatype = raw;
      if (!AddAndClosePrinter(printer)) {
        TraceText(u"The spooler made no printer: ", name.c_str());
        ShowMissingBox(page, name.c_str());
      }
    }
  }

  // The printer is made on its port first, and only then is the driver of the attached device
  // updated.
  if (frame.ConnectionKind == kConnectionUsb && frame.m_bUsbPrinterFound) {
    // Any name without the exact prefix "USB" is replaced in the frame itself, so later readers of
    // the field see it too: "LPT1:" becomes "USB001", "USB003" stays.
    if (wcsncmp(frame.m_UsbPortName, u"USB", 3) != 0) StringCchCopyW(frame.m_UsbPortName, 260, u"USB001");
    WCHAR port[260], winprint[] = u"WinPrint";
    StringCchCopyW(port, std::size(port), frame.m_UsbPortName);
    PRINTER_INFO_2W printer{};
    printer.pPrinterName = driverName;
    printer.pPortName = port;
    printer.pDriverName = driverName;
    printer.pPrintProcessor = winprint;
    printer.pDatatype = raw;
    // A null handle does not end the step: the device's driver is still updated, and the handle is
    // tested before it is closed.
    HANDLE handle = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&printer));
    ReportProgress(page, 50);
    // The IDs are tried in list order until one update succeeds. A call fails when no present
    // device has that ID, so a failure just means trying the next one.
    for (const ConfigListEntry& id : hardwareIds) {
      BOOL reboot = FALSE;
      if (infPath[0] && UpdateDriverForPlugAndPlayDevicesW(nullptr, id.text, infPath, INSTALLFLAG_FORCE, &reboot))
        break;
    }
    if (handle) ClosePrinter(handle);
  }

  if (infPath[0]) CopyInfToStore(infPath, 256);
}

// Looks up each package INF's copy in the driver store and has the spooler install `driverName`
// from there. The packages must already be in the store, as PreinstallPrinterPackage puts them; an
// INF without a store copy is skipped.
void InstallPrinterFromStore(CDlg_Install* page, LPCWSTR driverName) {
  const CDlg_MainManage& frame = *page->m_pFrame;
  ConfigList infs;
  ReadConfigList("/SERTUP_INFO/INF/Infinpackage", "ID", infs);
  DriverPackageLibrary library(frame, 512);
  if (!library.Loaded() || !library.getPath) return;
  for (const ConfigListEntry& inf : infs) {
    WCHAR name[1024];
    StringCchCopyW(name, std::size(name), inf.text);
    ReplaceSystembit(name, std::size(name));
    if (wcsstr(name, u"EWS")) {
      TraceText(u"Got the EWS inf in unintall", name);
      continue;
    }
    WCHAR infPath[512];
    if (!StagedFilePath(frame, name, infPath, std::size(infPath)) || !PathFileExistsW(infPath)) continue;
    DWORD chars = 0;
    // The first call, without a buffer, only reports the length needed; zero means there is no
    // store path to use. For a length of 60 the buffer gets 61 characters, all zero, so the text
    // stays terminated.
    library.getPath(infPath, nullptr, &chars);
    if (!chars) continue;
    std::vector<WCHAR> storePath(chars + 1, 0);
    if (library.getPath(infPath, storePath.data(), &chars) != 0) {
      OutputDebugStringW(u"DriverPackageGetPath step 2 fail !!!");
      continue;
    }
    TraceText(u"DriverStoreInfPath's inf path!!", storePath.data());
    using InstallFromPackage = HRESULT(WINAPI*)(LPCWSTR, LPCWSTR, LPCWSTR, LPCWSTR, DWORD);
    // GetModuleHandleW adds no reference, so nothing is freed here. The function is looked up at
    // run time because older Windows versions do not export it.
    HMODULE spooler = GetModuleHandleW(u"Winspool.drv");
    auto installFromPackage =
        spooler ? reinterpret_cast<InstallFromPackage>(GetProcAddress(spooler, "InstallPrinterDriverFromPackageW"))
                : nullptr;
    if (!installFromPackage) continue;
    // The result is only traced: the loop neither stops at a success nor at a failure, so each
    // remaining INF is tried as well.
    HRESULT result = installFromPackage(nullptr, storePath.data(), driverName, nullptr, 0);
    WCHAR text[260];
    StringCchPrintfW(text, std::size(text), u"intall printer return is %d", static_cast<int>(result));
    OutputDebugStringW(text);
  }
}

void PreinstallPrinterPackage(CDlg_Install* page) {
  TraceStepEntry("PreinstallPrinterPackage");
  const CDlg_MainManage& frame = *page->m_pFrame;
  ConfigList infs;
  ReadConfigList("/SERTUP_INFO/INF/Infinpackage", "ID", infs);
  // A width of 130 allows a library path of 129 characters; a longer one leaves the library
  // unloaded and the step does nothing.
  DriverPackageLibrary library(frame, 130);
  if (!library.Loaded() || !library.preinstall) return;
  for (const ConfigListEntry& inf : infs) {
    WCHAR infPath[512];
    if (!StagedFilePath(frame, inf.text, infPath, std::size(infPath))) continue;
    TraceText(u" printer inf..", infPath);
    library.preinstall(infPath, kForce);
  }
}

// Puts each package INF into the driver store and then installs it on the matching devices. Both
// entry points must be present, or no INF is handled at all.
void InstallPrinterByDifx(CDlg_Install* page) {
  TraceStepEntry("InstallPrinterByDifx");
  const CDlg_MainManage& frame = *page->m_pFrame;
  ConfigList infs;
  ReadConfigList("/SERTUP_INFO/INF/Infinpackage", "ID", infs);
  DriverPackageLibrary library(frame, 130);
  if (!library.Loaded() || !library.preinstall || !library.install) return;
  // This copy of the entry point is valid only while `library` is loaded, so an exit added below
  // must clear the field too.
  page->m_pfnInstallPrinterByDifx = library.install;
  for (const ConfigListEntry& inf : infs) {
    WCHAR infPath[512];
    if (!StagedFilePath(frame, inf.text, infPath, std::size(infPath))) continue;
    TraceText(u"printer inf..", infPath);
    library.preinstall(infPath, kForce);
    Sleep(300);
    BOOL reboot = FALSE;
    DWORD result = page->m_pfnInstallPrinterByDifx(infPath, kForce, nullptr, &reboot);
    TraceText(u"正在执行 m_pfnInstallPrinterByDifx ====  INF:", infPath);
    Sleep(300);
    // DriverPackageInstall returns this when the package is in the store but no matching device is
    // configured. The chosen model's device entry is then marked through SetDeviceReinstallFlag.
    if (result == ERROR_NO_SUCH_DEVINST) {
      WCHAR device[1024] = {};
      ReadPackageKeyed("/SERTUP_INFO/DEVICEFLAG/Flag", frame.m_ModelKey, device, std::size(device));
      SetDeviceReinstallFlag(device, 1);
    }
  }
  // The library is released with `library`: its entry point goes with it.
  page->m_pfnInstallPrinterByDifx = nullptr;
}

