// The installed printer used as an application uses it: its preferences
// opened through the spooler, which reaches the installed UI DLL, and a
// document printed with the devmode they return through the graphics DLL
// and command module the spooler names for the printer. Both roads use the
// printer they installed this way.
#pragma once

#include <commctrl.h>
#include <gtest/gtest.h>
#include <plat/gditest.h>
#include <plat/propsheet.h>
#include <prsht.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "devmode.h"
#include "flipdlg.h"
#include "job_stream.h"
#include "page_draw.h"
#include "print_harness.h"
#include "real_time.h"
#include "road_fixture.h"

namespace road {

// The package's driver name, which its printers carry and the prompt is told.
constexpr char16_t kModel[] = u"VX ZX5531B7 Series";

// Pages of the document sheet, in the order the sheet holds them.
constexpr int kBasicPage = 0, kLayoutPage = 2, kWatermarkPage = 3, kSheetPages = 4;

// The entry of a combo box whose item data is `data`, chosen as a user does.
inline bool ChooseComboData(HWND combo, LPARAM data) {
  const int count = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
  for (int i = 0; i < count; ++i)
    if (SendMessageW(combo, CB_GETITEMDATA, i, 0) == data) {
      bool ok = plat::uitest::ChooseComboItem(combo, i);
      plat::uitest::PumpUntilIdle();
      return ok;
    }
  return false;
}

// The list-box line whose text is `text`, -1 when none.
inline int ListLine(HWND list, const std::u16string& text) {
  const int count = static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    WCHAR line[256] = {};
    if (SendMessageW(list, LB_GETTEXTLEN, i, 0) < 255) SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(line));
    if (text == line) return i;
  }
  return -1;
}

// The folder the spooler keeps this machine's drivers in ("...\x64").
inline std::u16string DriverFolder() {
  WCHAR folder[MAX_PATH] = {};
  DWORD needed = 0;
  if (!GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(folder), sizeof folder, &needed))
    return {};
  return folder;
}

// One showing of the document sheet: the driver's Language setting, the
// code of the language DLL that then serves the pages, the tag of the PNG
// names, and whether the user makes the road's choices and presses OK
// (otherwise Cancel).
struct SheetShowing {
  const char16_t* language;
  const char16_t* code;
  const char* tag;
  bool choose;
};

// The preferences of `printer` as an application opens them: the driver's
// devmode size, then the sheet once per showing, every page painted to
// "<pngs>prefs_<tag>_<page>.png"; the devmode the choosing showing's OK
// returns in `out`.
inline void ChoosePreferences(const std::u16string& printer, const std::vector<SheetShowing>& showings,
                              const std::string& pngs, std::vector<BYTE>* out) {
  std::u16string name = printer;
  HANDLE handle = nullptr;
  ASSERT_TRUE(OpenPrinterW(name.data(), &handle, nullptr)) << plat::Utf8(printer);
  const LONG size = DocumentPropertiesW(nullptr, handle, name.data(), nullptr, nullptr, 0);
  ASSERT_EQ(size, static_cast<LONG>(sizeof(DriverDevmode)));
  out->assign(static_cast<size_t>(size), 0);
  const std::u16string folder = DriverFolder();
  ASSERT_FALSE(folder.empty());
  for (const SheetShowing& showing : showings) {
    SCOPED_TRACE(showing.tag);
    ASSERT_EQ(RegSetKeyValueW(HKEY_LOCAL_MACHINE, u"Software\\VX ZX5531B7 Series", u"Language", REG_SZ,
                              showing.language,
                              static_cast<DWORD>((std::char_traits<char16_t>::length(showing.language) + 1) * 2)),
              ERROR_SUCCESS);
    std::vector<std::u16string> titles;
    plat::uitest::OnModalIdle([&](HWND sheet) {
      for (int i = 0; i < kSheetPages; ++i) {
        EXPECT_TRUE(PropSheet_SetCurSel(sheet, nullptr, i)) << i;
        plat::uitest::PumpUntilIdle();
        HWND page = PropSheet_GetCurrentPageHwnd(sheet);
        EXPECT_NE(page, nullptr) << i;
        titles.push_back(WindowText(page));
        EXPECT_TRUE(plat::gdi::SaveWindowPng(sheet, pngs + "prefs_" + showing.tag + "_" + std::to_string(i) + ".png"));
      }
      EXPECT_EQ(plat::propsheet::InitialisedPageCount(sheet), kSheetPages);
      // The sheet's pages come from the installed DLL of the language chosen.
      EXPECT_TRUE(HeldAsModule(folder + u"\\3\\ZX5531B7" + showing.code + u".dll"));
      if (showing.choose) {
        // Manual two-sided on the Basic page, two pages per sheet on the
        // Layout page, the text watermark "Confidential" on the Watermark page.
        PropSheet_SetCurSel(sheet, nullptr, kBasicPage);
        plat::uitest::PumpUntilIdle();
        EXPECT_TRUE(plat::uitest::Click(GetDlgItem(PropSheet_GetCurrentPageHwnd(sheet), 1414)));
        plat::uitest::PumpUntilIdle();
        PropSheet_SetCurSel(sheet, nullptr, kLayoutPage);
        plat::uitest::PumpUntilIdle();
        EXPECT_TRUE(ChooseComboData(GetDlgItem(PropSheet_GetCurrentPageHwnd(sheet), 1044), 2));
        PropSheet_SetCurSel(sheet, nullptr, kWatermarkPage);
        plat::uitest::PumpUntilIdle();
        HWND marks = GetDlgItem(PropSheet_GetCurrentPageHwnd(sheet), 1145);
        const int line = ListLine(marks, u"Confidential");
        EXPECT_GE(line, 0);
        EXPECT_TRUE(plat::uitest::ChooseListItem(marks, line));
        plat::uitest::PumpUntilIdle();
        EXPECT_TRUE(plat::gdi::SaveWindowPng(sheet, pngs + "prefs_chosen.png"));
      }
      EXPECT_TRUE(plat::uitest::Click(GetDlgItem(sheet, showing.choose ? IDOK : IDCANCEL)));
    });
    const LONG result = DocumentPropertiesW(nullptr, handle, name.data(), reinterpret_cast<DEVMODEW*>(out->data()),
                                            nullptr, DM_IN_PROMPT | DM_OUT_BUFFER);
    EXPECT_EQ(result, showing.choose ? IDOK : IDCANCEL);
    EXPECT_EQ(plat::uitest::PendingModalScript(), 0u);
    ASSERT_EQ(titles.size(), static_cast<size_t>(kSheetPages));
    for (const std::u16string& title : titles) EXPECT_FALSE(title.empty());
  }
  ClosePrinter(handle);
}

