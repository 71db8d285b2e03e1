// Text watermarks and bitmap overlays.
#include "pdev.h"

// Placeholder until watermark rendering lands: the page is left unchanged.
BOOL ApplyWatermark(PDEV*) { return TRUE; }
