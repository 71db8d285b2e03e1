// DrvDeviceCapabilities: what the printer can do, answered from the paper
// table, the user's saved custom sizes and the devmode of the call.
#include <strsafe.h>
#include <winddiui.h>

#include <memory>

#include "devmode_std.h"
#include "entry_points.h"
#include "languages.h"
#include "page_framework.h"
#include "paper_table.h"
#include "settings_store.h"
#include "ui_strings.h"
#include "uicontext.h"

namespace {

// The print API fixes this slot width: a caller sizes its buffer at 64 characters per paper, so
// name i starts at character i * 64, terminator included.
constexpr int kNameChars = 64;     // paper names
constexpr int kBinNameChars = 24;  // bin names
constexpr DWORD kUnknownQuery = (DWORD)-1;

// Only the first count entries are valid. count stays 0 until ListCustomPapers has filled the
// array, so the list builders then see table papers alone.
struct CustomPapers {
  CustomPaperEntry entries[kNameTableEntries];
  int count = 0;
};

// The language DLL of the call, freed when the call ends.
struct CallLanguageDll {
  // Stays null when the load yields nothing; the name builders test it and return 0 before writing
  // to the output.
  HMODULE module = nullptr;
  CallLanguageDll() { LoadLanguageDll(&module); }
  ~CallLanguageDll() {
    if (module) FreeLibrary(module);
  }
};

bool Portrait(const DEVMODEW& dm) { return dm.dmOrientation == DMORIENT_PORTRAIT; }

// Packs the width into the low word and the length into the high word, in tenths of a millimetre.
// Any orientation other than portrait swaps them: 762 x 1270 is then returned as low 1270, high
// 762.
DWORD Extent(const DEVMODEW& dm, WORD width, WORD length) {
  return Portrait(dm) ? MAKELONG(width, length) : MAKELONG(length, width);
}

void TablePaperNames(HMODULE language, WCHAR* out) {
  for (int i = 0; i < kPaperTableRows; ++i)
    LoadUiString(language, PaperTable()[i].nameString, out + (size_t)i * kNameChars, kNameChars);
}

// "<name> (<w> x <l>mm)"; a name that would not fit its 64 characters
// becomes "Custom <position> (<w> x <l>mm)".
void CustomPaperName(const CustomPaperEntry& paper, int position, WCHAR* out) {
  // The integer division drops the fraction of a millimetre: 2159 tenths is shown as 215mm.
  int width = PixelsToTenthMillimetres(paper.Width) / 10;
  int length = PixelsToTenthMillimetres(paper.Length) / 10;
  // The extra element leaves room for a terminator when the saved name fills its whole array.
  WCHAR name[ARRAYSIZE(paper.Name) + 1] = {};
  lstrcpynW(name, paper.Name, ARRAYSIZE(name));
  WCHAR text[128];
  StringCchPrintfW(text, ARRAYSIZE(text), u"%s (%d x %dmm)", name, width, length);
  // The slot's 64 characters include the terminator, so the longest text that fits is 63. position
  // is the zero-based list index, so the first custom paper becomes "Custom 0".
  if (lstrlenW(text) >= kNameChars) StringCchPrintfW(text, ARRAYSIZE(text), u"Custom %d (%d x %dmm)", position, width, length);
  StringCchCopyW(out, kNameChars, text);
}

// Table rows come first, then custom papers. PaperSizes and PaperNames must keep this order and
// count, because callers match the three lists by index. A null output asks for the count alone.
DWORD Papers(const CustomPapers& custom, PVOID output) {
  if (auto* codes = static_cast<WORD*>(output)) {
    for (int i = 0; i < kPaperTableRows; ++i) codes[i] = (WORD)PaperTable()[i].code;
    for (int i = 0; i < custom.count; ++i) codes[kPaperTableRows + i] = (WORD)custom.entries[i].PaperCode;
  }
  return (DWORD)(kPaperTableRows + custom.count);
}

DWORD PaperSizes(const DEVMODEW& dm, const CustomPapers& custom, PVOID output) {
  if (auto* sizes = static_cast<POINT*>(output)) {
    bool known = dm.dmOrientation == DMORIENT_PORTRAIT || dm.dmOrientation == DMORIENT_LANDSCAPE;
    for (int i = 0; i < kPaperTableRows; ++i) {
      // Table papers are always reported upright.
      sizes[i].x = known ? PixelsToTenthMillimetres(PaperTable()[i].widthPixels) : 0;
      sizes[i].y = known ? PixelsToTenthMillimetres(PaperTable()[i].lengthPixels) : 0;
    }
    for (int i = 0; i < custom.count; ++i) {
      LONG w = PixelsToTenthMillimetres(custom.entries[i].Width);
      LONG l = PixelsToTenthMillimetres(custom.entries[i].Length);
      // Unlike table papers, custom sizes follow the orientation: 1000 x 2000 is reported as
      // {2000, 1000} unless the devmode is portrait.
      sizes[kPaperTableRows + i] = Portrait(dm) ? POINT{w, l} : POINT{l, w};
    }
  }
  return (DWORD)(kPaperTableRows + custom.count);
}

DWORD PaperNames(const CustomPapers& custom, PVOID output) {
  if (!output) return (DWORD)(kPaperTableRows + custom.count);
  CallLanguageDll language;
  if (!language.module) return 0;
  auto* names = static_cast<WCHAR*>(output);
  TablePaperNames(language.module, names);
  for (int i = 0; i < custom.count; ++i)
    CustomPaperName(custom.entries[i], i, names + (size_t)(kPaperTableRows + i) * kNameChars);
  return (DWORD)(kPaperTableRows + custom.count);
}

DWORD BinNames(PVOID output) {
  if (!output) return 2;
  CallLanguageDll language;
  if (!language.module) return 0;
  auto* names = static_cast<WCHAR*>(output);
  // The two names pair by index with the codes that DC_BINS writes, so both lists must keep the
  // same order and length.
  LoadUiString(language.module, 4017, names, kBinNameChars);
  LoadUiString(language.module, 4018, names + kBinNameChars, kBinNameChars);
  return 2;
}

// Lists the table papers only; custom papers are left out of both the count and the names.
DWORD MediaReady(PVOID output) {
  if (!output) return kPaperTableRows;
  CallLanguageDll language;
  if (!language.module) return 0;
  TablePaperNames(language.module, static_cast<WCHAR*>(output));
  return kPaperTableRows;
}

}  // namespace

