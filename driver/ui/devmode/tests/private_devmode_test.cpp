/*
 * Checks how a private devmode record gets its defaults and how ValidatePrivateDevmode brings bad
 * values back into range. Most tests start from a zeroed or default record, spoil chosen fields,
 * validate it and compare the outcome. Texts that depend on the language come through the loader
 * set with SetDevmodeStringLoader, which outlives a single call, so the tests that depend on it
 * set or clear it first. The last test compares the built-in watermark records with a table of
 * expected values.
 */
#include "devmode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Copies up to the terminator, so the array must have one; the copy makes EXPECT_EQ compare
// characters and not pointers.
std::u16string Text(const WCHAR* s) { return std::u16string(s); }

TEST(PrivateDevmode, AllZeroValidatesToTheSmallestSoundState) {
  PrivateDevmode p;
  memset(&p, 0, sizeof(p));
  ASSERT_EQ(ValidatePrivateDevmode(&p), kDevmodeOk);
  EXPECT_EQ(p.signature, kPrivateSignature);
  // Compares the bytes as they lie in memory, which also pins the byte order of the signature.
  EXPECT_EQ(memcmp(&p.signature, "PRIV", 4), 0);
  EXPECT_EQ(p.ColorMode, 1);
  EXPECT_EQ(p.Duplex, 1);
  EXPECT_EQ(p.FeedOrient, 1);
  EXPECT_EQ(p.MultipleUp, 1);
  EXPECT_EQ(p.ScaleRadio, 100);
  EXPECT_EQ(p.HeaderFontSize, 9);
  // This is the fallback for an invalid size; the default set by InitPrivateDevmode is 54.
  EXPECT_EQ(p.WatermarkData.FontSize, 72);
  for (const auto& c : p.CustomPaperSize) {
    EXPECT_EQ(c.Width, 4960);
    EXPECT_EQ(c.Length, 7015);
    EXPECT_EQ(c.Name[0], 0);
  }
  // Everything else stays zero.
  PrivateDevmode expect;
  // Both records start from memset so that the memcmp below does not trip over indeterminate
  // padding bytes.
  memset(&expect, 0, sizeof(expect));
  expect.signature = kPrivateSignature;
  expect.ColorMode = expect.Duplex = expect.FeedOrient = expect.MultipleUp = 1;
  expect.ScaleRadio = 100;
  expect.HeaderFontSize = 9;
  expect.WatermarkData.FontSize = 72;
  for (auto& c : expect.CustomPaperSize) {
    c.Width = 4960;
    c.Length = 7015;
  }
  EXPECT_EQ(memcmp(&p, &expect, sizeof(p)), 0);
}

TEST(PrivateDevmode, RangeChecksAreInclusiveAndSigned) {
  struct Case {
    // A pointer to member lets one table drive checks of different SHORT fields.
    SHORT PrivateDevmode::*field;
    SHORT value;
    SHORT expect;
  };
  // An out-of-range value is replaced by the field's own fallback, not clamped to the nearest
  // limit: LeftRight keeps -1181 but turns -1182 into 0, and FavoriteIndex turns both -1 and 30
  // into 26.
  const Case cases[] = {
      {&PrivateDevmode::FavoriteIndex, -1, 26}, {&PrivateDevmode::FavoriteIndex, 30, 26},
      {&PrivateDevmode::FavoriteIndex, 0, 0},   {&PrivateDevmode::FavoriteIndex, 29, 29},
      {&PrivateDevmode::LeftRight, -1181, -1181}, {&PrivateDevmode::LeftRight, 1181, 1181},
      {&PrivateDevmode::LeftRight, -1182, 0},   {&PrivateDevmode::Thickness, 3, 1},
      {&PrivateDevmode::GammaCorrection, 5, 3}, {&PrivateDevmode::MarginsAutoFit, 2, 1},
      {&PrivateDevmode::Duplex, 5, 5},          {&PrivateDevmode::Duplex, 6, 1},
  };
  for (const auto& c : cases) {
    PrivateDevmode p;
    InitPrivateDevmodeNumeric(&p);
    p.*c.field = c.value;
    ValidatePrivateDevmode(&p);
    EXPECT_EQ(p.*c.field, c.expect) << "value " << c.value;
  }
}

