// Fuzz target of the "wifi.ini" reader: the input is the file.
#include <string_view>

#include "fuzz_support.h"
#include "settings_file.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  vxfuzz::MachineRoot();
  std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const SupportedDeviceId& id : ParseSupportedDeviceIds(text))
    if (id.prefix.empty() || id.second.empty()) __builtin_trap();
  WizardTitleFromText(text);
  return 0;
}
