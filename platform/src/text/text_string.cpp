// UTF-16 string functions: lengths, copies, case mapping, comparison and the
// wide C-runtime helpers. Bad pointers give the documented failure result
// instead of a fault.
#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "text_internal.h"

namespace plat::text {
namespace {

// Upper-case letters and the distance to their lower-case forms. In an
// alternating range every second unit from `first` is upper case and the
// one after it its lower-case form.
struct CaseRange {
  char16_t first, last;
  int16_t toLower;
  bool alternating;
};

// The ranges leave out units that are no letter pair: 0x00D7 and 0x00F7, the multiplication and
// division signs, lie 32 apart like their neighbours but must not map to each other. An
// alternating range has to start on a capital, since InRange counts from `first`.
constexpr CaseRange kCaseRanges[] = {
    {0x0041, 0x005A, 32, false},  {0x00C0, 0x00D6, 32, false}, {0x00D8, 0x00DE, 32, false},
    {0x0100, 0x012E, 1, true},    {0x0132, 0x0136, 1, true},   {0x0139, 0x0147, 1, true},
    {0x014A, 0x0176, 1, true},    {0x0179, 0x017D, 1, true},   {0x0386, 0x0386, 38, false},
    {0x0388, 0x038A, 37, false},  {0x038C, 0x038C, 64, false}, {0x038E, 0x038F, 63, false},
    {0x0391, 0x03A1, 32, false},  {0x03A3, 0x03AB, 32, false}, {0x0400, 0x040F, 80, false},
    {0x0410, 0x042F, 32, false},  {0x0460, 0x0480, 1, true},   {0x048A, 0x04BE, 1, true},
    {0x0531, 0x0556, 48, false},  {0xFF21, 0xFF3A, 32, false},
};

// In an alternating range only even distances are capitals: counted from 0x0139, 0x013B is one and
// 0x013A is not.
bool InRange(const CaseRange& r, char16_t upper) {
  return upper >= r.first && upper <= r.last && (!r.alternating || (upper - r.first) % 2 == 0);
}

}  // namespace

WCHAR LowerChar(WCHAR c) {
  if (c < 0x80) return c >= u'A' && c <= u'Z' ? static_cast<WCHAR>(c + 32) : c;
  if (c == 0x0178) return 0x00FF;  // Y with diaeresis: its lower case lies in Latin-1
  for (const auto& r : kCaseRanges)
    if (InRange(r, c)) return static_cast<WCHAR>(c + r.toLower);
  return c;
}

// Runs the table backwards: the distance is taken off first, and the result must be a capital of
// that range. 0x0101 - 1 = 0x0100 fits, while 0x0102 - 1 = 0x0101 does not, so the capital 0x0102
// stays as it is.
WCHAR UpperChar(WCHAR c) {
  if (c < 0x80) return c >= u'a' && c <= u'z' ? static_cast<WCHAR>(c - 32) : c;
  if (c == 0x00FF) return 0x0178;
  // Both small sigmas share one capital; the table by itself leads only from 0x03C3 to it.
  if (c == 0x03C2) return 0x03A3;  // final sigma
  for (const auto& r : kCaseRanges) {
    int upper = c - r.toLower;
    if (upper >= 0 && InRange(r, static_cast<char16_t>(upper))) return static_cast<WCHAR>(upper);
  }
  return c;
}

}  // namespace plat::text

using plat::text::LowerChar;
using plat::text::UpperChar;

