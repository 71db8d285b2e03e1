// The Setup API's INF functions: lines, comments and continued lines, keys
// and fields, section names and string tokens without regard to letter
// case, the models section of a manufacturer line for the machine, and the
// bounds of what one INF may expand to.
#include <gtest/gtest.h>
#include <plat/machine.h>
#include <setupapi.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "devices_internal.h"

namespace {

HINF OpenInf(const std::string& bytes) {
  std::filesystem::create_directories(plat::MachineRoot() + "/c");
  std::ofstream(plat::MachineRoot() + "/c/test.inf", std::ios::binary | std::ios::trunc) << bytes;
  return SetupOpenInfFileW(u"C:\\test.inf", nullptr, INF_STYLE_WIN4, nullptr);
}

// The lines of a section, each its key (when it has one) and fields joined by "|".
std::vector<std::string> LinesOf(HINF inf, const char16_t* section) {
  std::vector<std::string> lines;
  INFCONTEXT c;
  for (bool more = SetupFindFirstLineW(inf, section, nullptr, &c); more; more = SetupFindNextLine(&c, &c)) {
    std::string line;
    WCHAR text[4096];
    if (SetupGetStringFieldW(&c, 0, text, 4096, nullptr)) line = plat::Utf8(text) + "=";
    for (DWORD i = 1; i <= SetupGetFieldCount(&c); ++i) {
      EXPECT_TRUE(SetupGetStringFieldW(&c, i, text, 4096, nullptr));
      line += (i > 1 ? "|" : "") + plat::Utf8(text);
    }
    lines.push_back(line);
  }
  return lines;
}

TEST(SetupInf, LinesCommentsAndContinuedLinesReadAsDocumented) {
  const struct {
    const char* what;
    std::string body;  // of [S]
    std::vector<std::string> lines;
  } cases[] = {
      {"a comment after the continuing backslash", "a = 1, \\ ; more follows\r\n   2\r\n", {"a=1|2"}},
      {"a comment ending in a backslash", "a = 1 ; C:\\\r\nb = 2\r\n", {"a=1", "b=2"}},
      {"a semicolon in quotes", "\"x;y\" = 1 ; \"z\r\n", {"x;y=1"}},
      {"a continuation inside a field", "a = US\\\r\nB\r\n", {"a=USB"}},
      {"a comment line inside a continuation ends it", "a = 1, \\\r\n; note\r\nb = 2\r\n", {"a=1|", "b=2"}},
      {"a last line continued to the file's end", "a = 1, \\", {"a=1|"}},
      {"line ends of a CR alone", "a = 1\rb = 2\r", {"a=1", "b=2"}},
      {"CR CR LF line ends", "a = 1\r\r\nb = 2\r\r\n", {"a=1", "b=2"}},
      {"a comma before the equals sign: no key", "a, b = c\r\n", {"a|b = c"}},
      {"an empty key", "= 1\r\n", {"=1"}},
  };
  for (const auto& c : cases) {
    HINF inf = OpenInf("[S]\r\n" + c.body);
    ASSERT_NE(inf, INVALID_HANDLE_VALUE) << c.what;
    EXPECT_EQ(LinesOf(inf, u"S"), c.lines) << c.what;
    SetupCloseInfFile(inf);
  }
}

TEST(SetupInf, TheKeyOfALineWithoutOneIsNoField) {
  HINF inf = OpenInf("[S]\r\nVX ZX5531B9, Series = Install, USBPRINT\\VXCOMMA\r\n");
  ASSERT_NE(inf, INVALID_HANDLE_VALUE);
  INFCONTEXT c;
  ASSERT_TRUE(SetupFindFirstLineW(inf, u"s", nullptr, &c));
  DWORD need = 0;
  SetLastError(0);
  EXPECT_FALSE(SetupGetStringFieldW(&c, 0, nullptr, 0, &need));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(SetupGetFieldCount(&c), 3u);  // "VX ZX5531B9", "Series = Install" and the ID
  SetupCloseInfFile(inf);
}

TEST(SetupInf, SectionNamesStringTokensAndStringsAsWindowsReadsThem) {
  plat::SetMachineSetting("AnsiCodePage", "1252");
  HINF inf = OpenInf(
      "[V\xE9ltrix]\r\n%Mod\xE8le% = %\xC9T%, %comma%\r\n[STRINGS]\r\nMOD\xC8LE = \"VX Accent\"\r\n"
      "\xE9t = x\r\ncomma = VX Series, PCL6\r\n");
  ASSERT_NE(inf, INVALID_HANDLE_VALUE);
  EXPECT_EQ(LinesOf(inf, u"V\u00C9LTRIX"), (std::vector<std::string>{"VX Accent=x|VX Series, PCL6"}));
  INFCONTEXT c;
  EXPECT_TRUE(SetupFindFirstLineW(inf, u"v\u00E9ltrix", u"vx accent", &c));
  SetLastError(0);
  EXPECT_FALSE(SetupFindFirstLineW(inf, u"Missing", nullptr, &c));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SECTION_NOT_FOUND));
  SetupCloseInfFile(inf);
}

