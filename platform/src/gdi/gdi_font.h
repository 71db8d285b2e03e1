// Fonts realised from a LOGFONTW: the FreeType face, its metrics in pixels,
// its glyph advances and the linked faces that draw the characters it lacks.
// Internal to GDI (gdi_fonts.cpp, gdi_text.cpp).
#pragma once

#include <win/gdi.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

namespace plat::gdi {

struct RealFont {
  FT_Face face = nullptr;
  std::string path;
  long faceIndex = 0;     // of the face in a collection file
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
  int Advance(char16_t c);  // whole pixels, as GDI widths are, of the face that draws c
  // The font whose face draws c: this one when its face has the character,
  // else the first linked face that has it, else this one (its missing-glyph
  // box). Metrics of the line stay this font's, as with Windows' font linking.
  RealFont& For(char16_t c);

  LOGFONTW log{};  // as realised, for the linked faces
  bool linksMade = false;
  std::vector<std::shared_ptr<RealFont>> links;
};

// The realised font for a LOGFONTW (cached); never null: an unknown face is
// replaced, as the font mapper does, by the face of the family it asks for.
std::shared_ptr<RealFont> Realize(const LOGFONTW& lf);
void FillTextMetrics(const RealFont& f, TEXTMETRICW* tm);

}  // namespace plat::gdi
