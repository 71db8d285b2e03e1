// The removal steps that the removal thread and the frame call: the full
// removal's steps in their order, and the device and folder removals.
// Each returns 0 when done, 2 or 3 when it found nothing to work on; the
// callers ignore the result.
#pragma once

#include <windows.h>

class CDlg_UinstallDoing;

// The first and largest step of the full removal; posts progress 20, 30,
// 40, 50, 60 and 75 to the page at its milestones.
int RemovePrintersAndDrivers(CDlg_UinstallDoing* page);
void CleanRegistryAndDevices(CDlg_UinstallDoing* page);
void DeleteUiDataFile();
void DeleteFaxDataFile();
void FlagModelDevicesForReinstall(CDlg_UinstallDoing* page);

// Removes the USB printing device nodes whose ID begins with the text of
// the DEVICEFLAG/Flag element keyed by `modelKey` (every node of the
// package for an empty key).
int DeleteDevices(LPCWSTR modelKey);
// Removes a folder with everything in it; files in use stay.
int DeleteFolderTree(LPCWSTR folder);
// Removes the emptied folders above `folder`.
int RemoveEmptyFolders(LPCWSTR folder);
