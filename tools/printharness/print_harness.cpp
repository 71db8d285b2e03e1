// The print harness (see print_harness.h).
#include "print_harness.h"

#include <plat/engine.h>
#include <plat/spooler.h>

namespace vxharness {

// Drives a printer driver through a print job the way the spooler and GDI would, with the handles
// of one job kept in the members. A printer is named and its DLLs loaded first; that fills
// `enableData`, from which the later steps fetch the driver's entry points. The job then goes
// through document, PDEV, surface, start of document, pages and end, and each step uses handles
// made by the ones before it. Teardown runs in reverse and clears each handle, so the destructor
// can repeat it after a finished job or complete it after a failed one. The UI DLL is freed last
// because closing the document still calls into it.
PrintHarness::~PrintHarness() {
  DisableSurface();
  DisablePdev();
  CloseDocument();
  if (uiModule) FreeLibrary(uiModule);
}

bool PrintHarness::SetUpPrinter(const std::u16string& printer, const std::u16string& driverName,
                                const std::string& graphicsDll, const std::string& moduleC,
                                const std::string& moduleM, const std::u16string& fileStem) {
  printerName = printer;
  stem = fileStem;
  HANDLE existing = nullptr;
  std::u16string name = printer;
  // Opening serves only as a test of existence, so the handle is closed at once. The driver files
  // below are placed in either case.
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
  // With the default stem this ends in "\3\ZX5531B7dr.dll", the name under which SetUpPrinter
  // placed the graphics DLL.
  std::u16string path = std::u16string(dir) + u"\\3\\" + stem + u".dll";
  module = LoadLibraryW(path.c_str());
  if (!module) return false;
  auto enable = reinterpret_cast<PFN_DrvEnableDriver>(GetProcAddress(module, "DrvEnableDriver"));
  return enable && enable(engineVersion, sizeof(enableData), &enableData);
}

// Searches the table that DrvEnableDriver filled, matching on iFunc because a driver may list its
// functions in any order. Before the driver is enabled the count is 0 and the result is null.
PFN PrintHarness::Function(ULONG index) const {
  for (ULONG i = 0; i < enableData.c; ++i)
    if (enableData.pdrvfn[i].iFunc == index) return enableData.pdrvfn[i].pfn;
  return nullptr;
}

namespace {

// The printer's driver (level 2) in a block of its own, or empty.
std::vector<BYTE> DriverInfo(HANDLE printer) {
  DWORD needed = 0;
  // The first call has no buffer and only reports the size needed; if it fails for another reason,
  // `needed` stays 0 and the result is empty. The strings of the structure lie in the same block,
  // so its pointers hold only as long as the returned vector does.
  GetPrinterDriverW(printer, nullptr, 2, nullptr, 0, &needed);
  std::vector<BYTE> info(needed);
  if (needed < sizeof(DRIVER_INFO_2W) || !GetPrinterDriverW(printer, nullptr, 2, info.data(), needed, &needed))
    info.clear();
  return info;
}

}  // namespace

bool PrintHarness::LoadUiDll(const std::string& builtUiDll) {
  if (!plat::InstallDriverFile(builtUiDll, u"prnui.dll")) return false;
  std::u16string name = printerName;
  HANDLE p = nullptr;
  if (!OpenPrinterW(name.data(), &p, nullptr)) return false;
  std::vector<BYTE> info = DriverInfo(p);
  bool ok = !info.empty();
  if (ok) {
    // The same driver again, now with its configuration file.
    auto* di = reinterpret_cast<DRIVER_INFO_2W*>(info.data());
    // The structure only points to this string, so it has to outlive the AddPrinterDriverW call.
    std::u16string config = u"prnui.dll";
    di->pConfigFile = config.data();
    ok = AddPrinterDriverW(nullptr, 2, info.data());
  }
  // Read again because the block still holds the bare file name set above, while the load below
  // needs the path the spooler reports.
  if (ok) info = DriverInfo(p);
  ClosePrinter(p);
  const WCHAR* config = info.empty() ? nullptr : reinterpret_cast<DRIVER_INFO_2W*>(info.data())->pConfigFile;
  if (!ok || !config || !*config) return false;
  uiModule = LoadLibraryW(config);
  if (!uiModule) return false;
  documentEvent = reinterpret_cast<PFN_DrvDocumentEvent>(
      reinterpret_cast<void (*)(void)>(GetProcAddress(uiModule, "DrvDocumentEvent")));
  return documentEvent != nullptr;
}

bool PrintHarness::UseInstalledPrinter(const std::u16string& printer, ULONG engineVersion) {
  printerName = printer;
  std::u16string name = printer;
  HANDLE p = nullptr;
  if (!OpenPrinterW(name.data(), &p, nullptr)) return false;
  std::vector<BYTE> info = DriverInfo(p);
  // The handle can go now: `info` is a block of its own and doesn't depend on it.
  ClosePrinter(p);
  if (info.empty()) return false;
  const auto* di = reinterpret_cast<const DRIVER_INFO_2W*>(info.data());
  if (!di->pDriverPath || !di->pConfigFile) return false;
  module = LoadLibraryW(di->pDriverPath);
  auto enable = module ? reinterpret_cast<PFN_DrvEnableDriver>(GetProcAddress(module, "DrvEnableDriver")) : nullptr;
  if (!enable || !enable(engineVersion, sizeof(enableData), &enableData)) return false;
  uiModule = LoadLibraryW(di->pConfigFile);
  if (!uiModule) return false;
  documentEvent = reinterpret_cast<PFN_DrvDocumentEvent>(
      reinterpret_cast<void (*)(void)>(GetProcAddress(uiModule, "DrvDocumentEvent")));
  return documentEvent != nullptr;
}

void PrintHarness::RaiseDocumentEvent(INT event, ULONG inputBytes, PVOID input) {
  // The UI DLL's answer changes nothing here: GDI goes on whatever the
  // driver says to these events.
  if (documentEvent && printer) documentEvent(printer, nullptr, event, inputBytes, input, 0, nullptr);
}

bool PrintHarness::OpenDocument(const std::u16string& document, const DEVMODEW* devmode) {
  std::u16string name = printerName;
  PRINTER_DEFAULTSW defaults{nullptr, const_cast<DEVMODEW*>(devmode), PRINTER_ACCESS_USE};
  // The handle comes before the first event, since RaiseDocumentEvent stays silent without one.
  if (!OpenPrinterW(name.data(), &printer, devmode ? &defaults : nullptr)) return false;
  RaiseDocumentEvent(DOCUMENTEVENT_CREATEDCPRE);
  RaiseDocumentEvent(DOCUMENTEVENT_CREATEDCPOST);
  RaiseDocumentEvent(DOCUMENTEVENT_STARTDOCPRE);
  std::u16string doc = document;
  DOC_INFO_1W info{doc.data(), nullptr, nullptr};
  job = StartDocPrinterW(printer, 1, reinterpret_cast<LPBYTE>(&info));
  // When no job starts, the printer stays open; CloseDocument then skips the end-of-job steps and
  // still closes the handle.
  return job != 0;
}

bool PrintHarness::EnablePdev(DEVMODEW* devmode) {
  hdev = plat::EngineCreateDevice();
  std::u16string name = printerName;
  // The driver fills `gdi` and `devinfo` here; their sizes are passed in bytes, although `gdi`
  // goes over as an array of ULONG.
  pdev = Fn<PFN_DrvEnablePDEV>(INDEX_DrvEnablePDEV)(devmode, nullptr, 0, nullptr, sizeof(gdi),
                                                     reinterpret_cast<ULONG*>(&gdi), sizeof(devinfo), &devinfo, hdev,
                                                     name.data(), printer);
  if (!pdev) return false;
  // Both bindings come before DrvCompletePDEV, so the engine device already knows its PDEV and
  // driver when the driver is handed `hdev`.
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
  if (!Fn<PFN_DrvStartDoc>(INDEX_DrvStartDoc)(so, name.data(), job)) return FALSE;
  // The event gets a copy, so nothing written through the pointer can change `job`.
  DWORD id = job;
  RaiseDocumentEvent(DOCUMENTEVENT_STARTDOCPOST, sizeof(id), &id);
  return TRUE;
}

BOOL PrintHarness::PrintPage(const DrawPage& draw) {
  // Stays empty for a page on a surface without banding.
  bandOrigins.clear();
  RaiseDocumentEvent(DOCUMENTEVENT_STARTPAGE);
  if (!plat::EngineSurface(surface).banding) {
    if (!Fn<PFN_DrvSurfaceCall>(INDEX_DrvStartPage)(so) || (draw && !draw(so, POINTL{0, 0}))) return FALSE;
    RaiseDocumentEvent(DOCUMENTEVENT_ENDPAGE);
    return Fn<PFN_DrvSurfaceCall>(INDEX_DrvSendPage)(so);
  }
  // A banding application draws its page once per band after its end of page.
  RaiseDocumentEvent(DOCUMENTEVENT_ENDPAGE);
  POINTL origin{0, 0};
  if (!Fn<PFN_DrvBandCall>(INDEX_DrvStartBanding)(so, &origin)) return FALSE;
  // A page has a handful of bands; more means the driver never ends it.
  for (int band = 0; band < 64; ++band) {
    // Origins are recorded before drawing, and the driver's end mark (-1, -1) never is. With bands
    // at y = 0, 1000 and 2000, the third DrvNextBand returns the mark and three origins remain.
    bandOrigins.push_back(origin);
    if (draw && !draw(so, origin)) return FALSE;
    if (!Fn<PFN_DrvBandCall>(INDEX_DrvNextBand)(so, &origin)) return FALSE;
    if (origin.x == -1 && origin.y == -1) return TRUE;
  }
  return FALSE;
}

BOOL PrintHarness::EndDoc(FLONG flags) {
  // Kept for CloseDocument, which raises no ENDDOCPOST after an aborted document.
  ended = flags;
  RaiseDocumentEvent((flags & ED_ABORTDOC) ? DOCUMENTEVENT_ABORTDOC : DOCUMENTEVENT_ENDDOCPRE);
  return Fn<PFN_DrvEndDoc>(INDEX_DrvEndDoc)(so, flags);
}

void PrintHarness::DisableSurface() {
  // The lock is released before the driver is told to drop the surface that `so` belongs to. This
  // has to run before DisablePdev, as the driver call needs `pdev`.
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
    // The job ends before ENDDOCPOST is raised, and the handle closes last because both events are
    // sent on it. `job` keeps its number so that JobBytes can still read the job afterwards.
    if (job) EndDocPrinter(printer);
    if (job && !(ended & ED_ABORTDOC)) RaiseDocumentEvent(DOCUMENTEVENT_ENDDOCPOST);
    RaiseDocumentEvent(DOCUMENTEVENT_DELETEDC);
    ClosePrinter(printer);
  }
  printer = nullptr;
}

bool PrintHarness::RunJob(DEVMODEW* devmode, int pages) {
  // A step that fails leaves the earlier ones open; the teardown calls or the destructor release
  // them.
  if (!OpenDocument() || !EnablePdev(devmode) || !EnableSurface() || !StartDoc()) return false;
  bool ok = true;
  for (int i = 0; i < pages && ok; ++i) ok = PrintPage();
  // EndDoc stands first so that it runs even after a failed page; the other order would skip it.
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
