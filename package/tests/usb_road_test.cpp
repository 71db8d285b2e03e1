// The two roads of the system, whole, on the installation disc alone: the
// splash at the disc's root starts the installer, which installs the USB
// printer plugged in; the printer is used and printed on through what was
// installed; the uninstaller removes it again. What the machine holds
// afterwards is what it held before, but for the leftovers no removal step
// takes.
#include <gtest/gtest.h>
#include <plat/gditest.h>
#include <setupapi.h>

#include <algorithm>
#include <map>
#include <regex>
#include <set>

#include "agreement.h"
#include "install_complete.h"
#include "install_one_key.h"
#include "main_manage.h"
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

class UsbRoad : public RoadTest {};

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
  for (const std::string& line : plat::testing::SnapshotDiff(before, after)) {
    bool allowed = false;
    for (const std::regex& r : AllowedLeftovers()) allowed = allowed || std::regex_match(line, r);
    EXPECT_TRUE(allowed) << line;
  }
}

}  // namespace
