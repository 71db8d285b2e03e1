// The PDEV: creation from the job's devmode, its signatures, and removal.
#include "drv.h"

#include <cstring>

namespace {

// Turns a job's devmode into a PDEV, the state the rest of the driver works from, and later frees
// it. DrvEnablePDEV allocates a zeroed PDEV, stores the printer handle and calls
// ReadDevmodeSettings, which needs that handle to fetch the printer's default devmode when the job
// brings none. ValidateDevmode then lays the caller's bytes over built-in defaults, corrects them,
// and ReadDevmodeSettings derives the PDEV fields from the result. Two signatures, one near each
// end of the structure, mark a live PDEV: they are checked before a handle is used and cleared
// before the memory is freed.
bool HasSignatures(const PDEV* pdev) {
  return pdev && pdev->headSignature == kPdevHeadSignature && pdev->tailSignature == kPdevTailSignature;
}

// The standard settings a devmode too short to carry them is printed with.
void InitStandardDefaults(DEVMODEW* dm) {
  memset(dm, 0, sizeof(*dm));
  dm->dmSpecVersion = kDevmodeSpecVersion;
  dm->dmDriverVersion = kDevmodeDriverVersion;
  dm->dmSize = kStandardDevmodeSize;
  dm->dmDriverExtra = kPrivateDevmodeSize;
  dm->dmOrientation = DMORIENT_PORTRAIT;
  dm->dmPaperSize = DMPAPER_A4;
  // Paper sizes are in tenths of a millimetre, so 2100 x 2970 is A4's 210 x 297 mm.
  dm->dmPaperWidth = 2100;
  dm->dmPaperLength = 2970;
  dm->dmScale = 100;
  dm->dmCopies = 1;
  dm->dmDefaultSource = DMBIN_AUTO;
  dm->dmPrintQuality = 600;
  dm->dmColor = DMCOLOR_MONOCHROME;
  dm->dmDuplex = DMDUP_SIMPLEX;
  dm->dmYResolution = 600;
  dm->dmMediaType = 1;
}

// Writes one corrected standard field back when the caller's devmode holds it.
template <class T>
void WriteBack(DEVMODEW* caller, T DEVMODEW::*field, const DEVMODEW& from) {
  // Offset just past the field. With a dmSize of 82, dmPaperLength (bytes 80-81) is written but
  // dmPaperWidth (bytes 82-83) is not.
  size_t end = reinterpret_cast<const BYTE*>(&(caller->*field)) - reinterpret_cast<const BYTE*>(caller) + sizeof(T);
  if (end <= caller->dmSize) caller->*field = from.*field;
}

// Levels step by 20 percent; level 2 and any value outside 0..4 give the middle, 50.
INT32 DarknessPercent(SHORT level) {
  switch (level) {
    case 0: return 10;
    case 1: return 30;
    case 3: return 70;
    case 4: return 90;
    default: return 50;
  }
}

// Stops at maxChars, at the room in the target or at a terminator, whichever comes first, and then
// terminates the copy. The source therefore needs no terminator within its first maxChars
// characters.
template <size_t N>
void CopyField(WCHAR (&to)[N], const WCHAR* from, size_t maxChars) {
  size_t n = 0;
  while (n < maxChars && n < N - 1 && from[n]) {
    to[n] = from[n];
    ++n;
  }
  to[n] = 0;
}

void ReadWatermarkSettings(PDEV* pdev, const PrivateDevmode& p) {
  const WatermarkRecord& w = p.WatermarkData;
  // An unknown type counts as no watermark.
  pdev->watermarkKind = (w.Type == 1 || w.Type == 2) ? w.Type : 0;
  CopyField(pdev->wmText, w.Text, 63);
  CopyField(pdev->wmFontName, w.FontName, 31);
  pdev->wmFontSize = w.FontSize;
  // Bit 0 is bold and bit 1 italic, so bold italic gives 3.
  pdev->wmStyle = (w.Bold == 1 ? 1u : 0u) | (w.Italic == 1 ? 2u : 0u);
  pdev->wmAngle = w.Angle;
  pdev->wmPlaced = w.Position != 5;
  pdev->wmPositionX = w.PositionX;
  pdev->wmPositionY = w.PositionY;
  pdev->wmDarkness = DarknessPercent(w.Darkness);
  CopyField(pdev->overlayPath, w.BitmapPath, MAX_PATH - 1);
  pdev->overlayOnTop = w.Transparent == 1;
  pdev->firstPageOnly = p.FirstPageOnly == 1;
}

// Stored orders 0..5 become codes 1..6. Anything else takes a default by layout: an order of -1
// gives 1 for two-up and 3 for every other layout.
INT32 PageOrderCode(SHORT pageOrder, SHORT multipleUp) {
  if (pageOrder >= 0 && pageOrder <= 5) return pageOrder + 1;
  return multipleUp == 2 ? 1 : 3;
}

// Thickness 3 or 4 wins over toner saving. Otherwise thickness 0, 1, 2 gives 0, 2, 4. This relies
// on ValidateDevmode having limited Thickness to 0..4, since a negative value would wrap in the
// BYTE cast.
BYTE Density(const PrivateDevmode& p) {
  if (p.Thickness == 3 || p.Thickness == 4) return 1;
  if (p.TonerSavingMode == 1) return 0;
  return (BYTE)(2 * p.Thickness);
}

}  // namespace

