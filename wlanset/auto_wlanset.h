// Automatic mode: the installer's configuration run without a window, and
// the result record it writes back.
#pragma once

#include <windows.h>

#include <string>

// 0-6 (AutoWlansetResult); `mode` -1 means that no mode was given.
// `keyArrived` false: the installer's key for the given network did not
// arrive whole, so that network is not configured (2, nothing sent).
int AutoWlanset(int mode, const std::u16string& port, const std::u16string& ssid, const std::u16string& password,
                bool keyArrived = true);
// Writes the 88 bytes of g_WifiAutoResult in one write and closes the handle.
void WriteAutoResult(HANDLE output);
