/*
 * Formats each trace line in a fixed stack buffer.
 */
#include "trace.h"

#include <strsafe.h>

#include <cstdarg>

void DebugTrace(const WCHAR* format, ...) {
  WCHAR line[1024];
  va_list args;
  va_start(args, format);
  // Longer text is cut to 1023 characters, still terminated.
  StringCchVPrintfW(line, ARRAYSIZE(line), format, args);
  va_end(args);
  OutputDebugStringW(line);
}
