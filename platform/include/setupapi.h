// Device information sets of the Setup API ("setupapi.dll"): the devices and
// device interfaces of the machine's device tree, their properties and the
// class installer's removal.
#pragma once

#include <windows.h>

#include <cstddef>

typedef PVOID HDEVINFO;
typedef DWORD DI_FUNCTION;

// ---- Flags of SetupDiGetClassDevsW ----------------------------------------------
#define DIGCF_DEFAULT 0x00000001u
#define DIGCF_PRESENT 0x00000002u
#define DIGCF_ALLCLASSES 0x00000004u
#define DIGCF_PROFILE 0x00000008u
#define DIGCF_DEVICEINTERFACE 0x00000010u

// ---- Device registry properties ---------------------------------------------------
#define SPDRP_DEVICEDESC 0x00000000u
#define SPDRP_HARDWAREID 0x00000001u
#define SPDRP_COMPATIBLEIDS 0x00000002u
#define SPDRP_CLASS 0x00000007u
#define SPDRP_CLASSGUID 0x00000008u
#define SPDRP_DRIVER 0x00000009u
#define SPDRP_CONFIGFLAGS 0x0000000Au
#define SPDRP_MFG 0x0000000Bu
#define SPDRP_FRIENDLYNAME 0x0000000Cu

// Configuration flags of a device node.
#define CONFIGFLAG_DISABLED 0x00000001u
#define CONFIGFLAG_REMOVED 0x00000002u
#define CONFIGFLAG_MANUAL_INSTALL 0x00000004u
#define CONFIGFLAG_IGNORE_BOOT_LC 0x00000008u
#define CONFIGFLAG_NET_BOOT 0x00000010u
#define CONFIGFLAG_REINSTALL 0x00000020u
#define CONFIGFLAG_FAILEDINSTALL 0x00000040u

// ---- Device installation functions ------------------------------------------------
#define DIF_SELECTDEVICE 0x00000001u
#define DIF_INSTALLDEVICE 0x00000002u
#define DIF_ASSIGNRESOURCES 0x00000003u
#define DIF_PROPERTIES 0x00000004u
#define DIF_REMOVE 0x00000005u

// Interface flags.
#define SPINT_ACTIVE 0x00000001u
#define SPINT_DEFAULT 0x00000002u
#define SPINT_REMOVED 0x00000004u

// Install parameter flags.
#define DI_NEEDRESTART 0x00000080u
#define DI_NEEDREBOOT 0x00000100u

// Setup API errors (customer bit, "setup" facility).
#define ERROR_INVALID_REG_PROPERTY 0xE0000209u
#define ERROR_NO_SUCH_DEVINST 0xE000020Bu
#define ERROR_NO_COMPAT_DRIVERS 0xE0000228u
#define ERROR_IN_WOW64 0xE0000235u
#ifndef ERROR_INVALID_USER_BUFFER
#define ERROR_INVALID_USER_BUFFER 1784L
#endif
#ifndef ERROR_INVALID_FLAGS
#define ERROR_INVALID_FLAGS 1004L
#endif

// The 32-bit build lays these records out packed, as the system's does.
#if __SIZEOF_POINTER__ == 4
#pragma pack(push, 1)
#else
#pragma pack(push, 8)
#endif

typedef struct _SP_DEVINFO_DATA {
  DWORD cbSize;
  GUID ClassGuid;
  DWORD DevInst;
  ULONG_PTR Reserved;
} SP_DEVINFO_DATA, *PSP_DEVINFO_DATA;

typedef struct _SP_DEVICE_INTERFACE_DATA {
  DWORD cbSize;
  GUID InterfaceClassGuid;
  DWORD Flags;
  ULONG_PTR Reserved;
} SP_DEVICE_INTERFACE_DATA, *PSP_DEVICE_INTERFACE_DATA;

typedef struct _SP_DEVICE_INTERFACE_DETAIL_DATA_W {
  DWORD cbSize;
  WCHAR DevicePath[1];
} SP_DEVICE_INTERFACE_DETAIL_DATA_W, *PSP_DEVICE_INTERFACE_DETAIL_DATA_W;

