// The two roads of the system, whole, on the installation disc alone: the
// splash at the disc's root starts the installer, which installs the USB
// printer plugged in; the printer is used and printed on through what was
// installed; the uninstaller removes it again. What the machine holds
// afterwards is what it held before, but for the leftovers no removal step
// takes.
#include <gtest/gtest.h>
#include <commctrl.h>
#include <plat/gditest.h>
#include <plat/propsheet.h>
#include <prsht.h>
#include <setupapi.h>

#include <algorithm>
#include <map>
#include <regex>
#include <cstdlib>
#include <cstring>
#include <set>

#include "agreement.h"
#include "devmode.h"
#include "flipdlg.h"
#include "install_complete.h"
#include "install_one_key.h"
#include "job_stream.h"
#include "main_manage.h"
#include "page_draw.h"
#include "print_harness.h"
#include "road_fixture.h"
#include "shortcuts.h"
#include "uninst_complete.h"
#include "uninst_list.h"
#include "uninst_main_manage.h"

namespace {

using namespace road;

constexpr char16_t kModel[] = u"VX ZX5531B7 Series";

// The files the INF brings into the driver store and the driver's folder:
// its [SourceDisksFiles] names, read from the disc's INF as it is.
std::vector<std::string> InfSourceFiles() {
  std::vector<std::string> files;
  std::ifstream in(OnDrive('d', "Driver/ZX5531B7.inf"));
  bool inSection = false;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line[0] == '[') {
      inSection = line == "[SourceDisksFiles]";
      continue;
    }
    size_t eq = line.find('=');
    if (inSection && eq != std::string::npos) files.push_back(line.substr(0, eq));
  }
  return files;
}

// The one folder of the driver store that holds the package's INF.
fs::path StoreFolder() {
  fs::path repository = OnDrive('c', "Windows/System32/DriverStore/FileRepository");
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(repository, ec))
    if (entry.path().filename().string().rfind("zx5531b7.inf_", 0) == 0) return entry.path();
  return {};
}

// Lines of a removal's diff that no removal step takes: the system's own
// folders and spooler keys that the first driver made (a machine made from
// nothing lacks them), the install folder's emptied parent, the printer's
// device node flagged for reinstall with the USB port it comes back on when
// the devices are enumerated again, the 32-bit view's copy of the product
// key and the user's update-tool key. The package's own device node is
// named: a change to another is no leftover.
const std::vector<std::regex>& AllowedLeftovers() {
  static const std::vector<std::regex> patterns = [] {
    std::vector<std::regex> out;
    for (const char* p : {
             R"(\+ file C:\\Windows\\(inf|System32\\DriverStore(\\FileRepository)?|System32\\spool(\\drivers(\\x64(\\3)?)?)?) attributes=0010 folder)",
             R"(\+ reg HKLM(32)?\\SYSTEM\\ControlSet001\\Control\\Print\\(Environments\\Windows x64\\Drivers(\\Version-3)?|Printers))",
             R"(\+ file C:\\Program Files\\VX attributes=0010 folder)",
             R"([+-] device USBPRINT\\VXZX5531B7-series016D\\7&1&0&USB001 .*)",
             R"([+-] reg HKLM(32)?\\SYSTEM\\ControlSet001\\Enum\\USBPRINT\\VXZX5531B7-series016D\\7&1&0&USB001 \[(ConfigFlags|Driver)\] .*)",
             R"(\+ port USB\d+ monitor=USB Monitor .*)",
             R"([+-] reg HKLM(32)?\\SYSTEM\\ControlSet001\\Control\\DeviceClasses\\\{28D78FAD-5A12-11D1-AE5B-0000F803A8C2\}\\##\?#usbprint#vxzx5531b7-series016d#[^ ]*\\Device Parameters \[Port Number\] .*)",
             R"(\+ reg HKLM(32)?\\SOFTWARE\\Wow6432Node\\VX ZX5531B7 Series( .*)?)",
             R"(\+ reg HKCU\\Software\\Noviqo)",
         })
      out.emplace_back(p);
    return out;
  }();
  return patterns;
}

// Pages of the document sheet, in the order the sheet holds them.
constexpr int kBasicPage = 0, kLayoutPage = 2, kWatermarkPage = 3, kSheetPages = 5;

