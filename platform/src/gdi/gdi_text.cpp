// Text output: extents, TextOutW, ExtTextOutW and DrawTextW, glyphs
// rendered through FreeType onto the DC with its colours, alignment,
// clipping and escapement, each from the face that has it (the font's own
// or a linked one, see gdi_fonts.cpp). Arabic letters are measured and drawn
// in their joined forms and lines are put in visual order by their
// bidirectional types.
#include "gdi_font.h"
#include "gdi_internal.h"
#include "gdi_surface.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include FT_BITMAP_H
#include FT_GLYPH_H
#include FT_OUTLINE_H

namespace plat::gdi {

// The visual order of one line by the bidirectional algorithm for a
// paragraph without explicit embeddings. Characters take their
// bidirectional types; the weak ones (numbers, their separators and
// terminators, combining marks) are resolved against the letters before
// them, so that a number after Arabic letters is an Arabic number; neutrals
// (spaces, punctuation) take the direction of the text on both sides when
// it agrees, numbers counting as right to left, and the paragraph's
// otherwise. The levels so resolved reverse the runs from the highest level
// down; brackets at right-to-left levels show mirrored. Numbers keep their
// digits left to right wherever they stand.
std::u16string VisualOrder(std::u16string_view text, bool rtl, std::vector<size_t>* order) {
  enum Type : unsigned char { L, R, AL, EN, ES, ET, AN, CS, NSM, S, WS, ON };
  struct Range {
    char16_t first, last;
    Type type;
  };
  // Types beyond ASCII; a character in none of the ranges is a
  // left-to-right letter.
  static constexpr Range kTypes[] = {
      {0x00A0, 0x00A0, CS},  {0x00A1, 0x00A1, ON},  {0x00A2, 0x00A5, ET},  {0x00A6, 0x00A9, ON},
      {0x00AB, 0x00AF, ON},  {0x00B0, 0x00B1, ET},  {0x00B2, 0x00B3, EN},  {0x00B4, 0x00B4, ON},
      {0x00B6, 0x00B8, ON},  {0x00B9, 0x00B9, EN},  {0x00BB, 0x00BF, ON},  {0x00D7, 0x00D7, ON},
      {0x00F7, 0x00F7, ON},  {0x0300, 0x036F, NSM}, {0x0591, 0x05BD, NSM}, {0x05BE, 0x05BE, R},
      {0x05BF, 0x05BF, NSM}, {0x05C0, 0x05C0, R},   {0x05C1, 0x05C2, NSM}, {0x05C3, 0x05C3, R},
      {0x05C4, 0x05C5, NSM}, {0x05C6, 0x05C6, R},   {0x05C7, 0x05C7, NSM}, {0x05C8, 0x05FF, R},
      {0x0600, 0x0605, AN},  {0x0606, 0x0607, ON},  {0x0608, 0x0608, AL},  {0x0609, 0x060A, ET},
      {0x060B, 0x060B, AL},  {0x060C, 0x060C, CS},  {0x060D, 0x060D, AL},  {0x060E, 0x060F, ON},
      {0x0610, 0x061A, NSM}, {0x061B, 0x064A, AL},  {0x064B, 0x065F, NSM}, {0x0660, 0x0669, AN},
      {0x066A, 0x066A, ET},  {0x066B, 0x066C, AN},  {0x066D, 0x066F, AL},  {0x0670, 0x0670, NSM},
      {0x0671, 0x06D5, AL},  {0x06D6, 0x06DC, NSM}, {0x06DD, 0x06DD, AN},  {0x06DE, 0x06DE, ON},
      {0x06DF, 0x06E4, NSM}, {0x06E5, 0x06E6, AL},  {0x06E7, 0x06E8, NSM}, {0x06E9, 0x06E9, ON},
      {0x06EA, 0x06ED, NSM}, {0x06EE, 0x06EF, AL},  {0x06F0, 0x06F9, EN},  {0x06FA, 0x08FF, AL},
      {0x2000, 0x200A, WS},  {0x200B, 0x200D, ON},  {0x200E, 0x200E, L},   {0x200F, 0x200F, R},
      {0x2010, 0x2027, ON},  {0x2028, 0x2028, WS},  {0x2029, 0x202E, ON},  {0x202F, 0x202F, CS},
      {0x2030, 0x2034, ET},  {0x2035, 0x205E, ON},  {0x205F, 0x205F, WS},  {0x2060, 0x206F, ON},
      {0x2070, 0x2070, EN},  {0x2074, 0x2079, EN},  {0x207A, 0x207B, ES},  {0x207C, 0x207E, ON},
      {0x2080, 0x2089, EN},  {0x208A, 0x208B, ES},  {0x208C, 0x208E, ON},  {0x20A0, 0x20CF, ET},
      {0x2100, 0x2101, ON},  {0x2103, 0x2106, ON},  {0x2190, 0x2BFF, ON},  {0x3000, 0x3000, WS},
      {0x3001, 0x3004, ON},  {0x3008, 0x3020, ON},  {0xFB1D, 0xFB1D, R},   {0xFB1E, 0xFB1E, NSM},
      {0xFB1F, 0xFB28, R},   {0xFB29, 0xFB29, ES},  {0xFB2A, 0xFB4F, R},   {0xFB50, 0xFD3D, AL},
      {0xFD3E, 0xFD3F, ON},  {0xFD40, 0xFDFF, AL},  {0xFE00, 0xFE0F, NSM}, {0xFE20, 0xFE2F, NSM},
      {0xFE50, 0xFE50, CS},  {0xFE52, 0xFE52, CS},  {0xFE55, 0xFE55, CS},  {0xFE5F, 0xFE5F, ET},
      {0xFE62, 0xFE63, ES},  {0xFE69, 0xFE6A, ET},  {0xFE70, 0xFEFE, AL},  {0xFF03, 0xFF05, ET},
      {0xFF08, 0xFF0A, ON},  {0xFF0B, 0xFF0B, ES},  {0xFF0C, 0xFF0C, CS},  {0xFF0D, 0xFF0D, ES},
      {0xFF0E, 0xFF0F, CS},  {0xFF10, 0xFF19, EN},  {0xFF1A, 0xFF1A, CS},  {0xFF3B, 0xFF3D, ON},
      {0xFF5B, 0xFF5D, ON},
  };
  // Brackets and their mirrored glyphs.
  static constexpr char16_t kMirrors[][2] = {
      {u'(', u')'},     {u'<', u'>'},     {u'[', u']'},     {u'{', u'}'},     {0x00AB, 0x00BB}, {0x2039, 0x203A},
      {0x2045, 0x2046}, {0x207D, 0x207E}, {0x208D, 0x208E}, {0x2264, 0x2265}, {0x3008, 0x3009}, {0x300A, 0x300B},
      {0x300C, 0x300D}, {0x300E, 0x300F}, {0x3010, 0x3011}, {0xFF08, 0xFF09}, {0xFF3B, 0xFF3D}, {0xFF5B, 0xFF5D}};
  auto typeOf = [](char16_t c) -> Type {
    if (c >= u'0' && c <= u'9') return EN;
    if (c < 0x80) {
      if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z')) return L;
      if (c == u' ' || c == u'\f') return WS;
      if (c == u'\t' || c == 0x0B || c == 0x1F) return S;
      if (c == u'+' || c == u'-') return ES;
      if (c == u'#' || c == u'$' || c == u'%') return ET;
      if (c == u',' || c == u'.' || c == u'/' || c == u':') return CS;
      return ON;
    }
    auto it = std::upper_bound(std::begin(kTypes), std::end(kTypes), c,
                               [](char16_t v, const Range& r) { return v < r.first; });
    return it != std::begin(kTypes) && c <= (it - 1)->last ? (it - 1)->type : L;
  };

  const size_t n = text.size();
  const Type para = rtl ? R : L;
  std::vector<Type> t(n);
  bool any = rtl;
  for (size_t i = 0; i < n; ++i) {
    t[i] = typeOf(text[i]);
    any = any || t[i] == R || t[i] == AL || t[i] == AN;
  }
  if (order) {
    order->resize(n);
    for (size_t i = 0; i < n; ++i) (*order)[i] = i;
  }
  if (!any || n == 0) return std::u16string(text);  // all of it left to right as it stands

  // A combining mark takes the type of the character before it.
  for (size_t i = 0; i < n; ++i)
    if (t[i] == NSM) t[i] = i ? t[i - 1] : para;
  // Numbers after Arabic letters are Arabic numbers; Arabic letters read right to left.
  Type strong = para;
  for (size_t i = 0; i < n; ++i) {
    if (t[i] == L || t[i] == R || t[i] == AL) strong = t[i];
    if (t[i] == EN && strong == AL) t[i] = AN;
  }
  for (Type& x : t)
    if (x == AL) x = R;
  // One separator between two numbers of a kind belongs to them ("1,000", "2.5", "1+1").
  for (size_t i = 1; i + 1 < n; ++i) {
    if (t[i] == ES && t[i - 1] == EN && t[i + 1] == EN) t[i] = EN;
    else if (t[i] == CS && t[i - 1] == t[i + 1] && (t[i - 1] == EN || t[i - 1] == AN)) t[i] = t[i - 1];
  }
  // Terminators beside a European number ("50%", "$5") belong to it.
  for (size_t i = 0; i < n;) {
    size_t j = i;
    while (j < n && t[j] == ET) ++j;
    if (j > i && ((i > 0 && t[i - 1] == EN) || (j < n && t[j] == EN)))
      for (size_t k = i; k < j; ++k) t[k] = EN;
    i = std::max(j, i + 1);
  }
  for (Type& x : t)
    if (x == ES || x == ET || x == CS) x = ON;
  // European numbers after left-to-right text read as it does.
  strong = para;
  for (size_t i = 0; i < n; ++i) {
    if (t[i] == L || t[i] == R) strong = t[i];
    if (t[i] == EN && strong == L) t[i] = L;
  }
  // Neutrals between text of one direction take it, others the paragraph's.
  auto neutral = [](Type x) { return x == S || x == WS || x == ON; };
  auto side = [](Type x) { return x == L ? L : R; };
  for (size_t i = 0; i < n;) {
    if (!neutral(t[i])) {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < n && neutral(t[j])) ++j;
    const Type before = i ? side(t[i - 1]) : para, after = j < n ? side(t[j]) : para;
    for (size_t k = i; k < j; ++k) t[k] = before == after ? before : para;
    i = j;
  }
  // The levels: right-to-left text is odd, numbers one above.
  const int base = rtl ? 1 : 0;
  std::vector<int> level(n);
  for (size_t i = 0; i < n; ++i) {
    const bool number = t[i] == EN || t[i] == AN;
    level[i] = base == 0 ? (t[i] == R ? 1 : number ? 2 : 0) : (t[i] == L || number ? 2 : 1);
  }
  // Tabs and the white space before them or at the end of the line stay at
  // the paragraph's level.
  for (size_t i = n, trailing = 1; i-- > 0;) {
    const Type x = typeOf(text[i]);
    if (x == S) trailing = 1;
    else if (x != WS) trailing = 0;
    if (trailing) level[i] = base;
  }
  // From the highest level down to the lowest odd one, every stretch at
  // that level or above is reversed.
  std::vector<size_t> idx(n);
  for (size_t i = 0; i < n; ++i) idx[i] = i;
  const int high = *std::max_element(level.begin(), level.end());
  int lowOdd = high + 1;
  for (int l : level)
    if (l % 2) lowOdd = std::min(lowOdd, l);
  for (int l = high; l >= lowOdd; --l)
    for (size_t i = 0; i < n;) {
      size_t j = i;
      while (j < n && level[idx[j]] >= l) ++j;
      std::reverse(idx.begin() + static_cast<ptrdiff_t>(i), idx.begin() + static_cast<ptrdiff_t>(j));
      i = j + 1;
    }
  std::u16string out(n, u'\0');
  for (size_t i = 0; i < n; ++i) {
    char16_t c = text[idx[i]];
    if (level[idx[i]] % 2)
      for (const auto& m : kMirrors)
        if (c == m[0] || c == m[1]) {
          c = c == m[0] ? m[1] : m[0];
          break;
        }
    out[i] = c;
  }
  if (order) *order = std::move(idx);
  return out;
}

namespace {

// Arabic shaping, as Windows' text output does it: each letter takes its
// isolated, final, initial or medial presentation form by whether it joins
// the letters beside it (harakat between them are passed over), and lam
// followed by alef becomes one lam-alef ligature. A form the font (or its
// linked face) lacks leaves the letter as it is. `cluster`, when given,
// receives for every character of `text` the index of the character of
// the result that draws it (a ligature draws two).
struct ArabicLetter {
  char16_t letter;
  char joining;     // 'D' dual-joining, 'R' right-joining, 'U' non-joining
  char16_t forms;   // its isolated form; final, initial and medial follow it (0: none)
};
constexpr ArabicLetter kArabicLetters[] = {
    {0x0621, 'U', 0xFE80}, {0x0622, 'R', 0xFE81}, {0x0623, 'R', 0xFE83}, {0x0624, 'R', 0xFE85},
    {0x0625, 'R', 0xFE87}, {0x0626, 'D', 0xFE89}, {0x0627, 'R', 0xFE8D}, {0x0628, 'D', 0xFE8F},
    {0x0629, 'R', 0xFE93}, {0x062A, 'D', 0xFE95}, {0x062B, 'D', 0xFE99}, {0x062C, 'D', 0xFE9D},
    {0x062D, 'D', 0xFEA1}, {0x062E, 'D', 0xFEA5}, {0x062F, 'R', 0xFEA9}, {0x0630, 'R', 0xFEAB},
    {0x0631, 'R', 0xFEAD}, {0x0632, 'R', 0xFEAF}, {0x0633, 'D', 0xFEB1}, {0x0634, 'D', 0xFEB5},
    {0x0635, 'D', 0xFEB9}, {0x0636, 'D', 0xFEBD}, {0x0637, 'D', 0xFEC1}, {0x0638, 'D', 0xFEC5},
    {0x0639, 'D', 0xFEC9}, {0x063A, 'D', 0xFECD}, {0x0640, 'D', 0},      {0x0641, 'D', 0xFED1},
    {0x0642, 'D', 0xFED5}, {0x0643, 'D', 0xFED9}, {0x0644, 'D', 0xFEDD}, {0x0645, 'D', 0xFEE1},
    {0x0646, 'D', 0xFEE5}, {0x0647, 'D', 0xFEE9}, {0x0648, 'R', 0xFEED},
    {0x0649, 'R', 0xFEEF},  // alef maksura: only its isolated and final forms are in this block
    {0x064A, 'D', 0xFEF1}, {0x0671, 'R', 0xFB50}, {0x067E, 'D', 0xFB56}, {0x0686, 'D', 0xFB7A},
    {0x0698, 'R', 0xFB8A}, {0x06A9, 'D', 0xFB8E}, {0x06AF, 'D', 0xFB92}, {0x06CC, 'D', 0xFBFC},
};

std::u16string ShapeArabic(RealFont& f, std::u16string_view text, std::vector<size_t>* cluster) {
  auto letter = [](char16_t c) -> const ArabicLetter* {
    if (c < 0x0621 || c > 0x06CC) return nullptr;
    auto it = std::lower_bound(std::begin(kArabicLetters), std::end(kArabicLetters), c,
                               [](const ArabicLetter& l, char16_t v) { return l.letter < v; });
    return it != std::end(kArabicLetters) && it->letter == c ? it : nullptr;
  };
  auto transparent = [](char16_t c) { return (c >= 0x064B && c <= 0x065F) || c == 0x0670; };
  auto has = [&f](char16_t c) { return c && FT_Get_Char_Index(f.For(c).face, c) != 0; };
  // The letter before or after i, harakat passed over (null for any other character).
  auto neighbour = [&](size_t i, bool after) -> const ArabicLetter* {
    while (after ? ++i < text.size() : i-- > 0)
      if (!transparent(text[i])) return letter(text[i]);
    return nullptr;
  };
  std::u16string out;
  if (cluster) cluster->assign(text.size(), 0);
  for (size_t i = 0; i < text.size(); ++i) {
    if (cluster) (*cluster)[i] = out.size();
    const ArabicLetter* l = letter(text[i]);
    if (!l) {
      out.push_back(text[i]);
      continue;
    }
    const ArabicLetter* prev = neighbour(i, false);
    const ArabicLetter* next = neighbour(i, true);
    bool joinsPrev = l->joining != 'U' && prev && prev->joining == 'D';
    bool joinsNext = l->joining == 'D' && next && next->joining != 'U';
    static constexpr char16_t kLamAlef[][2] = {{0x0622, 0xFEF5}, {0x0623, 0xFEF7}, {0x0625, 0xFEF9}, {0x0627, 0xFEFB}};
    char16_t lig = 0;
    if (text[i] == 0x0644 && i + 1 < text.size())
      for (const auto& la : kLamAlef)
        if (text[i + 1] == la[0]) lig = static_cast<char16_t>(la[1] + (joinsPrev ? 1 : 0));
    if (has(lig)) {
      out.push_back(lig);
      ++i;
      if (cluster) (*cluster)[i] = out.size() - 1;
      continue;
    }
    char16_t form = l->forms ? static_cast<char16_t>(l->forms + (joinsPrev ? (joinsNext ? 3 : 1) : (joinsNext ? 2 : 0))) : 0;
    out.push_back(has(form) ? form : text[i]);
  }
  return out;
}

int TextWidth(RealFont& f, std::u16string_view s) {
  int w = 0;
  for (char16_t c : ShapeArabic(f, s, nullptr)) w += f.Advance(c);
  return w;
}

// Draws one glyph bitmap with its coverage in `color` through the clip.
// Only the part of the glyph inside the clip is walked, and uncovered
// stretches of it (most of a large glyph) are passed over eight pixels at
// a time.
void BlendGlyph(DC& dc, const FT_Bitmap& bm, int left, int top, uint32_t color, const RECT& clip) {
  const bool mono = bm.pixel_mode == FT_PIXEL_MODE_MONO;
  const int64_t x0 = std::max<int64_t>(0, int64_t(clip.left) - left);
  const int64_t x1 = std::min<int64_t>(bm.width, int64_t(clip.right) - left);
  const int64_t y0 = std::max<int64_t>(0, int64_t(clip.top) - top);
  const int64_t y1 = std::min<int64_t>(bm.rows, int64_t(clip.bottom) - top);
  for (int64_t y = y0; y < y1; ++y) {
    const unsigned char* row = bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch;
    for (int64_t x = x0; x < x1; ++x) {
      if (x + 8 <= x1) {
        if (mono && (x & 7) == 0 && row[x >> 3] == 0) {
          x += 7;
          continue;
        }
        uint64_t eight;
        if (!mono && (memcpy(&eight, row + x, sizeof(eight)), eight == 0)) {
          x += 7;
          continue;
        }
      }
      int cover;
      if (mono) cover = (row[x >> 3] >> (7 - (x & 7))) & 1 ? 255 : 0;
      else cover = row[x];
      if (!cover) continue;
      const int dx = left + static_cast<int>(x), dy = top + static_cast<int>(y);
      if (cover == 255) {
        // A run of fully covered pixels takes the text colour whole.
        int64_t end = x + 1;
        if (mono)
          while (end < x1 && ((row[end >> 3] >> (7 - (end & 7))) & 1)) ++end;
        else
          while (end < x1 && row[end] == 255) ++end;
        PutDeviceSpan(dc, dx, left + static_cast<int>(end), dy, color, clip);
        x = end - 1;
        continue;
      }
      const uint32_t d = GetDevice(dc, dx, dy);
      uint32_t out = 0;
      for (int sh = 0; sh <= 16; sh += 8) {
        int v = (static_cast<int>((color >> sh) & 0xFF) * cover + static_cast<int>((d >> sh) & 0xFF) * (255 - cover)) / 255;
        out |= static_cast<uint32_t>(v) << sh;
      }
      PutDevice(dc, dx, dy, out, clip);
    }
  }
}

// A large glyph of which the clip shows a small part (text many times the
// page's size) is rendered only where the clip lies: the outline is moved by
// whole pixels onto a bitmap of that part, which takes the same coverage as
// the whole bitmap would have there. False for a glyph to be rendered whole.
bool BlendLargeGlyph(DC& dc, FT_GlyphSlot slot, bool antialias, int originX, int originY, uint32_t color,
                     const RECT& clip) {
  constexpr int64_t kLargeGlyphPixels = int64_t(1) << 20;
  FT_BBox box;
  FT_Outline_Get_CBox(&slot->outline, &box);
  // The glyph's pixel columns and rows (rows counted upwards from the baseline).
  const int64_t gx0 = box.xMin >> 6, gx1 = (box.xMax + 63) >> 6, gy0 = box.yMin >> 6, gy1 = (box.yMax + 63) >> 6;
  const int64_t whole = (gx1 - gx0) * (gy1 - gy0);
  if (whole <= kLargeGlyphPixels) return false;
  // Device column x shows glyph column x - originX; device row y shows glyph row originY - y - 1.
  const int64_t x0 = std::max<int64_t>(gx0, int64_t(clip.left) - originX);
  const int64_t x1 = std::min<int64_t>(gx1, int64_t(clip.right) - originX);
  const int64_t y0 = std::max<int64_t>(gy0, int64_t(originY) - clip.bottom);
  const int64_t y1 = std::min<int64_t>(gy1, int64_t(originY) - clip.top);
  if (x0 >= x1 || y0 >= y1) return true;  // nothing of it shows
  const int64_t width = x1 - x0, rows = y1 - y0;
  if (width * rows * 4 > whole) return false;  // most of it shows
  FT_Bitmap part;
  FT_Bitmap_Init(&part);
  part.width = static_cast<unsigned>(width);
  part.rows = static_cast<unsigned>(rows);
  part.pitch = antialias ? static_cast<int>(width) : static_cast<int>((width + 7) / 8);
  part.pixel_mode = antialias ? FT_PIXEL_MODE_GRAY : FT_PIXEL_MODE_MONO;
  part.num_grays = antialias ? 256 : 2;
  // The part can be as large as the page: its memory is one of the kept blocks.
  PixelStore pixels;
  part.buffer = pixels.Make(static_cast<size_t>(part.pitch) * part.rows);
  FT_Outline_Translate(&slot->outline, -x0 * 64, -y0 * 64);
  const bool rendered = FT_Outline_Get_Bitmap(slot->library, &slot->outline, &part) == 0;
  FT_Outline_Translate(&slot->outline, x0 * 64, y0 * 64);
  if (rendered) BlendGlyph(dc, part, originX + static_cast<int>(x0), originY - static_cast<int>(y1), color, clip);
  return true;
}

// Text output in device space: `text` in visual order starting at the
// baseline point (bx, by), advancing along the escapement.
void DrawGlyphRun(DC& dc, RealFont& f, std::u16string_view text, const int* dx, double bx, double by,
                  uint32_t color, const RECT& clip) {
  if (!f.face) return;
  double a = f.escapement;
  double ux = std::cos(a), uy = -std::sin(a);  // along the baseline in device space (y down)
  FT_Matrix m;
  m.xx = static_cast<FT_Fixed>(std::lround(std::cos(a) * 65536));
  m.xy = static_cast<FT_Fixed>(std::lround(-std::sin(a) * 65536));
  m.yx = static_cast<FT_Fixed>(std::lround(std::sin(a) * 65536));
  m.yy = static_cast<FT_Fixed>(std::lround(std::cos(a) * 65536));
  double pen = 0;
  std::vector<FT_Face> transformed;  // the faces drawn from, whose transforms are reset after the run
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    RealFont& d = f.For(c);  // the face that has the character (a linked one when f lacks it)
    if (std::find(transformed.begin(), transformed.end(), d.face) == transformed.end()) transformed.push_back(d.face);
    double gx = bx + pen * ux, gy = by + pen * uy;
    double fx = gx - std::floor(gx), fy = gy - std::floor(gy);
    FT_Vector delta{static_cast<FT_Pos>(std::lround(fx * 64)), static_cast<FT_Pos>(std::lround(-fy * 64))};
    FT_Set_Transform(d.face, &m, &delta);
    FT_UInt g = FT_Get_Char_Index(d.face, c);
    FT_Int32 flags = FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP | (f.escapement != 0 ? FT_LOAD_NO_HINTING : 0);
    if (FT_Load_Glyph(d.face, g, flags) == 0) {
      FT_GlyphSlot slot = d.face->glyph;
      if (f.weight >= FW_BOLD && !(d.face->style_flags & FT_STYLE_FLAG_BOLD) && slot->format == FT_GLYPH_FORMAT_OUTLINE)
        FT_Outline_Embolden(&slot->outline, 64);
      if (f.italic && !(d.face->style_flags & FT_STYLE_FLAG_ITALIC) && slot->format == FT_GLYPH_FORMAT_OUTLINE) {
        FT_Matrix shear{0x10000, 0x0366A, 0, 0x10000};
        FT_Outline_Transform(&slot->outline, &shear);
      }
      const int originX = static_cast<int>(std::floor(gx)), originY = static_cast<int>(std::floor(gy));
      const bool large = slot->format == FT_GLYPH_FORMAT_OUTLINE &&
                         BlendLargeGlyph(dc, slot, f.antialias, originX, originY, color, clip);
      if (!large && FT_Render_Glyph(slot, f.antialias ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO) == 0)
        BlendGlyph(dc, slot->bitmap, originX + slot->bitmap_left, originY - slot->bitmap_top, color, clip);
    }
    pen += dx ? dx[i] : f.Advance(c);
  }
  for (FT_Face face : transformed) FT_Set_Transform(face, nullptr, nullptr);
  // Underline and strike-out as lines along the baseline.
  if ((f.underline || f.strikeOut) && f.escapement == 0) {
    int total = static_cast<int>(pen);
    int x0 = static_cast<int>(std::lround(bx));
    for (int pass = 0; pass < 2; ++pass) {
      if ((pass == 0 && !f.underline) || (pass == 1 && !f.strikeOut)) continue;
      int y = static_cast<int>(std::lround(by)) + (pass == 0 ? f.underlinePos : -f.ascent / 3);
      for (int t = 0; t < f.underlineThickness; ++t)
        for (int x = x0; x < x0 + total; ++x) PutDevice(dc, x, y + t, color, clip);
    }
  }
}

// ExtTextOutW's work, under the GDI lock.
BOOL TextOutCore(DC& dc, int x, int y, UINT options, const RECT* rect, std::u16string_view text, const INT* lpDx) {
  if (!dc.s.font) return FALSE;
  auto f = Realize(dc.s.font->log);
  // The caller asks for right-to-left reading, or the DC is mirrored (a
  // right-to-left window's controls read right to left).
  const bool rtlReading = (options & ETO_RTLREADING) || (dc.s.textAlign & TA_RTLREADING) || dc.Mirrored();
  // Shaping works on the reading order, before the line is reordered.
  std::vector<size_t> cluster, order;
  const std::u16string shaped = ShapeArabic(*f, text, &cluster);
  const std::u16string visual = VisualOrder(shaped, rtlReading, &order);
  std::vector<int> dx;
  if (lpDx) {
    // Widths are given for the caller's characters in reading order: a
    // ligature takes the widths of both its characters, and each drawn
    // character keeps its own width where the line puts it.
    std::vector<int> logical(shaped.size(), 0);
    for (size_t j = 0; j < text.size(); ++j) logical[cluster[j]] += lpDx[j];
    dx.resize(visual.size());
    for (size_t i = 0; i < visual.size(); ++i) dx[i] = logical[order[i]];
  }
  int width = 0;
  for (size_t i = 0; i < visual.size(); ++i) width += lpDx ? dx[i] : f->Advance(visual[i]);

  RECT clip = dc.Clip();
  if (rect && (options & (ETO_CLIPPED | ETO_OPAQUE))) {
    RECT d;
    if (dc.RectToDevice(*rect, &d)) {
      if (options & ETO_OPAQUE) {
        Brush bk;
        bk.color = dc.s.bkColor;
        FillDeviceRect(dc, d, &bk, PATCOPY);
      }
      if (options & ETO_CLIPPED)
        clip = RECT{std::max(clip.left, d.left), std::max(clip.top, d.top), std::min(clip.right, d.right),
                    std::min(clip.bottom, d.bottom)};
    }
  }
  if (clip.left >= clip.right || clip.top >= clip.bottom) return TRUE;

  UINT align = dc.s.textAlign;
  if (align & TA_UPDATECP) {
    x = dc.s.current.x;
    y = dc.s.current.y;
  }
  // Offsets of the baseline start from the reference point, in text space.
  double ox = 0, oy = 0;
  UINT h = align & TA_CENTER;
  bool mirrored = dc.Mirrored();
  if (h == TA_CENTER) ox = -width / 2.0;
  else if (h == TA_RIGHT) ox = -width;
  UINT v = align & TA_BASELINE;
  if (v == TA_TOP) oy = f->ascent;
  else if (v == TA_BOTTOM) oy = -f->descent;
  double a = f->escapement;
  double px, py;
  dc.ToDevice(x, y, &px, &py);
  // In a mirrored DC the text runs towards the device's left: the logical
  // start is at the right end of the drawn text.
  double dirx = mirrored ? -1 : 1;
  double bx = px + dirx * (ox * std::cos(a)) + oy * std::sin(a);
  double by = py - ox * std::sin(a) + oy * std::cos(a);
  if (mirrored) bx -= width * std::cos(a);

  if (dc.s.bkMode == OPAQUE && !(options & ETO_OPAQUE) && a == 0) {
    Brush bk;
    bk.color = dc.s.bkColor;
    RECT cell{static_cast<LONG>(std::lround(bx)), static_cast<LONG>(std::lround(by)) - f->ascent,
              static_cast<LONG>(std::lround(bx)) + width, static_cast<LONG>(std::lround(by)) + f->descent};
    RECT c = cell;
    c.left = std::max(c.left, clip.left);
    c.right = std::min(c.right, clip.right);
    c.top = std::max(c.top, clip.top);
    c.bottom = std::min(c.bottom, clip.bottom);
    if (c.left < c.right && c.top < c.bottom) FillDeviceRect(dc, c, &bk, PATCOPY);
  }
  DrawGlyphRun(dc, *f, visual, lpDx ? dx.data() : nullptr, bx, by, FromColorRef(dc.s.textColor), clip);
  if (align & TA_UPDATECP) dc.s.current.x += mirrored ? -width : width;
  return TRUE;
}

struct Line {
  std::u16string text;
  int prefixAt = -1;  // index of the character a '&' prefix underlines
};

// Removes '&' prefixes ("&&" gives '&') and remembers the underlined character.
Line StripPrefix(std::u16string_view s, bool noPrefix) {
  Line l;
  for (size_t i = 0; i < s.size(); ++i) {
    if (!noPrefix && s[i] == u'&') {
      if (i + 1 < s.size() && s[i + 1] == u'&') {
        l.text.push_back(u'&');
        ++i;
        continue;
      }
      if (i + 1 < s.size()) l.prefixAt = static_cast<int>(l.text.size());
      continue;
    }
    l.text.push_back(s[i]);
  }
  return l;
}

std::u16string ExpandTabs(std::u16string_view s, RealFont& f, bool expand) {
  std::u16string out;
  for (char16_t c : s) {
    if (c == u'\t' && expand) {
      int width = TextWidth(f, out), tab = std::max(1, 8 * f.aveWidth);
      int target = (width / tab + 1) * tab;
      while (TextWidth(f, out) < target) out.push_back(u' ');
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// Chinese and Japanese text has no spaces between its words: a line may break
// before or after any of its ideographs, kana or fullwidth signs, except
// before a closing sign ("。", "、", "」", the closing quotes, ...) or after an
// opening one (an opening quote among them).
bool BreaksAroundIt(char16_t c) {
  return (c >= 0x3000 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) ||
         (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF01 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6);
}
bool StartsNoLine(char16_t c) {
  return std::u16string_view(u"\u3001\u3002\uFF0C\uFF0E\uFF1A\uFF1B\uFF01\uFF1F\uFF09\u300D\u300F\u3011\u3009"
                             u"\u300B\u3015\u30FC\u309D\u309E\u30FD\u30FE\u3005\u3041\u3043\u3045\u3047\u3049"
                             u"\u3063\u3083\u3085\u3087\u30A1\u30A3\u30A5\u30A7\u30A9\u30C3\u30E3\u30E5\u30E7"
                             u"\u201D\u2019\u2026\u2025\u00B7,.:;!?)]}%")
             .find(c) != std::u16string_view::npos;
}
bool EndsNoLine(char16_t c) {
  return std::u16string_view(u"\uFF08\u300C\u300E\u3010\u3008\u300A\u3014\u201C\u2018([{").find(c) != std::u16string_view::npos;
}

// The pieces of a word between which a line may break.
std::vector<std::u16string> BreakablePieces(const std::u16string& word) {
  std::vector<std::u16string> pieces;
  for (size_t k = 0; k < word.size(); ++k) {
    const char16_t c = word[k];
    const bool breaks = !pieces.empty() && (BreaksAroundIt(c) || BreaksAroundIt(word[k - 1])) &&
                        !StartsNoLine(c) && !EndsNoLine(word[k - 1]);
    if (pieces.empty() || breaks) pieces.emplace_back();
    pieces.back().push_back(c);
  }
  return pieces;
}

// Breaks text into lines for DrawText: at line feeds unless single-line,
// and with DT_WORDBREAK to fit `width` at spaces and between the characters
// of Chinese and Japanese text.
std::vector<std::u16string> BreakLines(std::u16string_view text, UINT format, RealFont& f, int width) {
  std::vector<std::u16string> paragraphs;
  if (format & DT_SINGLELINE) {
    std::u16string s;
    for (char16_t c : text)
      if (c != u'\r' && c != u'\n') s.push_back(c);
    return {s};
  }
  std::u16string cur;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') continue;
    if (text[i] == u'\n' || text[i] == u'\r') {
      paragraphs.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(text[i]);
    }
  }
  paragraphs.push_back(cur);
  if (!(format & DT_WORDBREAK)) return paragraphs;
  std::vector<std::u16string> lines;
  for (const std::u16string& p : paragraphs) {
    std::u16string line;
    size_t i = 0;
    if (p.empty()) lines.push_back(u"");
    while (i < p.size()) {
      size_t j = i;
      while (j < p.size() && p[j] != u' ') ++j;
      const std::vector<std::u16string> pieces = BreakablePieces(p.substr(i, j - i));
      for (size_t k = 0; k < pieces.size(); ++k) {
        // The first piece of a word follows the space before it.
        const std::u16string joiner = k == 0 && !line.empty() ? u" " : u"";
        std::u16string trial = line + joiner + pieces[k];
        if (!line.empty() && TextWidth(f, trial) > width) {
          lines.push_back(line);
          line = pieces[k];
        } else {
          line = std::move(trial);
        }
      }
      i = j;
      while (i < p.size() && p[i] == u' ') ++i;
    }
    if (!p.empty()) lines.push_back(line);
  }
  return lines;
}

// Cuts a line to fit `width` with "..." at its end. `kept` receives how
// many characters of the line stay before the "..." (all when it fits).
std::u16string EndEllipsis(const std::u16string& s, RealFont& f, int width, size_t* kept) {
  *kept = s.size();
  if (TextWidth(f, s) <= width) return s;
  std::u16string cut = s;
  while (!cut.empty() && TextWidth(f, cut + u"...") > width) cut.pop_back();
  *kept = cut.size();
  return cut + u"...";
}

}  // namespace

}  // namespace plat::gdi

using namespace plat::gdi;

namespace {
std::u16string_view Text(LPCWSTR s, int c) {
  if (!s) return {};
  if (c < 0) return std::u16string_view(s);
  return std::u16string_view(s, static_cast<size_t>(c));
}
}  // namespace

VX_EXPORT BOOL WINAPI GetTextExtentPoint32W(HDC hdc, LPCWSTR lpString, int c, LPSIZE psizl) {
  VX_GDI_LOCK;
  auto dc = FindDC(hdc);
  if (!dc || !psizl || c < 0 || (c > 0 && !lpString) || !dc->s.font) return FALSE;
  auto f = Realize(dc->s.font->log);
  psizl->cx = TextWidth(*f, Text(lpString, c));
  psizl->cy = f->height;
  return TRUE;
}

VX_EXPORT BOOL WINAPI GetTextExtentExPointW(HDC hdc, LPCWSTR s, int cch, int nMaxExtent, LPINT lpnFit, LPINT lpnDx,
                                            LPSIZE lpSize) {
  VX_GDI_LOCK;
  auto dc = FindDC(hdc);
  if (!dc || cch < 0 || (cch > 0 && !s) || !dc->s.font) return FALSE;
  auto f = Realize(dc->s.font->log);
  // One extent per character given: a ligature's width falls on its first
  // character, its second adds nothing.
  std::vector<size_t> cluster;
  const std::u16string shaped = ShapeArabic(*f, Text(s, cch), &cluster);
  int total = 0, fit = 0;
  for (int i = 0; i < cch; ++i) {
    const size_t k = cluster[static_cast<size_t>(i)];
    if (i == 0 || cluster[static_cast<size_t>(i) - 1] != k) total += f->Advance(shaped[k]);
    if (lpnDx) lpnDx[i] = total;
    if (total <= nMaxExtent) fit = i + 1;
  }
  if (lpnFit) *lpnFit = fit;
  if (lpSize) *lpSize = SIZE{total, f->height};
  return TRUE;
}

VX_EXPORT BOOL WINAPI ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* lprect, LPCWSTR lpString, UINT c,
                                  const INT* lpDx) {
  VX_GDI_LOCK;
  auto dc = FindDC(hdc);
  if (!dc || (c > 0 && !lpString)) return FALSE;
  return TextOutCore(*dc, x, y, options, lprect, Text(lpString, static_cast<int>(c)), lpDx);
}

