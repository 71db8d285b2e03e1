/*
 * Checks the StrSafe copy, append, format and length functions for both their HRESULT and what
 * they leave in the destination. Most calls sit in one table, and each runs against a freshly
 * prepared buffer, so rows do not depend on their order. A cut result is reported as an
 * insufficient buffer but is still terminated and usable, while an invalid size leaves the buffer
 * untouched. Separate tests cover an unterminated destination, the length functions and the narrow
 * versions.
 */
#include <gtest/gtest.h>
#include <strsafe.h>
#include <windows.h>

#include <functional>
#include <string>

namespace {

struct Row {
  const char* name;
  std::function<HRESULT(WCHAR*)> call;  // works on a 16-unit buffer holding "ab"
  HRESULT hr;
  std::u16string text;  // buffer contents afterwards
};

// Sizes include the terminator, so a copy of "abcdef" into 4 units keeps "abc". The Cb rows give
// the size in bytes, and a WCHAR takes two: 6 bytes hold "BE" and a terminator, while 1 byte holds
// no whole unit and is refused like a size of 0.
TEST(StrSafe, CopyCatPrintfResults) {
  const Row rows[] = {
      {"copy fits", [](WCHAR* b) { return StringCchCopyW(b, 7, u"abcdef"); }, S_OK, u"abcdef"},
      {"copy cut", [](WCHAR* b) { return StringCchCopyW(b, 4, u"abcdef"); }, STRSAFE_E_INSUFFICIENT_BUFFER, u"abc"},
      {"copy size 1", [](WCHAR* b) { return StringCchCopyW(b, 1, u"abc"); }, STRSAFE_E_INSUFFICIENT_BUFFER, u""},
      {"copy size 0", [](WCHAR* b) { return StringCchCopyW(b, 0, u"xyz"); }, STRSAFE_E_INVALID_PARAMETER, u"ab"},
      {"copy null src", [](WCHAR* b) { return StringCchCopyW(b, 8, nullptr); }, STRSAFE_E_INVALID_PARAMETER, u""},
      {"copy huge size", [](WCHAR* b) { return StringCchCopyW(b, size_t{STRSAFE_MAX_CCH} + 1, u"x"); },
       STRSAFE_E_INVALID_PARAMETER, u"ab"},
      {"copyN part", [](WCHAR* b) { return StringCchCopyNW(b, 8, u"abcdef", 3); }, S_OK, u"abc"},
      {"copyN cut", [](WCHAR* b) { return StringCchCopyNW(b, 3, u"abcdef", 5); }, STRSAFE_E_INSUFFICIENT_BUFFER, u"ab"},
      {"copyN unterminated src", [](WCHAR* b) {
         static const WCHAR raw[3] = {u'x', u'y', u'z'};
         // The source has no terminator, so the count of 3 is what stops the read at the end of
         // the array.
         return StringCchCopyNW(b, 8, raw, 3);
       },
       S_OK, u"xyz"},
      {"cat fits", [](WCHAR* b) { return StringCchCatW(b, 8, u"cd"); }, S_OK, u"abcd"},
      {"cat cut", [](WCHAR* b) { return StringCchCatW(b, 5, u"cdef"); }, STRSAFE_E_INSUFFICIENT_BUFFER, u"abcd"},
      {"cat full dest", [](WCHAR* b) { return StringCchCatW(b, 2, u"c"); }, STRSAFE_E_INVALID_PARAMETER, u"ab"},
      {"catN part", [](WCHAR* b) { return StringCchCatNW(b, 8, u"cdef", 1); }, S_OK, u"abc"},
      {"catN cut", [](WCHAR* b) { return StringCchCatNW(b, 4, u"cdef", 3); }, STRSAFE_E_INSUFFICIENT_BUFFER, u"abc"},
      {"printf fits", [](WCHAR* b) { return StringCchPrintfW(b, 16, u"%s_%d", u"IPP", 1); }, S_OK, u"IPP_1"},
      {"printf cut", [](WCHAR* b) { return StringCchPrintfW(b, 4, u"%s_%d", u"IPP", 1); },
       STRSAFE_E_INSUFFICIENT_BUFFER, u"IPP"},
      {"printf null format", [](WCHAR* b) { return StringCchPrintfW(b, 4, nullptr); }, STRSAFE_E_INVALID_PARAMETER,
       u""},
      {"cb copy", [](WCHAR* b) { return StringCbCopyW(b, 4 * sizeof(WCHAR), u"abcdef"); },
       STRSAFE_E_INSUFFICIENT_BUFFER, u"abc"},
      {"cb copy one byte", [](WCHAR* b) { return StringCbCopyW(b, 1, u"x"); }, STRSAFE_E_INVALID_PARAMETER, u"ab"},
      {"cb cat", [](WCHAR* b) { return StringCbCatW(b, 4 * sizeof(WCHAR), u"cdef"); },
       STRSAFE_E_INSUFFICIENT_BUFFER, u"abc"},
      {"cb printf", [](WCHAR* b) { return StringCbPrintfW(b, 6 * sizeof(WCHAR), u"%04X", 0xBEEFu); }, S_OK, u"BEEF"},
      {"cb printf cut", [](WCHAR* b) { return StringCbPrintfW(b, 3 * sizeof(WCHAR), u"%04X", 0xBEEFu); },
       STRSAFE_E_INSUFFICIENT_BUFFER, u"BE"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    WCHAR buffer[16] = {u'a', u'b', 0};
    // Nonzero filler after the terminator makes a missing one visible: a call that wrote three or
    // more characters without ending them would run on into the '#' units.
    for (int i = 3; i < 16; ++i) buffer[i] = u'#';
    EXPECT_EQ(r.call(buffer), r.hr);
    EXPECT_EQ(std::u16string(buffer), r.text);
  }
  EXPECT_EQ(StringCchCopyW(nullptr, 4, u"x"), STRSAFE_E_INVALID_PARAMETER);
}

TEST(StrSafe, CatRefusesUnterminatedDestination) {
  WCHAR b[3] = {u'x', u'y', u'z'};
  // No terminator lies within the three units, so there is no end to append to. The call fails
  // without writing, which the check on the last unit confirms.
  EXPECT_EQ(StringCchCatW(b, 3, u"a"), STRSAFE_E_INVALID_PARAMETER);
  EXPECT_EQ(b[2], u'z');
}

TEST(StrSafe, Length) {
  size_t n = 99;
  EXPECT_EQ(StringCchLengthW(u"abc", 4, &n), S_OK);
  EXPECT_EQ(n, 3u);
  // The limit counts the terminator, so "abc" needs 4. With 3 the string looks unterminated, and
  // the output is set to 0 instead of keeping the earlier 3.
  EXPECT_EQ(StringCchLengthW(u"abc", 3, &n), STRSAFE_E_INVALID_PARAMETER);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(StringCchLengthW(nullptr, 3, &n), STRSAFE_E_INVALID_PARAMETER);
  // The byte form takes and returns bytes: a limit of 8 covers three characters and the
  // terminator, and the answer of 6 leaves the terminator out.
  EXPECT_EQ(StringCbLengthW(u"abc", 8, &n), S_OK);
  EXPECT_EQ(n, 6u);
  // The length output is optional, so the function can be used just to validate a string.
  EXPECT_EQ(StringCchLengthA("abc", 10, nullptr), S_OK);
}

TEST(StrSafe, NarrowForms) {
  char b[6] = "ab";
  // Five characters fit in six bytes, so "ab" gains only "cde" before the terminator.
  EXPECT_EQ(StringCchCatA(b, 6, "cdefg"), STRSAFE_E_INSUFFICIENT_BUFFER);
  EXPECT_STREQ(b, "abcde");
  EXPECT_EQ(StringCchCopyA(b, 6, "xy"), S_OK);
  EXPECT_STREQ(b, "xy");
  EXPECT_EQ(StringCchPrintfA(b, 6, "%s%s", "@PJL", " ENTER"), STRSAFE_E_INSUFFICIENT_BUFFER);
  EXPECT_STREQ(b, "@PJL ");
  // %ls takes a wide argument in a narrow format, and the text is converted on the way into the
  // buffer.
  EXPECT_EQ(StringCchPrintfA(b, 6, "%ls", u"ok"), S_OK);
  EXPECT_STREQ(b, "ok");
}

}  // namespace
