// HTML Help without a viewer: what is asked for is journalled, a missing
// help file opens nothing.
#include <gtest/gtest.h>
#include <htmlhelp.h>
#include <plat/machine.h>
#include <windows.h>

#include <filesystem>
#include <fstream>

namespace {

TEST(HelpViewer, OpensExistingFilesAndJournalsTheTopic) {
  const char16_t* chm = u"C:\\Windows\\Help\\printer.chm";
  CreateDirectoryW(u"C:\\Windows\\Help", nullptr);
  HANDLE h = CreateFileW(chm, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  plat::JournalClear();

  EXPECT_EQ(HtmlHelpW(nullptr, u"C:\\Windows\\Help\\missing.chm", HH_HELP_CONTEXT, 500), nullptr);
  EXPECT_EQ(HtmlHelpW(nullptr, u"C:\\Windows\\Help", HH_HELP_CONTEXT, 500), nullptr);  // a folder
  HWND viewer = HtmlHelpW(nullptr, chm, HH_HELP_CONTEXT, 1157);
  ASSERT_NE(viewer, nullptr);
  EXPECT_EQ(HtmlHelpW(nullptr, u"C:\\Windows\\Help\\printer.chm::/page.htm>main", HH_DISPLAY_TOPIC, 0), viewer);

  auto entries = plat::JournalEntries("help");
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].text, "context 1157|C:\\Windows\\Help\\printer.chm");
  EXPECT_EQ(entries[1].text, "topic|C:\\Windows\\Help\\printer.chm::/page.htm>main");

  HtmlHelpW(nullptr, nullptr, HH_CLOSE_ALL, 0);
  EXPECT_FALSE(IsWindow(viewer));
}

// A module that loads the help viewer on demand finds HtmlHelpW through
// hhctrl.ocx, and its calls are the same calls.
TEST(HelpViewer, EntryPointIsFoundThroughHhctrl) {
  std::filesystem::create_directories(plat::MachineRoot() + "/c/help");
  std::ofstream(plat::MachineRoot() + "/c/help/driver.chm") << "ITSF";
  plat::JournalClear();
  HMODULE hh = LoadLibraryW(u"hhctrl.ocx");
  ASSERT_NE(hh, nullptr);
  auto entry = reinterpret_cast<decltype(&HtmlHelpW)>(GetProcAddress(hh, "HtmlHelpW"));
  ASSERT_EQ(entry, &HtmlHelpW);
  EXPECT_NE(entry(nullptr, u"C:\\help\\driver.chm", HH_HELP_CONTEXT, 500), nullptr);
  auto help = plat::JournalEntries("help");
  ASSERT_EQ(help.size(), 1u);
  EXPECT_EQ(help[0].text, "context 500|C:\\help\\driver.chm");
  entry(nullptr, nullptr, HH_CLOSE_ALL, 0);
}

}  // namespace
