// Fuzz target of the graphics DLL's devmode intake: any bytes as a job's
// devmode (dmSize, dmDriverExtra and the private part are its own bytes),
// held in one exact allocation of dmSize + dmDriverExtra bytes so that any
// read or write outside it is caught. The devmode goes the way a job's
// settings go through the driver: a PDEV is made from it and prints one page
// band by band, then the application changes its settings to a small card
// (DrvResetPDEV hands the job to a new PDEV), which prints the job's last page
// and ends it. The effective devmode the job prints with always passes the
// driver's own validation unchanged.
//
// A job is printed only for settings no earlier input of the process printed
// with: two devmodes that leave the same settings in the PDEV print the same
// job, and printing one (two pages of 600-dpi pixels) costs a hundred times
// the intake. Replaying one input alone always prints it.
#include <windows.h>
#include <plat/engine.h>
#include <plat/spooler.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "drv.h"
#include "fuzz_support.h"
#include "watermark.h"

namespace {

constexpr const char16_t* kPrinter = u"Fuzz Printer";

// The engine's side of the driver: its function table, bound to each device.
DRVENABLEDATA g_driver{};
// The printer's handle, open for the whole run: each input's job starts and
// ends on it, as an application's jobs do on the handle of its printer DC.
HANDLE g_printer = nullptr;

// A printer of the driver with its command modules, once per process.
void SetUpPrinter() {
  static bool done = false;
  if (done) return;
  vxfuzz::MachineRoot();
  vxfuzz::Check(plat::CreateTestPrinter(kPrinter, u"VX ZX5531B7 Series", u"USB001", u"ZX5531B7dr.dll") &&
                    plat::InstallDriverFile(VX_JOBCMD_C, u"ZX5531B7drjobcmd_c.dll") &&
                    plat::InstallDriverFile(VX_JOBCMD_M, u"ZX5531B7drjobcmd_m.dll"),
                "the printer cannot be set up");
  vxfuzz::Check(DrvEnableDriver(DDI_DRIVER_VERSION_NT5, sizeof(g_driver), &g_driver), "the driver does not enable");
  std::u16string name = kPrinter;
  vxfuzz::Check(OpenPrinterW(name.data(), &g_printer, nullptr), "the printer does not open");
  done = true;
}

// A PDEV of the printer from `devmode`, completed and with its surface; null
// when the driver refuses the devmode or the surface.
struct Device {
  HDEV hdev = nullptr;
  DHPDEV pdev = nullptr;
  HSURF surface = nullptr;
  SURFOBJ* so = nullptr;

