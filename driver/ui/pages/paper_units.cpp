// Unit conversions of custom paper sizes.
#include "paper_units.h"

#include <strsafe.h>

#include <cmath>
#include <cstdio>

#include "controls.h"

// Works on one place more than `decimals`. With decimals 2 the scale is 1000: 209.97333 becomes
// 209973.34, is truncated to 209973 and returns as about 209.973. The added 0.00001 keeps a value
// stored just below a step from losing that step.
double PrecisionStep(double value, int decimals) {
  if (decimals == 1) return value;
  float scale = 1, step = 1;
  for (int i = 0; i < decimals + 1; ++i) {
    scale *= 10;
    step *= 0.1f;
  }
  double scaled = (value + 0.00001) * scale;
  // Infinity, NaN and very large products are returned uncut, before the conversion to an integer.
  if (!std::isfinite(scaled) || std::fabs(scaled) > 2e9) return value;
  return (float)((float)(long long)scaled * step);
}

double LengthToMillimetres(const LengthValue& l) {
  double v = l.value;
  if (l.unit == kUnitDots) v = v * 25.4 / l.dpi;
  else if (l.unit == kUnitInches) v = v * 25.4;
  return PrecisionStep(v, l.decimals);
}

double LengthToDots(const LengthValue& l) {
  double v = l.value;
  if (l.unit == kUnitMillimetres) v = l.dpi * v / 25.4;
  else if (l.unit == kUnitInches) v = l.dpi * v;
  return PrecisionStep(v, l.decimals);
}

double LengthToInches(const LengthValue& l) {
  double v = l.value;
  if (l.unit == kUnitDots) v = v / l.dpi;
  else if (l.unit == kUnitMillimetres) v = v * 10 / 254;
  return PrecisionStep(v, l.decimals);
}

void FormatDecimal(double value, int decimals, bool comma, WCHAR* out, int cch) {
  char narrow[64];
  snprintf(narrow, sizeof(narrow), "%.*f", decimals < 0 ? 0 : decimals, value);
  // Stops one short of cch to leave room for the terminator, so a long number is cut off.
  int i = 0;
  for (; narrow[i] && i + 1 < cch; ++i) out[i] = (WCHAR)narrow[i];
  if (cch > 0) out[i] = 0;
  if (comma) DotsToCommas(out);
}

void LengthToInchText(const LengthValue& l, WCHAR* out, int cch) {
  FormatDecimal(LengthToInches(l), l.decimals, false, out, cch);
}

void LengthToMillimetreText(const LengthValue& l, WCHAR* out, int cch) {
  FormatDecimal(LengthToMillimetres(l), l.decimals, false, out, cch);
}

// Converts b with a's precision first. For decimals 1 the tolerance is 0.005: 210.0 mm matches
// 4960.6 dots (209.9987 mm) but not 4960 dots (209.9733 mm).
bool SameLength(const LengthValue& a, const LengthValue& b) {
  LengthValue other = b;
  other.decimals = a.decimals;
  double converted = a.unit == kUnitMillimetres ? LengthToMillimetres(other)
                     : a.unit == kUnitInches    ? LengthToInches(other)
                                                : LengthToDots(other);
  double half = std::pow(0.1, a.decimals + 1) / 2;
  double d = a.value - converted;
  return d >= -half && d <= half;
}
