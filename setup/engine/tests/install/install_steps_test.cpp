// The install steps that place the TWAIN and program files, check the Flash
// control, write the product registry and start-up values, make the program
// group and the scan shortcuts and install the scanner parts, each run alone
// on a small package of its own.
#include <gtest/gtest.h>
#include <plat/failcall.h>
#include <plat/files.h>
#include <plat/machine.h>
#include <plat/process.h>
#include <plat/shelllink.h>
#include <snapshot.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "config.h"
#include "flash_check.h"
#include "install_page.h"
#include "package_fixture.h"
#include "install_helpers.h"
#include "product_registry.h"
#include "shortcuts.h"
#include "steps.h"
#include "word_size.h"

namespace {

using setup_test::Journal;
using setup_test::OnDriveC;
using setup_test::RegText;
namespace fs = std::filesystem;

// Creates the missing parent folders first, because an ofstream makes no folders. A file already
// at the path is cut to nothing and written anew. The stream is a temporary and closes at the end
// of the statement, so the bytes are in the file when the next line of a test runs.
void Put(const fs::path& p, const std::string& bytes = "x") {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

// Tries to open the key for reading and closes it again. A failure to open for whatever reason
// counts as "not there", so a true result is the stronger statement of the two.
bool KeyExists(HKEY root, const char16_t* path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

// The link files saved, in order: the link's path, a "|", then its target.
std::vector<std::string> SavedLinks() {
  std::vector<std::string> out;
  // Cuts the line before its second "|": "a.lnk|b.exe|rest" gives "a.lnk|b.exe". With fewer than
  // two bars the inner or outer find ends at npos and the line is kept whole.
  for (const std::string& line : Journal("link")) out.push_back(line.substr(0, line.find('|', line.find('|') + 1)));
  return out;
}

// Waits until `count` monitors have said they run, then ends each by its
// id; how many were ended.
size_t EndMonitors(size_t count) {
  // The wait has to come first: a monitor that was started but has not reported yet could
  // otherwise be missed by the ending and the count.
  setup_test::WaitForMonitors(count);
  return setup_test::EndMonitors();
}

// Windows on another drive for the length of a scope.
struct WindowsOnDrive {
  // The destructor goes back to drive C and not to the drive set before, so two of these must not
  // be nested. In a loop body each round ends on C before the next one begins.
  explicit WindowsOnDrive(char16_t letter) { plat::SetSystemDrive(letter); }
  ~WindowsOnDrive() { plat::SetSystemDrive(u'C'); }
};

// Ends in a backslash so that a model key can be appended directly; kRun below names a complete
// key and has none.
constexpr char16_t kUninstall[] = u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
constexpr char16_t kRun[] = u"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// Base of the fixtures here. A test describes its package through Config, puts files on the
// simulated machine, fills frame_ with the user's choices and hands page_ to a step. Results are
// then read back from the files, the registry and the journal.
class InstallStep : public ::testing::Test {
 protected:
  void SetUp() override {
    // This switch and the next two are set for the whole process, not for the fixture object, so
    // TearDown takes them back in reverse order. Left on, they would reach into the next test.
    plat::SetExitProcessHook(plat::ThrowProcessExit);
    plat::SetVirtualClock(true);
    plat::SetTestMode(true);
    // Must name the same folder as Pkg below, which maps "Pkg/" on drive C. The trailing backslash
    // belongs to the value, since the package's relative names have none in front.
    wcscpy_s(PackageRoot, 260, u"C:\\Pkg\\");
    wcscpy_s(frame_.m_ProgramFilesPath, 260, u"C:\\Program Files");
    wcscpy_s(frame_.m_UiLanguage, 256, u"English");
    wcscpy_s(frame_.m_ModelKey, 260, u"VX A");
  }
  void TearDown() override {
    // Covers tests that script a failure and do not remove it themselves, such as the one that
    // makes CoCreateInstance fail.
    plat::ClearCallFailures();
    plat::SetTestMode(false);
    plat::SetVirtualClock(false);
    plat::SetExitProcessHook(nullptr);
  }
  // Loads a package configuration made of `body` inside SERTUP_INFO.
  void Config(const std::string& body, const char* multiFunc = "1") {
    // A fatal assertion in a helper leaves just the helper, so after a text that does not load the
    // test body still runs on, without the two calls below. The MultiFunc element is put in here,
    // so `body` must not bring its own.
    ASSERT_TRUE(setup_test::LoadConfigText(std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?><SERTUP_INFO>") +
                                           "<MultiFunc><Type>" + multiFunc + "</Type></MultiFunc>" + body +
                                           "</SERTUP_INFO>"));
    // Has to follow the load, as the type is taken from the configuration just read.
    LoadMultiFuncType();
    // Drops what loading may have logged, so the journal a test reads afterwards starts with the
    // step under test. Tests that expect an empty journal, or that load a new package half way,
    // depend on this.
    plat::JournalClear();
  }
  static fs::path Pkg(const std::string& relative) { return OnDriveC("Pkg/" + relative); }
  // Sets the connection kind together with the list, because the steps choose their list by the
  // kind. Keys are appended to what is already there; a test that needs other targets clears the
  // list first.
  void UsbTargets(std::initializer_list<const char16_t*> keys) {
    frame_.ConnectionKind = kConnectionUsb;
    for (const char16_t* key : keys) wcscpy_s(frame_.m_UsbInstallTargets.emplace_back().modelKey, 260, key);
  }
  // The network counterpart of UsbTargets. Its key buffer is given as 256 characters and not 260,
  // so the two copies cannot share one bound.
  void NetTargets(std::initializer_list<const char16_t*> keys) {
    frame_.ConnectionKind = kConnectionNetwork;
    for (const char16_t* key : keys) wcscpy_s(frame_.m_NetInstallTargets.emplace_back().modelKey, 256, key);
  }
  // Declared before page_, which holds its address: members are destroyed in reverse order, so the
  // page goes before the frame it points to.
  CDlg_MainManage frame_;
  setup_test::RecordingPage page_{&frame_};
};

// ---- TWAIN and program files ------------------------------------------------------

TEST_F(InstallStep, TwainFilesGoIntoEveryDestinationAndProgramFilesByTheirDestination) {
  // The package names its destinations for both builds: this build's under
  // its own architecture element, the other build's under the other one.
  const std::string own = setup_test::kArch, other = setup_test::kOtherArch;
  // Two entries, Twain\missing.ds and Programs\gone.exe, are listed but never put on disk. The
  // "Empty" destination has no source file with its ID. The "Tools" ID appears under both
  // architecture elements, so picking the wrong element would show as a VXOther folder.
  Config(R"(<TwainFile>
      <sourcefile>Twain\%Systembit%\a.ds</sourcefile>
      <sourcefile>Twain\b.ds</sourcefile>
      <sourcefile>Twain\Sub\c.ds</sourcefile>
      <sourcefile>Twain\missing.ds</sourcefile>
      <DstName ID="1">\Windows\twain_32\VX\</DstName>
      <DstName ID="2">\Windows\twain_64\</DstName>
    </TwainFile>
    <Program>
      <Dst>
        <)" + own + R"( ID="Tools">\VX\Tools\</)" + own + R"(>
        <)" + own + R"( ID="Empty">\VX\Empty\</)" + own + R"(>
        <)" + own + R"( ID="Scan">\VX\Deep\Scan\</)" + own + R"(>
        <)" + other + R"( ID="Tools">\VXOther\</)" + other + R"(>
      </Dst>
      <sourcefile ID="Tools">Programs\%Systembit%\tool.exe</sourcefile>
      <sourcefile ID="Scan">Programs\%Systembit%\tool.exe</sourcefile>
      <sourcefile ID="Scan">Programs\gone.exe</sourcefile>
    </Program>)");
  // Each file holds its own path as its text, so a copy can be traced back to the source it came
  // from, even where the name alone would not tell.
  for (const char* f : {"Twain/x64/a.ds", "Twain/b.ds", "Twain/Sub/c.ds", "Programs/x64/tool.exe"})
    Put(Pkg(setup_test::ForWordSize(f)), setup_test::ForWordSize(f));
  CopyTwainFiles(&page_);
  CopyProgramFiles(&page_);
  // Three existing sources times two destinations make six files. Folders in the source name are
  // not carried over: Twain\Sub\c.ds arrives as c.ds directly in both destinations.
  for (const char* folder : {"Windows/twain_32/VX/", "Windows/twain_64/"})
    for (const char* name : {"a.ds", "b.ds", "c.ds"}) EXPECT_TRUE(fs::is_regular_file(OnDriveC(std::string(folder) + name))) << folder << name;
  // A listed file that the package lacks must not leave an empty file under its name either.
  EXPECT_FALSE(fs::exists(OnDriveC("Windows/twain_32/VX/missing.ds")));
  // The same tool.exe is listed under two IDs and so ends up in two folders; the text read here
  // shows that %Systembit% was resolved to this build's word size.
  EXPECT_EQ(setup_test::ReadFileText(OnDriveC("Program Files/VX/Tools/tool.exe")), setup_test::ForWordSize("Programs/x64/tool.exe"));
  EXPECT_TRUE(fs::is_regular_file(OnDriveC("Program Files/VX/Deep/Scan/tool.exe")));
  // A destination without files is made all the same; the other build's is not.
  EXPECT_TRUE(fs::is_directory(OnDriveC("Program Files/VX/Empty")));
  // A file with an unknown or mismatched ID would turn up here if it were dropped into the wrong
  // destination.
  EXPECT_TRUE(fs::is_empty(OnDriveC("Program Files/VX/Empty")));
  EXPECT_FALSE(fs::exists(OnDriveC("Program Files/VXOther")));
  auto traces = Journal("debug");
  // The trace is compared as a whole line, so its wording must stay exactly as the steps write it.
  // Both steps together have to give it twice.
  EXPECT_EQ(std::count(traces.begin(), traces.end(), "files is coping...."), 2);
}

// The lists are empty on the destination side: sources are named and do exist, but there is no
// DstName and no Dst. A missing source therefore cannot be the reason why nothing is copied.
TEST_F(InstallStep, EmptyTwainAndProgramListsCopyAndCreateNothing) {
  Config("<TwainFile><sourcefile>Twain\\b.ds</sourcefile></TwainFile><Program><sourcefile ID=\"T\">b.exe</sourcefile></Program>");
  Put(Pkg("Twain/b.ds"));
  Put(Pkg("b.exe"));
  // Taken after the two Puts, so that the package's own files do not appear as differences. The
  // comparison below looks at file lines alone.
  auto before = plat::testing::TakeSnapshot();
  CopyTwainFiles(&page_);
  CopyProgramFiles(&page_);
  EXPECT_TRUE(plat::testing::DiffLines(plat::testing::SnapshotDiff(before, plat::testing::TakeSnapshot()), "file ").empty());
}

// ---- Flash control ------------------------------------------------------------------

constexpr char16_t kFlashServer[] =
    u"Software\\Classes\\CLSID\\{D27CDB6E-AE6D-11CF-96B8-444553540000}\\InprocServer32";

// Supplies a package whose Flash.ocx is really a small module that registers itself. A test can
// thus tell from the registry whether the installer registered a file and from which path.
class FlashStep : public InstallStep {
 protected:
  void SetUp() override {
    InstallStep::SetUp();
    Config(R"(<DLL_NORMAL><source_dll ID="Flash">Setup\%Systembit%\Flash.ocx</source_dll></DLL_NORMAL>)");
    Put(Pkg(setup_test::ForWordSize("Setup/x64/Flash.ocx")));
    // Put above has already made the folder and a placeholder of one byte; copy_file creates no
    // folders and, without overwrite_existing, would fail on the placeholder.
    fs::copy_file(VX_REGSERVER_MODULE, Pkg(setup_test::ForWordSize("Setup/x64/Flash.ocx")), fs::copy_options::overwrite_existing);
  }
  // A control registered at `path` (a file of version text `version`, or
  // no version resource for null, or no file for an empty path).
  void Registered(const std::u16string& path, const char16_t* version, bool file = true) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kFlashServer, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr), 0);
    // Writes the key's default value, where COM looks for the server's path. The size is in bytes
    // and includes the terminator: a path of 10 characters gives (10 + 1) * 2 = 22.
    RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                   static_cast<DWORD>((path.size() + 1) * 2));
    RegCloseKey(key);
    // Drops the three characters "C:\" and turns the rest into a path below drive C, so
    // C:\Users\User\Flash.ocx becomes Users/User/Flash.ocx. The path must start with a drive,
    // colon and backslash; a shorter text makes substr throw.
    std::string linux = plat::Utf8(path.substr(3));
    std::replace(linux.begin(), linux.end(), '\\', '/');
    // The cases share one path, so the file of the case before has to go. With `file` false the
    // helper stops after this, which leaves a registration that points to nothing.
    fs::remove(OnDriveC(linux));
    if (!file) return;
    Put(OnDriveC(linux), "old control");
    // Version records are set by path and could outlast the file they were made for. Without this,
    // the null version case would still see the text of an earlier case.
    plat::ClearFileVersion(path);
    if (!version) return;
    plat::FileVersionRecord record;
    // The numeric major stays 1 in all cases while the text varies. A control with the text
    // "9,0,124,0" counts as current, so the decision rests on the ProductVersion string and not on
    // this number.
    record.major = 1;
    record.strings.push_back({u"ProductVersion", version});
    ASSERT_TRUE(plat::SetFileVersion(path, record));
  }
};