  bool Enable(DEVMODEW* devmode, HANDLE printer) {
    GDIINFO gdi{};
    DEVINFO devinfo{};
    hdev = plat::EngineCreateDevice();
    std::u16string name = kPrinter;
    pdev = DrvEnablePDEV(devmode, nullptr, 0, nullptr, sizeof(gdi), reinterpret_cast<ULONG*>(&gdi), sizeof(devinfo),
                         &devinfo, hdev, name.data(), printer);
    if (!pdev) return false;
    plat::EngineBindDevice(hdev, pdev);
    plat::EngineBindDriver(hdev, g_driver);
    DrvCompletePDEV(pdev, hdev);
    return true;
  }
  bool EnableSurface() {
    surface = DrvEnableSurface(pdev);
    so = surface ? EngLockSurface(surface) : nullptr;
    return so != nullptr;
  }
  void DisableSurface() {
    if (so) EngUnlockSurface(so);
    if (surface) DrvDisableSurface(pdev);
    so = nullptr;
    surface = nullptr;
  }
  void Disable() {
    DisableSurface();
    if (pdev) DrvDisablePDEV(pdev);
    pdev = nullptr;
    if (hdev) plat::EngineDeleteDevice(hdev);
    hdev = nullptr;
  }
  ~Device() { Disable(); }
};

// One white page: the band loop on a banding surface (a poster page has four
// bands), else start and send page.
bool PrintPage(SURFOBJ* so, HSURF surface) {
  if (!plat::EngineSurface(surface).banding) return DrvStartPage(so) && DrvSendPage(so);
  POINTL origin{0, 0};
  if (!DrvStartBanding(so, &origin)) return false;
  for (int band = 0; band < 8; ++band) {
    if (!DrvNextBand(so, &origin)) return false;
    if (origin.x == -1 && origin.y == -1) return true;
  }
  vxfuzz::Fail("a page does not end its bands");
}

// The devmode the driver keeps in the PDEV, when it keeps one, passes the
// driver's validation unchanged.
void CheckKeptDevmode(DHPDEV dhpdev) {
  const PDEV* pdev = reinterpret_cast<const PDEV*>(dhpdev);
  DriverDevmode kept, again;
  memcpy(&kept, pdev->devmodeCopy, sizeof(kept));
  if (kept.dmPublic.dmSize == 0) return;  // no devmode of the driver's size was given
  DriverDevmode copy = kept;
  ValidateDevmode(&copy.dmPublic, &again);
  vxfuzz::Check(memcmp(&again, &kept, sizeof(kept)) == 0,
                "the devmode the PDEV keeps does not pass the driver's validation unchanged");
}

// Whether no earlier input printed with the settings of `dhpdev`, a PDEV
// just made: its fields from the paper on, where a new PDEV holds nothing but
// what it took from the devmode (the rest is zero until a job starts). Left
// out are the fields the job does not read with these settings: the
// watermark's beyond what its kind draws with, and the devmode the PDEV
// keeps, which only a text watermark's printer context takes, and of which
// that context reads the paper alone. A text's angle counts as the
// escapement it draws with (a whole turn more draws the same).
bool NewSettings(DHPDEV dhpdev) {
  static std::unordered_set<std::string> printed;
  PDEV pdev;
  memcpy(&pdev, reinterpret_cast<const PDEV*>(dhpdev), sizeof(pdev));
  if (pdev.watermarkKind == 1) {
    DEVMODEW kept;
    memcpy(&kept, pdev.devmodeCopy, sizeof(kept));
    DEVMODEW paper{};
    // A devmode too short for the paper fields leaves the printer's own.
    paper.dmSize = kept.dmSize >= offsetof(DEVMODEW, dmPaperWidth) + sizeof(SHORT);
    if (paper.dmSize) {
      paper.dmOrientation = kept.dmOrientation;
      paper.dmPaperSize = kept.dmPaperSize;
      paper.dmPaperLength = kept.dmPaperLength;
      paper.dmPaperWidth = kept.dmPaperWidth;
    }
    memset(pdev.devmodeCopy, 0, sizeof(pdev.devmodeCopy));
    memcpy(pdev.devmodeCopy, &paper, sizeof(paper));
    pdev.wmAngle = WatermarkEscapement(pdev.wmAngle);
  } else {
    memset(pdev.wmText, 0, sizeof(pdev.wmText));
    memset(pdev.wmFontName, 0, sizeof(pdev.wmFontName));
    pdev.wmFontSize = 0;
    pdev.wmStyle = 0;
    pdev.wmAngle = 0;
    pdev.wmPlaced = FALSE;
    pdev.wmPositionX = pdev.wmPositionY = 0;
    memset(pdev.devmodeCopy, 0, sizeof(pdev.devmodeCopy));
  }
  if (pdev.watermarkKind != 2) {
    memset(pdev.overlayPath, 0, sizeof(pdev.overlayPath));
    pdev.overlayOnTop = FALSE;
  }
  if (pdev.watermarkKind != 1 && pdev.watermarkKind != 2) {
    pdev.wmDarkness = 0;
    pdev.firstPageOnly = FALSE;
  }
  const BYTE* bytes = reinterpret_cast<const BYTE*>(&pdev);
  std::string settings(bytes + offsetof(PDEV, paperCode), bytes + offsetof(PDEV, tailSignature));
  // Bounded: past a million settings the record starts again.
  if (printed.size() >= (1u << 20)) printed.clear();
  return printed.insert(std::move(settings)).second;
}

// The small card the application changes to: a custom size of 75 x 148 mm.
DriverDevmode CardDevmode() {
  DriverDevmode dm;
  DEVMODEW empty{};
  empty.dmSize = 0;
  ValidateDevmode(&empty, &dm);  // the driver's defaults
  dm.dmPublic.dmPaperSize = 256;
  dm.dmPublic.dmPaperWidth = 750;
  dm.dmPublic.dmPaperLength = 1480;
  return dm;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SetUpPrinter();
  std::vector<BYTE> devmode = vxfuzz::DevmodeOf(std::vector<uint8_t>(data, data + size));

  // The intake alone: the effective devmode is one the driver keeps as it is.
  {
    std::vector<BYTE> scratch = devmode;
    DriverDevmode effective;
    ValidateDevmode(reinterpret_cast<DEVMODEW*>(scratch.data()), &effective);
    DriverDevmode again, copy;
    memcpy(&copy, &effective, sizeof(copy));
    ValidateDevmode(&copy.dmPublic, &again);
    vxfuzz::Check(memcmp(&again, &effective, sizeof(effective)) == 0,
                  "the effective devmode does not pass the driver's validation unchanged");
  }

  // The engine's record of drawing calls starts each input empty (after the
  // devices below are gone).
  struct ClearCalls {
    ~ClearCalls() { plat::EngineClearCalls(); }
  } clearCalls;
  HANDLE printer = g_printer;
  Device first;
  if (!first.Enable(reinterpret_cast<DEVMODEW*>(devmode.data()), printer)) return 0;
  CheckKeptDevmode(first.pdev);
  if (!NewSettings(first.pdev)) return 0;

  std::u16string document = u"Fuzz";
  DOC_INFO_1W info{document.data(), nullptr, nullptr};
  const DWORD job = StartDocPrinterW(printer, 1, reinterpret_cast<LPBYTE>(&info));
  vxfuzz::Check(job != 0, "the job does not start");
  if (first.EnableSurface() && DrvStartDoc(first.so, document.data(), job)) {
    bool ok = PrintPage(first.so, first.surface);
    // The settings change between pages: the job moves to a new PDEV.
    first.DisableSurface();
    DriverDevmode card = CardDevmode();
    Device second;
    if (ok && second.Enable(&card.dmPublic, printer) && DrvResetPDEV(first.pdev, second.pdev)) {
      first.Disable();
      if (second.EnableSurface()) {
        ok = PrintPage(second.so, second.surface);
        DrvEndDoc(second.so, ok ? 0 : ED_ABORTDOC);
      }
    }
  }
  first.Disable();
  EndDocPrinter(printer);
  return 0;
}
