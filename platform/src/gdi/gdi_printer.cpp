// Printer device contexts: CreateDCW("WINSPOOL", printer, ...) for a printer
// of the simulated spooler, and the device caps of such a DC. Programs use
// them for font metrics and page sizes; nothing is printed through them.
#include "gdi_internal.h"

#include <winspool.h>

#include <cstring>
#include <vector>

namespace plat::gdi {

namespace {

struct PaperSize {
  SHORT code;
  int width, length;  // tenths of a millimetre
};
// The standard paper numbers of the devmode.
const PaperSize kPapers[] = {
    {1, 2159, 2794},  {2, 2159, 2794},  {3, 2794, 4318},  {5, 2159, 3556},  {6, 1397, 2159},
    {7, 1842, 2667},  {8, 2970, 4200},  {9, 2100, 2970},  {10, 2100, 2970}, {11, 1480, 2100},
    {12, 2500, 3530}, {13, 1820, 2570}, {14, 2159, 3302}, {19, 984, 2254},  {20, 1048, 2413},
    {27, 1100, 2200}, {28, 1620, 2290}, {34, 1760, 2500}, {37, 984, 1905},  {70, 1050, 1480},
};

// The devmode's paper in tenths of a millimetre, turned for landscape.
void PaperOf(const DEVMODEW& dm, int* width, int* length) {
  *width = 2100;
  *length = 2970;
  bool found = false;
  for (const PaperSize& p : kPapers)
    if (p.code == dm.dmPaperSize) {
      *width = p.width;
      *length = p.length;
      found = true;
    }
  if (!found && dm.dmPaperWidth > 0 && dm.dmPaperLength > 0) {
    *width = dm.dmPaperWidth;
    *length = dm.dmPaperLength;
  }
  if (dm.dmOrientation == DMORIENT_LANDSCAPE) std::swap(*width, *length);
}

// The devmode a printer DC follows: the caller's when it carries the
// standard fields, else the printer's default.
bool DevmodeFor(HANDLE printer, const void* given, DEVMODEW* out) {
  memset(out, 0, sizeof *out);
  const auto* dm = static_cast<const DEVMODEW*>(given);
  const WORD needed = static_cast<WORD>(offsetof(DEVMODEW, dmPaperWidth) + sizeof(SHORT));
  if (dm && dm->dmSize >= needed) {
    memcpy(out, dm, dm->dmSize < sizeof *out ? dm->dmSize : sizeof *out);
    return true;
  }
  LONG size = DocumentPropertiesW(nullptr, printer, nullptr, nullptr, nullptr, 0);
  if (size < static_cast<LONG>(needed)) return false;
  std::vector<BYTE> buffer(static_cast<size_t>(size));
  if (DocumentPropertiesW(nullptr, printer, nullptr, reinterpret_cast<DEVMODEW*>(buffer.data()), nullptr,
                          DM_OUT_BUFFER) != IDOK)
    return false;
  memcpy(out, buffer.data(), buffer.size() < sizeof *out ? buffer.size() : sizeof *out);
  return true;
}

}  // namespace

HDC CreatePrinterDC(LPCWSTR printerName, const void* devmode) {
  HANDLE printer = nullptr;
  if (!printerName || !OpenPrinterW(const_cast<LPWSTR>(printerName), &printer, nullptr)) {
    SetLastError(ERROR_INVALID_PRINTER_NAME);
    return nullptr;
  }
  DEVMODEW dm;
  bool ok = DevmodeFor(printer, devmode, &dm);
  ClosePrinter(printer);
  if (!ok) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  int width, length;
  PaperOf(dm, &width, &length);
  HDC h = CreateCompatibleDC(nullptr);
  VX_GDI_LOCK;
  auto dc = FindDC(h);
  if (!dc) return nullptr;
  dc->printer = true;
  dc->paperPixels[0] = static_cast<int>(width / 10.0 / 25.4 * kPrinterDpi);
  dc->paperPixels[1] = static_cast<int>(length / 10.0 / 25.4 * kPrinterDpi);
  dc->paperMm[0] = width / 10;
  dc->paperMm[1] = length / 10;
  return h;
}

int PrinterDeviceCaps(const DC& dc, int index) {
  switch (index) {
    case DRIVERVERSION: return 0x4000;
    case TECHNOLOGY: return DT_RASPRINTER;
    case HORZSIZE: return dc.paperMm[0];
    case VERTSIZE: return dc.paperMm[1];
    case HORZRES:
    case PHYSICALWIDTH: return dc.paperPixels[0];
    case VERTRES:
    case PHYSICALHEIGHT: return dc.paperPixels[1];
    case BITSPIXEL:
    case PLANES: return 1;
    case NUMCOLORS: return 2;
    case RASTERCAPS: return RC_BITBLT | RC_STRETCHBLT | RC_DI_BITMAP | RC_STRETCHDIB;
    case LOGPIXELSX:
    case LOGPIXELSY: return kPrinterDpi;
    default: return 0;
  }
}

}  // namespace plat::gdi
