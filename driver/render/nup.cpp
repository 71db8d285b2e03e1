// Several pages on one sheet: the reduction the page geometry needs, the
// store ("pn" file) that keeps each finished logical page until its sheet is
// full, and the composition of the sheet in the user's page order.
#include "pdev.h"

#include <algorithm>
#include <cstring>

double TwoUpLayout(INT32 width, INT32 height, INT32* layoutCode) {
  INT64 W = width, H = height, p, q;
  INT32 code;
  if (W <= 0 || H <= 0) {
    *layoutCode = 1;
    return 100;
  }
  if (W < H) {
    q = W;
    p = W * W / H;
    code = 1;
    if (!(H / 2 >= p)) {
      p = H / 2;
      q = H * H / (2 * W);
      code = 2;
    }
  } else {
    p = H;
    q = H * H / W;
    code = 4;
    if (!(W / 2 >= q)) {
      q = W / 2;
      p = W * W / (2 * H);
      code = 3;
    }
  }
  (void)q;
  *layoutCode = code;
  return (double)p / (double)W * 100.0;
}

double NupScale(PDEV* pdev, INT32 width, INT32 height) {
  switch (pdev->nup) {
    case 2:
      return TwoUpLayout(width, height, &pdev->nupLayout);
    case 4:
      return 50;
    case 9:
      return 33.3333;
    default:
      return pdev->scale;
  }
}

namespace {

constexpr INT32 kFrameMargin = 8;     // pixels inside the page's edges
constexpr INT32 kFrameThickness = 5;  // pixels

// Slots of one sheet, row after row from the top, each row left to right.
struct NupLayout {
  int rows;
  int columns;
  int slots[9];
};

// Two-up: page order codes 1 and 2, portrait and landscape.
const NupLayout kTwoUp[2][2] = {
    {{2, 1, {1, 0}}, {2, 1, {0, 1}}},
    {{2, 1, {0, 1}}, {2, 1, {1, 0}}},
};
// Four-up: page order codes 3 to 6, portrait and landscape.
const NupLayout kFourUp[4][2] = {
    {{2, 2, {0, 1, 2, 3}}, {2, 2, {1, 3, 0, 2}}},
    {{2, 2, {0, 2, 1, 3}}, {2, 2, {2, 3, 0, 1}}},
    {{2, 2, {1, 0, 3, 2}}, {2, 2, {0, 2, 1, 3}}},
    {{2, 2, {2, 0, 3, 1}}, {2, 2, {0, 1, 2, 3}}},
};
// Nine-up: page order codes 3 to 6, portrait and landscape.
const NupLayout kNineUp[4][2] = {
    {{3, 3, {0, 1, 2, 3, 4, 5, 6, 7, 8}}, {3, 3, {2, 5, 8, 1, 4, 7, 0, 3, 6}}},
    {{3, 3, {0, 3, 6, 1, 4, 7, 2, 5, 8}}, {3, 3, {6, 7, 8, 3, 4, 5, 0, 1, 2}}},
    {{3, 3, {2, 1, 0, 5, 4, 3, 8, 7, 6}}, {3, 3, {0, 3, 6, 1, 4, 7, 2, 5, 8}}},
    {{3, 3, {6, 3, 0, 7, 4, 1, 8, 5, 2}}, {3, 3, {0, 1, 2, 3, 4, 5, 6, 7, 8}}},
};

// The layout for the sheet's page order and the orientation of its first
// page. Each kind uses only orders that hold all its pages: a two-up sheet
// has the two two-page orders (others print as order 1), four-up and
// nine-up have the four grid orders (the two-page orders print as order 3).
const NupLayout* ChooseLayout(const PDEV* pdev) {
  const int code = pdev->pageOrder;
  if (code < 1 || code > 6) return nullptr;
  const int turn = pdev->nupSlots[0].orientation == DMORIENT_LANDSCAPE ? 1 : 0;
  switch (pdev->nup) {
    case 2:
      // The two-up sheet is laid out as if the paper were longer than wide;
      // on a paper wider than long the page's shape is the other one's, and
      // the sheet is turned onto the paper when it is sent.
      return &kTwoUp[code == 2 ? 1 : 0][PaperWiderThanLong(pdev) ? 1 - turn : turn];
    case 4:
      return &kFourUp[code < 3 ? 0 : code - 3][turn];
    case 9:
      return &kNineUp[code < 3 ? 0 : code - 3][turn];
    default:
      return nullptr;
  }
}

INT32 NupColumns(const PDEV* pdev) { return pdev->nup == 9 ? 3 : 2; }

void ClearNupSlots(PDEV* pdev) {
  pdev->nupCount = 0;
  pdev->nupEndOffset = 0;
  memset(pdev->nupSlots, 0, sizeof(pdev->nupSlots));
}

// The sheet turns for a two-up sheet laid out across and for a landscape
// four-up or nine-up job: surface height by surface width.
void TurnSheet(PDEV* pdev) {
  pdev->workWidth = pdev->surfaceHeight;
  pdev->workHeight = pdev->surfaceWidth;
}

// A two-up page goes into its half of the sheet, centred, in a white slot
// in the PDEV's scratch raster. `page` is turned already for layout codes 1 and 2.
BYTE* MakeTwoUpSlot(PDEV* pdev, const BYTE* page, INT32 pageWidth, INT32 pageRows, INT32* rowBytes, INT32* rows) {
  const INT32 S = pdev->workWidth, H = pdev->workHeight;
  const bool centreRows = pdev->nupLayout == 1 || pdev->nupLayout == 4;
  *rowBytes = centreRows ? pageWidth : S;
  *rows = centreRows ? H / 2 : pageRows;
  if (*rowBytes <= 0 || *rows <= 0) return nullptr;
  BYTE* slot = ScratchRaster(pdev, (SIZE_T)*rowBytes * (SIZE_T)*rows);
  if (!slot) return nullptr;
  const BOOL placed = centreRows ? PlaceRowsCentered(page, pageWidth, pageRows, slot, *rows)
                                 : PlaceColsCentered(page, pageWidth, pageRows, slot, *rowBytes);
  return placed ? slot : nullptr;
}

}  // namespace

