// The uninstaller's test machine: the installed copy of the installer at
// C:\Windows\System32\spool\drivers\x64\setup.exe with its configuration,
// the English and Arabic uninstall language modules and the image module
// beside it; the test program plays that program. Printers are made by
// each test.
#pragma once

#include <plat/gditest.h>
#include <plat/spooler.h>
#include <winspool.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "uninst_main_manage.h"
#include "wizard_fixture.h"

namespace uninst_test {

using namespace wizard_test;

inline constexpr char16_t kProgram[] = u"C:\\Windows\\System32\\spool\\drivers\\x64\\setup.exe";
inline constexpr char16_t kModelA[] = u"VX K7120 Series";
inline constexpr char16_t kModelB[] = u"VX K7150 Series";

inline fs::path ProgramFolder() { return OnDrive('c', "Windows/System32/spool/drivers/x64"); }
inline fs::path OnDriveC(const std::string& relative) { return OnDrive('c', relative); }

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
  WriteBytes(ProgramFolder() / ForWordSize("Bmprcx64.dll"), ModuleBytes("image"));
}

// Every test: the install wizard's test machine (virtual time, the exit
// hook), with the installed copy that the program plays.
class UninstallTest : public WizardTest {
 protected:
  void SetUp() override {
    WizardTest::SetUp();
    plat::SetMachineSetting("AnsiCodePage", "1252");
    // The machine's layout (with its system programs) before any file on C:.
    GetFileAttributesW(u"C:\\Windows");
    WriteInstalledCopy();
    plat::SetProgramImagePath(kProgram);
    g_pfnMakeUninstallFrame = &MakeUninstallFrame;
  }
  // The install wizard's tests run without the uninstall frame, as the
  // program's start-up has it before its main names one.
  void TearDown() override {
    g_pfnMakeUninstallFrame = nullptr;
    WizardTest::TearDown();
  }
  // Runs start-up in uninstall mode; `atIdle` runs once the frame's modal
  // loop is idle. The exit code.
  int RunUninstall(std::function<void(HWND)> atIdle = nullptr) {
    return RunProgram(u"setup.exe -uninstall", std::move(atIdle));
  }
  static CDlg_UnistallMainManage* FrameOf(HWND dialog) {
    return dynamic_cast<CDlg_UnistallMainManage*>(CWnd::FromHandlePermanent(dialog));
  }
  static std::vector<std::string> BoxTexts() {
    std::vector<std::string> out;
    for (const auto& e : Boxes()) out.push_back(e.text);
    return out;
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
};

}  // namespace uninst_test