// Results in this table: 0 means the control is good enough, 2 that its file has no version to
// read, 3 that the package's control is to be installed. The second output is the path to
// overwrite, filled when the old control lies in the system folder. Text without a leading number
// counts as old.
TEST_F(FlashStep, NeedsUpdateByTheRegisteredControl) {
  struct Case {
    const char* name;
    std::u16string path;
    const char16_t* version;
    bool file;
    int result;
    std::u16string given;
  };
  const std::u16string system = u"C:\\Windows\\System32\\Macromed\\Flash\\Flash9.ocx";
  const Case cases[] = {
      {"current", system, u"9,0,124,0", true, 0, u""},
      {"newer", system, u"10,1", true, 0, u""},
      {"older", system, u"8,0,22,0", true, 3, system},
      {"digits then text", system, u"9x", true, 0, u""},
      {"comma only", system, u",", true, 3, system},
      {"empty text", system, u"", true, 3, system},
      {"no version resource", system, nullptr, true, 2, u""},
      {"server file gone", system, u"9,0", false, 3, system},
      // Only the system folder is the installer's to write.
      {"outside the system folder", u"C:\\Users\\User\\Flash.ocx", u"8,0", true, 3, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case begins without a registration, so nothing left by the one before can decide its
    // result.
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"Software\\Classes\\CLSID\\{D27CDB6E-AE6D-11CF-96B8-444553540000}");
    Registered(c.path, c.version, c.file);
    // Filled with a word beforehand, so that an empty result proves the function cleared the
    // buffer and did not just leave it alone.
    WCHAR given[130] = u"stale";
    EXPECT_EQ(FlashControlNeedsUpdate(&page_, given), c.result);
    EXPECT_EQ(std::u16string(given), c.given);
  }
  RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"Software\\Classes\\CLSID\\{D27CDB6E-AE6D-11CF-96B8-444553540000}");
  WCHAR given[130] = u"stale";
  EXPECT_EQ(IsFlashControlRegistered(), 0);
  // The result is 3 here as well as for an old control, so the number alone does not tell the two
  // apart. The path does: empty means there is no file to replace in place.
  EXPECT_EQ(FlashControlNeedsUpdate(&page_, given), 3);
  EXPECT_EQ(given[0], 0);
}

