// The new-device library ("newdev.dll"): driver updates and device removal.
#pragma once

#include <setupapi.h>

#define INSTALLFLAG_FORCE 0x00000001u
#define INSTALLFLAG_READONLY 0x00000002u
#define INSTALLFLAG_NONINTERACTIVE 0x00000004u

VX_BEGIN_C
// Installs the INF's driver on every plugged device with the hardware id.
// ERROR_FILE_NOT_FOUND without the INF, ERROR_NO_SUCH_DEVINST when no plugged
// device has the id, ERROR_IN_WOW64 from a 32-bit program on a 64-bit machine.
VX_EXPORT BOOL WINAPI UpdateDriverForPlugAndPlayDevicesW(HWND hwndParent, LPCWSTR HardwareId, LPCWSTR FullInfPath,
                                                         DWORD InstallFlags, PBOOL bRebootRequired);
// Removes the device node and its plugged children.
VX_EXPORT BOOL WINAPI DiUninstallDevice(HWND hwndParent, HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData,
                                        DWORD Flags, PBOOL NeedReboot);
VX_END_C

#define UpdateDriverForPlugAndPlayDevices UpdateDriverForPlugAndPlayDevicesW
