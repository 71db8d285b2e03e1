// The Wireless Zero Configuration client library, as far as the wireless
// tool uses it: the interface key table, the interface record it queries and
// the three entry points it looks up by name. The library is not part of a
// fresh machine; tests install it (plat::InstallWzcsapi).
#pragma once

#include <win/base.h>

#include <cstddef>

typedef struct {
  DWORD dwDataLen;
  LPBYTE pData;
} RAW_DATA, *PRAW_DATA;

typedef struct {
  LPWSTR wszGuid;
} INTF_KEY_ENTRY, *PINTF_KEY_ENTRY;

// The interface keys; one LocalAlloc block (array and texts) that the
// caller frees with LocalFree(pIntfs).
typedef struct {
  DWORD dwNumIntfs;
  PINTF_KEY_ENTRY pIntfs;
} INTFS_KEY_TABLE, *PINTFS_KEY_TABLE;

// What WZCQueryInterface fills in. 348 bytes in the 32-bit build; the 64-bit
// build keeps the same fields at their natural offsets.
typedef struct {
  LPWSTR wszGuid;   // the interface key, set by the caller
  LPWSTR wszDescr;  // INTF_DESCR: the adapter's description (owned by the library)
  DWORD dwReserved1[12];
  RAW_DATA rdSSID;       // INTF_SSID: the connected SSID (LocalAlloc, caller frees)
  RAW_DATA rdBSSIDList;  // INTF_BSSIDLIST: the list data (LocalAlloc, caller frees)
  DWORD dwReserved2[69];
} INTF_ENTRY, *PINTF_ENTRY;
#if !defined(_WIN64) && !defined(__x86_64__) && !defined(__aarch64__)
static_assert(sizeof(INTF_ENTRY) == 348, "INTF_ENTRY is 348 bytes in the 32-bit build");
static_assert(offsetof(INTF_ENTRY, wszDescr) == 4 && offsetof(INTF_ENTRY, rdSSID) == 56 &&
                  offsetof(INTF_ENTRY, rdBSSIDList) == 64,
              "INTF_ENTRY offsets");
#else
static_assert(offsetof(INTF_ENTRY, wszDescr) == 8 && offsetof(INTF_ENTRY, rdSSID) == 64 &&
                  offsetof(INTF_ENTRY, rdBSSIDList) == 80,
              "INTF_ENTRY natural offsets");
#endif

// Query flags (in and out).
#define INTF_DESCR 0x00010000u
#define INTF_SSID 0x01000000u
#define INTF_BSSIDLIST 0x04000000u
#define INTF_LIST_SCAN 0x08000000u

// The BSSID list data: a 32-bit count, four bytes of padding, then the
// entries (NDIS_WLAN_BSSID records, each with its length first). The record
// length names the bytes after the count.

typedef DWORD(WINAPI* PFN_WZCEnumInterfaces)(LPWSTR pSrvAddr, PINTFS_KEY_TABLE pIntfs);
typedef DWORD(WINAPI* PFN_WZCQueryInterface)(LPWSTR pSrvAddr, DWORD dwInFlags, PINTF_ENTRY pIntf,
                                             LPDWORD pdwOutFlags);
typedef DWORD(WINAPI* PFN_WZCRefreshInterface)(LPWSTR pSrvAddr, DWORD dwInFlags, PINTF_ENTRY pIntf,
                                               LPDWORD pdwOutFlags);
