// The property-sheet entry points of the UI DLL.
#pragma once

#include <compstui.h>
#include <winddiui.h>

VX_EXTERN_C VX_EXPORT LONG WINAPI DrvDocumentPropertySheets(PPROPSHEETUI_INFO info, LPARAM lParam);
VX_EXTERN_C VX_EXPORT LONG WINAPI DrvDevicePropertySheets(PPROPSHEETUI_INFO info, LPARAM lParam);

// A document-properties call without a sheet: the output devmode only.
// 0 without a header, 5068 for a size query, 1 when done, -1 on failure.
LONG FillOutputDevmode(DOCUMENTPROPERTYHEADER* header);
// Creation and release of the first page: at release an applied sheet
// applies its settings once more.
UINT CALLBACK PageReleaseCallback(HWND hwnd, UINT msg, PROPSHEETPAGEW* page);
