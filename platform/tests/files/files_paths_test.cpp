// Translation of Windows paths to files of the machine root.
#include <gtest/gtest.h>
#include <plat/machine.h>
#include <windows.h>

#include <filesystem>
#include <fstream>

#include "../../src/files/files_internal.h"
#include "../../src/files/paths.h"

namespace {

// Takes the process's current directory when built and puts it back in the destructor. The
// directory is shared by the whole process, so without this a test that moves it would change how
// relative paths resolve in later tests. The destructor also runs when a failed ASSERT returns
// early from the test body.
struct CwdGuard {
  std::u16string saved = plat::ProcessCurrentDirectory();
  ~CwdGuard() { plat::SetProcessCurrentDirectory(saved); }
};

TEST(FullWindowsPath, ResolvesAgainstTheCurrentDirectory) {
  CwdGuard guard;
  plat::SetProcessCurrentDirectory(u"C:\\Work\\Sub");
  struct Case {
    const char16_t* in;
    const char16_t* out;
  } cases[] = {
      {u"c:\\a\\b.txt", u"C:\\a\\b.txt"},
      {u"C:/a/b.txt", u"C:\\a\\b.txt"},
      {u"C:\\\\a//\\b", u"C:\\a\\b"},
      {u"C:\\a\\.\\b\\..\\c", u"C:\\a\\c"},
      {u"C:\\..\\..\\x", u"C:\\x"},
      {u"file.txt", u"C:\\Work\\Sub\\file.txt"},
      {u"..\\up.txt", u"C:\\Work\\up.txt"},
      {u".", u"C:\\Work\\Sub"},
      {u"\\rooted\\x", u"C:\\rooted\\x"},
      {u"c:rel", u"C:\\Work\\Sub\\rel"},  // drive-relative on the current drive
      {u"D:rel", u"D:\\rel"},              // another drive: against its root
      {u"C:\\a\\", u"C:\\a"},
      {u"\\\\?\\C:\\long\\x", u"C:\\long\\x"},
  };
  for (const auto& c : cases) {
    std::u16string full;
    // Starts at a value that success must not leave, so the check for 0 below shows that the call
    // writes the error code even when nothing went wrong.
    DWORD err = 99;
    ASSERT_TRUE(plat::FullWindowsPath(c.in, &full, &err)) << plat::Utf8(c.in);
    EXPECT_EQ(plat::Utf8(full), plat::Utf8(c.out)) << plat::Utf8(c.in);
    EXPECT_EQ(err, 0u);
  }
}

// A refusal has to return false and name its reason: an empty path and a drive that is no letter
// are bad names, while a server share gets a network error of its own.
TEST(FullWindowsPath, RefusesPathsItCannotPlace) {
  struct Case {
    const char16_t* in;
    DWORD error;
  } cases[] = {
      {u"", ERROR_INVALID_NAME},
      {u"\\\\server\\share\\x", ERROR_BAD_NETPATH},
      {u"1:\\x", ERROR_INVALID_NAME},
  };
  for (const auto& c : cases) {
    std::u16string full;
    // None of the expected codes is 0, so a refusal that forgot to set the error would fail the
    // comparison.
    DWORD err = 0;
    EXPECT_FALSE(plat::FullWindowsPath(c.in, &full, &err)) << plat::Utf8(c.in);
    EXPECT_EQ(err, c.error) << plat::Utf8(c.in);
  }
}

TEST(ToLinuxPath, MatchesExistingComponentsWithoutRegardToCase) {
  const std::string c = plat::MachineRoot() + "/c";
  // Made through the C++ library and not through the Windows calls, so the spelling on disk is
  // known for certain and does not depend on the translation under test.
  std::filesystem::create_directories(c + "/MixedCase/Inner");
  std::ofstream(c + "/MixedCase/Inner/Data.BIN") << "x";
  // Two folders whose names differ in case only: the exact spelling wins.
  std::filesystem::create_directories(c + "/Twin/Leaf");
  // Needs a host file system that tells case apart; the two spellings are then separate folders,
  // and "C:\twin\Leaf\New" has to go to the lower-case one.
  std::filesystem::create_directories(c + "/twin/leaf");
  // A missing component is no error here: the part that exists takes its spelling from the disk
  // and the rest stays as given, so "C:\mixedcase\Missing\Deeper" ends in
  // /MixedCase/Missing/Deeper.
  struct Case {
    const char16_t* in;
    std::string out;
  } cases[] = {
      {u"C:\\", c},
      {u"c:\\mixedcase\\INNER\\data.bin", c + "/MixedCase/Inner/Data.BIN"},
      {u"C:/MIXEDCASE//inner/", c + "/MixedCase/Inner"},
      {u"C:\\MixedCase\\inner\\New File.txt", c + "/MixedCase/Inner/New File.txt"},  // missing: kept as given
      {u"C:\\mixedcase\\Missing\\Deeper", c + "/MixedCase/Missing/Deeper"},
      {u"c:\\windows\\SYSTEM32", c + "/Windows/System32"},
      {u"C:\\Program Files (x86)", c + "/Program Files (x86)"},
      {u"C:\\MixedCase\\Inner\\DATA.bin", c + "/MixedCase/Inner/Data.BIN"},  // only the last differs
      {u"C:\\mixedcase", c + "/MixedCase"},
      {u"C:\\Twin\\Leaf", c + "/Twin/Leaf"},
      {u"C:\\twin\\leaf", c + "/twin/leaf"},
      {u"C:\\twin\\Leaf\\New", c + "/twin/leaf/New"},
  };
  for (const auto& k : cases) {
    std::string linux;
    DWORD err = 99;
    ASSERT_TRUE(plat::ToLinuxPath(k.in, &linux, &err)) << plat::Utf8(k.in);
    EXPECT_EQ(linux, k.out) << plat::Utf8(k.in);
  }
}

TEST(ToLinuxPath, RefusesBadNamesLongPathsAndFilesUsedAsFolders) {
  // The drive folder has to exist first, since an ofstream creates a file but not the folders
  // above it.
  plat::EnsureMachineLayout();
  std::ofstream(plat::MachineRoot() + "/c/plain.txt") << "x";
  // 3 + 300 = 303 characters, more than MAX_PATH (260), and without the prefix that lifts this
  // limit.
  std::u16string longPath = u"C:\\" + std::u16string(300, u'a');
  // One component of 256 characters, one more than a name may have. The prefix takes the limit on
  // the whole path out of play, so the error must come from the component.
  std::u16string longComponent = u"\\\\?\\C:\\" + std::u16string(256, u'b');
  // 308 characters in all, but the components have 100 and 200, so with the prefix neither limit
  // is broken.
  std::u16string longButPrefixed = u"\\\\?\\C:\\" + std::u16string(100, u'd') + u"\\" + std::u16string(200, u'e');
  struct Case {
    std::u16string in;
    DWORD error;  // 0: succeeds
  } cases[] = {
      {u"C:\\a*b", ERROR_INVALID_NAME},
      {u"C:\\what?", ERROR_INVALID_NAME},
      {u"C:\\a<b>", ERROR_INVALID_NAME},
      {u"C:\\a:stream", ERROR_INVALID_NAME},
      {u"Q:\\nodrive", ERROR_PATH_NOT_FOUND},
      {u"C:\\plain.txt\\inside", ERROR_PATH_NOT_FOUND},
      {u"C:\\plain.txt\\inside\\deeper", ERROR_PATH_NOT_FOUND},
      {u"C:\\PLAIN.TXT\\inside", ERROR_PATH_NOT_FOUND},
      {longPath, ERROR_PATH_NOT_FOUND},
      {longComponent, ERROR_FILENAME_EXCED_RANGE},
      {longButPrefixed, 0},
  };
  for (const auto& k : cases) {
    std::string linux;
    DWORD err = 0;
    // Compares the result with whether the row expects an error, so one line covers both the
    // refusals and the row that succeeds.
    EXPECT_EQ(plat::ToLinuxPath(k.in, &linux, &err), k.error == 0) << plat::Utf8(k.in);
    EXPECT_EQ(err, k.error) << plat::Utf8(k.in);
  }
}

TEST(ToWindowsPath, GivesTheDrivePathOfFilesInsideTheRoot) {
  const std::string root = plat::MachineRoot();
  EXPECT_EQ(plat::Utf8(plat::ToWindowsPath(root + "/c")), "C:\\");
  EXPECT_EQ(plat::Utf8(plat::ToWindowsPath(root + "/c/Windows/System32/x.dll")), "C:\\Windows\\System32\\x.dll");
  EXPECT_EQ(plat::Utf8(plat::ToWindowsPath(root + "/d/")), "D:\\");
  // Inside the root but not below a drive folder, so no drive letter fits; the answer is an empty
  // string, as it is for the root itself.
  EXPECT_EQ(plat::ToWindowsPath(root + "/registry.db"), u"");
  EXPECT_EQ(plat::ToWindowsPath(root), u"");
  EXPECT_EQ(plat::ToWindowsPath("/etc/passwd"), u"");
  // This path begins with the same characters as the root but lies in a sibling folder; comparing
  // plain prefixes without looking for the separator would wrongly accept it.
  EXPECT_EQ(plat::ToWindowsPath(root + "x/c/file"), u"");
}

TEST(NameEquals, FoldsCaseLikeWindows) {
  EXPECT_TRUE(plat::NameEquals(u"Setup.INF", u"setup.inf"));
  // Accented Latin and, below, Cyrillic letters: folding only A to Z would fail both.
  EXPECT_TRUE(plat::NameEquals(u"\u00e9t\u00e9", u"\u00c9T\u00c9"));
  EXPECT_TRUE(plat::NameEquals(u"\u0444\u0430\u0439\u043b", u"\u0424\u0410\u0419\u041b"));
  EXPECT_FALSE(plat::NameEquals(u"a", u"b"));
  // One name is the start of the other, so the lengths have to count too.
  EXPECT_FALSE(plat::NameEquals(u"ab", u"a"));
}

}  // namespace
