// Trace lines of the UI DLL to the debugger output.
#pragma once

#include <windows.h>

// Formats with the wide printf rules (%s is a wide text) and writes the line.
void DebugTrace(const WCHAR* format, ...);
