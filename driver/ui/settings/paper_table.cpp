// The paper table and paper dimensions.
#include "paper_table.h"

#include "settings_store.h"

namespace {

// Points cannot be derived from pixels: 5100 pixels are 612 points in the first row, but many rows
// carry 595 x 842 whatever their pixel size. The last column equals the code except in row 279,
// which has 73.
constexpr PaperRow kPapers[kPaperTableRows] = {
    {1, 5100, 6600, 612, 792, 108, 1},       {9, 4960, 7015, 595, 842, 116, 9},
    {5, 5100, 8400, 612, 1008, 110, 5},      {13, 4299, 6071, 516, 729, 118, 13},
    {37, 2325, 4500, 279, 540, 123, 37},     {27, 2598, 5197, 312, 624, 120, 27},
    {28, 3827, 5409, 459, 649, 121, 28},     {20, 2475, 5700, 297, 684, 122, 20},
    {11, 3496, 4960, 420, 595, 119, 11},     {43, 2362, 3496, 290, 420, 4063, 43},
    {264, 4606, 6378, 595, 842, 4064, 264},  {263, 4370, 6141, 595, 842, 4065, 263},
    {260, 3189, 4606, 595, 842, 4067, 260},  {266, 3071, 4370, 595, 842, 4068, 266},
    {70, 2480, 3496, 298, 421, 340, 70},     {34, 4157, 5906, 595, 842, 4069, 34},
    {7, 4350, 6300, 522, 756, 111, 7},       {14, 5100, 7800, 612, 936, 109, 14},
    {269, 5102, 8102, 595, 842, 4070, 269},  {6, 3300, 5100, 595, 842, 411, 6},
    {31, 2693, 3827, 595, 842, 4072, 31},    {270, 2834, 5433, 595, 842, 4073, 270},
    {271, 2953, 4157, 595, 842, 4074, 271},  {276, 2480, 5551, 595, 842, 6001, 276},
    {277, 3496, 4724, 595, 842, 6002, 277},  {278, 2834, 5551, 595, 842, 6003, 278},
    {279, 2834, 5551, 595, 842, 6004, 73},   {280, 2692, 3826, 595, 842, 6005, 280},
};

// Each code must have a row in kPapers, since ShortList dereferences the lookup unchecked, and the
// entries must number kShortPaperListRows.
constexpr SHORT kShortListCodes[kShortPaperListRows] = {9, 13, 11, 28, 37, 20, 27, 1, 5, 14, 7};

const PaperRow* FindIn(const PaperRow* rows, int count, int code) {
  for (int i = 0; i < count; ++i)
    if (rows[i].code == code) return &rows[i];
  return nullptr;
}

// Copies the chosen rows so that the short list is one array in its own order.
struct ShortList {
  PaperRow rows[kShortPaperListRows];
  ShortList() {
    for (int i = 0; i < kShortPaperListRows; ++i) rows[i] = *FindIn(kPapers, kPaperTableRows, kShortListCodes[i]);
  }
};

void SetMargins(PaperDimensions* out) {
  for (SHORT& m : out->margins) m = kPaperMarginPixels;
}

}  // namespace

const PaperRow* PaperTable() { return kPapers; }

const PaperRow* ShortPaperList() {
  // Built once, on the first call; the returned rows stay valid afterwards.
  static const ShortList list;
  return list.rows;
}

const PaperRow* FindPaperRow(int code, bool shortList) {
  return shortList ? FindIn(ShortPaperList(), kShortPaperListRows, code) : FindIn(kPapers, kPaperTableRows, code);
}

// 4960 pixels give 2099.73, plus 0.5 and cut to 2100. Adding 0.5 rounds correctly only for sizes
// that are not negative, and the result must fit 16 bits.
SHORT PixelsToTenthMillimetres(int pixels) { return (SHORT)(int)(pixels * 254.0 / 600.0 + 0.5); }

void GetPaperDimensions(const PrivateDevmode* priv, int code, PaperDimensions* out, bool shortList) {
  if (!out) return;
  // Custom codes are handled before the table, so shortList has no effect on them.
  if (code >= kFirstCustomPaperCode) {
    CustomPaperEntry saved;
    // priv is only tested for null; its contents are not read.
    if (priv && LookupCustomPaper(code, &saved)) {
      out->width = saved.Width;
      out->length = saved.Length;
    } else {
      // The same size as the row of code 9.
      out->width = 4960;
      out->length = 7015;
    }
    SetMargins(out);
    return;
  }
  const PaperRow* row = FindPaperRow(code, shortList);
  // The margins stay untouched here too, so a caller must fill out beforehand.
  if (!row) return;
  out->width = row->widthPixels;
  out->length = row->lengthPixels;
  SetMargins(out);
}

bool LookupCustomPaper(int code, CustomPaperEntry* out) { return FindCustomPaperByCode(code, out) == 1; }
