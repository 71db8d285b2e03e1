// The Wireless Zero Configuration client library as the machine provides it
// once a test installs it: each entry point hands the call to the layer's
// wireless state. A server name must be null (this machine only).
#include <plat/wlan.h>
#include <windows.h>
#include <wzcsapi.h>

VXAPI DWORD WINAPI WZCEnumInterfaces(LPWSTR server, PINTFS_KEY_TABLE table) {
  if (server) return ERROR_NOT_SUPPORTED;
  return plat::WzcEnumInterfaces(table);
}

VXAPI DWORD WINAPI WZCQueryInterface(LPWSTR server, DWORD inFlags, PINTF_ENTRY entry, LPDWORD outFlags) {
  if (server) return ERROR_NOT_SUPPORTED;
  return plat::WzcQueryInterface(inFlags, entry, outFlags);
}

// A fresh scan is what every query already reports.
VXAPI DWORD WINAPI WZCRefreshInterface(LPWSTR server, DWORD inFlags, PINTF_ENTRY entry, LPDWORD outFlags) {
  if (server) return ERROR_NOT_SUPPORTED;
  if (!entry || !entry->wszGuid) return ERROR_INVALID_PARAMETER;
  if (outFlags) *outFlags = inFlags;
  return ERROR_SUCCESS;
}
