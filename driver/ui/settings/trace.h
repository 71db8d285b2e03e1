// Trace lines of the UI DLL to the debugger output.
#pragma once

#include <windows.h>

// Formats with the narrow printf rules and writes the text to the debugger
// output. The text may be of any length: the buffer starts at 1024 bytes and
// doubles while the text does not fit, at most ten times in all; a text that
// still does not fit is written cut. True when the whole text was written;
// false for a null format or when memory runs out (nothing is written then).
bool DebugTrace(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
