// The neighbour-table readers of the IP helper library, bound at run time
// because either may be missing on older systems, and the hardware-address
// lookup of a found printer through them.
#include <iphlpapi.h>
#include <strsafe.h>

#include <cstdio>
#include <mutex>
#include <vector>

#include "net_search.h"

namespace {

using GetIpNetTable2Fn = DWORD(WINAPI*)(ADDRESS_FAMILY, PMIB_IPNET_TABLE2*);
using GetIpNetTableFn = DWORD(WINAPI*)(PMIB_IPNETTABLE, PULONG, BOOL);
using FreeMibTableFn = void(WINAPI*)(PVOID);

struct Readers {
  HMODULE module = nullptr;
  GetIpNetTable2Fn table2 = nullptr;
  GetIpNetTableFn table = nullptr;
  FreeMibTableFn freeTable = nullptr;
};

std::mutex g_lock;
Readers g_readers;

Readers Bound() {
  std::lock_guard<std::mutex> g(g_lock);
  return g_readers;
}

// Uppercase hex digits of the address bytes, no separators.
void MacDigits(const UCHAR* bytes, ULONG count, WCHAR* out, size_t width) {
  std::u16string text;
  char pair[3];
  for (ULONG i = 0; i < count; ++i) {
    snprintf(pair, sizeof pair, "%.2X", bytes[i]);
    text += static_cast<WCHAR>(pair[0]);
    text += static_cast<WCHAR>(pair[1]);
  }
  StringCchCopyW(out, width, text.c_str());
}

}  // namespace

void BindNeighbourTableReaders() {
  std::lock_guard<std::mutex> g(g_lock);
  if (g_readers.module) return;
  // Only the system's own copy: never one that lies beside the installer.
  WCHAR path[MAX_PATH] = {};
  UINT n = GetSystemDirectoryW(path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH - 16) {
    OutputDebugStringA("GetSystemDirectory failed.\r\n");
    return;
  }
  StringCchCatW(path, MAX_PATH, u"\\iphlpapi.dll");
  HMODULE module = LoadLibraryW(path);
  if (!module) {
    OutputDebugStringA("LoadLibrary(iphlpapi.dll) = NULL\r\n");
    return;
  }
  g_readers.module = module;
  g_readers.table2 = reinterpret_cast<GetIpNetTable2Fn>(GetProcAddress(module, "GetIpNetTable2"));
  if (!g_readers.table2) OutputDebugStringA("GetProcAddress(GetIpNetTable2) = NULL\r\n");
  g_readers.table = reinterpret_cast<GetIpNetTableFn>(GetProcAddress(module, "GetIpNetTable"));
  if (!g_readers.table) OutputDebugStringA("GetProcAddress(GetIpNetTable) = NULL\r\n");
  g_readers.freeTable = reinterpret_cast<FreeMibTableFn>(GetProcAddress(module, "FreeMibTable"));
  if (!g_readers.freeTable) OutputDebugStringA("GetProcAddress(FreeMibTable) = NULL\r\n");
}

void UnbindNeighbourTableReaders() {
  std::lock_guard<std::mutex> g(g_lock);
  if (g_readers.module) FreeLibrary(g_readers.module);
  g_readers = Readers{};
}

bool LookupMacText(int family, const WCHAR* address, WCHAR* out, size_t width) {
  Readers r = Bound();
  if (r.table2) {
    PMIB_IPNET_TABLE2 table = nullptr;
    bool found = false;
    if (r.table2(static_cast<ADDRESS_FAMILY>(family), &table) == NO_ERROR && table) {
      for (ULONG i = 0; i < table->NumEntries && !found; ++i) {
        const MIB_IPNET_ROW2& row = table->Table[i];
        WCHAR text[64] = {};
        if (family == AF_INET && row.Address.si_family == AF_INET) {
          std::string dotted = Ipv4Text(row.Address.Ipv4.sin_addr);
          for (size_t k = 0; k < dotted.size(); ++k) text[k] = static_cast<WCHAR>(dotted[k]);
        } else if (family == AF_INET6 && row.Address.si_family == AF_INET6) {
          FormatIpv6Text(row.Address.Ipv6.sin6_addr, text, std::size(text));
        } else {
          continue;
        }
        if (_wcsicmp(text, address) != 0) continue;
        MacDigits(row.PhysicalAddress, std::min<ULONG>(row.PhysicalAddressLength, IF_MAX_PHYS_ADDRESS_LENGTH), out,
                  width);
        found = true;
      }
    }
    if (table && r.freeTable) r.freeTable(table);
    return found;
  }
  if (family != AF_INET) {
    OutputDebugStringA("No neighbour table reader for IPv6.\r\n");
    return false;
  }
  if (r.table) {
    ULONG size = 0;
    if (r.table(nullptr, &size, FALSE) != ERROR_INSUFFICIENT_BUFFER || size == 0) return false;
    std::vector<BYTE> buffer(size);
    auto* table = reinterpret_cast<PMIB_IPNETTABLE>(buffer.data());
    if (r.table(table, &size, FALSE) != NO_ERROR) return false;
    for (DWORD i = 0; i < table->dwNumEntries; ++i) {
      const MIB_IPNETROW& row = table->table[i];
      IN_ADDR a;
      a.s_addr = row.dwAddr;
      std::string dotted = Ipv4Text(a);
      WCHAR text[16] = {};
      for (size_t k = 0; k < dotted.size(); ++k) text[k] = static_cast<WCHAR>(dotted[k]);
      if (_wcsicmp(text, address) != 0) continue;
      MacDigits(row.bPhysAddr, std::min<DWORD>(row.dwPhysAddrLen, MAX_ADAPTER_ADDRESS_LENGTH), out, width);
      return true;
    }
    return false;
  }
  OutputDebugStringA("No neighbour table reader.\r\n");
  return false;
}
