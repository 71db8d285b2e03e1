// The check after a USB configuration that the computer reaches the printer
// on the network: SNMP to its IPv4 address, then SLP over IPv6.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

// 1 when the printer was reached (reachability 1 by SNMP, 2 by SLP, in
// g_WifiAutoResult), else 0; after a failed address read g_dwLastError says why.
int PrtUserfulIPV6(const WCHAR* port);
// 0 answered without error, 1 no answer or a failed exchange (also for a
// text that is not a dotted IPv4 address), 2 answered with an error status.
int SnmpGet(const char* ipv4);
// 0 when an SLP reply carried exactly this address after "x-ip-addr=".
int SlpProbePrinter(const char* ipv6);
// The value after `key` up to ")" within the reply (at most 255 characters)
// into `out` (256 bytes); empty when there is none.
void ParseSlpAddress(const uint8_t* reply, size_t length, const char* key, char* out);
// True for four decimal parts of 0-255 separated by dots, nothing else.
bool IsDottedIPv4(const char* text);
