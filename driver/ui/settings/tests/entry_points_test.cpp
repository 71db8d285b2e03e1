// The entry points of the UI DLL as the spooler and applications call them.
#include <gtest/gtest.h>
#include <winddiui.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "devmode_std.h"
#include "entry_points.h"
#include "paper_table.h"
#include "printer_data.h"
#include "propsheets.h"
#include "settings_store.h"
#include "ui_entry_fixture.h"
#include "uicontext.h"

VX_EXTERN_C HRESULT WINAPI MxdcGetPDEVAdjustment(HANDLE, DWORD, PDEVMODEW, PVOID, PrintPropertiesCollection*);

namespace {

using uitestfix::kDriver;
using uitestfix::kPrinter;

class EntryPoints : public uitestfix::DriverMachine {
 protected:
  // The sizes are dots at 600 to the inch: a width of 1800 is 3 inches, or 762 tenths of a
  // millimetre. The name is both the key of the stored entry and a field inside it, cut to fit its
  // array. ASSERT_EQ leaves only this helper when a save fails, so the calling test goes on and
  // then fails at its paper counts.
  void SaveCustom(const WCHAR* name, SHORT width, SHORT length, INT32 code) {
    CustomPaperEntry e{};
    e.Width = width;
    e.Length = length;
    lstrcpynW(e.Name, name, ARRAYSIZE(e.Name));
    e.PaperCode = code;
    e.Unit = 1;
    ASSERT_EQ(CustomPaperStore().Save(name, &e, sizeof(e)), 1);
  }
  // A null `out` asks only for the count or the plain value. The entry point is never told how
  // large `out` is, so a caller must size it from the count beforehand. A refusal arrives as
  // (DWORD)-1.
  DWORD Caps(WORD query, void* out = nullptr, DEVMODEW* dm = nullptr) {
    return DrvDeviceCapabilities(printer_, const_cast<LPWSTR>(kDriver), query, out, dm);
  }
};

TEST_F(EntryPoints, DeviceCapabilitiesForEveryQuery) {
  ASSERT_EQ(CheckSettingsFile(), 1);
  SaveCustom(u"Card", 2362, 3496, 288);
  SaveCustom(u"Wide", 1800, 3000, 289);
  // The 30 papers are the 28 of the table followed by the two custom ones saved above, while
  // DC_MEDIAREADY counts 28. The least extent comes from Wide: 1800 and 3000 dots at 600 to the
  // inch give 762 and 1270 tenths of a millimetre. DC_SIZE and DC_EXTRA add up to 220 + 4848 =
  // 5068, the devmode length that the other tests rely on.
  struct Case {
    WORD query;
    DWORD result;
  } cases[] = {
      {DC_FIELDS, 0xBF1F}, {DC_PAPERS, 30},      {DC_PAPERSIZE, 30},        {DC_MINEXTENT, MAKELONG(762, 1270)},
      {DC_MAXEXTENT, MAKELONG(2159, 3556)},       {DC_BINS, 2},              {DC_DUPLEX, 1},
      {DC_SIZE, 220},      {DC_EXTRA, 4848},     {DC_VERSION, 0x401},       {DC_DRIVER, 0x600},
      {DC_BINNAMES, 2},    {DC_ENUMRESOLUTIONS, 2}, {DC_FILEDEPENDENCIES, 0}, {DC_TRUETYPE, 0},
      {DC_PAPERNAMES, 30}, {DC_ORIENTATION, 90}, {DC_COPIES, 999},          {DC_BINADJUST, 0},
      {DC_COLLATE, 1},     {DC_MEDIAREADY, 28},  {DC_STAPLE, 0},            {DC_PRINTRATEPPM, 0},
      {DC_COLORDEVICE, 0}, {DC_MANUFACTURER, (DWORD)-1}, {DC_NUP, (DWORD)-1}, {999, (DWORD)-1},
  };
  for (const Case& c : cases) EXPECT_EQ(Caps(c.query), c.result) << "query " << c.query;

  // Custom papers follow the table in the order in which they were saved, so they take the indexes
  // 28 and 29 here and in the sizes and names below.
  std::vector<WORD> papers(30);
  Caps(DC_PAPERS, papers.data());
  EXPECT_EQ(papers[0], 1);
  EXPECT_EQ(papers[1], 9);
  EXPECT_EQ(papers[28], 288);
  EXPECT_EQ(papers[29], 289);

  // Table papers stay upright in landscape; custom sizes turn.
  DEVMODEW landscape;
  // The devmode stands alone on the stack with no private bytes behind it, so its extra size has
  // to be zero before the driver reads it.
  InitStandardDevmode(&landscape, u"App");
  landscape.dmDriverExtra = 0;
  landscape.dmOrientation = DMORIENT_LANDSCAPE;
  std::vector<POINT> sizes(30);
  Caps(DC_PAPERSIZE, sizes.data(), &landscape);
  EXPECT_EQ(sizes[1].x, 2100);
  EXPECT_EQ(sizes[1].y, 2970);
  EXPECT_EQ(sizes[29].x, 1270);
  EXPECT_EQ(sizes[29].y, 762);
  // The extents follow the same turn as the custom sizes: Wide is the smallest paper, and its 762
  // by 1270 becomes 1270 by 762.
  EXPECT_EQ(Caps(DC_MINEXTENT, nullptr, &landscape), (DWORD)MAKELONG(1270, 762));

  // Each name has a fixed slot of 64 characters, so the name of paper i starts at i * 64. A name
  // that cannot be found still fills its slot with a placeholder, as index 2 shows, which keeps
  // names and paper codes in step. The millimetres of custom papers are rounded: 2362 dots are
  // 99.99 mm and read 100, 1800 dots are 76.2 mm and read 76.
  std::vector<WCHAR> names(30 * 64);
  ASSERT_EQ(Caps(DC_PAPERNAMES, names.data()), 30u);
  EXPECT_EQ(std::u16string(&names[0]), u"Letter");
  EXPECT_EQ(std::u16string(&names[2 * 64]), u"id:110 missing!");
  EXPECT_EQ(std::u16string(&names[28 * 64]), u"Card (100 x 148mm)");
  EXPECT_EQ(std::u16string(&names[29 * 64]), u"Wide (76 x 127mm)");

  // Bin names are cut to 23 characters.
  WCHAR bins[2][24];
  ASSERT_EQ(Caps(DC_BINNAMES, bins), 2u);
  EXPECT_EQ(std::u16string(bins[0]), u"Automatically Select Tr");
  EXPECT_EQ(std::u16string(bins[1]), u"Manual");
  // The count of 2 means two pairs of horizontal and vertical resolution, so the buffer needs four
  // LONGs.
  LONG resolutions[4] = {};
  Caps(DC_ENUMRESOLUTIONS, resolutions);
  EXPECT_EQ(std::vector<LONG>(resolutions, resolutions + 4), (std::vector<LONG>{600, 600, 1200, 600}));

  // Names need the language DLL: without it there are none.
  uitestfix::RemoveDriverFile("ZX5531B7enus.dll");
  EXPECT_EQ(Caps(DC_BINNAMES, bins), 0u);
  EXPECT_EQ(Caps(DC_PAPERNAMES, names.data()), 0u);
  EXPECT_EQ(Caps(DC_MEDIAREADY, names.data()), 0u);
  // The count does not depend on the language DLL. A caller can therefore be told 2 and still get
  // 0 once it passes a buffer.
  EXPECT_EQ(Caps(DC_BINNAMES), 2u);

  // A colour device only for one publishing program, whatever its case.
  plat::SetProgramImagePath(u"C:\\Program Files\\Office\\mspub.exe");
  // The same query gave 0 in the table above, under the test program's own path. The path is
  // changed last so that the earlier queries do not see it.
  EXPECT_EQ(Caps(DC_COLORDEVICE), 1u);
}

TEST_F(EntryPoints, ConvertDevMode) {
  auto in = std::make_unique<DriverDevmode>();
  InitDefaultDevmode(in.get(), u"App");
  // Seven copies mark the input, so that finding 7 in an output shows that the field was carried
  // over.
  in->dmPublic.dmCopies = 7;
  LONG bytes = 0;
  EXPECT_FALSE(DrvConvertDevMode(const_cast<LPWSTR>(kPrinter), &in->dmPublic, nullptr, nullptr, CDM_CONVERT));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);

