// HTML Help without a viewer: what is asked for is journalled, a missing
// help file opens nothing.
#include <gtest/gtest.h>
#include <htmlhelp.h>
#include <plat/machine.h>

namespace {

TEST(HelpViewer, OpensExistingFilesAndJournalsTheTopic) {
  const char16_t* chm = u"C:\\Windows\\Help\\printer.chm";
  CreateDirectoryW(u"C:\\Windows\\Help", nullptr);
  // CREATE_ALWAYS leaves an empty file, so the viewer has to open on the file's existence alone,
  // whatever it contains.
  HANDLE h = CreateFileW(chm, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  plat::JournalClear();

  EXPECT_EQ(HtmlHelpW(nullptr, u"C:\\Windows\\Help\\missing.chm", HH_HELP_CONTEXT, 500), nullptr);
  EXPECT_EQ(HtmlHelpW(nullptr, u"C:\\Windows\\Help", HH_HELP_CONTEXT, 500), nullptr);  // a folder
  HWND viewer = HtmlHelpW(nullptr, chm, HH_HELP_CONTEXT, 1157);
  ASSERT_NE(viewer, nullptr);
  // Only printer.chm exists on disk, so the topic and window suffix must not count as part of the
  // file name; the open viewer is reused.
  EXPECT_EQ(HtmlHelpW(nullptr, u"C:\\Windows\\Help\\printer.chm::/page.htm>main", HH_DISPLAY_TOPIC, 0), viewer);

  auto entries = plat::JournalEntries("help");
  // Four calls, two entries: the missing file and the folder must leave none.
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].text, "context 1157|C:\\Windows\\Help\\printer.chm");
  EXPECT_EQ(entries[1].text, "topic|C:\\Windows\\Help\\printer.chm::/page.htm>main");

  HtmlHelpW(nullptr, nullptr, HH_CLOSE_ALL, 0);
  EXPECT_FALSE(IsWindow(viewer));
}

}  // namespace
