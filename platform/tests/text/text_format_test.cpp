#include <gtest/gtest.h>
#include <strsafe.h>
#include <windows.h>

#include <string>
#include <vector>

namespace {

std::u16string W(const WCHAR* format, ...) {
  WCHAR buffer[512];
  va_list ap;
  va_start(ap, format);
  int n = vswprintf_s(buffer, 512, format, ap);
  va_end(ap);
  return n < 0 ? u"<overflow>" : std::u16string(buffer, static_cast<size_t>(n));
}

std::string A(const char* format, ...) {
  char buffer[512];
  va_list ap;
  va_start(ap, format);
  int n = wvsprintfA(buffer, format, ap);
  va_end(ap);
  return std::string(buffer, static_cast<size_t>(n));
}

struct WideRow {
  std::u16string got;
  std::u16string want;
};

TEST(Format, WideDirectives) {
  const WCHAR wide[] = u"wide";
  int anchor = 0;
  void* p = reinterpret_cast<void*>(static_cast<uintptr_t>(0x1234ABu));
  std::vector<WideRow> rows = {
      {W(u"%d", -42), u"-42"},
      {W(u"%i", 7), u"7"},
      {W(u"%u", 4000000000u), u"4000000000"},
      {W(u"%x", 0xBEEFu), u"beef"},
      {W(u"%X", 0xBEEFu), u"BEEF"},
      {W(u"%02X", 5u), u"05"},
      {W(u"%02X", 0xABCu), u"ABC"},
      {W(u"%03d", 7), u"007"},
      {W(u"%03d", -7), u"-07"},
      {W(u"[%5d]", 42), u"[   42]"},
      {W(u"[%-5d]", 42), u"[42   ]"},
      {W(u"[%-05d]", 42), u"[42   ]"},
      {W(u"%.3d", 5), u"005"},
      {W(u"[%.0d]", 0), u"[]"},
      {W(u"%+d", 5), u"+5"},
      {W(u"%#x", 31u), u"0x1f"},
      {W(u"%o", 8u), u"10"},
      {W(u"%c", u'\u00E9'), u"\u00E9"},
      {W(u"[%3c]", u'a'), u"[  a]"},
      {W(u"%s", wide), u"wide"},
      {W(u"%ls", wide), u"wide"},
      {W(u"%ws", wide), u"wide"},
      {W(u"%hs", "narrow"), u"narrow"},
      {W(u"%S", "narrow"), u"narrow"},
      {W(u"%hs", "caf\xE9"), u"caf\u00E9"},  // the ANSI code page (1252) decides
      {W(u"%hc", 'n'), u"n"},
      {W(u"%s", static_cast<const WCHAR*>(nullptr)), u"(null)"},
      {W(u"[%6s]", u"ab"), u"[    ab]"},
      {W(u"[%-6s]", u"ab"), u"[ab    ]"},
      {W(u"%.3s", u"abcdef"), u"abc"},
      {W(u"%.2hs", "abcdef"), u"ab"},
      {W(u"%ld", static_cast<LONG>(-5)), u"-5"},
      {W(u"%lu", static_cast<ULONG>(4294967295u)), u"4294967295"},
      {W(u"%lx", static_cast<ULONG>(0xDEADBEEFu)), u"deadbeef"},
      {W(u"%I64d", static_cast<INT64>(-9000000000LL)), u"-9000000000"},
      {W(u"%I64u", static_cast<UINT64>(18446744073709551615ULL)), u"18446744073709551615"},
      {W(u"%I64X", static_cast<UINT64>(0x123456789AULL)), u"123456789A"},
      {W(u"%lld", static_cast<LONGLONG>(-1)), u"-1"},
      {W(u"%llu", static_cast<ULONGLONG>(10000000000ULL)), u"10000000000"},
      {W(u"%Iu", static_cast<SIZE_T>(77)), u"77"},
      {W(u"%p", p), sizeof(void*) == 8 ? u"00000000001234AB" : u"001234AB"},
      {W(u"100%%"), u"100%"},
      {W(u"[%*d]", 5, 42), u"[   42]"},
      {W(u"[%*d]", -5, 42), u"[42   ]"},
      {W(u"%.*s", 3, u"abcdef"), u"abc"},
      {W(u"%hd", 70000), u"4464"},  // short: 70000 mod 65536
      {W(u"%y"), u"y"},              // an unknown letter is copied
      {W(u"USB%03d", 1), u"USB001"},
      {W(u"%s~%d", u"Name", 12), u"Name~12"},
      {W(u"(%d.%02d x %d.%02d %s)", 8, 5, 11, 69, u"in"), u"(8.05 x 11.69 in)"},
      {W(u"%d%n|", 5, &anchor), u"5|"},  // "%n" never writes
      {W(u"%.2f", 2.5), u"2.50"},
  };
  EXPECT_EQ(anchor, 0);
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(rows[i].got, rows[i].want);
  }
}

