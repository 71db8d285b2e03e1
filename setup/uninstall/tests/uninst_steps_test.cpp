// The removal steps one by one: the path builders, folder trees with
// junctions, per-user data, the INF store, device nodes, registry walks and
// the spooler's stop around the copied files. Each test's machine holds the
// package's objects beside decoys that must stay.
#include <difxapi.h>
#include <gtest/gtest.h>
#include <plat/devices.h>
#include <plat/failcall.h>
#include <plat/files.h>
#include <plat/machine.h>
#include <plat/services.h>
#include <plat/spooler.h>
#include <setupapi.h>
#include <snapshot.h>
#include <winspool.h>
#include <winspool_setup.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "config.h"
#include "uninst_doing.h"
#include "uninst_fixture.h"
#include "uninst_paths.h"
#include "uninst_steps.h"
#include "word_size.h"

namespace {

using namespace uninst_test;

// Runs the removal steps one at a time on a machine that holds the package's objects next to
// similar ones that must survive. A test writes files, keys, device nodes or services, has
// LoadSteps put a configuration in force, calls a step and then checks its return code and what is
// left. The loaded configuration is shared by the whole process, so the last load before a step
// decides what that step works on. Later fixtures add the frame and page for the registry steps,
// and a driver without a printer for the spooler cases. The last test runs the full sequence and
// compares snapshots of the machine.
bool Exists(const std::u16string& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Writes a file at a Windows path of drive C: or D:.
void Put(const std::u16string& path, const std::string& bytes = "x") {
  // Cuts the three characters of the drive and root, so C:\Pkg\locked.txt becomes Pkg/locked.txt;
  // a path that does not start with a letter, a colon and a backslash would lose part of its name.
  std::string relative = plat::Utf8(path.substr(3));
  for (char& c : relative)
    if (c == '\\') c = '/';
  WriteBytes(OnDrive(static_cast<char>(tolower(path[0])), relative), bytes);
}
// Takes a path that already uses forward slashes and is relative to the drive's root.
void PutOn(char drive, const std::string& relative) { WriteBytes(OnDrive(drive, relative), "x"); }

// A configuration of the package's folder texts and `rest`, loaded.
void LoadSteps(const std::string& dirs, const std::string& rest = {}) {
  // Both arguments go into the XML as they are, so callers write an ampersand of a device ID as
  // &amp;. The multifunction type is fixed at 1.
  const std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?><SERTUP_INFO><MultiFunc><Type>1</Type></MultiFunc>"
                          "<CreateFolder><Folder>" + dirs + "</Folder></CreateFolder>" + rest + "</SERTUP_INFO>";
  // Written outside the program folder, so the SetupCFG.xml of the installed copy stays as the
  // fixture made it.
  WriteBytes(OnDriveC("cfg/SetupCFG.xml"), xml);
  // A failed load ends this helper but not the test that called it, which goes on with the failure
  // recorded.
  ASSERT_TRUE(LoadConfigFile(u"C:\\cfg\\SetupCFG.xml"));
  LoadMultiFuncType();
}

// Two folder texts without separators of their own; they join to \VX\ZX5531C Series, the folder
// the tests below fill.
const char kDirs[] = "<Dir>VX</Dir><Dir>ZX5531C Series</Dir>";

// Separators at the ends of a text are evened out: "\VX\" and "ZX5531C Series\\" give \VX\ZX5531C
// Series. One bad text refuses the whole list, as "VX" followed by an empty text shows, because
// dropping it would leave \VX, a folder that other products may share. Parent steps, doubled inner
// separators, drive letters and wildcards are refused too.
TEST(RemovalPaths, FolderTextsJoinWithOneSeparatorAndRefuseWhatClimbsOut) {
  struct {
    std::vector<std::u16string> texts;
    const char16_t* relative;  // nullptr: refused
  } cases[] = {
      {{u"VX", u"ZX5531C Series"}, u"\\VX\\ZX5531C Series"},
      {{u"\\VX", u"\\ZX5531C Series"}, u"\\VX\\ZX5531C Series"},
      {{u"\\VX\\", u"ZX5531C Series\\\\"}, u"\\VX\\ZX5531C Series"},
      {{u"VX\\Sub"}, u"\\VX\\Sub"},
      {{}, nullptr},
      {{u"\\"}, nullptr},
      {{u"VX", u""}, nullptr},
      {{u".."}, nullptr},
      {{u"VX\\..\\.."}, nullptr},
      {{u"VX\\\\Sub"}, nullptr},
      {{u"C:\\Users"}, nullptr},
      {{u"*"}, nullptr},
  };
  for (const auto& c : cases) {
    // Set anew for each case, so a result left by the case before cannot satisfy the comparison.
    std::u16string out = u"unchanged";
    EXPECT_EQ(RelativeFolderOf(c.texts, &out), c.relative != nullptr) << plat::Utf8(c.texts.empty() ? u"" : c.texts[0]);
    if (c.relative) { EXPECT_EQ(out, c.relative); }
  }
  // Being below is judged by whole folder names and without regard to case: RoamingX shares its
  // first letters with Roaming but is its neighbour. Dots are resolved first, so Roaming\VX\.. is
  // Roaming itself and refused, while Roaming\.\\VX still counts as below. A folder is not below
  // itself, which keeps a base from being taken for a package folder.
  struct {
    const char16_t *path, *base;
    bool below;
  } below[] = {
      {u"C:\\Users\\bob\\AppData\\Roaming\\VX", u"C:\\Users\\bob\\AppData\\Roaming", true},
      {u"c:\\users\\BOB\\appdata\\roaming\\VX\\", u"C:\\Users\\bob\\AppData\\Roaming\\", true},
      {u"C:\\Users\\bob\\AppData\\Roaming", u"C:\\Users\\bob\\AppData\\Roaming", false},
      {u"C:\\Users\\bob\\AppData\\RoamingX", u"C:\\Users\\bob\\AppData\\Roaming", false},
      {u"C:\\Users\\bob\\AppData\\Roaming\\VX\\..", u"C:\\Users\\bob\\AppData\\Roaming", false},
      {u"C:\\Users\\bob\\AppData\\Roaming\\.\\\\VX", u"C:\\Users\\bob\\AppData\\Roaming", true},
      {u"C:\\..\\x", u"C:", false},
  };
  for (const auto& c : below) EXPECT_EQ(IsStrictlyBelow(c.path, c.base), c.below) << plat::Utf8(c.path);
  std::u16string out;
  // A separator at the end of the base and one at the start of the relative text become a single
  // one. A lone backslash is refused since it would name the base itself, and a relative text of
  // 1100 characters is refused as well.
  EXPECT_TRUE(FolderBelow(u"C:\\Program Files\\", u"\\VX\\ZX", &out));
  EXPECT_EQ(out, u"C:\\Program Files\\VX\\ZX");
  EXPECT_FALSE(FolderBelow(u"C:\\Program Files", u"\\", &out));
  EXPECT_FALSE(FolderBelow(u"C:\\Program Files", std::u16string(1100, u'a'), &out));
}

class RemovalSteps : public UninstallTest {};

// The junction lies inside the tree and points at a user's documents. A walk that entered it like
// a folder would delete letter.txt, so the link itself has to go and its target has to stay.
TEST_F(RemovalSteps, FolderTreeRemovesJunctionsAsLinksAndReadOnlyFiles) {
  Put(u"C:\\Users\\bob\\Documents\\letter.txt");
  Put(u"C:\\Pkg\\a\\b\\deep.txt");
  Put(u"C:\\Pkg\\locked.txt");
  // Windows refuses to delete a file with this attribute, so the tree goes completely only if the
  // step clears it first.
  ASSERT_TRUE(SetFileAttributesW(u"C:\\Pkg\\locked.txt", FILE_ATTRIBUTE_READONLY));
  ASSERT_TRUE(plat::CreateJunction(u"C:\\Pkg\\a\\docs", u"C:\\Users\\bob\\Documents"));
  EXPECT_EQ(DeleteFolderTree(u"C:\\Pkg"), 0);
  EXPECT_FALSE(Exists(u"C:\\Pkg"));
  EXPECT_TRUE(Exists(u"C:\\Users\\bob\\Documents\\letter.txt"));

  // A junction given as the folder itself: only the link goes.
  ASSERT_TRUE(plat::CreateJunction(u"C:\\Top", u"C:\\Users\\bob\\Documents"));
  EXPECT_EQ(DeleteFolderTree(u"C:\\Top"), 0);
  EXPECT_FALSE(Exists(u"C:\\Top"));
  EXPECT_TRUE(Exists(u"C:\\Users\\bob\\Documents\\letter.txt"));

  Put(u"C:\\plain.txt");
  // A path that names a file is accepted and the file removed, with 0 as for a folder; a path that
  // names nothing gives 2.
  EXPECT_EQ(DeleteFolderTree(u"C:\\plain.txt"), 0);
  EXPECT_FALSE(Exists(u"C:\\plain.txt"));
  EXPECT_EQ(DeleteFolderTree(u"C:\\missing"), 2);
}

// The walk starts at the given folder and goes up while folders are empty. With base C:\A it
// removes C and B and keeps A, although A is then empty too. A file in B stops it after C. When
// the folder is the base, or does not lie below it, nothing goes, not even the empty start folder.
TEST_F(RemovalSteps, EmptyFoldersGoUpToTheirBaseOnly) {
  struct {
    const char* name;
    bool fileInB;
    const char16_t* base;
    std::vector<const char16_t*> gone, kept;
  } cases[] = {
      {"all empty", false, u"C:\\A", {u"C:\\A\\B\\C", u"C:\\A\\B"}, {u"C:\\A"}},
      {"a file in B", true, u"C:\\A", {u"C:\\A\\B\\C"}, {u"C:\\A\\B", u"C:\\A"}},
      {"folder is the base", false, u"C:\\A\\B\\C", {}, {u"C:\\A\\B\\C"}},
      {"another base", false, u"C:\\Other", {}, {u"C:\\A\\B\\C"}},
  };
  for (const auto& c : cases) {
    // Each case gets a fresh tree, because the case before may have removed parts of it.
    fs::remove_all(OnDriveC("A"));
    fs::create_directories(OnDriveC("A/B/C"));
    if (c.fileInB) Put(u"C:\\A\\B\\keep.txt");
    RemoveEmptyFolders(u"C:\\A\\B\\C", c.base);
    for (auto p : c.gone) EXPECT_FALSE(Exists(p)) << c.name << " " << plat::Utf8(p);
    for (auto p : c.kept) EXPECT_TRUE(Exists(p)) << c.name << " " << plat::Utf8(p);
  }
}

// The profiles are found through the ProfileList keys and not by listing C:\Users: Carol's
// ProfileImagePath is moved to D:, and her data there has to go as well. In each profile only the
// folder made from the configured texts is removed, then its parents as far as they are empty,
// with Roaming itself kept.
TEST_F(RemovalSteps, PerUserDataOfEveryProfileAndNothingElse) {
  // The returned text serves as the name of the profile's key below ProfileList.
  const std::u16string bob = plat::AddUserProfile(u"bob"), carol = plat::AddUserProfile(u"carol"),
                       dave = plat::AddUserProfile(u"dave");
  // Carol's profile lives on D:.
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, (u"Software\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList\\" + carol).c_str(),
                          0, KEY_SET_VALUE, &key),
            ERROR_SUCCESS);
  const std::u16string onD = u"D:\\Users\\carol";
  // The size is in bytes and includes the terminating null: the 14 characters of D:\Users\carol
  // give (14 + 1) * 2 = 30.
  RegSetValueExW(key, u"ProfileImagePath", 0, REG_SZ, reinterpret_cast<const BYTE*>(onD.c_str()),
                 static_cast<DWORD>((onD.size() + 1) * 2));
  RegCloseKey(key);
  WCHAR appData[MAX_PATH] = {};
  // The shell names the folder of the account that runs the test, which need not be one of the
  // three profiles added above.
  SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, appData);
  const std::u16string mine = std::u16string(appData) + u"\\VX\\ZX5531C Series\\prnui.dat";
  Put(mine);
  Put(u"C:\\Users\\bob\\AppData\\Roaming\\VX\\ZX5531C Series\\state.bin");
  ASSERT_TRUE(SetFileAttributesW(u"C:\\Users\\bob\\AppData\\Roaming\\VX\\ZX5531C Series\\state.bin", FILE_ATTRIBUTE_READONLY));
  // Decoys: another program's files beside the package's, a look-alike
  // folder, a junction to another user's documents, an empty Roaming.
  Put(u"C:\\Users\\bob\\AppData\\Roaming\\VX\\Other Product\\keep.txt");
  // The same two names joined by a space instead of a separator: a neighbour of the VX folder, so
  // a comparison by leading text alone would take it.
  Put(u"C:\\Users\\bob\\AppData\\Roaming\\VX ZX5531C Series\\keep.txt");
  Put(u"C:\\Users\\carol\\Documents\\letter.txt");
  // Placed inside the folder that is removed, so the per-user step also has to drop a junction
  // without following it.
  ASSERT_TRUE(plat::CreateJunction(u"C:\\Users\\bob\\AppData\\Roaming\\VX\\ZX5531C Series\\docs", u"C:\\Users\\carol\\Documents"));
  PutOn('d', "Users/carol/AppData/Roaming/VX/ZX5531C Series/cfg.dat");
  // Dave has no package data. His empty Roaming folder shows that the clean-up of empty folders
  // does not take the base.
  fs::create_directories(OnDriveC("Users/dave/AppData/Roaming"));
  // The service profiles' folders are never looked at.
  Put(u"C:\\Windows\\ServiceProfiles\\LocalService\\AppData\\Roaming\\VX\\ZX5531C Series\\svc.dat");

  // A text of separators alone gives no folder name, so the step has to stop with 3 before it
  // touches a profile. This runs ahead of the valid configuration because the next call deletes
  // the very files that must still be here.
  LoadSteps("<Dir>\\\\</Dir>");
  EXPECT_EQ(RemovePerUserData(), 3);
  EXPECT_TRUE(Exists(mine));
  LoadSteps(kDirs);
  EXPECT_EQ(RemovePerUserData(), 0);
  EXPECT_FALSE(Exists(mine));
  // The emptied VX folder goes for this user, while Bob's VX stays because it still holds Other
  // Product.
  EXPECT_FALSE(Exists(std::u16string(appData) + u"\\VX"));
  EXPECT_TRUE(Exists(appData));
  EXPECT_FALSE(Exists(u"C:\\Users\\bob\\AppData\\Roaming\\VX\\ZX5531C Series"));
  EXPECT_TRUE(Exists(u"C:\\Users\\bob\\AppData\\Roaming\\VX\\Other Product\\keep.txt"));
  EXPECT_TRUE(Exists(u"C:\\Users\\bob\\AppData\\Roaming\\VX ZX5531C Series\\keep.txt"));
  EXPECT_TRUE(Exists(u"C:\\Users\\carol\\Documents\\letter.txt"));
  EXPECT_FALSE(fs::exists(OnDrive('d', "Users/carol/AppData/Roaming/VX")));
  EXPECT_TRUE(fs::exists(OnDrive('d', "Users/carol/AppData/Roaming")));
  EXPECT_TRUE(Exists(u"C:\\Users\\dave\\AppData\\Roaming"));
  EXPECT_TRUE(Exists(u"C:\\Windows\\ServiceProfiles\\LocalService\\AppData\\Roaming\\VX\\ZX5531C Series\\svc.dat"));
  (void)bob;
  (void)dave;
}

