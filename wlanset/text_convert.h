// Conversions between the tool's wide texts and byte texts.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

// Wide text to bytes in code page `cp` (CP_UTF8, CP_ACP).
std::string ToCodePage(UINT cp, std::u16string_view text);
// The same for text that goes to a peer: no best-fit look-alikes (a
// fullwidth quote must not turn into a quote), and false when a character
// has no form in the code page.
bool ToCodePageExact(UINT cp, std::u16string_view text, std::string* out);
// Bytes in code page `cp` to wide text.
std::u16string FromCodePage(UINT cp, std::string_view bytes);
inline std::string ToUtf8(std::u16string_view text) { return ToCodePage(CP_UTF8, text); }
inline std::u16string FromUtf8(std::string_view bytes) { return FromCodePage(CP_UTF8, bytes); }
