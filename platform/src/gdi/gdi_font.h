// Fonts realised from a LOGFONTW: the FreeType face, its metrics in pixels
// and its glyph advances. Internal to GDI (gdi_fonts.cpp, gdi_text.cpp).
#pragma once

#include <win/gdi.h>

#include <map>
#include <memory>
#include <string>

#include <ft2build.h>
#include FT_FREETYPE_H

namespace plat::gdi {

struct RealFont {
  FT_Face face = nullptr;
  std::string path;
  std::u16string family;  // the face name GDI reports (the requested alias when it was one)
  int em = 16;            // pixels per em
  int ascent = 0, descent = 0, height = 0;
  int internalLeading = 0, externalLeading = 0;
  int aveWidth = 0, maxWidth = 0;
  int weight = FW_NORMAL;
  bool italic = false, underline = false, strikeOut = false;
  bool fixedPitch = false;
  bool antialias = true;
  double escapement = 0;  // radians, counter-clockwise
  int underlinePos = 0, underlineThickness = 1;
  std::map<char16_t, int> advances;
  int Advance(char16_t c);  // whole pixels, as GDI widths are
};

// The realised font for a LOGFONTW (cached); never null: an unknown face is
// replaced, as the font mapper does, by the face of the family it asks for.
std::shared_ptr<RealFont> Realize(const LOGFONTW& lf);
void FillTextMetrics(const RealFont& f, TEXTMETRICW* tm);

}  // namespace plat::gdi