// An INF with `sections` as its body, published into the INF store.
std::u16string PublishInf(const std::string& name, const std::string& sections) {
  // Builds the smallest printer INF the tests need and has the setup library publish it. The
  // library chooses the published name, so the full path it reports is returned for the later
  // checks; an empty string means that publishing failed.
  const std::string text = "[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=Printer\r\n"
                           "ClassGuid={4D36E979-E325-11CE-BFC1-08002BE10318}\r\n\r\n" + sections;
  WriteBytes(OnDriveC("Drivers/" + name), text);
  WCHAR published[MAX_PATH] = {};
  PWSTR component = nullptr;
  const std::u16string source = u"C:\\Drivers\\" + plat::Utf16(name);
  if (!SetupCopyOEMInfW(source.c_str(), nullptr, SPOST_PATH, 0, published, MAX_PATH, nullptr, &component)) return {};
  return published;
}

// An INF goes when it holds the key with exactly the given value, whether the section is plain or
// carries the NTx86 suffix. `other` has the right key with a different value, and `cased` differs
// in upper and lower case alone; both must stay.
TEST_F(RemovalSteps, OemInfsGoOnlyForTheExactValueAndNeverForAnEmptyOne) {
  const std::u16string ours = PublishInf("ours.inf", "[Veltrix]\r\nVX ZX5531C4 Series=GENERIC_INSTALL,USBPRINT\\VX\r\n");
  const std::u16string x86 = PublishInf("x86.inf", "[Veltrix.NTx86]\r\nVX ZX5531C4 Series=GENERIC_INSTALL,USBPRINT\\VX\r\n");
  const std::u16string other = PublishInf("other.inf", "[Veltrix]\r\nVX ZX5531C4 Series=GENERIC_INSTALL,USBPRINT\\OTHER\r\n");
  const std::u16string cased = PublishInf("cased.inf", "[Veltrix]\r\nVX ZX5531C4 Series=generic_install,usbprint\\vx\r\n");
  const std::u16string foreign = PublishInf("foreign.inf", "[Acme]\r\nLaser=Install\r\n");
  for (const auto& p : {ours, x86, other, cased, foreign}) ASSERT_FALSE(p.empty());
  // The INF folder is made hidden so that the last check can show that its attributes are the same
  // after the removal.
  ASSERT_TRUE(SetFileAttributesW(u"C:\\Windows\\inf", FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN));
  // An empty key or value would make every INF without it a match.
  EXPECT_EQ(RemoveOemInfPackages(u"", u""), 3);
  EXPECT_EQ(RemoveOemInfPackages(u"Missing Key", u""), 3);
  for (const auto& p : {ours, x86, other, cased, foreign}) EXPECT_TRUE(Exists(p)) << plat::Utf8(p);
  EXPECT_EQ(RemoveOemInfPackages(u"VX ZX5531C4 Series", u"GENERIC_INSTALL,USBPRINT\\VX"), 0);
  EXPECT_FALSE(Exists(ours));
  EXPECT_FALSE(Exists(x86));
  for (const auto& p : {other, cased, foreign}) EXPECT_TRUE(Exists(p)) << plat::Utf8(p);
  EXPECT_EQ(GetFileAttributesW(u"C:\\Windows\\inf"), DWORD(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN));
}

