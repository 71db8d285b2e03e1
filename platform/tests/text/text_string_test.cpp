/*
 * Checks the wide and narrow string functions of the Windows API and its C runtime by calling each
 * one directly and comparing its result with a literal. The comparison tests walk tables and
 * reduce results to a sign, so that functions with different return conventions can share one
 * expected column. The copy tests also look at the buffer after a failed call, because whether it
 * is emptied, cut or left alone is part of the contract. The number and search tests check end
 * pointers and offsets as well as values. Tests share no state, apart from errno and the last
 * error, which are reset before the calls that are expected to set them.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <cerrno>
#include <string>

namespace {

// The runtime comparisons promise only the sign of their result, not its size, so the value is
// reduced to -1, 0 or 1 before it is compared with a table entry.
int Sign(int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

TEST(TextCase, CaseInsensitiveCompareFoldsLatin1AndBeyond) {
  struct Row {
    const WCHAR* a;
    const WCHAR* b;
    int sign;
  } rows[] = {
      {u"USB001", u"usb001", 0},
      {u"\u00C9COLE", u"\u00E9cole", 0},          // É / é
      {u"\u00DEORN\u00C6", u"\u00FEorn\u00E6", 0},  // Þ Æ / þ æ
      {u"\u0178", u"\u00FF", 0},                   // Ÿ / ÿ
      {u"\u0100\u0139", u"\u0101\u013A", 0},       // Latin Extended-A pairs
      {u"\u041F\u0420\u0418", u"\u043F\u0440\u0438", 0},  // Cyrillic
      {u"\u03A3\u0391", u"\u03C3\u03B1", 0},              // Greek
      {u"\u00D7", u"\u00F7", -1},                         // × and ÷ are not a case pair
      {u"abc", u"ABD", -1},
      {u"abcd", u"ABC", 1},
  };
  for (const auto& r : rows) {
    // The rows have no names, so the pointer difference from the start of the array gives the
    // index that a failure prints.
    SCOPED_TRACE(testing::Message() << "row " << (&r - rows));
    EXPECT_EQ(Sign(_wcsicmp(r.a, r.b)), r.sign);
    EXPECT_EQ(Sign(lstrcmpiW(r.a, r.b)), r.sign);
    // CompareStringW answers 1, 2 or 3 for less, equal or greater, and CSTR_EQUAL is 2. Adding the
    // row's sign gives the expected code: -1 becomes 1 and 1 becomes 3.
    EXPECT_EQ(CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, r.a, -1, r.b, -1), CSTR_EQUAL + r.sign);
    EXPECT_EQ(CompareStringOrdinal(r.a, -1, r.b, -1, TRUE), CSTR_EQUAL + r.sign);
  }
  // The runtime folds to lower case, so '_' sorts before letters.
  EXPECT_LT(_wcsicmp(u"a_", u"AB"), 0);
  EXPECT_EQ(_wcsnicmp(u"PrinterX", u"printerY", 7), 0);
  EXPECT_EQ(_stricmp("Dot4", "DOT4"), 0);
}

TEST(TextCase, LinguisticOrder) {
  struct Row {
    const WCHAR* a;
    const WCHAR* b;
    int sign;
  } rows[] = {
      {u"a", u"A", -1},            // lower case first
      {u"a", u"B", -1},            // letters before case
      {u"e", u"\u00E9", -1},       // plain before accented
      {u"\u00E9", u"f", -1},       // é sorts with e, not after z
      {u"9", u"a", -1},            // digits before letters
      {u"_x", u"1", -1},           // symbols before digits
      {u"abc", u"abc", 0},
      {u"ab", u"abc", -1},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << "row " << (&r - rows));
    EXPECT_EQ(Sign(lstrcmpW(r.a, r.b)), r.sign);
    // Each row is also run with its operands swapped, so an ordering that holds in one direction
    // only fails here.
    EXPECT_EQ(Sign(lstrcmpW(r.b, r.a)), -r.sign);
  }
  // With explicit lengths of 3 only "abc" is compared on both sides, and the differing fourth
  // characters are not looked at.
  EXPECT_EQ(CompareStringW(LOCALE_USER_DEFAULT, 0, u"abcX", 3, u"abcY", 3), CSTR_EQUAL);
  EXPECT_EQ(CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORENONSPACE, u"\u00E9", -1, u"e", -1), CSTR_EQUAL);
  EXPECT_EQ(CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORESYMBOLS, u"a-b", -1, u"ab", -1), CSTR_EQUAL);
  EXPECT_LT(lstrcmpW(nullptr, u"a"), 0);
  EXPECT_EQ(lstrcmpiW(nullptr, nullptr), 0);
}

TEST(TextCase, BadArgumentsGiveErrorCodes) {
  SetLastError(0);
  EXPECT_EQ(CompareStringW(LOCALE_USER_DEFAULT, 0, nullptr, -1, u"a", -1), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(CompareStringW(LOCALE_USER_DEFAULT, 0x40000000, u"a", -1, u"a", -1), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FLAGS));
  // errno keeps its old value when a call succeeds, so it is cleared first to tie the EINVAL below
  // to this call.
  errno = 0;
  EXPECT_EQ(_wcsicmp(nullptr, u"a"), INT_MAX);
  EXPECT_EQ(errno, EINVAL);
}

TEST(TextCase, UpperAndLower) {
  WCHAR s[] = u"caf\u00E9 \u00FF \u0434 x1";
  EXPECT_EQ(CharUpperW(s), s);
  EXPECT_EQ(std::u16string(s), u"CAF\u00C9 \u0178 \u0414 X1");
  // The buffer form takes a count instead of stopping at a terminator, and returns the number of
  // characters handled. Only the four units of "CAFÉ" change; the rest keeps its upper case.
  EXPECT_EQ(CharLowerBuffW(s, 4), 4u);
  EXPECT_EQ(std::u16string(s), u"caf\u00E9 \u0178 \u0414 X1");
  // A character passed in the pointer's low word comes back the same way.
  LPWSTR one = CharUpperW(reinterpret_cast<LPWSTR>(static_cast<ULONG_PTR>(u'\u00E0')));
  // A pointer value whose high part is zero is taken as a single character, so 0xE0 (à) comes back
  // as 0xC0 (À) and no memory is read.
  EXPECT_EQ(reinterpret_cast<ULONG_PTR>(one), static_cast<ULONG_PTR>(0xC0));
  WCHAR t[] = u"MiXeD";
  EXPECT_EQ(std::u16string(_wcslwr(t)), u"mixed");
  EXPECT_EQ(std::u16string(_wcsupr(t)), u"MIXED");
  EXPECT_EQ(CharUpperBuffW(nullptr, 3), 0u);
  WCHAR u[3] = {u'a', u'b', u'c'};  // not terminated within its size
  // All three units are used and none is a terminator, so the call fails and empties the string by
  // writing a terminator to the first unit.
  EXPECT_EQ(_wcsupr_s(u, 3), EINVAL);
  EXPECT_EQ(u[0], u'\0');
  WCHAR v[4] = u"ab";
  EXPECT_EQ(_wcsupr_s(v, 4), 0);
  EXPECT_EQ(std::u16string(v), u"AB");
}

TEST(TextString, WindowsCopies) {
  WCHAR b[8];
  // The count of 4 includes the terminator, which leaves room for "abc".
  EXPECT_EQ(lstrcpynW(b, u"abcdef", 4), b);
  EXPECT_EQ(std::u16string(b), u"abc");
  EXPECT_EQ(lstrlenW(b), 3);
  // lstrcatW is told no size, so the buffer must be large enough: 3 units, 2 more and the
  // terminator make 6 of the 8.
  EXPECT_EQ(lstrcatW(b, u"de"), b);
  EXPECT_EQ(std::u16string(b), u"abcde");
  EXPECT_EQ(lstrcpyW(b, u"x"), b);
  EXPECT_EQ(std::u16string(b), u"x");
  EXPECT_EQ(lstrlenW(nullptr), 0);
  EXPECT_EQ(lstrcpyW(nullptr, u"x"), nullptr);
  EXPECT_EQ(lstrcpynW(b, nullptr, 4), nullptr);
  char n[8];
  EXPECT_STREQ(lstrcpynA(n, "abcdef", 3), "ab");
  EXPECT_EQ(lstrcmpiA("ABC", "abc"), 0);
}

TEST(TextString, RuntimeBoundedCopies) {
  struct Row {
    const char* name;
    // Captureless lambdas convert to plain function pointers, so each row can hold its own call
    // with its own sizes.
    errno_t (*call)(WCHAR*);
    errno_t rc;
    std::u16string text;
  } rows[] = {
      {"cpy fits", [](WCHAR* b) { return wcscpy_s(b, 4, u"abc"); }, 0, u"abc"},
      {"cpy too long", [](WCHAR* b) { return wcscpy_s(b, 4, u"abcd"); }, ERANGE, u""},
      {"cpy null src", [](WCHAR* b) { return wcscpy_s(b, 4, nullptr); }, EINVAL, u""},
      {"cpy size 0", [](WCHAR* b) { return wcscpy_s(b, 0, u"a"); }, EINVAL, u"zz"},
      {"ncpy count", [](WCHAR* b) { return wcsncpy_s(b, 8, u"abcdef", 2); }, 0, u"ab"},
      {"ncpy truncate", [](WCHAR* b) { return wcsncpy_s(b, 4, u"abcdef", _TRUNCATE); }, STRUNCATE, u"abc"},
      {"ncpy too long", [](WCHAR* b) { return wcsncpy_s(b, 4, u"abcdef", 5); }, ERANGE, u""},
      {"cat fits", [](WCHAR* b) { return wcscat_s(b, 8, u"ab"); }, 0, u"zzab"},
      {"cat too long", [](WCHAR* b) { return wcscat_s(b, 4, u"ab"); }, ERANGE, u""},
      {"ncat truncate", [](WCHAR* b) { return wcsncat_s(b, 4, u"abc", _TRUNCATE); }, STRUNCATE, u"zza"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    // Every row starts from a fresh "zz", which makes the outcomes distinguishable: a failure that
    // empties the buffer gives "", and one that leaves it alone, as with size 0, still gives "zz".
    // It also feeds the append rows: "zz" plus "ab" needs 5 units and overflows a size of 4.
    WCHAR b[8] = u"zz";
    EXPECT_EQ(r.call(b), r.rc);
    EXPECT_EQ(std::u16string(b), r.text);
  }
  EXPECT_EQ(wcscpy_s(nullptr, 4, u"a"), EINVAL);
  char n[4];
  EXPECT_EQ(strcpy_s(n, 4, "abcd"), ERANGE);
  EXPECT_EQ(strcpy_s(n, 4, "abc"), 0);
  // Relies on the copy above having filled all four bytes with "abc" and its terminator, so not
  // even one more character fits.
  EXPECT_EQ(strcat_s(n, 4, "d"), ERANGE);
}

TEST(TextString, Numbers) {
  EXPECT_EQ(_wtoi(u"  -12abc"), -12);
  EXPECT_EQ(_wtoi(u"+7"), 7);
  EXPECT_EQ(_wtoi(u"x"), 0);
  EXPECT_EQ(_wtoi(nullptr), 0);
  // Values outside the int range are held at the nearest limit instead of wrapping round.
  EXPECT_EQ(_wtoi(u"99999999999"), INT32_MAX);
  EXPECT_EQ(_wtoi(u"-99999999999"), INT32_MIN);
  EXPECT_EQ(_wtol(u"2147483647"), 2147483647);
  EXPECT_EQ(_wtoi64(u"-9000000000"), -9000000000LL);

  WCHAR* end = nullptr;
  const WCHAR* text = u"0x1Fz";
  EXPECT_EQ(_wcstoui64(text, &end, 16), 0x1Fu);
  // Parsing takes the prefix and both hex digits, so the end pointer rests on the 'z' at index 4.
  EXPECT_EQ(end, text + 4);
  EXPECT_EQ(_wcstoui64(text, &end, 0), 0x1Fu);
  // Base 0 picks the base from the prefix, and a leading zero means octal, so the result is 511 in
  // decimal.
  EXPECT_EQ(_wcstoi64(u"0777", nullptr, 0), 0777);
  const WCHAR* none = u"  q";
  EXPECT_EQ(_wcstoi64(none, &end, 10), 0);
  // When no digit is found the end pointer goes back to the very start of the text, not to the
  // place after the skipped spaces.
  EXPECT_EQ(end, none);
  errno = 0;
  EXPECT_EQ(_wcstoui64(u"99999999999999999999", nullptr, 10), UINT64_MAX);
  EXPECT_EQ(errno, ERANGE);
  EXPECT_EQ(_wcstoi64(u"5", nullptr, 1), 0);  // base 1 does not exist
}

TEST(TextString, RuntimeSearch) {
  const WCHAR* path = u"USB#VID_1234#dot4#x";
  EXPECT_EQ(wcslen(path), 19u);
  EXPECT_EQ(wcsnlen(path, 5), 5u);
  EXPECT_EQ(wcsstr(path, u"#dot4#"), path + 12);
  EXPECT_EQ(wcsstr(path, u"#DOT4#"), nullptr);
  EXPECT_EQ(wcschr(path, u'#'), path + 3);
  EXPECT_EQ(wcsrchr(path, u'#'), path + 17);
  // The terminator counts as part of the string for this search, so looking for it yields the
  // position one past the last character, 19.
  EXPECT_EQ(wcschr(path, u'\0'), path + 19);
  EXPECT_LT(wcscmp(u"a", u"b"), 0);
  EXPECT_EQ(wcsncmp(u"abX", u"abY", 2), 0);
}

}  // namespace