// Digits are read from the start up to the first other character, whatever it is: "10.2" gives 10
// and "9x" gives 9. Text that does not begin with a digit gives 0, as do the empty string and
// null.
TEST_F(FlashStep, MajorVersionReadsTheLeadingNumber) {
  const std::pair<const char16_t*, int> cases[] = {{u"9,0,1", 9}, {u"10.2", 10}, {u"9x", 9}, {u",", 0},
                                                   {u"", 0},      {u"x9", 0}};
  for (const auto& [text, major] : cases) EXPECT_EQ(FlashMajorVersion(text), major) << plat::Utf8(text);
  EXPECT_EQ(FlashMajorVersion(nullptr), 0);
  // A number of any length is current, never an overflow.
  EXPECT_GE(FlashMajorVersion(std::u16string(400, u'9').c_str()), 9);
}

// The fixture registers nothing, so FlashControlNeedsUpdate gives no path to replace and the
// control goes directly into System32 under its package name.
TEST_F(FlashStep, UnregisteredControlIsCopiedToTheSystemFolderAndRegisteredThere) {
  EnsureFlashControl(&page_);
  EXPECT_TRUE(fs::is_regular_file(OnDriveC("Windows/System32/Flash.ocx")));
  // The module writes the path it was loaded from. This value therefore shows that the copy was
  // registered, and not the file in the package folder, which may be gone after the installation.
  EXPECT_EQ(RegText(HKEY_LOCAL_MACHINE, kFlashServer, nullptr), u"C:\\Windows\\System32\\Flash.ocx");
}

TEST_F(FlashStep, OldControlIsReplacedInPlaceAndCurrentOneLeftAlone) {
  // The name differs from the package's Flash.ocx on purpose: replacing in place has to keep the
  // old file's folder and name, or the registered path would no longer lead to the new control.
  const std::u16string path = u"C:\\Windows\\System32\\Macromed\\Flash9d.ocx";
  Registered(path, u"8,0,22,0");
  EnsureFlashControl(&page_);
  // The copied file is the one that registered itself.
  EXPECT_NE(setup_test::ReadFileText(OnDriveC("Windows/System32/Macromed/Flash9d.ocx")), "old control");
  EXPECT_EQ(RegText(HKEY_LOCAL_MACHINE, kFlashServer, nullptr), path);
  EXPECT_FALSE(fs::exists(OnDriveC("Windows/System32/Flash.ocx")));

  // The first half left the package's module at this path. A new marker text makes it visible if
  // the step writes the file a second time.
  Put(OnDriveC("Windows/System32/Macromed/Flash9d.ocx"), "current control");
  plat::FileVersionRecord current;
  current.strings.push_back({u"ProductVersion", u"9,0,45,0"});
  // Replaces the 8,0,22,0 record made by Registered. The registration from the first half still
  // stands, so the version is the one thing that has changed for the second run.
  plat::SetFileVersion(path, current);
  EnsureFlashControl(&page_);
  EXPECT_EQ(setup_test::ReadFileText(OnDriveC("Windows/System32/Macromed/Flash9d.ocx")), "current control");
}

TEST_F(FlashStep, ControlMissingFromThePackageShowsOneBoxAndGoesOn) {
  fs::remove(Pkg(setup_test::ForWordSize("Setup/x64/Flash.ocx")));
  // The answer has to be scripted before the step, because the box comes up in the middle of the
  // call and the test gets no chance to answer it there.
  plat::ScriptMessageBox(IDOK);
  EnsureFlashControl(&page_);
  auto boxes = Journal("msgbox");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("Flash Player软件安装失败，请重新安装。"), std::string::npos) << boxes[0];
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kFlashServer));
}

TEST_F(FlashStep, PackageWithoutControlSkipsTheStep) {
  // Replaces the configuration from SetUp, while Flash.ocx stays in the package folder. The step
  // must go by the entry in the configuration: without one it is silent, whereas an entry without
  // its file shows a box.
  Config("<DLL_NORMAL><source_dll ID=\"DIFX\">x.dll</source_dll></DLL_NORMAL>");
  EnsureFlashControl(&page_);
  EXPECT_TRUE(Journal("msgbox").empty());
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kFlashServer));
}

// ---- Product registry, uninstall entry, start-up values ------------------------------

const char kRegistryPackage[] = R"(
    <DrvPackageVer>1.0.2.5</DrvPackageVer>
    <KEYTYPE><Typename ID="VX A Driver">MFP</Typename></KEYTYPE>
    <MODEL><Model_Info type="1">VX A</Model_Info><Model_Info type="1">VX Unknown</Model_Info></MODEL>
    <PriName><PriModel ID="VX A">VX A Driver</PriModel><PriModel ID="VX B">VX B Driver</PriModel></PriName>
    <FaxName><FaxModel ID="VX A">VX A Fax</FaxModel></FaxName>
    <CreateFolder>
      <Folder><Dir>VX</Dir><Dir>Series</Dir></Folder>
      <uisname>Remove</uisname>
      <uisexe>Uninstall\%Systembit%\remover.exe</uisexe>
      <iconname>\VX\Series\Remove\remove.ico</iconname>
    </CreateFolder>)";

// Sets up a package with two models of which just "VX A" has driver and fax names; "VX Unknown"
// has none, which exercises the failed lookup. "VX B" has a driver name but no fax name and is
// chosen by single tests.
class RegistryStep : public InstallStep {
 protected:
  void SetUp() override {
    InstallStep::SetUp();
    Config(kRegistryPackage);
    Put(Pkg(setup_test::ForWordSize("Uninstall/x64/remover.exe")));
    // The staged copy, separate from the one in the package. The uninstall entry is written only
    // while this file exists, so the tests of that entry need it from the start.
    Put(OnDriveC("Windows/System32/VX/Series/Remove/remover.exe"));
    for (const char16_t* m : {u"VX A", u"VX Unknown"}) wcscpy_s(frame_.m_PackageModels.emplace_back().text, 256, m);
    wcscpy_s(frame_.m_ProductSuffix, 256, u"enus");
  }
  // Picks the value writes whose line contains `key` and returns what follows the last backslash,
  // in writing order. "\SOFTWARE\VX A Driver\" does not match a line with Wow6432Node between the
  // two parts, so the real key and its mirror can be counted apart.
  std::vector<std::string> Sets(const std::string& key) {
    std::vector<std::string> out;
    for (const std::string& line : Journal("registry", "set "))
      if (line.find(key) != std::string::npos) out.push_back(line.substr(line.rfind('\\') + 1));
    return out;
  }
};

