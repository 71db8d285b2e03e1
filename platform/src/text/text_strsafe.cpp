// The strsafe family: bounded copy, append, length and formatting that
// report a cut result as STRSAFE_E_INSUFFICIENT_BUFFER and always leave a
// valid destination terminated.
#include <strsafe.h>

#include <cstring>

#include "text_internal.h"

namespace {

// A size of zero is refused because even an empty string needs one unit for its terminator. The
// callers compute cch - 1 after this check, so it also keeps that subtraction from wrapping.
template <class C>
bool ValidDest(C* dest, size_t cch) {
  return dest && cch != 0 && cch <= STRSAFE_MAX_CCH;
}

// Copies at most `max` units of src into dest[0..cch) and terminates.
template <class C>
HRESULT CopyInto(C* dest, size_t cch, const C* src, size_t max) {
  // A null source still leaves a terminated string. From Copy the result is empty; from Cat, dest
  // points at the old terminator, so the existing text stays.
  if (!src) {
    dest[0] = 0;
    return STRSAFE_E_INVALID_PARAMETER;
  }
  // The scan ends at the count limit, the destination size or the terminator, whichever comes
  // first, and src[n] is read only while n is below both limits. With cch 4, "abc" stops at 3 and
  // fits; "abcd" reaches 4, so three units and a terminator are stored and the cut is reported.
  size_t n = 0;
  while (n < max && n < cch && src[n]) ++n;
  if (n == cch) {
    std::memmove(dest, src, (cch - 1) * sizeof(C));
    dest[cch - 1] = 0;
    return STRSAFE_E_INSUFFICIENT_BUFFER;
  }
  std::memmove(dest, src, n * sizeof(C));
  dest[n] = 0;
  return S_OK;
}

template <class C>
HRESULT Copy(C* dest, size_t cch, const C* src, size_t max) {
  if (!ValidDest(dest, cch) || max > STRSAFE_MAX_CCH) return STRSAFE_E_INVALID_PARAMETER;
  return CopyInto(dest, cch, src, max);
}

// The destination must already be terminated within its size.
template <class C>
HRESULT Cat(C* dest, size_t cch, const C* src, size_t max) {
  if (!ValidDest(dest, cch) || max > STRSAFE_MAX_CCH) return STRSAFE_E_INVALID_PARAMETER;
  size_t used = 0;
  while (used < cch && dest[used]) ++used;
  // No terminator was found within cch, so the end of the text is unknown and nothing is written.
  // Past this line cch - used is at least 1, which leaves CopyInto room to terminate.
  if (used == cch) return STRSAFE_E_INVALID_PARAMETER;
  return CopyInto(dest + used, cch - used, src, max);
}

// The terminator must lie within the first max units and is not counted: "abc" gives 3 with max 4
// but fails with max 3. A max of 0 always fails.
template <class C>
HRESULT Length(const C* s, size_t max, size_t* length) {
  // Cleared before the checks so that every failure reports a length of 0.
  if (length) *length = 0;
  if (!s || max > STRSAFE_MAX_CCH) return STRSAFE_E_INVALID_PARAMETER;
  size_t n = 0;
  while (n < max && s[n]) ++n;
  if (n == max) return STRSAFE_E_INVALID_PARAMETER;
  if (length) *length = n;
  return S_OK;
}

template <class C>
HRESULT Print(C* dest, size_t cch, const C* format, va_list ap) {
  if (!ValidDest(dest, cch)) return STRSAFE_E_INVALID_PARAMETER;
  if (!format) {
    dest[0] = 0;
    return STRSAFE_E_INVALID_PARAMETER;
  }
  // One unit is held back for the terminator, which is written below. The result is taken as the
  // full length of the output, so a value of cch or more means it was cut.
  size_t needed = plat::text::FormatV(dest, cch - 1, format, ap);
  if (needed >= cch) {
    dest[cch - 1] = 0;
    return STRSAFE_E_INSUFFICIENT_BUFFER;
  }
  dest[needed] = 0;
  return S_OK;
}

// The largest count the range checks accept; passing it leaves the terminator and the destination
// size as the working limits.
constexpr size_t kAll = STRSAFE_MAX_CCH;

// Byte sizes in characters; sizes beyond the limit stay invalid.
size_t Chars(size_t cb) { return cb / sizeof(WCHAR) > STRSAFE_MAX_CCH ? kAll + 1 : cb / sizeof(WCHAR); }

}  // namespace

