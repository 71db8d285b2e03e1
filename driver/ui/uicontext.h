// The UI context: what every entry point of the UI DLL builds for a printer
// (its driver name, the working devmode with the field table, the resource
// DLLs), and the process-wide state the DLL keeps between calls.
#pragma once

#include <windows.h>

#include "field_table.h"

// The DLL's own module handle, kept at process attach.
void SetUiModuleHandle(HMODULE module);
HMODULE UiModuleHandle();
// Frees the process-wide state (language DLL, context copy) at process detach.
void ReleaseProcessUiState();
