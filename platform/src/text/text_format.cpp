// The wsprintf / swprintf formatting family. One engine serves wide and
// narrow output; in wide output "%s" and "%c" are wide and "%hs", "%S", "%hc",
// "%C" narrow, in narrow output the other way round. "%l" is 32-bit (LONG),
// "%ll" and "%I64" are 64-bit, "%I", "%z" and "%t" pointer-sized.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>
#include <utility>

#include "text_internal.h"

namespace plat::text {
namespace {

// A va_list wrapped so that it can be handed on by reference on every ABI.
struct VaArgs {
  va_list ap;
};

// Counts every unit it is given but stores only those below `capacity`. One pass therefore gives
// both the cut text and the length the whole text needs, and a capacity of 0 turns it into a pure
// measurement. A terminator is left to the callers of FormatV.
template <class C>
struct Sink {
  C* out;
  size_t capacity;
  size_t count = 0;

  void Put(C c) {
    if (count < capacity) out[count] = c;
    ++count;
  }
  void Put(const C* s, size_t n) {
    for (size_t i = 0; i < n; ++i) Put(s[i]);
  }
  void Repeat(C c, size_t n) {
    for (size_t i = 0; i < n; ++i) Put(c);
  }
};

enum class Size { None, Char, Short, Long, LongLong, Ptr, Int32, Wide, LongDouble };

// One parsed directive. A width of 0 means no minimum. A precision of -1 means none was given,
// which differs from 0: "%d" of 0 prints "0", "%.0d" of 0 prints nothing.
struct Spec {
  bool left = false, zero = false, plus = false, space = false, alt = false;
  size_t width = 0;
  int precision = -1;
  Size size = Size::None;
};

// The precision is tested before s[n] is read, so with "%.3s" the text needs no terminator as long
// as it holds three units.
template <class C>
size_t Length(const C* s, int precision) {
  size_t n = 0;
  while ((precision < 0 || n < static_cast<size_t>(precision)) && s[n]) ++n;
  return n;
}

// Writes `body` with the sign or radix prefix and the padding the flags ask for.
template <class C>
void PutPadded(Sink<C>& sink, const Spec& spec, const C* prefix, size_t prefixLen, const C* body, size_t bodyLen) {
  size_t len = prefixLen + bodyLen;
  // The sizes are unsigned, so the comparison comes first: a width of 3 with 5 units of text would
  // otherwise wrap to a huge padding.
  size_t pad = spec.width > len ? spec.width - len : 0;
  // Blanks go before the prefix but zeros behind it. With width 6 and the body "42" of a negative
  // number, blank padding gives "   -42" and zero padding "-00042".
  if (!spec.left && !spec.zero) sink.Repeat(C(' '), pad);
  sink.Put(prefix, prefixLen);
  if (!spec.left && spec.zero) sink.Repeat(C('0'), pad);
  sink.Put(body, bodyLen);
  if (spec.left) sink.Repeat(C(' '), pad);
}

// The number arrives as magnitude and sign flag, so one digit loop serves both signs and each
// base. Digits are collected lowest first and reversed once the precision and octal zeros are
// appended. For "%#06x" and 26 the body becomes "1a", the prefix "0x", and PutPadded puts two
// zeros between them: "0x001a".
template <class C>
void PutInteger(Sink<C>& sink, Spec spec, uint64_t magnitude, bool negative, bool isSigned, unsigned base, bool upper) {
  const char* digitsOf = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  // A 64-bit number in octal takes 22 digits, the precision is cut to 64 and the octal form can
  // add one more, so at most 65 units are used.
  C digits[72];
  size_t n = 0;
  // A zero with an explicit precision of 0 yields no digits; otherwise the do loop gives zero its
  // single "0".
  if (!(magnitude == 0 && spec.precision == 0)) {
    do {
      digits[n++] = C(digitsOf[magnitude % base]);
      magnitude /= base;
    } while (magnitude);
  }
  // Taken before the precision zeros are added, which would hide a lone zero: "%#.4x" of 0 gives
  // "0000" without "0x".
  bool zeroValue = n == 0 || (n == 1 && digits[0] == C('0'));
  size_t minDigits = spec.precision > 0 ? static_cast<size_t>(spec.precision) : 0;
  if (minDigits > 64) minDigits = 64;
  while (n < minDigits) digits[n++] = C('0');
  // The digits still stand in reverse, so digits[n - 1] is the leading one. A zero is added only
  // if none leads yet: "%#o" of 8 gives "010", and "%#.4o" of 8 stays "0010".
  if (base == 8 && spec.alt && (n == 0 || digits[n - 1] != C('0'))) digits[n++] = C('0');
  for (size_t i = 0; i < n / 2; ++i) std::swap(digits[i], digits[n - 1 - i]);

  C prefix[2];
  size_t prefixLen = 0;
  if (isSigned) {
    if (negative)
      prefix[prefixLen++] = C('-');
    else if (spec.plus)
      prefix[prefixLen++] = C('+');
    else if (spec.space)
      prefix[prefixLen++] = C(' ');
  } else if (base == 16 && spec.alt && !zeroValue) {
    prefix[prefixLen++] = C('0');
    prefix[prefixLen++] = C(upper ? 'X' : 'x');
  }
  if (spec.precision >= 0) spec.zero = false;  // a precision replaces zero padding
  PutPadded(sink, spec, prefix, prefixLen, digits, n);
}

// Text of the other width than the output, converted with the ANSI code page.
std::basic_string<WCHAR> Other(const char* s, size_t n) { return AnsiToWide(std::string_view(s, n)); }
std::string Other(const WCHAR* s, size_t n) { return WideToAnsi(std::u16string_view(s, n)); }

// `S` is the width of the argument, `C` that of the output. A null pointer prints as "(null)",
// which the precision cuts like any other text, so "%.3s" gives "(nu".
template <class C, class S>
void PutString(Sink<C>& sink, const Spec& spec, const S* s) {
  static const S kNull[] = {S('('), S('n'), S('u'), S('l'), S('l'), S(')'), S(0)};
  if (!s) s = kNull;
  size_t n = Length(s, spec.precision);
  if constexpr (std::is_same_v<C, S>) {
    PutPadded<C>(sink, spec, nullptr, 0, s, n);
  } else {
    auto converted = Other(s, n);
    size_t len = converted.size();
    // The precision limits the output as well, and the converted text need not have as many units
    // as its source, so it is cut a second time.
    if (spec.precision >= 0 && len > static_cast<size_t>(spec.precision)) len = static_cast<size_t>(spec.precision);
    PutPadded<C>(sink, spec, nullptr, 0, converted.data(), len);
  }
}

// The conversion is left to std::snprintf: the parsed directive is rebuilt as a narrow format with
// width and precision passed through '*', run once to measure and once to write. "%-8.2f" becomes
// "%-*.*f" with 8 and 2.
template <class C>
void PutFloating(Sink<C>& sink, const Spec& spec, C conversion, VaArgs& args) {
  char format[32];
  char* f = format;
  *f++ = '%';
  if (spec.left) *f++ = '-';
  if (spec.zero) *f++ = '0';
  if (spec.plus) *f++ = '+';
  if (spec.space) *f++ = ' ';
  if (spec.alt) *f++ = '#';
  *f++ = '*';
  *f++ = '.';
  *f++ = '*';
  *f++ = static_cast<char>(conversion);
  *f = 0;
  // Windows' long double is double; a caller's long double is read as such.
  double value = spec.size == Size::LongDouble ? static_cast<double>(va_arg(args.ap, long double))
                                               : va_arg(args.ap, double);
  int width = spec.width > 4096 ? 4096 : static_cast<int>(spec.width);
  // A precision of -1 goes through unchanged: snprintf treats a negative '*' precision as omitted
  // and uses its default.
  int precision = spec.precision > 4096 ? 4096 : spec.precision;
  int n = std::snprintf(nullptr, 0, format, width, precision, value);
  if (n <= 0) return;
  std::string text(static_cast<size_t>(n) + 1, '\0');
  std::snprintf(text.data(), text.size(), format, width, precision, value);
  for (int i = 0; i < n; ++i) sink.Put(C(static_cast<unsigned char>(text[static_cast<size_t>(i)])));
}

// Has to take the type the caller passed, since a wrong one would upset the arguments after it.
// char and short arrive promoted to int and are narrowed here, so "%hhd" of 255 gives -1.
template <class C>
int64_t SignedArg(Size size, VaArgs& args) {
  switch (size) {
    case Size::Char:
      return static_cast<signed char>(va_arg(args.ap, int));
    case Size::Short:
      return static_cast<short>(va_arg(args.ap, int));
    case Size::LongLong:
      return va_arg(args.ap, long long);
    case Size::Ptr:
      return va_arg(args.ap, intptr_t);
    default:
      return va_arg(args.ap, int);  // int, LONG and "%I32" are all 32-bit
  }
}

template <class C>
uint64_t UnsignedArg(Size size, VaArgs& args) {
  switch (size) {
    case Size::Char:
      return static_cast<unsigned char>(va_arg(args.ap, unsigned));
    case Size::Short:
      return static_cast<unsigned short>(va_arg(args.ap, unsigned));
    case Size::LongLong:
      return va_arg(args.ap, unsigned long long);
    case Size::Ptr:
      return va_arg(args.ap, uintptr_t);
    default:
      return va_arg(args.ap, unsigned);
  }
}

// Reads flags, width, precision and size of one directive; `f` points behind
// the '%' and is left on the conversion character.
template <class C>
Spec ParseSpec(const C*& f, VaArgs& args) {
  Spec spec;
  // Flags may come in any order and repeat; the first other character ends them. Leading zeros are
  // all taken here as the flag, so a width starts with 1 to 9.
  for (;; ++f) {
    if (*f == C('-'))
      spec.left = true;
    else if (*f == C('0'))
      spec.zero = true;
    else if (*f == C('+'))
      spec.plus = true;
    else if (*f == C(' '))
      spec.space = true;
    else if (*f == C('#'))
      spec.alt = true;
    else
      break;
  }
  if (*f == C('*')) {
    int w = va_arg(args.ap, int);
    if (w < 0) {
      spec.left = true;
      // -INT_MIN does not fit an int, so that one value becomes INT_MAX. Any other negative width
      // is just turned round: -8 means left-aligned in 8 units.
      w = w == INT_MIN ? INT_MAX : -w;
    }
    spec.width = static_cast<size_t>(w);
    ++f;
  } else {
    // Digits past the limit are still consumed, so `f` ends behind the number, but they are no
    // longer added: the value stays at or below 999999.
    for (; *f >= C('0') && *f <= C('9'); ++f)
      if (spec.width < 100000) spec.width = spec.width * 10 + static_cast<size_t>(*f - C('0'));
  }
  if (*f == C('.')) {
    ++f;
    spec.precision = 0;
    if (*f == C('*')) {
      int p = va_arg(args.ap, int);
      spec.precision = p < 0 ? -1 : p;
      ++f;
    } else {
      for (; *f >= C('0') && *f <= C('9'); ++f)
        if (spec.precision < 100000) spec.precision = spec.precision * 10 + static_cast<int>(*f - C('0'));
    }
  }
  // Left alignment cancels zero padding. This has to follow the width, because a negative '*'
  // width sets `left` too.
  if (spec.left) spec.zero = false;
  if (*f == C('h')) {
    ++f;
    spec.size = Size::Short;
    if (*f == C('h')) {
      spec.size = Size::Char;
      ++f;
    }
  } else if (*f == C('l')) {
    ++f;
    spec.size = Size::Long;
    if (*f == C('l')) {
      spec.size = Size::LongLong;
      ++f;
    }
  } else if (*f == C('w')) {
    ++f;
    spec.size = Size::Wide;
  } else if (*f == C('L')) {
    ++f;
    spec.size = Size::LongDouble;
  } else if (*f == C('q') || *f == C('j')) {
    ++f;
    spec.size = Size::LongLong;
  } else if (*f == C('z') || *f == C('t')) {
    ++f;
    spec.size = Size::Ptr;
  } else if (*f == C('I')) {
    if (f[1] == C('6') && f[2] == C('4')) {
      f += 3;
      spec.size = Size::LongLong;
    } else if (f[1] == C('3') && f[2] == C('2')) {
      f += 3;
      spec.size = Size::Int32;
    } else {
      ++f;
      spec.size = Size::Ptr;
    }
  }
  return spec;
}

// True when a "%s" or "%c" directive with this size and letter names text of
// the same width as the output.
template <class C>
bool SameWidth(Size size, bool capital) {
  constexpr bool wideOutput = std::is_same_v<C, WCHAR>;
  // An explicit size outweighs the letter: "%hS" is narrow and "%ls" wide in either output. Only
  // without one does the capital mean the other width.
  if (size == Size::Short) return !wideOutput;
  if (size == Size::Long || size == Size::Wide) return wideOutput;
  return !capital;
}

// Copies plain text to the sink and handles a directive in three steps: ParseSpec reads up to the
// letter and takes any '*' values, the switch takes the argument, and a Put function writes it.
// The arguments must match the format in order and size. The result is the full length, also when
// the sink stored less.
template <class C>
size_t Format(Sink<C>& sink, const C* f, VaArgs& args) {
  if (!f) return 0;
  while (*f) {
    if (*f != C('%')) {
      sink.Put(*f++);
      continue;
    }
    ++f;
    Spec spec = ParseSpec(f, args);
    C conversion = *f;
    // A format that ends inside a directive, such as "abc%5", stops here; the unfinished part
    // prints nothing.
    if (!conversion) break;
    ++f;
    switch (conversion) {
      case C('d'):
      case C('i'): {
        int64_t v = SignedArg<C>(spec.size, args);
        // Negated as unsigned, because INT64_MIN has no positive counterpart in int64_t; the
        // subtraction yields 2^63 for it.
        uint64_t magnitude = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
        PutInteger(sink, spec, magnitude, v < 0, true, 10, false);
        break;
      }
      case C('u'):
        PutInteger(sink, spec, UnsignedArg<C>(spec.size, args), false, false, 10, false);
        break;
      case C('o'):
        PutInteger(sink, spec, UnsignedArg<C>(spec.size, args), false, false, 8, false);
        break;
      case C('x'):
      case C('X'):
        PutInteger(sink, spec, UnsignedArg<C>(spec.size, args), false, false, 16, conversion == C('X'));
        break;
      case C('p'): {
        // Two digits per byte, so an 8-byte pointer prints as 16 upper-case digits with leading
        // zeros and no "0x".
        spec.precision = static_cast<int>(2 * sizeof(void*));
        spec.alt = false;
        PutInteger(sink, spec, reinterpret_cast<uintptr_t>(va_arg(args.ap, void*)), false, false, 16, true);
        break;
      }
      case C('c'):
      case C('C'): {
        unsigned v = va_arg(args.ap, unsigned);
        if (SameWidth<C>(spec.size, conversion == C('C'))) {
          C ch = static_cast<C>(v);
          spec.precision = -1;
          PutPadded<C>(sink, spec, nullptr, 0, &ch, 1);
        } else if constexpr (std::is_same_v<C, WCHAR>) {
          char narrow = static_cast<char>(v);
          auto converted = Other(&narrow, 1);
          PutPadded<C>(sink, spec, nullptr, 0, converted.data(), converted.size());
        } else {
          WCHAR wide = static_cast<WCHAR>(v);
          auto converted = Other(&wide, 1);
          PutPadded<C>(sink, spec, nullptr, 0, converted.data(), converted.size());
        }
        break;
      }
      case C('s'):
      case C('S'): {
        if (SameWidth<C>(spec.size, conversion == C('S')))
          PutString<C, C>(sink, spec, va_arg(args.ap, const C*));
        else if constexpr (std::is_same_v<C, WCHAR>)
          PutString<C, char>(sink, spec, va_arg(args.ap, const char*));
        else
          PutString<C, WCHAR>(sink, spec, va_arg(args.ap, const WCHAR*));
        break;
      }
      case C('e'):
      case C('E'):
      case C('f'):
      case C('F'):
      case C('g'):
      case C('G'):
      case C('a'):
      case C('A'):
        PutFloating(sink, spec, conversion, args);
        break;
      case C('n'):
        // Writing through "%n" is refused, as the Windows runtime does by
        // default; its argument is skipped.
        (void)va_arg(args.ap, void*);
        break;
      default:
        // "%%" and unknown letters: the letter itself.
        sink.Put(conversion);
        break;
    }
  }
  return sink.count;
}

template <class C>
size_t FormatCopy(C* out, size_t capacity, const C* format, va_list ap) {
  // Works on a copy of the list, so the caller's `ap` stays where it was. A null `out` gets
  // capacity 0 and only the length is computed.
  VaArgs args;
  va_copy(args.ap, ap);
  Sink<C> sink{out, out ? capacity : 0};
  size_t needed = Format(sink, format, args);
  va_end(args.ap);
  return needed;
}

}  // namespace

size_t FormatV(WCHAR* out, size_t capacity, const WCHAR* format, va_list args) {
  return FormatCopy(out, capacity, format, args);
}

size_t FormatV(char* out, size_t capacity, const char* format, va_list args) {
  return FormatCopy(out, capacity, format, args);
}

}  // namespace plat::text

