// Fuzz target of the readers of the search after a wireless configuration:
// the first byte picks the reader, the next gives the length of the model
// name (one character per byte), then the model name. Readers 0 to 2: the
// rest is one datagram (at most 1024 bytes, the search's receive buffer)
// through the SLP name test, the sysName.0 test or the sysDescr.0 test.
// Reader 3: the rest is a run of senders (one byte each, low five bits: the
// sender, the rest: the limit) through the per-sender count.
#include <string>
#include <vector>

#include "address_check.h"
#include "fuzz_support.h"
#include "post_config_search.h"

namespace {

void CountSenders(const std::vector<uint8_t>& run) {
  SenderCounts counts;
  size_t taken[32] = {};
  for (uint8_t b : run) {
    const size_t sender = b & 31, limit = b >> 5;
    const bool expected = taken[sender] < limit;
    if (counts.Take("10.0.0." + std::to_string(sender), limit) != expected) __builtin_trap();
    if (expected) ++taken[sender];
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  vxfuzz::MachineRoot();
  vxfuzz::Input in(data, size);
  const int reader = in.Byte() % 4;
  const std::u16string model = in.Name(64);
  const std::vector<uint8_t> rest = in.Rest();
  if (reader == 3) {
    CountSenders(rest);
    return 0;
  }
  if (rest.size() > 1024) return 0;
  // A copy of exactly the datagram's size, so that a read past it is caught.
  const std::string datagram(rest.begin(), rest.end());
  switch (reader) {
    case 0: {
      std::u16string printerName = u"unset";
      if (SlpNamesModel(reinterpret_cast<const BYTE*>(datagram.data()), datagram.size(), model, &printerName)) {
        // A found name becomes an install address: a host name or nothing.
        if (model.empty() || (!printerName.empty() && !IsPrinterAddressText(printerName.c_str()))) __builtin_trap();
      }
      break;
    }
    // No model name (a model key the configuration does not name) is no
    // printer of the package, whatever the answer says.
    case 1:
      if (SysNameNamesModel(datagram.data(), static_cast<int>(datagram.size()), model) && model.empty())
        __builtin_trap();
      break;
    default:
      if (SysDescrNamesModel(datagram.data(), static_cast<int>(datagram.size()), model) && model.empty())
        __builtin_trap();
      break;
  }
  return 0;
}
