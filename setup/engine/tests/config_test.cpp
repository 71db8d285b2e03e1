// The package configuration readers over XML texts and over the test
// packages.
#include "config.h"

#include <gtest/gtest.h>

#include <plat/machine.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "package_fixture.h"

using setup_test::LoadConfigText;

namespace {

std::u16string Text(ConfigPath p, size_t width = 1024) {
  std::u16string out(width, u'#');
  EXPECT_TRUE(ReadConfigText(p, out.data(), width));
  return std::u16string(out.c_str());
}

const char kKeyed[] = R"(<?xml version="1.0" encoding="utf-8"?>
<SERTUP_INFO>
  <PriName>
    <PriModel ID="Alpha">alpha driver</PriModel>
    <PriModel Other="ID" ID="Beta" Name="VX Beta">beta driver</PriModel>
    <PriModel ID="Beta">second beta</PriModel>
    <PriModel ID="alpha">lower alpha</PriModel>
  </PriName>
  <MODEL>
    <Model_Info type="1">M1</Model_Info>
    <Model_Info type="3">M2</Model_Info>
    <Extra type="9">not a model</Extra>
    stray text
    <Model_Info>M3</Model_Info>
  </MODEL>
  <Deep><A><B>first A has no C</B></A><A><C ID="k">found below second A</C><C2>sibling</C2></A></Deep>
</SERTUP_INFO>)";

TEST(ConfigReaders, KeyedLookupMatchesAttributeValuesOnly) {
  ASSERT_TRUE(LoadConfigText(kKeyed));
  struct {
    const char16_t* key;
    bool found;
    const char16_t* text;
  } cases[] = {
      {u"Alpha", true, u"alpha driver"},
      {u"alpha", true, u"lower alpha"},  // exact, case-sensitive
      {u"Beta", true, u"beta driver"},   // first in document order
      {u"VX Beta", true, u"beta driver"},  // any attribute of the element
      {u"ID", true, u"beta driver"},       // "ID" is also the value of Other=
      {u"Name", false, u""},               // an attribute name, never a value
      {u"Gamma", false, u""},
      {u"Alpha' or '1'='1", false, u""},  // a key is never part of the query
      {u"", false, u""},
  };
  for (const auto& c : cases) {
    WCHAR out[64] = u"unchanged";
    bool r = ReadConfigAttr("/SERTUP_INFO/PriName/PriModel", c.key, out, std::size(out));
    EXPECT_EQ(r, c.found) << plat::Utf8(c.key);
    EXPECT_EQ(std::u16string(out), c.found ? std::u16string(c.text) : u"unchanged") << plat::Utf8(c.key);
  }

  ConfigList list;
  ASSERT_TRUE(ReadConfigAttrList("SERTUP_INFO/PriName/PriModel", u"Beta", list));
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(std::u16string(list[0].value), u"Beta");
  EXPECT_EQ(std::u16string(list[0].text), u"beta driver");
  EXPECT_EQ(std::u16string(list[1].text), u"second beta");
  EXPECT_FALSE(ReadConfigAttrList("SERTUP_INFO/PriName/PriModel", u"Name", list));
  EXPECT_TRUE(list.empty());
}

TEST(ConfigReaders, SiblingWalkIncludesOtherElementsAndBothPathForms) {
  ASSERT_TRUE(LoadConfigText(kKeyed));
  for (ConfigPath p : {ConfigPath("/SERTUP_INFO/MODEL/Model_Info"), ConfigPath("SERTUP_INFO/MODEL/Model_Info")}) {
    ConfigList list(3);  // emptied first
    ASSERT_TRUE(ReadConfigList(p, "type", list));
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(std::u16string(list[0].text), u"M1");
    EXPECT_EQ(std::u16string(list[0].value), u"1");
    EXPECT_EQ(std::u16string(list[2].text), u"not a model");
    EXPECT_EQ(std::u16string(list[2].value), u"9");
    EXPECT_EQ(std::u16string(list[3].text), u"M3");
    EXPECT_EQ(std::u16string(list[3].value), u"");
  }
  ConfigList list;
  ASSERT_TRUE(ReadConfigList("/SERTUP_INFO/MODEL/Model_Info", "", list));
  EXPECT_EQ(std::u16string(list[1].value), u"");
  // The path walk tries the next A when the rest of the path fails below the first.
  ASSERT_TRUE(ReadConfigList("SERTUP_INFO/Deep/A/C", "ID", list));
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(std::u16string(list[0].text), u"found below second A");
  EXPECT_EQ(std::u16string(list[0].value), u"k");
  EXPECT_EQ(std::u16string(list[1].text), u"sibling");
  EXPECT_FALSE(ReadConfigList("SERTUP_INFO/Nothing/Here", "ID", list));
  EXPECT_TRUE(list.empty());
}

