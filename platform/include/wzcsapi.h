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

// What WZCQueryInterface fills in: 348 bytes in the 32-bit build (key and
// description pointers at 0 and 4, the connected SSID's length and pointer
// at 56 and 60, the BSSID list's at 64 and 68); the 64-bit build keeps the
// same fields in the same order at their natural offsets.
typedef struct {
  LPWSTR wszGuid;   // the interface key, set by the caller
  LPWSTR wszDescr;  // INTF_DESCR: the adapter's description (owned by the library)
  DWORD dwReserved1[12];
  RAW_DATA rdSSID;       // INTF_SSID: the connected SSID (LocalAlloc, caller frees)
  RAW_DATA rdBSSIDList;  // INTF_BSSIDLIST: the list data (LocalAlloc, caller frees)
  DWORD dwReserved2[69];
} INTF_ENTRY, *PINTF_ENTRY;
// The layout in terms of the word size, so both builds check the same rule.
static_assert(sizeof(RAW_DATA) == 2 * sizeof(void*), "RAW_DATA: a length and a pointer");
static_assert(offsetof(INTF_ENTRY, wszDescr) == sizeof(void*), "INTF_ENTRY description");
static_assert(offsetof(INTF_ENTRY, rdSSID) == 2 * sizeof(void*) + 48, "INTF_ENTRY SSID after twelve words");
static_assert(offsetof(INTF_ENTRY, rdBSSIDList) == offsetof(INTF_ENTRY, rdSSID) + sizeof(RAW_DATA),
              "INTF_ENTRY BSSID list right after the SSID");
static_assert(offsetof(INTF_ENTRY, dwReserved2) == offsetof(INTF_ENTRY, rdBSSIDList) + sizeof(RAW_DATA),
              "INTF_ENTRY reserved words after the list");
#ifdef VX_X86
static_assert(sizeof(INTF_ENTRY) == 348, "INTF_ENTRY is 348 bytes in the 32-bit build");
static_assert(offsetof(INTF_ENTRY, wszGuid) == 0 && offsetof(INTF_ENTRY, wszDescr) == 4, "INTF_ENTRY pointers");
static_assert(offsetof(INTF_ENTRY, rdSSID.dwDataLen) == 56 && offsetof(INTF_ENTRY, rdSSID.pData) == 60,
              "INTF_ENTRY connected SSID");
static_assert(offsetof(INTF_ENTRY, rdBSSIDList.dwDataLen) == 64 && offsetof(INTF_ENTRY, rdBSSIDList.pData) == 68,
              "INTF_ENTRY BSSID list");
#else
static_assert(offsetof(INTF_ENTRY, wszDescr) == 8 && offsetof(INTF_ENTRY, rdSSID) == 64 &&
                  offsetof(INTF_ENTRY, rdBSSIDList) == 80,
              "INTF_ENTRY natural offsets");
#endif

// Some versions of the service fill a record with eight more bytes ahead of
// the SSID: everything from the SSID on sits eight bytes further in. A
// reader that finds no list at the usual place moves the record's bytes from
// kIntfShortRecordFrom on down to kIntfShortRecordTo and reads again.
constexpr size_t kIntfRecordShift = 8;
constexpr size_t kIntfShortRecordFrom = offsetof(INTF_ENTRY, rdSSID) - 16;
constexpr size_t kIntfShortRecordTo = kIntfShortRecordFrom - kIntfRecordShift;
#ifdef VX_X86
static_assert(kIntfShortRecordFrom == 40 && kIntfShortRecordTo == 32, "bytes 40 to 347 move down to 32");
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
