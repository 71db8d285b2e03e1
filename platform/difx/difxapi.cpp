// The driver-package install library as the machine provides it: a module
// that tests place where the installer's configuration names it. Its entry
// points hand each call to the device tree's driver store.
#include <difxapi.h>
#include <plat/devices.h>

VXAPI DWORD WINAPI DriverPackagePreinstallW(PCWSTR infPath, DWORD flags) {
  return plat::DriverPackagePreinstall(infPath, flags);
}

VXAPI DWORD WINAPI DriverPackageInstallW(PCWSTR infPath, DWORD flags, PCINSTALLERINFO_W, BOOL* needReboot) {
  return plat::DriverPackageInstall(infPath, flags, needReboot);
}

VXAPI DWORD WINAPI DriverPackageGetPathW(PCWSTR infPath, PWSTR storePath, DWORD* chars) {
  return plat::DriverPackageGetPath(infPath, storePath, chars);
}

VXAPI DWORD WINAPI DriverPackageUninstallW(PCWSTR infPath, DWORD flags, PCINSTALLERINFO_W, BOOL* needReboot) {
  return plat::DriverPackageUninstall(infPath, flags, needReboot);
}
