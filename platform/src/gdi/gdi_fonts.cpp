// Fonts: CreateFontW/CreateFontIndirectW, the installed font families and
// their enumeration, realisation through FreeType and text metrics.
//
// The Windows faces the programs ask for are mapped onto metric-compatible
// faces installed from the distribution (fonts-liberation2): "Arial",
// "Tahoma", "MS Shell Dlg", "MS Sans Serif", "Segoe UI" and the other sans
// faces go to Liberation Sans, "Times New Roman" to Liberation Serif,
// "Courier New" to Liberation Mono. Other families come from a scan of
// /usr/share/fonts (DejaVu and whatever else is installed); a face found
// nowhere is replaced, as the font mapper does, by the Windows face of the
// family the font asks for (roman, modern or fixed pitch, else swiss). Text
// widths therefore match those of the Windows faces; glyph shapes are the
// Liberation ones. The families listed are those Windows lists: font
// substitutes ("MS Shell Dlg", "Helvetica") are left out, and raster faces
// ("MS Sans Serif", "System") are not reported as TrueType.
//
// Characters a face lacks are drawn, as with Windows' font linking, from the
// first linked face that has them: the CJK face (WenQuanYi Micro Hei, from
// fonts-wqy-microhei) for Chinese, Japanese and Korean, then DejaVu Sans for
// the other scripts (Arabic among them). A linked face is realised at the
// em height of the font it serves; the font's own metrics (height, ascent)
// stay those of the face chosen, and its text widths take the advances of
// the faces that draw each character.
#include "gdi_font.h"

#include <plat/gditest.h>

#include "ft_library.h"
#include "gdi_internal.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <vector>

#include FT_TRUETYPE_TABLES_H

