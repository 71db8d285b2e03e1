// Defaults and range checks of the private device mode.
#include "devmode.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>

namespace {

// Set by every UI context that is built; any thread may read it.
std::atomic<DevmodeStringLoader> g_stringLoader{nullptr};
// Guards the built-in watermarks, whose first name is filled in once from
// the language module by whichever thread needs it first.
std::mutex g_builtInLock;

// Length of a text held in a field of `cch` units; `cch` when the field has
// no terminator.
size_t FieldLength(const WCHAR* text, size_t cch) {
  size_t n = 0;
  while (n < cch && text[n]) ++n;
  return n;
}

void CopyText(WCHAR* field, size_t cch, const WCHAR* text) {
  size_t n = FieldLength(text, cch - 1);
  memcpy(field, text, n * sizeof(WCHAR));
  field[n] = 0;
}

// The text of string `id`, cut to cch - 1 units; empty when it is missing.
bool LoadDevmodeString(UINT id, WCHAR* out, size_t cch) {
  out[0] = 0;
  const DevmodeStringLoader loader = g_stringLoader.load();
  if (!loader) return false;
  if (loader(id, out, cch)) {
    out[cch - 1] = 0;
    return true;
  }
  out[0] = 0;
  return false;
}

// prefix + decimal n + suffix, cut to the field.
void CopyNumbered(WCHAR* field, size_t cch, const char16_t* prefix, int n, const char16_t* suffix) {
  std::u16string text = prefix;
  for (char c : std::to_string(n)) text += (char16_t)c;
  text += suffix;
  CopyText(field, cch, text.c_str());
}

const WCHAR kNoWatermarkBuiltIn[] = u"[No Watermark]";

// One built-in watermark; the fields not named are 0 or empty.
struct BuiltInWatermarkRow {
  SHORT index, type;
  const WCHAR* name;
  const WCHAR* text;
  const WCHAR* fontName;
  SHORT fontSize, transparent, angle, scale, position, fontSet, positionX, positionY, darkness;
};

// Record 0 is "no watermark" (and the private part's default); 1 and 2 are
// the text watermarks every user has; 3 and 4 start a new text and a new
// bitmap watermark.
const BuiltInWatermarkRow kBuiltInWatermarkRows[kBuiltInWatermarkCount] = {
    {0, 0, kNoWatermarkBuiltIn, u"", u"Times New Roman", 54, 0, 0, 100, 5, 0, 50, 50, 1},
    {1, 1, u"Confidential", u"Confidential", u"Arial", 114, 1, 45, 0, 5, 1, 50, 50, 1},
    {2, 1, u"Watermark", u"Watermark", u"Arial", 114, 1, 45, 0, 5, 1, 50, 50, 1},
    {3, 1, u"<New>", u"<New>", u"Times New Roman", 72, 1, 0, 0, 5, 1, 50, 50, 1},
    {3, 2, u"<New>", u"", u"", 72, 1, 0, 100, 5, 1, 0, 0, 1},
};

WatermarkRecord MakeBuiltInWatermark(const BuiltInWatermarkRow& r) {
  WatermarkRecord w;
  memset(&w, 0, sizeof(w));
  w.Index = r.index;
  w.Type = r.type;
  CopyText(w.Name, ARRAYSIZE(w.Name), r.name);
  CopyText(w.Text, ARRAYSIZE(w.Text), r.text);
  CopyText(w.FontName, ARRAYSIZE(w.FontName), r.fontName);
  w.FontSize = r.fontSize;
  w.Transparent = r.transparent;
  w.Angle = r.angle;
  w.Scale = r.scale;
  w.Position = r.position;
  w.FontSet = r.fontSet;
  w.PositionX = r.positionX;
  w.PositionY = r.positionY;
  w.Darkness = r.darkness;
  return w;
}

WatermarkRecord MakeDefaultWatermark() { return MakeBuiltInWatermark(kBuiltInWatermarkRows[0]); }

// Replaces a value outside lo..hi (inclusive, signed) by `fallback`.
void Clamp(SHORT& v, int lo, int hi, SHORT fallback) {
  if (v < lo || v > hi) v = fallback;
}
void Clamp(INT32& v, int lo, int hi, INT32 fallback) {
  if (v < lo || v > hi) v = fallback;
}
template <size_t N>
void ClampEach(SHORT (&values)[N], int lo, int hi) {
  for (SHORT& v : values) Clamp(v, lo, hi, 0);
}
template <size_t N>
void Terminate(WCHAR (&text)[N]) {
  text[N - 1] = 0;
}

void ValidateWatermark(WatermarkRecord& w) {
  Clamp(w.Index, 0, 32, 0);
  Clamp(w.Type, 0, 2, 0);
  Terminate(w.Name);
  Terminate(w.Text);
  Terminate(w.FontName);
  Terminate(w.BitmapPath);
  Clamp(w.FontSize, 6, 600, 72);
  Clamp(w.Bold, 0, 1, 0);
  Clamp(w.Italic, 0, 1, 0);
  Clamp(w.Transparent, 0, 1, 0);
  Clamp(w.Frame, 0, 2, 0);
  Clamp(w.Angle, -90, 90, 0);
  Clamp(w.Scale, 0, 1000, 0);
  Clamp(w.Position, 0, 10, 0);
  Clamp(w.Tile, 0, 1, 0);
  // The text watermark dialog writes 0 or 1; nothing else is kept.
  Clamp(w.FontSet, 0, 1, 0);
  if (w.Color > 0xFFFFFF) w.Color = 0x33FF;
  Clamp(w.ColorIndex, 0, 7, 0);
}

// The range holds every size the custom paper dialog makes: 75 mm and 2.96
// inches wide at the least (1772 dots), 216 x 356 mm at the most (5102 x
// 8409 dots).
void ValidateCustomPaper(CustomPaperEntry& c) {
  Clamp(c.Length, 3000, 8409, 7015);
  Clamp(c.Width, 1772, 5102, 4960);
  Terminate(c.Name);
}

void SetFavoriteNameDefault(PrivateDevmode* priv) {
  LoadDevmodeString(kStringDefaultFavoriteName, priv->FavoriteName, ARRAYSIZE(priv->FavoriteName));
}

}  // namespace

