// Bounded path building for the installer's fixed-size path buffers.
#include "paths.h"

#include <strsafe.h>

bool BuildPath(WCHAR* out, size_t width, std::initializer_list<LPCWSTR> parts) {
  if (!out || width == 0) return false;
  out[0] = 0;
  for (LPCWSTR part : parts) {
    // The width counts the terminator: with width 6, "C:\" and "ab" just fit, while "C:\" and
    // "abc" are refused. A null part adds nothing.
    if (FAILED(StringCchCatW(out, width, part ? part : u""))) {
      out[0] = 0;
      return false;
    }
  }
  return true;
}

LPCWSTR LastPathComponent(LPCWSTR path) {
  LPCWSTR last = wcsrchr(path, u'\\');
  return last ? last + 1 : path;
}
