// Pieces of the text functions that the string, formatting and conversion
// files share.
#pragma once

#include <win/text.h>

#include <cstdarg>
#include <string>
#include <string_view>

namespace plat::text {

// Simple case mapping of one UTF-16 unit (Basic Latin, Latin-1, Latin
// Extended-A, Greek, Cyrillic, full-width Latin); other units map to
// themselves.
WCHAR UpperChar(WCHAR c);
WCHAR LowerChar(WCHAR c);

// Formats into out[0..capacity) without a terminator and returns the number
// of characters the whole text needs. Characters past `capacity` are counted
// but not written; `args` is left untouched.
size_t FormatV(WCHAR* out, size_t capacity, const WCHAR* format, va_list args);
size_t FormatV(char* out, size_t capacity, const char* format, va_list args);

// Conversions with the machine's ANSI code page; what does not map becomes
// '?' (or U+003F).
std::u16string AnsiToWide(std::string_view text);
std::string WideToAnsi(std::u16string_view text);

}  // namespace plat::text
