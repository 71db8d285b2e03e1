// Fuzz target of the scanner's readers of system replies: the first byte
// chooses the reader (BSSID records, an NDISUIO binding reply, the UTF-8
// check of SSID bytes), the rest is the reply.
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "scanner.h"
#include "wifi_profile.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  vxfuzz::MachineRoot();
  if (size < 1) return 0;
  const BYTE* reply = data + 1;
  size_t length = size - 1;
  switch (data[0] % 3) {
    case 0: {
      if (length < 4) return 0;
      uint32_t count;
      memcpy(&count, reply, 4);
      std::vector<WlanBssEntry> out;
      ReadBssidRecords(reply + 4, length - 4, count % 4096, [](uint32_t p) { return static_cast<int32_t>(p); }, &out);
      for (const WlanBssEntry& e : out)
        if (e.ssid[32] != 0) __builtin_trap();
      break;
    }
    case 1: {
      std::u16string name, description;
      if (ReadNdisBinding(reply, length, &name, &description) && (name.empty() || name.size() > 255)) __builtin_trap();
      break;
    }
    default: {
      const char* reason = nullptr;
      int position = 0;
      int at = IsValidUtf8(reply, length, &reason, &position);
      if (at != -1 && (at < 0 || static_cast<size_t>(at) >= length || !reason || position < 1 || position > 4))
        __builtin_trap();
      break;
    }
  }
  return 0;
}
