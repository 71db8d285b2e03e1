// The machine's clipboard: open and close rules, text in both forms, another
// process's copy, and the edit control's copy, cut and paste.
#include <gtest/gtest.h>
#include <plat/machine.h>
#include <plat/uitest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <windows.h>

#include <cstring>
#include <string>

extern char** environ;

namespace {

// Runs the clip_child helper with the given arguments. Without `started` it waits and returns the
// child's exit code, or -1 if the child did not exit normally. With `started` it returns 0 at once
// and hands over the process id, and the caller must then wait for that child itself. A failed
// spawn gives -1 in both cases.
int RunChild(std::vector<std::string> args, pid_t* started = nullptr) {
  std::string helper = std::string(VX_TEST_HELPER_DIR) + "/clip_child";
  args.insert(args.begin(), helper);
  std::vector<char*> argv;
  // argv points into the strings held by args, so args must be complete before this loop and stay
  // unchanged until the spawn. posix_spawn finds the end of the list by the null pointer added
  // last.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawn(&pid, helper.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
  if (started) {
    *started = pid;
    return 0;
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Returns a marker text when the clipboard can't be opened, so that case is not mistaken for an
// empty clipboard, which gives an empty string. The handle still belongs to the clipboard, so it
// is unlocked but not freed.
std::u16string ClipboardText() {
  std::u16string out;
  if (!OpenClipboard(nullptr)) return u"<not opened>";
  if (HANDLE h = GetClipboardData(CF_UNICODETEXT)) {
    out = static_cast<const WCHAR*>(GlobalLock(h));
    GlobalUnlock(h);
  }
  CloseClipboard();
  return out;
}

// Replaces the clipboard's contents with the given text. Once SetClipboardData succeeds the system
// owns the memory, which is why it is not freed here. A failed ASSERT returns from this helper
// only; the calling test carries on.
void SetText(const char16_t* text) {
  // The size is in bytes and includes the terminator: seven characters need (7 + 1) * 2 = 16.
  size_t bytes = (std::u16string_view(text).size() + 1) * 2;
  HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, bytes);
  memcpy(GlobalLock(mem), text, bytes);
  GlobalUnlock(mem);
  ASSERT_TRUE(OpenClipboard(nullptr));
  ASSERT_TRUE(EmptyClipboard());
  ASSERT_EQ(SetClipboardData(CF_UNICODETEXT, mem), mem);
  ASSERT_TRUE(CloseClipboard());
}

TEST(Clipboard, OpenRulesAndTextInBothForms) {
  SetLastError(0);
  EXPECT_FALSE(EmptyClipboard());
  EXPECT_EQ(GetLastError(), 1418u);  // ERROR_CLIPBOARD_NOT_OPEN
  EXPECT_EQ(GetClipboardData(CF_TEXT), nullptr);
  EXPECT_FALSE(CloseClipboard());

  // The narrow form depends on the ANSI code page. Fixing it to 1252 makes é the single byte 0xE9
  // that is expected below.
  plat::SetMachineSetting("AnsiCodePage", "1252");
  SetText(u"Caf\u00e9 42");
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT));
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));  // made from the wide text
  ASSERT_TRUE(OpenClipboard(nullptr));
  HANDLE ansi = GetClipboardData(CF_TEXT);
  ASSERT_NE(ansi, nullptr);
  EXPECT_EQ(std::string(static_cast<const char*>(GlobalLock(ansi))), "Caf\xE9 42");
  GlobalUnlock(ansi);
  EXPECT_EQ(GetClipboardData(2), nullptr);  // CF_BITMAP was never set
  ASSERT_TRUE(EmptyClipboard());
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_UNICODETEXT));
  ASSERT_TRUE(CloseClipboard());
}

TEST(Clipboard, AnotherProcessCopiesAndHoldsIt) {
  ASSERT_EQ(RunChild({"copy", "from the child"}), 0);
  EXPECT_EQ(ClipboardText(), u"from the child");  // CF_TEXT read back as wide text

  // Both events are manual-reset and start unsignaled. They are created before the child starts,
  // so their names already exist while it runs.
  HANDLE held = CreateEventW(nullptr, TRUE, FALSE, u"ClipHeld");
  HANDLE release = CreateEventW(nullptr, TRUE, FALSE, u"ClipRelease");
  pid_t pid;
  ASSERT_EQ(RunChild({"hold"}, &pid), 0);
  // Waiting for this signal before trying to open keeps the test from racing the child's start.
  ASSERT_EQ(WaitForSingleObject(held, 30000), WAIT_OBJECT_0);
  SetLastError(0);
  EXPECT_FALSE(OpenClipboard(nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  SetEvent(release);
  int status = 0;
  // RunChild did not wait for this child, so it is collected here. Its exit also comes before the
  // next open, which must now succeed.
  waitpid(pid, &status, 0);
  EXPECT_TRUE(OpenClipboard(nullptr));
  EXPECT_TRUE(CloseClipboard());
  CloseHandle(held);
  CloseHandle(release);
}

TEST(Clipboard, EditCopiesCutsAndPastesButAPasswordFieldGivesNothing) {
  HWND top = CreateWindowExW(0, u"Static", u"", WS_POPUP | WS_VISIBLE, 0, 0, 300, 100, nullptr, nullptr, nullptr, nullptr);
  auto make = [&](DWORD style, const char16_t* text, int y) {
    return CreateWindowExW(0, u"Edit", text, WS_CHILD | WS_VISIBLE | WS_TABSTOP | style, 0, y, 200, 20, top, nullptr,
                           nullptr, nullptr);
  };
  HWND plain = make(0, u"hello world", 0);
  HWND secret = make(ES_PASSWORD, u"s3cret", 30);
  HWND target = make(0, u"", 60);
  WCHAR buf[64];

  SetText(u"unchanged");
  SetFocus(secret);
  // The range 0 to -1 selects the whole text, so an unchanged clipboard can't be put down to an
  // empty selection.
  SendMessageW(secret, EM_SETSEL, 0, -1);
  plat::uitest::PressKeyWith(VK_CONTROL, 'C');
  plat::uitest::PressKeyWith(VK_CONTROL, 'X');
  EXPECT_EQ(ClipboardText(), u"unchanged");
  GetWindowTextW(secret, buf, 64);
  EXPECT_EQ(std::u16string(buf), u"s3cret");

  SetFocus(plain);
  SendMessageW(plain, EM_SETSEL, 6, 11);
  plat::uitest::PressKeyWith(VK_CONTROL, 'C');
  EXPECT_EQ(ClipboardText(), u"world");
  // After the copy the text is still "hello world"; positions 0 to 6 take "hello" and the space,
  // so the cut leaves "world".
  SendMessageW(plain, EM_SETSEL, 0, 6);
  plat::uitest::PressKeyWith(VK_CONTROL, 'X');
  EXPECT_EQ(ClipboardText(), u"hello ");
  GetWindowTextW(plain, buf, 64);
  EXPECT_EQ(std::u16string(buf), u"world");

  SetText(u"line one\r\nline two");
  SetFocus(target);
  plat::uitest::PressKeyWith(VK_CONTROL, 'V');
  GetWindowTextW(target, buf, 64);
  EXPECT_EQ(std::u16string(buf), u"line one");  // a single-line field stops at the break
  // Destroying the top window also destroys the three edits, which are its children.
  DestroyWindow(top);
}

}  // namespace
