#include <gtest/gtest.h>
#include <plat/machine.h>
#include <windows.h>

#include <string>

namespace {

std::u16string ToWide(UINT cp, const std::string& bytes, DWORD flags = 0) {
  int n = MultiByteToWideChar(cp, flags, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  std::u16string out(static_cast<size_t>(n), u'\0');
  if (n) {
    EXPECT_EQ(MultiByteToWideChar(cp, flags, bytes.data(), static_cast<int>(bytes.size()), out.data(), n), n);
  }
  return out;
}

std::string ToBytes(UINT cp, const std::u16string& text, BOOL* usedDefault = nullptr, const char* def = nullptr) {
  int n = WideCharToMultiByte(cp, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, def, usedDefault);
  std::string out(static_cast<size_t>(n), '\0');
  if (n) {
    EXPECT_EQ(WideCharToMultiByte(cp, 0, text.data(), static_cast<int>(text.size()), out.data(), n, def, usedDefault),
              n);
  }
  return out;
}

void ExpectError(int result, DWORD error) {
  EXPECT_EQ(result, 0);
  EXPECT_EQ(GetLastError(), error);
}

TEST(CodePage, Utf8RoundTripWithSurrogatePairs) {
  const std::string bytes = "A\xE2\x82\xAC\xF0\x9F\x98\x80";  // A € 😀
  const std::u16string text = u"A\u20AC\U0001F600";
  EXPECT_EQ(ToWide(CP_UTF8, bytes), text);
  EXPECT_EQ(ToBytes(CP_UTF8, text), bytes);

  // -1 counts and writes the terminator; a short buffer fails.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, bytes.c_str(), -1, nullptr, 0), 5);
  WCHAR small[4];
  SetLastError(0);
  ExpectError(MultiByteToWideChar(CP_UTF8, 0, bytes.c_str(), -1, small, 4), ERROR_INSUFFICIENT_BUFFER);
  WCHAR full[5];
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, bytes.c_str(), -1, full, 5), 5);
  EXPECT_EQ(std::u16string(full), text);
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr), 9);
  char narrow[8];
  ExpectError(WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, narrow, 8, nullptr, nullptr),
              ERROR_INSUFFICIENT_BUFFER);
}

TEST(CodePage, Utf8IllFormedInput) {
  struct Row {
    std::string bytes;
    std::u16string text;
  } rows[] = {
      {"\xC3\x28", u"\uFFFD("},                 // missing continuation
      {"\xC0\xAF", u"\uFFFD\uFFFD"},            // overlong
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // encoded surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {"ab\xE2\x82", u"ab\uFFFD"},                        // cut short at the end
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.bytes.size());
    EXPECT_EQ(ToWide(CP_UTF8, r.bytes), r.text);
    SetLastError(0);
    ExpectError(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, r.bytes.data(), static_cast<int>(r.bytes.size()),
                                    nullptr, 0),
                ERROR_NO_UNICODE_TRANSLATION);
  }
  const WCHAR lone[] = {u'a', 0xD800, u'b', 0};
  EXPECT_EQ(ToBytes(CP_UTF8, lone), "a\xEF\xBF\xBD" "b");
  ExpectError(WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, lone, -1, nullptr, 0, nullptr, nullptr),
              ERROR_NO_UNICODE_TRANSLATION);
}