// Makes the store of a job that prints several pages per sheet.
BOOL OpenNupStore(PDEV* pdev) {
  ClearNupSlots(pdev);
  return CreateJobFile("pn", pdev->nupFileName, &pdev->nupFile);
}

// Keeps the finished logical page (the page buffer) in the next slot of the
// store: framed when the user asked for page borders, turned and centred in
// its half for two-up, turned for a landscape four-up or nine-up job. A page
// that cannot be stored fails.
BOOL StoreNupPage(PDEV* pdev) {
  BYTE* page = pdev->pageBuffer;
  const INT32 w = pdev->printableWidth, h = pdev->printableHeight;
  if (!pdev->nupFile || !page || w <= 0 || h <= 0 || pdev->nupCount >= 9) return FALSE;
  if (pdev->pageBorder) DrawFrame(page, w, h, kFrameMargin, kFrameThickness, kFrameSolid, 0);

  const BYTE* data = page;
  BYTE* slotBuffer = nullptr;
  INT32 rowBytes = w, rows = h;
  if (pdev->nup == 2) {
    if (pdev->nupLayout == 1 || pdev->nupLayout == 2) {
      if (!TurnRaster(pdev, page, w, h, 0)) return FALSE;
      slotBuffer = MakeTwoUpSlot(pdev, page, h, w, &rowBytes, &rows);
    } else {
      TurnSheet(pdev);
      slotBuffer = MakeTwoUpSlot(pdev, page, w, h, &rowBytes, &rows);
    }
    if (!slotBuffer) return FALSE;
    data = slotBuffer;
  } else if (pdev->orientation == DMORIENT_LANDSCAPE) {
    if (!TurnRaster(pdev, page, w, h, 0)) return FALSE;
    rowBytes = h;
    rows = w;
    TurnSheet(pdev);
  }

  const ULONGLONG bytes = (ULONGLONG)rowBytes * (ULONGLONG)rows;
  const bool fits = bytes <= (ULONGLONG)INT32_MAX - pdev->nupEndOffset;
  const BOOL written = fits && WriteJobFileAt(pdev->nupFile, pdev->nupEndOffset, data, (DWORD)bytes);
  if (!written) return FALSE;
  NupSlot& slot = pdev->nupSlots[pdev->nupCount];
  slot.rowBytes = rowBytes;
  slot.rows = rows;
  slot.byteCount = (INT32)bytes;
  slot.offset = (INT32)pdev->nupEndOffset;
  slot.orientation = pdev->orientation;
  pdev->nupEndOffset += (DWORD)bytes;
  ++pdev->nupCount;
  return TRUE;
}

