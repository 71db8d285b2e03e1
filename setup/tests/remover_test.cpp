// The uninstall build's start-up: every start runs the uninstall frame, from
// its installed place only, whatever the command line says.
#include <gtest/gtest.h>
#include <plat/machine.h>
#include <plat/process.h>
#include <plat/uitest.h>

#include <string>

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
    for (const char* f : {"SetupCFG.xml", "UnsetupEN.dll", "UnsetupAR.dll", "Bmprcx64.dll"}) {
      fs::create_directories(doubled);
      fs::copy_file(ProgramFolder() / f, doubled / f, fs::copy_options::overwrite_existing);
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

}  // namespace
