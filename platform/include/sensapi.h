// System Event Notification ("sensapi.dll"): whether the computer is on a network.
#pragma once

#include <windows.h>

#define NETWORK_ALIVE_LAN 0x00000001
#define NETWORK_ALIVE_WAN 0x00000002
#define NETWORK_ALIVE_AOL 0x00000004
#define NETWORK_ALIVE_INTERNET 0x00000008

VX_BEGIN_C
// TRUE with NETWORK_ALIVE_LAN when a link other than loopback is up with an
// address of the process's network namespace; the last error is 0 either way.
VX_EXPORT BOOL WINAPI IsNetworkAlive(LPDWORD lpdwFlags);
VX_END_C
