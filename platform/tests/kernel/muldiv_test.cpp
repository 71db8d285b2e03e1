// MulDiv as unit conversions use it: a 64-bit product, rounding to the
// nearest integer with halves away from zero, and -1 for a zero divisor or
// a result that does not fit 32 bits.
#include <gtest/gtest.h>
#include <windows.h>

#include <climits>

namespace {

TEST(MulDiv, RoundsToNearestAndReportsOverflowAsMinusOne) {
  struct Case {
    int a, b, c, expected;
  } cases[] = {
      {1000, 96, 2540, 38},        // HIMETRIC to pixels: 37.79 rounds up
      {1, 1, 2, 1},                // a half goes away from zero
      {-1, 1, 2, -1},
      {1, -1, 2, -1},
      {-1, -1, 2, 1},
      {3, 1, -2, -2},              // a negative divisor: -1.5 becomes -2
      {-3, 1, -2, 2},
      {1, 1, 3, 0},
      {2, 1, 3, 1},
      {7, 5, 5, 7},
      {0, 5, 3, 0},
      {65536, 65536, 65536, 65536},            // the product does not fit 32 bits, the result does
      {INT_MAX, INT_MAX, INT_MAX, INT_MAX},
      {INT_MAX, 2, 1, -1},                     // the result overflows
      {INT_MIN, 1, 1, -1},
      {INT_MIN, 1, -1, -1},
      {-INT_MAX, 1, 1, -INT_MAX},
      {5, 7, 0, -1},                           // division by zero
  };
  for (const Case& c : cases)
    EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.expected) << c.a << " * " << c.b << " / " << c.c;
}

}  // namespace