TEST(Format, NarrowDirectives) {
  struct Row {
    std::string got, want;
  } rows[] = {
      {A("%s|%d", "abc", -3), "abc|-3"},
      {A("%ls", u"wide"), "wide"},
      {A("%S", u"wide"), "wide"},
      {A("%hs", "narrow"), "narrow"},
      {A("%lc", u'\u00E9'), "\xE9"},
      {A("%ls", u"\u0100"), "?"},  // not in code page 1252
      {A("%08lX", static_cast<ULONG>(0xABCDu)), "0000ABCD"},
  };
  for (const auto& r : rows) EXPECT_EQ(r.got, r.want);
}

TEST(Format, WsprintfStopsAt1024Characters) {
  std::u16string big(2000, u'x');
  std::vector<WCHAR> buffer(2048, u'#');
  int n = wsprintfW(buffer.data(), u"%s", big.c_str());
  EXPECT_EQ(n, 1023);
  EXPECT_EQ(buffer[1022], u'x');
  EXPECT_EQ(buffer[1023], u'\0');
  EXPECT_EQ(buffer[1024], u'#');

  char narrow[16];
  EXPECT_EQ(wsprintfA(narrow, "%d-%s", 12, "ab"), 5);
  EXPECT_STREQ(narrow, "12-ab");
  SetLastError(0);
  EXPECT_EQ(wsprintfW(nullptr, u"x"), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(Format, BoundedRuntimeForms) {
  WCHAR b[6];
  // swprintf_s: an overflow leaves an empty buffer and -1.
  EXPECT_EQ(swprintf_s(b, 6, u"%s", u"12345"), 5);
  EXPECT_EQ(std::u16string(b), u"12345");
  EXPECT_EQ(swprintf_s(b, 6, u"%s", u"123456"), -1);
  EXPECT_EQ(b[0], u'\0');
  EXPECT_EQ(swprintf_s(nullptr, 6, u"x"), -1);
  EXPECT_EQ(swprintf_s(b, 0, u"x"), -1);

  // _snwprintf_s: _TRUNCATE keeps what fits; a smaller count cuts there.
  EXPECT_EQ(_snwprintf_s(b, 6, _TRUNCATE, u"%d", 1234567), -1);
  EXPECT_EQ(std::u16string(b), u"12345");
  EXPECT_EQ(_snwprintf_s(b, 6, 3, u"%d", 1234567), -1);
  EXPECT_EQ(std::u16string(b), u"123");
  EXPECT_EQ(_snwprintf_s(b, 6, 10, u"%d", 1234567), -1);
  EXPECT_EQ(b[0], u'\0');
  EXPECT_EQ(_snwprintf_s(b, 6, _TRUNCATE, u"%d", 12), 2);

  // _snwprintf: no terminator when the text fills the count.
  WCHAR c[4] = {u'#', u'#', u'#', u'#'};
  EXPECT_EQ(_snwprintf(c, 3, u"abc"), 3);
  EXPECT_EQ(c[3], u'#');
  EXPECT_EQ(_snwprintf(c, 3, u"abcd"), -1);
  EXPECT_EQ(_snwprintf(c, 4, u"ab"), 2);
  EXPECT_EQ(std::u16string(c), u"ab");
  EXPECT_EQ(_scwprintf(u"%s-%d", u"abc", 100), 7);

  char n[4];
  EXPECT_EQ(sprintf_s(n, 4, "%d", 123), 3);
  EXPECT_EQ(sprintf_s(n, 4, "%d", 1234), -1);
  EXPECT_EQ(n[0], '\0');
}

}  // namespace

// FormatMessageW over a message text of the caller's.
DWORD FormatFromArray(LPCWSTR text, const DWORD_PTR* args, WCHAR* out, DWORD size, DWORD flags = 0) {
  return FormatMessageW(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ARGUMENT_ARRAY | flags, text, 0, 0, out, size,
                        reinterpret_cast<va_list*>(const_cast<DWORD_PTR*>(args)));
}

DWORD FormatFromList(WCHAR* out, DWORD size, LPCWSTR text, ...) {
  va_list ap;
  va_start(ap, text);
  DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_STRING, text, 0, 0, out, size, &ap);
  va_end(ap);
  return n;
}