TEST(CodePage, Windows1252) {
  EXPECT_EQ(GetACP(), 1252u);
  EXPECT_EQ(ToWide(1252, "\x80\xE9\x81"), u"\u20AC\u00E9\u0081");
  EXPECT_EQ(ToWide(CP_ACP, "\x80"), u"\u20AC");
  BOOL used = TRUE;
  EXPECT_EQ(ToBytes(1252, u"\u20AC\u00E9", &used), "\x80\xE9");
  EXPECT_FALSE(used);
  EXPECT_EQ(ToBytes(CP_ACP, u"a\u0100\u65E5", &used), "aA?") << "U+0100 has its base letter as look-alike";
  EXPECT_TRUE(used);
  EXPECT_EQ(ToBytes(1252, u"\u65E5", &used, "*"), "*");
  // One unmappable character beyond the BMP: each half gets the default.
  EXPECT_EQ(ToBytes(1252, u"\U0001F600"), "??");
  // MB_ERR_INVALID_CHARS: bytes the page leaves out fail (0x81 in 1253 is a hole).
  SetLastError(0);
  EXPECT_EQ(MultiByteToWideChar(1253, MB_ERR_INVALID_CHARS, "\xAA", 1, nullptr, 0), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
}

// Every single-byte ANSI code page holds ASCII byte for byte, and reads each
// byte as one character: the Vietnamese page's combining marks are not
// composed with the letter before them.
TEST(CodePage, SingleByteAnsiPagesKeepAsciiAndReadByteForByte) {
  std::string ascii;
  for (char c = 0x20; c < 0x7F; ++c) ascii += c;
  const std::u16string wide(ascii.begin(), ascii.end());
  for (UINT cp : {874u, 1250u, 1251u, 1252u, 1253u, 1254u, 1255u, 1256u, 1257u, 1258u}) {
    SCOPED_TRACE(cp);
    EXPECT_EQ(ToWide(cp, ascii), wide);
    EXPECT_EQ(ToBytes(cp, wide), ascii);
  }
  EXPECT_EQ(ToWide(1258, "a\xCC"), u"a\u0300");
  EXPECT_EQ(ToBytes(1258, u"a\u0300"), "a\xCC");
  // The Hebrew page's letters, which take points, likewise.
  EXPECT_EQ(ToWide(1255, "\xE0\xE9\xF9"), u"\u05D0\u05D9\u05E9");
  EXPECT_EQ(ToBytes(1255, u"\u05D0\u05D9\u05E9"), "\xE0\xE9\xF9");
}

// Without WC_NO_BEST_FIT_CHARS a character with no form of its own becomes
// its look-alike, which is no loss to the caller (a fullwidth quote becomes
// a quote); with the flag it becomes the default character, and the caller
// learns of it.
TEST(CodePage, BestFitUnlessTheCallerAsksForNone) {
  struct Case {
    const char* codePage;
    std::u16string text;
    std::string bestFit;   // flags 0; never a default character
    std::string noBestFit; // WC_NO_BEST_FIT_CHARS
    bool noBestFitUsedDefault;
  };
  const Case cases[] = {
      {"1252", u"a\uFF02b\uFF3Cc\uFF0F", "a\"b\\c/", "a?b?c?", true},
      {"1252", u"\u0141\u00F3d\u017A", "L\xF3" "dz", "?\xF3" "d?", true},
      {"1252", u"x\u2215y\u2236z\u2212", "x/y:z-", "x?y?z?", true},
      {"1252", u"Caf\u00E9", "Caf\xE9", "Caf\xE9", false},
      // The Japanese page: its own fullwidth forms, and the yen sign written
      // as the backslash's byte only as a best fit.
      {"932", u"\uFF21\u00A5", "\x82\x60\\", "\x82\x60?", true},
      {"936", u"\u0141", "L", "?", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.codePage) + " " + plat::Utf8(c.text));
    plat::SetMachineSetting("AnsiCodePage", c.codePage);
    BOOL used = TRUE;
    EXPECT_EQ(ToBytes(CP_ACP, c.text, &used), c.bestFit);
    EXPECT_FALSE(used);
    char out[64] = {};
    used = FALSE;
    int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, c.text.data(), static_cast<int>(c.text.size()), out,
                                sizeof out, nullptr, &used);
    EXPECT_EQ(std::string(out, n > 0 ? static_cast<size_t>(n) : 0), c.noBestFit);
    EXPECT_EQ(used != FALSE, c.noBestFitUsedDefault);
  }
  plat::SetMachineSetting("AnsiCodePage", "1252");
}

