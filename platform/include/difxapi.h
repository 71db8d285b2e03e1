// The driver-package install library that the installer loads at run time.
#pragma once

#include <windows.h>

// Each flag is a separate bit, so a call combines them with OR in its Flags argument: REPAIR with
// SILENT is 0x3.
#define DRIVER_PACKAGE_REPAIR 0x00000001u
#define DRIVER_PACKAGE_SILENT 0x00000002u
#define DRIVER_PACKAGE_FORCE 0x00000004u
#define DRIVER_PACKAGE_ONLY_IF_DEVICE_PRESENT 0x00000008u
#define DRIVER_PACKAGE_LEGACY_MODE 0x00000010u
#define DRIVER_PACKAGE_DELETE_FILES 0x00000020u

#define ERROR_DRIVER_PACKAGE_NOT_IN_STORE 0xE0000302u

typedef struct INSTALLERINFO_W {
  PWSTR pApplicationId;
  PWSTR pDisplayName;
  PWSTR pProductName;
  PWSTR pMfgName;
} INSTALLERINFO_W, *PINSTALLERINFO_W;
typedef const INSTALLERINFO_W* PCINSTALLERINFO_W;
#ifdef __cplusplus
// Four pointers pack without padding, so the record is 32 bytes in a 64-bit build and 16 in a
// 32-bit one.
static_assert(sizeof(INSTALLERINFO_W) == 4 * sizeof(void*), "INSTALLERINFO_W: four pointers");
#endif

// These are function-pointer types, not prototypes: a caller casts the looked-up address to one,
// so parameters and the WINAPI convention must match the library's function exactly.
typedef DWORD(WINAPI* DriverPackagePreinstallWProc)(PCWSTR DriverPackageInfPath, DWORD Flags);
typedef DWORD(WINAPI* DriverPackageInstallWProc)(PCWSTR DriverPackageInfPath, DWORD Flags,
                                                 PCINSTALLERINFO_W pInstallerInfo, BOOL* pNeedReboot);
typedef DWORD(WINAPI* DriverPackageGetPathWProc)(PCWSTR DriverPackageInfPath, PWSTR pDestInfPath,
                                                 DWORD* pNumOfChars);
typedef DWORD(WINAPI* DriverPackageUninstallWProc)(PCWSTR DriverPackageInfPath, DWORD Flags,
                                                   PCINSTALLERINFO_W pInstallerInfo, BOOL* pNeedReboot);
