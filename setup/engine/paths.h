// Bounded path building for the installer's fixed-size path buffers.
#pragma once

#include <windows.h>

#include <cstddef>
#include <initializer_list>

// Writes the parts one after another into `out` (`width` characters). A path
// that does not fit is refused: `out` becomes empty and the result is false,
// so a cut path can never name a different file.
bool BuildPath(WCHAR* out, size_t width, std::initializer_list<LPCWSTR> parts);

// The last path component of `path` (the whole text when it has no backslash).
LPCWSTR LastPathComponent(LPCWSTR path);