// ---- Exported functions --------------------------------------------------------
namespace {

constexpr size_t kWsprintfLimit = 1024;  // wsprintf's whole buffer, terminator included

template <class C>
int Wvsprintf(C* buffer, const C* format, va_list ap) {
  if (!buffer || !format) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // One unit less than the limit is offered so that the terminator has room: at most 1023 units of
  // text, then buffer[1023] = 0. The caller passes no size, so the buffer must hold the whole text
  // or all 1024 units.
  size_t needed = plat::text::FormatV(buffer, kWsprintfLimit - 1, format, ap);
  size_t written = needed < kWsprintfLimit - 1 ? needed : kWsprintfLimit - 1;
  buffer[written] = 0;
  return static_cast<int>(written);
}

// Formats into buffer[0..size) with a terminator. Returns the length, or -1
// when the text does not fit (then the buffer holds what fits, terminated).
template <class C>
int BoundedFormat(C* buffer, size_t size, const C* format, va_list ap) {
  // `size` must be at least 1, or size - 1 would wrap; the callers see to that. With size 4, "abc"
  // needs 3 and fits, while "abcd" needs 4 and gives -1 with "abc" left in the buffer.
  size_t needed = plat::text::FormatV(buffer, size - 1, format, ap);
  if (needed >= size || needed > static_cast<size_t>(INT_MAX)) {
    buffer[size - 1] = 0;
    return -1;
  }
  buffer[needed] = 0;
  return static_cast<int>(needed);
}

// swprintf_s rules: bad arguments give EINVAL, an overflow ERANGE; both give
// -1 and an empty buffer (the Windows runtime would end the program).
template <class C>
int SecureFormat(C* buffer, size_t size, const C* format, va_list ap) {
  if (!buffer || size == 0 || !format) {
    if (buffer && size) buffer[0] = 0;
    errno = EINVAL;
    return -1;
  }
  int n = BoundedFormat(buffer, size, format, ap);
  if (n < 0) {
    buffer[0] = 0;
    errno = ERANGE;
  }
  return n;
}

}  // namespace

