#include <gtest/gtest.h>
#include <plat/machine.h>
#include <windows.h>

#include "../../src/kernel/kobject.h"

TEST(VirtualClock, SleepReturnsAtOnceWithTheClockAdvanced) {
  plat::SetVirtualClock(true);
  uint64_t before = plat::ClockNowMs();
  const uint64_t realTimeEnds = plat::ClockRealTimeEnds();
  plat::ClockSleep(180000);
  EXPECT_EQ(plat::ClockNowMs() - before, 180000u);
  EXPECT_EQ(plat::ClockRealTimeEnds(), realTimeEnds) << "the sleep ran out in real time";
  plat::SetVirtualClock(false);
}

TEST(Journal, DebugOutputIsJournalled) {
  plat::JournalClear();
  OutputDebugStringW(u"-->in");
  auto e = plat::JournalEntries("debug");
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].text, "-->in");
}

TEST(MessageBox, ScriptedAnswerAndJournal) {
  plat::JournalClear();
  plat::ScriptMessageBox(IDNO, u"Reboot now?");
  EXPECT_EQ(MessageBoxW(nullptr, u"Reboot now?", u"VX", MB_YESNO | MB_RTLREADING), IDNO);
  auto e = plat::JournalEntries("msgbox");
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].text, "VX|Reboot now?|00100004");
}

TEST(Handles, BadHandleGivesInvalidHandle) {
  SetLastError(0);
  EXPECT_FALSE(CloseHandle(reinterpret_cast<HANDLE>(0x1234)));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_TRUE(CloseHandle(reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1))));
}

TEST(Utf8, OverlongFormsAreRefused) {
  EXPECT_EQ(plat::Utf16("a\xC0\xAF" "b"), u"a\uFFFDb");
  EXPECT_EQ(plat::Utf16("\xE2\x82\xAC"), u"\u20AC");
  EXPECT_EQ(plat::Utf8(u"\U0001F600"), "\xF0\x9F\x98\x80");
}