// Every node gets the printer class, even the scanner and the keyboard, so the steps under test
// can tell them apart by their IDs but not by their class.
plat::DeviceNodeSpec Node(const std::u16string& id, const std::u16string& parent = {}) {
  plat::DeviceNodeSpec n;
  n.instanceId = id;
  n.setupClass = plat::kPrinterSetupClass;
  n.parent = parent;
  return n;
}

// Compares the whole instance ID including its case, so tests pass the same string they plugged
// in.
bool NodeExists(const std::u16string& id) {
  for (const auto& n : plat::DeviceNodes())
    if (n == id) return true;
  return false;
}

// Without any folder entry the package folder is Program Files itself: the
// library and the INFs are looked for there and the driver packages still go.
TEST_F(RemovalSteps, WithoutFolderEntriesTheDriverPackagesStillGo) {
  // The page works on the frame it is given; declared in this order, the page is destroyed first.
  CDlg_UnistallMainManage frame;
  CDlg_UinstallDoing page(&frame);
  AfxSetResourceHandle(nullptr);
  // Loaded after the frame is built, so these entries are in force when the steps run, whatever
  // the frame has read before. The empty folder list makes Program Files itself the package
  // folder.
  LoadSteps("", "<DLL_NORMAL><source_dll ID=\"DIFX\">DIFxAPI.dll</source_dll></DLL_NORMAL>"
                "<INF><Infinpackage ID=\"PRINTER\">ZX5531C.inf</Infinpackage>"
                "<Infinpackage ID=\"FAX\">ZX5531CFax.inf</Infinpackage></INF>");
  std::filesystem::copy_file(VX_DIFX_MODULE, OnDriveC("Program Files/DIFxAPI.dll"),
                             std::filesystem::copy_options::overwrite_existing);
  const std::u16string infs[] = {u"C:\\Program Files\\ZX5531C.inf", u"C:\\Program Files\\ZX5531CFax.inf"};
  for (const std::u16string& inf : infs) {
    Put(inf, "[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=Printer\r\n");
    // The packages must be in the driver store beforehand; otherwise the "not in store" answer at
    // the end would prove nothing.
    ASSERT_EQ(plat::DriverPackagePreinstall(inf.c_str(), 0), static_cast<DWORD>(ERROR_SUCCESS));
  }
  UninstallPrinterPackage(&page);
  UninstallFaxPackage(&page);
  for (const std::u16string& inf : infs) {
    DWORD chars = 0;
    // Only the error code matters, so no buffer is passed. A package still in the store would
    // answer with a different code.
    EXPECT_EQ(plat::DriverPackageGetPath(inf.c_str(), nullptr, &chars), static_cast<DWORD>(ERROR_DRIVER_PACKAGE_NOT_IN_STORE))
        << plat::Utf8(inf);
  }
}