VX_EXTERN_C int WINAPI wvsprintfW(LPWSTR buffer, LPCWSTR format, va_list args) {
  return Wvsprintf(buffer, format, args);
}

VX_EXTERN_C int WINAPIV wsprintfW(LPWSTR buffer, LPCWSTR format, ...) {
  va_list ap;
  va_start(ap, format);
  int n = Wvsprintf(buffer, format, ap);
  va_end(ap);
  return n;
}

VX_EXTERN_C int WINAPI wvsprintfA(LPSTR buffer, LPCSTR format, va_list args) {
  return Wvsprintf(buffer, format, args);
}

VX_EXTERN_C int WINAPIV wsprintfA(LPSTR buffer, LPCSTR format, ...) {
  va_list ap;
  va_start(ap, format);
  int n = Wvsprintf(buffer, format, ap);
  va_end(ap);
  return n;
}

VX_EXTERN_C int vswprintf_s(WCHAR* buffer, size_t sizeOfBuffer, const WCHAR* format, va_list args) {
  return SecureFormat(buffer, sizeOfBuffer, format, args);
}

VX_EXTERN_C int swprintf_s(WCHAR* buffer, size_t sizeOfBuffer, const WCHAR* format, ...) {
  va_list ap;
  va_start(ap, format);
  int n = SecureFormat(buffer, sizeOfBuffer, format, ap);
  va_end(ap);
  return n;
}

