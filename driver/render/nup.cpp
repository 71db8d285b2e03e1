// Several pages on one sheet: the reduction the page geometry needs. The
// store and the sheet composition are filled in with the N-up composition.
#include "pdev.h"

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

// Placeholder until the N-up store lands: no store file is made.
BOOL OpenNupStore(PDEV* pdev) {
  pdev->nupCount = 0;
  pdev->nupEndOffset = 0;
  return TRUE;
}

// Placeholder until the N-up store lands: the page is counted, not kept.
BOOL StoreNupPage(PDEV* pdev) {
  if (pdev->nupCount < 9) ++pdev->nupCount;
  return TRUE;
}

// Placeholder until the sheet composition lands: a ready sheet is emitted
// as the white work raster.
BOOL NupSheetReady(PDEV* pdev, int flushMode) {
  bool full = pdev->nupCount >= (DWORD)pdev->nup;
  bool any = pdev->nupCount > 0;
  bool ready = flushMode == kFlushPage ? full : flushMode == kFlushJob ? any : (full || any);
  if (ready) pdev->nupCount = 0;
  return ready ? TRUE : FALSE;
}
