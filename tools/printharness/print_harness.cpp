// The print harness (see print_harness.h).
#include "print_harness.h"

#include <plat/engine.h>
#include <plat/spooler.h>

namespace vxharness {

PrintHarness::~PrintHarness() {
  DisableSurface();
  DisablePdev();
  CloseDocument();
}

bool PrintHarness::SetUpPrinter(const std::u16string& printer, const std::u16string& driverName,
                                const std::string& graphicsDll, const std::string& moduleC,
                                const std::string& moduleM, const std::u16string& fileStem) {
  printerName = printer;
  stem = fileStem;
  HANDLE existing = nullptr;
  std::u16string name = printer;
  if (OpenPrinterW(name.data(), &existing, nullptr)) {
    ClosePrinter(existing);
  } else if (!plat::CreateTestPrinter(printer, driverName, u"USB001", stem + u".dll")) {
    return false;
  }
  if (!graphicsDll.empty() && !plat::InstallDriverFile(graphicsDll, stem + u".dll")) return false;
  if (!moduleC.empty() && !plat::InstallDriverFile(moduleC, stem + u"jobcmd_c.dll")) return false;
  if (!moduleM.empty() && !plat::InstallDriverFile(moduleM, stem + u"jobcmd_m.dll")) return false;
  return true;
}

bool PrintHarness::LoadDriver(ULONG engineVersion) {
  WCHAR dir[MAX_PATH];
  DWORD needed = 0;
  if (!GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(dir), sizeof(dir), &needed))
    return false;
  std::u16string path = std::u16string(dir) + u"\\3\\" + stem + u".dll";
  module = LoadLibraryW(path.c_str());
  if (!module) return false;
  auto enable = reinterpret_cast<PFN_DrvEnableDriver>(GetProcAddress(module, "DrvEnableDriver"));
  return enable && enable(engineVersion, sizeof(enableData), &enableData);
}

PFN PrintHarness::Function(ULONG index) const {
  for (ULONG i = 0; i < enableData.c; ++i)
    if (enableData.pdrvfn[i].iFunc == index) return enableData.pdrvfn[i].pfn;
  return nullptr;
}

bool PrintHarness::OpenDocument(const std::u16string& document) {
  std::u16string name = printerName;
  if (!OpenPrinterW(name.data(), &printer, nullptr)) return false;
  std::u16string doc = document;
  DOC_INFO_1W info{doc.data(), nullptr, nullptr};
  job = StartDocPrinterW(printer, 1, reinterpret_cast<LPBYTE>(&info));
  return job != 0;
}

bool PrintHarness::EnablePdev(DEVMODEW* devmode) {
  hdev = plat::EngineCreateDevice();
  std::u16string name = printerName;
  pdev = Fn<PFN_DrvEnablePDEV>(INDEX_DrvEnablePDEV)(devmode, nullptr, 0, nullptr, sizeof(gdi),
                                                     reinterpret_cast<ULONG*>(&gdi), sizeof(devinfo), &devinfo, hdev,
                                                     name.data(), printer);
  if (!pdev) return false;
  plat::EngineBindDevice(hdev, pdev);
  plat::EngineBindDriver(hdev, enableData);  // brushes reach the driver's DrvRealizeBrush
  Fn<PFN_DrvCompletePDEV>(INDEX_DrvCompletePDEV)(pdev, hdev);
  return true;
}

bool PrintHarness::EnableSurface() {
  surface = Fn<PFN_DrvEnableSurface>(INDEX_DrvEnableSurface)(pdev);
  if (!surface) return false;
  so = EngLockSurface(surface);
  return so != nullptr;
}

BOOL PrintHarness::StartDoc() {
  std::u16string name = u"Document";
  return Fn<PFN_DrvStartDoc>(INDEX_DrvStartDoc)(so, name.data(), job);
}

BOOL PrintHarness::PrintPage(const DrawPage& draw) {
  bandOrigins.clear();
  if (!plat::EngineSurface(surface).banding) {
    return Fn<PFN_DrvSurfaceCall>(INDEX_DrvStartPage)(so) && (!draw || draw(so, POINTL{0, 0})) &&
           Fn<PFN_DrvSurfaceCall>(INDEX_DrvSendPage)(so);
  }
  POINTL origin{0, 0};
  if (!Fn<PFN_DrvBandCall>(INDEX_DrvStartBanding)(so, &origin)) return FALSE;
  // A page has a handful of bands; more means the driver never ends it.
  for (int band = 0; band < 64; ++band) {
    bandOrigins.push_back(origin);
    if (draw && !draw(so, origin)) return FALSE;
    if (!Fn<PFN_DrvBandCall>(INDEX_DrvNextBand)(so, &origin)) return FALSE;
    if (origin.x == -1 && origin.y == -1) return TRUE;
  }
  return FALSE;
}

BOOL PrintHarness::EndDoc(FLONG flags) { return Fn<PFN_DrvEndDoc>(INDEX_DrvEndDoc)(so, flags); }

void PrintHarness::DisableSurface() {
  if (so) EngUnlockSurface(so);
  so = nullptr;
  if (surface && pdev) Fn<PFN_DrvDisableSurface>(INDEX_DrvDisableSurface)(pdev);
  surface = nullptr;
}

void PrintHarness::DisablePdev() {
  if (pdev) Fn<PFN_DrvDisablePDEV>(INDEX_DrvDisablePDEV)(pdev);
  pdev = nullptr;
}

void PrintHarness::CloseDocument() {
  if (printer) {
    if (job) EndDocPrinter(printer);
    ClosePrinter(printer);
  }
  printer = nullptr;
}

bool PrintHarness::RunJob(DEVMODEW* devmode, int pages) {
  if (!OpenDocument() || !EnablePdev(devmode) || !EnableSurface() || !StartDoc()) return false;
  bool ok = true;
  for (int i = 0; i < pages && ok; ++i) ok = PrintPage();
  ok = EndDoc() && ok;
  DisableSurface();
  DisablePdev();
  CloseDocument();
  return ok;
}

std::vector<uint8_t> PrintHarness::JobBytes() const { return plat::SpoolJobBytes(job); }

bool PrintHarness::ReadJobBytes(const std::function<bool(const uint8_t*, size_t)>& chunk) const {
  return plat::ReadSpoolJobBytes(job, chunk);
}

}  // namespace vxharness
