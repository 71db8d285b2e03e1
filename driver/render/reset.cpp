// Hand-over of a running job to a new PDEV when the application changes its
// settings between pages.
#include "drv.h"

#include <cstring>

namespace {

bool UsesNup(const PDEV* pdev) { return pdev->nup == 2 || pdev->nup == 4 || pdev->nup == 9; }

void MoveNupStore(PDEV* from, PDEV* to) {
  to->nupFile = from->nupFile;
  memcpy(to->nupFileName, from->nupFileName, sizeof(to->nupFileName));
  to->nupEndOffset = from->nupEndOffset;
  to->nupCount = from->nupCount;
  memcpy(to->nupSlots, from->nupSlots, sizeof(to->nupSlots));
  from->nupFile = nullptr;
  from->nupFileName[0] = 0;
  from->nupEndOffset = from->nupCount = 0;
  memset(from->nupSlots, 0, sizeof(from->nupSlots));
}

void MoveSpoolState(PDEV* from, PDEV* to) {
  to->pageSpoolFile = from->pageSpoolFile;
  to->headerSpoolFile = from->headerSpoolFile;
  memcpy(to->pageSpoolName, from->pageSpoolName, sizeof(to->pageSpoolName));
  memcpy(to->headerSpoolName, from->headerSpoolName, sizeof(to->headerSpoolName));
  to->spooledPages = from->spooledPages;
  memcpy(to->pageSizes, from->pageSizes, sizeof(to->pageSizes));
  from->pageSpoolFile = from->headerSpoolFile = nullptr;
  from->pageSpoolName[0] = from->headerSpoolName[0] = 0;
  from->spooledPages = 0;
  memset(from->pageSizes, 0, sizeof(from->pageSizes));
}

}  // namespace

// Moves the running job, its counters and files to the new PDEV; the old
// one keeps nothing of the job, so disabling it removes nothing the new one
// uses. Every step that can fail comes before the hand-over: on failure the
// engine drops the new PDEV and keeps the old one, which still holds the
// whole job, and the new one holds no file of it.
VX_EXTERN_C BOOL WINAPI DrvResetPDEV(DHPDEV dhpdevOld, DHPDEV dhpdevNew) {
  PDEV* old = reinterpret_cast<PDEV*>(dhpdevOld);
  PDEV* pdev = reinterpret_cast<PDEV*>(dhpdevNew);
  if (!ValidatePdev(old) || !ValidatePdev(pdev)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  pdev->jobId = old->jobId;
  if (!(old->jobFlags & kJobStarted)) return TRUE;

  // Any change in what the replay would do ends the old spooling: the
  // copies, the order and manual duplex as well as collation.
  const bool spoolChanged = (old->collate != pdev->collate || old->copies != pdev->copies ||
                             old->reverseOrder != pdev->reverseOrder || old->duplexMode != pdev->duplexMode) &&
                            JobSpools(old);
  const bool layoutChanged = old->paperCode != pdev->paperCode || old->nup != pdev->nup || old->pageOrder != pdev->pageOrder;
  if ((layoutChanged || spoolChanged) && UsesNup(old) && !FlushPage(old, kFlushReset)) return FALSE;
  // Side two of a manual-duplex part needs its even page count.
  const bool oldManualDuplex = old->duplexMode == 1 || old->duplexMode == 2;
  if (spoolChanged && oldManualDuplex && (old->spooledPages % 2) == 1 && !EmitPage(old, TRUE)) return FALSE;
  if (spoolChanged && !FinishSpool(old)) return FALSE;

  // Files the new settings need and the old job does not have.
  const bool oldHadStore = old->nupFile != nullptr || UsesNup(old);
  const bool oldHadSpool = old->pageSpoolFile != nullptr || JobSpools(old);
  if ((!oldHadSpool && JobSpools(pdev) && !OpenSpoolFiles(pdev)) ||
      (!oldHadStore && UsesNup(pdev) && !OpenNupStore(pdev))) {
    CloseJobFiles(pdev);
    return FALSE;
  }

  if (oldHadStore) MoveNupStore(old, pdev);
  if (oldHadSpool) MoveSpoolState(old, pdev);
  pdev->physicalPages = old->physicalPages;
  pdev->logicalPages = old->logicalPages;
  pdev->jobFlags = old->jobFlags;
  pdev->commandModule = old->commandModule;
  old->jobFlags &= ~(kJobStarted | kJobReachedPrinter);
  old->physicalPages = old->logicalPages = 0;
  return TRUE;
}
