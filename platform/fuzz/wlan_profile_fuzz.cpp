// Fuzz target of the wireless profile reader: any text is either refused with
// ERROR_BAD_PROFILE and a reason, or read; a profile that is read writes back
// in its normal form, which reads again to the same profile (its names
// among it) and the same normal form.
#include <wlanapi.h>

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "wlan_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  plat::WlanProfile profile;
  DWORD reason = 0;
  DWORD rc = plat::ParseWlanProfile(text, &profile, &reason);
  if (rc == ERROR_BAD_PROFILE) {
    if (reason == 0) abort();
    return 0;
  }
  if (rc != ERROR_SUCCESS) abort();
  for (plat::WlanKeyForm form : {plat::WlanKeyForm::Plain, plat::WlanKeyForm::Protected}) {
    std::string written = plat::WriteWlanProfile(profile, form);
    plat::WlanProfile again;
    if (plat::ParseWlanProfile(written, &again, &reason) != ERROR_SUCCESS) abort();
    if (plat::WriteWlanProfile(again, form) != written || again.key != profile.key || again.ssid != profile.ssid ||
        again.name != profile.name || (!profile.ssidName.empty() && again.ssidName != profile.ssidName))
      abort();
  }
  return 0;
}
