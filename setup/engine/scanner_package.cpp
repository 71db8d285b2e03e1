// The scanner driver packages of a multifunction package through the
// driver-package library, and the push-scan component's registration,
// start-up value and monitor.
#include <strsafe.h>

#include "config.h"
#include "install_page.h"
#include "paths.h"
#include "printer_steps.h"
#include "product_registry.h"
#include "scanner_steps.h"
#include "shortcuts.h"
#include "steps.h"

void InstallScannerByDifx(CDlg_Install* page) {
  TraceStepEntry("InstallScannerByDifx");
  if (!IsMultiFuncPackage()) return;
  const CDlg_MainManage& frame = *page->m_pFrame;
  WCHAR infFolder[130], shortcutFolder[512];
  if (!SeparatedInstallFolder(frame.m_ProgramFilesPath, infFolder, std::size(infFolder)) ||
      !SeparatedInstallFolder(frame.m_ProgramFilesPath, shortcutFolder, std::size(shortcutFolder)))
    return;
  {
    // Without the library neither the packages nor the shortcuts are made.
    DriverPackageLibrary library(frame, 130);
    if (!library.Loaded() || !library.preinstall || !library.install) return;
    for (const ConfigListEntry& entry : DistinctScannerInfs()) {
      WCHAR path[512];
      if (!BuildPath(path, std::size(path), {infFolder, entry.text}) || !PathFileExistsW(path)) continue;
      library.preinstall(path, DRIVER_PACKAGE_FORCE);
      Sleep(100);
      BOOL reboot = FALSE;
      library.install(path, DRIVER_PACKAGE_FORCE, nullptr, &reboot);
      TraceText(u"正在执行m_pfnInstallPrinterByDifx ====  INF:", path);
    }
  }
  CreateScanDesktopShortcuts(frame, shortcutFolder);
}

void RegisterPushScan(CDlg_Install* page) {
  TraceStepEntry("RegisterPushScan");
  const CDlg_MainManage& frame = *page->m_pFrame;
  WCHAR monitor[MAX_PATH], valueName[MAX_PATH], registration[MAX_PATH], program[1024];
  ReadPackageText("/SERTUP_INFO/CreateFolder/pushmonitor", monitor, MAX_PATH);
  ReadPackageText("/SERTUP_INFO/CreateFolder/monitorkey", valueName, MAX_PATH);
  ReadPackageText("/SERTUP_INFO/CreateFolder/apregdll", registration, MAX_PATH);
  bool programFits = BuildPath(program, std::size(program), {frame.m_ProgramFilesPath, monitor});

  WCHAR dll[MAX_PATH] = {};
  UINT n = GetSystemDirectoryW(dll, MAX_PATH);
  // A library path that does not fit is not loaded: a cut one names another file.
  if (n && n < MAX_PATH &&
      BuildPath(dll, MAX_PATH, {std::u16string(dll).c_str(), dll[n - 1] == u'\\' ? u"" : u"\\", registration})) {
    HMODULE module = LoadLibraryW(dll);
    TraceText(u"dll here", dll);
    if (module) {
      using RegisterProc = HRESULT(WINAPI*)();
      if (auto reg = reinterpret_cast<RegisterProc>(GetProcAddress(module, "DllRegisterServer"))) {
        OutputDebugStringW(u"pPushScanRegister in");
        reg();
      }
      FreeLibrary(module);
    }
  }

  if (!monitor[0] || !valueName[0] || !programFits) return;
  WCHAR quoted[1024 + 2];
  // Quoted, so that Windows does not try "C:\Program.exe" first.
  if (BuildPath(quoted, std::size(quoted), {u"\"", program, u"\""})) WriteRunValue(valueName, quoted);
  ShellExecuteW(nullptr, nullptr, program, nullptr, nullptr, SW_HIDE);
}
