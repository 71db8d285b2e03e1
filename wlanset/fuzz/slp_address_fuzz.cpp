// Fuzz target of the datagram readers: the SLP value parser and the SNMP
// answer test; the input is one datagram.
#include <cstring>

#include "fuzz_support.h"
#include "net_probe_bytes.h"
#include "reachability.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  vxfuzz::MachineRoot();
  char value[256];
  memset(value, 'x', sizeof value);
  ParseSlpAddress(data, size, "x-ip-addr=", value);
  if (strnlen(value, sizeof value) > 255) __builtin_trap();
  char mdl[256];
  SlpValueAfterKey(data, size, "MDL:", ';', mdl, sizeof mdl);
  IsPackageSysObjectAnswer(data, size);
  return 0;
}
