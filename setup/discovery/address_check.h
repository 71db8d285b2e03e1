// Tells an IPv6 address text from every other text, and a text that may
// name a printer on the network from one that may not.
#pragma once

#include <windows.h>

#include <cstddef>

// 1 when `text` is an IPv6 address (forms with an IPv4 tail included); 0 for
// anything else: a dotted IPv4 address, a host name, the empty text.
int ValidateIpAddress(const WCHAR* text);

// The longest printer address a port carries: the host-address field of
// the port's record.
constexpr size_t kMaxPrinterAddress = 48;

// True when `text` may stand for a printer's network address in a port
// name and its registry key: an IPv4 address text of four decimal parts (no
// part with a leading zero) or an IPv6 one, or a host name of labels of ASCII
// letters, digits and "-" (none empty, none beginning or ending with "-", not
// all of them numbers as a resolver reads them: decimal, or "0x" and
// hexadecimal digits) joined by dots, at most kMaxPrinterAddress characters in
// all (so no label passes 63) and no device name of the system ("COM1",
// "NUL"). Texts from the network or
// from a device (a comma would make a port list, a backslash another key, a
// name too long for the port would leave the printer without one) are
// checked with it before they become an install target's address.
bool IsPrinterAddressText(const WCHAR* text);