// At the end of a page a full sheet is composed; at the end of the job or a
// hand-over to a new PDEV, any sheet that holds a page. After a composition
// the store starts empty again. A store that cannot be read fails, and the
// sheet is dropped.
BOOL NupSheetReady(PDEV* pdev, int flushMode, BOOL* composed) {
  *composed = FALSE;
  const bool ready = flushMode == kFlushPage ? pdev->nupCount >= (DWORD)pdev->nup : pdev->nupCount > 0;
  if (!ready) return TRUE;
  const BOOL ok = ComposeNupSheet(pdev);
  ClearNupSlots(pdev);
  if (!ok) {
    if (pdev->workBuffer) memset(pdev->workBuffer, 255, pdev->workBufferBytes);
    return FALSE;
  }
  *composed = TRUE;
  return TRUE;
}

// Copies the stored pages into the white work raster (the sheet) in the
// layout of the page order. The block of pages is centred on the sheet;
// anything that would fall outside the sheet is cut off.
BOOL ComposeNupSheet(PDEV* pdev) {
  WhitenSentSheet(pdev);
  BYTE* sheet = pdev->workBuffer;
  const INT32 S = pdev->workWidth, H = pdev->workHeight;
  const NupLayout* layout = ChooseLayout(pdev);
  if (!sheet || !layout || !pdev->nupFile || S <= 0 || H <= 0 || (SIZE_T)S * (SIZE_T)H > pdev->workBufferBytes)
    return FALSE;
  INT32 widest = 0;
  for (DWORD i = 0; i < pdev->nupCount; ++i) widest = std::max(widest, pdev->nupSlots[i].rowBytes);
  if (widest <= 0) return FALSE;
  auto* line = static_cast<BYTE*>(HeapAlloc(GetProcessHeap(), 0, (SIZE_T)widest));
  if (!line) return FALSE;

  // Two-up slots span the sheet's width: one slot per row across.
  const INT32 across = pdev->nup == 2 ? 1 : layout->columns;
  const INT32 down = pdev->nup == 2 ? 2 : layout->rows;
  BOOL ok = TRUE;
  INT64 y = 0;
  for (int li = 0; li < layout->rows && ok; ++li) {
    const int* row = layout->slots + li * layout->columns;
    const NupSlot* first = nullptr;
    for (int k = 0; k < layout->columns && !first; ++k)
      if ((DWORD)row[k] < pdev->nupCount) first = &pdev->nupSlots[row[k]];
    if (!first) {
      y += H / NupColumns(pdev);
      continue;
    }
    const INT64 b = first->rowBytes, c = first->rows;
    const INT64 d = across * b - S, e = down * c - H;
    if (li == 0 && e < 0) y += (-e) / 2;
    const INT64 left = d < 0 ? (-d) / 2 : 0;
    for (INT64 r = 0; r < c && ok && y + r < H; ++r) {
      BYTE* out = sheet + (SIZE_T)(y + r) * (SIZE_T)S;
      INT64 x = left;
      for (int k = 0; k < layout->columns; ++k) {
        if ((DWORD)row[k] >= pdev->nupCount) {
          x += b;
          continue;
        }
        const NupSlot& slot = pdev->nupSlots[row[k]];
        if (r < slot.rows && x < S) {
          const ULONGLONG at = (ULONGLONG)slot.offset + (ULONGLONG)r * (ULONGLONG)slot.rowBytes;
          if (!ReadJobFileAt(pdev->nupFile, at, line, (DWORD)slot.rowBytes)) {
            ok = FALSE;
            break;
          }
          memcpy(out + x, line, (SIZE_T)std::min<INT64>(slot.rowBytes, S - x));
        }
        x += slot.rowBytes;
      }
    }
    y += c;
  }
  HeapFree(GetProcessHeap(), 0, line);
  return ok;
}
