// Fuzz target of the hotspot's status reply reader: the input is the reply body.
#include <string>

#include "fuzz_support.h"
#include "hotspot.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  vxfuzz::MachineRoot();
  LinkStatusConfirms(std::string(reinterpret_cast<const char*>(data), size), u"wlanset120000", u"Home");
  return 0;
}
