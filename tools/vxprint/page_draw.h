// Drawing a page through a set of drawing calls of the driver interface's
// shape: the print tool hands them the driver's hooks; a test hands the same
// drawing the engine's own calls on a plain bitmap, to know what the page
// must look like.
#pragma once

#include <winddi.h>

#include <string>
#include <vector>

#include "page_image.h"

namespace vxprint {

struct DrawCalls {
  BOOL(WINAPI* copyBits)(SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*) = nullptr;
  BOOL(WINAPI* bitBlt)(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*, POINTL*, BRUSHOBJ*,
                       POINTL*, ROP4) = nullptr;
  BOOL(WINAPI* lineTo)(SURFOBJ*, CLIPOBJ*, BRUSHOBJ*, LONG, LONG, LONG, LONG, RECTL*, MIX) = nullptr;
  BOOL(WINAPI* textOut)(SURFOBJ*, STROBJ*, FONTOBJ*, CLIPOBJ*, RECTL*, RECTL*, BRUSHOBJ*, BRUSHOBJ*, POINTL*,
                        MIX) = nullptr;
};

// The engine's own drawing calls, for drawing a page on a plain bitmap.
DrawCalls EngineDrawCalls();

// Draws `image` one pixel per device pixel with its top left at the page's
// top left; `bandOrigin` is where the target's top left lies on the page.
// What falls outside the target is cut off.
BOOL DrawPageImage(const DrawCalls& calls, SURFOBJ* target, const GrayImage& image, POINTL bandOrigin);

// Draws the image of an open page file as DrawPageImage draws it, reading
// only the rows that fall on the target, a band at a time, into `band` (kept
// by the caller from page to page, so that no page-sized copy of the file is
// made). FALSE with `error` set when the file no longer holds its rows, and
// with `error` empty when the driver fails a drawing call; the page is then
// drawn in part only.
BOOL DrawPageFile(const DrawCalls& calls, SURFOBJ* target, PageImageFile& file, std::vector<BYTE>& band,
                  POINTL bandOrigin, std::string& error);

// The gray ramp and the picture of the built-in test page, made once for a
// page size and kept for its next bands and pages: the picture is millions
// of pixels, each a few trigonometric calls.
struct TestPageImages {
  SIZEL pageSize{0, 0};
  GrayImage ramp;
  GrayImage picture;
};

// The built-in test page, laid out for a page of `pageSize` pixels: text,
// lines, fills, a gray ramp and an image. With `images`, the ramp and the
// picture are taken from it (made there first when its size differs).
BOOL DrawTestPage(const DrawCalls& calls, SURFOBJ* target, SIZEL pageSize, POINTL bandOrigin,
                  TestPageImages* images = nullptr);

}  // namespace vxprint
