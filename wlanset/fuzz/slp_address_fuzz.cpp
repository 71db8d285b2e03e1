// Fuzz target of the SLP reply parser: the input is one datagram.
#include <cstring>

#include "fuzz_support.h"
#include "reachability.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  vxfuzz::MachineRoot();
  char value[256];
  memset(value, 'x', sizeof value);
  ParseSlpAddress(data, size, "x-ip-addr=", value);
  if (strnlen(value, sizeof value) > 255) __builtin_trap();
  return 0;
}