#define SP_MAX_MACHINENAME_LENGTH (MAX_PATH + 3)
typedef struct _SP_DEVINFO_LIST_DETAIL_DATA_W {
  DWORD cbSize;
  GUID ClassGuid;
  HANDLE RemoteMachineHandle;
  WCHAR RemoteMachineName[SP_MAX_MACHINENAME_LENGTH];
} SP_DEVINFO_LIST_DETAIL_DATA_W, *PSP_DEVINFO_LIST_DETAIL_DATA_W;

typedef UINT(CALLBACK* PSP_FILE_CALLBACK_W)(PVOID Context, UINT Notification, UINT_PTR Param1, UINT_PTR Param2);
typedef PVOID HSPFILEQ;

typedef struct _SP_DEVINSTALL_PARAMS_W {
  DWORD cbSize;
  DWORD Flags;
  DWORD FlagsEx;
  HWND hwndParent;
  PSP_FILE_CALLBACK_W InstallMsgHandler;
  PVOID InstallMsgHandlerContext;
  HSPFILEQ FileQueue;
  ULONG_PTR ClassInstallReserved;
  DWORD Reserved;
  WCHAR DriverPath[MAX_PATH];
} SP_DEVINSTALL_PARAMS_W, *PSP_DEVINSTALL_PARAMS_W;

#pragma pack(pop)

#if __SIZEOF_POINTER__ == 4
static_assert(sizeof(SP_DEVINFO_DATA) == 28, "SP_DEVINFO_DATA of the 32-bit build");
static_assert(sizeof(SP_DEVICE_INTERFACE_DATA) == 28, "SP_DEVICE_INTERFACE_DATA of the 32-bit build");
static_assert(sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W) == 6, "detail cbSize of the 32-bit build");
static_assert(sizeof(SP_DEVINSTALL_PARAMS_W) == 556 && offsetof(SP_DEVINSTALL_PARAMS_W, hwndParent) == 12 &&
                  offsetof(SP_DEVINSTALL_PARAMS_W, DriverPath) == 36,
              "SP_DEVINSTALL_PARAMS_W of the 32-bit build");
static_assert(sizeof(SP_DEVINFO_LIST_DETAIL_DATA_W) == 550 &&
                  offsetof(SP_DEVINFO_LIST_DETAIL_DATA_W, RemoteMachineName) == 24,
              "SP_DEVINFO_LIST_DETAIL_DATA_W of the 32-bit build");
#else
static_assert(sizeof(SP_DEVINFO_DATA) == 32, "SP_DEVINFO_DATA of the 64-bit build");
static_assert(sizeof(SP_DEVICE_INTERFACE_DATA) == 32, "SP_DEVICE_INTERFACE_DATA of the 64-bit build");
static_assert(sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W) == 8, "detail cbSize of the 64-bit build");
static_assert(sizeof(SP_DEVINSTALL_PARAMS_W) == 584 && offsetof(SP_DEVINSTALL_PARAMS_W, hwndParent) == 16 &&
                  offsetof(SP_DEVINSTALL_PARAMS_W, DriverPath) == 60,
              "SP_DEVINSTALL_PARAMS_W of the 64-bit build");
static_assert(sizeof(SP_DEVINFO_LIST_DETAIL_DATA_W) == 560 &&
                  offsetof(SP_DEVINFO_LIST_DETAIL_DATA_W, RemoteMachineName) == 32,
              "SP_DEVINFO_LIST_DETAIL_DATA_W of the 64-bit build");
#endif
static_assert(offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath) == 4, "the path follows cbSize");
static_assert(offsetof(SP_DEVINFO_DATA, DevInst) == 20, "DevInst follows the class");

VX_BEGIN_C
// A set of the machine's devices: of one setup class (or every class with
// DIGCF_ALLCLASSES), or with DIGCF_DEVICEINTERFACE those exposing an interface
// of the class given; DIGCF_PRESENT keeps only plugged devices. An enumerator
// is the first segment of an instance id ("USB", "USBPRINT"), a longer prefix
// of one ("USBPRINT\<device id>") or, for interfaces, a whole instance id.
// INVALID_HANDLE_VALUE with ERROR_INVALID_DATA for an enumerator never seen.
VX_EXPORT HDEVINFO WINAPI SetupDiGetClassDevsW(const GUID* ClassGuid, PCWSTR Enumerator, HWND hwndParent, DWORD Flags);
VX_EXPORT BOOL WINAPI SetupDiDestroyDeviceInfoList(HDEVINFO DeviceInfoSet);
VX_EXPORT BOOL WINAPI SetupDiEnumDeviceInfo(HDEVINFO DeviceInfoSet, DWORD MemberIndex, PSP_DEVINFO_DATA DeviceInfoData);
VX_EXPORT BOOL WINAPI SetupDiEnumDeviceInterfaces(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData,
                                                  const GUID* InterfaceClassGuid, DWORD MemberIndex,
                                                  PSP_DEVICE_INTERFACE_DATA DeviceInterfaceData);
