// The engine's text: fonts over the metric-compatible Liberation faces,
// strings laid out with their advances, and EngTextOut, which renders each
// glyph as a one-bit bitmap through FreeType.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "engine_internal.h"
#include "ft_library.h"

namespace plat {
namespace {

// Creates fonts and strings for a caller and draws them: EngineCreateFont opens a face at a pixel
// height, EngineCreateString turns text into glyph indices with positions, and EngTextOut renders
// those glyphs again and plots their set bits. Callers hold pointers to the FONTOBJ and STROBJ
// embedded in heap objects, and those addresses are the map keys. One mutex guards the maps, the
// FreeType library and the glyph slot of each face. A string's glyph indices belong to the font it
// was made with, so it should be drawn with that font.
struct EngFont {
  FONTOBJ fo{};
  // Owned, but without a destructor to release it: code that drops an EngFont with an open face
  // must call FT_Done_Face first.
  FT_Face face = nullptr;
  LONG pixelHeight = 0;
};

struct EngString {
  STROBJ so{};
  std::vector<GLYPHPOS> pos;
  std::u16string text;
};

struct TextState {
  std::mutex lock;
  FT_Library library = nullptr;
  std::map<FONTOBJ*, std::unique_ptr<EngFont>> fonts;
  std::map<STROBJ*, std::unique_ptr<EngString>> strings;
  ULONG uniq = 1;
};

TextState& Text() {
  static TextState* s = new TextState;
  return *s;
}

const char* const kFontFolders[] = {"/usr/share/fonts/truetype/liberation2/", "/usr/share/fonts/truetype/liberation/"};

// The Liberation file for a face name: serif for the Times family, mono for
// Courier, sans for everything else.
std::string FontFile(const std::u16string& face, bool bold, bool italic) {
  std::string name;
  // Only ASCII is folded to lower case. Other characters become '?', which cannot match the names
  // tested below.
  for (char16_t c : face) name += (c < 128) ? (char)std::tolower((int)c) : '?';
  const bool serif = name.find("times") != std::string::npos ||
                     (name.find("serif") != std::string::npos && name.find("sans") == std::string::npos);
  // Mono wins over serif when both match. "Courier New" in bold italic gives
  // LiberationMono-BoldItalic.ttf, while "MS Sans Serif" contains "sans" and so stays with the
  // sans family.
  const bool mono = name.find("courier") != std::string::npos || name.find("mono") != std::string::npos;
  std::string family = mono ? "LiberationMono" : serif ? "LiberationSerif" : "LiberationSans";
  const char* style = bold && italic ? "BoldItalic" : bold ? "Bold" : italic ? "Italic" : "Regular";
  return family + "-" + style + ".ttf";
}

// Must be called with the lock held.
EngFont* FindFont(TextState& s, FONTOBJ* pfo) {
  // The pointer is only compared, not followed, so a FONTOBJ that was not made here simply yields
  // null.
  auto it = s.fonts.find(pfo);
  return it == s.fonts.end() ? nullptr : it->second.get();
}

// Renders one glyph as one bit per pixel into the face's glyph slot.
bool RenderGlyph(EngFont* f, HGLYPH hg, bool bold) {
  FT_Face face = f->face;
  if (FT_Load_Glyph(face, (FT_UInt)hg, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_MONO)) return false;
  // Emboldening works on the outline, so it has to come between loading and rendering. The
  // strength is in 1/64 pixel: a height of 48 gives 128, two pixels, and small fonts get at least
  // one.
  if (bold && face->glyph->format == FT_GLYPH_FORMAT_OUTLINE)
    FT_Outline_Embolden(&face->glyph->outline, std::max<FT_Pos>(64, f->pixelHeight * 64 / 24));
  return FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO) == 0;
}

}  // namespace

