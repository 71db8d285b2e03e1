// The records of the standard TCP/IP port monitor's data channel.
#pragma once

#include <winspool.h>

#define PROTOCOL_RAWTCP_TYPE 1
#define PROTOCOL_LPR_TYPE 2

// Every member sits at its natural alignment, so order and array lengths fix the layout. The
// strings end at byte 410, Reserved runs to 950, two padding bytes follow, and dwPortNumber starts
// at 952, giving the 964 asserted below.
typedef struct _PORT_DATA_1 {
  WCHAR sztPortName[64];
  DWORD dwVersion;
  DWORD dwProtocol;
  DWORD cbSize;
  DWORD dwReserved;
  WCHAR sztHostAddress[49];
  WCHAR sztSNMPCommunity[33];
  DWORD dwDoubleSpool;
  WCHAR sztQueue[33];
  WCHAR sztIPAddress[16];
  BYTE Reserved[540];
  DWORD dwPortNumber;
  DWORD dwSNMPEnabled;
  DWORD dwSNMPDevIndex;
} PORT_DATA_1, *PPORT_DATA_1;

typedef struct _DELETE_PORT_DATA_1 {
  WCHAR psztPortName[64];
  WCHAR psztName[49];
  DWORD dwVersion;
  DWORD dwReserved;
} DELETE_PORT_DATA_1, *PDELETE_PORT_DATA_1;

#ifdef __cplusplus
static_assert(sizeof(PORT_DATA_1) == 964, "PORT_DATA_1");
static_assert(sizeof(DELETE_PORT_DATA_1) == 236, "DELETE_PORT_DATA_1");
#endif
