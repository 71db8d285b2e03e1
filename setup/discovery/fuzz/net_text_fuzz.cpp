// Fuzz target of the network texts the installer reads: the first byte picks
// the reader. Even: the rest, one character per byte, through the IPv6
// address test and the printer address test. Odd: a target address (4 bytes), an identifier and a
// sequence number (2 bytes each), then a datagram through the echo-reply test.
#include <cstring>
#include <string>

#include "address_check.h"
#include "fuzz_support.h"
#include "ping_host.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  vxfuzz::MachineRoot();
  if (size < 1 || size > 4096) return 0;
  if ((data[0] & 1) == 0) {
    std::u16string text;
    for (size_t i = 1; i < size; ++i) text.push_back(static_cast<char16_t>(data[i]));
    int r = ValidateIpAddress(text.c_str());
    if (r != 0 && r != 1) __builtin_trap();
    // Whatever it accepts may stand in a port's name: no separator of ports or
    // keys. The reader sees the text up to its first zero, as any caller's.
    const std::u16string seen(text.c_str());
    if (IsPrinterAddressText(seen.c_str()) && seen.find_first_of(u",\\/ ") != std::u16string::npos)
      __builtin_trap();
    return 0;
  }
  if (size < 9) return 0;
  in_addr target;
  memcpy(&target, data + 1, 4);
  USHORT id, seq;
  memcpy(&id, data + 5, 2);
  memcpy(&seq, data + 7, 2);
  // A copy of exactly the datagram's size, so that a read past it is caught.
  std::string datagram(reinterpret_cast<const char*>(data + 9), size - 9);
  IsEchoReplyFor(reinterpret_cast<const BYTE*>(datagram.data()), datagram.size(), target, id, seq);
  return 0;
}