// A stored custom size keeps every width and length the custom paper dialog
// can make; anything outside falls back to A4.
TEST(PrivateDevmode, CustomSizesOfTheDialogStayWhole) {
  // Width and length are judged separately, so one can be replaced while the other stays: 1771 x
  // 3000 becomes 4960 x 3000, and 2000 x 2999 becomes 2000 x 7015. The limits shown are 1772 to
  // 5102 for the width and 3000 to 8409 for the length.
  struct Case {
    SHORT width, length, expectWidth, expectLength;
  } cases[] = {
      {1772, 3000, 1772, 3000}, {1776, 3498, 1776, 3498}, {5102, 8409, 5102, 8409}, {5100, 8400, 5100, 8400},
      {1771, 3000, 4960, 3000}, {5103, 8410, 4960, 7015}, {2000, 2999, 2000, 7015}, {-1, -1, 4960, 7015},
  };
  for (const Case& c : cases) {
    // Packs both sizes into one number for the failure message, for example 17713000 for 1771 x
    // 3000.
    SCOPED_TRACE(c.width * 10000 + c.length);
    PrivateDevmode p;
    memset(&p, 0, sizeof(p));
    p.CustomPaperSize[3].Width = c.width;
    p.CustomPaperSize[3].Length = c.length;
    ASSERT_EQ(ValidatePrivateDevmode(&p), kDevmodeOk);
    EXPECT_EQ(p.CustomPaperSize[3].Width, c.expectWidth);
    EXPECT_EQ(p.CustomPaperSize[3].Length, c.expectLength);
  }
}

TEST(PrivateDevmode, ColoursOutOfRange) {
  PrivateDevmode p;
  InitPrivateDevmodeNumeric(&p);
  // One more than 0xFFFFFF, the largest value that fits in 24 bits; the two colours have different
  // fallbacks.
  p.WatermarkData.Color = 0x01000000;
  p.HeaderColor = 0x01000000;
  ValidatePrivateDevmode(&p);
  EXPECT_EQ(p.WatermarkData.Color, 0x33FFu);
  EXPECT_EQ(p.HeaderColor, 0u);
}

TEST(PrivateDevmode, TextsGetTerminatorsAndUnterminatedPathsAreEmptied) {
  PrivateDevmode p;
  InitPrivateDevmodeNumeric(&p);
  // Filled to the last element with no terminator. A path cut short would name another file, so
  // Monitor is emptied, while the font name, watermark text and paper name below are cut and keep
  // their beginning.
  for (auto& ch : p.Monitor) ch = u'm';
  for (auto& ch : p.InputImage) ch = u'i';
  p.InputImage[255] = 0;  // 255 characters and a terminator are kept
  for (auto& ch : p.HeaderFontName) ch = u'h';
  for (auto& ch : p.WatermarkData.Text) ch = u't';
  for (auto& ch : p.CustomPaperSize[3].Name) ch = u'c';
  ValidatePrivateDevmode(&p);
  EXPECT_EQ(p.Monitor[0], 0);
  EXPECT_EQ(Text(p.InputImage).size(), 255u);
  EXPECT_EQ(Text(p.HeaderFontName).size(), 31u);
  EXPECT_EQ(Text(p.WatermarkData.Text).size(), 64u);
  EXPECT_EQ(Text(p.CustomPaperSize[3].Name).size(), 24u);
}

// Follows the loader's contract: false when there is no text or no room, otherwise a terminated
// text cut to fit. With cch 8, "My settings" gives 7 characters and a terminator at index 7.
bool FakeStrings(UINT id, WCHAR* out, size_t cch) {
  std::u16string s = id == kStringDefaultFavoriteName ? u"My settings" : id == kStringNoWatermarkName ? u"(none)" : u"";
  if (s.empty() || cch == 0) return false;
  size_t n = std::min(s.size(), cch - 1);
  memcpy(out, s.data(), n * 2);
  out[n] = 0;
  return true;
}