BOOL ValidatePdev(const PDEV* pdev) { return HasSignatures(pdev) ? TRUE : FALSE; }

PDEV* PdevFromSurface(SURFOBJ* surface) {
  PDEV* pdev = surface ? reinterpret_cast<PDEV*>(surface->dhpdev) : nullptr;
  if (!HasSignatures(pdev) || pdev->size != sizeof(PDEV)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // Recorded before the abort test, so the surface is remembered even when the job is being
  // cancelled.
  pdev->lastSurface = surface;
  // A cancelled job also yields null, but without an error code set here.
  if (EngCheckAbort(surface)) return nullptr;
  return pdev;
}

bool ValidateDevmode(DEVMODEW* caller, DriverDevmode* eff) {
  // Defaults go in first, so fields beyond the caller's dmSize keep a usable value after the copy
  // below.
  InitStandardDefaults(&eff->dmPublic);
  InitPrivateDevmodeNumeric(&eff->dmPrivate);
  // A devmode shorter than its header carries nothing the driver can use.
  const DWORD header = offsetof(DEVMODEW, dmFields);
  const DWORD standardBytes = caller->dmSize < header ? 0 : caller->dmSize;
  if (standardBytes) {
    memcpy(&eff->dmPublic, caller, standardBytes < sizeof(DEVMODEW) ? standardBytes : sizeof(DEVMODEW));
    // The copy brought in the caller's sizes; these must describe the driver's own layout again.
    eff->dmPublic.dmSize = kStandardDevmodeSize;
    eff->dmPublic.dmDriverExtra = kPrivateDevmodeSize;
  }
  // The private part is taken only from a devmode that holds all of it, in
  // the driver's layout, with its signature; it follows the standard part.
  BYTE* callerPrivate = reinterpret_cast<BYTE*>(caller) + caller->dmSize;
  DWORD signature = 0;
  // The order of the tests matters: the signature is read only after the sizes show that the bytes
  // are there. It is read with memcpy because dmSize need not leave the private part aligned.
  const bool taken = standardBytes >= kStandardDevmodeSize && caller->dmDriverExtra == kPrivateDevmodeSize &&
                     (DWORD)caller->dmSize + caller->dmDriverExtra >= kDriverDevmodeSize &&
                     (memcpy(&signature, callerPrivate, sizeof(signature)), signature == kPrivateSignature);
  if (taken) memcpy(&eff->dmPrivate, callerPrivate, sizeof(PrivateDevmode));

  PrivateDevmode& p = eff->dmPrivate;
  p.signature = kPrivateSignature;
  // Set whatever the caller asked for.
  p.ColorMode = 1;
  if (p.Duplex != 1 && p.Duplex != 5) p.Duplex = 1;
  if (p.ScaleRadio < 25 || p.ScaleRadio > 400) p.ScaleRadio = 100;
  if (p.MultipleUp != 1 && p.MultipleUp != 2 && p.MultipleUp != 4 && p.MultipleUp != 9 && p.MultipleUp != 22)
    p.MultipleUp = 1;
  if (p.Thickness < 0 || p.Thickness > 4) p.Thickness = 2;
  if (p.ScalePercent < 25 || p.ScalePercent > 400) p.ScalePercent = 100;

  DEVMODEW& dm = eff->dmPublic;
  const RenderPaperRow* row = FindRenderPaper(dm.dmPaperSize);
  // A paper code missing from the table is treated as a custom size, and each side is checked on
  // its own: 3000 x 2000 becomes 2100 x 2000.
  if (!row) {
    if (dm.dmPaperWidth < 750 || dm.dmPaperWidth > 2160) dm.dmPaperWidth = 2100;
    if (dm.dmPaperLength < 1480 || dm.dmPaperLength > 3560) dm.dmPaperLength = 2970;
  } else if (row->manualFeed) {
    // These papers override whatever source the job chose.
    dm.dmDefaultSource = DMBIN_MANUAL;
  }

  // Hand the corrections back, inside the caller's own bytes only.
  if (standardBytes) {
    WriteBack(caller, &DEVMODEW::dmPaperWidth, dm);
    WriteBack(caller, &DEVMODEW::dmPaperLength, dm);
    WriteBack(caller, &DEVMODEW::dmDefaultSource, dm);
  }
  // The tests behind taken also prove that the caller's block has room for this write.
  if (taken) memcpy(callerPrivate, &p, sizeof(PrivateDevmode));
  return taken;
}

PRINTER_INFO_2W* GetPrinterInfo2(HANDLE hPrinter) {
  DWORD needed = 0;
  // The sizing call has no buffer, so it is expected to fail with ERROR_INSUFFICIENT_BUFFER; any
  // other outcome means there is nothing to fetch. The caller releases the result with HeapFree.
  if (GetPrinterW(hPrinter, 2, nullptr, 0, &needed) || GetLastError() != ERROR_INSUFFICIENT_BUFFER || !needed)
    return nullptr;
  auto* info = static_cast<PRINTER_INFO_2W*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, needed));
  if (!info) return nullptr;
  if (!GetPrinterW(hPrinter, 2, reinterpret_cast<LPBYTE>(info), needed, &needed)) {
    HeapFree(GetProcessHeap(), 0, info);
    return nullptr;
  }
  return info;
}