void SetDevmodeStringLoader(DevmodeStringLoader loader) { g_stringLoader = loader; }

std::mutex& BuiltInWatermarkLock() { return g_builtInLock; }

WatermarkRecord* BuiltInWatermarks() {
  static WatermarkRecord records[kBuiltInWatermarkCount] = {
      MakeBuiltInWatermark(kBuiltInWatermarkRows[0]), MakeBuiltInWatermark(kBuiltInWatermarkRows[1]),
      MakeBuiltInWatermark(kBuiltInWatermarkRows[2]), MakeBuiltInWatermark(kBuiltInWatermarkRows[3]),
      MakeBuiltInWatermark(kBuiltInWatermarkRows[4])};
  return records;
}

void InitPrivateDevmodeNumeric(PrivateDevmode* priv) {
  memset(priv, 0, sizeof(*priv));
  priv->signature = kPrivateSignature;
  priv->ColorMode = 1;
  priv->Duplex = 1;
  priv->ScaleRadio = 100;
  priv->MultipleUp = 1;
  priv->FeedOrient = 1;
  priv->MarginsAutoFit = 1;
  priv->FavoriteIndex = 26;
  priv->ColorTemperature = 1;
  priv->GammaCorrection = 3;
  priv->Thickness = 1;
  priv->ScalePercent = 100;
  priv->WatermarkData = MakeDefaultWatermark();
  CopyText(priv->HeaderFontName, ARRAYSIZE(priv->HeaderFontName), u"Times New Roman");
  priv->HeaderFontSize = 9;
  priv->HeaderBold = 1;
  for (int n = 1; n <= 20; ++n) {
    CustomPaperEntry& c = priv->CustomPaperSize[n - 1];
    c.Width = 4960;
    c.Length = 7015;
    CopyNumbered(c.Name, ARRAYSIZE(c.Name), u"Custom ", n, u"");
  }
}

HRESULT InitPrivateDevmode(PrivateDevmode* priv) {
  if (!priv) return kDevmodeNullPointer;
  InitPrivateDevmodeNumeric(priv);
  SetFavoriteNameDefault(priv);
  WatermarkRecord& builtIn = BuiltInWatermarks()[0];
  bool named;
  {
    std::lock_guard<std::mutex> g(g_builtInLock);
    named = memcmp(builtIn.Name, kNoWatermarkBuiltIn, sizeof(kNoWatermarkBuiltIn)) != 0;
  }
  // The loader reads the language module and takes locks of its own: the
  // name is loaded outside this lock. Without the string the built-in name
  // stays, and a later build tries again: a placeholder for a missing
  // string would travel with every devmode and into the user's stores.
  WCHAR name[32];
  const bool loaded = !named && LoadDevmodeString(kStringNoWatermarkName, name, ARRAYSIZE(name)) && name[0];
  std::lock_guard<std::mutex> g(g_builtInLock);
  if (loaded && memcmp(builtIn.Name, kNoWatermarkBuiltIn, sizeof(kNoWatermarkBuiltIn)) == 0)
    CopyText(builtIn.Name, ARRAYSIZE(builtIn.Name), name);
  priv->WatermarkData = builtIn;
  return kDevmodeOk;
}

