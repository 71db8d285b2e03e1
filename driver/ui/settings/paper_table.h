// The papers the driver knows: the 28-row table in the order papers are
// reported, the 11-row short list of the Basic page, and paper dimensions
// in pixels at 600 dots per inch.
#pragma once

#include <windows.h>

#include "devmode.h"

constexpr int kPaperTableRows = 28;
constexpr int kShortPaperListRows = 11;
constexpr int kFirstCustomPaperCode = 288;  // codes of sizes saved by the user
constexpr SHORT kPaperMarginPixels = 95;
constexpr SHORT kPaperMarginPoints = 11;

struct PaperRow {
  SHORT code;
  SHORT widthPixels, lengthPixels;  // portrait, 600 dots per inch
  SHORT widthPoints, lengthPoints;  // 1/72 inch, as the table has them
  UINT nameString;                  // display name in the language resource DLL
  SHORT nameListCode;               // the code the pages look the name up by
};

// The six values of a paper's dimensions, in pixels at 600 dots per inch.
struct PaperDimensions {
  SHORT width;
  SHORT length;
  SHORT margins[4];
};
static_assert(sizeof(PaperDimensions) == 12);

const PaperRow* PaperTable();      // kPaperTableRows rows
const PaperRow* ShortPaperList();  // kShortPaperListRows rows
// The row of `code` in the table (or the short list), or null.
const PaperRow* FindPaperRow(int code, bool shortList = false);

// Pixels at 600 dots per inch to tenths of a millimetre, rounded.
SHORT PixelsToTenthMillimetres(int pixels);

// Fills `out` for a paper code; a code below 288 that no row carries leaves
// it as the caller prepared it. Codes of 288 and above are saved custom sizes
// (read from the custom paper store when a private part is given), 4960 x
// 7015 when none carries the code.
void GetPaperDimensions(const PrivateDevmode* priv, int code, PaperDimensions* out, bool shortList);
// The saved custom size whose code equals `code` as a signed 16-bit code.
bool LookupCustomPaper(int code, CustomPaperEntry* out);
