// The document, page and band entry points and the way a page travels from
// the surface to the command module.
#include "drv.h"

#include <cstring>

namespace {

constexpr WORD kPrinterCodeA5Long = 18;
constexpr WORD kSystemCodeA5Long = 61;
constexpr INT32 kReducedPageInset = 236;  // sent size of a reduced page: paper less this, in pixels

bool UsesNup(const PDEV* pdev) { return pdev->nup == 2 || pdev->nup == 4 || pdev->nup == 9; }

INT32 RoundUp32(INT32 v) { return (v + 31) / 32 * 32; }

template <class T>
void Swap(T& a, T& b) {
  T t = a;
  a = b;
  b = t;
}

void ResetJobCounters(PDEV* pdev) {
  pdev->physicalPages = 0;
  pdev->logicalPages = 0;
  pdev->spooledPages = 0;
}

CmdRecordFn BindCommand(PDEV* pdev, const char* name) {
  if (!pdev->commandModule) return nullptr;
  return reinterpret_cast<CmdRecordFn>(GetProcAddress(pdev->commandModule, name));
}

// Resolves the PDEV of a document call that must also clean up an aborted
// job: the signatures are checked, the abort answer is reported separately.
PDEV* PdevForCleanup(SURFOBJ* pso, bool* aborted) {
  *aborted = false;
  PDEV* pdev = pso ? reinterpret_cast<PDEV*>(pso->dhpdev) : nullptr;
  if (!ValidatePdev(pdev) || pdev->size != sizeof(PDEV)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  pdev->lastSurface = pso;
  *aborted = EngCheckAbort(pso) != FALSE;
  return pdev;
}

// Send-page path shared by DrvSendPage and DrvNextBand. A page that cannot
// be finished (its turn failed, or its N-up slot could not be stored) is not
// sent: what the page buffer holds is not the page the printer is to get.
// It is dropped and the next page starts from white.
BOOL SendPage(PDEV* pdev) {
  if (!FinishLogicalPage(pdev)) {
    if (pdev->pageBuffer) memset(pdev->pageBuffer, 255, pdev->pageBufferBytes);
    return FALSE;
  }
  return ClosePage(pdev);
}

}  // namespace

void CloseJobFiles(PDEV* pdev) {
  CloseJobFile(&pdev->nupFile, pdev->nupFileName);
  CloseJobFile(&pdev->pageSpoolFile, pdev->pageSpoolName);
  CloseJobFile(&pdev->headerSpoolFile, pdev->headerSpoolName);
  pdev->nupCount = 0;
  pdev->nupEndOffset = 0;
}

BOOL FinishLogicalPage(PDEV* pdev) {
  const bool first = pdev->logicalPages == 0;
  ++pdev->logicalPages;
  if ((pdev->watermarkKind == 1 || pdev->watermarkKind == 2) && (!pdev->firstPageOnly || first))
    ApplyWatermark(pdev);
  if (UsesNup(pdev)) return StoreNupPage(pdev);
  if (pdev->orientation == DMORIENT_LANDSCAPE) {
    if (!TurnRaster(pdev, pdev->pageBuffer, pdev->surfaceWidth, pdev->surfaceHeight, 0)) return FALSE;
    pdev->workWidth = pdev->surfaceHeight;
    pdev->workHeight = pdev->surfaceWidth;
  }
  return TRUE;
}

BOOL ClosePage(PDEV* pdev) {
  BOOL flushed = FlushPage(pdev, kFlushPage);
  // With one page to a sheet the page buffer is the sheet, made white when
  // it is next drawn on.
  if (pdev->pageBuffer && (UsesNup(pdev) || pdev->pageBuffer != pdev->workBuffer))
    memset(pdev->pageBuffer, 255, pdev->pageBufferBytes);
  return flushed;
}

BOOL FlushPage(PDEV* pdev, int mode) {
  BOOL ready = mode == kFlushPage;
  if (UsesNup(pdev) && !NupSheetReady(pdev, mode, &ready)) return FALSE;
  if (!ready) return TRUE;
  // The emission turns and inverts the sheet in place: whether it was sent
  // or not, the next sheet starts from white.
  const BOOL emitted = EmitPage(pdev, FALSE);
  pdev->sheetSent = TRUE;
  return emitted;
}

void WhitenSentSheet(PDEV* pdev) {
  if (!pdev->sheetSent) return;
  if (pdev->workBuffer) memset(pdev->workBuffer, 255, pdev->workBufferBytes);
  pdev->sheetSent = FALSE;
}

// False when the raster could not be turned; the sizes are then as they were.
BOOL DuplexBackTurn(PDEV* pdev, INT32* rasterWidth, INT32* rasterHeight, INT32* paperWidth, INT32* paperHeight) {
  const bool back = (pdev->physicalPages % 2) == 1;
  const bool portrait = pdev->orientation != DMORIENT_LANDSCAPE;
  const bool manualDuplex = pdev->duplexMode == 1 || pdev->duplexMode == 2;
  if (pdev->printerPaperCode == kPrinterCodeA5Long) {
    int direction;
    if (manualDuplex && back)
      direction = (pdev->duplexMode == 1 && portrait) || (pdev->duplexMode == 2 && !portrait);
    else
      direction = (pdev->nup == 2 && portrait) || (pdev->nup != 2 && !portrait);
    if (!TurnRaster(pdev, pdev->workBuffer, *rasterWidth, *rasterHeight, direction)) return FALSE;
    Swap(*rasterWidth, *rasterHeight);
    Swap(*paperWidth, *paperHeight);
  } else if (pdev->duplexMode == 2 && back) {
    return Rotate180(pdev->workBuffer, *rasterWidth, *rasterHeight);
  }
  return TRUE;
}

namespace {

BOOL EmitPageRecords(PDEV* pdev, BOOL blank) {
  const bool spool = JobSpools(pdev);
  CmdRecordFn startPage = BindCommand(pdev, CMD_START_PAGE);
  CmdRecordFn sendPage = BindCommand(pdev, CMD_SEND_PAGE);
  CmdRecordFn endPage = BindCommand(pdev, CMD_END_PAGE);
  if (!startPage || !sendPage || !endPage || !pdev->workBuffer) return FALSE;
  const WORD copies = pdev->collate ? 1 : pdev->copies;
  if (!blank) ApplyImageFlags(pdev);

  // Turned pages change these copies, never the PDEV's own sizes. The paper
  // is sent as it is fed: a landscape page's paper is turned back.
  INT32 rasterW = pdev->workWidth, rasterH = pdev->workHeight;
  INT32 paperW = pdev->paperWidth, paperH = pdev->paperHeight;
  if (pdev->orientation == DMORIENT_LANDSCAPE) Swap(paperW, paperH);
  // A two-up sheet has its two pages one above the other, longer than wide;
  // on a paper wider than long it turns clockwise to lie as the paper does,
  // so that the sheet, its layout and the sent size agree.
  if (pdev->nup == 2 && PaperWiderThanLong(pdev) && rasterW < rasterH) {
    if (!blank && !TurnRaster(pdev, pdev->workBuffer, rasterW, rasterH, 1)) return FALSE;
    Swap(rasterW, rasterH);
  }
  // A page that cannot be turned is not started: nothing of it is sent.
  if (!DuplexBackTurn(pdev, &rasterW, &rasterH, &paperW, &paperH)) return FALSE;

  const bool reduced = pdev->scale < 100;
  const INT32 sentW = reduced ? RoundUp32(paperW - kReducedPageInset) : rasterW;
  const INT32 sentH = reduced ? RoundUp32(paperH - kReducedPageInset) : rasterH;
  const DWORD bpp = pdev->printQuality == 1200 ? 2 : 1;

  StartPageInfo start;
  memset(&start, 0, sizeof(start));
  start.printerPaperCode = (BYTE)pdev->printerPaperCode;
  start.mediaType = (WORD)pdev->mediaType;
  start.quality = (BYTE)(pdev->printQuality / 10);
  start.yResolution = (BYTE)(pdev->yResolution / 10);
  start.paperSource = (BYTE)pdev->paperSource;
  start.copies = copies;
  start.paperExtra1 = (WORD)pdev->paperExtra1;
  start.paperExtra2 = (WORD)pdev->paperExtra2;
  start.pageNumber = (WORD)(pdev->physicalPages + 1);
  start.paperWidth = (WORD)paperW;
  start.paperHeight = (WORD)paperH;
  start.rasterWidth = (WORD)rasterW;
  start.rasterHeight = (WORD)rasterH;
  start.sentWidth = (WORD)sentW;
  start.sentHeight = (WORD)sentH;
  if (pdev->printerPaperCode == kPrinterCodeA5Long)
    start.systemPaperCode = kSystemCodeA5Long;
  else if (pdev->printerPaperCode != 0)
    start.systemPaperCode = (WORD)pdev->paperCode;  // the validated devmode's, whatever its size
  start.paperSource2 = (WORD)pdev->paperSource;
  start.density = pdev->density;
  FillOutputSink(pdev, &start.sink);
  if (!startPage(&start)) return FALSE;

  const INT32 screenW = reduced ? sentW : rasterW, screenH = reduced ? sentH : rasterH;
  if (screenW <= 0 || screenH <= 0) return FALSE;
  // The placed page and a blank page live in the PDEV's kept buffers. The
  // gray sheet is not read again once it is screened (the next sheet starts
  // from white), so a drawn page is screened in place, into its own buffer.
  const SIZE_T screenedBytes = (SIZE_T)screenW * (SIZE_T)screenH * bpp / 8;
  BYTE* screened = nullptr;
  DWORD count = 0;
  if (blank) {
    screened = KeptBuffer(&pdev->screenBuffer, &pdev->screenBufferBytes, screenedBytes);
    if (!screened) return FALSE;
    memset(screened, 0, screenedBytes);  // no toner
  } else {
    BYTE* gray = pdev->workBuffer;
    if (reduced) {
      BYTE* placed = ScratchRaster(pdev, (SIZE_T)sentW * (SIZE_T)sentH);
      if (!placed) return FALSE;
      memset(placed, 255, (SIZE_T)sentW * (SIZE_T)sentH);
      PlaceReducedPage(pdev, sentW, sentH, rasterW, rasterH, placed);
      gray = placed;
    }
    screened = gray;
    count = ScreenPage(gray, screenW, screenH, screened, pdev->printQuality);
  }

  SendPageInfo send;
  memset(&send, 0, sizeof(send));
  send.twoBit = bpp == 2 ? 1 : 0;
  send.flag3 = 0x20;
  send.bitsPerRow = (WORD)(screenW * bpp);
  send.rows = (WORD)screenH;
  send.raster = screened;
  send.rasterBytes = count;
  FillOutputSink(pdev, &send.sink);
  send.sink.headerSpoolFile = nullptr;
  send.compress = &JbigCompressBand;
  BOOL ok = sendPage(&send);
  if (ok) {
    EndPageInfo end;
    memset(&end, 0, sizeof(end));
    FillOutputSink(pdev, &end.sink);
    ok = endPage(&end);
  }
  if (!ok) return FALSE;
  ++pdev->physicalPages;
  if (spool) ++pdev->spooledPages;
  return TRUE;
}

}  // namespace

// A page that fails leaves nothing of itself in the spool files.
BOOL EmitPage(PDEV* pdev, BOOL blank) {
  if (EmitPageRecords(pdev, blank)) return TRUE;
  DropSpooledPage(pdev);
  return FALSE;
}

// A failed last sheet, filler page or replay fails the job, but a document
// begun at the printer is still ended, so that the printer is not left
// inside a job. One whose start never left the spool files gets no end.
BOOL EndJob(PDEV* pdev) {
  BOOL result = TRUE;
  // A document that never reached its first page has nothing to finish.
  if (pdev->jobFlags & kJobStarted) {
    CmdRecordFn endDoc = BindCommand(pdev, CMD_END_DOC);
    if (!FlushPage(pdev, kFlushJob)) result = FALSE;
    bool replay = JobSpools(pdev);
    if ((pdev->duplexMode == 1 || pdev->duplexMode == 2) && (pdev->spooledPages % 2) == 1 && !EmitPage(pdev, TRUE)) {
      // Without the filler, side two would land on the wrong sheets.
      result = FALSE;
      replay = false;
    }
    if (replay && !FinishSpool(pdev)) result = FALSE;
    EndDocInfo info;
    memset(&info, 0, sizeof(info));
    info.sink.hPrinter = pdev->hPrinter;
    if (!(pdev->jobFlags & kJobReachedPrinter))
      result = FALSE;
    else if (!endDoc || !endDoc(&info))
      result = FALSE;
  }
  ResetJobCounters(pdev);
  CloseJobFiles(pdev);
  return result;
}

// Keeps the spooler's job id for the job that starts.
VX_EXTERN_C BOOL WINAPI DrvStartDoc(SURFOBJ* pso, LPWSTR, DWORD dwJobId) {
  PDEV* pdev = PdevFromSurface(pso);
  if (!pdev) return FALSE;
  if (dwJobId) pdev->jobId = dwJobId;
  return TRUE;
}

// The first page of a job loads the command module and starts the document;
// a failure leaves the job unstarted so that the next page tries again.
VX_EXTERN_C BOOL WINAPI DrvStartPage(SURFOBJ* pso) {
  PDEV* pdev = PdevFromSurface(pso);
  if (!pdev) return FALSE;
  WhitenSentSheet(pdev);
  if (!(pdev->jobFlags & kJobStarted)) {
    if (!LoadCommandModule(pdev)) return FALSE;
    pdev->jobFlags |= kJobStarted;
  }
  return TRUE;
}

// Finishes the drawn page and sends what is ready of it.
VX_EXTERN_C BOOL WINAPI DrvSendPage(SURFOBJ* pso) {
  PDEV* pdev = PdevFromSurface(pso);
  if (!pdev) return FALSE;
  return SendPage(pdev);
}

// Ends the job: the last sheet, the filler page, the replay and the end of
// the document. An aborted job only drops its files; nothing more is written.
VX_EXTERN_C BOOL WINAPI DrvEndDoc(SURFOBJ* pso, FLONG fl) {
  bool aborted = false;
  PDEV* pdev = PdevForCleanup(pso, &aborted);
  if (!pdev) return FALSE;
  BOOL result;
  if (aborted || (fl & ED_ABORTDOC)) {
    ResetJobCounters(pdev);
    CloseJobFiles(pdev);
    // The next document of this device context starts on a white page.
    if (pdev->pageBuffer) memset(pdev->pageBuffer, 255, pdev->pageBufferBytes);
    if (pdev->workBuffer) memset(pdev->workBuffer, 255, pdev->workBufferBytes);
    result = aborted ? FALSE : TRUE;
  } else {
    result = EndJob(pdev);
  }
  pdev->jobFlags &= ~(kJobStarted | kJobReachedPrinter);
  return result;
}

// The first band of a page starts at the page's top-left corner.
VX_EXTERN_C BOOL WINAPI DrvStartBanding(SURFOBJ* pso, POINTL* pptl) {
  PDEV* pdev = PdevFromSurface(pso);
  if (!pdev || !pptl) return FALSE;
  pptl->x = pptl->y = 0;
  pdev->posterBand = 0;
  return DrvStartPage(pso);
}

// Sends the band and names the next one; (-1, -1) ends the page. A poster
// page is drawn in its four quarters, each a sheet of its own.
VX_EXTERN_C BOOL WINAPI DrvNextBand(SURFOBJ* pso, POINTL* pptl) {
  PDEV* pdev = PdevFromSurface(pso);
  if (!pdev || !pptl) return FALSE;
  if (!SendPage(pdev)) return FALSE;
  pptl->x = pptl->y = -1;
  if (pdev->posterMode == 2) {
    ++pdev->posterBand;
    const LONG w = pdev->printableWidth, h = pdev->printableHeight;
    switch (pdev->posterBand) {
      case 1: *pptl = POINTL{w / 2, 0}; break;
      case 2: *pptl = POINTL{0, h / 2}; break;
      case 3: *pptl = POINTL{w / 2, h / 2}; break;
      default: break;
    }
  }
  // The next quarter is drawn on a white sheet.
  if (pptl->x != -1) WhitenSentSheet(pdev);
  return TRUE;
}

VX_EXTERN_C ULONG WINAPI DrvQueryPerBandInfo(SURFOBJ* pso, PERBANDINFO* pbi) {
  PDEV* pdev = PdevFromSurface(pso);
  if (!pdev || !pbi) return FALSE;
  pbi->bRepeatThisBand = FALSE;
  pbi->szlBand.cx = pdev->surfaceWidth;
  pbi->szlBand.cy = pdev->surfaceHeight;
  pbi->ulHorizontalRes = (ULONG)pdev->printableWidth;
  pbi->ulVerticalRes = (ULONG)pdev->printableHeight;
  return TRUE;
}
