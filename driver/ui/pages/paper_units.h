// Lengths of custom paper sizes in dots (600 per inch), millimetres and
// inches, with the precision step that keeps a value from creeping upwards
// when it is converted back and forth.
#pragma once

#include <windows.h>

constexpr int kUnitDots = 0;
constexpr int kUnitMillimetres = 1;
constexpr int kUnitInches = 2;

struct LengthValue {
  INT32 dpi = 600;
  INT32 unit = kUnitDots;
  double value = 0;
  INT32 decimals = 1;
};

// The value cut to `decimals` + 1 places (decimals 1: unchanged).
double PrecisionStep(double value, int decimals);
double LengthToMillimetres(const LengthValue& length);
double LengthToDots(const LengthValue& length);
double LengthToInches(const LengthValue& length);
// "%.<decimals>f" of the value in inches / millimetres (narrow digits, no comma).
void LengthToInchText(const LengthValue& length, WCHAR* out, int cch);
void LengthToMillimetreText(const LengthValue& length, WCHAR* out, int cch);
// True when b, in a's unit, lies within half a step of a's last shown place.
bool SameLength(const LengthValue& a, const LengthValue& b);
// `value` formatted with `decimals` places, with a comma when `comma`.
void FormatDecimal(double value, int decimals, bool comma, WCHAR* out, int cch);
