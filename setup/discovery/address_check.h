// Tells an IPv6 address text from every other text, and a text that may
// name a printer on the network from one that may not.
#pragma once

#include <windows.h>

// 1 when `text` is an IPv6 address (forms with an IPv4 tail included); 0 for
// anything else: a dotted IPv4 address, a host name, the empty text.
int ValidateIpAddress(const WCHAR* text);

// True when `text` may stand for a printer's network address in a port
// name and its registry key: an IPv4 or IPv6 address text, or a host name
// of ASCII letters, digits, "-" and ".". Texts from the network or from a
// device (a comma would make a port list, a backslash another key) are
// checked with it before they become an install target's address.
bool IsPrinterAddressText(const WCHAR* text);