HRESULT ValidatePrivateDevmode(PrivateDevmode* p) {
  if (!p) return kDevmodeNullPointer;
  if (p->OutputSize < 0) p->OutputSize = 0;
  Clamp(p->ScaleFlag, 0, 2, 0);
  Clamp(p->ScaleRadio, 25, 400, 100);
  Clamp(p->MultipleUp, 1, 23, 1);
  Clamp(p->PageOrder, 0, 5, 0);
  Clamp(p->PageBorder, 0, 1, 0);
  Clamp(p->MixedOrient, 0, 2, 0);
  Clamp(p->PosterPrint, 0, 1, 0);
  Clamp(p->PosterType, 0, 2, 0);
  Clamp(p->CropMarks, 0, 1, 0);
  Clamp(p->SourceTray, 0, 2, 0);
  Clamp(p->Rotate, 0, 3, 0);
  Clamp(p->FeedOrient, 1, 2, 1);
  Clamp(p->ManualDuplex, 0, 1, 0);
  Clamp(p->ImageShift, 0, 8, 0);
  Clamp(p->MarginsAutoFit, 0, 1, 1);
  Clamp(p->Side, 0, 1181, 0);
  Clamp(p->Side2, 0, 1181, 0);
  Clamp(p->PrintPosition, 0, 4, 0);
  Clamp(p->AdjustPrintPosition, 0, 1, 0);
  Clamp(p->LeftRight, -1181, 1181, 0);
  Clamp(p->UpDown, -1181, 1181, 0);
  Terminate(p->FavoriteName);
  if (FieldLength(p->FavoriteName, ARRAYSIZE(p->FavoriteName)) > 32) SetFavoriteNameDefault(p);
  Clamp(p->FavoriteIndex, 0, 29, 26);
  Clamp(p->ImageAdjustMode, 0, 2, 0);
  Clamp(p->ImageType[0], 0, 2, 0);
  Clamp(p->ImageType[1], 0, 3, 0);
  Clamp(p->ApplyElements, 0, 1, 0);
  Clamp(p->DocumentElement, 0, 2, 0);
  ClampEach(p->Brightness, -100, 100);
  ClampEach(p->Constrast, -100, 100);
  ClampEach(p->Saturation, -100, 100);
  Clamp(p->AdjustBalance, 0, 1, 0);
  Clamp(p->TargetColor, 0, 3, 0);
  ClampEach(p->Highlights, -3, 3);
  ClampEach(p->Midtones, -3, 3);
  ClampEach(p->Shadows, -3, 3);
  Clamp(p->Profile, 0, 2, 0);
  Clamp(p->ColorTemperature, 0, 2, 1);
  Clamp(p->GammaCorrection, 0, 4, 3);
  Clamp(p->ImageInputIndex, 0, 2, 0);
  // A text that fills its whole field without a terminator is too long.
  if (FieldLength(p->Monitor, ARRAYSIZE(p->Monitor)) == ARRAYSIZE(p->Monitor)) p->Monitor[0] = 0;
  if (FieldLength(p->InputImage, ARRAYSIZE(p->InputImage)) == ARRAYSIZE(p->InputImage)) p->InputImage[0] = 0;
  Clamp(p->ScreenType, 0, 3, 0);
  Clamp(p->TonerSavingMode, 0, 3, 0);
  Clamp(p->Rotate180, 0, 1, 0);
  Clamp(p->Mirror, 0, 1, 0);
  Clamp(p->Thickness, 0, 2, 1);
  Clamp(p->Negative, 0, 1, 0);
  Clamp(p->FirstPageOnly, 0, 1, 0);
  ValidateWatermark(p->WatermarkData);
  Terminate(p->HeaderFontName);
  Clamp(p->HeaderFontSize, 5, 24, 9);
  Clamp(p->HeaderBold, 0, 1, 1);
  Clamp(p->HeaderItalic, 0, 1, 0);
  if (p->HeaderColor > 0xFFFFFF) p->HeaderColor = 0;
  Clamp(p->HeaderColorIndex, 0, 6, 0);
  for (int i = 0; i < 6; ++i) {
    Clamp(p->PrintItems[2 * i], 0, 1, 0);
    Clamp(p->PrintItems[2 * i + 1], 0, 5, 0);
  }
  for (CustomPaperEntry& c : p->CustomPaperSize) ValidateCustomPaper(c);
  p->ColorMode = 1;
  Clamp(p->Duplex, 1, 5, 1);
  Clamp(p->DuplexIndex, 0, 2, 0);
  p->signature = kPrivateSignature;
  return kDevmodeOk;
}
