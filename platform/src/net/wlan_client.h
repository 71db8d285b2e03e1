// Client handles and returned buffers of the Native Wi-Fi functions (per process).
#pragma once

#include <windows.h>

#include <cstddef>

namespace plat {

HANDLE OpenWlanClient(DWORD version);
bool CloseWlanClient(HANDLE h);
bool WlanClientOpen(HANDLE h);

// A zeroed buffer counted until WlanFree; null when memory is exhausted.
void* WlanAlloc(size_t bytes);
void WlanFree(void* p);

}  // namespace plat
