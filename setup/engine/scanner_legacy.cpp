// Scanner installation on the older Windows family: the connected scanner
// is bound to its INF by Plug and Play, every scanner INF goes into the INF
// store, and each model gets a desktop shortcut of the scan application.
#include <newdev.h>
#include <setupapi.h>

#include <algorithm>
#include <string>

#include "config.h"
#include "install_page.h"
#include "paths.h"
#include "printer_steps.h"
#include "scanner_steps.h"
#include "shortcuts.h"
#include "steps.h"
#include "usb_search.h"

ConfigList DistinctScannerInfs() {
  ConfigList all, distinct;
  ReadConfigList("/SERTUP_INFO/SCINF/InfPath", "ID", all);
  std::vector<std::u16string> seen;
  for (ConfigListEntry& entry : all) {
    if (std::find(seen.begin(), seen.end(), entry.text) != seen.end()) continue;
    seen.push_back(entry.text);
    ReplaceSystembit(entry.text, std::size(entry.text));
    distinct.push_back(entry);
  }
  return distinct;
}

void InstallScannerLegacy(CDlg_Install* page) {
  TraceStepEntry("InstallScannerLegacy");
  if (!IsMultiFuncPackage()) return;
  const CDlg_MainManage& frame = *page->m_pFrame;
  std::vector<PrinterRecord> found;
  SearchUSBPrint(found, FALSE);
  WCHAR installFolder[1024];
  if (!SeparatedInstallFolder(frame.m_ProgramFilesPath, installFolder, std::size(installFolder))) return;

  WCHAR inf[1024], hardwareId[1024], path[1024];
  ReadPackageKeyed("/SERTUP_INFO/SCINF/InfPath", frame.m_ModelKey, inf, std::size(inf));
  ReadPackageKeyed("/SERTUP_INFO/ScannerHID/ScannerInfo", frame.m_ModelKey, hardwareId, std::size(hardwareId));
  if (!found.empty() && inf[0] && BuildPath(path, std::size(path), {installFolder, inf})) {
    BOOL reboot = FALSE;
    UpdateDriverForPlugAndPlayDevicesW(nullptr, hardwareId, path, INSTALLFLAG_FORCE, &reboot);
  }

  for (const ConfigListEntry& entry : DistinctScannerInfs()) {
    if (!BuildPath(path, std::size(path), {installFolder, entry.text})) continue;
    OutputDebugStringW(path);
    WCHAR stored[1024] = {};
    DWORD required = 0;
    PWSTR part = nullptr;
    if (SetupCopyOEMInfW(path, nullptr, SPOST_PATH, SP_COPY_NEWER, stored, static_cast<DWORD>(std::size(stored)),
                         &required, &part))
      OutputDebugStringW(stored);
    // The store finishes its own work on the INF before the next one.
    Sleep(500);
  }
  CreateScanDesktopShortcuts(frame, installFolder);
}
