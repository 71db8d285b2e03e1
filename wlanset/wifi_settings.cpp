// The wizard's network record and the security code texts.
#include "wifi_settings.h"

#include <strsafe.h>

#include "ui_text.h"

WifiSettings& GetWifiSettings() {
  static WifiSettings settings;
  return settings;
}

void SecurityModeText(int code, WCHAR* out) {
  constexpr size_t kChars = 512;
  const WCHAR* text = u"UNKNOWN";
  std::u16string none;
  switch (code) {
    case 0:
      none = GetUiText(32);
      text = none.c_str();
      break;
    case 1: text = u"WEP"; break;
    case 2:
    case 3: text = u"WPA/WPA2"; break;
    case 4: text = u"WPA_ENTERPRISE"; break;
    case 5: text = u"WPA2_ENTERPRISE"; break;
    case 6: text = u"Security_Auto"; break;
    default: break;
  }
  StringCchCopyW(out, kChars, text);
}
