// Raster operations on the 8-bit gray page.
#include "pdev.h"

// Placeholders until the raster transforms land: each leaves the raster as
// it is and reports success, so that the page still travels to the module.
BOOL Rotate90(BYTE*, INT32, INT32, int) { return TRUE; }
BOOL Rotate180(BYTE*, INT32, INT32) { return TRUE; }
BOOL ApplyImageFlags(PDEV*) { return TRUE; }
BOOL PlaceReducedPage(PDEV*, INT32, INT32, INT32, INT32, BYTE*) { return TRUE; }
