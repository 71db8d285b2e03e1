// The printer models an INF file installs: the device descriptions of the
// model lines in the models sections its [Manufacturer] section names. Plug
// and Play names the driver, and so the printer it makes, after the model's
// description, whatever name the package configuration gives it.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>
#include <vector>

// The model names of an INF text as the bytes of its file: UTF-16LE after
// its byte-order mark, UTF-8 after its mark, else the ANSI code page. Each
// name unquoted and with its %strings% put in, in file order.
std::vector<std::u16string> InfModelNamesOfBytes(const BYTE* bytes, size_t size);

// The model names of the INF file at `path`; none when the file cannot be
// read or is larger than any INF (kInfFileLimit bytes).
inline constexpr DWORD kInfFileLimit = 16u << 20;
std::vector<std::u16string> InfModelNames(LPCWSTR path);
