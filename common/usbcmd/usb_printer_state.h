// What the installer and the wireless tool ask about the connected USB
// printer before they talk to it: whether it is reached through its
// IPP-over-USB interface, and whether its spooler queue is empty.
#pragma once

#include <windows.h>

// True when a present device exposes the IPP-over-USB printer interface.
bool IsSupportIPPOverUSB();
// False when the first printer on `port` (exact name) has jobs queued; true
// otherwise, also when no printer uses the port or the printers cannot be listed.
bool IsPrinterIdle(const WCHAR* port);
