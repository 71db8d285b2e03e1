// The install wizard's test package on drive D: of the machine: the
// installer at D:\Setup\setup.exe with its configuration, the English,
// French and Arabic language modules and the image module compiled at build
// time, licences in UTF-16LE and in code page 936, and a user guide. The
// test program carries the installer's own resources.
#pragma once

#include <gtest/gtest.h>
#include <plat/machine.h>
#include <plat/process.h>
#include <plat/uitest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "main_manage.h"
#include "quikinst_app.h"
#include "word_size.h"

namespace wizard_test {

using setup_test::ForWordSize;

namespace fs = std::filesystem;

inline fs::path OnDrive(char drive, const std::string& relative) {
  return fs::path(plat::MachineRoot()) / std::string(1, drive) / relative;
}

inline void WriteBytes(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

inline std::string Utf16Le(const std::u16string& text) {
  std::string out("\xFF\xFE", 2);
  for (char16_t c : text) out += static_cast<char>(c & 0xFF), out += static_cast<char>(c >> 8);
  return out;
}

// "许可协议" (licence agreement) in code page 936.
inline const std::string kLicence936 = "\xD0\xED\xBF\xC9\xD0\xAD\xD2\xE9";

inline std::string WizardConfig(const std::string& extraLanguages = "") {
  return R"(<?xml version="1.0" encoding="utf-8"?>
<SERTUP_INFO>
  <Headingline><Content>Veltrix K7120</Content></Headingline>
  <MultiFunc><Type>0</Type></MultiFunc>
  <MODEL><Model_Info type="4">VX ZX5531B7 Series</Model_Info></MODEL>
  <NETMDL><MDL ID="VX ZX5531B7 Series">ZX5531B7</MDL></NETMDL>
  <PriName><PriModel ID="ZX5531B7">VX ZX5531B7 Series</PriModel></PriName>
  <DLL_SETUP>
    <source_dll ID="English">Setup\Lang\%Systembit%\SetupEN.dll</source_dll>
    <source_dll ID="French">Setup\Lang\%Systembit%\SetupFR.dll</source_dll>
    <source_dll ID="Arabic">Setup\Lang\%Systembit%\SetupAR.dll</source_dll>
    <source_dll ID="Broken">Setup\Lang\%Systembit%\SetupXX.dll</source_dll>
    <source_dll ID="German">Setup\Lang\%Systembit%\SetupDE.dll</source_dll>)" +
         extraLanguages + R"(
  </DLL_SETUP>
  <LICENCE>
    <source_txt ID="English">Licence\licence_en.txt</source_txt>
    <source_txt ID="French">Licence\licence_fr.txt</source_txt>
    <source_txt ID="Arabic">Licence\licence_en.txt</source_txt>
    <source_txt ID="Broken">Licence\licence_en.txt</source_txt>
  </LICENCE>
  <SUFFIX><suffixName ID="English">enus</suffixName></SUFFIX>
  <MANUAL>
    <source_doc ID="English">Manual\guide_en.pdf</source_doc>
    <source_doc ID="Israel">Manual\guide_he.pdf</source_doc>
  </MANUAL>
</SERTUP_INFO>
)";
}

inline std::string ModuleBytes(const std::string& name) {
  std::ifstream in(std::string(VX_SETUP_TEST_MODULES) + "/" + name + ".vxres", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Writes the package. The German module is named but missing; the "Broken"
// one is cut short.
inline void WritePackage(const std::string& config = WizardConfig()) {
  WriteBytes(OnDrive('d', "Setup/SetupCFG.xml"), config);
  WriteBytes(OnDrive('d', "Setup/setup.exe"), "stand-in");
  WriteBytes(OnDrive('d', ForWordSize("Setup/Lang/x64/SetupEN.dll")), ModuleBytes("english"));
  WriteBytes(OnDrive('d', ForWordSize("Setup/Lang/x64/SetupFR.dll")), ModuleBytes("french"));
  WriteBytes(OnDrive('d', ForWordSize("Setup/Lang/x64/SetupAR.dll")), ModuleBytes("arabic"));
  WriteBytes(OnDrive('d', ForWordSize("Setup/Lang/x64/SetupXX.dll")), ModuleBytes("broken").substr(0, 30));
  WriteBytes(OnDrive('d', ForWordSize("Setup/Bmprcx64.dll")), ModuleBytes("image"));
  WriteBytes(OnDrive('d', "Licence/licence_en.txt"), Utf16Le(u"English licence"));
  WriteBytes(OnDrive('d', "Licence/licence_fr.txt"), kLicence936);
  WriteBytes(OnDrive('d', "Manual/guide_en.pdf"), "%PDF guide");
  WriteBytes(OnDrive('d', "Manual/guide_he.pdf"), "%PDF guide he");
}

// Every test: virtual time, the exit hook, the package, and the program
// playing D:\Setup\setup.exe; what it changed of the process is put back.
class WizardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WCHAR image[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, image, MAX_PATH);
    image_ = image;
    commandLine_ = GetCommandLineW();
    plat::SetVirtualClock(true);
    plat::SetExitProcessHook(plat::ThrowProcessExit);
    plat::SetMachineSetting("AnsiCodePage", "936");
    WritePackage();
    plat::SetProgramImagePath(u"D:\\Setup\\setup.exe");
    g_bAlreadyRunning = 0;
    RegisterFrameClass();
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
  // Runs the program's start-up with `commandLine`; `atIdle` runs once the
  // frame's modal loop is idle (it must end the frame). The exit code.
  int RunProgram(const std::u16string& commandLine, std::function<void(HWND)> atIdle = nullptr) {
    plat::SetProgramCommandLine(commandLine);
    if (atIdle) plat::uitest::OnModalIdle(std::move(atIdle));
    g_pfnMakeInstallFrame = &MakeInstallFrame;
    CQuikinstApp app;
    return AfxWinMain();
  }
  static CDlg_MainManage* FrameOf(HWND dialog) {
    return dynamic_cast<CDlg_MainManage*>(CWnd::FromHandlePermanent(dialog));
  }
  static std::vector<plat::JournalEntry> Boxes() { return plat::JournalEntries("msgbox"); }
  static bool Traced(const std::string& text) {
    for (const auto& e : plat::JournalEntries("debug"))
      if (e.text == text) return true;
    return false;
  }

  std::u16string image_, commandLine_;
};

}  // namespace wizard_test