TEST_F(RemovalSteps, DeviceNodesOfThePackageGoAndAnEmptyPrefixTakesNothing) {
  // Each of the three lists has an entry with an empty text. Taken as a prefix, that text would
  // match every device on the machine, the keyboard included.
  LoadSteps(kDirs,
            "<USB><USB_Info ID=\"VX ZX5531C7 Series\">USB\\VID_2F41&amp;PID_5C07</USB_Info><USB_Info ID=\"x\"></USB_Info></USB>"
            "<DEVICEFLAG><Flag ID=\"VX ZX5531C7 Series\">USBPRINT\\VXZX5531C7</Flag><Flag ID=\"empty\"></Flag></DEVICEFLAG>"
            "<ScannerHID><ScannerInfo ID=\"VX ZX5531C7 Series\">USB\\VID_2F41&amp;PID_5C07&amp;MI_01</ScannerInfo>"
            "<ScannerInfo ID=\"empty\"></ScannerInfo></ScannerHID>");
  // The queue's ID starts with the configured USBPRINT\VXZX5531C7 and goes on with more text, so
  // the match has to be by prefix. The scanner's ID also starts with the printer's
  // USB\VID_2F41&PID_5C07.
  const std::u16string printer = u"USB\\VID_2F41&PID_5C07\\SN01", queue = u"USBPRINT\\VXZX5531C7-series5C07\\7&1&0&USB001",
                       scanner = u"USB\\VID_2F41&PID_5C07&MI_01\\7&2", keyboard = u"USB\\VID_046D&PID_C31C\\KB01",
                       foreign = u"USBPRINT\\ACMELASER\\7&1&0&USB002";
  plat::DeviceNodeSpec p = Node(printer);
  p.interfaces.push_back(plat::DeviceInterfaceSpec{});
  ASSERT_TRUE(plat::PlugDevice(p));
  ASSERT_TRUE(plat::PlugDevice(Node(queue, printer)));
  ASSERT_TRUE(plat::PlugDevice(Node(scanner, printer)));
  plat::DeviceNodeSpec kb = Node(keyboard);
  // The keyboard gets an interface just as the printer does, so nothing but its ID can keep it
  // from being removed.
  kb.interfaces.push_back(plat::DeviceInterfaceSpec{});
  ASSERT_TRUE(plat::PlugDevice(kb));
  ASSERT_TRUE(plat::PlugDevice(Node(foreign)));

  EXPECT_FALSE(MarkDevicesForReinstall(u""));
  // The key "empty" selects an element without text and finds nothing to work on, hence 2. An
  // empty key is different: it stands for every node of the package and gives 0.
  EXPECT_EQ(DeleteDevices(u"empty"), 2);
  EXPECT_EQ(DeleteDevices(u""), 0);
  EXPECT_FALSE(NodeExists(queue));
  EXPECT_TRUE(NodeExists(foreign));
  // Checked before UninstallMatchingDevices runs, since the printer's prefix fits the scanner too
  // and a later check could not tell which step removed it.
  EXPECT_EQ(DeleteScannerDevices(u""), 0);
  EXPECT_FALSE(NodeExists(scanner));
  EXPECT_TRUE(NodeExists(keyboard));
  UninstallMatchingDevices();
  EXPECT_FALSE(NodeExists(printer));
  EXPECT_TRUE(NodeExists(keyboard));
  EXPECT_TRUE(NodeExists(foreign));
}