TEST_F(RegistryStep, ProductKeysInTableOrderWithTheMirrorOnA64BitWindows) {
  NetTargets({u"VX A"});
  // Goes into the "IP" value checked below. The first network target is the one used.
  wcscpy_s(frame_.m_NetInstallTargets[0].address, 256, u"192.168.1.20");
  WriteModelRegistry(&page_);
  const std::vector<std::string> order = {"Language", "Suffix", "IP", "IP TIME", "Printer", "Scanner", "Scantool",
                                          "Type", "StatusMonitor"};
  // The driver key, the fax key and the models' keys (the unknown model's
  // lookup keeps the name before it).
  std::vector<std::string> sets = Sets("\\SOFTWARE\\VX A Driver\\");
  // Nine values written three times give 27: for the selected model, for "VX A" in the package's
  // list and for "VX Unknown", which still carries the driver name found before it.
  ASSERT_EQ(sets.size(), order.size() * 3) << ::testing::PrintToString(Journal("registry"));
  EXPECT_EQ(std::vector<std::string>(sets.begin(), sets.begin() + 9), order);
  EXPECT_EQ(Sets("\\SOFTWARE\\VX A Fax\\").size(), order.size());
  if (setup_test::kBuild64) {
    // A 64-bit Windows: the package's 32-bit programs get their copy.
    EXPECT_EQ(Sets("Wow6432Node\\VX A Driver\\"),
              (std::vector<std::string>{"Language", "Suffix", "Printer", "Scanner", "Scantool", "Language", "Suffix",
                                        "Printer", "Scanner", "Scantool", "Language", "Suffix", "Printer", "Scanner",
                                        "Scantool"}));
    // The mirror comes between "Scanner" and the subkey "Scantool".
    auto all = Journal("registry");
    // Index of the first journal line that contains the text, or the journal's length when none
    // does. Comparing two indexes compares the order in which the writes happened.
    auto at = [&](const std::string& text) {
      return std::find_if(all.begin(), all.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; }) - all.begin();
    };
    EXPECT_LT(at("VX A Driver\\Scanner"), at("Wow6432Node\\VX A Driver"));
    EXPECT_LT(at("Wow6432Node\\VX A Driver"), at("create HKLM\\SOFTWARE\\VX A Driver\\Scantool"));
  } else {
    // The 32-bit installer runs on a 32-bit Windows only: one registry, no mirror.
    EXPECT_TRUE(Sets("Wow6432Node").empty()) << ::testing::PrintToString(Sets("Wow6432Node"));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, u"Software\\Wow6432Node\\VX A Driver"));
  }
  const char16_t* key = u"Software\\VX A Driver";
  EXPECT_EQ(RegText(HKEY_LOCAL_MACHINE, key, u"IP"), u"192.168.1.20");
  EXPECT_EQ(RegText(HKEY_LOCAL_MACHINE, key, u"Type"), u"MFP");
  EXPECT_EQ(RegText(HKEY_LOCAL_MACHINE, key, u"Printer"), u"C:\\Program Files");
  EXPECT_EQ(RegText(HKEY_LOCAL_MACHINE, key, u"StatusMonitor"), u"C:\\Users\\User\\AppData\\Roaming\\Veltrix");
  EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, u"Software\\VX A Driver\\Scantool"));
  EXPECT_EQ(RegText(HKEY_LOCAL_MACHINE, u"Software\\Wow6432Node\\VX A Driver", u"IP"), u"<none>");
  // Each size covers the terminator.
  DWORD bytes = 0;
  // With no buffer the call reports just the size. "enus" is four characters plus the terminator,
  // each two bytes: 5 * 2 = 10.
  RegGetValueW(HKEY_LOCAL_MACHINE, key, u"Suffix", RRF_RT_REG_SZ, nullptr, nullptr, &bytes);
  EXPECT_EQ(bytes, 10u);
}

// The selected model has a driver name but no fax name: only its driver's
// product key is written, no fax key.
TEST_F(RegistryStep, SelectedModelWithoutAFaxNameGetsNoFaxKey) {
  wcscpy_s(frame_.m_ModelKey, 260, u"VX B");
  // The list from SetUp contains "VX A", which has a fax name and would cause a fax key to be
  // written. Clearing it leaves the selected model as the sole source.
  frame_.m_PackageModels.clear();
  wcscpy_s(frame_.m_PackageModels.emplace_back().text, 256, u"VX B");
  WriteModelRegistry(&page_);
  EXPECT_FALSE(Sets("\\SOFTWARE\\VX B Driver\\").empty());
  EXPECT_TRUE(Sets("Fax").empty()) << ::testing::PrintToString(Sets("Fax"));
  EXPECT_TRUE(Journal("debug", "***write fax").empty());
  // "VX A Fax" is the one fax name in the package, so this is the key that a fallback to another
  // model's name would create.
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, u"Software\\VX A Fax"));
}

// A model key without a driver name names no product key: nothing is
// written into the Software key itself, where no removal would find it.
TEST_F(RegistryStep, ModelWithoutADriverNameWritesNoProductKey) {
  EXPECT_FALSE(WriteProductKeys(u"", u"English", u"enus", u"", u"1"));
  wcscpy_s(frame_.m_ModelKey, 260, u"VX Unknown");
  // A lookup that fails keeps the name found before it. With "VX A" still in front, "VX Unknown"
  // would take over its driver name and the test would never meet an empty one.
  frame_.m_PackageModels.clear();
  wcscpy_s(frame_.m_PackageModels.emplace_back().text, 256, u"VX Unknown");
  WriteModelRegistry(&page_);
  for (const char16_t* root : {u"Software", u"SOFTWARE\\Wow6432Node"}) {
    std::u16string key = root;
    EXPECT_EQ(RegText(HKEY_LOCAL_MACHINE, key.c_str(), u"Language"), u"<none>") << plat::Utf8(key);
    for (const char16_t* sub : {u"\\Printer", u"\\Scanner", u"\\Scantool"})
      EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, (key + sub).c_str())) << plat::Utf8(key + sub);
  }
  // Wider than the key checks above: no value may have been written anywhere, whatever key it
  // belongs to.
  EXPECT_TRUE(Journal("registry", "set ").empty()) << ::testing::PrintToString(Journal("registry"));
}

// A key is compared with the one just before it, not with all earlier ones. A A B therefore gives
// two entries, while A B A gives three and writes the first again. An empty key yields no entry,
// and an empty target list falls back to the selected model "VX A".
TEST_F(RegistryStep, OneUninstallEntryPerChangeOfModel) {
  struct Case {
    const char* name;
    std::vector<const char16_t*> usb, net;
    std::vector<std::string> written;
  };
  const Case cases[] = {
      {"A A B", {u"VX A", u"VX A", u"VX B"}, {}, {"VX A", "VX B"}},
      {"A B A", {u"VX A", u"VX B", u"VX A"}, {}, {"VX A", "VX B", "VX A"}},
      {"empty first key", {u"", u"VX B"}, {}, {"VX B"}},
      {"no USB target", {}, {}, {"VX A"}},
      {"network", {}, {u"VX B", u"VX B"}, {"VX B"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // frame_ lives through the whole loop, so both lists and the kind are reset; otherwise targets
    // would pile up from case to case.
    frame_.m_UsbInstallTargets.clear();
    frame_.m_NetInstallTargets.clear();
    frame_.ConnectionKind = kConnectionUsb;
    for (const char16_t* k : c.usb) wcscpy_s(frame_.m_UsbInstallTargets.emplace_back().modelKey, 260, k);
    if (!c.net.empty()) {
      frame_.ConnectionKind = kConnectionNetwork;
      for (const char16_t* k : c.net) wcscpy_s(frame_.m_NetInstallTargets.emplace_back().modelKey, 256, k);
    }
    plat::JournalClear();
    RegisterUninstallAndShortcuts(&page_);
    std::vector<std::string> written;
    for (const std::string& line : Journal("registry", "set "))
      if (line.find("\\DisplayName") != std::string::npos) {
        size_t end = line.rfind('\\');
        // Takes the part between the last two backslashes: from ...\Uninstall\VX A\DisplayName,
        // `end` is the one before DisplayName and the result is "VX A". DisplayName stands for the
        // entry, so its other values are not counted.
        written.push_back(line.substr(line.rfind('\\', end - 1) + 1, end - line.rfind('\\', end - 1) - 1));
      }
    EXPECT_EQ(written, c.written);
  }
}

TEST_F(RegistryStep, UninstallEntryNamesTheStagedProgramAndIcon) {
  UsbTargets({u"VX A"});
  RegisterUninstallAndShortcuts(&page_);
  std::u16string key = std::u16string(kUninstall) + u"VX A";
  // The path joins the system folder, the folder part of `iconname` and the file name of `uisexe`.
  // It is stored in quotes, unlike DisplayIcon, because this value is a command line.
  EXPECT_EQ(RegText(HKEY_LOCAL_MACHINE, key.c_str(), u"UninstallString"),
            u"\"C:\\Windows\\System32\\VX\\Series\\Remove\\remover.exe\"");
  EXPECT_EQ(RegText(HKEY_LOCAL_MACHINE, key.c_str(), u"DisplayIcon"), u"C:\\Windows\\System32\\VX\\Series\\Remove\\remove.ico");
  EXPECT_EQ(RegText(HKEY_LOCAL_MACHINE, key.c_str(), u"DisplayName"), u"VX A");
  EXPECT_EQ(RegText(HKEY_LOCAL_MACHINE, key.c_str(), u"DisplayVersion"), u"1.0.0.1");
  EXPECT_EQ(RegText(HKEY_LOCAL_MACHINE, key.c_str(), u"Publisher"), u"Veltrix Technology Co., Ltd.");
  // Without its staged program the entry would name a missing file: none is written.
  fs::remove(OnDriveC("Windows/System32/VX/Series/Remove/remover.exe"));
  // Changes the fourth character, so "VX A" becomes "VX B". A new key is needed because the entry
  // for "VX A" from the first half is still in the registry and would hide a missing write.
  frame_.m_UsbInstallTargets[0].modelKey[3] = u'B';
  RegisterUninstallAndShortcuts(&page_);
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, (std::u16string(kUninstall) + u"VX B").c_str()));
}

