// Conversions between the tool's wide texts and byte texts.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

// Wide text to bytes in code page `cp` (CP_UTF8, CP_ACP).
std::string ToCodePage(UINT cp, std::u16string_view text);
// Bytes in code page `cp` to wide text.
std::u16string FromCodePage(UINT cp, std::string_view bytes);
inline std::string ToUtf8(std::u16string_view text) { return ToCodePage(CP_UTF8, text); }
inline std::u16string FromUtf8(std::string_view bytes) { return FromCodePage(CP_UTF8, bytes); }