VX_EXPORT BOOL WINAPI SetupDiGetDeviceInterfaceDetailW(HDEVINFO DeviceInfoSet,
                                                       PSP_DEVICE_INTERFACE_DATA DeviceInterfaceData,
                                                       PSP_DEVICE_INTERFACE_DETAIL_DATA_W DeviceInterfaceDetailData,
                                                       DWORD DeviceInterfaceDetailDataSize, PDWORD RequiredSize,
                                                       PSP_DEVINFO_DATA DeviceInfoData);
VX_EXPORT BOOL WINAPI SetupDiGetDeviceInstanceIdW(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData,
                                                  PWSTR DeviceInstanceId, DWORD DeviceInstanceIdSize,
                                                  PDWORD RequiredSize);
VX_EXPORT BOOL WINAPI SetupDiGetDeviceRegistryPropertyW(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData,
                                                        DWORD Property, PDWORD PropertyRegDataType,
                                                        PBYTE PropertyBuffer, DWORD PropertyBufferSize,
                                                        PDWORD RequiredSize);
VX_EXPORT BOOL WINAPI SetupDiSetDeviceRegistryPropertyW(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData,
                                                        DWORD Property, const BYTE* PropertyBuffer,
                                                        DWORD PropertyBufferSize);
VX_EXPORT BOOL WINAPI SetupDiGetDeviceInfoListDetailW(HDEVINFO DeviceInfoSet,
                                                      PSP_DEVINFO_LIST_DETAIL_DATA_W DeviceInfoSetDetailData);
// DIF_REMOVE takes the device node away with its interfaces, keys and driver key.
VX_EXPORT BOOL WINAPI SetupDiCallClassInstaller(DI_FUNCTION InstallFunction, HDEVINFO DeviceInfoSet,
                                                PSP_DEVINFO_DATA DeviceInfoData);
VX_EXPORT BOOL WINAPI SetupDiGetDeviceInstallParamsW(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData,
                                                     PSP_DEVINSTALL_PARAMS_W DeviceInstallParams);
VX_END_C

#define SetupDiGetClassDevs SetupDiGetClassDevsW
#define SetupDiGetDeviceInterfaceDetail SetupDiGetDeviceInterfaceDetailW
#define SetupDiGetInterfaceDeviceDetail SetupDiGetDeviceInterfaceDetailW
#define SetupDiEnumInterfaceDevice SetupDiEnumDeviceInterfaces
#define SetupDiGetDeviceInstanceId SetupDiGetDeviceInstanceIdW
#define SetupDiGetDeviceRegistryProperty SetupDiGetDeviceRegistryPropertyW
#define SetupDiSetDeviceRegistryProperty SetupDiSetDeviceRegistryPropertyW
#define SetupDiGetDeviceInfoListDetail SetupDiGetDeviceInfoListDetailW
#define SetupDiGetDeviceInstallParams SetupDiGetDeviceInstallParamsW
typedef SP_DEVICE_INTERFACE_DETAIL_DATA_W SP_DEVICE_INTERFACE_DETAIL_DATA;
typedef PSP_DEVICE_INTERFACE_DETAIL_DATA_W PSP_DEVICE_INTERFACE_DETAIL_DATA;
typedef SP_DEVICE_INTERFACE_DATA SP_INTERFACE_DEVICE_DATA;
typedef PSP_DEVICE_INTERFACE_DATA PSP_INTERFACE_DEVICE_DATA;
typedef SP_DEVICE_INTERFACE_DETAIL_DATA_W SP_INTERFACE_DEVICE_DETAIL_DATA_W;
typedef PSP_DEVICE_INTERFACE_DETAIL_DATA_W PSP_INTERFACE_DEVICE_DETAIL_DATA_W;
typedef SP_DEVINFO_LIST_DETAIL_DATA_W SP_DEVINFO_LIST_DETAIL_DATA;
typedef SP_DEVINSTALL_PARAMS_W SP_DEVINSTALL_PARAMS;

