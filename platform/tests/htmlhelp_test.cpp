// HTML Help calls reach the journal with their command, file and topic,
// whether made directly or through the entry point of hhctrl.ocx.
#include <gtest/gtest.h>
#include <htmlhelp.h>
#include <plat/machine.h>
#include <windows.h>

#include <filesystem>
#include <fstream>

namespace {

TEST(HelpViewer, CallsAreJournalledAndAMissingFileIsReported) {
  std::filesystem::create_directories(plat::MachineRoot() + "/c/help");
  std::ofstream(plat::MachineRoot() + "/c/help/driver.chm") << "ITSF";
  plat::JournalClear();
  SetLastError(0);
  EXPECT_EQ(HtmlHelpW(nullptr, u"C:\\help\\driver.chm", HH_HELP_CONTEXT, 500), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));

  // The way a module that loads help on demand reaches it.
  HMODULE hh = LoadLibraryW(u"hhctrl.ocx");
  ASSERT_NE(hh, nullptr);
  auto entry = reinterpret_cast<decltype(&HtmlHelpW)>(GetProcAddress(hh, "HtmlHelpW"));
  ASSERT_NE(entry, nullptr);
  entry(nullptr, u"C:\\help\\missing.chm", HH_HELP_CONTEXT, 1157);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

  auto help = plat::JournalEntries("help");
  ASSERT_EQ(help.size(), 2u);
  EXPECT_EQ(help[0].text, "HH_HELP_CONTEXT|C:\\help\\driver.chm|500");
  EXPECT_EQ(help[1].text, "HH_HELP_CONTEXT|C:\\help\\missing.chm|1157");
}

}  // namespace
