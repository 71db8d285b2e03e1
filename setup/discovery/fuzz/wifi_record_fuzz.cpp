// Fuzz target of the wireless tool's result record as the installer reads
// it from the pipe: the input is the 88 bytes of one record (shorter inputs
// are filled with zeros), taken for its result message and for the address
// the search after the configuration looks for.
#include <cstring>
#include <string>

#include "address_check.h"
#include "fuzz_support.h"
#include "wlanset_page.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  vxfuzz::MachineRoot();
  if (size > sizeof(WifiAutoResult)) return 0;
  WifiAutoResult record = {};
  memcpy(&record, data, size);
  WifiResultText(record.result);
  bool byIPv4 = false;
  const std::u16string address = RecordAddress(record, &byIPv4);
  if (byIPv4 != (record.reachability == 1)) __builtin_trap();
  // The address becomes an install target's: an address or host name only,
  // and never more than its field of the record holds.
  if (!address.empty() && !IsPrinterAddressText(address.c_str())) __builtin_trap();
  if (address.size() >= (byIPv4 ? sizeof record.ipv4 : sizeof record.ipv6)) __builtin_trap();
  return 0;
}