// The devmode holds the road's choices: manual two-sided (the printer's own
// duplex off), two pages per sheet, a text watermark.
inline void ExpectChosenDevmode(const std::vector<BYTE>& chosen) {
  ASSERT_EQ(chosen.size(), sizeof(DriverDevmode));
  const auto* devmode = reinterpret_cast<const DriverDevmode*>(chosen.data());
  EXPECT_EQ(devmode->dmPrivate.Duplex, 5);
  EXPECT_EQ(devmode->dmPublic.dmDuplex, DMDUP_SIMPLEX);
  EXPECT_EQ(devmode->dmPrivate.MultipleUp, 2);
  EXPECT_EQ(devmode->dmPrivate.WatermarkData.Type, 1);
}

// Three pages, each with as many black bars as its number, printed on
// `printer` with `devmode` as an application's GDI prints them: through the
// graphics DLL and the UI DLL the spooler names for the printer. The job in
// the printer's queue is decoded ("<pngs>sheet_<n>.png"); the prompt the UI
// DLL's document events started shows and is closed. With `paintPrompt` the
// same start of the prompt is played here once more, to be painted
// ("<pngs>prompt.png").
inline void PrintThreePages(const std::u16string& printer, std::vector<BYTE> devmode, const std::string& pngs,
                            bool paintPrompt) {
  plat::test::WaitsInRealTime("the prompt the document's events start runs its animation timer while this process "
                              "renders and decodes the job, and a process at work holds the machine clock");
  vxharness::PrintHarness harness;
  ASSERT_TRUE(harness.UseInstalledPrinter(printer));
  vxprint::DrawCalls calls;
  calls.copyBits = harness.Fn<decltype(calls.copyBits)>(INDEX_DrvCopyBits);
  calls.bitBlt = harness.Fn<decltype(calls.bitBlt)>(INDEX_DrvBitBlt);
  calls.lineTo = harness.Fn<decltype(calls.lineTo)>(INDEX_DrvLineTo);
  calls.textOut = harness.Fn<decltype(calls.textOut)>(INDEX_DrvTextOut);
  auto* dm = reinterpret_cast<DEVMODEW*>(devmode.data());
  plat::JournalClear();
  ASSERT_TRUE(harness.OpenDocument(u"Road document", dm));
  ASSERT_TRUE(harness.EnablePdev(dm));
  ASSERT_TRUE(harness.EnableSurface());
  ASSERT_TRUE(harness.StartDoc());
  for (int number = 1; number <= 3; ++number) {
    vxprint::GrayImage image;
    image.width = 1800;
    image.height = 1800;
    image.pixels.assign(static_cast<size_t>(image.width) * image.height, 0xFF);
    for (int bar = 0; bar < number; ++bar)
      for (int y = 300 + bar * 450; y < 300 + bar * 450 + 250; ++y)
        memset(image.pixels.data() + static_cast<size_t>(y) * image.width + 300, 0, 1200);
    ASSERT_TRUE(harness.PrintPage([&](SURFOBJ* so, POINTL origin) {
      return vxprint::DrawPageImage(calls, so, image, origin);
    })) << number;
  }
  ASSERT_TRUE(harness.EndDoc());
  harness.DisableSurface();
  harness.DisablePdev();
  const DWORD job = harness.job;
  harness.CloseDocument();

  // The job is the printer's: in its queue, with its bytes.
  bool queued = false;
  for (const plat::SpoolJob& j : plat::SpoolJobs()) queued = queued || (j.id == job && j.printer == printer);
  EXPECT_TRUE(queued);
  const std::vector<uint8_t> bytes = harness.JobBytes();
  ASSERT_FALSE(bytes.empty());
  const std::string file = pngs + "job.prn";
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                               static_cast<std::streamsize>(bytes.size()));
  // vxdecode reads and checks it and writes its sheets.
  const std::string command =
      std::string(VX_VXDECODE) + " " + file + " --pages " + pngs + "job_pages > " + pngs + "job.txt 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0) << FileBytes(pngs + "job.txt");
  const vxdecode::JobReport report = vxdecode::ParseJobStream(bytes);
  EXPECT_TRUE(report.errors.empty()) << ::testing::PrintToString(report.errors);
  EXPECT_TRUE(report.complete);
  EXPECT_EQ(report.form, vxdecode::StreamForm::Pl);
  // Two pages a sheet: pages 1 and 2 on the first sheet, page 3 on the
  // second; printed by hand on both sides: the first side, the turn, the
  // second.
  ASSERT_EQ(report.pages.size(), 2u);
  EXPECT_EQ(report.duplexCommands, 1);
  std::vector<std::vector<uint8_t>> sheets;
  for (const vxdecode::CodedPage& page : report.pages) {
    std::vector<uint8_t> bitmap;
    std::string error;
    EXPECT_TRUE(vxdecode::DecodePage(page, report.form, bitmap, error)) << error;
    sheets.push_back(bitmap);
    EXPECT_TRUE(vxdecode::WritePng(pngs + "sheet_" + std::to_string(sheets.size()) + ".png", bitmap, page.bitsPerRow,
                                   page.rows, page.bitsPerPixel));
  }
  EXPECT_NE(sheets[0], sheets[1]);

  // The document's events started the installed prompt with the job's
  // driver name; it shows until the user closes it.
  const std::u16string prompt = DriverFolder() + u"\\3\\ZX5531B7Flipdlg.exe";
  const std::vector<std::string> startedPrompt = JournalWith("process", plat::Utf8(prompt) + "|");
  ASSERT_EQ(startedPrompt.size(), 1u);
  EXPECT_NE(startedPrompt[0].find(plat::Utf8(kModel)), std::string::npos) << startedPrompt[0];
  HWND shown = nullptr;
  ASSERT_TRUE(plat::uitest::PumpUntil(
      [&] {
        EnumWindows(&FindRunningPrompt, reinterpret_cast<LPARAM>(&shown));
        return shown != nullptr;
      },
      600000));
  DWORD promptPid = 0;
  GetWindowThreadProcessId(shown, &promptPid);
  HANDLE promptProcess = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, promptPid);
  ASSERT_NE(promptProcess, nullptr);
  ASSERT_TRUE(PostMessageW(shown, WM_CLOSE_FLIP_PROMPT, 0, 0));
  EXPECT_TRUE(plat::uitest::PumpUntil([&] { return WaitForSingleObject(promptProcess, 0) == WAIT_OBJECT_0; }, 600000));
  CloseHandle(promptProcess);
  if (!paintPrompt) return;

  // The same start of the prompt, played here to be painted: its texts come
  // from the installed English language DLL beside it.
  const size_t bar = startedPrompt[0].find('|');
  const std::u16string line =
      plat::Utf16(startedPrompt[0].substr(bar + 1, startedPrompt[0].find('|', bar + 1) - bar - 1));
  plat::SetProgramImagePath(prompt);
  plat::SetProgramCommandLine(line);
  HMODULE resources = LoadLibraryExW((prompt + u".vxres").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(resources, nullptr);
  AfxSetResourceHandle(resources);
  std::u16string title;
  plat::uitest::OnModalIdle([&](HWND dialog) {
    plat::uitest::PumpUntilIdle();
    title = WindowText(GetDlgItem(dialog, IDC_TITLE));
    EXPECT_TRUE(plat::gdi::SaveWindowPng(dialog, pngs + "prompt.png"));
    EXPECT_TRUE(plat::uitest::Click(GetDlgItem(dialog, IDC_OK_BUTTON)));
  });
  std::u16string arguments = line.substr(line.find(u'"', 1) + 1);
  while (!arguments.empty() && arguments[0] == u' ') arguments.erase(0, 1);
  {
    CFlipdlgApp app;
    AfxWinMain(nullptr, nullptr, arguments.data(), SW_SHOWNORMAL);
  }
  EXPECT_EQ(plat::uitest::PendingModalScript(), 0u);
  AfxSetResourceHandle(nullptr);
  FreeLibrary(resources);
  EXPECT_FALSE(title.empty());
}

}  // namespace road