TEST(ConfigReaders, TextsArriveIntactAsUtf16) {
  const std::string xml =
      "<SERTUP_INFO><Headingline><Content><![CDATA[<b>Drucker & \xC3\xA9 "
      "\xE9\xA9\xB1\xE5\x8A\xA8 \xF0\x9F\x96\xA8]]></Content></Headingline>"
      "<MultiFunc><Type>&#x31;</Type></MultiFunc>"
      "<L><e ID=\"\xE4\xB8\xAD\">zh &amp; co</e></L></SERTUP_INFO>";
  ASSERT_TRUE(LoadConfigText(xml));
  EXPECT_EQ(Text("/SERTUP_INFO/Headingline/Content"), u"<b>Drucker & é 驱动 \U0001F5A8");
  LoadHeadline();
  EXPECT_EQ(std::u16string(ProductHeadline), u"<b>Drucker & é 驱动 \U0001F5A8");
  LoadMultiFuncType();
  EXPECT_TRUE(IsMultiFuncPackage());  // the character reference gives "1"
  WCHAR out[32] = {};
  ASSERT_TRUE(ReadConfigAttr("SERTUP_INFO/L/e", u"中", out, std::size(out)));
  EXPECT_EQ(std::u16string(out), u"zh & co");

  // A UTF-16 file with its byte-order mark reads the same.
  std::u16string wide = u"\uFEFF<SERTUP_INFO><Headingline><Content>Печать 打印</Content></Headingline></SERTUP_INFO>";
  ASSERT_TRUE(LoadConfigText(std::string(reinterpret_cast<const char*>(wide.data()), wide.size() * 2), "utf16.xml"));
  EXPECT_EQ(Text("SERTUP_INFO/Headingline/Content"), u"Печать 打印");
}

TEST(ConfigReaders, MissingNodesAndNoDocument) {
  ASSERT_TRUE(LoadConfigText("<SERTUP_INFO><Empty/><MultiFunc><Type> 1</Type></MultiFunc></SERTUP_INFO>"));
  EXPECT_EQ(Text("SERTUP_INFO/Not/There"), u"");
  EXPECT_EQ(Text("SERTUP_INFO/Empty"), u"");
  LoadHeadline();
  EXPECT_EQ(std::u16string(ProductHeadline), u"");
  for (const char* type : {" 1", "01", "1 ", "2"}) {
    ASSERT_TRUE(LoadConfigText(std::string("<SERTUP_INFO><MultiFunc><Type>") + type + "</Type></MultiFunc></SERTUP_INFO>"));
    LoadMultiFuncType();
    EXPECT_FALSE(IsMultiFuncPackage()) << type;
  }

  // A file that does not load leaves no document: every reader refuses.
  EXPECT_FALSE(LoadConfigText("<SERTUP_INFO><open></SERTUP_INFO>"));
  EXPECT_FALSE(LoadConfigText(""));
  EXPECT_FALSE(LoadConfigFile(u"C:\\cfg\\no such file.xml"));
  WCHAR out[8] = u"keep";
  EXPECT_FALSE(ReadConfigText("SERTUP_INFO/MultiFunc/Type", out, std::size(out)));
  EXPECT_FALSE(ReadConfigAttr("SERTUP_INFO/MultiFunc/Type", u"", out, std::size(out)));
  EXPECT_EQ(std::u16string(out), u"keep");
  ConfigList list(2);
  EXPECT_FALSE(ReadConfigList("SERTUP_INFO/MultiFunc/Type", "", list));
  EXPECT_EQ(list.size(), 2u);  // left as it was
  EXPECT_FALSE(ReadConfigChildList("SERTUP_INFO/MultiFunc/Type", "", list));
  LoadMultiFuncType();
  EXPECT_FALSE(IsMultiFuncPackage());
}