FONTOBJ* EngineCreateFont(const std::u16string& face, LONG pixelHeight, bool bold, bool italic) {
  if (pixelHeight <= 0) return nullptr;
  auto& s = Text();
  std::lock_guard<std::mutex> g(s.lock);
  // The library is made with the first font and then kept for later ones.
  if (!s.library && !(s.library = NewFreeTypeLibrary())) return nullptr;
  auto f = std::make_unique<EngFont>();
  const std::string file = FontFile(face, bold, italic);
  for (const char* folder : kFontFolders)
    if (!FT_New_Face(s.library, (std::string(folder) + file).c_str(), 0, &f->face)) break;
  if (!f->face) return nullptr;
  if (FT_Set_Pixel_Sizes(f->face, 0, (FT_UInt)pixelHeight)) {
    FT_Done_Face(f->face);
    return nullptr;
  }
  f->pixelHeight = pixelHeight;
  f->fo.iUniq = s.uniq++;
  f->fo.iFace = f->fo.iUniq;
  // Rounds 26.6 up to whole pixels: 10.5 pixels are 672, and (672 + 63) >> 6 is 11.
  f->fo.cxMax = (ULONG)((f->face->size->metrics.max_advance + 63) >> 6);
  f->fo.flFontType = FO_TYPE_TRUETYPE;
  f->fo.sizLogResPpi = SIZE{600, 600};
  FONTOBJ* pfo = &f->fo;
  s.fonts[pfo] = std::move(f);
  return pfo;
}

void EngineDeleteFont(FONTOBJ* pfo) {
  auto& s = Text();
  std::lock_guard<std::mutex> g(s.lock);
  EngFont* f = FindFont(s, pfo);
  if (!f) return;
  // The face goes first, since erasing the map entry frees the EngFont that holds it.
  FT_Done_Face(f->face);
  s.fonts.erase(pfo);
}

STROBJ* EngineCreateString(FONTOBJ* pfo, const std::u16string& text, POINTL origin) {
  auto& s = Text();
  std::lock_guard<std::mutex> g(s.lock);
  EngFont* f = FindFont(s, pfo);
  if (!f) return nullptr;
  auto str = std::make_unique<EngString>();
  str->text = text;
  FT_Pos pen = 0;  // 26.6
  for (size_t i = 0; i < text.size(); ++i) {
    ULONG cp = text[i];
    // A surrogate pair becomes one code point and one glyph, so cGlyphs can be less than the text
    // length. D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. An unpaired surrogate is looked
    // up as it stands.
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[++i] - 0xDC00);
    const FT_UInt gi = FT_Get_Char_Index(f->face, cp);
    GLYPHPOS gp{};
    gp.hg = gi;
    // The pen keeps its fraction and only the position is rounded, so errors do not add up. With
    // advances of 666, the second glyph is at 698 >> 6 = 10 and the third at 1364 >> 6 = 21.
    gp.ptl = POINTL{origin.x + (LONG)((pen + 32) >> 6), origin.y};
    str->pos.push_back(gp);
    // Loaded with the same flags as in RenderGlyph, so the advances fit the glyphs drawn. A glyph
    // that fails to load keeps its entry but adds no advance.
    if (!FT_Load_Glyph(f->face, gi, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_MONO)) pen += f->face->glyph->advance.x;
  }
  const FT_Size_Metrics& m = f->face->size->metrics;
  str->so.cGlyphs = (ULONG)str->pos.size();
  // Taken after the loop, because push_back may move the array while it grows.
  str->so.pgp = str->pos.data();
  str->so.pwszOrg = str->text.data();
  // The box reaches from ascender to descender around the baseline origin.y, rounded outwards.
  // FreeType's descender is negative below the baseline: -160 gives (160 + 63) >> 6 = 3 pixels.
  str->so.rclBkGround = RECTL{origin.x, origin.y - (LONG)((m.ascender + 63) >> 6), origin.x + (LONG)((pen + 32) >> 6),
                              origin.y + (LONG)((-m.descender + 63) >> 6)};
  STROBJ* pstro = &str->so;
  s.strings[pstro] = std::move(str);
  return pstro;
}

void EngineDeleteString(STROBJ* pstro) {
  auto& s = Text();
  std::lock_guard<std::mutex> g(s.lock);
  s.strings.erase(pstro);
}

}  // namespace plat

