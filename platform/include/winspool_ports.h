// Ports, port monitors and the monitors' data channel (XcvDataW).
#pragma once

#include <winspool.h>

#define PORT_TYPE_WRITE 0x0001u
#define PORT_TYPE_READ 0x0002u
#define PORT_TYPE_REDIRECTED 0x0004u
#define PORT_TYPE_NET_ATTACHED 0x0008u

typedef struct _PORT_INFO_1W {
  LPWSTR pName;
} PORT_INFO_1W, *PPORT_INFO_1W, *LPPORT_INFO_1W;

typedef struct _PORT_INFO_2W {
  LPWSTR pPortName;
  LPWSTR pMonitorName;  // "TCPMON.DLL" for standard TCP/IP ports
  LPWSTR pDescription;
  DWORD fPortType;
  DWORD Reserved;
} PORT_INFO_2W, *PPORT_INFO_2W, *LPPORT_INFO_2W;

typedef struct _MONITOR_INFO_2W {
  LPWSTR pName;
  LPWSTR pEnvironment;
  LPWSTR pDLLName;  // a file of the system folder
} MONITOR_INFO_2W, *PMONITOR_INFO_2W, *LPMONITOR_INFO_2W;

#ifdef __cplusplus
static_assert(sizeof(PORT_INFO_1W) == sizeof(void*), "PORT_INFO_1W: one pointer");
static_assert(sizeof(PORT_INFO_2W) == 3 * sizeof(void*) + 8 && offsetof(PORT_INFO_2W, fPortType) == 3 * sizeof(void*),
              "PORT_INFO_2W: three pointers, then the type and a reserved word");
static_assert(sizeof(MONITOR_INFO_2W) == 3 * sizeof(void*), "MONITOR_INFO_2W: three pointers");
#endif

VX_BEGIN_C
// Levels 1 and 2, every monitor's ports; ERROR_INSUFFICIENT_BUFFER with the
// size in *pcbNeeded when the buffer is too small.
VX_EXPORT BOOL WINAPI EnumPortsW(LPWSTR pName, DWORD Level, LPBYTE pPorts, DWORD cbBuf, LPDWORD pcbNeeded,
                                 LPDWORD pcReturned);
// Level 2; ERROR_PRINT_MONITOR_ALREADY_INSTALLED for a monitor there is.
VX_EXPORT BOOL WINAPI AddMonitorW(LPWSTR pName, DWORD Level, LPBYTE pMonitors);
// ERROR_UNKNOWN_PRINT_MONITOR, or ERROR_PRINT_MONITOR_IN_USE while a printer
// prints to one of its ports or a driver names it; its ports go with it.
VX_EXPORT BOOL WINAPI DeleteMonitorW(LPWSTR pName, LPWSTR pEnvironment, LPWSTR pMonitorName);
// A command to the monitor behind a ",XcvMonitor <name>" handle: TRUE once the
// monitor was reached, its own answer in *pdwStatus.
VX_EXPORT BOOL WINAPI XcvDataW(HANDLE hXcv, LPCWSTR pszDataName, PBYTE pInputData, DWORD cbInputData,
                               PBYTE pOutputData, DWORD cbOutputData, PDWORD pcbOutputNeeded, PDWORD pdwStatus);
VX_END_C

#define EnumPorts EnumPortsW
#define AddMonitor AddMonitorW
#define DeleteMonitor DeleteMonitorW
typedef PORT_INFO_1W PORT_INFO_1;
typedef PORT_INFO_2W PORT_INFO_2;
typedef MONITOR_INFO_2W MONITOR_INFO_2;
