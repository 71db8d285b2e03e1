// The machine snapshot's lines for links, running programs and drives other
// than C:, as the whole-install tests read them.
#include <gtest/gtest.h>
#include <plat/machine.h>
#include <plat/process.h>
#include <objbase.h>
#include <shobjidl.h>
#include <snapshot.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "proc_child_fixture.h"

namespace {

namespace fs = std::filesystem;
using plat::testing::DiffLines;
using plat::testing::SnapshotDiff;
using plat::testing::TakeSnapshot;

bool SaveLink(const std::u16string& file, const char16_t* target, const char16_t* arguments, const char16_t* description,
              const char16_t* folder, const char16_t* icon, int iconIndex, int show) {
  CoInitialize(nullptr);
  IShellLinkW* link = nullptr;
  bool saved = false;
  if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                 reinterpret_cast<void**>(&link)))) {
    link->SetPath(target);
    if (arguments) link->SetArguments(arguments);
    if (description) link->SetDescription(description);
    if (folder) link->SetWorkingDirectory(folder);
    if (icon) link->SetIconLocation(icon, iconIndex);
    if (show >= 0) link->SetShowCmd(show);
    IPersistFile* persist = nullptr;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist)))) {
      saved = SUCCEEDED(persist->Save(file.c_str(), TRUE));
      persist->Release();
    }
    link->Release();
  }
  CoUninitialize();
  return saved;
}

TEST(MachineSnapshot, LinksOnEveryDriveWithTheirFields) {
  fs::create_directories(fs::path(plat::MachineRoot()) / "d");
  ASSERT_TRUE(CreateDirectoryW(u"D:\\Group", nullptr));
  ASSERT_TRUE(CreateDirectoryW(u"C:\\Links", nullptr));
  std::ofstream(fs::path(plat::MachineRoot()) / "d" / "Group" / "app.exe") << "app";
  auto before = TakeSnapshot();

  struct Case {
    std::u16string file;
    const char16_t *target, *arguments, *description, *folder, *icon;
    int iconIndex, show;
    std::string line;
  } cases[] = {
      {u"D:\\Group\\全部.lnk", u"D:\\Group\\app.exe", u"\"VX Model\" -x", u"Opens the app", u"D:\\Group\\",
       u"D:\\Group\\app.exe", 2, SW_SHOWMINNOACTIVE,
       "+ link D:\\Group\\全部.lnk target=D:\\Group\\app.exe arguments=\"VX Model\" -x description=Opens the app "
       "show=7 folder=D:\\Group\\ icon=D:\\Group\\app.exe,2"},
      {u"C:\\Links\\bare.lnk", u"C:\\Missing\\gone.exe", nullptr, nullptr, nullptr, nullptr, 0, -1,
       "+ link C:\\Links\\bare.lnk target=C:\\Missing\\gone.exe arguments= description= show=1 folder= icon=,0"},
  };
  for (const Case& c : cases)
    ASSERT_TRUE(SaveLink(c.file, c.target, c.arguments, c.description, c.folder, c.icon, c.iconIndex, c.show))
        << plat::Utf8(c.file);
  // A file named like a link that is none is listed as such.
  std::ofstream(fs::path(plat::MachineRoot()) / "c" / "Links" / "torn.lnk") << "not a link";

  auto diff = SnapshotDiff(before, TakeSnapshot());
  std::vector<std::string> expected;
  for (const Case& c : cases) expected.push_back(c.line);
  expected.push_back("+ link C:\\Links\\torn.lnk unreadable");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(DiffLines(diff, "link "), expected) << ::testing::PrintToString(diff);
  // The file of each link on its own drive.
  for (const char* file : {"+ file D:\\Group\\全部.lnk attributes=", "+ file C:\\Links\\bare.lnk attributes="})
    EXPECT_EQ(std::count_if(diff.begin(), diff.end(), [&](const std::string& l) { return l.rfind(file, 0) == 0; }), 1)
        << file << ::testing::PrintToString(diff);
  // The drive's existing file was there before.
  EXPECT_TRUE(DiffLines(diff, "file D:\\Group\\app.exe").empty());
}

TEST(MachineSnapshot, RunningProgramsWithTheirCommandLineAndShowCommand) {
  const std::u16string child = proc_child::Install("Tools", "waiter.exe");
  auto before = TakeSnapshot();
  struct Start {
    std::u16string commandLine;
    int show;  // -1: no show command given
  } starts[] = {{u"\"" + child + u"\" wait 60000", SW_HIDE},
                {u"\"" + child + u"\" wait 60000", SW_HIDE},
                {u"\"" + child + u"\" wait 60001", -1}};
  std::vector<PROCESS_INFORMATION> running;
  for (Start& s : starts) {
    STARTUPINFOW si{};
    si.cb = sizeof si;
    if (s.show >= 0) {
      si.dwFlags = STARTF_USESHOWWINDOW;
      si.wShowWindow = static_cast<WORD>(s.show);
    }
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(CreateProcessW(nullptr, s.commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    running.push_back(pi);
  }
  const std::string image = plat::Utf8(child);
  const std::string hidden = "+ program " + image + " command=\"" + image + "\" wait 60000 show=0";
  const std::vector<std::string> expected{hidden, hidden + " #2",
                                          "+ program " + image + " command=\"" + image + "\" wait 60001 show=default"};
  EXPECT_EQ(DiffLines(SnapshotDiff(before, TakeSnapshot()), "program "), expected);
  // The process list knows the programs from their start, before they have
  // written their own record; the lines stay the same once they have.
  Sleep(200);
  EXPECT_EQ(DiffLines(SnapshotDiff(before, TakeSnapshot()), "program "), expected);
  for (PROCESS_INFORMATION& pi : running) {
    TerminateProcess(pi.hProcess, 0);
    WaitForSingleObject(pi.hProcess, INFINITE);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
  }
  // Ended programs are gone, and the program taking the snapshot is never listed.
  EXPECT_TRUE(DiffLines(SnapshotDiff(before, TakeSnapshot()), "program ").empty());
  for (const std::string& line : TakeSnapshot().lines)
    EXPECT_NE(line.rfind("program ", 0), 0u) << line;
}

}  // namespace
