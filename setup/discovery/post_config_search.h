// Searches of the network for the printers of one model key, filling the
// caller's list (emptied first) with entries of the model key, the address
// and, over SLP, the host name.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>
#include <utility>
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

// The readers of the searches' replies.
// The model and printer name of an SLP reply; false when either is missing
// or the model is not `modelName` (letter case ignored). A printer name that
// is no host name (IsPrinterAddressText) comes back empty.
bool SlpNamesModel(const BYTE* reply, size_t length, const std::u16string& modelName, std::u16string* printerName);
// The text of a sysName.0 answer of `got` bytes ends with the model name.
bool SysNameNamesModel(const char* d, int got, const std::u16string& modelName);
// The value of a sysDescr.0 answer (from byte 40 up to its first NUL) holds the model name.
bool SysDescrNamesModel(const char* d, int got, const std::u16string& modelName);

// How many entries the replies of one sender have given in this search.
class SenderCounts {
 public:
  // Counts one more entry of `sender`; false when it has `limit` already.
  bool Take(const std::string& sender, size_t limit);

 private:
  std::vector<std::pair<std::string, size_t>> counts_;
};
