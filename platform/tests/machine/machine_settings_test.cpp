// Machine settings are one file of the machine: every process sees what any
// process of it set last, however soon it reads after the change.
#include <gtest/gtest.h>
#include <plat/machine.h>
#include <windows.h>

#include <cstdio>
#include <fstream>

#include "proc_child_fixture.h"

namespace {

TEST(MachineSettings, AReadSeesTheLastChangeOfAnyProcess) {
  std::u16string exe = proc_child::Install();
  plat::SetMachineSetting("UserName", "Anna");
  plat::SetMachineSetting("ComputerName", "DESK1");
  ASSERT_EQ(plat::MachineSetting("UserName"), "Anna");

  // Another process replaces the file with one of the same size, at once.
  for (const char* name : {"Bert", "Cora", "Dirk"}) {
    SCOPED_TRACE(name);
    proc_child::Run run = proc_child::Start(u"\"" + exe + u"\" set UserName " + plat::Utf16(name));
    ASSERT_EQ(run.exitCode, 0u);
    EXPECT_EQ(plat::MachineSetting("UserName"), name);
    EXPECT_EQ(plat::MachineSetting("ComputerName"), "DESK1");
  }

  // This process's own change, and a setting the file does not have.
  plat::SetMachineSetting("UserName", "Emil");
  EXPECT_EQ(plat::MachineSetting("UserName"), "Emil");
  EXPECT_EQ(plat::MachineSetting("NoSuchSetting", "fallback"), "fallback");

  // Without the file every setting has its default.
  const std::string file = plat::MachineRoot() + "/machine.conf";
  ASSERT_EQ(std::remove(file.c_str()), 0);
  EXPECT_EQ(plat::MachineSetting("UserName", "User"), "User");
  {
    std::ofstream out(file + ".new");
    out << "UserName=Finn\n";
  }
  ASSERT_EQ(std::rename((file + ".new").c_str(), file.c_str()), 0);
  EXPECT_EQ(plat::MachineSetting("UserName", "User"), "Finn");
}

}  // namespace

namespace {

// A process that moves to another machine (each test does) keeps the old
// root's text for whoever still holds it: a thread ending on the old
// machine reads it after the move.
TEST(MachineRoot, ARootHandedOutStaysWholeAfterTheProcessMoves) {
  const std::string first = plat::MachineRoot();
  const std::string& held = plat::MachineRoot();
  plat::SetMachineRoot(first + "/moved");
  EXPECT_EQ(held, first);
  EXPECT_EQ(plat::MachineRoot(), first + "/moved");
  plat::SetMachineRoot(first);
}

}  // namespace
