// Folder path creation, the copy-list style and package file staging.
#include "staging.h"

#include <gtest/gtest.h>
#include <plat/process.h>
#include <plat/spooler.h>

#include <filesystem>
#include <fstream>

#include "config.h"
#include "folders.h"
#include "package_fixture.h"
#include "word_size.h"

namespace {

using setup_test::OnDriveC;
using setup_test::RecordingPage;
namespace fs = std::filesystem;

bool IsDir(LPCWSTR path) {
  DWORD a = GetFileAttributesW(path);
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

TEST(Folders, CreateFolderPathMakesEveryMissingLevel) {
  fs::create_directories(OnDriveC("A"));
  CreateFolderPath(u"C:\\A\\B\\C");
  EXPECT_TRUE(IsDir(u"C:\\A\\B\\C"));
  CreateFolderPath(u"C:\\Data\\\\Drivers\\");  // doubled and trailing backslashes
  EXPECT_TRUE(IsDir(u"C:\\Data\\Drivers"));
  CreateFolderPath(u"C:\\C");  // the first folder keeps its first letter
  EXPECT_TRUE(IsDir(u"C:\\C"));
  std::ofstream(OnDriveC("file.txt")) << "x";
  CreateFolderPath(u"C:\\file.txt");
  EXPECT_FALSE(IsDir(u"C:\\file.txt"));
  // Paths too short to hold a folder make nothing, and read nothing past their end.
  auto count = [] {
    size_t n = 0;
    for (auto it = fs::recursive_directory_iterator(OnDriveC("")); it != fs::recursive_directory_iterator(); ++it) ++n;
    return n;
  };
  const size_t before = count();
  for (const char16_t* shortPath : {u"", u"C", u"C:"}) CreateFolderPath(shortPath);
  EXPECT_EQ(count(), before);
}

TEST(Folders, CopyFilesStyleByOsFamily) {
  struct {
    const char* version;
    const char* product;
    const char16_t* style;
  } cases[] = {{"5.1.2600", "1", u"/XPSTYLE"}, {"5.2.3790", "1", u"/XPSTYLE"}, {"5.2.3790", "3", u"/XPSTYLE"},
               {"6.0.6002", "1", u"/W7STYLE"}, {"6.1.7601", "1", u"/W7STYLE"}, {"5.0.2195", "1", u"/W7STYLE"}};
  for (const auto& c : cases) {
    plat::SetMachineSetting("OsVersion", c.version);
    plat::SetMachineSetting("ProductType", c.product);
    WCHAR style[16] = {};
    CopyFilesStyle(style);
    EXPECT_EQ(std::u16string(style), c.style) << c.version;
  }
  plat::SetMachineSetting("OsVersion", "10.0.19045");
  plat::SetMachineSetting("ProductType", "1");
}

class Staging : public ::testing::Test {
 protected:
  void SetUp() override {
    // Start from the folders the staging step fills as they are before any install.
    for (const char* folder : {"VXShared", "Program Files/VX", "Windows/System32/VX"})
      std::filesystem::remove_all(setup_test::OnDriveC(folder));
    root_ = setup_test::InstallFixturePackage("mfp");
    ASSERT_FALSE(root_.empty());
    wcscpy_s(frame_.m_ProgramFilesPath, 260, u"C:\\Program Files");
    wcscpy_s(frame_.m_UiLanguage, 256, u"English");
    wcscpy_s(frame_.m_ProductSuffix, 256, u"enus");
    plat::SetExitProcessHook(plat::ThrowProcessExit);
    plat::PrinterDriverVersionFolder();  // the spooler's driver folder "3" exists
  }
  void TearDown() override { plat::SetExitProcessHook(nullptr); }
  // Runs the staging step; the exit code it ended the process with, or -1.
  int Prepare() {
    try {
      EXPECT_EQ(PrepareInstallFiles(&page_), 1);
    } catch (const plat::ProcessExit& e) {
      return static_cast<int>(e.code);
    }
    return -1;
  }
  void Rewrite(const std::string& from, const std::string& to) {
    ASSERT_TRUE(setup_test::RewriteConfig("mfp", from, to));
  }
  std::u16string root_;
  CDlg_MainManage frame_;
  RecordingPage page_{&frame_};
};

TEST_F(Staging, PlacesEveryFileOfThePackage) {
  EXPECT_EQ(Prepare(), -1);
  std::vector<LPARAM> progress;
  for (auto& p : page_.posted) progress.push_back(p.second);
  EXPECT_EQ(progress, (std::vector<LPARAM>{5, 10, 15, 25}));
  const std::u16string present[] = {
      // uninstall folder: icon, language DLL and program under their found names
      u"C:\\Windows\\System32\\VX\\ZX5531C Series\\ZX5531CUninstall\\uninstall.ico",
      u"C:\\Windows\\System32\\VX\\ZX5531C Series\\ZX5531CUninstall\\UnsetupEN.dll",
      u"C:\\Windows\\System32\\VX\\ZX5531C Series\\ZX5531CUninstall\\remover.exe",
      u"C:\\Windows\\System32\\VX\\ZX5531C Series\\ZX5531CUninstall\\SetupCFG.xml",
      // system-drive copy lists of the newer family, with the architecture list
      u"C:\\VXShared\\Common\\vxcommon.dat", u"C:\\VXShared\\Common\\vxnested.dat", setup_test::ForWordSize(u"C:\\VXShared\\x64\\vxarch.dll"),
      // driver help file for the UI language
      u"C:\\Windows\\System32\\spool\\drivers\\" + std::u16string(setup_test::kSpoolArch16) + u"\\3\\ZX5531B7enus.chm",
      // install folder: whole folders at any depth, INF, catalogs, help files
      u"C:\\Program Files\\VX\\ZX5531C Series\\Driver\\x64\\sub\\deeper\\ZX5531C.gpd",
      setup_test::ForWordSize(u"C:\\Program Files\\VX\\ZX5531C Series\\Scanner\\x64\\ZX5531C4sc.inf"),
      u"C:\\Program Files\\VX\\ZX5531C Series\\Driver\\ZX5531C.inf",
      u"C:\\Program Files\\VX\\ZX5531C Series\\Fax\\zx5531cfax.cat",
      u"C:\\Program Files\\VX\\ZX5531C Series\\Help\\ZX5531B7zhcn.chm",
  };
  for (const std::u16string& p : present) EXPECT_NE(GetFileAttributesW(p.c_str()), INVALID_FILE_ATTRIBUTES) << plat::Utf8(p);
  EXPECT_TRUE(IsDir(u"C:\\VXShared\\Empty"));  // a destination no file names is still made
  EXPECT_EQ(GetFileAttributesW(u"C:\\VXShared\\Common\\missing.dat"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetFileAttributesW(u"C:\\VXShared\\XP"), INVALID_FILE_ATTRIBUTES);  // the other family's branch
  EXPECT_EQ(CopyLanguageDlls(u"English"), root_ + setup_test::ForWordSize(u"Setup\\Lang\\x64\\SetupEN.dll"));
  EXPECT_EQ(CopyLanguageDlls(u"Klingon"), root_);
}

TEST_F(Staging, ReadOnlyTargetIsReplacedAndPathsThatDoNotFitAreRefused) {
  fs::create_directories(OnDriveC("Out"));
  std::ofstream(OnDriveC("Out/old.txt")) << "old";
  ASSERT_TRUE(SetFileAttributesW(u"C:\\Out\\old.txt", FILE_ATTRIBUTE_READONLY));
  StagingCopy(u"C:\\Package\\mfp\\Setup\\uninstall.ico", u"C:\\Out\\old.txt");
  EXPECT_EQ(setup_test::ReadFileText(OnDriveC("Out/old.txt")), "uninstall.ico stand-in\n");
  EXPECT_EQ(GetFileAttributesW(u"C:\\Out\\old.txt") & FILE_ATTRIBUTE_READONLY, 0u);

  EXPECT_EQ(CopyFolderTree(u"C:\\Package\\mfp\\Nothing", u"C:\\Out", 25), 2);
  EXPECT_EQ(CopyFolderTree(u"", u"C:\\Out", 0), 2);
  // A folder value too long for its buffer ends as a folder that cannot be
  // listed, never as a copy from a cut path.
  Rewrite("<sourcefolder2temp>\\Driver</sourcefolder2temp>",
          "<sourcefolder2temp>\\" + std::string(300, 'D') + "</sourcefolder2temp>");
  plat::ScriptMessageBox(IDOK, u"文件拷贝失败。");
  EXPECT_EQ(Prepare(), 1);
}

// An install folder that does not fit its buffer ends staging as a failed
// copy does: nothing is copied into the root of the drive.
TEST_F(Staging, AnInstallFolderThatDoesNotFitEndsStaging) {
  Rewrite("<Dir>VX</Dir>", "<Dir>" + std::string(1100, 'V') + "</Dir>");
  plat::ScriptMessageBox(IDOK, u"文件拷贝失败。");
  EXPECT_EQ(Prepare(), 1);
  for (const char16_t* p : {u"C:\\Driver", u"C:\\Scanner", u"C:\\Fax", u"C:\\Help", u"C:\\ZX5531C.inf"})
    EXPECT_EQ(GetFileAttributesW(p), INVALID_FILE_ATTRIBUTES) << plat::Utf8(p);
  EXPECT_EQ(plat::PendingMessageBoxScript(), 0u);
}

TEST_F(Staging, MissingInfStopsAfterTheFirstReportWithItsFullPath) {
  Rewrite("Driver\\ZX5531C.inf", "Driver\\Gone.inf");
  plat::ScriptMessageBox(IDOK, root_ + u"\\Driver\\Gone.inf不存在");
  EXPECT_EQ(Prepare(), 1);
  ASSERT_EQ(page_.posted.size(), 1u);
  EXPECT_EQ(page_.posted[0].second, 5);
  auto box = plat::JournalEntries("msgbox");
  ASSERT_FALSE(box.empty());
  EXPECT_NE(box.back().text.find("|00000030"), std::string::npos);  // warning icon, left to right

  Rewrite("Driver\\Gone.inf", "");
  frame_.m_UiLanguage[0] = 0;
  wcscpy_s(frame_.m_UiLanguage, 256, u"Arabic");
  plat::ScriptMessageBox(IDOK);
  EXPECT_EQ(Prepare(), 1);  // an empty value names no file
  EXPECT_NE(plat::JournalEntries("msgbox").back().text.find("|00180030"), std::string::npos);
}

TEST_F(Staging, FolderThatCannotBeListedEndsTheInstallerEmptyOneDoesNot) {
  fs::create_directories(OnDriveC("Package/mfp/EmptyFolder"));
  Rewrite("<sourcefolder2temp>\\Driver</sourcefolder2temp>", "<sourcefolder2temp>\\EmptyFolder</sourcefolder2temp>");
  EXPECT_EQ(Prepare(), -1);
  Rewrite("<sourcefolder2temp>\\EmptyFolder</sourcefolder2temp>", "<sourcefolder2temp>\\NoFolder</sourcefolder2temp>");
  plat::ScriptMessageBox(IDOK, u"文件拷贝失败。");
  EXPECT_EQ(Prepare(), 1);
  plat::ScriptMessageBox(IDCANCEL, u"文件拷贝失败。");
  EXPECT_EQ(ShowCopyFailure(nullptr, u"C:\\Package\\mfp\\NoFolder", u"C:\\Out", 24, u"English"), 3);
}

// A package that names no folder of its own is refused before anything is
// placed: its files would go into Program Files itself and its uninstaller
// where the uninstall build refuses to run.
TEST_F(Staging, PackageWithoutFoldersIsRefusedBeforeAnythingIsPlaced) {
  Rewrite("<Dir>VX</Dir>", "");
  Rewrite("<Dir>ZX5531C Series</Dir>", "");
  plat::JournalClear();
  plat::ScriptMessageBox(IDOK, u"文件拷贝失败。");
  EXPECT_EQ(Prepare(), 1);
  EXPECT_TRUE(page_.posted.empty());
  EXPECT_TRUE(plat::JournalEntries("file").empty()) << plat::JournalEntries("file").front().text;
  EXPECT_EQ(GetFileAttributesW(u"C:\\Windows\\System32\\ZX5531CUninstall"), INVALID_FILE_ATTRIBUTES);
  // The box not answered OK: staging ends with its failure, still with nothing placed.
  plat::ScriptMessageBox(IDCANCEL, u"文件拷贝失败。");
  EXPECT_EQ(PrepareInstallFiles(&page_), 3);
  EXPECT_TRUE(page_.posted.empty());
  EXPECT_EQ(plat::PendingMessageBoxScript(), 0u);
}

}  // namespace