VX_EXTERN_C int vsprintf_s(char* buffer, size_t sizeOfBuffer, const char* format, va_list args) {
  return SecureFormat(buffer, sizeOfBuffer, format, args);
}

VX_EXTERN_C int sprintf_s(char* buffer, size_t sizeOfBuffer, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  int n = SecureFormat(buffer, sizeOfBuffer, format, ap);
  va_end(ap);
  return n;
}

VX_EXTERN_C int _vsnwprintf_s(WCHAR* buffer, size_t sizeOfBuffer, size_t count, const WCHAR* format,
                              va_list args) {
  if (!buffer || sizeOfBuffer == 0 || !format) {
    if (buffer && sizeOfBuffer) buffer[0] = 0;
    errno = EINVAL;
    return -1;
  }
  // At most `count` characters are written; with _TRUNCATE as many as fit.
  size_t limit = count == _TRUNCATE || count >= sizeOfBuffer ? sizeOfBuffer : count + 1;
  // `limit` includes the terminator. With a buffer of 10 and a count of 5 it is 6: "abcdef" leaves
  // "abcde" and returns -1 without ERANGE being set.
  int n = BoundedFormat(buffer, limit, format, args);
  if (n < 0 && count != _TRUNCATE && count >= sizeOfBuffer) {
    buffer[0] = 0;  // it overflowed the buffer, not just the count
    errno = ERANGE;
  }
  return n;
}

