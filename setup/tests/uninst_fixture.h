// The uninstaller's test machine: the installed copy of the installer at
// C:\Windows\System32\spool\drivers\x64\setup.exe with its configuration,
// the English and Arabic uninstall language modules and the image module
// beside it; the test program plays that program. Printers are made by
// each test.
#pragma once

#include <gtest/gtest.h>
#include <plat/gditest.h>
#include <plat/machine.h>
#include <plat/process.h>
#include <plat/spooler.h>
#include <plat/uitest.h>
#include <winspool.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "quikinst_app.h"
#include "uninst_main_manage.h"

namespace uninst_test {

namespace fs = std::filesystem;

inline constexpr char16_t kProgram[] = u"C:\\Windows\\System32\\spool\\drivers\\x64\\setup.exe";
inline constexpr char16_t kModelA[] = u"VX K7120 Series";
inline constexpr char16_t kModelB[] = u"VX K7150 Series";

inline fs::path OnDriveC(const std::string& relative) { return fs::path(plat::MachineRoot()) / "c" / relative; }
inline fs::path ProgramFolder() { return OnDriveC("Windows/System32/spool/drivers/x64"); }

inline void WriteBytes(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

inline std::string ModuleBytes(const std::string& name) {
  std::ifstream in(std::string(VX_SETUP_TEST_MODULES) + "/" + name + ".vxres", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The package configuration; `multiFunc` "1" makes it a multifunction package.
inline std::string UninstallConfig(const std::string& multiFunc = "1", const std::string& languages =
                                                                           R"(<source_dll ID="English">Lang\UnsetupEN.dll</source_dll>
    <source_dll ID="Arabic">Lang\UnsetupAR.dll</source_dll>)") {
  return R"(<?xml version="1.0" encoding="utf-8"?>
<SERTUP_INFO>
  <Headingline><Content>Veltrix K7120</Content></Headingline>
  <MultiFunc><Type>)" +
         multiFunc + R"(</Type></MultiFunc>
  <PriName>
    <PriModel ID="K7120">VX K7120 Series</PriModel>
    <PriModel ID="K7150">VX K7150 Series</PriModel>
    <PriModel ID=""></PriModel>
  </PriName>
  <FaxName><FaxModel ID="K7150FAX">VX K7150 Fax</FaxModel></FaxName>
  <DLL_UNSETUP>
    )" + languages + R"(
  </DLL_UNSETUP>
  <CreateFolder>
    <Folder><Dir>\Veltrix</Dir><Dir>\K7120</Dir></Folder>
    <pushexe>C:\Program Files\Veltrix\PushScan.exe</pushexe>
    <TwainMutex>VxTwainMutex</TwainMutex>
  </CreateFolder>
  <DEVICEFLAG>
    <Flag ID="K7120">USBPRINT\VXK7120</Flag>
    <Flag ID="VX K7120 Series">USBPRINT\VXK7120</Flag>
  </DEVICEFLAG>
</SERTUP_INFO>
)";
}

inline void WriteInstalledCopy(const std::string& config = UninstallConfig()) {
  WriteBytes(ProgramFolder() / "SetupCFG.xml", config);
  WriteBytes(ProgramFolder() / "setup.exe", "stand-in");
  WriteBytes(ProgramFolder() / "UnsetupEN.dll", ModuleBytes("uninst_english"));
  WriteBytes(ProgramFolder() / "UnsetupAR.dll", ModuleBytes("uninst_arabic"));
  WriteBytes(ProgramFolder() / "Bmprcx64.dll", ModuleBytes("image"));
}

// Every test: virtual time, the exit hook, the installed copy, and the
// program playing it; what it changed of the process is put back.
class UninstallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WCHAR image[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, image, MAX_PATH);
    image_ = image;
    commandLine_ = GetCommandLineW();
    plat::SetVirtualClock(true);
    plat::SetExitProcessHook(plat::ThrowProcessExit);
    plat::SetMachineSetting("AnsiCodePage", "1252");
    // The machine's layout (with its system programs) before any file of the test.
    GetFileAttributesW(u"C:\\Windows");
    WriteInstalledCopy();
    plat::SetProgramImagePath(kProgram);
    g_bAlreadyRunning = 0;
    g_pfnMakeUninstallFrame = &MakeUninstallFrame;
  }
  void TearDown() override {
    plat::uitest::PumpUntilIdle();
    plat::SetExitProcessHook(nullptr);
    AfxSetResourceHandle(nullptr);
    ReleaseSingleInstance();
    g_bAlreadyRunning = 0;
    plat::SetProgramImagePath(image_);
    plat::SetProgramCommandLine(commandLine_);
    plat::SetVirtualClock(false);
  }
  // Runs start-up in uninstall mode; `atIdle` runs once the frame's modal
  // loop is idle. The exit code.
  int RunUninstall(std::function<void(HWND)> atIdle = nullptr) {
    plat::SetProgramCommandLine(u"setup.exe -uninstall");
    if (atIdle) plat::uitest::OnModalIdle(std::move(atIdle));
    CQuikinstApp app;
    return AfxWinMain();
  }
  static CDlg_UnistallMainManage* FrameOf(HWND dialog) {
    return dynamic_cast<CDlg_UnistallMainManage*>(CWnd::FromHandlePermanent(dialog));
  }
  static std::vector<std::string> Boxes() {
    std::vector<std::string> out;
    for (const auto& e : plat::JournalEntries("msgbox")) out.push_back(e.text);
    return out;
  }
  static bool Traced(const std::string& text) {
    for (const auto& e : plat::JournalEntries("debug"))
      if (e.text == text) return true;
    return false;
  }
  static bool PrinterExists(const std::u16string& name) {
    HANDLE h = nullptr;
    std::u16string n = name;
    if (!OpenPrinterW(n.data(), &h, nullptr)) return false;
    ClosePrinter(h);
    return true;
  }
  // Saves a window as PNG under the machine root.
  static void Paint(HWND hwnd, const std::string& name) {
    EXPECT_TRUE(plat::gdi::SaveWindowPng(hwnd, plat::MachineRoot() + "/" + name + ".png")) << name;
  }
  static bool WindowsFileExists(const std::u16string& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
  }

  std::u16string image_, commandLine_;
};

}  // namespace uninst_test
