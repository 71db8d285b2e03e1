// Fuzz target of the network key the tool reads from the installer's pipe on
// its standard input: the input is what the pipe carries (at most 4096
// bytes), written to a pipe whose write end is then closed.
#include <windows.h>

#include <string>

#include "fuzz_support.h"
#include "text_convert.h"
#include "wlanset_app.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  vxfuzz::MachineRoot();
  if (size > 4096) return 0;
  HANDLE read = nullptr, write = nullptr;
  if (!CreatePipe(&read, &write, nullptr, 0)) return 0;
  DWORD written = 0;
  const bool sent = !size || (WriteFile(write, data, static_cast<DWORD>(size), &written, nullptr) && written == size);
  CloseHandle(write);
  if (!sent) {
    CloseHandle(read);
    return 0;
  }
  std::u16string password = u"unset";
  const bool whole = ReadPasswordFromInput(read, &password);
  CloseHandle(read);
  // Whole only when the one end marker came last, within 256 bytes of key;
  // the key is then those bytes as UTF-8, and nothing otherwise.
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const bool expected = size >= 1 && size <= 257 && bytes.find(kWifiKeyEndMarker) == size - 1;
  if (whole != expected) __builtin_trap();
  if (whole ? password != FromUtf8(bytes.substr(0, size - 1)) : !password.empty()) __builtin_trap();
  return 0;
}