TEST_F(RegistryStep, RunValueNeedsTheRunKeyAndIsNeverCreated) {
  // The two calls together make sure that the key itself is gone and not merely its contents;
  // either may find nothing left to delete, so their results are not looked at.
  RegDeleteTreeW(HKEY_LOCAL_MACHINE, kRun);
  RegDeleteKeyW(HKEY_LOCAL_MACHINE, kRun);
  EXPECT_EQ(WriteRunValue(u"VX", u"\"C:\\a.exe\""), 3);
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kRun));
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kRun, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr), 0);
  RegCloseKey(key);
  EXPECT_EQ(WriteRunValue(u"VX", u"\"C:\\a.exe\""), 0);
  EXPECT_EQ(RegText(HKEY_LOCAL_MACHINE, kRun, u"VX"), u"\"C:\\a.exe\"");
  // 1024 characters are refused with the same 3 as a missing Run key, so a caller cannot tell the
  // two failures apart by the result.
  EXPECT_EQ(WriteRunValue(u"VX", std::u16string(1024, u'a').c_str()), 3);
}

TEST_F(RegistryStep, StartupProgramIsStartedAndItsQuotedRunValueWritten) {
  Config(std::string(kRegistryPackage) +
         R"(<StartUp><Process Param="VXMon">\Program Files\VX\mon.exe</Process></StartUp>)");
  // The program is taken from the drive Windows is on.
  for (char16_t drive : {u'C', u'D'}) {
    SCOPED_TRACE(static_cast<char>(drive));
    WindowsOnDrive windows(drive);
    // The simulated machine keeps each drive in a folder named by its lower-case letter, so u'D' -
    // u'A' + 'a' gives "d".
    const fs::path program = fs::path(plat::MachineRoot()) / std::string(1, static_cast<char>(drive - u'A' + 'a')) /
                             "Program Files/VX/mon.exe";
    Put(program);
    fs::copy_file(VX_PUSHMON_PROGRAM, program, fs::copy_options::overwrite_existing);
    plat::JournalClear();
    StartStartupProcess(&page_);
    const std::string path = std::string(1, static_cast<char>(drive)) + ":\\Program Files\\VX\\mon.exe";
    // The Run value quotes both the program and its parameter. The command line used to start it
    // now, checked below, quotes the program but not the parameter.
    EXPECT_EQ(plat::Utf8(RegText(HKEY_LOCAL_MACHINE, kRun, u"VXMon")), "\"" + path + "\" \"VXMon\"");
    auto started = Journal("process");
    ASSERT_EQ(started.size(), 1u);
    // rfind with position 0 can match just at the beginning, so this is a prefix test; whatever
    // the journal line holds after the third field is left open.
    EXPECT_EQ(started[0].rfind(path + "|\"" + path + "\" VXMon|1|", 0), 0u) << started[0];
    // The program started in this round is ended before the next one, so the second round again
    // waits for exactly one.
    EXPECT_EQ(EndMonitors(1), 1u);
  }
}

TEST_F(RegistryStep, DriverPackageVersionIsWrittenOnlyWhenThePackageHasOne) {
  WriteDriverPackageVersion(u"VX A");
  EXPECT_EQ(RegText(HKEY_CURRENT_USER, u"Software\\Noviqo\\VX A", u"CurrentVersion"), u"1.0.2.5");
  // The element is present but empty, which has to count the same as no version. Config also
  // clears the journal, so the last check covers everything the second call might have touched in
  // the registry.
  Config("<DrvPackageVer></DrvPackageVer>");
  WriteDriverPackageVersion(u"VX B");
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, u"Software\\Noviqo\\VX B"));
  EXPECT_TRUE(Journal("registry").empty());
}

// ---- Program group and shortcuts -------------------------------------------------------

const char kShortcutPackage[] = R"(
    <CALLWIFI><CallInfo>-wifi</CallInfo></CALLWIFI>
    <MODEL><Model_Info type="3">VX A</Model_Info><Model_Info type="1">VX B</Model_Info><Model_Info type="3">VX A</Model_Info></MODEL>
    <PRTCHMFILE><source_chm ID="English">Help\Sub\guide.chm</source_chm></PRTCHMFILE>
    <SCINF><InfPath ID="VX A">Scanner\%Systembit%\A.inf</InfPath><InfPath ID="VX B">Scanner\%Systembit%\B.inf</InfPath>
      <InfPath ID="VX A2">Scanner\%Systembit%\A.inf</InfPath><InfPath ID="VX C">Scanner\%Systembit%\C.inf</InfPath>
      <InfPath ID="VX B2">Scanner\%Systembit%\B.inf</InfPath></SCINF>
    <ScannerHID><ScannerInfo ID="VX A">USB\VID_2F41&amp;PID_0A0A&amp;MI_01</ScannerInfo></ScannerHID>
    <DLL_NORMAL><source_dll ID="DIFX">Setup\%Systembit%\DIFxAPI.dll</source_dll></DLL_NORMAL>
    <CreateFolder>
      <Folder><Dir>VX</Dir><Dir>Series</Dir></Folder>
      <uisname>Remove</uisname>
      <uisexe>Uninstall\%Systembit%\remover.exe</uisexe>
      <wifiexe>Wlan\%Systembit%\wlanset.exe</wifiexe>
      <pushexe>PushScan\pushset.exe</pushexe>
      <appexe>ScanApp\vxscan.exe</appexe>
      <apregdll>PushScan\pushreg.dll</apregdll>
      <pushmonitor>\VX\Series\PushScan\pushmon.exe</pushmonitor>
      <monitorkey>VXPushMonitor</monitorkey>
    </CreateFolder>)";

// This constant, kInstall and kDesktop end in a backslash. Where the code under test adds another
// one to the install folder, the expected paths contain two in a row.
const std::u16string kGroup = u"C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\VX\\";
const std::u16string kInstall = u"C:\\Program Files\\VX\\Series\\";
const std::u16string kDesktop = u"C:\\Users\\User\\Desktop\\";

