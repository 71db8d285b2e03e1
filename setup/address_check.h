// Tells an IPv6 address text from every other text.
#pragma once

#include <windows.h>

// 1 when `text` is an IPv6 address (forms with an IPv4 tail included); 0 for
// anything else: a dotted IPv4 address, a host name, the empty text.
int ValidateIpAddress(const WCHAR* text);