// The package's INF copies published by the setup library are found by
// their bytes: the copy of the staged INF goes (on Windows 2000 with its
// PNF), a copy differing in one byte stays.
TEST_F(RemovalSteps, InfCopiesOfTheStagedInfsGoByTheirBytes) {
  const std::string inf = "[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=Image\r\n";
  std::string near = inf;
  // Replaces the final newline by a space. The length stays the same, so a comparison of file
  // sizes alone would take this copy for the staged one.
  near.back() = ' ';
  Put(u"C:\\Program Files\\VX\\ZX5531C Series\\Scanner\\sc.inf", inf);
  Put(u"C:\\Decoys\\near.inf", near);
  for (const char* os : {"5.1.2600", "5.0.2195"}) {
    SCOPED_TRACE(os);
    plat::SetMachineSetting("OsVersion", os);
    WCHAR copy[MAX_PATH] = {}, foreign[MAX_PATH] = {};
    ASSERT_TRUE(SetupCopyOEMInfW(u"C:\\Program Files\\VX\\ZX5531C Series\\Scanner\\sc.inf", nullptr, SPOST_PATH, 0,
                                 copy, MAX_PATH, nullptr, nullptr));
    ASSERT_TRUE(SetupCopyOEMInfW(u"C:\\Decoys\\near.inf", nullptr, SPOST_PATH, 0, foreign, MAX_PATH, nullptr, nullptr));
    std::u16string pnf = copy;
    // The published path ends in "inf", so replacing the last three characters gives the
    // precompiled companion, as in oem3.inf and oem3.PNF.
    pnf.replace(pnf.size() - 3, 3, u"PNF");
    EXPECT_EQ(RemoveOemInfCopiesOf(u"C:\\Program Files\\VX\\ZX5531C Series\\Scanner\\sc.inf"), 0);
    EXPECT_FALSE(Exists(copy)) << plat::Utf8(copy);
    EXPECT_FALSE(Exists(pnf)) << plat::Utf8(pnf);
    EXPECT_TRUE(Exists(foreign)) << plat::Utf8(foreign);
  }
  // Without the staged INF there are no bytes to compare, so the step reports 3.
  EXPECT_EQ(RemoveOemInfCopiesOf(u"C:\\Program Files\\VX\\missing.inf"), 3);
}

// A matching node goes only once the set's detail record names the machine
// the set was built for; without it the node stays and the walk goes on.
TEST_F(RemovalSteps, DeviceNodesGoOnlyOnTheMachineTheSetNames) {
  // The failing case comes first and leaves both nodes in place; the second case then removes them
  // with every call working.
  LoadSteps(kDirs,
            "<DEVICEFLAG><Flag ID=\"VX ZX5531C7 Series\">USBPRINT\\VXZX5531C7</Flag></DEVICEFLAG>"
            "<ScannerHID><ScannerInfo ID=\"VX ZX5531C7 Series\">USB\\VID_2F41&amp;PID_5C07&amp;MI_01</ScannerInfo>"
            "</ScannerHID>");
  const std::u16string queue = u"USBPRINT\\VXZX5531C7-series5C07\\7&1&0&USB001",
                       scanner = u"USB\\VID_2F41&PID_5C07&MI_01\\7&2";
  struct {
    const char* failing;  // nullptr: every call succeeds
    bool removed;
  } cases[] = {
      {"SetupDiGetDeviceInfoListDetailW", false},
      {nullptr, true},
  };
  for (const auto& c : cases) {
    for (const std::u16string& id : {queue, scanner}) {
      // Plugs in only what is missing, because nodes that the case before kept are still there.
      if (!NodeExists(id)) { ASSERT_TRUE(plat::PlugDevice(Node(id))); }
    }
    // Set after the nodes are plugged in, so the failure affects the removal calls and not the
    // preparation.
    if (c.failing) plat::FailCallFrom(c.failing, ERROR_INVALID_HANDLE, 1);
    // Both steps return 0 even when the detail record fails and the nodes stay. The code says that
    // the walk was made, not that something was removed.
    EXPECT_EQ(DeleteDevices(u""), 0);
    EXPECT_EQ(DeleteScannerDevices(u""), 0);
    plat::ClearCallFailures();
    EXPECT_EQ(NodeExists(queue), !c.removed) << (c.failing ? c.failing : "none");
    EXPECT_EQ(NodeExists(scanner), !c.removed) << (c.failing ? c.failing : "none");
  }
}

