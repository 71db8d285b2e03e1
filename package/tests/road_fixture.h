// A machine made from the installation disc alone: the laid-out package
// copied onto drive D: as the disc, a 64-bit Windows 10 and nothing of the
// driver on it. The helpers play the user at the disc's programs: the real
// splash and installer as programs of the machine, and the installer, the
// uninstall build and the prompt in this process where a test drives their
// windows, each with the image path and command line it was started with.
#pragma once

#include <gtest/gtest.h>
#include <plat/devices.h>
#include <plat/gditest.h>
#include <plat/machine.h>
#include <plat/process.h>
#include <plat/spooler.h>
#include <plat/uitest.h>
#include <snapshot.h>
#include <windows.h>
#include <winspool.h>
#include <winspool_setup.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "agreement.h"
#include "install_complete.h"
#include "install_one_key.h"
#include "main_manage.h"
#include "package_printer.h"
#include "quikinst_app.h"
#include "remover_run.h"
#include "shortcuts.h"
#include "uninst_complete.h"
#include "uninst_list.h"
#include "uninst_main_manage.h"

namespace road {

namespace fs = std::filesystem;

inline fs::path OnDrive(char drive, const std::string& relative) {
  return fs::path(plat::MachineRoot()) / std::string(1, drive) / relative;
}

inline std::string FileBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The word size of a program or library file (its ELF class), 0 for a file
// that is none.
inline int ProgramBits(const fs::path& p) {
  char head[5] = {};
  std::ifstream(p, std::ios::binary).read(head, sizeof head);
  if (std::string(head, 4) != "\x7f" "ELF") return 0;
  return head[4] == 1 ? 32 : head[4] == 2 ? 64 : 0;
}

// The Linux path of a Windows path of the machine ("C:\x" -> <root>/c/x);
// letters as the machine keeps them, which the tests' paths use.
inline fs::path LinuxOf(const std::u16string& windows) {
  std::string path = plat::Utf8(windows);
  std::string out = plat::MachineRoot() + "/" + std::string(1, static_cast<char>(tolower(path[0])));
  for (size_t i = 2; i < path.size(); ++i) out += path[i] == '\\' ? '/' : path[i];
  return out;
}

inline std::u16string WindowText(HWND hwnd) {
  WCHAR text[512] = {};
  GetWindowTextW(hwnd, text, 512);
  return text;
}

// The journal lines of `kind` that contain `part`.
inline std::vector<std::string> JournalWith(const std::string& kind, const std::string& part) {
  std::vector<std::string> out;
  for (const plat::JournalEntry& e : plat::JournalEntries(kind))
    if (e.text.find(part) != std::string::npos) out.push_back(e.text);
  return out;
}

using setup_test::PackagePrinterOnUsb001;

// The files the INF brings into the driver store and the driver's folder:
// its [SourceDisksFiles] names, read from the disc's INF as it is.
inline std::vector<std::string> InfSourceFiles() {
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
inline fs::path StoreFolder() {
  fs::path repository = OnDrive('c', "Windows/System32/DriverStore/FileRepository");
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(repository, ec))
    if (entry.path().filename().string().rfind("zx5531b7.inf_", 0) == 0) return entry.path();
  return {};
}

// Lines of a removal's diff that no removal step takes: the system's own
// folders and spooler keys that the first driver made and the user's
// Windows settings key that the default printer was written under (a
// machine made from nothing lacks them), the install folder's emptied
// parent, the printer's device node flagged for reinstall with the USB port
// it comes back on when the devices are enumerated again, the 32-bit view's
// copy of the product key, the user's update-tool key and the driver's help
// file staged beside the driver. The package's own device node is named: a
// change to another is no leftover.
inline const std::vector<std::regex>& AllowedLeftovers() {
  static const std::vector<std::regex> patterns = [] {
    std::vector<std::regex> out;
    for (const char* p : {
             R"(\+ file C:\\Windows\\(inf|System32\\DriverStore(\\FileRepository)?|System32\\spool(\\drivers(\\x64(\\3)?)?)?) attributes=0010 folder)",
             R"(\+ reg HKLM(32)?\\SYSTEM\\ControlSet001\\Control\\Print\\(Environments\\Windows x64\\Drivers(\\Version-3)?|Printers))",
             R"(\+ reg HKCU\\Software\\Microsoft\\Windows NT(\\CurrentVersion(\\Windows)?)?)",
             R"(\+ file C:\\Program Files\\VX attributes=0010 folder)",
             R"([+-] device USBPRINT\\VXZX5531B7-series016D\\7&1&0&USB001 .*)",
             R"([+-] reg HKLM(32)?\\SYSTEM\\ControlSet001\\Enum\\USBPRINT\\VXZX5531B7-series016D\\7&1&0&USB001 \[(ConfigFlags|Driver)\] .*)",
             R"(\+ port USB\d+ monitor=USB Monitor .*)",
             R"([+-] reg HKLM(32)?\\SYSTEM\\ControlSet001\\Control\\DeviceClasses\\\{28D78FAD-5A12-11D1-AE5B-0000F803A8C2\}\\##\?#usbprint#vxzx5531b7-series016d#[^ ]*\\Device Parameters \[Port Number\] .*)",
             R"(\+ reg HKLM(32)?\\SOFTWARE\\Wow6432Node\\VX ZX5531B7 Series( .*)?)",
             R"(\+ reg HKCU\\Software\\Noviqo)",
             R"(\+ file C:\\Windows\\System32\\spool\\drivers\\x64\\3\\ZX5531B7[a-z]+\.chm .*)",
         })
      out.emplace_back(p);
    return out;
  }();
  return patterns;
}


// Whether a module of a process has the file loaded: it is then refused to
// writers.
inline bool HeldAsModule(const std::u16string& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    CloseHandle(file);
    return false;
  }
  return GetLastError() == ERROR_SHARING_VIOLATION;
}

class RoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The driver's INF brings its language and bitmap DLLs: a disc laid out
    // without them installs no driver, and the roads say so instead of running.
    if (!fs::exists(fs::path(VX_PACKAGE_DIR) / "Driver/x64/ZX5531B7ResBmp.dll"))
      GTEST_SKIP() << "the disc was laid out without the driver's language and bitmap DLLs (target driver_resources)";
    WCHAR image[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, image, MAX_PATH);
    image_ = image;
    commandLine_ = GetCommandLineW();
    std::error_code ec;
    fs::remove(plat::MachineRoot() + "/devices/state", ec);
    plat::SetMachineSetting("OsVersion", "10.0.19045");
    plat::SetMachineSetting("ProductType", "1");
    plat::SetMachineSetting("NativeArchitecture", "x64");
    // The disc.
    fs::copy(VX_PACKAGE_DIR, OnDrive('d', ""), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    // A Windows whose spooler has run: its monitors and print processor are
    // listed in the registry before anything is installed.
    DWORD needed = 0, count = 0;
    EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &count);
    // Its driver folder has the version folder "3" that holds the drivers
    // Windows ships with, before any other driver is installed.
    WCHAR drivers[MAX_PATH] = {};
    ASSERT_TRUE(GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(drivers), sizeof drivers,
                                           &needed));
    fs::create_directories(LinuxOf(std::u16string(drivers) + u"\\3"), ec);
  }
  void TearDown() override {
    plat::uitest::PumpUntilIdle();
    plat::SetExitProcessHook(nullptr);
    AfxSetResourceHandle(nullptr);
    ReleaseSingleInstance();
    g_bAlreadyRunning = 0;
    g_bUninstallBuild = 0;
    plat::SetProgramImagePath(image_);
    plat::SetProgramCommandLine(commandLine_);
    plat::SetVirtualClock(false);
  }

  // Starts the machine's program `commandLine` and pumps this thread's
  // messages until it has ended; its exit code.
  static DWORD RunMachineProgram(std::u16string commandLine) {
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
      ADD_FAILURE() << "cannot start " << plat::Utf8(commandLine);
      return 0xFFFFFFFF;
    }
    CloseHandle(pi.hThread);
    EXPECT_TRUE(plat::uitest::PumpUntil([&] { return WaitForSingleObject(pi.hProcess, 0) == WAIT_OBJECT_0; }, 600000));
    DWORD code = 0xFFFFFFFF;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    return code;
  }

  // Plays in this process the program the machine started as `image` with
  // `commandLine`: the installer's start-up with `atIdle` run once its frame
  // is idle. The exit code.
  static int RunInstaller(const std::u16string& image, const std::u16string& commandLine,
                          std::function<void(HWND)> atIdle) {
    plat::SetProgramImagePath(image);
    plat::SetProgramCommandLine(commandLine);
    // A script that stops on a fatal failure leaves the frame open; it is
    // closed then, so that the failure shows instead of a frame that waits.
    plat::uitest::OnModalIdle([atIdle = std::move(atIdle)](HWND dialog) {
      atIdle(dialog);
      if (::testing::Test::HasFatalFailure() && IsWindow(dialog)) {
        if (auto* frame = dynamic_cast<CDlg_MainManage*>(CWnd::FromHandlePermanent(dialog)))
          frame->WizardState = kStateFinished;
        SendMessageW(dialog, WM_CLOSE, 0, 0);
      }
    });
    g_pfnMakeInstallFrame = &MakeInstallFrame;
    g_bUninstallBuild = 0;
    g_bAlreadyRunning = 0;
    CQuikinstApp app;
    return AfxWinMain();
  }

  // The splash at the disc's root starts the 64-bit installer, which shows
  // its frame from the disc's configuration and modules; a user who closes
  // it is asked first. The installer's image path and command line as the
  // splash started it.
  void SplashStartsTheInstaller(std::u16string* image, std::u16string* commandLine) {
    // The splash and the wireless tool are those the disc delivers: 32-bit
    // programs on the whole disc, started on a 64-bit machine as they are.
    for (const char* program : {"autorun.exe", "Wlan/wlanset.exe"})
      EXPECT_EQ(ProgramBits(fs::path(VX_PACKAGE_DIR) / program), VX_PACKAGE_SPLASH_BITS) << program;
    plat::JournalClear();
    EXPECT_EQ(RunMachineProgram(u"\"D:\\autorun.exe\""), 0u);
    const std::vector<std::string> started = JournalWith("process", "D:\\SETUP\\Setup64.exe|");
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].rfind("D:\\SETUP\\Setup64.exe|\"D:\\SETUP\\Setup64.exe\"|1|", 0), 0u) << started[0];
    HWND installer = nullptr;
    ASSERT_TRUE(plat::uitest::PumpUntil(
        [&] { return (installer = FindWindowW(kFrameWindowClass, nullptr)) != nullptr; }, 600000));
    DWORD pid = 0;
    GetWindowThreadProcessId(installer, &pid);
    HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, pid);
    ASSERT_NE(process, nullptr);
    plat::ScriptMessageBox(IDOK);
    ASSERT_TRUE(PostMessageW(installer, WM_CLOSE, 0, 0));
    EXPECT_TRUE(plat::uitest::PumpUntil([&] { return WaitForSingleObject(process, 0) == WAIT_OBJECT_0; }, 600000));
    CloseHandle(process);
    const std::vector<plat::JournalEntry> asked = plat::JournalEntries("msgbox");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].text.rfind("Veltrix K7120-K7150-K7160 Series|", 0), 0u) << asked[0].text;
    const size_t bar = started[0].find('|');
    *image = plat::Utf16(started[0].substr(0, bar));
    *commandLine = plat::Utf16(started[0].substr(bar + 1, started[0].find('|', bar + 1) - bar - 1));
  }

  // The licence agreed to as the frame first shows it: the one-click page follows.
  static void AgreeToLicence(CDlg_MainManage* frame, const std::string& png) {
    ASSERT_TRUE(frame->m_pAgreement);
    HWND licence = frame->m_pAgreement->m_hWnd;
    // The disc's licence text, on the page that lies over the frame's page area.
    WCHAR text[128] = {};
    GetWindowTextW(GetDlgItem(licence, IDC_LICENCE_TEXT), text, 128);
    EXPECT_EQ(std::u16string(text).rfind(u"VX ZX5531B7 Series printer driver - licence agreement\r\n", 0), 0u);
    SetWindowPos(licence, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    plat::uitest::PumpUntilIdle();
    EXPECT_TRUE(plat::gdi::SaveWindowPng(licence, png));
    ASSERT_TRUE(plat::uitest::Click(GetDlgItem(licence, IDC_LICENCE_AGREE)));
    ASSERT_EQ(frame->WizardState, kStateOneClick);
    ASSERT_TRUE(frame->m_pInstallOneKey);
  }
  // The install page's run to the finished page, and Finish.
  static void FinishInstall(CDlg_MainManage* frame, const std::string& png) {
    ASSERT_TRUE(plat::uitest::PumpUntil([&] { return frame->WizardState == kStateFinished; }, 600000));
    plat::uitest::PumpUntilIdle();
    ASSERT_TRUE(frame->m_pInstallComplete);
    EXPECT_TRUE(plat::gdi::SaveWindowPng(frame->m_hWnd, png));
    ASSERT_TRUE(plat::uitest::Click(GetDlgItem(frame->m_pInstallComplete->m_hWnd, IDC_DONE_FINISH)));
  }

  // The printer `name` of the package's driver on `port`, and every file the
  // driver store and the driver's folder hold of the driver the one the
  // build made.
  static void ExpectInstalledPrinter(const std::u16string& name, const std::u16string& port) {
    HANDLE printer = nullptr;
    std::u16string printerName = name;
    ASSERT_TRUE(OpenPrinterW(printerName.data(), &printer, nullptr)) << plat::Utf8(name);
    DWORD needed = 0;
    GetPrinterW(printer, 2, nullptr, 0, &needed);
    std::vector<BYTE> info(needed);
    ASSERT_TRUE(GetPrinterW(printer, 2, info.data(), needed, &needed));
    const auto* pi = reinterpret_cast<const PRINTER_INFO_2W*>(info.data());
    EXPECT_EQ(std::u16string(pi->pDriverName), u"VX ZX5531B7 Series");
    EXPECT_EQ(std::u16string(pi->pPortName), port);
    ClosePrinter(printer);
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
      // The language monitor goes to the system folder, the rest beside the driver.
      if (file != "ZX5531B7lm.dll") {
        EXPECT_TRUE(FileBytes(version / file) == bytes) << "driver folder";
      }
    }
    EXPECT_TRUE(FileBytes(store / "ZX5531B7.inf") == FileBytes(OnDrive('d', "Driver/ZX5531B7.inf")));
    // The help file the pages open below the driver folder is the disc's,
    // of the installer's language.
    const std::string help = FileBytes(OnDrive('d', "Help/ZX5531B7enus.chm"));
    EXPECT_FALSE(help.empty());
    EXPECT_TRUE(FileBytes(version / "ZX5531B7enus.chm") == help) << "help file";
  }

  // The uninstall build started from where the install put it, through its
  // wizard: delete all, Finish, no restart; its batch takes it afterwards.
  // Its list page, as it first shows, is painted to `png`.
  static void RunUninstaller(const std::string& png) {
    WCHAR remover[1024] = {};
    ASSERT_TRUE(InstalledUninstallProgram(remover));
    setup_test::RunInstalledRemover(remover, IDCANCEL, [&](CDlg_UnistallMainManage* frame) {
      EXPECT_TRUE(plat::gdi::SaveWindowPng(frame->m_hWnd, png));
      ExpectUninstallerPictures(frame);
    });
  }
  // The uninstaller's pictures come from the image module installed beside
  // it: the frame's background with its blue banner across the top, and the
  // skin's blue-edged faces of the list page's buttons. Without the module
  // the frame is white and the buttons flat grey.
  static void ExpectUninstallerPictures(CDlg_UnistallMainManage* frame) {
    EXPECT_NE(frame->m_hImageDll, nullptr);
    plat::gdi::WindowPixels pixels;
    ASSERT_TRUE(plat::gdi::ReadWindowPixels(frame->m_hWnd, &pixels));
    const RECT banner{0, 0, pixels.width, 50};
    EXPECT_GT(BluishPixels(pixels, banner), pixels.width * 50 / 2);
    RECT window{};
    GetWindowRect(frame->m_hWnd, &window);
    for (CxSkinButton* button : {&frame->m_pListPage->m_btnDeleteAll, &frame->m_pListPage->m_btnExit}) {
      RECT face{};
      GetWindowRect(button->m_hWnd, &face);
      OffsetRect(&face, -window.left, -window.top);
      EXPECT_GT(BluishPixels(pixels, face), 0) << plat::Utf8(WindowText(button->m_hWnd));
    }
  }
  // The pixels within `area` whose blue stands well above their red.
  static int BluishPixels(const plat::gdi::WindowPixels& pixels, const RECT& area) {
    int count = 0;
    for (int y = std::max(0, int(area.top)); y < std::min(pixels.height, int(area.bottom)); ++y)
      for (int x = std::max(0, int(area.left)); x < std::min(pixels.width, int(area.right)); ++x) {
        const unsigned rgb = pixels.At(x, y);
        count += (rgb & 0xFF) > ((rgb >> 16) & 0xFF) + 0x30;
      }
    return count;
  }

  // The machine is as `before` but for the allowed leftovers and `more`.
  // This process played the spooler's rendering and the application: the
  // driver's files it still holds loaded cannot be deleted by the removal
  // (which stops the spooler to free the spooler's own).
  void ExpectOnlyLeftovers(const plat::testing::MachineSnapshot& before, const std::vector<std::regex>& more = {}) {
    const plat::testing::MachineSnapshot after = plat::testing::TakeSnapshot(skip_);
    plat::testing::KeepSnapshot(after, "removed");
    const std::string driverFiles = "+ file C:\\Windows\\System32\\spool\\drivers\\x64\\3\\";
    for (const std::string& line : plat::testing::SnapshotDiff(before, after)) {
      if (line.rfind(driverFiles, 0) == 0) {
        const std::string path = line.substr(7, line.find(' ', driverFiles.size()) - 7);
        if (HeldAsModule(plat::Utf16(path))) continue;
      }
      bool allowed = false;
      for (const std::regex& r : AllowedLeftovers()) allowed = allowed || std::regex_match(line, r);
      for (const std::regex& r : more) allowed = allowed || std::regex_match(line, r);
      EXPECT_TRUE(allowed) << line;
    }
  }

  // The disc in D: is no part of the machine compared.
  const std::vector<std::string> skip_ = {"D:\\"};
  std::u16string image_, commandLine_;
};

}  // namespace road
