// The FreeType library object of GDI and of the graphics engine: its memory
// comes from the process's kept large blocks, so that the glyph bitmaps of
// large text (a watermark across a page) are not fresh from the system for
// every glyph.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

namespace plat {

// A new library with the default modules, or null.
FT_Library NewFreeTypeLibrary();

}  // namespace plat