// Draws the opaque rectangle, the glyphs of the string in the foreground
// brush, then the extra rectangles (underlines, strike-outs) that end with
// an empty one. A simulated-bold font is emboldened.
VX_EXTERN_C BOOL WINAPI EngTextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra,
                                   RECTL* prclOpaque, BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg,
                                   MIX mix) {
  using namespace plat::eng;
  // Started before the checks so that failed calls are recorded too; every return goes through
  // EndCall.
  plat::EngineCall call = BeginCall("EngTextOut", pso, pco);
  call.mix = mix;
  call.brushColor = pboFore ? pboFore->iSolidColor : 0;
  if (pfo) call.fontType = pfo->flFontType;
  Bits dst;
  if (!DrawTarget(pso, &dst)) return EndCall(call, FALSE);
  if (!pstro || !pfo || (pstro->cGlyphs && !pstro->pgp)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return EndCall(call, FALSE);
  }
  const RECTL bounds = {0, 0, dst.cx, dst.cy};
  std::vector<RECTL> clip;
  BrushSource fore;
  if (!ClipRects(pco, bounds, &clip) || !BrushPattern(pboFore, pptlOrg, &fore)) return EndCall(call, FALSE);
  const BYTE rop = Rop3FromMix(mix);
  if (prclOpaque && pboOpaque) {
    BrushSource opaque;
    std::vector<RECTL> rects;
    if (!BrushPattern(pboOpaque, pptlOrg, &opaque) || !ClipRects(pco, Intersect(Ordered(*prclOpaque), bounds), &rects))
      return EndCall(call, FALSE);
    // Painted before the glyphs, which would otherwise be covered. 0xF0 is the plain pattern copy,
    // so mix does not affect the background.
    FillRects(dst, rects, opaque, 0xF0);
  }
  {
    auto& s = plat::Text();
    // Held through the whole loop: the bitmap lives in the face's glyph slot, which the next load
    // on that face overwrites.
    std::lock_guard<std::mutex> g(s.lock);
    plat::EngFont* f = plat::FindFont(s, pfo);
    if (!f) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return EndCall(call, FALSE);
    }
    const bool bold = (pfo->flFontType & FO_SIM_BOLD) != 0;
    for (ULONG i = 0; i < pstro->cGlyphs; ++i) {
      const GLYPHPOS& gp = pstro->pgp[i];
      // A glyph that cannot be rendered is left out, and the call can still succeed.
      if (!plat::RenderGlyph(f, gp.hg, bold)) continue;
      const FT_GlyphSlot slot = f->face->glyph;
      const FT_Bitmap& bm = slot->bitmap;
      // bitmap_top counts upwards from the baseline while surface rows count downwards, hence the
      // minus: with the baseline at 100 and a top of 12, the first row is 88.
      const LONG gx = gp.ptl.x + slot->bitmap_left, gy = gp.ptl.y - slot->bitmap_top;
      for (unsigned row = 0; row < bm.rows; ++row) {
        // Rows are pitch bytes apart and the leftmost pixel is the highest bit: column 10 is in
        // byte 1 under mask 0x20.
        const unsigned char* bits = bm.buffer + (ptrdiff_t)row * bm.pitch;
        for (unsigned col = 0; col < bm.width; ++col)
          if (bits[col >> 3] & (0x80 >> (col & 7))) PlotClipped(dst, gx + (LONG)col, gy + (LONG)row, clip, fore, rop);
      }
    }
  }
  // At most a handful of extra rectangles; the list ends with an empty one.
  for (int i = 0; prclExtra && i < 16; ++i) {
    const RECTL r = prclExtra[i];
    // The end mark is four zeros; another rectangle without area does not stop the loop.
    if (!r.left && !r.top && !r.right && !r.bottom) break;
    std::vector<RECTL> rects;
    if (!ClipRects(pco, Intersect(Ordered(r), bounds), &rects)) return EndCall(call, FALSE);
    FillRects(dst, rects, fore, rop);
  }
  return EndCall(call, TRUE);
}
