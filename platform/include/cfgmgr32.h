// The configuration manager ("cfgmgr32.dll"): device nodes by number.
#pragma once

#include <windows.h>

typedef DWORD CONFIGRET;
typedef DWORD DEVINST;
typedef DWORD* PDEVINST;
typedef DWORD DEVNODE;
typedef WCHAR* DEVINSTID_W;
typedef HANDLE HMACHINE;

#define CR_SUCCESS 0x00000000u
#define CR_INVALID_POINTER 0x00000003u
#define CR_INVALID_FLAG 0x00000004u
#define CR_INVALID_DEVNODE 0x00000005u
#define CR_NO_SUCH_DEVNODE 0x0000000Du
#define CR_FAILURE 0x00000013u
#define CR_BUFFER_SMALL 0x0000001Au
#define CR_INVALID_DEVICE_ID 0x0000001Eu

#define CM_LOCATE_DEVNODE_NORMAL 0x00000000u
#define CM_LOCATE_DEVNODE_PHANTOM 0x00000001u
#define CM_REENUMERATE_NORMAL 0x00000000u
#define CM_REENUMERATE_SYNCHRONOUS 0x00000001u

#define MAX_DEVICE_ID_LEN 200

VX_BEGIN_C
// The node of an instance id (a null or empty id: the root). A node that is
// not plugged is found only with CM_LOCATE_DEVNODE_PHANTOM.
VX_EXPORT CONFIGRET WINAPI CM_Locate_DevNodeW(PDEVINST pdnDevInst, DEVINSTID_W pDeviceID, ULONG ulFlags);
// The instance id of a node: as much as fits, terminated when room is left;
// CR_BUFFER_SMALL when the id and its terminator do not fit.
VX_EXPORT CONFIGRET WINAPI CM_Get_Device_IDW(DEVINST dnDevInst, PWSTR Buffer, ULONG BufferLen, ULONG ulFlags);
VX_EXPORT CONFIGRET WINAPI CM_Get_Device_ID_ExW(DEVINST dnDevInst, PWSTR Buffer, ULONG BufferLen, ULONG ulFlags,
                                                HMACHINE hMachine);
// Plug and Play looks at the node's subtree again: plugged devices that were
// removed come back and are installed.
VX_EXPORT CONFIGRET WINAPI CM_Reenumerate_DevNode(DEVINST dnDevInst, ULONG ulFlags);
VX_END_C

#define CM_Locate_DevNode CM_Locate_DevNodeW
#define CM_Get_Device_ID CM_Get_Device_IDW
#define CM_Get_Device_ID_Ex CM_Get_Device_ID_ExW
