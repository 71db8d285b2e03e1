// MulDiv: the scaling helper that converts between units (HIMETRIC to
// pixels, points to pixels) without the 32-bit overflow of a * b.
#include <windows.h>

#include <climits>
#include <cstdint>

extern "C" int WINAPI MulDiv(int number, int numerator, int denominator) {
  if (denominator == 0) return -1;
  int64_t product = static_cast<int64_t>(number) * numerator;
  int64_t divisor = denominator;
  if (divisor < 0) {
    product = -product;
    divisor = -divisor;
  }
  // Rounded to the nearest integer, halves away from zero.
  int64_t half = divisor / 2;
  int64_t q = product >= 0 ? (product + half) / divisor : (product - half) / divisor;
  // A result outside +-(2^31 - 1) is an overflow.
  if (q > INT_MAX || q < -INT_MAX) return -1;
  return static_cast<int>(q);
}