VX_EXPORT BOOL WINAPI TextOutW(HDC hdc, int x, int y, LPCWSTR lpString, int c) {
  if (c < 0) return FALSE;
  return ExtTextOutW(hdc, x, y, 0, nullptr, lpString, static_cast<UINT>(c), nullptr);
}

VX_EXPORT int WINAPI DrawTextExW(HDC hdc, LPWSTR lpchText, int cchText, LPRECT lprc, UINT format, LPDRAWTEXTPARAMS dtp) {
  VX_GDI_LOCK;
  auto dc = FindDC(hdc);
  if (!dc || !lprc || !dc->s.font) return 0;
  if (!lpchText) return 0;
  auto f = Realize(dc->s.font->log);
  int left = lprc->left + (dtp ? dtp->iLeftMargin : 0), right = lprc->right - (dtp ? dtp->iRightMargin : 0);
  int width = right - left;
  std::u16string_view text = Text(lpchText, cchText);
  std::vector<std::u16string> raw = BreakLines(text, format, *f, width);
  int lineHeight = f->height + ((format & DT_EXTERNALLEADING) ? f->externalLeading : 0);
  std::vector<Line> lines;
  int maxWidth = 0;
  for (const std::u16string& r : raw) {
    Line l = StripPrefix(ExpandTabs(r, *f, (format & DT_EXPANDTABS) != 0), (format & DT_NOPREFIX) != 0);
    if (format & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS | DT_PATH_ELLIPSIS)) {
      size_t kept = 0;
      std::u16string cut = EndEllipsis(l.text, *f, width, &kept);
      // The underlined character is gone when the cut took it.
      if (l.prefixAt >= 0 && static_cast<size_t>(l.prefixAt) >= kept) l.prefixAt = -1;
      if (cut != l.text && (format & DT_MODIFYSTRING) && cchText != 0) {
        // The caller's buffer receives the shortened text (it must hold 4 more characters).
        size_t n = std::min(cut.size(), text.size() + 4);
        memcpy(lpchText, cut.data(), n * sizeof(WCHAR));
        lpchText[n] = 0;
      }
      l.text = cut;
    }
    maxWidth = std::max(maxWidth, TextWidth(*f, l.text));
    lines.push_back(l);
  }
  int total = lineHeight * static_cast<int>(lines.size());
  if (format & DT_CALCRECT) {
    // The rectangle the text needs: the width of the widest line (or the
    // given width when breaking words) and the height of all lines.
    lprc->right = lprc->left + ((format & DT_WORDBREAK) && !(format & DT_SINGLELINE) ? std::max(width, maxWidth) : maxWidth);
    if ((format & DT_WORDBREAK) && maxWidth < width) lprc->right = lprc->left + maxWidth;
    lprc->bottom = lprc->top + total;
    if (dtp) dtp->uiLengthDrawn = static_cast<UINT>(text.size());
    return total;
  }
  int top = lprc->top;
  if (format & DT_SINGLELINE) {
    if (format & DT_VCENTER) top = lprc->top + (lprc->bottom - lprc->top - lineHeight) / 2;
    else if (format & DT_BOTTOM) top = lprc->bottom - lineHeight;
  }
  int saveHasClip = dc->s.hasClip;
  RECT saveClip = dc->s.clip;
  UINT saveAlign = dc->s.textAlign;
  dc->s.textAlign = TA_LEFT | TA_TOP;
  UINT eto = (format & DT_RTLREADING) ? ETO_RTLREADING : 0;
  RECT clipRect = *lprc;
  for (size_t i = 0; i < lines.size(); ++i) {
    const Line& l = lines[i];
    int w = TextWidth(*f, l.text);
    int x = left;
    if (format & DT_CENTER) x = left + (width - w) / 2;
    else if (format & DT_RIGHT) x = right - w;
    int y = top + lineHeight * static_cast<int>(i);
    TextOutCore(*dc, x, y, (format & DT_NOCLIP) ? eto : (eto | ETO_CLIPPED), &clipRect, l.text, nullptr);
    if (l.prefixAt >= 0 && !(format & DT_HIDEPREFIX)) {
      // The underline goes under the character where the line shows it.
      std::vector<size_t> cluster, order;
      const std::u16string shaped = ShapeArabic(*f, l.text, &cluster);
      const std::u16string visual = VisualOrder(shaped, (format & DT_RTLREADING) || dc->Mirrored(), &order);
      const size_t k = cluster[static_cast<size_t>(l.prefixAt)];
      const size_t at = static_cast<size_t>(std::find(order.begin(), order.end(), k) - order.begin());
      int before = 0;
      for (size_t j = 0; j < at; ++j) before += f->Advance(visual[j]);
      const int uw = f->Advance(shaped[k]);
      // A mirrored DC draws the line leftwards from x.
      const int ux = dc->Mirrored() ? x + w - before - uw : x + before;
      RECT ur{ux, y + f->ascent + 1, ux + uw, y + f->ascent + 2};
      RECT d;
      Brush pen;
      pen.color = dc->s.textColor;
      if (dc->RectToDevice(ur, &d)) FillDeviceRect(*dc, d, &pen, PATCOPY);
    }
  }
  dc->s.textAlign = saveAlign;
  dc->s.hasClip = saveHasClip;
  dc->s.clip = saveClip;
  if (dtp) dtp->uiLengthDrawn = static_cast<UINT>(text.size());
  return (format & (DT_VCENTER | DT_BOTTOM)) && (format & DT_SINGLELINE) ? top - lprc->top + total : total;
}

VX_EXPORT int WINAPI DrawTextW(HDC hdc, LPCWSTR lpchText, int cchText, LPRECT lprc, UINT format) {
  // DrawTextW never writes the text back unless asked with DT_MODIFYSTRING.
  return DrawTextExW(hdc, const_cast<LPWSTR>(lpchText), cchText, lprc, format & ~DT_MODIFYSTRING, nullptr);
}
