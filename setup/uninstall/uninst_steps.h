// The removal steps that the removal thread and the frame call: the full
// removal's steps in their order, and the device, registry and folder
// removals they are made of. Each returns 0 when done, 2 or 3 when it found
// nothing to work on; the callers ignore the result. An empty configuration
// value, model name or model key never selects anything.
#pragma once

#include <windows.h>

#include <winspool.h>

#include <functional>
#include <string>

class CDlg_UinstallDoing;

// ---- The full removal's steps, in the order the removal thread runs them ----
// The first and largest step; posts progress 20, 30, 40, 50, 60 and 75.
int RemovePrintersAndDrivers(CDlg_UinstallDoing* page);
void CleanRegistryAndDevices(CDlg_UinstallDoing* page);
int DeleteUiDataFile();
int DeleteFaxDataFile();
void FlagModelDevicesForReinstall(CDlg_UinstallDoing* page);

// ---- Driver packages of the driver store (through the configured library) ----
void UninstallPrinterPackage(CDlg_UinstallDoing* page);
void UninstallFaxPackage(CDlg_UinstallDoing* page);
void UninstallScannerPackage(CDlg_UinstallDoing* page);
void DeleteProgramFiles();

// ---- Installed files and components ----
// Deletes the package's drivers and monitors while the spooler runs, then
// stops it, deletes the copy-list files, and starts it again (always, when
// it stopped it). Every wait is bounded on the machine clock.
void RemoveInstalledFiles();
void DeleteCopiedFiles();
void DeleteTwainFiles();

// ---- Driver store copies and device nodes ----
// Uninstalls each "oem*.inf" whose manufacturer section gives `key` the value
// `expected` exactly; nothing for an empty key or value. 3 when there is
// no "oem*.inf" (or nothing to look for), else 0.
int RemoveOemInfPackages(LPCWSTR key, LPCWSTR expected);
// Uninstalls each "oem*.inf" whose bytes are those of the package's staged
// INF `stagedInf`, the copy the setup library published of it. 3 when the
// staged INF cannot be read or there is no "oem*.inf", else 0.
int RemoveOemInfCopiesOf(LPCWSTR stagedInf);
// Sets the reinstall flag on every node of the enumerator; false for an empty one.
bool MarkDevicesForReinstall(LPCWSTR enumerator);
void UninstallMatchingDevices();
int DeleteScannerDevices(LPCWSTR name);
// Removes the USB printing device nodes whose ID begins with the text of
// the DEVICEFLAG/Flag element keyed by `modelKey` (every node of the
// package for an empty key).
int DeleteDevices(LPCWSTR modelKey);

// ---- Registry ----
// Visits the spooler's drivers of the current environment (level 2) until `visit`
// returns true; false when they cannot be listed.
bool ForEachPrinterDriver(const std::function<bool(const DRIVER_INFO_2W&)>& visit);
int DeleteDriverRegistryKeys(CDlg_UinstallDoing* page);
int DeletePrinterRegistryKeys(CDlg_UinstallDoing* page);
int DeleteProductKey();
int DeleteMonitorRunValue();
bool DeleteStartupRunValue();
int DeleteProductSubkeys(LPCWSTR modelName);
int RemoveStartMenuGroup(CDlg_UinstallDoing* page, LPCWSTR modelKey);
int DeleteProductKeyIfUnused(LPCWSTR modelName);
void RemoveEmptyProductFolders(CDlg_UinstallDoing* page);
int RemovePrinterClassKeys();
// Deletes every key below `path` (under HKEY_LOCAL_MACHINE), depth first;
// the key itself stays. Ends after a pass that deletes nothing.
void DeleteRegistryTree(HKEY root, LPCWSTR path);
void RemoveScannerMenuKeys(LPCWSTR classKeyPath, LPCWSTR modelKey);
bool DeleteKeyWithSubkeys(HKEY root, const std::u16string& path);
int DeleteWow64ProductKeys(LPCWSTR prefix);
int DeleteUpdateToolKey(LPCWSTR modelKey);

// ---- Folders ----
int RemovePerUserData();
// Removes a folder with everything in it; files in use stay. A junction (at
// the top or below) is removed as a link, never entered.
int DeleteFolderTree(LPCWSTR folder);
// Removes `folder` and then each parent while it is empty, stopping before
// `base`; nothing when `folder` is not strictly below `base`.
int RemoveEmptyFolders(LPCWSTR folder, LPCWSTR base);
// The package folder (the install folder texts) below `base`: its tree, then
// its emptied parents down to `base`. False when there is no usable folder text.
bool RemovePackageFolderBelow(const std::u16string& base);