DEVMODEW* GetDefaultDevmode(HANDLE hPrinter, LPWSTR printerName) {
  LONG size = DocumentPropertiesW(nullptr, hPrinter, printerName, nullptr, nullptr, 0);
  // Also catches the negative result of a failed call.
  if (size < (LONG)offsetof(DEVMODEW, dmFields)) return nullptr;
  auto* dm = static_cast<DEVMODEW*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, (SIZE_T)size));
  if (!dm) return nullptr;
  // The sizes the devmode states must fit the allocation, because ValidateDevmode reads and writes
  // by them.
  if (DocumentPropertiesW(nullptr, hPrinter, printerName, dm, nullptr, DM_OUT_BUFFER) != IDOK ||
      (LONG)dm->dmSize + dm->dmDriverExtra > size) {
    HeapFree(GetProcessHeap(), 0, dm);
    return nullptr;
  }
  return dm;
}

BOOL ReadDevmodeSettings(PDEV* pdev, DEVMODEW* devmode) {
  pdev->headSignature = kPdevHeadSignature;
  pdev->tailSignature = kPdevTailSignature;
  pdev->size = sizeof(PDEV);
  pdev->pageBuffer = pdev->workBuffer = nullptr;
  pdev->physicalPages = pdev->logicalPages = 0;

  DEVMODEW* fetched = nullptr;
  if (!devmode) {
    PRINTER_INFO_2W* info = GetPrinterInfo2(pdev->hPrinter);
    if (info) {
      // The printer name points into info, so info is freed only after this call.
      fetched = GetDefaultDevmode(pdev->hPrinter, info->pPrinterName);
      HeapFree(GetProcessHeap(), 0, info);
    }
    if (!fetched) return FALSE;
    devmode = fetched;
  }
  static_assert(sizeof(DriverDevmode) == sizeof(pdev->devmodeCopy));
  DriverDevmode* eff = static_cast<DriverDevmode*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(DriverDevmode)));
  if (!eff) {
    if (fetched) HeapFree(GetProcessHeap(), 0, fetched);
    return FALSE;
  }
  pdev->privatePartTaken = ValidateDevmode(devmode, eff) ? TRUE : FALSE;
  const DEVMODEW& dm = eff->dmPublic;
  const PrivateDevmode& p = eff->dmPrivate;

  pdev->xResolution = pdev->yResolution = kRenderDpi;
  pdev->printQuality = dm.dmPrintQuality == 1200 ? 1200 : 600;
  pdev->orientation = dm.dmOrientation == DMORIENT_LANDSCAPE ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
  pdev->devmodeScale = (dm.dmScale >= 10 && dm.dmScale <= 400) ? dm.dmScale : 100;
  pdev->copies = dm.dmCopies >= 1 ? (WORD)dm.dmCopies : 1;
  // ValidateDevmode may already have forced the manual source for the chosen paper.
  pdev->paperSource = dm.dmDefaultSource == DMBIN_UPPER ? 2 : dm.dmDefaultSource == DMBIN_MANUAL ? 1 : 0;
  pdev->duplexMode = dm.dmDuplex == DMDUP_HORIZONTAL ? 1 : dm.dmDuplex == DMDUP_VERTICAL ? 2 : 0;
  // Manual two-sided printing travels as one-sided with the private mark 5
  // (as the settings pages leave it); it prints long-edge bound.
  if (pdev->duplexMode == 0 && p.Duplex == 5) pdev->duplexMode = 2;
  pdev->collate = dm.dmCollate == DMCOLLATE_TRUE ? 1 : 0;
  pdev->mediaType = (SHORT)dm.dmMediaType;
  // The value 22 selects the two-by-two poster, which excludes N-up: nup becomes 1 and the scale
  // below is fixed at 200, ignoring ScalePercent.
  if (p.MultipleUp == 22) {
    pdev->posterMode = 2;
    pdev->nup = 1;
  } else {
    pdev->posterMode = 1;
    pdev->nup = p.MultipleUp;
  }
  pdev->pageOrder = PageOrderCode(p.PageOrder, p.MultipleUp);
  pdev->pageBorder = p.PageBorder ? 1 : 0;
  pdev->reverseOrder = p.ReverseOrder;
  pdev->scale = pdev->posterMode == 2 ? 200 : p.ScalePercent;
  pdev->density = Density(p);
  pdev->imageFlags = (p.Negative == 1 ? kImageInvert : 0) | (p.Rotate180 == 1 ? kImageRotate180 : 0) |
                     (p.Mirror == 1 ? kImageMirror : 0);
  ReadWatermarkSettings(pdev, p);

  ComputePageGeometry(pdev, eff);

  pdev->bitmapFormat = BMF_8BPP;
  // The corrected devmode is kept only if the source was at least full size; otherwise the copy
  // stays zero from the allocation. The test reads devmode, which may be the fetched one, so that
  // is freed afterwards.
  if ((DWORD)devmode->dmSize + devmode->dmDriverExtra >= kDriverDevmodeSize)
    memcpy(pdev->devmodeCopy, eff, sizeof(DriverDevmode));
  pdev->jobFlags = 0;
  HeapFree(GetProcessHeap(), 0, eff);
  if (fetched) HeapFree(GetProcessHeap(), 0, fetched);
  return TRUE;
}