// The frame's models for the registry steps, from a written configuration.
class RegistrySteps : public RemovalSteps {
 protected:
  // The configuration is written before the frame is built, since the frame takes its models from
  // it.
  void SetUp() override {
    RemovalSteps::SetUp();
    WriteInstalledCopy(UninstallConfig("1"));
    frame_ = std::make_unique<CDlg_UnistallMainManage>();
    page_ = std::make_unique<CDlg_UinstallDoing>(frame_.get());
  }
  void TearDown() override {
    // The page was built on the frame and goes first; both are gone before the base fixture takes
    // the machine down.
    page_.reset();
    frame_.reset();
    AfxSetResourceHandle(nullptr);
    RemovalSteps::TearDown();
  }
  // Missing parent keys are created along the way, so one call can build a deep path. Without a
  // value name the key is left without values.
  static void MakeKey(const std::u16string& path, const char16_t* name = nullptr, const std::u16string& value = {}) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    if (name)
      RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                     static_cast<DWORD>((value.size() + 1) * 2));
    RegCloseKey(key);
  }
  // Any failure to open counts as absent.
  static bool KeyExists(const std::u16string& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
  }
  std::unique_ptr<CDlg_UnistallMainManage> frame_;
  std::unique_ptr<CDlg_UinstallDoing> page_;
};

// Driver keys are chosen by their own name, printer keys by their "Printer Driver" value: Hall
// goes although its name says nothing of the model, and K7120 Office stays because it uses another
// driver. Names must match in full, so "VX K7120 Series PS" and "K7120" stay. A driver key with a
// subkey is kept, whereas Hall goes together with the keys below it.
TEST_F(RegistrySteps, DriverAndPrinterKeysGoByExactModelName) {
  // The environment name depends on the build's word size, so the keys are made where this build
  // looks for them.
  const std::u16string drivers = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Environments\\" +
                                 plat::Utf16(setup_test::kSpoolEnvironment) + u"\\Drivers\\Version-3\\";
  const std::u16string printers = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\";
  MakeKey(drivers + u"VX K7120 Series");
  MakeKey(drivers + u"VX K7150 Series\\Sub");
  MakeKey(drivers + u"VX K7120 Series PS");
  MakeKey(drivers + u"K7120");
  MakeKey(drivers + u"VX K7150 Fax");
  MakeKey(printers + u"Hall", u"Printer Driver", u"VX K7120 Series");
  MakeKey(printers + u"Hall\\PrinterDriverData\\Deep");
  MakeKey(printers + u"Hall 2", u"Printer Driver", u"VX K7150 Series");
  MakeKey(printers + u"K7120 Office", u"Printer Driver", u"Other Driver");
  // A printer and a driver the spooler still has keep their keys.
  ASSERT_TRUE(plat::CreateTestPrinter(u"Locked", u"VX K7150 Fax", u"USB003"));
  DeleteDriverRegistryKeys(page_.get());
  DeletePrinterRegistryKeys(page_.get());
  EXPECT_FALSE(KeyExists(drivers + u"VX K7120 Series"));
  EXPECT_TRUE(KeyExists(drivers + u"VX K7150 Series\\Sub"));
  EXPECT_TRUE(KeyExists(drivers + u"VX K7120 Series PS"));
  EXPECT_TRUE(KeyExists(drivers + u"K7120"));
  EXPECT_FALSE(KeyExists(printers + u"Hall"));
  EXPECT_FALSE(KeyExists(printers + u"Hall 2"));
  EXPECT_TRUE(KeyExists(printers + u"K7120 Office"));
  EXPECT_TRUE(KeyExists(printers + u"Locked"));
  EXPECT_TRUE(KeyExists(drivers + u"VX K7150 Fax"));
}