TEST(ConfigReaders, ValuesAreCutAtTheirWidths) {
  std::string longText(3000, 'x');
  longText[0] = 'A';
  ASSERT_TRUE(LoadConfigText("<SERTUP_INFO><S><v ID=\"" + longText + "\">" + longText + "</v><v ID='k'>" +
                             std::string(1023, 'y') + "</v></S></SERTUP_INFO>"));
  std::u16string five = Text("SERTUP_INFO/S/v", 5);
  EXPECT_EQ(five, u"Axxx");
  ConfigList list;
  ASSERT_TRUE(ReadConfigList("SERTUP_INFO/S/v", "ID", list));
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(std::u16string(list[0].value).size(), 1023u);
  EXPECT_EQ(std::u16string(list[0].text).size(), 1023u);
  EXPECT_EQ(std::u16string(list[1].text), std::u16string(1023, u'y'));  // exactly fits
  ASSERT_TRUE(ReadConfigChildList("SERTUP_INFO/S/v", "ID", list));
  EXPECT_EQ(std::u16string(list[1].value), u"k");
}

TEST(ConfigReaders, ChildListSelectsNodesAndAttributeNodesGiveEmptyEntries) {
  ASSERT_TRUE(LoadConfigText(kKeyed));
  ConfigList list;
  ASSERT_TRUE(ReadConfigChildList("SERTUP_INFO/MODEL/Model_Info", "type", list));
  ASSERT_EQ(list.size(), 3u);  // only Model_Info elements, unlike the sibling walk
  EXPECT_EQ(std::u16string(list[1].value), u"3");
  EXPECT_EQ(std::u16string(list[2].text), u"M3");
  ASSERT_TRUE(ReadConfigChildList("SERTUP_INFO/MODEL/Model_Info/@type", "type", list));
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(std::u16string(list[0].value), u"");
  EXPECT_EQ(std::u16string(list[0].text), u"");
  EXPECT_FALSE(ReadConfigChildList("SERTUP_INFO/MODEL/None", "type", list));
  EXPECT_TRUE(list.empty());
}

TEST(ConfigValues, SystembitBecomesTheArchitectureTag) {
#ifdef VX_X86
  const std::u16string tag = u"x32";
#else
  const std::u16string tag = u"x64";
#endif
  struct {
    std::u16string in, out;
  } cases[] = {
      {u"Driver\\%Systembit%\\a.dll", u"Driver\\" + tag + u"\\a.dll"},
      {u"%Systembit%%Systembit%", tag + tag},
      {u"%systembit%", u"%systembit%"},  // the placeholder is exact
      {u"%Systembit", u"%Systembit"},
      {u"", u""},
  };
  for (const auto& c : cases) {
    WCHAR buf[64] = {};
    std::copy(c.in.begin(), c.in.end(), buf);
    ReplaceSystembit(buf, std::size(buf));
    EXPECT_EQ(std::u16string(buf), c.out);
  }
}

TEST(ConfigValues, PackageRootIsTheFolderAboveTheProgram) {
  struct {
    const char16_t* module;
    const char16_t* root;
  } cases[] = {
      {u"D:\\Disc\\Setup\\setup.exe", u"D:\\Disc\\"},
      {u"D:\\Disc\\Setup\\\\setup.exe", u"D:\\Disc\\"},  // doubled backslash before the name
      {u"C:\\setup.exe", u"C:\\"},
      {u"setup.exe", u""},
  };
  for (const auto& c : cases) {
    WCHAR root[260] = u"old";
    PackageRootOfModule(c.module, root, std::size(root));
    EXPECT_EQ(std::u16string(root), c.root) << plat::Utf8(c.module);
  }
}

TEST(ConfigPackages, BothTestPackagesLoadAndAnswer) {
  ASSERT_EQ(setup_test::InstallFixturePackage("printer"), u"C:\\Package\\printer\\");
  EXPECT_EQ(std::u16string(PackageRoot), u"C:\\Package\\printer\\");
  EXPECT_EQ(std::u16string(ProductHeadline), u"Veltrix K7120-K7150-K7160 Series");
  EXPECT_FALSE(IsMultiFuncPackage());
  EXPECT_TRUE(CheckPrinterInf());
  ConfigList models;
  ASSERT_TRUE(ReadConfigList("/SERTUP_INFO/MODEL/Model_Info", "type", models));
  ASSERT_EQ(models.size(), 1u);
  EXPECT_EQ(std::u16string(models[0].text), u"VX ZX5531B7 Series");

  ASSERT_FALSE(setup_test::InstallFixturePackage("mfp").empty());
  EXPECT_TRUE(IsMultiFuncPackage());
  EXPECT_TRUE(CheckPrinterInf());
  EXPECT_TRUE(CheckScannerInf(u"VX ZX5531C4 Series"));  // through its "%Systembit%" folder
  ASSERT_TRUE(ReadConfigList("/SERTUP_INFO/MODEL/Model_Info", "type", models));
  EXPECT_EQ(models.size(), 2u);
  WCHAR fax[256] = {};
  EXPECT_TRUE(ReadConfigAttr("SERTUP_INFO/FaxName/FaxModel", u"VX ZX5531C4 Series", fax, std::size(fax)));
  EXPECT_EQ(std::u16string(fax), u"");  // no fax part
  EXPECT_FALSE(CheckScannerInf(u"VX ZX5531B7 Series"));  // no entry
}

