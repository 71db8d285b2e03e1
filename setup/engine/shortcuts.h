// The program group, its shortcuts and the scan application's desktop
// shortcuts, and the small texts the shortcut and scanner steps share.
#pragma once

#include <windows.h>

#include <cstddef>
#include <vector>

#include "folders.h"
#include "main_manage.h"

// Creates the program group of `modelKey` in the all-users start menu and its
// shortcuts (help, uninstall, wireless tool for network-capable models, and
// the two scan programs of a multifunction package).
void CreateShortcuts(LPCWSTR modelKey, LPCWSTR programFiles, LPCWSTR uiLanguage);
// The desktop shortcut "<name> <modelKey>.lnk" to the scan application in
// `folder` (which ends in a backslash). True when it was saved.
bool CreateDesktopShotCut(LPCWSTR name, LPCWSTR folder, LPCWSTR modelKey);

// The scan application's folder name: the "appexe" text without its leading
// backslashes, up to its first backslash; empty when none follows.
void ScanAppFolderName(LPCWSTR appexe, WCHAR* out, size_t width);
// The install folder in its separated form: the Program Files folder, "\",
// then each CreateFolder Dir followed by "\". False (out empty) when it does
// not fit `width`.
bool SeparatedInstallFolder(LPCWSTR programFiles, WCHAR* out, size_t width);
// The installed uninstall program: the uninstall folder, "\" and the name on
// disk of the package's uninstall program. False when that program is not
// found in the package or the path does not fit.
bool InstalledUninstallProgram(WCHAR* out /*1024*/);

// Where the model keys of an installation come from.
enum class ModelKeySource { kNone, kNetTargets, kWifiConfigured, kUsbTargets, kSelectedModel };
// The model keys of the installation, by connection kind: the network
// targets (or, without any, the printers set up through the wireless tool),
// the USB printers to install (or, without any, the selected model alone).
std::vector<const WCHAR*> InstallModelKeys(const CDlg_MainManage& frame, ModelKeySource* source);

// One desktop shortcut of the scan application per model of the
// installation, skipping a key equal to the one used just before it.
void CreateScanDesktopShortcuts(const CDlg_MainManage& frame, LPCWSTR installFolder);