namespace plat::gdi {

namespace {

struct FontFile {
  std::string path;
  long index = 0;  // of the face in a collection file (.ttc)
  std::u16string family;
  bool bold = false;
  bool italic = false;
};

// How Windows itself knows a face name: an installed TrueType face, a font
// substitute (resolved when a font is made but never listed among the
// families), or a raster face (listed, but not as TrueType).
enum class AliasKind { TrueType, Substitute, Raster };

struct Alias {
  const char16_t* name;
  const char16_t* family;
  AliasKind kind;
};

// Windows face names and the installed family that stands in for each.
const Alias kAliases[] = {
    {u"Arial", u"Liberation Sans", AliasKind::TrueType},
    {u"Helvetica", u"Liberation Sans", AliasKind::Substitute},
    {u"Tahoma", u"Liberation Sans", AliasKind::TrueType},
    {u"Verdana", u"DejaVu Sans", AliasKind::TrueType},
    {u"MS Shell Dlg", u"Liberation Sans", AliasKind::Substitute},
    {u"MS Shell Dlg 2", u"Liberation Sans", AliasKind::Substitute},
    {u"MS Sans Serif", u"Liberation Sans", AliasKind::Raster},
    {u"Microsoft Sans Serif", u"Liberation Sans", AliasKind::TrueType},
    {u"Segoe UI", u"Liberation Sans", AliasKind::TrueType},
    {u"System", u"Liberation Sans", AliasKind::Raster},
    {u"Times New Roman", u"Liberation Serif", AliasKind::TrueType},
    {u"Times", u"Liberation Serif", AliasKind::Substitute},
    {u"Courier New", u"Liberation Mono", AliasKind::TrueType},
    {u"Courier", u"Liberation Mono", AliasKind::Raster},
};

// The faces linked to every face, in the order they are searched for a
// character the face lacks.
const char16_t* const kLinkedFaces[] = {u"WenQuanYi Micro Hei", u"DejaVu Sans"};

char16_t Fold(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }
bool Same(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Fold(a[i]) != Fold(b[i])) return false;
  return true;
}

struct FontState {
  FT_Library lib = nullptr;
  std::vector<FontFile> files;
  bool scanned = false;
  std::map<std::string, std::shared_ptr<RealFont>> cache;
};

FontState& FS() {
  static auto* s = new FontState();
  return *s;
}

std::u16string Ascii16(const char* s) {
  std::u16string out;
  for (; s && *s; ++s) out.push_back(static_cast<unsigned char>(*s));
  return out;
}

void Scan() {
  FontState& s = FS();
  if (s.scanned) return;
  s.scanned = true;
  if (!s.lib && !(s.lib = NewFreeTypeLibrary())) return;
  std::error_code ec;
  std::vector<std::string> paths;
  for (auto it = std::filesystem::recursive_directory_iterator("/usr/share/fonts", ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    std::string ext = it->path().extension().string();
    for (char& c : ext) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    if (ext == ".ttf" || ext == ".otf" || ext == ".ttc" || ext == ".otc") paths.push_back(it->path().string());
  }
  std::sort(paths.begin(), paths.end());
  for (const std::string& p : paths) {
    // A collection holds several faces; each is a family (or style) of its own.
    long count = 1;
    for (long index = 0; index < count; ++index) {
      FT_Face face = nullptr;
      if (FT_New_Face(s.lib, p.c_str(), index, &face) != 0) break;
      count = face->num_faces;
      if (face->family_name && FT_IS_SCALABLE(face))
        s.files.push_back(FontFile{p, index, Ascii16(face->family_name), (face->style_flags & FT_STYLE_FLAG_BOLD) != 0,
                                   (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0});
      FT_Done_Face(face);
    }
  }
}

// The installed family for a requested face name, and whether it was found.
std::u16string FamilyFor(const std::u16string& requested, bool* known) {
  *known = true;
  for (const Alias& a : kAliases)
    if (Same(requested, a.name)) return a.family;
  for (const FontFile& f : FS().files)
    if (Same(requested, f.family)) return f.family;
  *known = false;
  return u"Liberation Sans";
}

// The face the font mapper takes for a name it does not know (or none): the
// one of the family asked for, roman, modern or fixed pitch, else swiss.
const char16_t* FallbackFace(BYTE pitchAndFamily) {
  BYTE family = pitchAndFamily & 0xF0;
  if (family == FF_ROMAN) return u"Times New Roman";
  if (family == FF_MODERN || (pitchAndFamily & 0x03) == FIXED_PITCH) return u"Courier New";
  return u"Arial";
}

const FontFile* PickFile(const std::u16string& family, bool bold, bool italic) {
  const FontFile* best = nullptr;
  int bestScore = -1;
  for (const FontFile& f : FS().files) {
    if (!Same(f.family, family)) continue;
    int score = (f.bold == bold ? 2 : 0) + (f.italic == italic ? 1 : 0);
    // Prefer the plain style name over variants such as "ExtraLight".
    if (score > bestScore || (score == bestScore && best && f.path.size() < best->path.size())) {
      best = &f;
      bestScore = score;
    }
  }
  return best;
}

std::u16string FaceName(const LOGFONTW& lf) {
  std::u16string s;
  for (int i = 0; i < LF_FACESIZE && lf.lfFaceName[i]; ++i) s.push_back(lf.lfFaceName[i]);
  return s;
}

}  // namespace

namespace {

// Realises the linked faces of `f` the first time one is needed.
void MakeLinks(RealFont& f) {
  if (f.linksMade) return;
  f.linksMade = true;
  for (const char16_t* name : kLinkedFaces) {
    bool known = false;
    FamilyFor(name, &known);
    if (!known) continue;  // not installed
    LOGFONTW lf = f.log;
    lf.lfHeight = -f.em;
    lf.lfWidth = 0;
    lf.lfUnderline = 0;  // drawn once, by the font itself
    lf.lfStrikeOut = 0;
    std::u16string n(name);
    memset(lf.lfFaceName, 0, sizeof lf.lfFaceName);
    memcpy(lf.lfFaceName, n.data(), std::min(n.size(), static_cast<size_t>(LF_FACESIZE - 1)) * sizeof(WCHAR));
    std::shared_ptr<RealFont> link = Realize(lf);
    if (!link->face || (link->path == f.path && link->faceIndex == f.faceIndex)) continue;
    f.links.push_back(link);
  }
}

}  // namespace

RealFont& RealFont::For(char16_t c) {
  // Control characters and lone surrogate halves are never taken from another face.
  if (!face || c < 0x20 || (c >= 0xD800 && c <= 0xDFFF) || FT_Get_Char_Index(face, c) != 0) return *this;
  MakeLinks(*this);
  for (const std::shared_ptr<RealFont>& link : links)
    if (FT_Get_Char_Index(link->face, c) != 0) return *link;
  return *this;
}

int RealFont::Advance(char16_t c) {
  auto it = advances.find(c);
  if (it != advances.end()) return it->second;
  RealFont& drawn = For(c);
  if (&drawn != this) return advances[c] = drawn.Advance(c);
  int adv = 0;
  FT_UInt g = FT_Get_Char_Index(face, c);
  if (FT_Load_Glyph(face, g, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_IGNORE_TRANSFORM) == 0)
    adv = static_cast<int>(std::lround(static_cast<double>(face->glyph->advance.x) * em / face->units_per_EM));
  if (weight >= FW_BOLD && !(face->style_flags & FT_STYLE_FLAG_BOLD)) adv += 1;  // emboldened face
  advances[c] = adv;
  return adv;
}

std::shared_ptr<RealFont> Realize(const LOGFONTW& lf) {
  VX_GDI_LOCK;
  FontState& s = FS();
  Scan();
  std::u16string requested = FaceName(lf);
  bool known = false;
  std::u16string family = FamilyFor(requested, &known);
  std::u16string face = requested;
  if (!known) {
    face = FallbackFace(lf.lfPitchAndFamily);
    family = FamilyFor(face, &known);
  }
  bool bold = lf.lfWeight >= FW_SEMIBOLD, italic = lf.lfItalic != 0;
  const FontFile* file = PickFile(family, bold, italic);
  if (!file) file = PickFile(u"Liberation Sans", bold, italic);
  if (!file) file = PickFile(u"DejaVu Sans", bold, italic);
  if (!file && !s.files.empty()) file = &s.files.front();
  std::string key = (file ? file->path + "#" + std::to_string(file->index) : std::string()) + "|" + std::to_string(lf.lfHeight) + "|" +
                    std::to_string(lf.lfWeight) + "|" + std::to_string(lf.lfItalic) + "|" +
                    std::to_string(lf.lfUnderline) + std::to_string(lf.lfStrikeOut) + "|" +
                    std::to_string(lf.lfEscapement) + "|" + std::to_string(lf.lfQuality) + "|" +
                    std::string(face.begin(), face.end());
  auto it = s.cache.find(key);
  if (it != s.cache.end()) return it->second;
  auto f = std::make_shared<RealFont>();
  f->family = known ? face : family;
  f->weight = lf.lfWeight == FW_DONTCARE ? FW_NORMAL : lf.lfWeight;
  f->italic = italic;
  f->underline = lf.lfUnderline != 0;
  f->strikeOut = lf.lfStrikeOut != 0;
  f->antialias = lf.lfQuality != NONANTIALIASED_QUALITY;
  f->escapement = lf.lfEscapement * M_PI / 1800.0;
  f->log = lf;
  if (file && FT_New_Face(s.lib, file->path.c_str(), file->index, &f->face) == 0) {
    f->path = file->path;
    f->faceIndex = file->index;
    FT_Face face = f->face;
    const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    const TT_HoriHeader* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
    double winAscent = os2 ? os2->usWinAscent : face->ascender;
    double winDescent = os2 ? os2->usWinDescent : -face->descender;
    double upem = face->units_per_EM;
    // A negative height is the em (character) height, a positive one the cell height.
    double em;
    if (lf.lfHeight < 0) em = -static_cast<double>(lf.lfHeight);
    else em = (lf.lfHeight == 0 ? 16.0 : lf.lfHeight) * upem / (winAscent + winDescent);
    f->em = std::max(1, static_cast<int>(std::lround(em)));
    double scale = em / upem;
    f->ascent = static_cast<int>(std::lround(winAscent * scale));
    f->descent = static_cast<int>(std::lround(winDescent * scale));
    f->height = f->ascent + f->descent;
    f->internalLeading = std::max(0, f->height - f->em);
    if (hhea) {
      double gap = hhea->Line_Gap - ((winAscent + winDescent) - (hhea->Ascender - hhea->Descender));
      f->externalLeading = std::max(0, static_cast<int>(std::lround(gap * scale)));
    }
    f->aveWidth = os2 ? static_cast<int>(std::lround(os2->xAvgCharWidth * scale)) : f->em / 2;
    f->maxWidth = static_cast<int>(std::lround((face->bbox.xMax - face->bbox.xMin) * scale));
    f->fixedPitch = FT_IS_FIXED_WIDTH(face);
    f->underlinePos = std::max(1, static_cast<int>(std::lround(-face->underline_position * scale)));
    f->underlineThickness = std::max(1, static_cast<int>(std::lround(face->underline_thickness * scale)));
    FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(std::lround(em * 64)), 72, 72);
  }
  s.cache[key] = f;
  return f;
}

void FillTextMetrics(const RealFont& f, TEXTMETRICW* tm) {
  memset(tm, 0, sizeof *tm);
  tm->tmHeight = f.height;
  tm->tmAscent = f.ascent;
  tm->tmDescent = f.descent;
  tm->tmInternalLeading = f.internalLeading;
  tm->tmExternalLeading = f.externalLeading;
  tm->tmAveCharWidth = f.aveWidth;
  tm->tmMaxCharWidth = f.maxWidth;
  tm->tmWeight = f.weight;
  tm->tmDigitizedAspectX = 96;
  tm->tmDigitizedAspectY = 96;
  tm->tmFirstChar = 0x20;
  tm->tmLastChar = 0xFFFC;
  tm->tmDefaultChar = 0x1F;
  tm->tmBreakChar = 0x20;
  tm->tmItalic = f.italic ? 255 : 0;
  tm->tmUnderlined = f.underline ? 255 : 0;
  tm->tmStruckOut = f.strikeOut ? 255 : 0;
  // The TMPF_FIXED_PITCH bit is set for variable-pitch fonts, as documented.
  tm->tmPitchAndFamily = static_cast<BYTE>((f.fixedPitch ? 0 : TMPF_FIXED_PITCH) | TMPF_VECTOR | TMPF_TRUETYPE |
                                           (f.fixedPitch ? FF_MODERN : FF_SWISS));
  tm->tmCharSet = ANSI_CHARSET;
}

// ---- Enumeration ----------------------------------------------------------------------

namespace {

struct EnumEntry {
  std::u16string family;  // the name reported
  std::u16string real;    // the installed family behind it
  AliasKind kind = AliasKind::TrueType;
};

std::vector<EnumEntry> Families() {
  Scan();
  std::vector<EnumEntry> out;
  for (const Alias& a : kAliases) {
    bool installed = false;
    for (const FontFile& f : FS().files) installed = installed || Same(f.family, a.family);
    if (installed) out.push_back(EnumEntry{a.name, a.family, a.kind});
  }
  for (const FontFile& f : FS().files) {
    bool dup = false;
    for (const EnumEntry& e : out) dup = dup || Same(e.family, f.family);
    if (!dup) out.push_back(EnumEntry{f.family, f.family, AliasKind::TrueType});
  }
  return out;
}

void Copy(WCHAR* dst, size_t n, const std::u16string& s) {
  size_t k = std::min(s.size(), n - 1);
  memcpy(dst, s.data(), k * sizeof(WCHAR));
  dst[k] = 0;
}

// Reports one style of a family; returns the callback's answer.
int Report(const EnumEntry& e, bool bold, bool italic, BYTE charset, FONTENUMPROCW proc, LPARAM lp) {
  LOGFONTW lf{};
  lf.lfHeight = -16;
  lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
  lf.lfItalic = italic ? 1 : 0;
  lf.lfCharSet = charset;
  lf.lfOutPrecision = OUT_STROKE_PRECIS;
  lf.lfClipPrecision = CLIP_STROKE_PRECIS;
  lf.lfQuality = DRAFT_QUALITY;
  auto real = Realize(lf);  // metrics of the installed face
  Copy(lf.lfFaceName, LF_FACESIZE, e.family);
  lf.lfHeight = real->height;
  lf.lfPitchAndFamily = static_cast<BYTE>((real->fixedPitch ? FIXED_PITCH : VARIABLE_PITCH) |
                                          (real->fixedPitch ? FF_MODERN : FF_SWISS));
  ENUMLOGFONTEXW elf{};
  elf.elfLogFont = lf;
  std::u16string style = bold ? (italic ? u"Bold Italic" : u"Bold") : (italic ? u"Italic" : u"Regular");
  Copy(elf.elfFullName, LF_FULLFACESIZE, e.family + (bold || italic ? u" " + style : u""));
  Copy(elf.elfStyle, LF_FACESIZE, style);
  Copy(elf.elfScript, LF_FACESIZE, charset == ANSI_CHARSET ? u"Western" : u"");
  NEWTEXTMETRICEXW ntm{};
  TEXTMETRICW tm;
  LOGFONTW rl = lf;
  rl.lfHeight = -real->em;
  FillTextMetrics(*Realize(rl), &tm);
  memcpy(&ntm.ntmTm, &tm, sizeof tm);
  ntm.ntmTm.tmCharSet = charset;
  ntm.ntmTm.ntmFlags = bold ? NTM_BOLD : italic ? NTM_ITALIC : NTM_REGULAR;
  ntm.ntmTm.ntmSizeEM = 2048;
  ntm.ntmTm.ntmCellHeight = static_cast<UINT>(tm.tmHeight);
  ntm.ntmTm.ntmAvgWidth = static_cast<UINT>(tm.tmAveCharWidth);
  ntm.ntmFontSig.fsCsb[0] = 1;  // Latin 1
  DWORD type = TRUETYPE_FONTTYPE;
  if (e.kind == AliasKind::Raster) {
    type = RASTER_FONTTYPE;
    ntm.ntmTm.tmPitchAndFamily &= static_cast<BYTE>(~(TMPF_VECTOR | TMPF_TRUETYPE));
  }
  // The same records serve both enumerations: ENUMLOGFONTW and NEWTEXTMETRICW
  // are the leading parts of the extended ones.
  return proc(reinterpret_cast<const LOGFONTW*>(&elf), reinterpret_cast<const TEXTMETRICW*>(&ntm), type, lp);
}

std::mutex g_testFontsLock;
bool g_testFontsSet = false;
std::vector<TestFontFamily> g_testFonts;
std::function<void()> g_enumerationHook;

// The families a test set; false when the installed fonts are reported.
bool TestFamilies(std::vector<TestFontFamily>* out) {
  std::lock_guard<std::mutex> g(g_testFontsLock);
  if (!g_testFontsSet) return false;
  *out = g_testFonts;
  return true;
}

int ReportTestFamily(const TestFontFamily& f, BYTE charset, FONTENUMPROCW proc, LPARAM lp) {
  ENUMLOGFONTEXW elf{};
  elf.elfLogFont.lfHeight = -16;
  elf.elfLogFont.lfWeight = FW_NORMAL;
  elf.elfLogFont.lfCharSet = charset;
  elf.elfLogFont.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
  Copy(elf.elfLogFont.lfFaceName, LF_FACESIZE, f.face);
  Copy(elf.elfFullName, LF_FULLFACESIZE, f.face);
  Copy(elf.elfStyle, LF_FACESIZE, u"Regular");
  NEWTEXTMETRICEXW ntm{};
  ntm.ntmTm.tmHeight = 16;
  ntm.ntmTm.tmCharSet = charset;
  ntm.ntmTm.ntmFlags = NTM_REGULAR;
  return proc(reinterpret_cast<const LOGFONTW*>(&elf), reinterpret_cast<const TEXTMETRICW*>(&ntm),
              static_cast<DWORD>(f.type), lp);
}

void RunEnumerationHook() {
  std::function<void()> hook;
  {
    std::lock_guard<std::mutex> g(g_testFontsLock);
    hook = g_enumerationHook;
  }
  if (hook) hook();
}

int Enumerate(const std::u16string& face, BYTE charset, FONTENUMPROCW proc, LPARAM lp) {
  int result = 1;
  std::vector<TestFontFamily> tests;
  if (TestFamilies(&tests)) {
    for (const TestFontFamily& f : tests) {
      if (!face.empty() && !Same(face, f.face)) continue;
      if (charset != DEFAULT_CHARSET && charset != f.charset) continue;
      if (!ReportTestFamily(f, f.charset, proc, lp)) return 0;
    }
    return result;
  }
  for (const EnumEntry& e : Families()) {
    if (!face.empty() && !Same(face, e.family)) continue;
    BYTE cs = charset == DEFAULT_CHARSET ? ANSI_CHARSET : charset;
    if (cs != ANSI_CHARSET) continue;  // the installed faces are reported for Western text
    if (face.empty()) {
      // Substitutes are resolved by name only; the list of families leaves them out.
      if (e.kind == AliasKind::Substitute) continue;
      result = Report(e, false, false, cs, proc, lp);
      if (!result) return 0;
      continue;
    }
    // A named face: every style that exists.
    for (int style = 0; style < 4; ++style) {
      bool bold = style & 1, italic = style & 2;
      const FontFile* f = PickFile(e.real, bold, italic);
      if (!f || f->bold != bold || f->italic != italic) continue;
      result = Report(e, bold, italic, cs, proc, lp);
      if (!result) return 0;
    }
  }
  return result;
}

}  // namespace

}  // namespace plat::gdi