VX_EXTERN_C int _snwprintf_s(WCHAR* buffer, size_t sizeOfBuffer, size_t count, const WCHAR* format, ...) {
  va_list ap;
  va_start(ap, format);
  int n = _vsnwprintf_s(buffer, sizeOfBuffer, count, format, ap);
  va_end(ap);
  return n;
}

VX_EXTERN_C int _vsnwprintf(WCHAR* buffer, size_t count, const WCHAR* format, va_list ap) {
  if (!format || (!buffer && count)) {
    errno = EINVAL;
    return -1;
  }
  size_t needed = plat::text::FormatV(buffer, count, format, ap);
  // A text of exactly `count` units succeeds but gets no terminator, as only needed < count leaves
  // room for one. A longer text returns -1 with its first `count` units stored.
  if (needed > count || needed > static_cast<size_t>(INT_MAX)) return -1;
  if (needed < count) buffer[needed] = 0;
  return static_cast<int>(needed);
}

VX_EXTERN_C int _snwprintf(WCHAR* buffer, size_t count, const WCHAR* format, ...) {
  va_list ap;
  va_start(ap, format);
  int n = _vsnwprintf(buffer, count, format, ap);
  va_end(ap);
  return n;
}

VX_EXTERN_C int _vscwprintf(const WCHAR* format, va_list ap) {
  if (!format) {
    errno = EINVAL;
    return -1;
  }
  // Null output and capacity 0 make this a pure measurement. The terminator is not in the result,
  // so a buffer needs one unit more.
  size_t needed = plat::text::FormatV(static_cast<WCHAR*>(nullptr), 0, format, ap);
  return needed > static_cast<size_t>(INT_MAX) ? -1 : static_cast<int>(needed);
}

VX_EXTERN_C int _scwprintf(const WCHAR* format, ...) {
  va_list ap;
  va_start(ap, format);
  int n = _vscwprintf(format, ap);
  va_end(ap);
  return n;
}