// ---- INF store: publishing and removing INF files (the driver store) -------
#ifndef SPOST_NONE
#define SPOST_NONE 0
#define SPOST_PATH 1
#define SPOST_URL 2
#endif
#define SP_COPY_REPLACEONLY 0x0000002u
#define SP_COPY_NEWER_OR_SAME 0x0000004u
#define SP_COPY_NEWER SP_COPY_NEWER_OR_SAME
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

// ---- INF files -----------------------------------------------------------------
// An open INF file and a place in it: the section and line of a line that
// SetupFindFirstLineW or SetupFindNextLine found.
typedef PVOID HINF;
typedef struct _INFCONTEXT {
  PVOID Inf;
  PVOID CurrentInf;
  UINT Section;
  UINT Line;
} INFCONTEXT, *PINFCONTEXT;

#define INF_STYLE_NONE 0x00000000u
#define INF_STYLE_OLDNT 0x00000001u
#define INF_STYLE_WIN4 0x00000002u

#ifndef ERROR_SECTION_NOT_FOUND
#define ERROR_SECTION_NOT_FOUND 0xE0000101u
#endif
#ifndef ERROR_LINE_NOT_FOUND
#define ERROR_LINE_NOT_FOUND 0xE0000102u
#endif

VX_BEGIN_C
// Reads an INF file as Windows reads it (its encodings, lines, comments,
// continued lines, keys, quoted fields and the strings of the system's
// language; section names without regard to letter case). INVALID_HANDLE_VALUE
// with ERROR_FILE_NOT_FOUND (or ERROR_PATH_NOT_FOUND) for a missing file and
// ERROR_NOT_ENOUGH_MEMORY for one whose fields with their strings put in
// come to more than twice its text and 64 K characters. The class and style
// are not checked.
VX_EXPORT HINF WINAPI SetupOpenInfFileW(PCWSTR FileName, PCWSTR InfClass, DWORD InfStyle, PUINT ErrorLine);
VX_EXPORT void WINAPI SetupCloseInfFile(HINF InfHandle);
// The section's first line, or with a key its first line of that key (letter
// case aside); ERROR_SECTION_NOT_FOUND or ERROR_LINE_NOT_FOUND.
VX_EXPORT BOOL WINAPI SetupFindFirstLineW(HINF InfHandle, PCWSTR Section, PCWSTR Key, PINFCONTEXT Context);
// The line after the context's in its section; ERROR_LINE_NOT_FOUND after the last.
VX_EXPORT BOOL WINAPI SetupFindNextLine(PINFCONTEXT ContextIn, PINFCONTEXT ContextOut);
// The fields of the context's line, its key not counted.
VX_EXPORT DWORD WINAPI SetupGetFieldCount(PINFCONTEXT Context);
// Field `FieldIndex` of the context's line (1 the first, 0 its key) with its
// strings put in. ERROR_INVALID_PARAMETER for a field the line does not have
// (the key of a line without one); the size protocol: *RequiredSize counts
// characters with the terminator, ERROR_INSUFFICIENT_BUFFER when it does not
// fit.
VX_EXPORT BOOL WINAPI SetupGetStringFieldW(PINFCONTEXT Context, DWORD FieldIndex, PWSTR ReturnBuffer,
                                           DWORD ReturnBufferSize, PDWORD RequiredSize);
// The models section to install from for a line of an INF's [Manufacturer]
// section: the models section name with the TargetOSVersion decoration of
// the line that best matches the machine's own architecture and Windows
// version, or undecorated when none matches. Only the machine's own platform
// (AlternatePlatformInfo null); the size protocol as above.
VX_EXPORT BOOL WINAPI SetupDiGetActualModelsSectionW(PINFCONTEXT Context, PVOID AlternatePlatformInfo,
                                                     PWSTR InfSectionWithExt, DWORD InfSectionWithExtSize,
                                                     PDWORD RequiredSize, PVOID Reserved);
VX_END_C

#define SetupOpenInfFile SetupOpenInfFileW
#define SetupFindFirstLine SetupFindFirstLineW
#define SetupGetStringField SetupGetStringFieldW
#define SetupDiGetActualModelsSection SetupDiGetActualModelsSectionW
