// Overlapped requests of the layer (socket receives, address-change
// notifications). As on Windows, the request's state lives in the caller's
// OVERLAPPED: Internal is the status (pending, or the error the request
// ended with) and InternalHigh the bytes moved; completion sets its event.
#pragma once

#include <windows.h>

#include "kobject.h"

namespace plat {

void OverlappedStart(OVERLAPPED* ov);
void OverlappedComplete(OVERLAPPED* ov, DWORD error, DWORD bytes);
bool OverlappedPending(const OVERLAPPED* ov);

// GetOverlappedResult: waits (when asked) on the request's event, or on
// `object` when it has none. Sets the last error to the request's.
BOOL OverlappedResult(HANDLE object, OVERLAPPED* ov, DWORD* bytes, BOOL wait);

// Sets an event object whose handle the caller may have closed meanwhile.
void SignalEventObject(const KRef& event);
void ResetEventObject(const KRef& event);
// The event object of a handle, or null.
KRef EventOf(HANDLE h);

}  // namespace plat
