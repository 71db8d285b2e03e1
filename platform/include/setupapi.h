// The Setup API of the simulated machine.
#pragma once

#include <windows.h>

// ---- INF store: publishing and removing INF files (the driver store) -------
#ifndef SPOST_NONE
#define SPOST_NONE 0
#define SPOST_PATH 1
#define SPOST_URL 2
#endif
#define SP_COPY_REPLACEONLY 0x0000002u
#define SP_COPY_NEWER_OR_SAME 0x0000004u
#define SP_COPY_NOOVERWRITE 0x0000008u
#define SUOI_FORCEDELETE 0x00000001u
#ifndef ERROR_NO_SUCH_DEVINST
#define ERROR_NO_SUCH_DEVINST 0xE000020Bu
#endif
#ifndef ERROR_INF_IN_USE_BY_DEVICES
#define ERROR_INF_IN_USE_BY_DEVICES 0xE000023Du
#endif

VX_BEGIN_C
// Publishes the INF as "C:\Windows\inf\oemN.inf" (lowest free N) with its
// "oemN.PNF" and stages it with the files of its [SourceDisksFiles] sections
// in the driver store. An INF published before gives its published name
// (ERROR_FILE_EXISTS with SP_COPY_NOOVERWRITE). The destination follows the
// size protocol: *RequiredSize counts characters with the terminator.
VX_EXPORT BOOL WINAPI SetupCopyOEMInfW(PCWSTR SourceInfFileName, PCWSTR OEMSourceMediaLocation,
                                       DWORD OEMSourceMediaType, DWORD CopyStyle, PWSTR DestinationInfFileName,
                                       DWORD DestinationInfFileNameSize, PDWORD RequiredSize,
                                       PWSTR* DestinationInfFileNameComponent);
// Removes a published INF ("oemN.inf"), its PNF and its driver-store copy;
// ERROR_INF_IN_USE_BY_DEVICES while a device was installed from it, unless
// SUOI_FORCEDELETE.
VX_EXPORT BOOL WINAPI SetupUninstallOEMInfW(PCWSTR InfFileName, DWORD Flags, PVOID Reserved);
VX_END_C

#define SetupCopyOEMInf SetupCopyOEMInfW
#define SetupUninstallOEMInf SetupUninstallOEMInfW
// ---- end of the INF store ----------------------------------------------------
