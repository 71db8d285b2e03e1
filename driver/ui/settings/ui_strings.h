// Texts of the language resource DLL: loading with a visible fallback, and
// the small formatter for messages built from resource strings.
#pragma once

#include <windows.h>

#include <cstdarg>

// Loads string `id`; a missing string (or no module) gives "id:<id> missing!"
// when that fits the buffer. The characters written.
int LoadUiString(HMODULE module, UINT id, WCHAR* buffer, int capacity);

// Formats `format` into `out` (capacity `cch` characters, always terminated):
// %! inserts the module's string of the next argument's id, %s a text (a
// blank for null), %c a character, %d %u %x %X (also with l) a 32-bit
// number; any other letter is copied without the "%". *needed receives the
// characters the whole text needs with its terminator. The characters written.
int FormatResourceMessage(HMODULE module, WCHAR* out, int cch, int* needed, const WCHAR* format, ...);
int FormatResourceMessageV(HMODULE module, WCHAR* out, int cch, int* needed, const WCHAR* format, va_list args);
