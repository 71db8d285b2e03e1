/*
 * Formats a debug line into a growing heap buffer and sends it to the debugger output.
 */
#include "trace.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

bool DebugTrace(const char* format, ...) {
  if (!format) return false;
  size_t capacity = 1024;
  char* text = nullptr;
  bool fitted = false;
  for (int attempt = 0; attempt < 10; ++attempt) {
    char* grown = static_cast<char*>(realloc(text, capacity + 1));
    if (!grown) {
      free(text);
      return false;
    }
    text = grown;
    // vsnprintf uses up the list, so each attempt starts it afresh.
    va_list args;
    va_start(args, format);
    const int n = vsnprintf(text, capacity + 1, format, args);
    va_end(args);
    if (n < 0) break;  // a format the C library refuses: what was written goes out
    if ((size_t)n <= capacity) {
      fitted = true;
      break;
    }
    // Not doubled after the last attempt, so text[capacity] below stays inside the buffer.
    if (attempt < 9) capacity *= 2;
  }
  text[capacity] = 0;
  OutputDebugStringA(text);
  free(text);
  return fitted;
}
