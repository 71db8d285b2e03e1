// Playing the print spooler and the graphics engine around the graphics DLL:
// a printer of a given driver name with the driver's files in the
// printer-driver folder, the DLL loaded by name, its entry points called in
// the order the spooler calls them, and the job's bytes read back.
#pragma once

#include <winddi.h>
#include <winddiui.h>
#include <winspool.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vxharness {

typedef DHPDEV(WINAPI* PFN_DrvEnablePDEV)(DEVMODEW*, LPWSTR, ULONG, HSURF*, ULONG, ULONG*, ULONG, DEVINFO*, HDEV,
                                          LPWSTR, HANDLE);
typedef VOID(WINAPI* PFN_DrvCompletePDEV)(DHPDEV, HDEV);
typedef BOOL(WINAPI* PFN_DrvResetPDEV)(DHPDEV, DHPDEV);
typedef VOID(WINAPI* PFN_DrvDisablePDEV)(DHPDEV);
typedef HSURF(WINAPI* PFN_DrvEnableSurface)(DHPDEV);
typedef VOID(WINAPI* PFN_DrvDisableSurface)(DHPDEV);
typedef BOOL(WINAPI* PFN_DrvStartDoc)(SURFOBJ*, LPWSTR, DWORD);
typedef BOOL(WINAPI* PFN_DrvEndDoc)(SURFOBJ*, FLONG);
typedef BOOL(WINAPI* PFN_DrvSurfaceCall)(SURFOBJ*);
typedef BOOL(WINAPI* PFN_DrvBandCall)(SURFOBJ*, POINTL*);
typedef ULONG(WINAPI* PFN_DrvQueryPerBandInfo)(SURFOBJ*, PERBANDINFO*);
typedef ULONG(WINAPI* PFN_DrvEscape)(SURFOBJ*, ULONG, ULONG, PVOID, ULONG, PVOID);
typedef BOOL(WINAPI* PFN_DrvEnableDriver)(ULONG, ULONG, DRVENABLEDATA*);
typedef BOOL(WINAPI* PFN_DrvQueryDriverInfo)(DWORD, PVOID, DWORD, PDWORD);

// The graphics DLL's file stem; its file and the modules' files in the
// version folder "3" are named after it: ZX5531B7dr.dll,
// ZX5531B7drjobcmd_c.dll, ZX5531B7drjobcmd_m.dll.
constexpr const char16_t* kGraphicsDllStem = u"ZX5531B7dr";

class PrintHarness {
 public:
  ~PrintHarness();

  // Makes the printer (an existing printer of that name is used as it is)
  // and places the built files under their Windows names
  // for the stem (an empty path leaves that file out). Another stem gives
  // the same DLL a second name, with modules of its own.
  bool SetUpPrinter(const std::u16string& printer, const std::u16string& driverName, const std::string& graphicsDll,
                    const std::string& moduleC, const std::string& moduleM,
                    const std::u16string& stem = kGraphicsDllStem);
  // An installed printer as the spooler has it: the graphics DLL and the UI
  // DLL its driver names (the driver file and the configuration file, in the
  // driver's folder), loaded from there and enabled as LoadDriver and
  // LoadUiDll do; nothing is placed or changed.
  bool UseInstalledPrinter(const std::u16string& printer, ULONG engineVersion = DDI_DRIVER_VERSION_NT5);
  // LoadLibraryW of the graphics DLL by its path in the printer-driver folder,
  // then DrvEnableDriver.
  bool LoadDriver(ULONG engineVersion = DDI_DRIVER_VERSION_NT5);
  PFN Function(ULONG index) const;
  template <class F>
  F Fn(ULONG index) const {
    return reinterpret_cast<F>(reinterpret_cast<void (*)(void)>(Function(index)));
  }

  // The driver UI DLL as the application's GDI uses it: `builtUiDll` is
  // placed in the version folder "3" as "prnui.dll", recorded as the
  // driver's configuration file, and loaded from the path the spooler gives
  // for it. From then on the document's calls raise DrvDocumentEvent at the
  // points GDI raises it (the device context's events come with the
  // printer's opening); without this no event is raised and the UI DLL is
  // never loaded.
  bool LoadUiDll(const std::string& builtUiDll);

  // The spooler's side of a document: the printer handle, opened with the
  // job's devmode as the device context's printer is (none: the printer's
  // own), and the job.
  bool OpenDocument(const std::u16string& document = u"Document", const DEVMODEW* devmode = nullptr);
  // Engine side, in the spooler's order.
  bool EnablePdev(DEVMODEW* devmode);  // enable and complete the PDEV
  bool EnableSurface();
  BOOL StartDoc();
  // Draws a page (or, on a banding surface, one band whose top left lies at
  // `bandOrigin` of the page) through the driver's hooks on `so`.
  using DrawPage = std::function<BOOL(SURFOBJ* so, POINTL bandOrigin)>;
  // One page: start page, the drawing and send page, or the band loop on a
  // banding surface with the drawing repeated for each band. Without drawing
  // the page stays white.
  BOOL PrintPage(const DrawPage& draw = {});
  BOOL EndDoc(FLONG flags = 0);
  void DisableSurface();
  void DisablePdev();
  void CloseDocument();
  // Everything from enable to close for `pages` pages.
  bool RunJob(DEVMODEW* devmode, int pages);

  std::vector<uint8_t> JobBytes() const;
  // The job's bytes piece by piece, in order (see plat::ReadSpoolJobBytes).
  bool ReadJobBytes(const std::function<bool(const uint8_t* data, size_t length)>& chunk) const;

  HMODULE module = nullptr;
  HMODULE uiModule = nullptr;
  PFN_DrvDocumentEvent documentEvent = nullptr;
  DRVENABLEDATA enableData{};
  HANDLE printer = nullptr;
  DWORD job = 0;
  HDEV hdev = nullptr;
  DHPDEV pdev = nullptr;
  GDIINFO gdi{};
  DEVINFO devinfo{};
  HSURF surface = nullptr;
  SURFOBJ* so = nullptr;
  std::vector<POINTL> bandOrigins;  // origins of the bands of the last page
  std::u16string printerName;
  std::u16string stem = kGraphicsDllStem;

 private:
  FLONG ended = 0;  // the flags of the document's end
  // DrvDocumentEvent on the job's printer when the UI DLL is loaded.
  void RaiseDocumentEvent(INT event, ULONG inputBytes = 0, PVOID input = nullptr);
};

}  // namespace vxharness