// Called for each printer device context: reads the job's settings into a
// new PDEV and answers the engine's capability records.
VX_EXTERN_C DHPDEV WINAPI DrvEnablePDEV(DEVMODEW* pdm, LPWSTR, ULONG cPat, HSURF* phsurfPatterns, ULONG cjCaps,
                                        ULONG* pdevcaps, ULONG cjDevInfo, DEVINFO* pdi, HDEV, LPWSTR,
                                        HANDLE hDriver) {
  // Zeroed memory matters: the failure path below tests hPalette even if no step has set it.
  auto* pdev = static_cast<PDEV*>(LocalAlloc(LPTR, sizeof(PDEV)));
  if (!pdev) return nullptr;
  pdev->hPrinter = hDriver;
  // The settings must be read first, as both fill functions are given the PDEV they complete.
  if (!ReadDevmodeSettings(pdev, pdm) || !FillGdiInfo(pdev, cjCaps, pdevcaps) || !FillDevInfo(pdev, cjDevInfo, pdi)) {
    if (pdev->hPalette) EngDeletePalette(pdev->hPalette);
    pdev->headSignature = pdev->tailSignature = 0;
    LocalFree(pdev);
    return nullptr;
  }
  // No pattern surfaces are offered, so each of the cPat handles is zeroed.
  if (phsurfPatterns) memset(phsurfPatterns, 0, sizeof(HSURF) * cPat);
  return reinterpret_cast<DHPDEV>(pdev);
}

// Keeps the engine's handle of the device.
VX_EXTERN_C VOID WINAPI DrvCompletePDEV(DHPDEV dhpdev, HDEV hdev) {
  PDEV* pdev = reinterpret_cast<PDEV*>(dhpdev);
  if (ValidatePdev(pdev)) pdev->hEngineDevice = hdev;
}

// Releases the PDEV. A job still running on it is dropped: its temporary
// files are closed and deleted, nothing more goes to the printer.
VX_EXTERN_C VOID WINAPI DrvDisablePDEV(DHPDEV dhpdev) {
  PDEV* pdev = reinterpret_cast<PDEV*>(dhpdev);
  if (!ValidatePdev(pdev)) return;
  // After DrvResetPDEV has handed a job over, the old PDEV no longer has this flag, so the files
  // now owned by the new PDEV are left alone.
  if (pdev->jobFlags & kJobStarted) {
    CloseJobFiles(pdev);
    pdev->jobFlags &= ~kJobStarted;
  }
  if (pdev->hPalette) EngDeletePalette(pdev->hPalette);
  pdev->hPalette = nullptr;
  // The buffer pointers live in the PDEV, so the buffers must go before the block itself.
  FreePageBuffers(pdev);
  pdev->headSignature = pdev->tailSignature = 0;
  LocalFree(pdev);
}
