// The new-device library ("newdev.dll"): a driver update for the plugged
// devices of a hardware id, and the removal of a device with its children.
#include "devices_internal.h"

#include <newdev.h>
#include <plat/failcall.h>
#include <plat/machine.h>

using namespace plat;
using namespace plat::dev;

extern "C" {

BOOL WINAPI UpdateDriverForPlugAndPlayDevicesW(HWND, LPCWSTR hardwareId, LPCWSTR infPath, DWORD, PBOOL reboot) {
  if (Failing("UpdateDriverForPlugAndPlayDevicesW")) return FALSE;
  if (reboot) *reboot = FALSE;
  // A 32-bit program on a 64-bit machine cannot install drivers.
  if (InWow64()) return Fail(ERROR_IN_WOW64);
  if (!hardwareId || !*hardwareId || !infPath || !*infPath) return Fail(ERROR_INVALID_PARAMETER);
  DWORD attrs = GetFileAttributesW(infPath);
  if (attrs == INVALID_FILE_ATTRIBUTES || (attrs & FILE_ATTRIBUTE_DIRECTORY)) return Fail(ERROR_FILE_NOT_FOUND);
  if (DevicesMatching(hardwareId).empty()) return Fail(ERROR_NO_SUCH_DEVINST);
  unsigned installed = 0;
  WithDevices([&](DeviceState& s) { installed = InstallInfOnDevicesLocked(s, infPath, hardwareId); });
  // The INF has no driver for that id.
  if (!installed) return Fail(ERROR_NO_COMPAT_DRIVERS);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL WINAPI DiUninstallDevice(HWND, HDEVINFO set, PSP_DEVINFO_DATA device, DWORD flags, PBOOL reboot) {
  if (Failing("DiUninstallDevice")) return FALSE;
  if (reboot) *reboot = FALSE;
  if (flags) return Fail(ERROR_INVALID_FLAGS);
  return RemoveDeviceWithChildren(set, device);
}

}  // extern "C"
