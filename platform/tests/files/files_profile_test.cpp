// Initialisation-file reading: values, name lists, encodings, defaults and
// buffers that are too small.
#include <gtest/gtest.h>
#include <plat/machine.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

void WriteBytes(const std::string& relative, const std::string& bytes) {
  std::filesystem::path file = std::filesystem::path(plat::MachineRoot()) / "c" / relative;
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << bytes;
}

std::string Bytes(const std::string& relative);

std::u16string Read(LPCWSTR section, LPCWSTR key, LPCWSTR file, DWORD size = 256, DWORD* count = nullptr) {
  WCHAR buf[256];
  DWORD n = GetPrivateProfileStringW(section, key, u"dflt  ", buf, size, file);
  if (count) *count = n;
  return std::u16string(buf, n);
}

TEST(ProfileFile, ValuesNamesAndEncodings) {
  const std::string text =
      "; a comment line\r\n"
      "[Version]\r\n"
      "Signature=\"$Windows NT$\"\r\n"
      "DriverVer = 05/06/2024, 3.1.20.7 \r\n"
      "[vx]\r\n"
      "Model Name=GENERIC_INSTALL,USBPRINT\\VX-016D\r\n"
      "Empty=\r\n";
  WriteBytes("Windows/inf/oem1.inf", text);
  // The same text as UTF-16 with its mark.
  std::string wide = "\xFF\xFE";
  for (char c : text) wide += std::string{c, '\0'};
  WriteBytes("Windows/inf/oem2.inf", wide);

  struct Case {
    LPCWSTR section, key;
    std::u16string expected;
  } cases[] = {
      {u"Version", u"DriverVer", u"05/06/2024, 3.1.20.7"},
      {u"VERSION", u"signature", u"$Windows NT$"},  // names without case, quotes dropped
      {u"VX", u"Model Name", u"GENERIC_INSTALL,USBPRINT\\VX-016D"},
      {u"vx", u"Empty", u""},
      {u"vx", u"Missing", u"dflt"},  // the default without its trailing blanks
      {u"Nowhere", u"DriverVer", u"dflt"},
  };
  for (LPCWSTR file : {u"C:\\Windows\\inf\\oem1.inf", u"C:\\Windows\\inf\\oem2.inf"})
    for (const Case& c : cases) EXPECT_EQ(Read(c.section, c.key, file), c.expected) << plat::Utf8(c.key);

  EXPECT_EQ(Read(nullptr, nullptr, u"C:\\Windows\\inf\\oem1.inf"), std::u16string(u"Version\0vx\0", 11));
  EXPECT_EQ(Read(u"VX", nullptr, u"C:\\Windows\\inf\\oem1.inf"), std::u16string(u"Model Name\0Empty\0", 17));
  // A name without a folder is looked for in the Windows folder.
  WriteBytes("Windows/plain.ini", "[a]\nb=c\n");
  EXPECT_EQ(Read(u"a", u"b", u"plain.ini"), u"c");
  // A missing file gives the default and says so.
  EXPECT_EQ(Read(u"a", u"b", u"C:\\Windows\\inf\\none.inf"), u"dflt");
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

// Reads one after another answer from the file as it is at each read: a
// file rewritten in place with as many bytes and its old time, a file that
// is removed, a write through the profile calls, and another file of the
// same bytes.
TEST(ProfileFile, EveryReadAnswersFromTheFileAsItIsNow) {
  LPCWSTR file = u"C:\\Windows\\again.ini";
  WriteBytes("Windows/again.ini", "[s]\r\nkey=first\r\n");
  EXPECT_EQ(Read(u"s", u"key", file), u"first");
  const auto path = std::filesystem::path(plat::MachineRoot()) / "c" / "Windows" / "again.ini";
  const auto time = std::filesystem::last_write_time(path);
  WriteBytes("Windows/again.ini", "[s]\r\nkey=other\r\n");
  std::filesystem::last_write_time(path, time);
  EXPECT_EQ(Read(u"s", u"key", file), u"other");
  ASSERT_TRUE(WritePrivateProfileStringW(u"s", u"key", u"third", file));
  EXPECT_EQ(Read(u"s", u"key", file), u"third");
  EXPECT_EQ(Read(u"s", nullptr, file), std::u16string(u"key\0", 4));
  WriteBytes("Windows/copy.ini", Bytes("Windows/again.ini"));
  EXPECT_EQ(Read(u"s", u"key", u"copy.ini"), u"third");
  std::filesystem::remove(path);
  EXPECT_EQ(Read(u"s", u"key", file), u"dflt");
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST(ProfileFile, ShortBuffersAreCutAndTerminated) {
  WriteBytes("cut.ini", "[s]\nkey=abcdef\nother=1\n");
  DWORD n = 0;
  EXPECT_EQ(Read(u"s", u"key", u"C:\\cut.ini", 4, &n), u"abc");
  EXPECT_EQ(n, 3u);
  WCHAR list[8];
  n = GetPrivateProfileStringW(u"s", nullptr, u"", list, 8, u"C:\\cut.ini");
  EXPECT_EQ(n, 6u);  // size - 2: the list did not fit
  EXPECT_EQ(std::u16string(list, 8), std::u16string(u"key\0ot\0\0", 8));
  EXPECT_EQ(GetPrivateProfileStringW(u"s", u"key", u"", nullptr, 8, u"C:\\cut.ini"), 0u);
}

}  // namespace

namespace {

std::string Bytes(const std::string& relative) {
  std::ifstream in(std::filesystem::path(plat::MachineRoot()) / "c" / relative, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(ProfileFile, WriteSetsReplacesAndDeletesKeepingOtherLines) {
  WriteBytes("Users/a/vx.dat", "; settings\r\n[Office]\r\nUserCloseFlipdlg=1\r\nOther = x\r\n\r\n[Home]\r\nA=1\r\n");
  LPCWSTR file = u"C:\\Users\\a\\vx.dat";
  ASSERT_TRUE(WritePrivateProfileStringW(u"office", u"usercloseflipdlg", u"0", file));
  ASSERT_TRUE(WritePrivateProfileStringW(u"Office", u"New", u"v", file));
  ASSERT_TRUE(WritePrivateProfileStringW(u"Home", u"A", nullptr, file));
  ASSERT_TRUE(WritePrivateProfileStringW(u"Third", u"K", u"3", file));
  EXPECT_EQ(Bytes("Users/a/vx.dat"),
            "; settings\r\n[Office]\r\nusercloseflipdlg=0\r\nOther = x\r\nNew=v\r\n\r\n[Home]\r\n[Third]\r\nK=3\r\n");
  EXPECT_EQ(Read(u"Office", u"UserCloseFlipdlg", file), u"0");
  ASSERT_TRUE(WritePrivateProfileStringW(u"Office", nullptr, nullptr, file));  // the whole section
  EXPECT_EQ(Bytes("Users/a/vx.dat"), "; settings\r\n[Home]\r\n[Third]\r\nK=3\r\n");

  // A new file is made in the ANSI code page; a UTF-16 file stays UTF-16.
  ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"K", u"v", u"C:\\Users\\a\\new.ini"));
  EXPECT_EQ(Bytes("Users/a/new.ini"), "[S]\r\nK=v\r\n");
  WriteBytes("Users/a/wide.ini", std::string("\xFF\xFE[\0S\0]\0\r\0\n\0", 12));
  ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"K", u"v", u"C:\\Users\\a\\wide.ini"));
  EXPECT_EQ(Bytes("Users/a/wide.ini"), std::string("\xFF\xFE[\0S\0]\0\r\0\n\0K\0=\0v\0\r\0\n\0", 22));
}

TEST(ProfileFile, WriteRefusesAReadOnlyFileUntilTheAttributeIsCleared) {
  WriteBytes("Users/a/ro.dat", "[P]\r\nUserCloseFlipdlg=1\r\n");
  LPCWSTR file = u"C:\\Users\\a\\ro.dat";
  ASSERT_TRUE(SetFileAttributesW(file, FILE_ATTRIBUTE_READONLY));
  for (int attempt = 0; attempt < 5; ++attempt) {
    SetLastError(0);
    EXPECT_FALSE(WritePrivateProfileStringW(u"P", u"UserCloseFlipdlg", u"0", file));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  }
  EXPECT_EQ(Read(u"P", u"UserCloseFlipdlg", file), u"1");
  ASSERT_TRUE(SetFileAttributesW(file, FILE_ATTRIBUTE_NORMAL));
  EXPECT_TRUE(WritePrivateProfileStringW(u"P", u"UserCloseFlipdlg", u"0", file));
  EXPECT_EQ(Read(u"P", u"UserCloseFlipdlg", file), u"0");

  SetLastError(0);
  EXPECT_FALSE(WritePrivateProfileStringW(u"P", u"K", u"v", u"C:\\No\\Such\\Folder\\x.ini"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

}  // namespace
