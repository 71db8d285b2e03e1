// Searches of the network for the printers of one model key, filling the
// caller's list (emptied first) with entries of the model key, the address
// and, over SLP, the host name.
#pragma once

#include <windows.h>

#include <cstddef>
#include <vector>

#include "printer_records.h"

// From every local IPv4 address; `platform` "1" asks by SNMP, anything else by SLP.
void SearchNetPrintersIPv4(std::vector<NetPrintInfo>& found, const WCHAR* modelKey, const WCHAR* platform);
// SLP to the IPv6 group FF02::116; the address is the printer's own
// "x-ip-addr=" value.
void SearchNetPrintersIPv6(std::vector<NetPrintInfo>& found, const WCHAR* modelKey);

// The value of `key` in an SLP reply ("MDL:" ends at ";", every other key at
// ")"), at most 255 characters, into `out` (256 bytes); empty when the key
// or its terminator within the reply is missing.
void ExtractSlpToken(const BYTE* reply, size_t length, const char* key, char* out);