  // Mode 1 into a devmode of our layout.
  auto out = std::make_unique<DriverDevmode>();
  // The target has to be a valid devmode before the call, because its header tells the conversion
  // which layout is wanted.
  InitDefaultDevmode(out.get(), u"Out");
  bytes = 5068;
  EXPECT_TRUE(DrvConvertDevMode(const_cast<LPWSTR>(kPrinter), &in->dmPublic, &out->dmPublic, &bytes, CDM_CONVERT));
  EXPECT_EQ(bytes, 5068);
  EXPECT_EQ(out->dmPublic.dmCopies, 7);
  // One byte less than 220 + 4848. This mode answers with ERROR_INVALID_PARAMETER, whereas modes 2
  // and 4 below report ERROR_INSUFFICIENT_BUFFER and the size needed.
  bytes = 5067;
  EXPECT_FALSE(DrvConvertDevMode(const_cast<LPWSTR>(kPrinter), &in->dmPublic, &out->dmPublic, &bytes, CDM_CONVERT));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
  // A buffer smaller than the header that would say its size: refused, and
  // not read past its end (the buffer is exactly that small).
  for (LONG small : {1, 68, 71}) {
    // dmSize lies at byte 68 and dmDriverExtra at byte 70, so 72 bytes are the least that hold
    // both. A length of 68 ends just before the first, and 71 cuts the second in half.
    std::vector<BYTE> tiny(static_cast<size_t>(small), 0);
    bytes = small;
    EXPECT_FALSE(DrvConvertDevMode(const_cast<LPWSTR>(kPrinter), &in->dmPublic,
                                   reinterpret_cast<DEVMODEW*>(tiny.data()), &bytes, CDM_CONVERT));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER) << small;
  }

  // Mode 2: the 3.51 form, its private bytes zero.
  std::vector<BYTE> old(304, 0xAA);
  // The form takes 192 public and 112 private bytes, 304 in all. The refused call puts that number
  // into `bytes`, and the next call passes it on unchanged as the buffer size. No printer name is
  // needed in this mode.
  bytes = 303;
  EXPECT_FALSE(DrvConvertDevMode(nullptr, &in->dmPublic, reinterpret_cast<DEVMODEW*>(old.data()), &bytes, CDM_CONVERT351));
  EXPECT_EQ(bytes, 304);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
  EXPECT_TRUE(DrvConvertDevMode(nullptr, &in->dmPublic, reinterpret_cast<DEVMODEW*>(old.data()), &bytes, CDM_CONVERT351));
  auto* o = reinterpret_cast<DEVMODEW*>(old.data());
  EXPECT_EQ(o->dmSize, 192);
  EXPECT_EQ(o->dmSpecVersion, 0x320);
  EXPECT_EQ(o->dmDriverVersion, 0x350);
  EXPECT_EQ(o->dmDriverExtra, 112);
  EXPECT_EQ(o->dmCopies, 7);
  // The buffer was filled with 0xAA, so zeros here must have been written by the conversion.
  EXPECT_EQ(std::vector<BYTE>(old.begin() + 192, old.end()), std::vector<BYTE>(112, 0));

  // Mode 4: the driver's defaults with its name.
  std::vector<BYTE> def(5068, 0xAA);
  bytes = 5067;
  EXPECT_FALSE(DrvConvertDevMode(const_cast<LPWSTR>(kPrinter), nullptr, reinterpret_cast<DEVMODEW*>(def.data()),
                                 &bytes, CDM_DRIVER_DEFAULT));
  EXPECT_EQ(bytes, 5068);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
  bytes = 6000;
  ASSERT_TRUE(DrvConvertDevMode(const_cast<LPWSTR>(kPrinter), nullptr, reinterpret_cast<DEVMODEW*>(def.data()), &bytes,
                                CDM_DRIVER_DEFAULT));
  EXPECT_EQ(bytes, 5068);
  auto* d = reinterpret_cast<DriverDevmode*>(def.data());
  EXPECT_EQ(std::u16string(d->dmPublic.dmDeviceName), kDriver);
  EXPECT_EQ(memcmp(&d->dmPrivate.signature, "PRIV", 4), 0);
  // The buffer and its size of 5068 would do, so the unknown printer is the only ground for
  // refusal.
  EXPECT_FALSE(DrvConvertDevMode(const_cast<LPWSTR>(u"No Such Printer"), nullptr,
                                 reinterpret_cast<DEVMODEW*>(def.data()), &bytes, CDM_DRIVER_DEFAULT));
  // The modes are single values, not flags to combine: 3 would be modes 1 and 2 together and is
  // refused like 0 and 8.
  for (DWORD mode : {0u, 3u, 8u}) {
    bytes = 6000;
    EXPECT_FALSE(DrvConvertDevMode(const_cast<LPWSTR>(kPrinter), &in->dmPublic, &out->dmPublic, &bytes, mode)) << mode;
  }
}