TEST(CodePage, MachineSettingsChooseAnsiAndOem) {
  EXPECT_EQ(GetOEMCP(), 437u);
  EXPECT_EQ(ToBytes(CP_OEMCP, u"\u00E9"), "\x82");
  plat::SetMachineSetting("AnsiCodePage", "932");
  EXPECT_EQ(GetACP(), 932u);
  EXPECT_EQ(ToWide(CP_ACP, "\x93\xFA\x96\x7B" "A"), u"\u65E5\u672C" "A");
  EXPECT_EQ(ToBytes(CP_THREAD_ACP, u"\u65E5\u672CA"), "\x93\xFA\x96\x7B" "A");
  EXPECT_EQ(ToWide(CP_ACP, "\x93"), u"?");  // a lead byte without its trail byte
  plat::SetMachineSetting("AnsiCodePage", "1252");
  EXPECT_EQ(GetACP(), 1252u);
}

TEST(CodePage, SizeQueriesCountWithoutWriting) {
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", -1, nullptr, 0), 4);
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", 3, nullptr, 0), 3);
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"abc", -1, nullptr, 0, nullptr, nullptr), 4);
  char out[3] = {'#', '#', '#'};
  SetLastError(0);
  ExpectError(WideCharToMultiByte(CP_ACP, 0, u"abc", -1, out, 3, nullptr, nullptr), ERROR_INSUFFICIENT_BUFFER);
}

TEST(CodePage, BadArgumentsGiveErrorCodes) {
  WCHAR w[8];
  char n[8];
  BOOL used;
  struct Row {
    const char* name;
    int result;
    DWORD error;
    DWORD expected;
  };
  auto run = [&](const char* name, auto call, DWORD expected) {
    SetLastError(0);
    int r = call();
    return Row{name, r, GetLastError(), expected};
  };
  const Row rows[] = {
      run("null source", [&] { return MultiByteToWideChar(CP_UTF8, 0, nullptr, 3, w, 8); }, ERROR_INVALID_PARAMETER),
      run("zero length", [&] { return MultiByteToWideChar(CP_UTF8, 0, "a", 0, w, 8); }, ERROR_INVALID_PARAMETER),
      run("length below -1", [&] { return MultiByteToWideChar(CP_UTF8, 0, "a", -2, w, 8); }, ERROR_INVALID_PARAMETER),
      run("negative output", [&] { return MultiByteToWideChar(CP_UTF8, 0, "a", 1, w, -1); }, ERROR_INVALID_PARAMETER),
      run("null output", [&] { return MultiByteToWideChar(CP_UTF8, 0, "a", 1, nullptr, 4); }, ERROR_INVALID_PARAMETER),
      run("unknown page", [&] { return MultiByteToWideChar(12345, 0, "a", 1, w, 8); }, ERROR_INVALID_PARAMETER),
      run("UTF-16 page", [&] { return MultiByteToWideChar(1200, 0, "a", 1, w, 8); }, ERROR_INVALID_PARAMETER),
      run("UTF-8 flags", [&] { return MultiByteToWideChar(CP_UTF8, MB_PRECOMPOSED, "a", 1, w, 8); },
          ERROR_INVALID_FLAGS),
      run("both forms", [&] { return MultiByteToWideChar(1252, MB_PRECOMPOSED | MB_COMPOSITE, "a", 1, w, 8); },
          ERROR_INVALID_FLAGS),
      run("wide null source", [&] { return WideCharToMultiByte(CP_ACP, 0, nullptr, 1, n, 8, nullptr, nullptr); },
          ERROR_INVALID_PARAMETER),
      run("UTF-8 default char", [&] { return WideCharToMultiByte(CP_UTF8, 0, u"a", 1, n, 8, "?", nullptr); },
          ERROR_INVALID_PARAMETER),
      run("UTF-8 used flag", [&] { return WideCharToMultiByte(CP_UTF8, 0, u"a", 1, n, 8, nullptr, &used); },
          ERROR_INVALID_PARAMETER),
      run("error flag off UTF-8",
          [&] { return WideCharToMultiByte(1252, WC_ERR_INVALID_CHARS, u"a", 1, n, 8, nullptr, nullptr); },
          ERROR_INVALID_FLAGS),
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.error, r.expected);
  }
  EXPECT_TRUE(IsValidCodePage(1252));
  EXPECT_TRUE(IsValidCodePage(CP_UTF8));
  EXPECT_FALSE(IsValidCodePage(12345));
}

}  // namespace
