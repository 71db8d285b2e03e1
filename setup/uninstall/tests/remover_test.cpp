// The uninstall build's start-up: every start runs the uninstall frame, from
// its installed place only, whatever the command line says.
#include <gtest/gtest.h>
#include <plat/machine.h>
#include <plat/process.h>
#include <plat/uitest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "build_constants.h"
#include "quikinst_app.h"
#include "uninst_fixture.h"

namespace {

using namespace uninst_test;

void CloseFrame(HWND dialog) {
  plat::ScriptMessageBox(IDOK);
  SendMessageW(dialog, WM_CLOSE, 0, 0);
}

class RemoverStart : public UninstallTest {
 protected:
  void TearDown() override {
    g_bUninstallBuild = 0;
    UninstallTest::TearDown();
  }
};

TEST_F(RemoverStart, RunsTheUninstallFrameFromItsInstalledPlaceOnly) {
  // The installed copy with folder texts that carry their own backslashes
  // lies below doubled separators.
  const fs::path doubled = OnDriveC("Windows/System32/VX/ZX5531C Series/ZX5531CUninstall");
  struct {
    const char* name;
    std::u16string program, commandLine;
    bool frame;
  } cases[] = {
      {"installed", kProgram, u"remover.exe", true},
      {"installed, install switches", kProgram, u"remover.exe -install -Languange French", true},
      {"installed, uninstall switch", kProgram, u"remover.exe -uninstall", true},
      {"folder texts with backslashes", u"C:\\Windows\\System32\\\\VX\\\\ZX5531C Series\\ZX5531CUninstall\\remover.exe",
       u"remover.exe", true},
      {"a copy in the downloads", u"C:\\Users\\User\\Downloads\\remover.exe", u"remover.exe", false},
      {"a copy too deep", u"C:\\Windows\\System32\\a\\b\\c\\d\\remover.exe", u"remover.exe", false},
  };
  for (const auto& c : cases) {
    plat::JournalClear();
    WriteInstalledCopy();
    for (const std::string f : {"SetupCFG.xml", "UnsetupEN.dll", "UnsetupAR.dll", "Bmprcx64.dll"}) {
      const std::string file = ForWordSize(f);
      fs::create_directories(doubled);
      fs::copy_file(ProgramFolder() / file, doubled / file, fs::copy_options::overwrite_existing);
    }
    g_bUninstallBuild = 1;
    plat::SetProgramImagePath(c.program);
    bool shown = false;
    EXPECT_EQ(RunProgram(c.commandLine,
                         [&](HWND dialog) {
                           shown = FrameOf(dialog) != nullptr;
                           CloseFrame(dialog);
                         }),
              0)
        << c.name;
    EXPECT_EQ(shown, c.frame) << c.name;
    // Without a frame there is no message either.
    if (!c.frame) {
      EXPECT_TRUE(Boxes().empty()) << c.name;
    }
    // An action no frame took must not reach a later one.
    if (!c.frame) plat::uitest::OnModalIdle([](HWND) {});
    AfxSetResourceHandle(nullptr);
  }
}

// The built program, started as a process of the machine: from its installed
// place it shows the uninstall frame (closed here through its exit question),
// from anywhere else it ends without a window or a message. On a 64-bit
// Windows the 32-bit build refuses to run with its one message.
TEST_F(RemoverStart, TheBuiltProgramShowsItsFrameFromItsInstalledPlaceOnly) {
  const std::u16string installed = u"C:\\Windows\\System32\\spool\\drivers\\x64\\remover.exe";
  struct {
    const char* name;
    std::u16string program;
    const char* windows;  // the machine's word size
    bool frame;
    bool refused;
  } cases[] = {
      {"installed", installed, kIs32BitBuild ? "x86" : "x64", true, false},
      {"downloads", u"C:\\Users\\User\\Downloads\\remover.exe", kIs32BitBuild ? "x86" : "x64", false, false},
      {"installed, on a 64-bit Windows", installed, "x64", !kIs32BitBuild, kIs32BitBuild},
  };
  for (const auto& c : cases) {
    plat::JournalClear();
    plat::SetMachineSetting("NativeArchitecture", c.windows);
    WriteInstalledCopy();
    std::string relative = plat::Utf8(c.program.substr(3));
    for (char& ch : relative)
      if (ch == '\\') ch = '/';
    const fs::path program = OnDriveC(relative);
    fs::create_directories(program.parent_path());
    if (program.parent_path() != ProgramFolder())
      for (const char* f : {"SetupCFG.xml", "UnsetupEN.dll", "Bmprcx64.dll"})
        fs::copy_file(ProgramFolder() / ForWordSize(f), program.parent_path() / ForWordSize(f),
                      fs::copy_options::overwrite_existing);
    fs::copy_file(VX_REMOVER_PROGRAM, program, fs::copy_options::overwrite_existing);
    fs::copy_file(std::string(VX_REMOVER_PROGRAM) + ".vxres", program.string() + ".vxres",
                  fs::copy_options::overwrite_existing);
    plat::ScriptMessageBox(IDOK, {}, u"remover.exe");
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    std::u16string commandLine = u"\"" + c.program + u"\"";
    ASSERT_TRUE(CreateProcessW(c.program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                               &startup, &started))
        << c.name;
    if (c.frame) {
      HWND frame = nullptr;
      EXPECT_TRUE(plat::uitest::PumpUntil([&] { return (frame = FindWindowW(nullptr, u"Veltrix K7120")) != nullptr; },
                                          120000))
          << c.name;
      if (frame) PostMessageW(frame, WM_CLOSE, 0, 0);
    }
    WaitForSingleObject(started.hProcess, INFINITE);
    DWORD code = 99;
    GetExitCodeProcess(started.hProcess, &code);
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    EXPECT_EQ(code, 0u) << c.name;
    if (c.refused) {
      EXPECT_EQ(BoxTexts(), std::vector<std::string>{"English: Title|English: no 64-bit system|00000000"}) << c.name;
    } else {
      EXPECT_EQ(Boxes().size(), c.frame ? 1u : 0u) << c.name;
    }
    EXPECT_EQ(FindWindowW(nullptr, u"Veltrix K7120"), nullptr) << c.name;
  }
}

// The uninstall build is the uninstaller and the shared services: no part of
// the install frame is linked into it (read from the program's symbols).
TEST(RemoverBuild, HoldsTheUninstallFrameAndNoInstallFrame) {
  std::ifstream in(VX_REMOVER_PROGRAM, std::ios::binary);
  ASSERT_TRUE(in);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_NE(bytes.find("23CDlg_UnistallMainManage"), std::string::npos) << "the program carries its symbols";
  EXPECT_EQ(bytes.find("15CDlg_MainManage"), std::string::npos);
  EXPECT_EQ(bytes.find("18CDlg_InstallOneKey"), std::string::npos);
}

}  // namespace