TEST_F(EntryPoints, QueryPrintRefusesWithString207) {
  DEVQUERYPRINT_INFO q{};
  q.cbSize = sizeof(q);
  q.Level = 1;
  EXPECT_TRUE(DevQueryPrintEx(&q));  // no devmode
  EXPECT_FALSE(DevQueryPrintEx(nullptr));
  q.Level = 0;
  EXPECT_FALSE(DevQueryPrintEx(&q));
  q.Level = 1;
  auto dm = std::make_unique<DriverDevmode>();
  InitDefaultDevmode(dm.get(), u"App");
  q.pDevMode = &dm->dmPublic;
  EXPECT_TRUE(DevQueryPrintEx(&q));
  dm->dmPublic.dmSize = 100;  // a devmode the driver refuses
  // Room for seven characters and the terminator, so the text is cut to "Refused". cchNeeded still
  // gives the full length, from which a caller can size a second attempt.
  WCHAR error[8] = {};
  q.pszErrorStr = error;
  q.cchErrorStr = ARRAYSIZE(error);
  EXPECT_FALSE(DevQueryPrintEx(&q));
  EXPECT_EQ(q.cchNeeded, 12u);  // "Refused: %s" and its terminator
  EXPECT_EQ(std::u16string(error), u"Refused");
  WCHAR whole[64] = {};
  q.pszErrorStr = whole;
  q.cchErrorStr = ARRAYSIZE(whole);
  EXPECT_FALSE(DevQueryPrintEx(&q));
  EXPECT_EQ(std::u16string(whole), u"Refused: %s");
}

