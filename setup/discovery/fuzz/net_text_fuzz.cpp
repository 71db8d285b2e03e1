// Fuzz target of the network texts the installer reads: the first byte picks
// the reader. Even: the rest through the IPv6 address test and the printer
// address test, one character per byte, or (bit 1 set) two bytes a
// character, little-endian, so that texts beyond U+00FF and halves of
// surrogate pairs come up. Odd: a target address (4 bytes), an identifier
// and a sequence number (2 bytes each), then a datagram through the
// echo-reply test.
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
    if (data[0] & 2) {
      for (size_t i = 1; i + 1 < size; i += 2) text.push_back(static_cast<char16_t>(data[i] | data[i + 1] << 8));
    } else {
      for (size_t i = 1; i < size; ++i) text.push_back(static_cast<char16_t>(data[i]));
    }
    int r = ValidateIpAddress(text.c_str());
    if (r != 0 && r != 1) __builtin_trap();
    // The reader sees the text up to its first zero, as any caller's.
    const std::u16string seen(text.c_str());
    if (!IsPrinterAddressText(seen.c_str())) return 0;
    // Whatever it accepts may stand in a port's name: ASCII letters, digits
    // and the address marks only, so no separator of ports or keys.
    for (char16_t c : seen) {
      const bool letterOrDigit = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
      if (!letterOrDigit && c != u'-' && c != u'.' && c != u':') __builtin_trap();
    }
    if (seen.size() > kMaxPrinterAddress) __builtin_trap();
    // Digits and dots only are a dotted address that every resolver reads
    // alike: four parts of 0 to 255 without a leading zero.
    if (seen.find_first_not_of(u"0123456789.") == std::u16string::npos) {
      size_t parts = 0;
      for (size_t start = 0; start <= seen.size(); ++parts) {
        size_t end = seen.find(u'.', start);
        if (end == std::u16string::npos) end = seen.size();
        const std::u16string part = seen.substr(start, end - start);
        if (part.empty() || part.size() > 3 || (part.size() > 1 && part[0] == u'0')) __builtin_trap();
        unsigned value = 0;
        for (char16_t c : part) value = value * 10 + static_cast<unsigned>(c - u'0');
        if (value > 255) __builtin_trap();
        start = end + 1;
      }
      if (parts != 4) __builtin_trap();
    }
    // A text the machine's resolver reads as an address (octal, hexadecimal
    // or fewer parts included) is accepted only as the address it reads.
    const std::string narrow(seen.begin(), seen.end());
    const u_long read = inet_addr(narrow.c_str());
    if (read != INADDR_NONE) {
      in_addr a;
      a.s_addr = read;
      if (narrow != inet_ntoa(a)) __builtin_trap();
    }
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
