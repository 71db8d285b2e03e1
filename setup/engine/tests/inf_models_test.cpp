// The install check's reader of the printer models of the package's INFs,
// and that reader and the machine's own Plug and Play together: over one
// table of INF texts the check names the model whose line lists a device's
// hardware ID, and Plug and Play, given the INF and a device of that ID,
// installs the driver of that name.
#include "inf_models.h"

#include <gtest/gtest.h>
#include <newdev.h>
#include <plat/devices.h>
#include <plat/machine.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "package_check.h"

namespace {

std::string Utf16Le(const std::u16string& text) {
  std::string out = "\xFF\xFE";
  for (char16_t c : text) {
    out += static_cast<char>(c & 0xFF);
    out += static_cast<char>(c >> 8);
  }
  return out;
}

// The models the check reads from an INF of `bytes` in the system's
// language.
std::vector<InfModel> ModelsOf(const std::string& bytes, bool* read = nullptr) {
  std::vector<InfModel> models;
  const bool ok = InfModelsOfBytes(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size(),
                                   GetSystemDefaultLangID(), &models);
  if (read) *read = ok;
  return models;
}

std::vector<std::u16string> NamesOf(const std::vector<InfModel>& models) {
  std::vector<std::u16string> names;
  for (const InfModel& m : models) names.push_back(m.name);
  return names;
}

// Two manufacturers, one with two target decorations; names written as
// string tokens, quoted (with a doubled quote), continued on the next line,
// with a token that has no string and a doubled percent sign; comments,
// an undecorated section the manufacturer line does not reach, and the
// strings of a language that is not the one read.
const char kModelsInf[] =
    "[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=Printer\r\n\r\n"
    "[Manufacturer]\r\n%Mfg% = \"Models\", NTamd64, NTx86.6.0 ; two targets\r\nOther\r\n\r\n"
    "[Models.NTamd64]\r\n%Model% = Model.Install, USBPRINT\\VXZX5531B7-series016D\r\n"
    "\"VX \"\"Quoted\"\" Series\" = Model.Install, \\\r\n    USBPRINT\\VXQUOTED, VX_QUOTED\r\n"
    "; a comment line = not a model\r\n%Missing% Series = Model.Install, X\r\n100%% Series = Model.Install, Y\r\n"
    "[models.ntx86.6.0]\r\n\" VX Spaced \" = Model.Install, USBPRINT\\VXSPACED\r\n\r\n"
    "[Other]\r\nOther Laser = Other.Install\r\nNo model line\r\n\r\n"
    "[Strings]\r\nMfg = \"Veltrix\"\r\nModel=\"VX ZX5531B7 Series\"\r\n[Strings.0407]\r\nModel=\"Deutsch\"\r\n";

TEST(InfModels, ModelsAreTheModelLinesOfTheSectionsTheManufacturersName) {
  // An x64 machine: the first manufacturer's models are those of its
  // NTamd64 section, not of its NTx86.6.0 one.
  plat::SetMachineSetting("NativeArchitecture", "x64");
  const std::vector<std::u16string> all = {u"VX ZX5531B7 Series", u"VX \"Quoted\" Series", u"%Missing% Series",
                                           u"100% Series", u"Other Laser"};
  const struct {
    const char* what;
    std::string bytes;
    std::vector<std::u16string> names;
  } cases[] = {
      {"ANSI", kModelsInf, all},
      {"UTF-16 with its mark", Utf16Le(plat::Utf16(kModelsInf)), all},
      {"UTF-8 with its mark", "\xEF\xBB\xBF[Manufacturer]\nVeltrix\n[Veltrix]\nVX \xC3\x9C Series=Install,X\n",
       {u"VX \u00DC Series"}},
      {"no manufacturers", "[Veltrix]\r\nVX ZX5531B7 Series=Install,X\r\n", {}},
      {"a stand-in text", "ZX5531B7.inf stand-in", {}},
      {"nothing", "", {}},
  };
  for (const auto& c : cases) {
    bool read = false;
    EXPECT_EQ(NamesOf(ModelsOf(c.bytes, &read)), c.names) << c.what;
    EXPECT_TRUE(read) << c.what;
  }
  // Each model with the IDs its line lists after its install section.
  const std::vector<InfModel> models = ModelsOf(kModelsInf);
  ASSERT_EQ(models.size(), all.size());
  EXPECT_EQ(models[1].hardwareIds, (std::vector<std::u16string>{u"USBPRINT\\VXQUOTED", u"VX_QUOTED"}));
  EXPECT_TRUE(models[4].hardwareIds.empty());
}

// INFs no package carries, made to cost the reader time or memory: a
// manufacturer line of 80,000 target decorations, a models section that
// a thousand manufacturer lines name (read once), names and IDs of long
// strings many times over. The reader takes names and IDs cut one character
// beyond any the check accepts, and refuses an INF whose names and IDs with
// their strings put in come to more than twice its own length and 64 K
// characters; a name the check could accept still reads in full.
TEST(InfModels, CraftedInfsAreReadWithinBoundsOrRefused) {
  const std::string strings = "[Strings]\r\nLong = \"" + std::string(600, 'L') + "\"\r\nModel = \"VX Model\"\r\n";
  std::string decorations = "[Manufacturer]\r\nVeltrix = Models";
  for (int i = 0; i < 80000; ++i) decorations += ",NT" + std::to_string(i);
  decorations += "\r\n[Models]\r\n%Model% = Install, USBPRINT\\VXMODEL\r\n" + strings;
  std::string longNames = "[Manufacturer]\r\nVeltrix\r\n[Veltrix]\r\n";
  for (int i = 0; i < 20000; ++i) longNames += "%Long% = Install, USBPRINT\\VX" + std::to_string(i) + "\r\n";
  std::string longIds = "[Manufacturer]\r\nVeltrix\r\n[Veltrix]\r\n%Model% = Install";
  for (int i = 0; i < 10000; ++i) longIds += ",%Long%";
  std::string named = "[Manufacturer]\r\n";
  for (int i = 0; i < 1000; ++i) named += i % 2 ? "Veltrix = Models\r\n" : "Veltrix = MODELS\r\n";
  named += "[Models]\r\nM1 = Install, USBPRINT\\VX1\r\nM2 = Install, USBPRINT\\VX2\r\n";
  const std::u16string cutName(kPackageModelChars + 1, u'L'), cutId(kInfHardwareIdChars + 1, u'L');
  const struct {
    const char* what;
    std::string bytes;
    bool read;
    std::vector<std::u16string> names;
    size_t ids;  // of the first model
  } cases[] = {
      {"80,000 decorations", decorations, true, {u"VX Model"}, 1},
      {"a long name", "[Manufacturer]\r\nVeltrix\r\n[Veltrix]\r\n%Long% = Install, %Long%\r\n" + strings, true,
       {cutName}, 1},
      {"a name of the longest length the check accepts",
       "[Manufacturer]\r\nVeltrix\r\n[Veltrix]\r\n" + std::string(kPackageModelChars, 'N') + " = Install, X\r\n",
       true, {std::u16string(kPackageModelChars, u'N')}, 1},
      {"a models section named by 1,000 manufacturer lines in two letter cases", named, true, {u"M1", u"M2"}, 1},
      {"20,000 long names", longNames + strings, false, {}, 0},
      {"10,000 long IDs", longIds + "\r\n" + strings, false, {}, 0},
  };
  for (const auto& c : cases) {
    bool read = false;
    const std::vector<InfModel> models = ModelsOf(c.bytes, &read);
    EXPECT_EQ(read, c.read) << c.what;
    EXPECT_EQ(NamesOf(models), c.names) << c.what;
    if (!models.empty()) {
      EXPECT_EQ(models[0].hardwareIds.size(), c.ids) << c.what;
    }
  }
  const std::vector<InfModel> cut = ModelsOf(cases[1].bytes);
  ASSERT_EQ(cut.size(), 1u);
  EXPECT_EQ(cut[0].hardwareIds, std::vector<std::u16string>{cutId});
}

TEST(InfModels, AFileGivesTheModelsOfItsBytesAndAMissingFileNone) {
  std::filesystem::create_directories(plat::MachineRoot() + "/c");
  std::ofstream(plat::MachineRoot() + "/c/models.inf", std::ios::binary) << kModelsInf;
  std::vector<InfModel> models = {{u"stale", {}}};
  EXPECT_TRUE(InfModelsOfFile(u"C:\\models.inf", &models));
  EXPECT_EQ(NamesOf(models), NamesOf(ModelsOf(kModelsInf)));
  models = {{u"stale", {}}};
  EXPECT_TRUE(InfModelsOfFile(u"C:\\missing.inf", &models));
  EXPECT_TRUE(models.empty());
  // A file larger than any INF is refused, not read as one without models.
  std::ofstream(plat::MachineRoot() + "/c/huge.inf", std::ios::binary) << kModelsInf;
  std::filesystem::resize_file(plat::MachineRoot() + "/c/huge.inf", kInfFileLimit + 1);
  EXPECT_FALSE(InfModelsOfFile(u"C:\\huge.inf", &models));
  EXPECT_TRUE(models.empty());
  // Bytes are read in the system's language only, and leave no file behind.
  const LANGID other = GetSystemDefaultLangID() == 0x0407 ? 0x0409 : 0x0407;
  models = {{u"stale", {}}};
  EXPECT_FALSE(InfModelsOfBytes(reinterpret_cast<const BYTE*>(kModelsInf), sizeof kModelsInf - 1, other, &models));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_TRUE(models.empty());
  WCHAR temp[MAX_PATH];
  ASSERT_TRUE(GetTempPathW(MAX_PATH, temp));
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW((std::u16string(temp) + u"inf*.tmp").c_str(), &found);
  EXPECT_EQ(find, INVALID_HANDLE_VALUE);
  if (find != INVALID_HANDLE_VALUE) FindClose(find);
}

// Whether an INF lists models at all, for this Windows or another: one
// whose models sections are all for a later Windows or another platform
// gives no models, but lists them; a stand-in text, an INF without
// manufacturers and one whose only manufacturer line names no section list
// none.
TEST(InfModels, AnInfListsModelsForThisWindowsOrAnother) {
  plat::SetMachineSetting("NativeArchitecture", "x64");
  plat::SetMachineSetting("OsVersion", "10.0.19045");
  const std::string own = "\"VX Own\" = Install, USBPRINT\\VXOWN\r\n";
  const struct {
    const char* what;
    std::string bytes;
    size_t models;
    bool lists;
  } cases[] = {
      {"models for this Windows", "[Manufacturer]\r\nVeltrix, NTamd64\r\n[Veltrix.NTamd64]\r\n" + own, 1, true},
      {"models for a later Windows only",
       "[Manufacturer]\r\nVeltrix, NTamd64.11.0\r\n[Veltrix.NTamd64.11.0]\r\n" + own, 0, true},
      {"models for another platform only", "[Manufacturer]\r\nVeltrix, NTarm64\r\n[veltrix.ntarm64]\r\n" + own, 0,
       true},
      {"an empty section for this Windows, models in the undecorated one",
       "[Manufacturer]\r\nVeltrix, NTamd64\r\n[Veltrix.NTamd64]\r\n[Veltrix]\r\n" + own, 0, true},
      {"sections without model lines",
       "[Manufacturer]\r\nVeltrix, NTamd64.11.0\r\n[Veltrix.NTamd64.11.0]\r\nno model\r\n= Install\r\n", 0, false},
      {"an empty models-section name beside a header without a name",
       "[Manufacturer]\r\n%Empty% =\r\n,NTamd64\r\n[]\r\n" + own + "[.NTamd64]\r\n" + own, 0, false},
      {"a section no manufacturer names", "[Manufacturer]\r\nVeltrix\r\n[Other]\r\n" + own, 0, false},
      {"no manufacturers", "[Veltrix]\r\n" + own, 0, false},
      {"a stand-in text", "ZX5531B7.inf stand-in", 0, false},
  };
  std::filesystem::create_directories(plat::MachineRoot() + "/c");
  for (const auto& c : cases) {
    std::ofstream(plat::MachineRoot() + "/c/lists.inf", std::ios::binary | std::ios::trunc) << c.bytes;
    std::vector<InfModel> models;
    bool lists = !c.lists;
    EXPECT_TRUE(InfModelsOfFile(u"C:\\lists.inf", &models, &lists)) << c.what;
    EXPECT_EQ(models.size(), c.models) << c.what;
    EXPECT_EQ(lists, c.lists) << c.what;
  }
}

// What a reader gives when no model line lists the device's ID: the check
// finds no model, and Plug and Play installs no driver at all.
const char16_t kNoDriver[] = u"(no driver)";

// The name the check's reader gives the model that a device of `hardwareId`
// installs: the first model line listing it; kNoDriver when none does or the
// INF is refused.
std::u16string CheckedName(const std::string& bytes, const std::u16string& hardwareId) {
  for (const InfModel& m : ModelsOf(bytes))
    for (const std::u16string& id : m.hardwareIds)
      if (_wcsicmp(id.c_str(), hardwareId.c_str()) == 0) return m.name;
  return kNoDriver;
}

// The driver description Plug and Play installs on a new device of
// `hardwareId` from the INF `bytes`; kNoDriver when it finds no model and
// the device has no driver.
std::u16string PlugAndPlayName(const std::string& bytes, const std::u16string& hardwareId, int row) {
  const std::string file = "readers/row" + std::to_string(row) + ".inf";
  std::filesystem::create_directories(plat::MachineRoot() + "/c/readers");
  std::ofstream(plat::MachineRoot() + "/c/" + file, std::ios::binary) << bytes;
  plat::DeviceNodeSpec node;
  node.instanceId = hardwareId + u"\\ROW" + plat::Utf16(std::to_string(row));
  node.hardwareIds = {hardwareId};
  node.setupClass = plat::kPrinterSetupClass;
  if (!plat::PlugDevice(node)) return u"(not plugged)";
  const std::u16string inf = u"C:\\readers\\row" + plat::Utf16(std::to_string(row)) + u".inf";
  if (!UpdateDriverForPlugAndPlayDevicesW(nullptr, hardwareId.c_str(), inf.c_str(), INSTALLFLAG_FORCE, nullptr))
    return GetLastError() == ERROR_NO_COMPAT_DRIVERS && plat::DeviceDriverKey(node.instanceId).empty()
               ? kNoDriver
               : u"(update failed)";
  const std::u16string key = plat::DeviceDriverKey(node.instanceId);
  WCHAR desc[1024] = {};
  DWORD size = sizeof desc;
  if (key.empty() || RegGetValueW(HKEY_LOCAL_MACHINE, (u"SYSTEM\\CurrentControlSet\\Control\\Class\\" + key).c_str(),
                                  u"DriverDesc", RRF_RT_REG_SZ, nullptr, desc, &size) != ERROR_SUCCESS)
    return u"(no description)";
  return desc;
}

const char kVersion[] = "[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=Printer\r\n";

TEST(InfReaders, TheCheckAndPlugAndPlayReadOneInfAlike) {
  // The machine of the build's word size, so that its Plug and Play installs.
  if (sizeof(void*) == 4) plat::SetMachineSetting("NativeArchitecture", "x86");
  const std::string locales =
      "[Manufacturer]\r\nVeltrix\r\n[Veltrix]\r\n%Model% = Install, USBPRINT\\VXLOCALE\r\n"
      "[StringsOther]\r\nModel = \"VX Other\"\r\n[Strings.0407]\r\nModel = \"VX Deutsch\"\r\n"
      "[Strings.0007]\r\nModel = \"VX Deutsch neutral\"\r\n[Strings]\r\nModel = \"VX Base\"\r\n";
  // A manufacturer line whose models-section name is empty beside a
  // section header without a name, both before the package's own: the
  // line names no section and no name reaches the header's lines.
  const std::string arch = sizeof(void*) == 8 ? "NTamd64" : "NTx86";
  auto emptyName = [&](const std::string& line, const std::string& header) {
    return "[Manufacturer]\r\n" + line + "\r\n%Mfg% = Veltrix, " + arch + "\r\n" + header +
           "\r\nOther Name = Install, USBPRINT\\VXEMPTY\r\n[Veltrix." + arch +
           "]\r\n\"VX Own\" = Install, USBPRINT\\VXEMPTY\r\n[Strings]\r\nMfg = Veltrix\r\n";
  };
  const struct {
    const char* what;
    std::string bytes;
    const char* locale;    // the system's locale
    const char* codePage;  // the system's ANSI code page
    std::u16string hardwareId, name;
  } rows[] = {
      {"an empty models-section name and a header of empty brackets", emptyName("%Empty% =", "[]"), "0409", "1252",
       u"USBPRINT\\VXEMPTY", u"VX Own"},
      {"a lone quote and a header of an open bracket", emptyName("\"", "["), "0409", "1252", u"USBPRINT\\VXEMPTY",
       u"VX Own"},
      {"a decoration alone and a header of the decoration alone", emptyName("," + arch, "[." + arch + "]"), "0409",
       "1252", u"USBPRINT\\VXEMPTY", u"VX Own"},
      {"an INF without a mark is in the ANSI code page",
       "[Manufacturer]\r\nVeltrix\r\n[Veltrix]\r\n\"VX Z\xDCrich\" = Install, USBPRINT\\VXANSI\r\n", "0409", "1252",
       u"USBPRINT\\VXANSI", u"VX Z\u00DCrich"},
      {"in the system's ANSI code page",
       "[Manufacturer]\r\nVeltrix\r\n[Veltrix]\r\n\"VX \xDC\" = Install, USBPRINT\\VXANSI1251\r\n", "0419", "1251",
       u"USBPRINT\\VXANSI1251", u"VX \u042C"},
      {"UTF-16 after its mark",
       Utf16Le(u"[Manufacturer]\r\nVeltrix\r\n[Veltrix]\r\n\"VX \u00DC\" = Install, USBPRINT\\VXUTF16\r\n"), "0409",
       "1252", u"USBPRINT\\VXUTF16", u"VX \u00DC"},
      {"the strings of the system's locale", kVersion + locales, "0407", "1252", u"USBPRINT\\VXLOCALE",
       u"VX Deutsch"},
      {"the strings of its primary language", kVersion + locales, "0807", "1252", u"USBPRINT\\VXLOCALE",
       u"VX Deutsch neutral"},
      {"[Strings] for another locale", kVersion + locales, "0409", "1252", u"USBPRINT\\VXLOCALE", u"VX Base"},
      {"a quoted string key",
       "[Manufacturer]\r\nVeltrix\r\n[Veltrix]\r\n%Model% = Install, USBPRINT\\VXQKEY\r\n"
       "[Strings]\r\n\"Model\" = \"VX Quoted Key\"\r\n",
       "0409", "1252", u"USBPRINT\\VXQKEY", u"VX Quoted Key"},
      {"a comma before the equals sign leaves a line without a key",
       "[Manufacturer]\r\nVeltrix\r\n[Veltrix]\r\nVX ZX5531B9, Series = Install, USBPRINT\\VXCOMMA\r\n", "0409",
       "1252", u"USBPRINT\\VXCOMMA", kNoDriver},
      {"CR CR LF line ends",
       "[Manufacturer]\r\r\nVeltrix\r\r\n[Veltrix]\r\r\n%Model% = Install, USBPRINT\\VXCRCR\r\r\n"
       "[Strings]\r\r\nModel = VX CR Series\r\r\n",
       "0409", "1252", u"USBPRINT\\VXCRCR", u"VX CR Series"},
      {"blanks inside quotes stay",
       "[Manufacturer]\r\nVeltrix\r\n[Veltrix]\r\n\"  VX Spaced \" = Install, USBPRINT\\VXSPACED\r\n", "0409",
       "1252", u"USBPRINT\\VXSPACED", u"  VX Spaced "},
      {"the model line of the device's ID among two",
       "[Manufacturer]\r\n%Mfg% = Veltrix, NTamd64, NTx86\r\n[Veltrix.NTamd64]\r\n"
       "VX ZX5531B7 Series=ZX5531B7_Install,USBPRINT\\VXZX5531B7-series016D\r\n"
       "VX ZX5531B9 Series=ZX5531B7_Install,USBPRINT\\VXZX5531B9-series0170\r\n[Veltrix.NTx86]\r\n"
       "VX ZX5531B9 Series=ZX5531B7_Install,USBPRINT\\VXZX5531B9-series0170\r\n[Strings]\r\nMfg = Veltrix\r\n",
       "0409", "1252", u"usbprint\\vxzx5531b9-SERIES0170", u"VX ZX5531B9 Series"},
      {"a continued line, a doubled quote and percent sign",
       "[Manufacturer]\r\nVeltrix\r\n[Veltrix]\r\n\"VX \"\"100%%\"\"\" = Install, \\\r\n   USBPRINT\\VXCONT\r\n",
       "0409", "1252", u"USBPRINT\\VXCONT", u"VX \"100%\""},
      {"a token without a string stays",
       "[Manufacturer]\r\nVeltrix\r\n[Veltrix]\r\n%Missing% Series = Install, USBPRINT\\VXMISSING\r\n", "0409",
       "1252", u"USBPRINT\\VXMISSING", u"%Missing% Series"},
      {"a section no manufacturer names",
       "[Manufacturer]\r\nVeltrix\r\n[Other]\r\nVX Other = Install, USBPRINT\\VXOTHER\r\n", "0409", "1252",
       u"USBPRINT\\VXOTHER", kNoDriver},
      {"line ends of a CR alone",
       "[Manufacturer]\r%Mfg% = Veltrix\r[Veltrix]\r%Model% = Install, USBPRINT\\VXCRONLY\r"
       "[Strings]\rMfg = Veltrix\rModel = \"VX CR Only\"\r",
       "0409", "1252", u"USBPRINT\\VXCRONLY", u"VX CR Only"},
      {"a comment after the backslash that continues a line",
       "[Manufacturer]\r\nVeltrix\r\n[Veltrix]\r\n\"VX Cont\" = Install, \\ ; the ID follows\r\n    USBPRINT\\VXCONTC\r\n",
       "0409", "1252", u"USBPRINT\\VXCONTC", u"VX Cont"},
      {"a comment ending in a backslash continues nothing",
       "[Manufacturer]\r\nVeltrix\r\n[Veltrix]\r\n\"VX Comment\" = Install, USBPRINT\\VXCBS ; see C:\\\r\n"
       "\"VX Next\" = Install, USBPRINT\\VXNEXT\r\n",
       "0409", "1252", u"USBPRINT\\VXNEXT", u"VX Next"},
      {"a last line continued to the file's end",
       "[Manufacturer]\r\nVeltrix\r\n[Veltrix]\r\n\"VX Last\" = Install, USBPRINT\\VXLAST, \\", "0409", "1252",
       u"USBPRINT\\VXLAST", u"VX Last"},
      {"a section name in another letter case beyond ASCII",
       "[Manufacturer]\r\n%Mfg% = V\xE9ltrix, NTamd64, NTx86\r\n"
       "[V\xC9LTRIX.NTamd64]\r\n\"VX Accent\" = Install, USBPRINT\\VXACCENT\r\n"
       "[V\xC9LTRIX.NTx86]\r\n\"VX Accent\" = Install, USBPRINT\\VXACCENT\r\n[Strings]\r\nMfg = Veltrix\r\n",
       "0409", "1252", u"USBPRINT\\VXACCENT", u"VX Accent"},
      {"a string token in another letter case beyond ASCII",
       "\xEF\xBB\xBF[Manufacturer]\r\nVeltrix\r\n[Veltrix]\r\n"
       "%\xD0\x9C\xD0\xBE\xD0\xB4\xD0\xB5\xD0\xBB\xD1\x8C% = Install, USBPRINT\\VXCYR\r\n"
       "[Strings]\r\n\xD0\x9C\xD0\x9E\xD0\x94\xD0\x95\xD0\x9B\xD0\xAC = \"VX Cyrillic\"\r\n",
       "0409", "1252", u"USBPRINT\\VXCYR", u"VX Cyrillic"},
      {"the decorated section of the machine's platform and highest version not above its own",
       "[Manufacturer]\r\n%Mfg% = Veltrix, NTx86, NTamd64.6.0, NTamd64.99.0, NTx86.6.1\r\n"
       "[Veltrix]\r\n\"VX Legacy\" = Install, USBPRINT\\VXDECO\r\n"
       "[Veltrix.NTx86]\r\n\"VX Deco x86\" = Install, USBPRINT\\VXDECO\r\n"
       "[Veltrix.NTx86.6.1]\r\n\"VX Deco x86 7\" = Install, USBPRINT\\VXDECO\r\n"
       "[Veltrix.NTamd64.6.0]\r\n\"VX Deco\" = Install, USBPRINT\\VXDECO\r\n"
       "[Veltrix.NTamd64.99.0]\r\n\"VX Future\" = Install, USBPRINT\\VXDECO\r\n[Strings]\r\nMfg = Veltrix\r\n",
       "0409", "1252", u"USBPRINT\\VXDECO", sizeof(void*) == 8 ? u"VX Deco" : u"VX Deco x86 7"},
      {"the undecorated section when no decoration matches",
       "[Manufacturer]\r\nVeltrix, NTarm64, NTamd64.99.0, NTx86.99.0\r\n"
       "[Veltrix]\r\n\"VX Legacy\" = Install, USBPRINT\\VXUNDECO\r\n"
       "[Veltrix.NTarm64]\r\n\"VX Arm\" = Install, USBPRINT\\VXUNDECO\r\n",
       "0409", "1252", u"USBPRINT\\VXUNDECO", u"VX Legacy"},
      {"an unquoted string with a comma",
       "[Manufacturer]\r\nVeltrix\r\n[Veltrix]\r\n%Model% = Install, USBPRINT\\VXCOMMASTR\r\n"
       "[Strings]\r\nModel = VX Series, PCL6\r\n",
       "0409", "1252", u"USBPRINT\\VXCOMMASTR", u"VX Series, PCL6"},
  };
  int row = 0;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    plat::SetMachineSetting("SystemLocale", r.locale);
    plat::SetMachineSetting("AnsiCodePage", r.codePage);
    EXPECT_EQ(plat::Utf8(CheckedName(r.bytes, r.hardwareId)), plat::Utf8(r.name));
    EXPECT_EQ(plat::Utf8(PlugAndPlayName(r.bytes, r.hardwareId, row++)), plat::Utf8(r.name));
  }
}

}  // namespace
