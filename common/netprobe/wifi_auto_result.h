// The record the wireless tool's automatic mode writes to its standard
// output and the installer reads from the pipe. It crosses processes, so its
// layout is fixed: little-endian, no padding.
#pragma once

#include <cstddef>
#include <cstdint>

struct WifiAutoResult {
  int32_t result;        // the tool's code, 0-6; the installer adds 7 (no record read)
  int32_t reachability;  // 0 not confirmed, 1 answered SNMP, 2 found by SLP
  char ipv4[16];         // the IPv4 text the printer reported over USB, NUL-terminated
  char ipv6[64];         // its IPv6 text, NUL-terminated
};
static_assert(sizeof(WifiAutoResult) == 88, "the result record is 88 bytes");
static_assert(offsetof(WifiAutoResult, result) == 0 && offsetof(WifiAutoResult, reachability) == 4 &&
                  offsetof(WifiAutoResult, ipv4) == 8 && offsetof(WifiAutoResult, ipv6) == 24,
              "the result record's fields lie where the installer reads them");

// The byte the installer writes after the network key on the tool's standard
// input: a key that does not end with it was cut short.
inline constexpr char kWifiKeyEndMarker = '\0';