TEST_F(EntryPoints, UpgradePrinterWritesThePrinterDataRecord) {
  // The same valid record is refused at level 2 and accepted at level 1 below, so the level alone
  // decides the first call.
  DRIVER_UPGRADE_INFO_1 info{const_cast<LPWSTR>(kPrinter), nullptr};
  EXPECT_FALSE(DrvUpgradePrinter(2, reinterpret_cast<LPBYTE>(&info)));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(DrvUpgradePrinter(1, nullptr));
  DRIVER_UPGRADE_INFO_1 missing{const_cast<LPWSTR>(u"Gone"), nullptr};
  EXPECT_FALSE(DrvUpgradePrinter(1, reinterpret_cast<LPBYTE>(&missing)));
  ASSERT_TRUE(DrvUpgradePrinter(1, reinterpret_cast<LPBYTE>(&info)));
  DWORD length = 0;
  // The blob belongs to the caller and is released with LocalFree. It is read back through the
  // printer handle to show that the upgrade stored it with the printer.
  BYTE* record = ReadPrinterBlob(printer_, &length, kPrinterDataBlob);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(length, 8u);
  EXPECT_EQ(reinterpret_cast<PrinterDataRecord*>(record)->version, 0x600);
  LocalFree(record);
}

TEST_F(EntryPoints, ImageableAreaAndOtherAdjustments) {
  auto dm = std::make_unique<DriverDevmode>();
  InitDefaultDevmode(dm.get(), u"App");
  dm->dmPublic.dmPaperSize = DMPAPER_LETTER;
  LONG area[4] = {};
  PrintNamedProperty props[3] = {};
  props[0].propertyName = const_cast<WCHAR*>(u"MxdcImageableArea");
  props[0].propertyValue.ePropertyType = kPropertyTypeBuffer;
  // The area is four LONGs, 16 bytes, in thousandths of a millimetre: left, top, right and bottom.
  // Letter is 215900 by 279400, and a margin of 4000 on each side leaves 211900 and 275400 as the
  // right and bottom edges.
  props[0].propertyValue.value.propertyBlob = {16, area};
  props[1].propertyName = const_cast<WCHAR*>(u"MxdcImageCompressionType");
  props[1].propertyValue.ePropertyType = kPropertyTypeInt32;
  props[1].propertyValue.value.propertyInt32 = 5;
  props[2].propertyName = const_cast<WCHAR*>(u"MxdcDotsPerInch");
  props[2].propertyValue.ePropertyType = kPropertyTypeInt32;
  props[2].propertyValue.value.propertyInt32 = 300;
  PrintPropertiesCollection all{3, props};
  PrintPropertiesCollection empty{0, props};
  // S_OK means that at least one property was answered. With none to look at the result is
  // E_NOTIMPL.
  EXPECT_EQ(MxdcGetPDEVAdjustment(printer_, 5068, &dm->dmPublic, nullptr, &empty), E_NOTIMPL);

  ASSERT_EQ(MxdcGetPDEVAdjustment(printer_, 5068, &dm->dmPublic, nullptr, &all), S_OK);
  EXPECT_EQ(std::vector<LONG>(area, area + 4), (std::vector<LONG>{4000, 4000, 211900, 275400}));
  EXPECT_EQ(props[1].propertyValue.value.propertyInt32, 0);
  EXPECT_EQ(props[2].propertyValue.value.propertyInt32, 300);  // a print quality of 600 leaves it
  // A negative print quality names a grade instead of a number of dots, and this one is answered
  // with 600.
  dm->dmPublic.dmPrintQuality = -3;
  MxdcGetPDEVAdjustment(printer_, 5068, &dm->dmPublic, nullptr, &all);
  EXPECT_EQ(props[2].propertyValue.value.propertyInt32, 600);

  // A property of the wrong type stops the examination there.
  props[1].propertyValue.value.propertyInt32 = 5;
  // Properties are examined in order, so the 5 just put back into the second one stays if the
  // first ends the work.
  props[0].propertyValue.ePropertyType = kPropertyTypeInt32;
  EXPECT_EQ(MxdcGetPDEVAdjustment(printer_, 5068, &dm->dmPublic, nullptr, &all), E_NOTIMPL);
  EXPECT_EQ(props[1].propertyValue.value.propertyInt32, 5);
  props[0].propertyValue.ePropertyType = kPropertyTypeBuffer;
  // Twelve bytes hold only three of the four LONGs, so the area cannot be delivered.
  props[0].propertyValue.value.propertyBlob.cbBuf = 12;
  EXPECT_EQ(MxdcGetPDEVAdjustment(printer_, 5068, &dm->dmPublic, nullptr, &all), E_NOTIMPL);
  // Only the dots per inch asked, with a print quality that answers nothing.
  dm->dmPublic.dmPrintQuality = 600;
  PrintPropertiesCollection dpi{1, &props[2]};
  EXPECT_EQ(MxdcGetPDEVAdjustment(printer_, 5068, &dm->dmPublic, nullptr, &dpi), E_NOTIMPL);
  // A4 from the table.
  props[0].propertyValue.value.propertyBlob.cbBuf = 16;
  dm->dmPublic.dmPaperSize = DMPAPER_A4;
  PrintPropertiesCollection imageable{1, props};
  ASSERT_EQ(MxdcGetPDEVAdjustment(printer_, 5068, &dm->dmPublic, nullptr, &imageable), S_OK);
  EXPECT_EQ(area[2], 210000 - 4000);
  EXPECT_EQ(area[3], 297000 - 4000);
}