namespace plat::gdi {

void SetTestFontFamilies(const std::vector<TestFontFamily>& families) {
  std::lock_guard<std::mutex> g(g_testFontsLock);
  g_testFonts = families;
  g_testFontsSet = true;
}

void ClearTestFontFamilies() {
  std::lock_guard<std::mutex> g(g_testFontsLock);
  g_testFonts.clear();
  g_testFontsSet = false;
  g_enumerationHook = nullptr;
}

void SetFontEnumerationHook(std::function<void()> hook) {
  std::lock_guard<std::mutex> g(g_testFontsLock);
  g_enumerationHook = std::move(hook);
}

}  // namespace plat::gdi

using namespace plat::gdi;

VX_EXPORT HFONT WINAPI CreateFontIndirectW(const LOGFONTW* lplf) {
  if (!lplf) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto f = std::make_shared<Font>();
  f->log = *lplf;
  f->log.lfFaceName[LF_FACESIZE - 1] = 0;
  return static_cast<HFONT>(Insert(f));
}

VX_EXPORT HFONT WINAPI CreateFontW(int cHeight, int cWidth, int cEscapement, int cOrientation, int cWeight,
                                   DWORD bItalic, DWORD bUnderline, DWORD bStrikeOut, DWORD iCharSet,
                                   DWORD iOutPrecision, DWORD iClipPrecision, DWORD iQuality,
                                   DWORD iPitchAndFamily, LPCWSTR pszFaceName) {
  LOGFONTW lf{};
  lf.lfHeight = cHeight;
  lf.lfWidth = cWidth;
  lf.lfEscapement = cEscapement;
  lf.lfOrientation = cOrientation;
  lf.lfWeight = cWeight;
  lf.lfItalic = static_cast<BYTE>(bItalic != 0);
  lf.lfUnderline = static_cast<BYTE>(bUnderline != 0);
  lf.lfStrikeOut = static_cast<BYTE>(bStrikeOut != 0);
  lf.lfCharSet = static_cast<BYTE>(iCharSet);
  lf.lfOutPrecision = static_cast<BYTE>(iOutPrecision);
  lf.lfClipPrecision = static_cast<BYTE>(iClipPrecision);
  lf.lfQuality = static_cast<BYTE>(iQuality);
  lf.lfPitchAndFamily = static_cast<BYTE>(iPitchAndFamily);
  for (int i = 0; pszFaceName && pszFaceName[i] && i < LF_FACESIZE - 1; ++i) lf.lfFaceName[i] = pszFaceName[i];
  return CreateFontIndirectW(&lf);
}