// Its package is built to show repeats: "VX A" is listed twice as a type 3 model, and five scanner
// entries name just three INF files in the order A, B, A, C, B. No remover is staged under
// System32, and the links are made all the same.
class ShortcutStep : public InstallStep {
 protected:
  void SetUp() override {
    InstallStep::SetUp();
    Package();
  }
  // Can be called again inside a test to load the same package with another MultiFunc type; the
  // journal starts afresh each time through Config.
  void Package(const char* multiFunc = "1", const std::string& extra = {}) {
    Config(kShortcutPackage + extra, multiFunc);
    Put(Pkg("Help/Sub/guide.chm"));
    Put(Pkg(setup_test::ForWordSize("Uninstall/x64/remover.exe")));
  }
  // A link that cannot be read is recorded as a failure and comes back as empty data, so the
  // caller's comparisons fail as well and nothing has to be tested for null.
  static plat::ShellLinkData Link(const std::u16string& path) {
    plat::ShellLinkData data;
    EXPECT_TRUE(plat::ReadShellLink(path, &data)) << plat::Utf8(path);
    return data;
  }
  // Puts the library and the INF files into the install folder, not the package, since the scanner
  // steps take them from there. Tests leave this call out to get an installation in which the
  // library cannot be found.
  void WithDriverPackageLibrary() {
    Put(OnDriveC(setup_test::ForWordSize("Program Files/VX/Series/Setup/x64/DIFxAPI.dll")));
    fs::copy_file(VX_DIFX_MODULE, OnDriveC(setup_test::ForWordSize("Program Files/VX/Series/Setup/x64/DIFxAPI.dll")),
                  fs::copy_options::overwrite_existing);
    for (const char* inf : {"A", "B", "C"})
      Put(OnDriveC(setup_test::ForWordSize("Program Files/VX/Series/Scanner/x64/") + inf + ".inf"),
          "[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=Image\r\n");
  }
};