TEST(ConfigPackages, PrinterInfMustNameAFile) {
  setup_test::InstallFixturePackage("printer");
  struct {
    const char* value;
    bool ok;
  } cases[] = {
      {"Driver\\ZX5531B7.inf", true},
      {"driver\\zx5531b7.INF", true},  // file names without regard to case
      {"", false},                     // would name the package root
      {"Driver", false},               // a folder
      {"Driver\\missing.inf", false},
      // The placeholder names the architecture's folder, as staging reads it.
      {"Driver\\%Systembit%\\ZX5531B7dr.dll", true},
      {"Driver\\%Systembit%", false},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(LoadConfigText(std::string("<SERTUP_INFO><INF><Infinpackage ID=\"PRINTER\">") + c.value +
                               "</Infinpackage></INF></SERTUP_INFO>"));
    EXPECT_EQ(CheckPrinterInf(), c.ok) << c.value;
  }
  ASSERT_TRUE(LoadConfigText("<SERTUP_INFO/>"));
  EXPECT_FALSE(CheckPrinterInf());
}

// Mutated configurations never crash a reader, never overrun a buffer and
// never leave a value without its terminator.
TEST(ConfigFuzz, MutatedConfigurationsAreReadSafely) {
  const std::string seed = setup_test::ReadFileText(std::filesystem::path(VX_SETUP_FIXTURES) / "mfp/Setup/SetupCFG.xml");
  ASSERT_FALSE(seed.empty());
  std::mt19937 rng(20240611);
  const std::string tokens[] = {"<",      ">",   "</", "<![CDATA[", "]]>",  "&amp;", "&#x0;", "&#xD800;", "\"",
                                "ID=\"1\"", "\xC3", "\xFF", "\xF0\x9F", std::string(1500, 'z'), "<!--", "%Systembit%"};
  int loaded = 0;
  for (int round = 0; round < 600; ++round) {
    std::string text = seed;
    int edits = 1 + static_cast<int>(rng() % 6);
    for (int e = 0; e < edits && !text.empty(); ++e) {
      size_t at = rng() % text.size();
      switch (rng() % 4) {
        case 0: text[at] = static_cast<char>(rng()); break;
        case 1: text.erase(at, 1 + rng() % 40); break;
        case 2: text.insert(at, tokens[rng() % std::size(tokens)]); break;
        case 3: text.resize(at); break;
      }
    }
    if (LoadConfigText(text, "fuzz.xml")) ++loaded;
    WCHAR small[7] = {};
    WCHAR big[1024] = {};
    ReadConfigText("/SERTUP_INFO/Headingline/Content", small, std::size(small));
    EXPECT_LT(std::u16string(small).size(), std::size(small));
    for (ConfigPath p : {ConfigPath("SERTUP_INFO/PriName/PriModel"), ConfigPath("SERTUP_INFO/COPYFILES/sourcefile"),
                         ConfigPath("SERTUP_INFO/CreateFolder/uisexe")}) {
      ReadConfigAttr(p, u"VX ZX5531C4 Series", big, std::size(big));
      ConfigList list;
      ReadConfigAttrList(p, u"Common", list);
      ReadConfigChildList(p, "ID", list);
      for (const auto& e : list) {
        EXPECT_LT(std::u16string(e.value).size(), std::size(e.value));
        EXPECT_LT(std::u16string(e.text).size(), std::size(e.text));
      }
    }
    ConfigList list;
    ReadConfigList("/SERTUP_INFO/MODEL/Model_Info", "type", list);
    ReadConfigList("/SERTUP_INFO/CreateFolder/Folder/Dir", "", list);
    LoadHeadline();
    LoadMultiFuncType();
    EXPECT_LT(std::u16string(ProductHeadline).size(), std::size(ProductHeadline));
    WCHAR inf[1024] = {};
    ReadConfigAttr("SERTUP_INFO/INF/Infinpackage", u"PRINTER", inf, std::size(inf));
    ReplaceSystembit(inf, std::size(inf));
    CheckPrinterInf();
  }
  EXPECT_GT(loaded, 0);  // some mutations stay well-formed, so the readers saw real documents
}

}  // namespace
