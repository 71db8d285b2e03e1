// The clustered-dot halftone screen that turns a page's 8-bit gray raster
// into toner bits: one bit per pixel at the 600 print quality, a two-bit
// toner level per pixel at 1200.
#pragma once

#include <windows.h>

// Screens `height` rows of `width` gray pixels (0 black, 255 white, rows top
// down, no padding) into `output`, packed most significant bit first with no
// padding between rows. `output` must hold width x height / 8 bytes (two bits
// per pixel: / 4). `output` may be `gray` itself (the page screened in
// place): each output byte is written only once the pixels it holds have
// been read, and never lies further into the buffer than they do. Returns
// the number of bytes written, 0 when the raster or the output is missing or
// the size is not positive.
DWORD ScreenPage(const BYTE* gray, INT32 width, INT32 height, BYTE* output, SHORT printQuality);

// The bytes ScreenPage writes for a page of this size and quality.
DWORD ScreenOutputBytes(INT32 width, INT32 height, SHORT printQuality);

// The code paths of the screen: the driver takes the fastest the processor
// has (AVX2, else SSE2 for widths of whole 16-pixel periods, else the plain
// loop). Tests force each path in turn, so that every one is checked on any
// processor; the choice holds for the whole process.
enum class ScreenPath { Fastest, Sse2, Plain };
void ForceScreenPath(ScreenPath path);