TEST(SetupInf, TheModelsSectionIsTheBestDecorationForTheMachine) {
  const char manufacturer[] =
      "[Manufacturer]\r\n%Mfg% = Veltrix, NTx86, NTamd64.6.0, NTamd64.10.0.0x1, NTamd64.10.0.0x3, NTamd64.99.0,"
      " NTarm64\r\n";
  const struct {
    const char* arch;
    const char* version;
    const char16_t* section;
  } cases[] = {
      {"x64", "10.0.19045", u"Veltrix.NTamd64.10.0.0x1"},  // a workstation: the higher version that matches
      {"x64", "6.1.7601", u"Veltrix.NTamd64.6.0"},
      {"x64", "5.2.3790", u"Veltrix"},  // no decoration matches
      {"x86", "10.0.19045", u"Veltrix.NTx86"},
  };
  for (const auto& c : cases) {
    plat::SetMachineSetting("NativeArchitecture", c.arch);
    plat::SetMachineSetting("OsVersion", c.version);
    HINF inf = OpenInf(manufacturer);
    ASSERT_NE(inf, INVALID_HANDLE_VALUE);
    INFCONTEXT line;
    ASSERT_TRUE(SetupFindFirstLineW(inf, u"Manufacturer", nullptr, &line));
    DWORD need = 0;
    WCHAR section[64], small[4];
    EXPECT_FALSE(SetupDiGetActualModelsSectionW(&line, nullptr, small, 4, &need, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(need, std::u16string(c.section).size() + 1) << c.arch << " " << c.version;
    ASSERT_TRUE(SetupDiGetActualModelsSectionW(&line, nullptr, section, 64, nullptr, nullptr));
    EXPECT_EQ(plat::Utf8(section), plat::Utf8(c.section)) << c.arch << " " << c.version;
    SetupCloseInfFile(inf);
  }
}

// A [Manufacturer] line whose models-section name is empty names no
// section, with a decoration or without, and a header without a name
// begins no section that a name reaches: Plug and Play installs from
// neither, whatever the unnamed section holds.
TEST(SetupInf, AnEmptyModelsSectionNameReachesNoSection) {
  plat::SetMachineSetting("NativeArchitecture", "x64");
  const struct {
    const char* what;
    const char* line;
  } lines[] = {
      {"an empty value", "%Empty% =\r\n"},
      {"a lone quote", "\"\r\n"},
      {"a decoration alone", ",NTamd64\r\n"},
      {"an empty quoted name and a decoration", "Mfg = \"\", NTamd64\r\n"},
  };
  std::filesystem::create_directories(plat::MachineRoot() + "/c");
  for (const auto& l : lines)
    for (const char* header : {"[]", "[", "[ ]", "[.NTamd64]"}) {
      SCOPED_TRACE(std::string(l.what) + " " + header);
      const std::string bytes = std::string("[Manufacturer]\r\n") + l.line + "Veltrix\r\n" + header +
                                "\r\nOther Name = I, USBPRINT\\VXOWN\r\n[Veltrix]\r\nVX Own = I, USBPRINT\\VXOWN\r\n";
      HINF inf = OpenInf(bytes);
      ASSERT_NE(inf, INVALID_HANDLE_VALUE);
      INFCONTEXT line;
      ASSERT_TRUE(SetupFindFirstLineW(inf, u"Manufacturer", nullptr, &line));
      WCHAR section[64] = {u'?', 0};
      if (SetupDiGetActualModelsSectionW(&line, nullptr, section, 64, nullptr, nullptr)) {
        EXPECT_EQ(plat::Utf8(section), "");
      }
      INFCONTEXT unnamed;
      SetLastError(0);
      EXPECT_FALSE(SetupFindFirstLineW(inf, u"", nullptr, &unnamed));
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SECTION_NOT_FOUND));
      SetupCloseInfFile(inf);
      std::ofstream(plat::MachineRoot() + "/c/empty.inf", std::ios::binary | std::ios::trunc) << bytes;
      std::vector<std::string> names;
      for (const plat::dev::InfModel& m : plat::dev::ReadInfModels(u"C:\\empty.inf")) names.push_back(plat::Utf8(m.name));
      EXPECT_EQ(names, std::vector<std::string>{"VX Own"});
    }
}

// INFs no package carries, made to cost the reader memory: strings put in
// beyond twice the INF's length and 64 K characters are refused, and a
// models section named by a thousand manufacturer lines is read once.
TEST(SetupInf, CraftedInfsAreReadWithinBounds) {
  const std::string strings = "[Strings]\r\nLong = \"" + std::string(500, 'L') + "\"\r\n";
  std::string tokens = "[S]\r\n";
  for (int i = 0; i < 2000; ++i) tokens += "a = %Long%\r\n";
  SetLastError(0);
  EXPECT_EQ(OpenInf(tokens + strings), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
  HINF fewer = OpenInf("[S]\r\na = %Long%\r\n" + strings);
  EXPECT_NE(fewer, INVALID_HANDLE_VALUE);
  SetupCloseInfFile(fewer);

  plat::SetMachineSetting("NativeArchitecture", "x64");
  std::string named = "[Manufacturer]\r\n";
  for (int i = 0; i < 1000; ++i) named += "Veltrix = Models, NTamd64\r\n";
  named += "[Models.NTamd64]\r\nM1 = I, USBPRINT\\VX1\r\nM2 = I, USBPRINT\\VX2\r\n";
  std::filesystem::create_directories(plat::MachineRoot() + "/c");
  std::ofstream(plat::MachineRoot() + "/c/named.inf", std::ios::binary) << named;
  EXPECT_EQ(plat::dev::ReadInfModels(u"C:\\named.inf").size(), 2u);
}

}  // namespace
