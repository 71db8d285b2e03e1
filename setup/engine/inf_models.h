// The printer models an INF file installs: the model lines of the models
// sections its [Manufacturer] section names, each a device description and
// the hardware IDs it matches. Plug and Play names the driver, and so the
// printer it makes, after the description of the model line that lists the
// device's hardware ID, whatever name the package configuration gives it.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>
#include <vector>

struct InfModel {
  std::u16string name;                      // never empty
  std::vector<std::u16string> hardwareIds;  // the line's fields after its install section
};

// The file sizes and text lengths the reader takes. A name longer than the
// check's names (kPackageModelChars) is given cut one character beyond them,
// so that it equals no name the check accepts; a hardware ID longer than any
// device's is cut likewise. The names, IDs and models section names of one
// INF with their strings put in may come to twice the INF's own length and
// kInfExpansionChars more: a package's INF names its models in far less.
inline constexpr DWORD kInfFileLimit = 16u << 20;
inline constexpr size_t kInfHardwareIdChars = 200;
inline constexpr size_t kInfExpansionChars = 64u << 10;

// The models of an INF as the bytes of its file (UTF-16LE after its
// byte-order mark, UTF-8 after its mark, else the ANSI code page), read as
// Windows reads it: lines end at CR LF, LF or CR; a line's key is the text
// before its first "=" when no "," comes first; fields are split at commas
// outside quotes, trimmed outside quotes and unquoted; the %strings% come
// from [Strings.<language>], else [Strings.<primary language>], else
// [Strings], a string's value cut to 511 characters. Models in file order.
// False, with `models` empty, for an INF beyond the reader's bounds.
bool InfModelsOfBytes(const BYTE* bytes, size_t size, LANGID language, std::vector<InfModel>* models);

// The models of the INF file at `path` in the system's language; true and
// none when there is no such file, false for a file larger than any INF
// (kInfFileLimit bytes), one that cannot be read, or one beyond the bounds.
bool InfModelsOfFile(LPCWSTR path, std::vector<InfModel>* models);
