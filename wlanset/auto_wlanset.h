// Automatic mode: the installer's configuration run without a window, and
// the result record it writes back.
#pragma once

#include <windows.h>

#include <string>

// 0-6 (AutoWlansetResult); `mode` -1 means that no mode was given.
int AutoWlanset(int mode, const std::u16string& port, const std::u16string& ssid, const std::u16string& password);
// Writes the 88 bytes of g_WifiAutoResult in one write and closes the handle.
void WriteAutoResult(HANDLE output);
