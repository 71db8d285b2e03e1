// Fuzz target of the profile XML readers: the input is a profile text as
// UTF-8 bytes.
#include <string>

#include "fuzz_support.h"
#include "text_convert.h"
#include "wifi_profile.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  vxfuzz::MachineRoot();
  std::u16string xml = FromUtf8(std::string(reinterpret_cast<const char*>(data), size));
  std::u16string key = GetProfileKey(xml);
  if (g_bProtectPassword && !key.empty()) __builtin_trap();
  GetProfileSsid(xml);
  return 0;
}