TEST_F(ShortcutStep, ProgramGroupHoldsTheLinkTable) {
  CreateShortcuts(u"VX A", u"C:\\Program Files", u"English");
  const std::u16string group = kGroup + u"VX A";
  struct Row {
    std::u16string file, target, arguments, description;
    int show;
  };
  // Just the file name of Help\Sub\guide.chm survives in the help target, which lies in the spool
  // folder of this build's architecture. None of the target files is created by the fixture, so
  // links must be saved without checking that their targets exist. The last description is
  // literally two quote characters.
  const Row rows[] = {
      {u"\\帮助文件.lnk", u"C:\\Windows\\System32\\spool\\drivers\\" + std::u16string(setup_test::kSpoolArch16) + u"\\3\\guide.chm", u"",
       u"帮助文件可以为您提供关于Veltrix K7120-K7150-K7160系列打印机的所有信息", 5},
      {u"\\卸载.lnk", u"C:\\Windows\\System32\\VX\\Series\\Remove\\remover.exe", u"",
       u"卸载您的Veltrix K7120-K7150-K7160打印机驱动", 5},
      {u"\\无线网络配置工具.lnk", kInstall + setup_test::ForWordSize(u"Wlan\\x64\\wlanset.exe"), u" \"-wifi\" \"English\"", u"", 5},
      {u"\\韦创推扫管理器.lnk", kInstall + u"PushScan\\pushset.exe", u"", u"为您提供推扫设置", 1},
      {u"\\韦创扫描应用软件.lnk", kInstall + u"ScanApp\\vxscan.exe", u"\"VX A\"", u"\"\"", 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(plat::Utf8(row.file));
    plat::ShellLinkData link = Link(group + row.file);
    EXPECT_EQ(link.path, row.target);
    EXPECT_EQ(link.arguments, row.arguments);
    EXPECT_EQ(link.description, row.description);
    EXPECT_EQ(link.showCommand, row.show);
  }
  // The model is listed twice as network-capable: its tool link is written twice.
  auto links = SavedLinks();
  EXPECT_EQ(std::count_if(links.begin(), links.end(),
                          [](const std::string& l) { return l.find("无线网络配置工具") != std::string::npos; }),
            2);
  // Nothing in the fixture makes this folder, so CreateShortcuts must have created it.
  EXPECT_TRUE(fs::is_directory(OnDriveC("Program Files/VX/Series")));
}

TEST_F(ShortcutStep, GroupTakesTheDriveOfTheWindowsFolder) {
  const char16_t* shellFolders = u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
  struct Case {
    char16_t windows;
    std::u16string commonPrograms, group;
  };
  const std::u16string menu = u"\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs";
  // With Windows on another drive than C, the first letter of the registered folder is replaced
  // and the rest kept, so E:\Menu\Programs becomes D:\Menu\Programs. The row with a small "d:"
  // expects a capital D, as the letter is replaced there too.
  const Case cases[] = {
      {u'C', u"C:" + menu, u"C:" + menu},
      {u'D', u"C:" + menu, u"D:" + menu},
      {u'D', u"E:\\Menu\\Programs", u"D:\\Menu\\Programs"},
      {u'D', u"d:" + menu, u"D:" + menu},
      // On C: the value is taken as it stands.
      {u'C', u"E:\\Menu\\Programs", u"E:\\Menu\\Programs"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(plat::Utf8(std::u16string(1, c.windows) + u" " + c.commonPrograms));
    WindowsOnDrive windows(c.windows);
    ASSERT_EQ(RegSetKeyValueW(HKEY_LOCAL_MACHINE, shellFolders, u"Common Programs", REG_SZ, c.commonPrograms.c_str(),
                              static_cast<DWORD>((c.commonPrograms.size() + 1) * sizeof(char16_t))),
              ERROR_SUCCESS);
    // The same folder exists on all three drives, so where the group lands depends on the path the
    // step builds and not on which folder happens to be present.
    for (const char* drive : {"c", "d", "e"}) fs::create_directories(fs::path(plat::MachineRoot()) / drive / "Menu/Programs");
    CreateShortcuts(u"VX A", u"C:\\Program Files", u"English");
    EXPECT_NE(GetFileAttributesW((c.group + u"\\VX\\VX A\\卸载.lnk").c_str()), INVALID_FILE_ATTRIBUTES);
    for (const char* drive : {"c", "d", "e"}) fs::remove_all(fs::path(plat::MachineRoot()) / drive / "Menu");
    // Two cases expect their group at the same place on D:. Without this removal the link from the
    // earlier one would satisfy the later one even if it wrote nothing.
    for (const char* drive : {"c", "d"})
      fs::remove_all(fs::path(plat::MachineRoot()) / drive / "ProgramData/Microsoft/Windows/Start Menu/Programs/VX");
  }
}

TEST_F(ShortcutStep, HelpLinkOpensTheDriverDirectoryWithoutTheLanguagesHelpFile) {
  // Removes the file SetUp placed in the package. The configuration still names it, so it is the
  // missing file that turns the link's target into the plain driver directory.
  fs::remove(Pkg("Help/Sub/guide.chm"));
  CreateShortcuts(u"VX B", u"C:\\Program Files", u"English");
  EXPECT_EQ(Link(kGroup + u"VX B\\帮助文件.lnk").path,
            u"C:\\Windows\\System32\\spool\\drivers\\" + std::u16string(setup_test::kSpoolArch16));
  // A model that is not network-capable has no tool link.
  EXPECT_FALSE(fs::exists(OnDriveC("ProgramData/Microsoft/Windows/Start Menu/Programs/VX/VX B/无线网络配置工具.lnk")));
}

// The two scan links are made whatever the package's kind, their targets
// need not exist; a scan program the package does not name gets no link,
// which would open the install folder itself.
TEST_F(ShortcutStep, ScanLinksFollowTheScanProgramsThePackageNames) {
  const std::string push = "<pushexe>PushScan\\pushset.exe</pushexe>", app = "<appexe>ScanApp\\vxscan.exe</appexe>";
  const struct {
    const char* what;
    const char* multiFunc;
    bool push, app;
  } cases[] = {
      {"a printer-only package naming both", "0", true, true},
      {"a multifunction package naming both", "1", true, true},
      {"a printer-only package naming only the scan application", "0", false, true},
      {"a multifunction package naming only the push-scan manager", "1", true, false},
      {"a multifunction package naming neither", "1", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh copy for each case, because the erasing below changes it. The two texts must match
    // the package text letter for letter: a find without a match makes erase throw.
    std::string body = kShortcutPackage;
    if (!c.push) body.erase(body.find(push), push.size());
    if (!c.app) body.erase(body.find(app), app.size());
    Config(body, c.multiFunc);
    CreateShortcuts(u"VX A", u"C:\\Program Files", u"English");
    const std::vector<std::string> links = SavedLinks();
    auto count = [&](const char* name) {
      return std::count_if(links.begin(), links.end(),
                           [&](const std::string& l) { return l.find(name) != std::string::npos; });
    };
    EXPECT_EQ(count("韦创推扫管理器.lnk"), c.push ? 1 : 0) << ::testing::PrintToString(links);
    EXPECT_EQ(count("韦创扫描应用软件.lnk"), c.app ? 1 : 0) << ::testing::PrintToString(links);
    // The other four links are help, uninstall and the wireless tool's, which is saved twice for
    // the repeated model. The two bools add 0 or 1 each, so a package that names only the scan
    // application gives 5.
    EXPECT_EQ(links.size(), 4u + c.push + c.app) << ::testing::PrintToString(links);
  }
}

// The configuration lists the folders VX and Series, but the groups hang directly below VX: Series
// is part of the install folder and not of the Start menu path.
TEST_F(ShortcutStep, TwoModelsGetTwoGroupsUnderTheFirstFolder) {
  UsbTargets({u"VX A", u"VX B"});
  RegisterUninstallAndShortcuts(&page_);
  EXPECT_TRUE(fs::exists(OnDriveC("ProgramData/Microsoft/Windows/Start Menu/Programs/VX/VX A/卸载.lnk")));
  EXPECT_TRUE(fs::exists(OnDriveC("ProgramData/Microsoft/Windows/Start Menu/Programs/VX/VX B/卸载.lnk")));
}

TEST_F(ShortcutStep, ALinkObjectThatCannotBeMadeStopsTheLaterLinks) {
  // The expected single link places the failure at the second link object: the help link is
  // already saved, the uninstall link fails and the rest are not tried. The failure is taken back
  // in TearDown.
  plat::FailCall("CoCreateInstance", plat::CallFailure{static_cast<DWORD>(E_OUTOFMEMORY), 2, 1, -1});
  CreateShortcuts(u"VX A", u"C:\\Program Files", u"English");
  auto links = SavedLinks();
  ASSERT_EQ(links.size(), 1u) << ::testing::PrintToString(links);
  EXPECT_NE(links[0].find("帮助文件"), std::string::npos);
}

TEST_F(ShortcutStep, ScanAppFolderNameDropsOnlyLeadingBackslashes) {
  // The result is the text before the backslash that follows the folder name, once leading
  // backslashes are gone. Names without a folder give an empty text. "SScan" guards against
  // stripping a leading letter along with the backslashes.
  const std::pair<const char16_t*, const char16_t*> cases[] = {
      {u"ScanApp\\vxscan.exe", u"ScanApp"}, {u"\\\\ScanApp\\vxscan.exe", u"ScanApp"}, {u"vxscan.exe", u""},
      {u"\\vxscan.exe", u""},               {u"", u""},                             {u"SScan\\a.exe", u"SScan"}};
  for (const auto& [appexe, part] : cases) {
    WCHAR out[260] = u"stale";
    ScanAppFolderName(appexe, out, 260);
    EXPECT_EQ(std::u16string(out), part) << plat::Utf8(appexe);
  }
  // "LongName" needs nine characters with its terminator and the buffer has four. The result is
  // empty, not cut to "Lon", which would name a different folder.
  WCHAR small[4] = u"x";
  ScanAppFolderName(u"LongName\\a.exe", small, 4);
  EXPECT_EQ(small[0], 0);
}

TEST_F(ShortcutStep, DesktopLinksFollowChangesOfModel) {
  WithDriverPackageLibrary();
  // As with the uninstall entries, each key is compared with its predecessor: K1 K1 K2 K1 gives
  // K1, K2 and K1 again. The last save goes to the same path as the first, so the desktop ends up
  // with two files from three writes.
  NetTargets({u"K1", u"K1", u"K2", u"K1"});
  InstallScannerByDifx(&page_);
  auto links = SavedLinks();
  // kInstall already ends in a backslash, so the expected paths contain a double one before
  // ScanApp.
  const std::string folder = plat::Utf8(kInstall) + "\\ScanApp\\";
  EXPECT_EQ(links, (std::vector<std::string>{
                       plat::Utf8(kDesktop) + "韦创扫描应用软件 K1.lnk|" + folder + "vxscan.exe",
                       plat::Utf8(kDesktop) + "韦创扫描应用软件 K2.lnk|" + folder + "vxscan.exe",
                       plat::Utf8(kDesktop) + "韦创扫描应用软件 K1.lnk|" + folder + "vxscan.exe",
                   }));
  plat::ShellLinkData link = Link(kDesktop + u"韦创扫描应用软件 K2.lnk");
  EXPECT_EQ(link.arguments, u"\"K2\"");
  EXPECT_EQ(link.workingDirectory, kInstall + u"\\ScanApp\\");
}

// A network install without targets: the printers the wireless tool set
// up name the desktop links, not the USB printers that could have been.
TEST_F(ShortcutStep, NetworkInstallWithoutTargetsTakesThePrintersSetUpByTheWirelessTool) {
  WithDriverPackageLibrary();
  frame_.ConnectionKind = kConnectionNetwork;
  wcscpy_s(frame_.m_WifiTargets.emplace_back().modelKey, 260, u"K2");
  // K9 is there to be ignored: if this list were used instead of m_WifiTargets, its name would
  // appear in the links.
  wcscpy_s(frame_.usbPrintWifi_Vec.emplace_back().modelKey, 260, u"K9");
  InstallScannerByDifx(&page_);
  const std::string folder = plat::Utf8(kInstall) + "\\ScanApp\\";
  EXPECT_EQ(SavedLinks(), (std::vector<std::string>{plat::Utf8(kDesktop) + "韦创扫描应用软件 K2.lnk|" + folder + "vxscan.exe"}));
}

TEST_F(ShortcutStep, AppexeWithoutFolderGivesThreeBackslashes) {
  // Loaded directly, without Config, so the multifunction type read in SetUp stays in force. There
  // are no targets, and the link takes the selected model "VX A".
  ASSERT_TRUE(setup_test::LoadConfigText(
      "<SERTUP_INFO><MultiFunc><Type>1</Type></MultiFunc><CreateFolder><Folder><Dir>VX</Dir></Folder>"
      "<appexe>vxscan.exe</appexe></CreateFolder></SERTUP_INFO>"));
  plat::JournalClear();
  CreateScanDesktopShortcuts(frame_, u"C:\\Program Files\\VX\\");
  plat::ShellLinkData link = Link(kDesktop + u"韦创扫描应用软件 VX A.lnk");
  // One backslash ends the install path, one comes before the folder name and one after it. With
  // an empty folder name the three stand side by side.
  EXPECT_EQ(link.path, u"C:\\Program Files\\VX\\\\\\vxscan.exe");
}

// ---- Scanner packages and push-scan -------------------------------------------------------

TEST_F(ShortcutStep, ScannerPackagesInstallEachInfOnceInListOrder) {
  WithDriverPackageLibrary();
  // One target is enough: B.inf and C.inf are installed too, so the list of INF files comes from
  // the package and not from the chosen models.
  UsbTargets({u"VX A"});
  InstallScannerByDifx(&page_);
  std::vector<std::string> installed;
  for (const std::string& t : Journal("debug", "正在执行m_pfnInstallPrinterByDifx"))
    installed.push_back(t.substr(t.rfind('\\') + 1));
  // The entries run A, B, A, C, B. Neither repeat directly follows its first occurrence, so a
  // comparison with just the previous entry would install A and B twice; a file has to be checked
  // against all earlier ones.
  EXPECT_EQ(installed, (std::vector<std::string>{"A.inf", "B.inf", "C.inf"}));
  EXPECT_TRUE(fs::exists(OnDriveC("Users/User/Desktop/韦创扫描应用软件 VX A.lnk")));
}

TEST_F(ShortcutStep, NotExactlyMultifunctionInstallsNoScannerPart) {
  // Library, INF files and a target are all in place, so nothing but the type can hold the steps
  // back.
  WithDriverPackageLibrary();
  UsbTargets({u"VX A"});
  // The type is compared as exact text: "1 " with its trailing space is refused like an empty or
  // another value.
  for (const char* type : {"1 ", "", "2"}) {
    SCOPED_TRACE(type);
    Package(type);
    InstallScannerByDifx(&page_);
    InstallScannerLegacy(&page_);
    EXPECT_TRUE(Journal("link").empty());
    EXPECT_TRUE(Journal("debug", "正在执行").empty());
    EXPECT_TRUE(Journal("setupapi").empty());
  }
}

TEST_F(ShortcutStep, WithoutTheDriverPackageLibraryNoDesktopShortcut) {
  // The package is multifunction and has a target, which leaves the missing library as the one
  // reason for no link.
  UsbTargets({u"VX A"});
  InstallScannerByDifx(&page_);
  EXPECT_TRUE(Journal("link").empty());
}

TEST_F(ShortcutStep, LegacyScannerStoresEachInfOnceWithItsWaits) {
  WithDriverPackageLibrary();
  frame_.ConnectionKind = kConnectionUsb;
  ULONGLONG start = GetTickCount64();
  InstallScannerLegacy(&page_);
  // The fixture's virtual clock is on, so the step's waits are read as differences of
  // GetTickCount64. The bound is a minimum for all waits together.
  EXPECT_GE(GetTickCount64() - start, 1500u);
  std::vector<std::string> paths;
  for (const std::string& t : Journal("debug", plat::Utf8(kInstall))) paths.push_back(t.substr(t.rfind('\\') + 1));
  EXPECT_EQ(paths, (std::vector<std::string>{"A.inf", "B.inf", "C.inf"}));
  // With an empty USB list, the selected model's shortcut alone.
  EXPECT_EQ(SavedLinks().size(), 1u);
}

TEST_F(ShortcutStep, PushScanRegistersWritesItsRunValueAndStartsTheMonitorHidden) {
  // Registration takes the library from the system folder joined with `apregdll`, so the test
  // places it there and not in the package. Put makes the folder that copy_file needs.
  Put(OnDriveC("Windows/System32/PushScan/pushreg.dll"));
  fs::copy_file(VX_REGSERVER_MODULE, OnDriveC("Windows/System32/PushScan/pushreg.dll"), fs::copy_options::overwrite_existing);
  Put(OnDriveC("Program Files/VX/Series/PushScan/pushmon.exe"));
  fs::copy_file(VX_PUSHMON_PROGRAM, OnDriveC("Program Files/VX/Series/PushScan/pushmon.exe"),
                fs::copy_options::overwrite_existing);
  RegisterPushScan(&page_);
  EXPECT_EQ(RegText(HKEY_LOCAL_MACHINE, u"Software\\VX Test Servers\\pushreg.dll", nullptr),
            u"C:\\Windows\\System32\\PushScan\\pushreg.dll");
  EXPECT_EQ(RegText(HKEY_LOCAL_MACHINE, kRun, u"VXPushMonitor"),
            u"\"C:\\Program Files\\VX\\Series\\PushScan\\pushmon.exe\"");
  // Fatal on purpose: the next line indexes the first trace of the monitor, which exists only if
  // it really ran. Ending it also keeps it out of the second half.
  ASSERT_EQ(EndMonitors(1), 1u);
  EXPECT_NE(Journal("debug", "pushmon ")[0].find("show=0"), std::string::npos);

  // Without a start-up value name the component registers, and nothing else.
  RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"Software\\VX Test Servers");
  // `pushmonitor` is still set and its program still on disk, so the empty `monitorkey` alone has
  // to keep the monitor from being started.
  ASSERT_TRUE(setup_test::LoadConfigText(std::string("<SERTUP_INFO><CreateFolder><apregdll>PushScan\\pushreg.dll</apregdll>"
                                                     "<pushmonitor>\\VX\\Series\\PushScan\\pushmon.exe</pushmonitor>"
                                                     "<monitorkey></monitorkey></CreateFolder></SERTUP_INFO>")));
  HKEY run = nullptr;
  // The first half wrote this value, and a value left from then would look like a new one.
  // Clearing the journal below serves the same purpose for the process started earlier.
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kRun, 0, KEY_WRITE, &run), 0);
  RegDeleteValueW(run, u"VXPushMonitor");
  RegCloseKey(run);
  plat::JournalClear();
  RegisterPushScan(&page_);
  EXPECT_NE(RegText(HKEY_LOCAL_MACHINE, u"Software\\VX Test Servers\\pushreg.dll", nullptr), u"<none>");
  EXPECT_EQ(RegText(HKEY_LOCAL_MACHINE, kRun, u"VXPushMonitor"), u"<none>");
  EXPECT_TRUE(Journal("process").empty());
}