// The entry of a combo box whose item data is `data`, chosen as a user does.
bool ChooseComboData(HWND combo, LPARAM data) {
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
int ListLine(HWND list, const std::u16string& text) {
  const int count = static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    WCHAR line[256] = {};
    if (SendMessageW(list, LB_GETTEXTLEN, i, 0) < 255) SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(line));
    if (text == line) return i;
  }
  return -1;
}

// Whether a module of a process has the file loaded: it is then refused to
// writers.
bool HeldAsModule(const std::u16string& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    CloseHandle(file);
    return false;
  }
  return GetLastError() == ERROR_SHARING_VIOLATION;
}

std::u16string WindowText(HWND hwnd) {
  WCHAR text[512] = {};
  GetWindowTextW(hwnd, text, 512);
  return text;
}

class UsbRoad : public RoadTest {
 protected:
  // The preferences as an application opens them: the driver's devmode size,
  // then the sheet with the user's choices in `out`. Every page of the sheet
  // is painted in each of the driver's languages first.
  void ChoosePreferences(const std::string& pngs, std::vector<BYTE>* out) {
    HANDLE printer = nullptr;
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(kModel), &printer, nullptr));
    std::u16string name = kModel;
    const LONG size = DocumentPropertiesW(nullptr, printer, name.data(), nullptr, nullptr, 0);
    ASSERT_EQ(size, static_cast<LONG>(sizeof(DriverDevmode)));
    out->assign(static_cast<size_t>(size), 0);
    const struct {
      const char16_t* language;
      const char* tag;
      bool choose;
    } runs[] = {{u"German", "de", false}, {u"Arabic", "ar", false}, {u"English", "en", true}};
    for (const auto& run : runs) {
      SCOPED_TRACE(run.tag);
      ASSERT_EQ(RegSetKeyValueW(HKEY_LOCAL_MACHINE, u"Software\\VX ZX5531B7 Series", u"Language", REG_SZ, run.language,
                                static_cast<DWORD>((std::char_traits<char16_t>::length(run.language) + 1) * 2)),
                ERROR_SUCCESS);
      std::vector<std::u16string> titles;
      plat::uitest::OnModalIdle([&](HWND sheet) {
        for (int i = 0; i < kSheetPages; ++i) {
          EXPECT_TRUE(PropSheet_SetCurSel(sheet, nullptr, i)) << i;
          plat::uitest::PumpUntilIdle();
          HWND page = PropSheet_GetCurrentPageHwnd(sheet);
          EXPECT_NE(page, nullptr) << i;
          titles.push_back(WindowText(page));
          EXPECT_TRUE(plat::gdi::SaveWindowPng(sheet, pngs + "road_prefs_" + run.tag + "_" + std::to_string(i) + ".png"));
        }
        EXPECT_EQ(plat::propsheet::InitialisedPageCount(sheet), kSheetPages);
        if (run.choose) {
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
          EXPECT_TRUE(plat::gdi::SaveWindowPng(sheet, pngs + "road_prefs_chosen.png"));
        }
        EXPECT_TRUE(plat::uitest::Click(GetDlgItem(sheet, run.choose ? IDOK : IDCANCEL)));
      });
      const LONG result = DocumentPropertiesW(nullptr, printer, name.data(), reinterpret_cast<DEVMODEW*>(out->data()),
                                              nullptr, DM_IN_PROMPT | DM_OUT_BUFFER);
      EXPECT_EQ(result, run.choose ? IDOK : IDCANCEL);
      EXPECT_EQ(plat::uitest::PendingModalScript(), 0u);
      // Every page has its title from the language's DLL: none is empty.
      ASSERT_EQ(titles.size(), static_cast<size_t>(kSheetPages));
      for (const std::u16string& title : titles) EXPECT_FALSE(title.empty());
    }
    ClosePrinter(printer);
  }

  // Three pages, each with as many black bars as its number, printed with
  // `devmode` as an application's GDI prints them: through the graphics DLL
  // and the UI DLL the spooler names for the printer. The job in the
  // printer's queue is decoded; the prompt the UI DLL started is shown.
  void PrintThreePages(std::vector<BYTE> devmode, const std::string& pngs) {
    vxharness::PrintHarness harness;
    ASSERT_TRUE(harness.UseInstalledPrinter(kModel));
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
    for (const plat::SpoolJob& j : plat::SpoolJobs()) queued = queued || (j.id == job && j.printer == kModel);
    EXPECT_TRUE(queued);
    const std::vector<uint8_t> bytes = harness.JobBytes();
    ASSERT_FALSE(bytes.empty());
    const std::string file = plat::MachineRoot() + "/road_job.prn";
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
    // vxdecode reads and checks it and writes its sheets.
    const std::string pages = plat::MachineRoot() + "/road_job_pages";
    const std::string command = std::string(VX_VXDECODE) + " " + file + " --pages " + pages + " > " +
                                plat::MachineRoot() + "/road_job.txt 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << FileBytes(plat::MachineRoot() + "/road_job.txt");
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
      EXPECT_TRUE(vxdecode::WritePng(pngs + "road_sheet_" + std::to_string(sheets.size()) + ".png", bitmap,
                                     page.bitsPerRow, page.rows, page.bitsPerPixel));
    }
    EXPECT_NE(sheets[0], sheets[1]);

    // The document's events started the installed prompt with the job's
    // driver name; it shows until the user closes it.
    WCHAR folder[MAX_PATH] = {};
    DWORD needed = 0;
    ASSERT_TRUE(GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(folder), sizeof folder, &needed));
    const std::u16string prompt = std::u16string(folder) + u"\\3\\ZX5531B7Flipdlg.exe";
    const std::vector<std::string> startedPrompt = JournalWith("process", plat::Utf8(prompt) + "|");
    ASSERT_EQ(startedPrompt.size(), 1u);
    EXPECT_NE(startedPrompt[0].find("VX ZX5531B7 Series"), std::string::npos) << startedPrompt[0];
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
      EXPECT_TRUE(plat::gdi::SaveWindowPng(dialog, pngs + "road_prompt.png"));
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
};

