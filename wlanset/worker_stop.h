// The wizard's watchdog asks a worker it gave up on to stop: the workers
// look at this before and after each of their waits.
#pragma once

#include <windows.h>

bool WorkerStopRequested();
// Waits `ms`; false when the worker is asked to stop.
bool WorkerWait(DWORD ms);
