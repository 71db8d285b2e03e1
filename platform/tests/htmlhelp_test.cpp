// A module that loads the help viewer on demand finds HtmlHelpW through
// hhctrl.ocx, and its calls are the same calls.
#include <gtest/gtest.h>
#include <htmlhelp.h>
#include <plat/machine.h>
#include <windows.h>

#include <filesystem>
#include <fstream>

namespace {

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