TEST_F(UsbRoad, TheDiscInstallsTheUsbPrinterWhoseDriverPrintsAndTheUninstallerRemovesIt) {
  plat::SetVirtualClock(true);
  plat::SetExitProcessHook(plat::ThrowProcessExit);
  plat::SetPrinterScript(u"P1", {});
  for (const plat::DeviceNodeSpec& node : PrinterOnUsb001(u"P1")) ASSERT_TRUE(plat::PlugDevice(node));
  // The disc in D: is no part of the machine compared.
  const std::vector<std::string> skip = {"D:\\"};
  const plat::testing::MachineSnapshot before = plat::testing::TakeSnapshot(skip);
  plat::JournalClear();

  // 1. The splash at the disc's root starts the 64-bit installer; it shows
  // its frame from the disc's configuration and modules, and a user who
  // closes it is asked first.
  EXPECT_EQ(RunMachineProgram(u"\"D:\\autorun.exe\""), 0u);
  const std::vector<std::string> started = JournalWith("process", "D:\\SETUP\\Setup64.exe|");
  ASSERT_EQ(started.size(), 1u) << ::testing::PrintToString(plat::JournalEntries("process").size());
  EXPECT_EQ(started[0].rfind("D:\\SETUP\\Setup64.exe|\"D:\\SETUP\\Setup64.exe\"|1|", 0), 0u) << started[0];
  HWND installer = nullptr;
  ASSERT_TRUE(plat::uitest::PumpUntil([&] { return (installer = FindWindowW(kFrameWindowClass, nullptr)) != nullptr; },
                                      600000));
  DWORD installerPid = 0;
  GetWindowThreadProcessId(installer, &installerPid);
  HANDLE installerProcess = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, installerPid);
  ASSERT_NE(installerProcess, nullptr);
  plat::ScriptMessageBox(IDOK);
  ASSERT_TRUE(PostMessageW(installer, WM_CLOSE, 0, 0));
  EXPECT_TRUE(plat::uitest::PumpUntil([&] { return WaitForSingleObject(installerProcess, 0) == WAIT_OBJECT_0; },
                                      600000));
  CloseHandle(installerProcess);
  const std::vector<plat::JournalEntry> asked = plat::JournalEntries("msgbox");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_NE(asked[0].text.find("Veltrix K7120-K7150-K7160"), std::string::npos) << asked[0].text;

  // The same start of the installer, played here to be driven: the licence,
  // the one-click page with the USB printer found, the install, the finish.
  const size_t bar = started[0].find('|');
  const std::u16string image = plat::Utf16(started[0].substr(0, bar));
  const std::u16string commandLine = plat::Utf16(started[0].substr(bar + 1, started[0].find('|', bar + 1) - bar - 1));
  const std::string pngs = plat::MachineRoot() + "/";
  int exitCode = -1;
  try {
    exitCode = RunInstaller(image, commandLine, [&](HWND dialog) {
      auto* frame = dynamic_cast<CDlg_MainManage*>(CWnd::FromHandlePermanent(dialog));
      ASSERT_NE(frame, nullptr);
      ASSERT_TRUE(frame->m_pAgreement);
      EXPECT_TRUE(plat::gdi::SaveWindowPng(dialog, pngs + "road_usb_licence.png"));
      // The licence page lies above the frame's other pages.
      SetWindowPos(frame->m_pAgreement->m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
      ASSERT_TRUE(plat::uitest::Click(GetDlgItem(frame->m_pAgreement->m_hWnd, IDC_LICENCE_AGREE)));
      ASSERT_EQ(frame->WizardState, kStateOneClick);
      ASSERT_TRUE(frame->m_pInstallOneKey);
      ASSERT_TRUE(plat::uitest::PumpUntil(
          [&] { return !frame->m_UsbPrinters.empty() && !frame->m_bUsbSearchRunning; }, 600000));
      plat::uitest::PumpUntilIdle();
      EXPECT_EQ(std::u16string(frame->m_UsbPrinters[0].portName), u"USB001");
      EXPECT_TRUE(plat::gdi::SaveWindowPng(dialog, pngs + "road_usb_found.png"));
      ASSERT_TRUE(plat::uitest::Click(frame->m_pInstallOneKey->m_btnUsb.m_hWnd));
      ASSERT_TRUE(plat::uitest::PumpUntil([&] { return frame->WizardState == kStateFinished; }, 600000));
      plat::uitest::PumpUntilIdle();
      ASSERT_TRUE(frame->m_pInstallComplete);
      EXPECT_TRUE(plat::gdi::SaveWindowPng(dialog, pngs + "road_usb_finished.png"));
      ASSERT_TRUE(plat::uitest::Click(GetDlgItem(frame->m_pInstallComplete->m_hWnd, IDC_DONE_FINISH)));
    });
  } catch (const plat::ProcessExit& e) {
    FAIL() << "the installer ended with " << e.code;
  }
  EXPECT_EQ(exitCode, 0);
  if (HasFatalFailure()) return;

  // The printer, of the package's driver, on the printer's port.
  HANDLE printer = nullptr;
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(kModel), &printer, nullptr));
  DWORD needed = 0;
  GetPrinterW(printer, 2, nullptr, 0, &needed);
  std::vector<BYTE> info(needed);
  ASSERT_TRUE(GetPrinterW(printer, 2, info.data(), needed, &needed));
  const auto* pi = reinterpret_cast<const PRINTER_INFO_2W*>(info.data());
  EXPECT_EQ(std::u16string(pi->pDriverName), kModel);
  EXPECT_EQ(std::u16string(pi->pPortName), u"USB001");
  ClosePrinter(printer);
  // Every file the driver store and the driver's folder hold of the driver
  // is the one the build made.
  const fs::path store = StoreFolder();
  ASSERT_FALSE(store.empty());
  const fs::path built = fs::path(VX_PACKAGE_DIR) / "Driver/x64";
  WCHAR driverFolder[MAX_PATH] = {};
  ASSERT_TRUE(GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(driverFolder),
                                         sizeof driverFolder, &needed));
  const fs::path version = LinuxOf(std::u16string(driverFolder) + u"\\3");
  const std::vector<std::string> files = InfSourceFiles();
  ASSERT_FALSE(files.empty());
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    const std::string bytes = FileBytes(built / file);
    ASSERT_FALSE(bytes.empty());
    EXPECT_TRUE(FileBytes(store / file) == bytes) << "driver store";
    if (file != "ZX5531B7lm.dll") {
      EXPECT_TRUE(FileBytes(version / file) == bytes) << "driver folder";
    }
  }
  EXPECT_TRUE(FileBytes(store / "ZX5531B7.inf") == FileBytes(OnDrive('d', "Driver/ZX5531B7.inf")));

  // 2. An application opens the printer's preferences through the spooler:
  // the sheet of the installed UI DLL, every page from the installed
  // language DLLs, with the driver's language German, Arabic and English.
  std::vector<BYTE> chosen;
  { HANDLE hp=nullptr; OpenPrinterW(const_cast<LPWSTR>(kModel), &hp, nullptr); std::u16string nm=kModel;
    chosen.assign(DocumentPropertiesW(nullptr, hp, nm.data(), nullptr, nullptr, 0), 0);
    EXPECT_EQ(DocumentPropertiesW(nullptr, hp, nm.data(), (DEVMODEW*)chosen.data(), nullptr, DM_OUT_BUFFER), IDOK);
    ClosePrinter(hp); auto* d=(DriverDevmode*)chosen.data(); d->dmPrivate.Duplex=5; d->dmPrivate.MultipleUp=2; d->dmPrivate.WatermarkData.Type=1;
    memcpy(d->dmPrivate.WatermarkData.Text, u"Confidential", 26); memcpy(d->dmPrivate.WatermarkData.FontName, u"Arial", 12); d->dmPrivate.WatermarkData.FontSize=114; d->dmPrivate.WatermarkData.Angle=45; d->dmPrivate.WatermarkData.Darkness=50; }
  if (HasFatalFailure()) return;
  const auto* devmode = reinterpret_cast<const DriverDevmode*>(chosen.data());
  EXPECT_EQ(devmode->dmPrivate.Duplex, 5);
  EXPECT_EQ(devmode->dmPublic.dmDuplex, DMDUP_SIMPLEX);
  EXPECT_EQ(devmode->dmPrivate.MultipleUp, 2);
  EXPECT_EQ(devmode->dmPrivate.WatermarkData.Type, 1);

  // 3. The application prints three pages with it through the installed
  // graphics DLL and command module into the printer's queue.
  PrintThreePages(chosen, pngs);
  if (HasFatalFailure()) return;

  // 4. The uninstall build, started from where the install put it, removes
  // everything.
  WCHAR remover[1024] = {};
  ASSERT_TRUE(InstalledUninstallProgram(remover));
  const std::u16string program = remover;
  g_bUninstallBuild = 1;
  g_pfnMakeUninstallFrame = &MakeUninstallFrame;
  plat::SetProgramImagePath(program);
  plat::SetProgramCommandLine(u"\"" + program + u"\"");
  plat::uitest::OnModalIdle([&](HWND dialog) {
    auto* frame = dynamic_cast<CDlg_UnistallMainManage*>(CWnd::FromHandlePermanent(dialog));
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(plat::gdi::SaveWindowPng(dialog, pngs + "road_usb_uninstall.png"));
    ASSERT_TRUE(plat::uitest::Click(frame->m_pListPage->m_btnDeleteAll.m_hWnd));
    ASSERT_TRUE(plat::uitest::PumpUntil([&] { return frame->UninstallPage == kUninstallDonePage; }, 600000));
    plat::ScriptMessageBox(IDCANCEL);
    ASSERT_TRUE(plat::uitest::Click(frame->m_pDonePage->m_btnFinish.m_hWnd));
  });
  try {
    CQuikinstApp app;
    AfxWinMain();
  } catch (const plat::ProcessExit& e) {
    ADD_FAILURE() << "the uninstaller ended with " << e.code;
  }
  AfxSetResourceHandle(nullptr);
  WCHAR temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  const std::u16string batch = std::u16string(temp) + kSelfDeleteBatchName;
  EXPECT_TRUE(plat::uitest::PumpUntil(
      [&] {
        return GetFileAttributesW(program.c_str()) == INVALID_FILE_ATTRIBUTES &&
               GetFileAttributesW(batch.c_str()) == INVALID_FILE_ATTRIBUTES;
      },
      120000));

  const plat::testing::MachineSnapshot after = plat::testing::TakeSnapshot(skip);
  plat::testing::KeepSnapshot(after, "removed");
  // This process played the spooler's rendering and the application: the
  // driver's files it still holds loaded cannot be deleted by the removal
  // (which stops the spooler to free the spooler's own).
  const std::string driverFiles = "+ file C:\\Windows\\System32\\spool\\drivers\\x64\\3\\";
  for (const std::string& line : plat::testing::SnapshotDiff(before, after)) {
    if (line.rfind(driverFiles, 0) == 0) {
      const std::string path = line.substr(7, line.find(' ', driverFiles.size()) - 7);
      if (HeldAsModule(plat::Utf16(path))) continue;
    }
    bool allowed = false;
    for (const std::regex& r : AllowedLeftovers()) allowed = allowed || std::regex_match(line, r);
    EXPECT_TRUE(allowed) << line;
  }
}

}  // namespace
