#include <gtest/gtest.h>
#include <plat/machine.h>
#include <plat/process.h>
#include <windows.h>

#include <string>
#include <vector>

namespace {

std::vector<std::u16string> Split(const std::u16string& line) {
  int argc = -1;
  LPWSTR* argv = CommandLineToArgvW(line.c_str(), &argc);
  EXPECT_NE(argv, nullptr);
  std::vector<std::u16string> out;
  for (int i = 0; argv && i < argc; ++i) out.emplace_back(argv[i]);
  EXPECT_EQ(LocalFree(argv), nullptr);
  return out;
}

struct SplitCase {
  std::u16string line;
  std::vector<std::u16string> args;
};

TEST(CommandLineToArgvW, WindowsQuotingRules) {
  const SplitCase cases[] = {
      {u"prog", {u"prog"}},
      {u"prog  a\tb  ", {u"prog", u"a", u"b"}},
      {u"\"C:\\Program Files\\x.exe\" /s", {u"C:\\Program Files\\x.exe", u"/s"}},
      // The program name takes no backslash rules; it ends at its closing quote.
      {u"\"C:\\dir\\\" a", {u"C:\\dir\\", u"a"}},
      {u"\"a b\"c d", {u"a b", u"c", u"d"}},
      {u"p \"abc\" d e", {u"p", u"abc", u"d", u"e"}},
      {u"p a\\\\b d\"e f\"g h", {u"p", u"a\\\\b", u"de fg", u"h"}},
      {u"p a\\\\\\\"b c d", {u"p", u"a\\\"b", u"c", u"d"}},
      {u"p a\\\\\\\\\"b c\" d e", {u"p", u"a\\\\b c", u"d", u"e"}},
      // A doubled quote inside quotes is one quote and closes them.
      {u"p \"a\"\"b c\"", {u"p", u"a\"b", u"c"}},
      {u"p a\"b\"\" c d", {u"p", u"ab\"", u"c", u"d"}},
      {u"p \"\" x", {u"p", u"", u"x"}},
      {u"p \"\"\"\"", {u"p", u"\""}},
      {u"p \\\\server\\share\\", {u"p", u"\\\\server\\share\\"}},
      {u"p /n \"Printer A\" /k", {u"p", u"/n", u"Printer A", u"/k"}},
  };
  for (const auto& c : cases) EXPECT_EQ(Split(c.line), c.args) << plat::Utf8(c.line);
}

TEST(CommandLineToArgvW, EmptyLineNamesTheProgramAndNullCountIsRefused) {
  plat::SetProgramImagePath(u"C:\\Tools\\setup.exe");
  EXPECT_EQ(Split(u""), std::vector<std::u16string>{u"C:\\Tools\\setup.exe"});
  SetLastError(0);
  EXPECT_EQ(CommandLineToArgvW(u"a b", nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(GetCommandLineW, GivesTheProgramsCommandLine) {
  plat::SetProgramCommandLine(u"\"C:\\Tools\\wlanset.exe\" -auto 1");
  EXPECT_EQ(std::u16string(GetCommandLineW()), u"\"C:\\Tools\\wlanset.exe\" -auto 1");
  EXPECT_STREQ(GetCommandLineA(), "\"C:\\Tools\\wlanset.exe\" -auto 1");
}

}  // namespace