VX_EXPORT int WINAPI EnumFontFamiliesExW(HDC hdc, LPLOGFONTW lpLogfont, FONTENUMPROCW lpProc, LPARAM lParam, DWORD) {
  if (!lpLogfont || !lpProc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  { VX_GDI_LOCK; if (!FindDC(hdc)) return 0; }
  std::u16string face;
  for (int i = 0; i < LF_FACESIZE && lpLogfont->lfFaceName[i]; ++i) face.push_back(lpLogfont->lfFaceName[i]);
  const int result = Enumerate(face, lpLogfont->lfCharSet, lpProc, lParam);
  RunEnumerationHook();
  return result;
}

VX_EXPORT int WINAPI EnumFontFamiliesW(HDC hdc, LPCWSTR lpLogfont, FONTENUMPROCW lpProc, LPARAM lParam) {
  if (!lpProc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  { VX_GDI_LOCK; if (!FindDC(hdc)) return 0; }
  const int result =
      Enumerate(lpLogfont ? std::u16string(lpLogfont) : std::u16string(), DEFAULT_CHARSET, lpProc, lParam);
  RunEnumerationHook();
  return result;
}

VX_EXPORT BOOL WINAPI GetTextMetricsW(HDC hdc, LPTEXTMETRICW lptm) {
  VX_GDI_LOCK;
  auto dc = FindDC(hdc);
  if (!dc || !lptm || !dc->s.font) return FALSE;
  FillTextMetrics(*Realize(dc->s.font->log), lptm);
  return TRUE;
}

VX_EXPORT int WINAPI GetTextFaceW(HDC hdc, int c, LPWSTR lpName) {
  VX_GDI_LOCK;
  auto dc = FindDC(hdc);
  if (!dc || !dc->s.font) return 0;
  std::u16string name = Realize(dc->s.font->log)->family;
  if (!lpName) return static_cast<int>(name.size() + 1);
  if (c <= 0) return 0;
  size_t n = std::min(name.size(), static_cast<size_t>(c - 1));
  memcpy(lpName, name.data(), n * sizeof(WCHAR));
  lpName[n] = 0;
  return static_cast<int>(n);
}