TEST_F(EntryPoints, FillOutputDevmodeWithoutASheet) {
  EXPECT_EQ(DrvDocumentPropertySheets(nullptr, 0), 0);
  auto input = std::make_unique<DriverDevmode>();
  InitDefaultDevmode(input.get(), u"App");
  input->dmPublic.dmCopies = 4;
  // The buffer is longer than the 5068 bytes of a devmode and filled with 0xAA, so that both an
  // unwanted write and one past the end can be seen.
  std::vector<BYTE> output(6000, 0xAA);
  DOCUMENTPROPERTYHEADER h{};
  h.cbSize = sizeof(h);
  h.hPrinter = printer_;
  h.pszPrinterName = const_cast<LPWSTR>(kPrinter);
  h.pdmIn = &input->dmPublic;
  h.pdmOut = reinterpret_cast<DEVMODEW*>(output.data());
  h.cbOut = 6000;
  h.fMode = 0;
  EXPECT_EQ(DrvDocumentPropertySheets(nullptr, reinterpret_cast<LPARAM>(&h)), 5068);
  EXPECT_EQ(h.cbOut, 5068u);
  EXPECT_EQ(output[0], 0xAA);  // a size query touches no devmode

  h.fMode = DM_COPY;
  // The size query replaced cbOut with 5068, so the buffer's real size has to be set again before
  // the next call.
  h.cbOut = 6000;
  EXPECT_EQ(DrvDocumentPropertySheets(nullptr, reinterpret_cast<LPARAM>(&h)), 1);
  EXPECT_EQ(reinterpret_cast<DEVMODEW*>(output.data())->dmCopies, 4);
  EXPECT_EQ(output[5068], 0xAA);

  // The caller's size as given bounds the copy, though cbOut reads 5068 after.
  std::vector<BYTE> small(300, 0xAA);
  // The result is 1 although nothing was copied. Only cbOut, 5068 against the 300 passed in, tells
  // the caller that the buffer was too small.
  h.pdmOut = reinterpret_cast<DEVMODEW*>(small.data());
  h.cbOut = 300;
  EXPECT_EQ(DrvDocumentPropertySheets(nullptr, reinterpret_cast<LPARAM>(&h)), 1);
  EXPECT_EQ(h.cbOut, 5068u);
  EXPECT_EQ(small[0], 0xAA);

  // cbOut is 5068 from the call before and the large buffer is back, which leaves the missing
  // printer handle as the one reason for -1.
  h.hPrinter = nullptr;
  h.pdmOut = reinterpret_cast<DEVMODEW*>(output.data());
  EXPECT_EQ(DrvDocumentPropertySheets(nullptr, reinterpret_cast<LPARAM>(&h)), -1);
}

}  // namespace