namespace {

// ---- Generic helpers for both character widths --------------------------------------

template <class C>
size_t BoundedLength(const C* s, size_t max) {
  // The limit is tested before s[n] is read, so a result equal to `max` means that no terminator
  // was found within it.
  size_t n = 0;
  while (n < max && s[n]) ++n;
  return n;
}

template <class C>
C FoldLower(C c) {
  if constexpr (std::is_same_v<C, WCHAR>)
    return LowerChar(c);
  else
    return c >= 'A' && c <= 'Z' ? static_cast<C>(c + 32) : c;
}

// Plain char may be signed; bytes from 0x80 up would then count as negative and sort before ASCII.
template <class C>
using Unsigned = std::conditional_t<std::is_same_v<C, WCHAR>, WCHAR, unsigned char>;

// The runtime's case-insensitive compare folds to lower case; its result is
// the difference of the first folded units that differ.
constexpr int kNlsCompareError = INT_MAX;

template <class C>
int CompareNoCase(const C* a, const C* b, size_t count) {
  if (!a || !b) {
    errno = EINVAL;
    return kNlsCompareError;
  }
  for (size_t i = 0; i < count; ++i) {
    // Folding to lower case decides where the units between 'Z' and 'a' fall: '_' (0x5F) sorts
    // before 'A', which is compared as 0x61.
    int ca = static_cast<Unsigned<C>>(FoldLower(a[i]));
    int cb = static_cast<Unsigned<C>>(FoldLower(b[i]));
    // Equal units go on until both are zero. A shorter text meets the other with its terminator
    // and so sorts first; "abc" against "ABD" gives 'c' - 'd' = -1.
    if (ca != cb || ca == 0) return ca - cb;
  }
  return 0;
}

// The runtime's bounded copies: EINVAL for bad pointers, ERANGE when the text
// does not fit (both leave the destination empty), STRUNCATE when _TRUNCATE
// allowed a cut.
template <class C>
errno_t CopySecure(C* dest, size_t size, const C* src, size_t count) {
  if (!dest || size == 0) return EINVAL;
  if (!src) {
    dest[0] = 0;
    return count == 0 ? 0 : EINVAL;
  }
  bool truncate = count == _TRUNCATE;
  // The scan goes no further than `size` units, as a source that long cannot fit anyway. With size
  // 4, "abc" gives n = 3 and fits; "abcd" gives 4, which leaves no place for the terminator and
  // ends in ERANGE or, with _TRUNCATE, in "abc" and STRUNCATE.
  size_t n = BoundedLength(src, truncate || count > size ? size : count);
  if (n >= size) {
    if (!truncate) {
      dest[0] = 0;
      return ERANGE;
    }
    std::memmove(dest, src, (size - 1) * sizeof(C));
    dest[size - 1] = 0;
    return STRUNCATE;
  }
  // `n` may be `count` with more source text behind it, so the terminator is set separately.
  // memmove allows the two buffers to overlap.
  std::memmove(dest, src, n * sizeof(C));
  dest[n] = 0;
  return 0;
}

template <class C>
errno_t CatSecure(C* dest, size_t size, const C* src, size_t count) {
  if (!dest || size == 0) return EINVAL;
  // Finds the end of the text in `dest` and lets CopySecure fill the rest, whose size is at least
  // 1 once used == size is ruled out.
  size_t used = BoundedLength(dest, size);
  if (used == size || !src) {
    dest[0] = 0;  // not terminated within its size, or nothing to append
    return EINVAL;
  }
  errno_t rc = CopySecure(dest + used, size - used, src, count);
  // CopySecure emptied only the part it was given, from dest + used on; the old text has to go as
  // well.
  if (rc == ERANGE) dest[0] = 0;
  return rc;
}

// ---- Numbers --------------------------------------------------------------------------

struct Parsed {
  uint64_t magnitude = 0;
  bool negative = false;
  bool overflow = false;
  size_t end = 0;  // units consumed; 0 when no number was found
};

// Scans blanks, a sign, a radix prefix and digits. Sign and overflow are only recorded here; the
// Clamp functions apply the limits of the result type.
template <class C>
Parsed ParseInteger(const C* s, int base) {
  Parsed p;
  if (!s || base < 0 || base == 1 || base > 36) {
    errno = EINVAL;
    return p;
  }
  size_t i = 0;
  while (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r')) ++i;
  if (s[i] == '-' || s[i] == '+') p.negative = s[i++] == '-';
  auto digit = [](C c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    // 99 is above every base allowed, so such a character, the terminator included, ends the digit
    // loop.
    return 99;
  };
  // The prefix counts only with a hex digit behind it: "0x1F" gives 31, while "0xg" is the number
  // 0 and ends at the 'x'.
  if ((base == 0 || base == 16) && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X') && digit(s[i + 2]) < 16) {
    i += 2;
    base = 16;
  } else if (base == 0) {
    // The leading '0' is not skipped, so "0" alone still has a digit; "017" reads as 15.
    base = s[i] == '0' ? 8 : 10;
  }
  size_t first = i;
  for (int d; (d = digit(s[i])) < base; ++i) {
    // Tested before multiplying, since the product could wrap unnoticed. The loop runs on after an
    // overflow so that `end` passes all the digits; the magnitude has no meaning from then on.
    if (p.magnitude > (UINT64_MAX - static_cast<uint64_t>(d)) / static_cast<uint64_t>(base))
      p.overflow = true;
    else
      p.magnitude = p.magnitude * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
  }
  p.end = i == first ? 0 : i;
  return p;
}

// Signed result clamped to [-(maxPositive + 1), maxPositive].
int64_t ClampSigned(const Parsed& p, uint64_t maxPositive) {
  // The negative side reaches one further: with INT32_MAX, "-2147483648" is accepted, and
  // "-2147483649" gives -2147483648 with ERANGE.
  uint64_t limit = p.negative ? maxPositive + 1 : maxPositive;
  if (p.overflow || p.magnitude > limit) {
    errno = ERANGE;
    // Subtracts 1 after negating, because INT64_MAX + 1 would not fit an int64_t.
    return p.negative ? -static_cast<int64_t>(maxPositive) - 1 : static_cast<int64_t>(maxPositive);
  }
  return p.negative ? static_cast<int64_t>(0 - p.magnitude) : static_cast<int64_t>(p.magnitude);
}

// Unsigned result: a minus sign negates, out of range gives the maximum.
uint64_t ClampUnsigned(const Parsed& p, uint64_t max) {
  if (p.overflow || p.magnitude > max) {
    errno = ERANGE;
    return max;
  }
  return p.negative ? (0 - p.magnitude) & max : p.magnitude;
}

void SetEnd(const WCHAR* s, WCHAR** endptr, const Parsed& p) {
  // `end` is 0 without digits, so the caller gets its start pointer back, even if blanks or a sign
  // were passed. A null `s` stores null.
  if (endptr) *endptr = const_cast<WCHAR*>(s ? s + p.end : s);
}

// ---- Linguistic comparison --------------------------------------------------------------
// A small stand-in for the system's word sort: symbols before digits before
// letters; accented Latin-1 letters next to their base letter; then the
// accent decides; then lower case before upper case.

constexpr char kLatin1Base[] = "AAAAAAACEEEEIIIIDNOOOOO*OUUUUYTSAAAAAAACEEEEIIIIDNOOOOO/OUUUUYTY";

// Three separate ranks of one unit, which CompareLevels compares one after the other, each over
// the whole text.
struct Weights {
  uint32_t primary;
  uint32_t secondary;
  uint32_t tertiary;
};

bool IsSymbol(WCHAR c) {
  if (c < 0x80) return !((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'));
  if (c < 0xC0) return true;
  if (c == 0xD7 || c == 0xF7) return true;
  return (c >= 0x2000 && c <= 0x2BFF) || (c >= 0x3000 && c <= 0x303F) || (c >= 0xFF01 && c <= 0xFF0F) ||
         (c >= 0xFF1A && c <= 0xFF20) || (c >= 0xFF3B && c <= 0xFF40) || (c >= 0xFF5B && c <= 0xFF65);
}

// The offsets keep the groups apart: symbols below 0x10000, then digits, Latin letters from
// 0x20000, the rest from 0x30000. 'e' and 0x00E9 share the primary weight 0x20045 and differ in
// the secondary, 0x45 against 0xC9; 'e' and 'E' differ only in the tertiary, 0 against 1.
Weights WeightsOf(WCHAR c) {
  WCHAR up = UpperChar(c);
  Weights w{0, up, static_cast<uint32_t>(c != LowerChar(c) ? 1 : 0)};
  if (IsSymbol(c))
    w.primary = c;  // symbols, punctuation, blanks and controls, in code order
  else if (c >= u'0' && c <= u'9')
    w.primary = 0x10000 + c;
  else if (up >= u'A' && up <= u'Z')
    w.primary = 0x20000 + up;
  else if (WCHAR low = LowerChar(c); low >= 0xC0 && low <= 0xFF)
    w.primary = 0x20000 + static_cast<uint32_t>(kLatin1Base[low - 0xC0]);  // Y with diaeresis has its capital outside
  else
    w.primary = 0x30000 + up;  // other letters and scripts after Latin, in code order
  return w;
}

int Sign(int64_t v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

// Walks the characters of one text that take part in the compare (symbols
// left out when the flags ignore them).
struct Counted {
  std::u16string_view text;
  bool skipSymbols;
  size_t i = 0;
  // Stores a unit in *c only when it returns true. `i` is not set back at the end, so each level
  // of the compare needs a fresh Counted.
  bool Next(WCHAR* c) {
    while (i < text.size()) {
      WCHAR u = text[i++];
      if (!(skipSymbols && IsSymbol(u))) {
        *c = u;
        return true;
      }
    }
    return false;
  }
};

uint32_t LevelWeight(WCHAR c, int level) {
  const Weights w = WeightsOf(c);
  return level == 0 ? w.primary : level == 1 ? w.secondary : w.tertiary;
}

// Level by level: the first differing weight decides; at the first level a
// text that is a prefix of the other sorts first.
int CompareLevels(std::u16string_view a, std::u16string_view b, DWORD flags) {
  const bool skipSymbols = flags & NORM_IGNORESYMBOLS;
  bool ignoreCase = flags & (NORM_IGNORECASE | LINGUISTIC_IGNORECASE);
  bool ignoreAccent = flags & (NORM_IGNORENONSPACE | LINGUISTIC_IGNOREDIACRITIC);
  // A later level matters only if the earlier ones tie over the whole text, so an accent outweighs
  // case wherever it stands. "resume" and "Resume" tie twice and part at the third level, lower
  // case first.
  for (int level = 0; level < 3; ++level) {
    if ((level == 1 && ignoreAccent) || (level == 2 && ignoreCase)) continue;
    Counted ca{a, skipSymbols}, cb{b, skipSymbols};
    for (;;) {
      WCHAR x = 0, y = 0;
      bool hasA = ca.Next(&x), hasB = cb.Next(&y);
      if (!hasA || !hasB) {
        if (hasA != hasB) return hasA ? 1 : -1;  // only reached at the first level
        break;
      }
      if (x == y) continue;
      uint32_t wx = LevelWeight(x, level), wy = LevelWeight(y, level);
      if (wx != wy) return Sign(static_cast<int64_t>(wx) - static_cast<int64_t>(wy));
    }
  }
  return 0;
}

std::u16string_view View(const WCHAR* s, int count) {
  return count < 0 ? std::u16string_view(s) : std::u16string_view(s, static_cast<size_t>(count));
}

// lstrcmp rules: a null text sorts before every other text.
int CompareNullable(LPCWSTR a, LPCWSTR b, DWORD flags) {
  if (!a || !b) return a == b ? 0 : a ? 1 : -1;
  return CompareLevels(a, b, flags);
}

template <class C>
C* CopyN(C* dest, const C* src, int max) {
  if (!dest || !src) return nullptr;
  // `max` counts the terminator: 4 turns "hello" into "hel". With 0 or less, `dest` is left
  // untouched, without even a terminator.
  if (max <= 0) return dest;
  size_t n = BoundedLength(src, static_cast<size_t>(max - 1));
  std::memmove(dest, src, n * sizeof(C));
  dest[n] = 0;
  return dest;
}

}  // namespace

// ---- Windows string functions --------------------------------------------------------

VX_EXTERN_C int WINAPI lstrlenW(LPCWSTR s) { return s ? static_cast<int>(BoundedLength(s, INT_MAX)) : 0; }
VX_EXTERN_C int WINAPI lstrlenA(LPCSTR s) { return s ? static_cast<int>(BoundedLength(s, INT_MAX)) : 0; }

VX_EXTERN_C LPWSTR WINAPI lstrcpynW(LPWSTR dest, LPCWSTR src, int max) { return CopyN(dest, src, max); }
VX_EXTERN_C LPSTR WINAPI lstrcpynA(LPSTR dest, LPCSTR src, int max) { return CopyN(dest, src, max); }

VX_EXTERN_C LPWSTR WINAPI lstrcpyW(LPWSTR dest, LPCWSTR src) {
  if (!dest || !src) return nullptr;
  std::memmove(dest, src, (BoundedLength(src, SIZE_MAX) + 1) * sizeof(WCHAR));
  return dest;
}

VX_EXTERN_C LPSTR WINAPI lstrcpyA(LPSTR dest, LPCSTR src) {
  if (!dest || !src) return nullptr;
  std::memmove(dest, src, std::strlen(src) + 1);
  return dest;
}

VX_EXTERN_C LPWSTR WINAPI lstrcatW(LPWSTR dest, LPCWSTR src) {
  if (!dest || !src) return nullptr;
  // The copy starts on the terminator of `dest`, which the first unit of `src` replaces; `dest`
  // must have room for both texts.
  lstrcpyW(dest + BoundedLength(dest, SIZE_MAX), src);
  return dest;
}

VX_EXTERN_C LPSTR WINAPI lstrcatA(LPSTR dest, LPCSTR src) {
  if (!dest || !src) return nullptr;
  lstrcpyA(dest + std::strlen(dest), src);
  return dest;
}

VX_EXTERN_C int WINAPI lstrcmpW(LPCWSTR a, LPCWSTR b) { return CompareNullable(a, b, 0); }
VX_EXTERN_C int WINAPI lstrcmpiW(LPCWSTR a, LPCWSTR b) { return CompareNullable(a, b, NORM_IGNORECASE); }

VX_EXTERN_C int WINAPI lstrcmpA(LPCSTR a, LPCSTR b) {
  if (!a || !b) return a == b ? 0 : a ? 1 : -1;
  // The converted strings are temporaries that live until the compare has returned, so the views
  // on them stay valid that long.
  return CompareLevels(plat::text::AnsiToWide(a), plat::text::AnsiToWide(b), 0);
}

VX_EXTERN_C int WINAPI lstrcmpiA(LPCSTR a, LPCSTR b) {
  if (!a || !b) return a == b ? 0 : a ? 1 : -1;
  return CompareLevels(plat::text::AnsiToWide(a), plat::text::AnsiToWide(b), NORM_IGNORECASE);
}

VX_EXTERN_C DWORD WINAPI CharUpperBuffW(LPWSTR s, DWORD n) {
  if (!s) return 0;
  // Runs over exactly n units; a zero among them does not stop it.
  for (DWORD i = 0; i < n; ++i) s[i] = UpperChar(s[i]);
  return n;
}

VX_EXTERN_C DWORD WINAPI CharLowerBuffW(LPWSTR s, DWORD n) {
  if (!s) return 0;
  for (DWORD i = 0; i < n; ++i) s[i] = LowerChar(s[i]);
  return n;
}

VX_EXTERN_C LPWSTR WINAPI CharUpperW(LPWSTR s) {
  // A pointer value below 0x10000 is no address but a character in the low word, returned in the
  // same form. Null falls under this case and comes back as null, so it never reaches the loop
  // below.
  if (IS_INTRESOURCE(s)) return reinterpret_cast<LPWSTR>(static_cast<ULONG_PTR>(UpperChar(LOWORD(s))));
  for (WCHAR* p = s; *p; ++p) *p = UpperChar(*p);
  return s;
}

VX_EXTERN_C LPWSTR WINAPI CharLowerW(LPWSTR s) {
  if (IS_INTRESOURCE(s)) return reinterpret_cast<LPWSTR>(static_cast<ULONG_PTR>(LowerChar(LOWORD(s))));
  for (WCHAR* p = s; *p; ++p) *p = LowerChar(*p);
  return s;
}

VX_EXTERN_C int WINAPI CompareStringW(LCID, DWORD flags, PCWCH a, int countA, PCWCH b, int countB) {
  // CompareLevels acts on the case, accent and symbol flags only; the others listed are accepted
  // without changing the order.
  constexpr DWORD kKnown = NORM_IGNORECASE | NORM_IGNORENONSPACE | NORM_IGNORESYMBOLS | LINGUISTIC_IGNORECASE |
                           LINGUISTIC_IGNOREDIACRITIC | NORM_IGNOREKANATYPE | NORM_IGNOREWIDTH |
                           NORM_LINGUISTIC_CASING | SORT_STRINGSORT;
  if (!a || !b || countA < -1 || countB < -1) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (flags & ~kKnown) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  // Moves -1, 0 and 1 to CSTR_LESS_THAN, CSTR_EQUAL and CSTR_GREATER_THAN (1, 2 and 3), which
  // leaves 0 free to signal failure.
  return CompareLevels(View(a, countA), View(b, countB), flags) + CSTR_EQUAL;
}

VX_EXTERN_C int WINAPI CompareStringOrdinal(LPCWSTR a, int countA, LPCWSTR b, int countB, BOOL ignoreCase) {
  if (!a || !b || countA < -1 || countB < -1) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  auto va = View(a, countA), vb = View(b, countB);
  for (size_t i = 0; i < va.size() && i < vb.size(); ++i) {
    // Folds to upper case, unlike CompareNoCase, so 'a' (as 0x41) sorts before '_' here and behind
    // it in _wcsicmp.
    WCHAR ca = ignoreCase ? UpperChar(va[i]) : va[i];
    WCHAR cb = ignoreCase ? UpperChar(vb[i]) : vb[i];
    if (ca != cb) return ca < cb ? CSTR_LESS_THAN : CSTR_GREATER_THAN;
  }
  return va.size() == vb.size() ? CSTR_EQUAL : va.size() < vb.size() ? CSTR_LESS_THAN : CSTR_GREATER_THAN;
}

// ---- Wide C runtime ------------------------------------------------------------------

VX_EXTERN_C int _wcsicmp(const WCHAR* a, const WCHAR* b) { return CompareNoCase(a, b, SIZE_MAX); }
VX_EXTERN_C int _wcsnicmp(const WCHAR* a, const WCHAR* b, size_t n) { return CompareNoCase(a, b, n); }
VX_EXTERN_C int _stricmp(const char* a, const char* b) { return CompareNoCase(a, b, SIZE_MAX); }
VX_EXTERN_C int _strnicmp(const char* a, const char* b, size_t n) { return CompareNoCase(a, b, n); }

// SIZE_MAX - 1 stands for no limit: SIZE_MAX itself is _TRUNCATE and would cut the text instead of
// failing with ERANGE.
VX_EXTERN_C errno_t wcscpy_s(WCHAR* d, size_t size, const WCHAR* s) { return CopySecure(d, size, s, SIZE_MAX - 1); }
VX_EXTERN_C errno_t wcsncpy_s(WCHAR* d, size_t size, const WCHAR* s, size_t n) { return CopySecure(d, size, s, n); }
VX_EXTERN_C errno_t wcscat_s(WCHAR* d, size_t size, const WCHAR* s) { return CatSecure(d, size, s, SIZE_MAX - 1); }
VX_EXTERN_C errno_t wcsncat_s(WCHAR* d, size_t size, const WCHAR* s, size_t n) { return CatSecure(d, size, s, n); }
VX_EXTERN_C errno_t strcpy_s(char* d, size_t size, const char* s) { return CopySecure(d, size, s, SIZE_MAX - 1); }
VX_EXTERN_C errno_t strncpy_s(char* d, size_t size, const char* s, size_t n) { return CopySecure(d, size, s, n); }
VX_EXTERN_C errno_t strcat_s(char* d, size_t size, const char* s) { return CatSecure(d, size, s, SIZE_MAX - 1); }

VX_EXTERN_C WCHAR* _wcsupr(WCHAR* s) {
  if (s) CharUpperBuffW(s, static_cast<DWORD>(BoundedLength(s, UINT32_MAX)));
  return s;
}

VX_EXTERN_C WCHAR* _wcslwr(WCHAR* s) {
  if (s) CharLowerBuffW(s, static_cast<DWORD>(BoundedLength(s, UINT32_MAX)));
  return s;
}

namespace {

// The _s forms refuse a text that is not terminated within its size.
errno_t MapSecure(WCHAR* s, size_t size, DWORD (*map)(LPWSTR, DWORD)) {
  if (!s || size == 0) return EINVAL;
  size_t n = BoundedLength(s, size);
  if (n == size) {
    s[0] = 0;
    return EINVAL;
  }
  map(s, static_cast<DWORD>(n));
  return 0;
}

}  // namespace

VX_EXTERN_C errno_t _wcsupr_s(WCHAR* s, size_t size) { return MapSecure(s, size, CharUpperBuffW); }
VX_EXTERN_C errno_t _wcslwr_s(WCHAR* s, size_t size) { return MapSecure(s, size, CharLowerBuffW); }

// Null and text without a number both give 0, null with EINVAL; "99999999999" gives 2147483647
// with ERANGE.
VX_EXTERN_C int _wtoi(const WCHAR* s) { return static_cast<int>(ClampSigned(ParseInteger(s, 10), INT32_MAX)); }
VX_EXTERN_C LONG _wtol(const WCHAR* s) { return static_cast<LONG>(ClampSigned(ParseInteger(s, 10), INT32_MAX)); }
VX_EXTERN_C INT64 _wtoi64(const WCHAR* s) { return ClampSigned(ParseInteger(s, 10), INT64_MAX); }

VX_EXTERN_C INT64 _wcstoi64(const WCHAR* s, WCHAR** end, int base) {
  Parsed p = ParseInteger(s, base);
  // The end pointer is set on overflow too and then lies behind the last digit.
  SetEnd(s, end, p);
  return ClampSigned(p, INT64_MAX);
}

VX_EXTERN_C UINT64 _wcstoui64(const WCHAR* s, WCHAR** end, int base) {
  Parsed p = ParseInteger(s, base);
  SetEnd(s, end, p);
  return ClampUnsigned(p, UINT64_MAX);
}

size_t wcslen(const WCHAR* s) { return s ? BoundedLength(s, SIZE_MAX) : 0; }
size_t wcsnlen(const WCHAR* s, size_t max) { return s ? BoundedLength(s, max) : 0; }

int wcscmp(const WCHAR* a, const WCHAR* b) { return wcsncmp(a, b, SIZE_MAX); }

int wcsncmp(const WCHAR* a, const WCHAR* b, size_t n) {
  if (!a || !b) return a == b ? 0 : a ? 1 : -1;
  for (size_t i = 0; i < n; ++i) {
    // Units compare by code value without folding, and the result is only -1, 0 or 1, not a
    // difference as in _wcsicmp.
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    if (!a[i]) break;
  }
  return 0;
}

const WCHAR* wcschr(const WCHAR* s, WCHAR c) {
  if (!s) return nullptr;
  for (;; ++s) {
    // Tested before the end check, so a search for 0 finds the terminator instead of giving null.
    if (*s == c) return s;
    if (!*s) return nullptr;
  }
}

const WCHAR* wcsrchr(const WCHAR* s, WCHAR c) {
  if (!s) return nullptr;
  const WCHAR* found = nullptr;
  for (;; ++s) {
    if (*s == c) found = s;
    if (!*s) return found;
  }
}

const WCHAR* wcsstr(const WCHAR* s, const WCHAR* search) {
  if (!s || !search) return nullptr;
  std::u16string_view hay(s), needle(search);
  // An empty `search` is found at position 0, which returns `s` itself.
  size_t at = hay.find(needle);
  return at == std::u16string_view::npos ? nullptr : s + at;
}