TEST_F(RegistrySteps, ProductKeysAndClassKeys) {
  const std::u16string classKey = u"System\\CurrentControlSet\\Control\\Class\\{4D36E979-E325-11CE-BFC1-08002BE10318}\\";
  WriteInstalledCopy(UninstallConfig("1") );
  // The second model text is empty on purpose; it must not match key 0004, whose description is
  // empty too.
  LoadSteps("<Dir>\\Veltrix</Dir><Dir>\\K7120</Dir>",
            "<MODEL><Model_Info type=\"1\">VX K7120 Series</Model_Info><Model_Info type=\"2\"></Model_Info></MODEL>");
  MakeKey(classKey + u"0001", u"DriverDesc", u"VX K7120 Series");
  // Two matches in a row: deleting a key while counting through an index moves the next one into
  // its place, and a walk that then raised the index would miss this key.
  MakeKey(classKey + u"0002", u"DriverDesc", u"VX K7120 Series");
  MakeKey(classKey + u"0003", u"DriverDesc", u"vx k7120 series");
  MakeKey(classKey + u"0004", u"DriverDesc", u"");
  EXPECT_EQ(RemovePrinterClassKeys(), 0);
  EXPECT_FALSE(KeyExists(classKey + u"0001"));
  EXPECT_FALSE(KeyExists(classKey + u"0002"));
  EXPECT_TRUE(KeyExists(classKey + u"0003"));
  EXPECT_TRUE(KeyExists(classKey + u"0004"));

  MakeKey(u"SOFTWARE\\Wow6432Node\\Veltrix\\K7120");
  MakeKey(u"SOFTWARE\\Wow6432Node\\Veltrix\\Other");
  // K7120 goes, but its parent still holds Other and has to stay. Once the test has deleted Other,
  // the same call removes the parent as well.
  EXPECT_EQ(DeleteWow64ProductKeys(u"SOFTWARE\\Wow6432Node"), 0);
  EXPECT_FALSE(KeyExists(u"SOFTWARE\\Wow6432Node\\Veltrix\\K7120"));
  EXPECT_TRUE(KeyExists(u"SOFTWARE\\Wow6432Node\\Veltrix\\Other"));
  EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Wow6432Node\\Veltrix\\Other"), ERROR_SUCCESS);
  MakeKey(u"SOFTWARE\\Wow6432Node\\Veltrix\\K7120");
  EXPECT_EQ(DeleteWow64ProductKeys(u"SOFTWARE\\Wow6432Node"), 0);
  EXPECT_FALSE(KeyExists(u"SOFTWARE\\Wow6432Node\\Veltrix"));

  // Empty model names and keys select no product, update-tool or uninstall key.
  MakeKey(u"Software\\Keep");
  // An empty name appended to a path would point at the parent key, so each of these steps has to
  // stop with 3 before deleting anything.
  EXPECT_EQ(DeleteProductSubkeys(u""), 3);
  EXPECT_EQ(DeleteProductKeyIfUnused(u""), 3);
  EXPECT_EQ(DeleteUpdateToolKey(u""), 3);
  EXPECT_TRUE(KeyExists(u"Software\\Keep"));

  // The tree walk empties the key and keeps it.
  MakeKey(u"Software\\Tree\\A\\B\\C");
  MakeKey(u"Software\\Tree\\D");
  DeleteRegistryTree(HKEY_LOCAL_MACHINE, u"Software\\Tree");
  EXPECT_TRUE(KeyExists(u"Software\\Tree"));
  EXPECT_FALSE(KeyExists(u"Software\\Tree\\A"));
  EXPECT_FALSE(KeyExists(u"Software\\Tree\\D"));
}

// The spooler and a copy-list file of the package while it runs and stops.
// The package's architecture library as the install copied it.
const std::u16string kArchLibrary = setup_test::ForWordSize(u"C:\\VXShared\\x64\\vxarch.dll");

class SpoolerOrder : public RemovalSteps {
 protected:
  void SetUp() override {
    RemovalSteps::SetUp();
    // ForWordSize changes the whole text, so in the 32-bit build the x64 element becomes x32 as
    // well. The Arch folder and the file name of its source together give kArchLibrary, and the
    // Common pair gives C:\VXShared\Common\vxcommon.dat.
    LoadSteps(kDirs,
              setup_test::ForWordSize(
                  "<MODEL><Model_Info type=\"1\">VX K7120 Series</Model_Info></MODEL>"
                  "<COPYFILES><W7STYLE><x64 ID=\"Arch\">\\VXShared\\%Systembit%</x64><Common ID=\"Common\">VXShared\\Common\\</Common>"
                  "</W7STYLE><sourcefile ID=\"Arch\">\\System\\%Systembit%\\vxarch.dll</sourcefile>"
                  "<sourcefile ID=\"Common\">\\System\\vxcommon.dat</sourcefile></COPYFILES>"));
    // The printer is created and then deleted to leave its driver installed with no printer using
    // it; the spooler would refuse to delete a driver still in use.
    ASSERT_TRUE(plat::CreateTestPrinter(u"Hall", u"VX K7120 Series", u"USB001"));
    HANDLE h = nullptr;
    // Deleting a printer needs a handle opened with full access, which the default open does not
    // grant.
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"Hall"), &h, &all));
    // This does not release the handle, so it is closed separately.
    ASSERT_TRUE(DeletePrinter(h));
    ClosePrinter(h);
    Put(kArchLibrary);
    Put(u"C:\\VXShared\\Common\\vxcommon.dat");
    // The spooler holds the copied library while it runs.
    plat::SetServiceHeldFiles(u"Spooler", {kArchLibrary});
  }
  // Asks for the size first, then for the list. A failed listing also returns false, which a
  // caller cannot tell from a missing driver.
  static bool DriverInstalled() {
    DWORD needed = 0, count = 0;
    EnumPrinterDriversW(nullptr, nullptr, 2, nullptr, 0, &needed, &count);
    // The extra 16 bytes keep the buffer from being empty when no driver is installed and `needed`
    // is 0.
    std::vector<BYTE> list(needed + 16);
    if (!EnumPrinterDriversW(nullptr, nullptr, 2, list.data(), needed, &needed, &count)) return false;
    for (DWORD i = 0; i < count; ++i)
      if (std::u16string(reinterpret_cast<DRIVER_INFO_2W*>(list.data())[i].pName) == u"VX K7120 Series") return true;
    return false;
  }
};

// One spooler condition and what must be left afterwards. A null `change` keeps the running
// service as it is, and 0 in `failQueryFrom` means that no status query fails. Driver and files
// have separate results because they need opposite states of the spooler.
struct SpoolerCase {
  const char* name;
  void (*change)(plat::ServiceDefinition&);
  unsigned failQueryFrom, failQueryTimes;
  bool driverGone, filesGone;
  DWORD endState;
};

// The driver can be deleted only while the spooler runs, the copied files only once it has
// stopped. A refused, stuck or unconfirmed stop therefore loses the driver but keeps the files. A
// spooler that was stopped beforehand keeps both, yet is running at the end.
const SpoolerCase kSpoolerCases[] = {
    {"running", nullptr, 0, 0, true, true, SERVICE_RUNNING},
    {"hint0", [](plat::ServiceDefinition& s) { s.waitHintMs = 0; }, 0, 0, true, true, SERVICE_RUNNING},
    {"stopRefused", [](plat::ServiceDefinition& s) { s.refuseStop = ERROR_ACCESS_DENIED; }, 0, 0, true, false,
     SERVICE_RUNNING},
    {"stuckStopping", [](plat::ServiceDefinition& s) { s.stuckPending = true; }, 0, 0, true, false,
     SERVICE_STOP_PENDING},
    {"queryFailsWhileStopping", nullptr, 2, 2, true, false, SERVICE_RUNNING},
    {"stoppedBeforehand", [](plat::ServiceDefinition& s) { s.state = SERVICE_STOPPED; }, 0, 0, false, false,
     SERVICE_RUNNING},
};

