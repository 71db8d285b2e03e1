// The one rule for the characters of a wireless network key, for the
// installer's Wi-Fi page and the wireless tool's pages alike: a key the
// computer's profile of the network or the printer cannot hold is refused
// where it is typed, not after a connection that fails without saying why.
#pragma once

#include <cstddef>
#include <string>

// False when `key` holds a control character (U+0000-U+001F, U+007F-U+009F)
// or half of a surrogate pair without its other half.
inline bool IsWifiKeyText(const std::u16string& key) {
  for (size_t i = 0; i < key.size(); ++i) {
    const char16_t c = key[i];
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return false;
    if (c >= 0xDC00 && c < 0xE000) return false;  // a low half with no high half before it
    if (c >= 0xD800 && c < 0xDC00) {
      if (i + 1 == key.size() || key[i + 1] < 0xDC00 || key[i + 1] >= 0xE000) return false;
      ++i;  // the whole pair
    }
  }
  return true;
}
