// Fuzz target of the network printer page's address check: the input, two
// bytes a character (little-endian), is the text typed into the address
// field, of at most the field's 48 characters and of any characters.
#include <string>

#include "address_check.h"
#include "fuzz_support.h"
#include "net_print_info.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  vxfuzz::MachineRoot();
  if (size > 2 * kNetAddressChars) return 0;
  std::u16string text;
  for (size_t i = 0; i + 1 < size; i += 2) text.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
  // The terminator ends the field's text, as it does in the edit control.
  text = text.c_str();
  // A text the page takes is one the install makes a port for.
  if (NetPrinterInputAccepted(text.c_str()) && !IsPrinterAddressText(text.c_str())) __builtin_trap();
  return 0;
}
