// The one rule for a wireless network key, for the installer's Wi-Fi page
// and the wireless tool's pages alike: a key the computer's profile of the
// network or the printer cannot hold is refused where it is typed, not after
// a connection that fails without saying why.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

// The security modes of the printer's wireless settings record that carry a
// key: WEP, and WPA/WPA2 (the tool sends 3; the record takes 2 alike).
inline constexpr int kWifiModeWep = 1;
inline constexpr int kWifiModeWpa = 3;

// The key fields of the record: the key in the ANSI code page, cut to this
// many bytes and NUL-terminated.
inline constexpr size_t kWifiWepKeyBytes = 26;
inline constexpr size_t kWifiPassphraseBytes = 64;

inline bool IsWifiWpaMode(int mode) { return mode == 2 || mode == kWifiModeWpa; }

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

// A WPA/WPA2 key of 64 hexadecimal digits: the pre-shared key itself, not a
// passphrase (which has 8 to 63 characters).
inline bool IsWifiHexKey(const std::u16string& key) {
  if (key.size() != 64) return false;
  for (char16_t c : key)
    if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'))) return false;
  return true;
}

// The key's length for its mode, which the pages check as the key is typed:
// WEP any key that is not empty; WPA/WPA2 a passphrase of 8 to 63
// characters or a key of 64 hexadecimal digits; any other mode takes none.
inline bool IsWifiKeyLengthValid(int mode, const std::u16string& key) {
  if (mode == kWifiModeWep) return !key.empty();
  if (!IsWifiWpaMode(mode)) return true;
  return (key.size() >= 8 && key.size() <= 63) || IsWifiHexKey(key);
}

// Whether the printer's record carries `key` for `mode` as it was typed. The
// record holds the key in the ANSI code page, which would give the printer
// question marks or other characters for one it has not, and cuts a key
// longer than its field. A WPA/WPA2 passphrase is of printable ASCII
// (U+0020-U+007E), which every ANSI code page holds; a WEP key is any whose
// characters the ANSI code page holds, within the field's 26 bytes. A key
// IsWifiKeyText refuses is never carried. Any other mode (an open network)
// sends no key, so whatever its hidden field still holds is no reason to
// refuse it.
inline bool IsWifiKeyCarried(int mode, const std::u16string& key) {
  if (mode != kWifiModeWep && !IsWifiWpaMode(mode)) return true;
  if (!IsWifiKeyText(key)) return false;
  if (IsWifiWpaMode(mode)) {
    for (char16_t c : key)
      if (c < 0x20 || c > 0x7E) return false;
    return key.size() <= kWifiPassphraseBytes;
  }
  if (key.empty()) return true;
  // Carried unchanged when the bytes read back as the key: a character the
  // code page lacks comes back as "?" or as the one it was fitted to.
  const int chars = static_cast<int>(key.size());
  const int bytes = WideCharToMultiByte(CP_THREAD_ACP, 0, key.c_str(), chars, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0 || static_cast<size_t>(bytes) > kWifiWepKeyBytes) return false;
  char field[kWifiWepKeyBytes];
  if (WideCharToMultiByte(CP_THREAD_ACP, 0, key.c_str(), chars, field, bytes, nullptr, nullptr) != bytes) return false;
  WCHAR back[kWifiWepKeyBytes];
  const int read = MultiByteToWideChar(CP_THREAD_ACP, 0, field, bytes, back, static_cast<int>(kWifiWepKeyBytes));
  return read == chars && key.compare(0, key.size(), back, static_cast<size_t>(read)) == 0;
}
