// The halftone screen that turns the gray page into toner bits.
#include "pdev.h"

// Placeholder until the clustered-dot screen lands: the output stays as the
// caller zeroed it (no toner) and no raster bytes are counted.
DWORD ScreenPage(const BYTE* gray, INT32, INT32, BYTE* output, SHORT) {
  if (!gray || !output) return 0;
  return 0;
}
