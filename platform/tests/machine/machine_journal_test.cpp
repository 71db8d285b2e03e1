// One journal and one message-box script per machine, shared by its processes.
#include <gtest/gtest.h>
#include <plat/machine.h>
#include <windows.h>

#include "proc_child_fixture.h"

namespace {

TEST(MachineJournal, EntriesOfEveryProcessComeBackInOrderWithTheirWriter) {
  std::u16string exe = proc_child::Install();
  plat::JournalClear();
  OutputDebugStringA("parent \"before\"");
  proc_child::Run run = proc_child::Start(u"\"" + exe + u"\" debug \"child\tline\" exit 3");
  EXPECT_EQ(run.exitCode, 3u);
  plat::JournalAdd("file", "after\n\xE2\x82\xAC");
  auto all = plat::JournalEntries();
  std::vector<std::string> texts;
  for (const auto& e : all)
    if (e.kind != "process") texts.push_back(e.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"parent \"before\"", "child\tline", "after\n\xE2\x82\xAC"}));
  auto debug = plat::JournalEntries("debug");
  ASSERT_EQ(debug.size(), 2u);
  EXPECT_EQ(debug[0].pid, GetCurrentProcessId());
  EXPECT_NE(debug[1].pid, GetCurrentProcessId());
  EXPECT_EQ(debug[1].program, "child.exe");
  EXPECT_NE(debug[1].thread, 0u);

  plat::JournalClear();
  EXPECT_TRUE(plat::JournalEntries().empty());
}

TEST(MachineJournal, AProcessThatStopsItsJournalWritesNoEntriesUntilItStartsAgain) {
  plat::JournalClear();
  plat::JournalAdd("file", "kept");
  plat::KeepJournal(false);
  plat::JournalAdd("file", "dropped");
  OutputDebugStringA("dropped too");
  plat::KeepJournal(true);
  plat::JournalAdd("file", "kept again");
  std::vector<std::string> texts;
  for (const auto& e : plat::JournalEntries()) texts.push_back(e.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"kept", "kept again"}));
}

TEST(MachineJournal, ABoxTakesTheFirstScriptEntryThatNamesItsProgramAndText) {
  std::u16string exe = proc_child::Install();
  plat::JournalClear();
  plat::ScriptMessageBox(IDCANCEL, u"", u"child");       // only the child's boxes
  plat::ScriptMessageBox(IDRETRY, u"Other text");          // a box with another text
  plat::ScriptMessageBox(IDOK, u"Insert disc");            // any program
  EXPECT_EQ(MessageBoxW(nullptr, u"Insert disc", u"VX", MB_OKCANCEL), IDOK);
  proc_child::Run run = proc_child::Start(u"\"" + exe + u"\" box \"Insert disc\"");
  EXPECT_EQ(run.output, "answer=" + std::to_string(IDCANCEL) + "\n");
  EXPECT_EQ(plat::PendingMessageBoxScript(), 1u);
  EXPECT_EQ(MessageBoxW(nullptr, u"Other text", u"VX", MB_RETRYCANCEL), IDRETRY);
  EXPECT_EQ(plat::PendingMessageBoxScript(), 0u);

  auto boxes = plat::JournalEntries("msgbox");
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[1].text, "child|Insert disc|00000001");
  EXPECT_EQ(boxes[1].program, "child.exe");
}

TEST(MachineJournal, AStartedProgramMeetingAnUnscriptedBoxIsJournalledAndEnds) {
  ASSERT_TRUE(plat::TestMode());
  std::u16string exe = proc_child::Install();
  plat::JournalClear();
  proc_child::Run run = proc_child::Start(u"\"" + exe + u"\" box \"Nobody answers\" out never");
  EXPECT_EQ(run.exitCode, plat::kUnscriptedBoxExitCode);
  EXPECT_EQ(run.output, "");
  auto unscripted = plat::JournalEntries("unscripted");
  ASSERT_EQ(unscripted.size(), 1u);
  EXPECT_EQ(unscripted[0].text, "child|Nobody answers|00000001");
}

}  // namespace