TEST_F(ShortcutStep, RegistrationLibraryPathThatDoesNotFitLoadsNothing) {
  // 250 letters and the 12 characters of "\pushreg.dll" make 262, more than MAX_PATH (260) even
  // before a folder is put in front. The step must give up and not load a library from a shortened
  // path.
  ASSERT_TRUE(setup_test::LoadConfigText("<SERTUP_INFO><CreateFolder><apregdll>" + std::string(250, 'a') +
                                         "\\pushreg.dll</apregdll></CreateFolder></SERTUP_INFO>"));
  plat::JournalClear();
  RegisterPushScan(&page_);
  EXPECT_TRUE(Journal("debug", "dll here").empty());
}

}  // namespace

namespace {

TEST_F(ShortcutStep, DesktopLinkOnAFullDiskFailsAndLeavesNoFile) {
  // The disk fails while the link file is being written, not when the link object is made, so a
  // partly written file may exist that the function has to remove.
  plat::FailCall("DiskWrite", plat::CallFailure{ERROR_DISK_FULL, 1, 0, 10});
  bool saved = CreateDesktopShotCut(u"Scan", u"C:\\Program Files\\VX\\Series\\\\ScanApp\\", u"VX A");
  // Taken back before the checks, so that they look at the file system without the scripted
  // failure in force.
  plat::ClearCallFailures();
  EXPECT_FALSE(saved);
  EXPECT_FALSE(fs::exists(OnDriveC("Users/User/Desktop/Scan VX A.lnk")));
}

}  // namespace
