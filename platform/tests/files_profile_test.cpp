// Initialisation-file reading: values, name lists, encodings, defaults and
// buffers that are too small.
#include <gtest/gtest.h>
#include <plat/machine.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

void WriteBytes(const std::string& relative, const std::string& bytes) {
  std::filesystem::path file = std::filesystem::path(plat::MachineRoot()) / "c" / relative;
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << bytes;
}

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