// No buffer size is passed in, so output must already be large enough for the count that the same
// query returns with a null output.
VX_EXTERN_C VX_EXPORT DWORD WINAPI DrvDeviceCapabilities(HANDLE printer, PWSTR deviceName, WORD query, PVOID output,
                                                         PDEVMODEW devmode) {
  NoteProcessDriver(printer);
  // The language DLL is loaded and read in the pages' activation context.
  ScopedPageActivation activation(true);
  auto dm = std::make_unique<DriverDevmode>();
  // Defaults go in first so that a call without a devmode still has fields to answer from; the
  // caller's devmode is applied over them.
  InitDefaultDevmode(dm.get(), deviceName);
  if (devmode) AcceptDevmode(dm.get(), devmode);
  const DEVMODEW& pub = dm->dmPublic;
  auto custom = std::make_unique<CustomPapers>();
  // Run only by the paper queries, so the others skip listing the saved sizes. It must come before
  // the list is built.
  auto readCustom = [&] { custom->count = ListCustomPapers(custom->entries); };

  switch (query) {
    case DC_FIELDS: return pub.dmFields;
    case DC_PAPERS: readCustom(); return Papers(*custom, output);
    case DC_PAPERSIZE: readCustom(); return PaperSizes(pub, *custom, output);
    case DC_MINEXTENT: return Extent(pub, 762, 1270);
    case DC_MAXEXTENT: return Extent(pub, 2159, 3556);
    case DC_BINS:
      if (auto* bins = static_cast<WORD*>(output)) {
        bins[0] = DMBIN_AUTO;
        bins[1] = DMBIN_MANUAL;
      }
      return 2;
    case DC_DUPLEX: return 1;
    case DC_SIZE: return pub.dmSize;
    case DC_EXTRA: return pub.dmDriverExtra;
    case DC_VERSION: return pub.dmSpecVersion;
    case DC_DRIVER: return pub.dmDriverVersion;
    case DC_BINNAMES: return BinNames(output);
    case DC_ENUMRESOLUTIONS:
      // Each resolution is an x, y pair, and the return value counts pairs, not LONGs: 600 x 600
      // and 1200 x 600 make 2.
      if (auto* r = static_cast<LONG*>(output)) {
        r[0] = 600;
        r[1] = 600;
        r[2] = 1200;
        r[3] = 600;
      }
      return 2;
    case DC_FILEDEPENDENCIES:
      if (output) *static_cast<WCHAR*>(output) = 0;
      return 0;
    // 6 is DCTT_DOWNLOAD (2) plus DCTT_SUBDEV (4).
    case DC_TRUETYPE: return (pub.dmFields & DM_TTOPTION) ? 6 : 0;
    case DC_PAPERNAMES:
      // The file check makes the settings file and its lists when missing.
      CheckSettingsFile();
      readCustom();
      return PaperNames(*custom, output);
    // The angle in degrees by which landscape is rotated from portrait.
    case DC_ORIENTATION: return 90;
    case DC_COPIES: return 999;
    case DC_BINADJUST: return 0;
    case DC_COLLATE: return 1;
    case DC_MEDIAREADY: return MediaReady(output);
    case DC_STAPLE: return 0;
    case DC_PRINTRATEPPM: return 0;
    // The answer depends on the calling process, not on the devmode.
    case DC_COLORDEVICE: return IsCallerProcess(u"MSPUB.EXE") ? 1 : 0;
    default: return kUnknownQuery;
  }
}
