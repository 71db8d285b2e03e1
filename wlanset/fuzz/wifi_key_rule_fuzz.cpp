// Fuzz target of the rule the tool's and the installer's pages apply to a
// typed network key, against the printer's record that carries it: the
// first byte picks the machine's ANSI code page, the second the security
// mode (0-3), and the rest is the key, two bytes a character, little-endian
// (at most 80 characters).
#include <plat/machine.h>
#include <windows.h>

#include <cstring>
#include <iterator>
#include <string>

#include "fuzz_support.h"
#include "usb_config.h"
#include "wifi_key_text.h"

namespace {

// ANSI code pages of single-byte, double-byte and UTF-8 systems.
const char* const kCodePages[] = {"1252", "1250", "1251", "1253", "1254", "1255", "1256",
                                  "1257", "1258", "874",  "932",  "936",  "949",  "950", "65001"};

// The key as the printer reads it back from its field in the record; a NUL
// (which no key the rule takes holds) when the field's bytes are no whole
// text of the code page, as a key cut within a character leaves them.
std::u16string KeyInRecord(const std::u16string& key, int mode) {
  const auto payload = BuildSetWifiPayload(u"HomeNet", key, mode);
  const size_t at = mode == kWifiModeWep ? kWepKeyField : kPassphraseField;
  const size_t max = mode == kWifiModeWep ? kWepKeyMax : kPassphraseMax;
  const char* field = reinterpret_cast<const char*>(payload.data() + at);
  const int bytes = static_cast<int>(strnlen(field, max + 1));
  if (static_cast<size_t>(bytes) > max) __builtin_trap();  // the field always ends in a NUL
  if (bytes == 0) return u"";
  WCHAR back[kPassphraseMax + 1];
  const int read =
      MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, field, bytes, back, static_cast<int>(std::size(back)));
  if (read <= 0) return std::u16string(1, u'\0');
  return std::u16string(back, static_cast<size_t>(read));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  vxfuzz::MachineRoot();
  vxfuzz::Input in(data, size);
  const char* codePage = kCodePages[in.Byte() % std::size(kCodePages)];
  const int mode = in.Byte() % 4;
  std::u16string key;
  while (in.Remaining() >= 2 && key.size() < 80) key.push_back(static_cast<char16_t>(in.U16()));
  static std::string current;
  if (current != codePage) plat::SetMachineSetting("AnsiCodePage", codePage), current = codePage;

  const bool carried = IsWifiKeyCarried(mode, key);
  if (mode == 0) {
    // An open network is never refused for its key field, and the record
    // gives the printer no key with it.
    const auto payload = BuildSetWifiPayload(u"HomeNet", key, mode);
    for (size_t i = 0; i <= kPassphraseMax; ++i)
      if (payload[kPassphraseField + i]) __builtin_trap();
    for (size_t i = 0; i <= kWepKeyMax; ++i)
      if (payload[kWepKeyField + i]) __builtin_trap();
    if (!carried) __builtin_trap();
    return 0;
  }
  if (carried && !IsWifiKeyText(key)) __builtin_trap();
  if (IsWifiWpaMode(mode)) {
    // A passphrase the rule takes is of printable ASCII and reaches the
    // printer whole.
    if (!carried) return 0;
    for (char16_t c : key)
      if (c < 0x20 || c > 0x7E) __builtin_trap();
    if (KeyInRecord(key, mode) != key) __builtin_trap();
    return 0;
  }
  // WEP: the rule takes exactly the keys without control characters that
  // the record gives the printer as typed.
  if (carried != (IsWifiKeyText(key) && KeyInRecord(key, mode) == key)) __builtin_trap();
  return 0;
}