class SpoolerCases : public SpoolerOrder, public ::testing::WithParamInterface<SpoolerCase> {};

TEST_P(SpoolerCases, DriversWhileItRunsFilesWhileStoppedAndRunningAtTheEnd) {
  const SpoolerCase& c = GetParam();
  plat::ServiceDefinition spooler;
  spooler.name = u"Spooler";
  spooler.startType = SERVICE_AUTO_START;
  spooler.state = SERVICE_RUNNING;
  // This definition is built from scratch, so the library that the fixture had the spooler hold is
  // named again.
  spooler.heldFiles = {kArchLibrary};
  if (c.change) c.change(spooler);
  plat::DefineService(spooler);
  if (c.failQueryFrom)
    plat::FailCall("QueryServiceStatus", plat::CallFailure{ERROR_ACCESS_DENIED, c.failQueryFrom, c.failQueryTimes, -1});
  RemoveInstalledFiles();
  // Lifted before the checks, so that the final look at the service is not refused as well.
  plat::ClearCallFailures();
  EXPECT_EQ(!DriverInstalled(), c.driverGone);
  EXPECT_EQ(!Exists(kArchLibrary), c.filesGone);
  // The spooler does not hold this file, yet it shares the library's fate: without a confirmed
  // stop the step leaves all the copied files alone.
  EXPECT_EQ(!Exists(u"C:\\VXShared\\Common\\vxcommon.dat"), c.filesGone);
  EXPECT_EQ(plat::ServiceState(u"Spooler"), c.endState);
}

// The case name becomes part of the test's name, so it may hold letters, digits and underscores
// but no spaces.
INSTANTIATE_TEST_SUITE_P(Spooler, SpoolerCases, ::testing::ValuesIn(kSpoolerCases),
                         [](const ::testing::TestParamInfo<SpoolerCase>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

class OddConfiguration : public uninst_test::UninstallTest {};

// A folder list that names no folder of the package takes nothing away:
// other programs' folders below every base the removal works in stay.
TEST_F(OddConfiguration, FolderTextsThatNameNoFolderOfThePackageTakeNothing) {
  // Must match the text in UninstallConfig character for character. If it is not found, replace
  // gets npos as its position and throws.
  const std::string folders = "<Folder><Dir>\\Veltrix</Dir><Dir>\\K7120</Dir></Folder>";
  struct {
    const char* name;
    std::string replacement;
  } cases[] = {
      {"no Dir entry", "<Folder></Folder>"},
      {"a backslash", "<Folder><Dir>\\</Dir></Folder>"},
      {"the parent", "<Folder><Dir>..</Dir></Folder>"},
      {"the parent below a good one", "<Folder><Dir>Veltrix</Dir><Dir>..\\..</Dir></Folder>"},
      {"an empty text", "<Folder><Dir></Dir><Dir>K7120</Dir></Folder>"},
  };
  plat::AddUserProfile(u"bob");
  WCHAR appData[MAX_PATH] = {};
  SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, appData);
  // One foreign file below each base: the current user's and Bob's Roaming, Program Files,
  // Windows, System32 and the start menu. A folder text that resolved to a base would take its
  // file along.
  for (const std::u16string& file :
       {std::u16string(appData) + u"\\Other\\keep.txt", std::u16string(u"C:\\Users\\bob\\AppData\\Roaming\\keep.txt"),
        std::u16string(u"C:\\Program Files\\Other\\keep.txt"), std::u16string(u"C:\\Windows\\Other\\keep.txt"),
        std::u16string(u"C:\\Windows\\System32\\Other\\keep.txt"),
        std::u16string(u"C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Other\\keep.txt")})
    Put(file);
  // The spooler's first start on a machine makes its environment's keys and
  // driver folder, which on Windows are there before any removal runs; the
  // removal's first spooler call must not show them as its own.
  DWORD needed = 0, returned = 0;
  // Called for its effect on the machine; the result and the sizes are not used.
  EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &returned);
  WCHAR driverFolder[MAX_PATH] = {};
  ASSERT_TRUE(GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(driverFolder),
                                         sizeof driverFolder, &needed));
  for (const auto& c : cases) {
    std::string config = UninstallConfig("1");
    config.replace(config.find(folders), folders.size(), c.replacement);
    WriteInstalledCopy(config);
    // Taken after the configuration is written, so that the test's own changes do not show in the
    // comparison.
    const plat::testing::MachineSnapshot before = plat::testing::TakeSnapshot();
    {
      // The inner block destroys page and frame before the second snapshot, so what their
      // destructors do is compared too.
      CDlg_UnistallMainManage frame;
      CDlg_UinstallDoing page(&frame);
      page.RunUninstallSequence();
      frame.RemoveInstallFolders();
    }
    AfxSetResourceHandle(nullptr);
    // No file may differ at all, added ones included. Below HKCU, new entries are accepted, but a
    // removed or changed one fails the case.
    const auto diff = plat::testing::SnapshotDiff(before, plat::testing::TakeSnapshot());
    EXPECT_TRUE(plat::testing::DiffLines(diff, "file ").empty()) << c.name << ::testing::PrintToString(diff);
    for (const std::string& line : plat::testing::DiffLines(diff, "reg HKCU"))
      EXPECT_EQ(line[0], '+') << c.name << " " << line;
  }
}

}  // namespace