TEST(MessageFormat, InsertsFromAnArrayAndEscapes) {
  const DWORD_PTR args[] = {3, 1, reinterpret_cast<DWORD_PTR>(u"lab"), static_cast<DWORD_PTR>(-2)};
  struct Case {
    const char16_t* text;
    const char16_t* expected;
  } cases[] = {
      {u"%1!d! x %2!d!", u"3 x 1"},
      {u"%2!d! then %1!d!", u"1 then 3"},
      {u"%3 at %1!03d!", u"lab at 003"},  // a bare insert is a string
      {u"%4!d! %4!u! %1!x!", u"-2 4294967294 3"},
      {u"100%% %t%.%!", u"100% \t.!"},
      {u"line%nnext%0never", u"line\r\nnext"},
  };
  WCHAR out[64];
  for (const Case& c : cases) {
    DWORD n = FormatFromArray(c.text, args, out, 64);
    EXPECT_EQ(std::u16string(out, n), std::u16string(c.expected)) << std::string(c.text, c.text + 4);
  }
}

TEST(MessageFormat, VaListBuffersAndErrors) {
  WCHAR out[16];
  EXPECT_EQ(FormatFromList(out, 16, u"%1!d! x %2!d!", 7, 12), 6u);
  EXPECT_EQ(std::u16string(out), u"7 x 12");
  EXPECT_EQ(FormatFromList(out, 16, u"%2 %1!d!", 5, u"ab"), 4u);
  EXPECT_EQ(std::u16string(out), u"ab 5");

  // Too small a buffer: nothing, ERROR_INSUFFICIENT_BUFFER.
  const DWORD_PTR args[] = {3, 1};
  SetLastError(0);
  EXPECT_EQ(FormatFromArray(u"%1!d! x %2!d!", args, out, 5), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(FormatFromArray(u"%1!d! x %2!d!", args, out, 6), 5u);

  // An allocated buffer of at least nSize characters.
  LPWSTR allocated = nullptr;
  EXPECT_EQ(FormatFromArray(u"%1!d! x %2!d!", args, reinterpret_cast<LPWSTR>(&allocated), 40,
                            FORMAT_MESSAGE_ALLOCATE_BUFFER),
            5u);
  ASSERT_NE(allocated, nullptr);
  EXPECT_EQ(std::u16string(allocated), u"3 x 1");
  EXPECT_GE(LocalSize(allocated), 40 * sizeof(WCHAR));
  LocalFree(allocated);

  // Inserts left as they are.
  EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_IGNORE_INSERTS, u"%1!d! x %2", 0, 0, out, 16,
                           nullptr),
            10u);
  EXPECT_EQ(std::u16string(out), u"%1!d! x %2");

  // Inserts without arguments, a floating-point insert, another source.
  for (const char16_t* bad : {u"%1", u"%1!f!", u"%1!d"}) {
    SetLastError(0);
    EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_STRING | (bad[1] == u'1' && bad[2] == 0 ? 0 : FORMAT_MESSAGE_ARGUMENT_ARRAY),
                             bad, 0, 0, out, 16, bad[2] == 0 ? nullptr : reinterpret_cast<va_list*>(const_cast<DWORD_PTR*>(args))),
              0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  }
  EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 5, 0, out, 16, nullptr), 0u);
}