TEST(PrivateDevmode, DefaultsCarryTheLanguageTexts) {
  SetDevmodeStringLoader(FakeStrings);
  PrivateDevmode p;
  ASSERT_EQ(InitPrivateDevmode(&p), kDevmodeOk);
  EXPECT_EQ(Text(p.FavoriteName), u"My settings");
  EXPECT_EQ(Text(p.WatermarkData.Name), u"(none)");
  EXPECT_EQ(Text(p.CustomPaperSize[0].Name), u"Custom 1");
  // Paper names count from 1 while the array counts from 0, so entry 19 is "Custom 20".
  EXPECT_EQ(Text(p.CustomPaperSize[19].Name), u"Custom 20");
  EXPECT_EQ(Text(p.HeaderFontName), u"Times New Roman");
  EXPECT_EQ(p.WatermarkData.FontSize, 54);
  EXPECT_EQ(p.ScalePercent, 100);
  // A favorite name longer than 32 characters goes back to the default.
  for (int i = 0; i < 40; ++i) p.FavoriteName[i] = u'x';
  // The name is terminated here, so its length alone makes it invalid. The loader must still be
  // set when validation runs, since the expected default is its text.
  p.FavoriteName[40] = 0;
  ValidatePrivateDevmode(&p);
  EXPECT_EQ(Text(p.FavoriteName), u"My settings");
  // Clears the loader so that its texts don't reach tests that run later.
  SetDevmodeStringLoader(nullptr);
  EXPECT_EQ(InitPrivateDevmode(nullptr), kDevmodeNullPointer);
  EXPECT_EQ(ValidatePrivateDevmode(nullptr), kDevmodeNullPointer);
}

TEST(PrivateDevmode, WithoutLanguageDllOnlyNumericDefaults) {
  SetDevmodeStringLoader(nullptr);
  // Not zeroed, so the empty favorite name checked below must come from InitPrivateDevmodeNumeric
  // itself.
  PrivateDevmode p;
  InitPrivateDevmodeNumeric(&p);
  EXPECT_EQ(p.FavoriteName[0], 0);
  EXPECT_EQ(Text(p.WatermarkData.Name), u"[No Watermark]");
  EXPECT_EQ(p.FavoriteIndex, 26);
  EXPECT_EQ(p.Thickness, 1);
}

}  // namespace

TEST(PrivateDevmode, BuiltInWatermarks) {
  const WatermarkRecord* w = BuiltInWatermarks();
  // The array takes its length from kBuiltInWatermarkCount: a larger count would compare the added
  // records with zeros and empty texts, and a smaller one would not compile.
  struct Row {
    // The index is not the position in the array: the last two records share index 3 and differ in
    // type.
    SHORT index, type;
    std::u16string name, text, font;
    SHORT size, angle, scale, fontSet, x;
  } rows[kBuiltInWatermarkCount] = {
      {0, 0, u"[No Watermark]", u"", u"Times New Roman", 54, 0, 100, 0, 50},
      {1, 1, u"Confidential", u"Confidential", u"Arial", 114, 45, 0, 1, 50},
      {2, 1, u"Watermark", u"Watermark", u"Arial", 114, 45, 0, 1, 50},
      {3, 1, u"<New>", u"<New>", u"Times New Roman", 72, 0, 0, 1, 50},
      {3, 2, u"<New>", u"", u"", 72, 0, 100, 1, 0},
  };
  for (int i = 0; i < kBuiltInWatermarkCount; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(w[i].Index, rows[i].index);
    EXPECT_EQ(w[i].Type, rows[i].type);
    EXPECT_EQ(std::u16string(w[i].Text), rows[i].text);
    EXPECT_EQ(std::u16string(w[i].FontName), rows[i].font);
    EXPECT_EQ(w[i].FontSize, rows[i].size);
    EXPECT_EQ(w[i].Angle, rows[i].angle);
    EXPECT_EQ(w[i].Scale, rows[i].scale);
    EXPECT_EQ(w[i].FontSet, rows[i].fontSet);
    EXPECT_EQ(w[i].PositionX, rows[i].x);
    // Both coordinates are expected to be equal in each record, so the single x column serves for
    // the two.
    EXPECT_EQ(w[i].PositionY, rows[i].x);
    EXPECT_EQ(w[i].Position, 5);
    EXPECT_EQ(w[i].Darkness, 1);
    EXPECT_EQ(w[i].Transparent, i == 0 ? 0 : 1);
    if (i > 0) {  // record 0's name is localised on use
      EXPECT_EQ(std::u16string(w[i].Name), rows[i].name);
    }
  }
}