VX_EXTERN_C HRESULT StringCchCopyW(LPWSTR d, size_t cch, LPCWSTR s) { return Copy(d, cch, s, kAll); }
VX_EXTERN_C HRESULT StringCchCopyNW(LPWSTR d, size_t cch, LPCWSTR s, size_t n) { return Copy(d, cch, s, n); }
VX_EXTERN_C HRESULT StringCchCatW(LPWSTR d, size_t cch, LPCWSTR s) { return Cat(d, cch, s, kAll); }
VX_EXTERN_C HRESULT StringCchCatNW(LPWSTR d, size_t cch, LPCWSTR s, size_t n) { return Cat(d, cch, s, n); }
VX_EXTERN_C HRESULT StringCchLengthW(LPCWSTR s, size_t max, size_t* n) { return Length(s, max, n); }
VX_EXTERN_C HRESULT StringCchCopyA(LPSTR d, size_t cch, LPCSTR s) { return Copy(d, cch, s, kAll); }
VX_EXTERN_C HRESULT StringCchCatA(LPSTR d, size_t cch, LPCSTR s) { return Cat(d, cch, s, kAll); }
VX_EXTERN_C HRESULT StringCchLengthA(LPCSTR s, size_t max, size_t* n) { return Length(s, max, n); }
// The division drops an odd trailing byte, and a size smaller than one character becomes 0, which
// ValidDest refuses.
VX_EXTERN_C HRESULT StringCbCopyW(LPWSTR d, size_t cb, LPCWSTR s) { return Copy(d, Chars(cb), s, kAll); }
VX_EXTERN_C HRESULT StringCbCatW(LPWSTR d, size_t cb, LPCWSTR s) { return Cat(d, Chars(cb), s, kAll); }

VX_EXTERN_C HRESULT StringCbLengthW(LPCWSTR s, size_t cbMax, size_t* cb) {
  size_t n = 0;
  HRESULT hr = Length(s, Chars(cbMax), &n);
  // n is still 0 after a failure, so the caller's byte count is set to 0 as well.
  if (cb) *cb = n * sizeof(WCHAR);
  return hr;
}

VX_EXTERN_C HRESULT StringCchVPrintfW(LPWSTR d, size_t cch, LPCWSTR format, va_list ap) {
  return Print(d, cch, format, ap);
}

VX_EXTERN_C HRESULT StringCchPrintfW(LPWSTR d, size_t cch, LPCWSTR format, ...) {
  va_list ap;
  va_start(ap, format);
  HRESULT hr = Print(d, cch, format, ap);
  va_end(ap);
  return hr;
}

VX_EXTERN_C HRESULT StringCbPrintfW(LPWSTR d, size_t cb, LPCWSTR format, ...) {
  va_list ap;
  va_start(ap, format);
  HRESULT hr = Print(d, Chars(cb), format, ap);
  va_end(ap);
  return hr;
}

VX_EXTERN_C HRESULT StringCchVPrintfA(LPSTR d, size_t cch, LPCSTR format, va_list ap) {
  return Print(d, cch, format, ap);
}

VX_EXTERN_C HRESULT StringCchPrintfA(LPSTR d, size_t cch, LPCSTR format, ...) {
  va_list ap;
  va_start(ap, format);
  HRESULT hr = Print(d, cch, format, ap);
  va_end(ap);
  return hr;
}
