// Whole installations as the user finds them afterwards: the uninstall
// entries, product keys, program group, desktop shortcuts, TWAIN files and
// push-scan monitor that the install sequence leaves on the machine.
#include <gtest/gtest.h>
#include <plat/devices.h>
#include <plat/failcall.h>
#include <plat/machine.h>
#include <plat/process.h>
#include <plat/services.h>
#include <plat/shelllink.h>
#include <plat/spooler.h>
#include <snapshot.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "config.h"
#include "install_page.h"
#include "package_fixture.h"
#include "install_helpers.h"
#include "product_registry.h"
#include "word_size.h"

namespace {

using setup_test::EndMonitors;
using setup_test::Journal;
using setup_test::OnDriveC;
using setup_test::RegText;
using setup_test::WaitForMonitors;
namespace fs = std::filesystem;

constexpr char16_t kUninstall[] = u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
const std::u16string kPrograms = u"C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\VX\\";

bool Exists(const std::u16string& windowsPath) { return GetFileAttributesW(windowsPath.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::vector<std::u16string> LinksIn(const std::u16string& folder) {
  std::vector<std::u16string> out;
  WIN32_FIND_DATAW found{};
  HANDLE find = FindFirstFileW((folder + u"\\*.lnk").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return out;
  do out.push_back(folder + u"\\" + found.cFileName);
  while (FindNextFileW(find, &found));
  FindClose(find);
  std::sort(out.begin(), out.end());
  return out;
}

class InstallOutcome : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::SetExitProcessHook(plat::ThrowProcessExit);
    plat::SetVirtualClock(true);
    plat::SetTestMode(true);
    setup_test::PlaceDriverFiles();
    wcscpy_s(frame_.m_ProgramFilesPath, 260, u"C:\\Program Files");
    wcscpy_s(frame_.m_UiLanguage, 256, u"English");
    wcscpy_s(frame_.m_ProductSuffix, 256, u"enus");
    plat::ServiceDefinition sti;
    sti.name = u"stisvc";
    sti.state = SERVICE_RUNNING;
    plat::DefineService(sti);
  }
  void TearDown() override {
    EndMonitors();
    plat::ClearCallFailures();
    plat::SetTestMode(false);
    plat::SetVirtualClock(false);
    plat::SetExitProcessHook(nullptr);
  }
  static void Touch(const fs::path& p) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << p.filename().string();
  }
  void UsePackage(const std::string& name, const char* os) {
    plat::SetMachineSetting("OsVersion", os);
    plat::SetMachineSetting("ProductType", "1");
    ASSERT_FALSE(setup_test::InstallFixturePackage(name).empty());
    const std::string root = "Package/" + name + "/";
    fs::copy_file(VX_DIFX_MODULE, OnDriveC(root + setup_test::ForWordSize("Setup/x64/DIFxAPI.dll")), fs::copy_options::overwrite_existing);
    ASSERT_TRUE(setup_test::RewriteConfig(name, "<sourcefolder2temp>\\Driver</sourcefolder2temp>",
                                          "<sourcefolder2temp>\\Driver</sourcefolder2temp>"
                                          "<sourcefolder2temp>\\Setup\\%Systembit%</sourcefolder2temp>"));
    if (name == "mfp") {
      // The package's Flash control, push-scan library and monitor are real.
      fs::copy_file(VX_REGSERVER_MODULE, OnDriveC(root + setup_test::ForWordSize("Setup/x64/Flash.ocx")), fs::copy_options::overwrite_existing);
      fs::copy_file(VX_REGSERVER_MODULE, OnDriveC(root + setup_test::ForWordSize("System/x64/pushreg.dll")), fs::copy_options::overwrite_existing);
      fs::copy_file(VX_PUSHMON_PROGRAM, OnDriveC(root + setup_test::ForWordSize("Programs/x64/pushmon.exe")), fs::copy_options::overwrite_existing);
      // The package's second TWAIN file.
      Touch(OnDriveC(root + setup_test::ForWordSize("Twain/x64/vxtwainui.ds")));
      ASSERT_TRUE(setup_test::RewriteConfig(name, "<sourcefile>Twain\\%Systembit%\\vxtwain.ds</sourcefile>",
                                            "<sourcefile>Twain\\%Systembit%\\vxtwain.ds</sourcefile>"
                                            "<sourcefile>Twain\\%Systembit%\\vxtwainui.ds</sourcefile>"));
    }
    ConfigList models;
    ReadConfigList("/SERTUP_INFO/MODEL/Model_Info", "type", models);
    for (const ConfigListEntry& m : models) {
      ModelEntry& e = frame_.m_PackageModels.emplace_back();
      wcscpy_s(e.attr, 256, m.value);
      wcscpy_s(e.text, 256, m.text);
    }
  }
  void UsbTargets(std::initializer_list<const char16_t*> keys) {
    frame_.ConnectionKind = kConnectionUsb;
    wcscpy_s(frame_.m_ModelKey, 260, *keys.begin());
    for (const char16_t* key : keys) {
      PrinterRecord& r = frame_.m_UsbInstallTargets.emplace_back();
      wcscpy_s(r.modelKey, 260, key);
      wcscpy_s(r.portName, 256, u"USB001");
    }
  }
  // Runs the sequence; the diff against the machine before it.
  std::vector<std::string> Install() {
    plat::testing::MachineSnapshot before = setup_test::GoldenSnapshot();
    plat::JournalClear();
    try {
      EXPECT_EQ(RunInstallSequence(&page_), 1);
    } catch (const plat::ProcessExit& e) {
      ADD_FAILURE() << "installer ended with " << e.code;
    }
    plat::testing::MachineSnapshot after = setup_test::GoldenSnapshot();
    plat::testing::KeepSnapshot(after, "after");
    return plat::testing::SnapshotDiff(before, after);
  }
  // What every installation leaves: the uninstall entry and program group of
  // each model, with every link opening a file that exists.
  void ExpectModelRegistered(const std::u16string& model, const std::u16string& series, char16_t drive = u'C') {
    SCOPED_TRACE(plat::Utf8(model));
    const std::u16string key = kUninstall + model;
    const std::u16string remover = drive + (u":\\Windows\\System32\\VX\\" + series + u"\\remover.exe");
    EXPECT_EQ(RegText(HKEY_LOCAL_MACHINE, key, u"UninstallString"), u"\"" + remover + u"\"");
    EXPECT_TRUE(Exists(remover));
    std::u16string icon = RegText(HKEY_LOCAL_MACHINE, key, u"DisplayIcon");
    EXPECT_TRUE(Exists(icon)) << plat::Utf8(icon);
    EXPECT_EQ(icon[0], drive) << plat::Utf8(icon);
    EXPECT_EQ(RegText(HKEY_LOCAL_MACHINE, key, u"DisplayVersion"), u"1.0.0.1");
    std::vector<std::u16string> links = LinksIn(drive + kPrograms.substr(1) + model);
    EXPECT_GE(links.size(), 2u);
    for (const std::u16string& link : links) {
      plat::ShellLinkData data;
      ASSERT_TRUE(plat::ReadShellLink(link, &data)) << plat::Utf8(link);
      EXPECT_TRUE(Exists(data.path)) << plat::Utf8(link) << " -> " << plat::Utf8(data.path);
    }
  }
  CDlg_MainManage frame_;
  setup_test::RecordingPage page_{&frame_};
};

TEST_F(InstallOutcome, MultifunctionWindows10UsbInSimplifiedChinese) {
  plat::SetMachineSetting("UILanguage", "0804");
  UsePackage("mfp", "10.0.19045");
  UsbTargets({u"VX ZX5531C7 Series", u"VX ZX5531C4 Series"});
  auto diff = Install();
  setup_test::ExpectGoldenDiff(diff);
  setup_test::ExpectLinksAndProgramsOpenFiles(diff);

  for (const char16_t* model : {u"VX ZX5531C7 Series", u"VX ZX5531C4 Series"}) {
    ExpectModelRegistered(model, u"ZX5531C Series\\ZX5531CUninstall");
    EXPECT_EQ(RegText(HKEY_LOCAL_MACHINE, kUninstall + std::u16string(model), u"Publisher"), u"韦创科技有限公司");
    // A desktop scan shortcut per model, opening the scan application for it.
    auto desktop = plat::testing::DiffLines(diff, "link C:\\Users\\User\\Desktop\\韦创扫描应用软件 " + plat::Utf8(model) + ".lnk ");
    ASSERT_EQ(desktop.size(), 1u) << ::testing::PrintToString(plat::testing::DiffLines(diff, "link "));
    EXPECT_EQ(setup_test::LinkField(desktop[0], "arguments"), "\"" + plat::Utf8(model) + "\"");
    EXPECT_TRUE(setup_test::LinkField(desktop[0], "target").ends_with("\\ScanApp\\vxscan.exe")) << desktop[0];
    EXPECT_EQ(RegText(HKEY_LOCAL_MACHINE, u"Software\\" + std::u16string(model), u"Language"), u"English");
    // The copy for the package's 32-bit programs, on a 64-bit Windows only.
    EXPECT_EQ(RegText(HKEY_LOCAL_MACHINE, u"Software\\Wow6432Node\\" + std::u16string(model), u"Language"),
              setup_test::kBuild64 ? u"English" : u"<none>");
  }
  // The wireless tool link only for the network-capable model (type 3).
  EXPECT_TRUE(Exists(kPrograms + u"VX ZX5531C7 Series\\无线网络配置工具.lnk"));
  EXPECT_FALSE(Exists(kPrograms + u"VX ZX5531C4 Series\\无线网络配置工具.lnk"));
  // Each scanner INF once through the driver package library.
  auto installed = Journal("debug", "正在执行m_pfnInstallPrinterByDifx");
  ASSERT_EQ(installed.size(), 2u) << ::testing::PrintToString(installed);
  EXPECT_NE(installed[0].find("ZX5531C4sc.inf"), std::string::npos);
  EXPECT_NE(installed[1].find("ZX5531C7sc.inf"), std::string::npos);
  // The TWAIN files in every destination.
  for (const char16_t* folder : {u"C:\\Windows\\twain_32\\VX\\", u"C:\\Windows\\twain_64\\VX\\"})
    for (const char16_t* file : {u"vxtwain.ds", u"vxtwainui.ds"})
      EXPECT_TRUE(Exists(std::u16string(folder) + file)) << plat::Utf8(folder) << plat::Utf8(file);
  // Push-scan: registered, its start-up value written, its monitor running hidden.
  EXPECT_EQ(RegText(HKEY_LOCAL_MACHINE, u"Software\\VX Test Servers\\pushreg.dll", nullptr),
            u"C:\\Windows\\System32\\PushScan\\pushreg.dll");
  const std::u16string monitor = u"C:\\Program Files\\VX\\ZX5531C Series\\PushScan\\pushmon.exe";
  EXPECT_EQ(RegText(HKEY_LOCAL_MACHINE, u"Software\\Microsoft\\Windows\\CurrentVersion\\Run", u"VXPushMonitor"),
            u"\"" + monitor + u"\" \"VXPushMonitor\"");
  // The machine runs the monitor hidden, as its start-up value names it.
  EXPECT_TRUE(std::count(diff.begin(), diff.end(),
                         "+ program " + plat::Utf8(monitor) + " command=\"" + plat::Utf8(monitor) + "\" show=0"))
      << ::testing::PrintToString(plat::testing::DiffLines(diff, "program "));
  auto monitors = WaitForMonitors(2);
  EXPECT_TRUE(std::any_of(monitors.begin(), monitors.end(),
                          [](const std::string& m) { return m.find("show=0") != std::string::npos; }))
      << ::testing::PrintToString(monitors) << ::testing::PrintToString(Journal("process"));
  // The Flash control was copied into the system folder and registered there.
  EXPECT_EQ(RegText(HKEY_LOCAL_MACHINE,
                    u"Software\\Classes\\CLSID\\{D27CDB6E-AE6D-11CF-96B8-444553540000}\\InprocServer32", nullptr),
            u"C:\\Windows\\System32\\Flash.ocx");
  // The finished page records the package version.
  WriteDriverPackageVersion(frame_.m_ModelKey);
  EXPECT_EQ(RegText(HKEY_CURRENT_USER, u"Software\\Noviqo\\VX ZX5531C7 Series", u"CurrentVersion"), u"1.0.2.5");
}

TEST_F(InstallOutcome, PrinterOnlyWindows7UsbWithWindowsOnDHasItsGroupOnDAndNoScanLinks) {
  // Windows on D:, whose start menu value still names drive C:; the package
  // is on C:, as a disc would be.
  plat::SetSystemDrive(u'D');
  struct BackOnC {  // for the tests that run after this one in the same process
    ~BackOnC() { plat::SetSystemDrive(u'C'); }
  } backOnC;
  const char16_t* shellFolders = u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
  const std::u16string onC = u"C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs";
  ASSERT_EQ(RegSetKeyValueW(HKEY_LOCAL_MACHINE, shellFolders, u"Common Programs", REG_SZ, onC.c_str(),
                            static_cast<DWORD>((onC.size() + 1) * sizeof(char16_t))),
            ERROR_SUCCESS);
  setup_test::PlaceDriverFiles();
  ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILES, nullptr, SHGFP_TYPE_CURRENT, frame_.m_ProgramFilesPath), S_OK);
  UsePackage("printer", "6.1.7601");
  UsbTargets({u"VX ZX5531B7 Series"});
  const std::vector<std::string> diff = Install();
  setup_test::ExpectGoldenDiff(diff);

  ExpectModelRegistered(u"VX ZX5531B7 Series", u"ZX5531B7 Series\\ZX5531B7Uninstall", u'D');
  EXPECT_EQ(RegText(HKEY_LOCAL_MACHINE, kUninstall + std::u16string(u"VX ZX5531B7 Series"), u"Publisher"),
            u"Veltrix Technology Co., Ltd.");
  const std::u16string group = u"D:" + kPrograms.substr(2) + u"VX ZX5531B7 Series";
  EXPECT_FALSE(LinksIn(group).empty());
  for (const std::u16string& link : LinksIn(group)) {
    EXPECT_EQ(link.find(u"扫描"), std::u16string::npos) << plat::Utf8(link);
    plat::ShellLinkData data;
    ASSERT_TRUE(plat::ReadShellLink(link, &data)) << plat::Utf8(link);
    EXPECT_EQ(data.path[0], u'D') << plat::Utf8(link) << " -> " << plat::Utf8(data.path);
  }
  // Every file the installation writes is on D:, whatever it copies from C:.
  for (const std::string& line : Journal("file")) {
    const size_t arrow = line.find(" -> ");
    const size_t at = arrow == std::string::npos ? line.find(' ') + 1 : arrow + 4;
    EXPECT_EQ(line.compare(at, 3, "D:\\"), 0) << line;
  }
  EXPECT_FALSE(fs::exists(OnDriveC("ProgramData/Microsoft/Windows/Start Menu/Programs/VX")));
  EXPECT_TRUE(LinksIn(u"D:\\Users\\User\\Desktop").empty());
}

TEST_F(InstallOutcome, MultifunctionTypeWithABlankIsNoMultifunctionPackage) {
  UsePackage("mfp", "10.0.19045");
  ASSERT_TRUE(setup_test::RewriteConfig("mfp", "<Type>1</Type>", "<Type>1 </Type>"));
  LoadMultiFuncType();
  UsbTargets({u"VX ZX5531C7 Series"});
  auto diff = Install();
  setup_test::ExpectGoldenDiff(diff);
  setup_test::ExpectLinksAndProgramsOpenFiles(diff);
  EXPECT_TRUE(Journal("debug", "正在执行m_pfnInstallPrinterByDifx").empty());
  // No scanner part and no desktop link to the scan application; the program
  // group still has its two links to the scan programs the package names.
  EXPECT_TRUE(LinksIn(u"C:\\Users\\User\\Desktop").empty());
  for (const char* program : {"vxscan.exe", "pushset.exe"}) {
    size_t links = 0;
    for (const std::string& link : plat::testing::DiffLines(diff, "link "))
      links += link.find(std::string("\\") + program) != std::string::npos;
    EXPECT_EQ(links, 1u) << program;
  }
}

TEST_F(InstallOutcome, FullDiskLeavesNoEntryNamingAMissingProgram) {
  UsePackage("mfp", "10.0.19045");
  UsbTargets({u"VX ZX5531C7 Series"});
  // The drive is full from the start: no copy and no link file gets written.
  plat::FailCall("DiskWrite", plat::CallFailure{ERROR_DISK_FULL, 1, 0, 0});
  plat::ScriptMessageBox(IDOK);  // the Flash control could not be copied
  auto diff = Install();
  setup_test::ExpectGoldenDiff(diff);
  setup_test::ExpectLinksAndProgramsOpenFiles(diff);
  plat::ClearCallFailures();
  EXPECT_EQ(RegText(HKEY_LOCAL_MACHINE, kUninstall + std::u16string(u"VX ZX5531C7 Series"), u"UninstallString"),
            u"<none>");
  for (const std::u16string& folder : {kPrograms + u"VX ZX5531C7 Series", std::u16string(u"C:\\Users\\User\\Desktop")})
    EXPECT_TRUE(LinksIn(folder).empty()) << plat::Utf8(folder);
  // No link file on any drive, whole or cut.
  EXPECT_TRUE(plat::testing::DiffLines(diff, "link ").empty()) << ::testing::PrintToString(diff);
}

// A scanner INF of the Image class for the model's scanner interface.
std::string ScannerInf(const std::string& model, const std::string& hardwareId) {
  return "[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=Image\r\n"
         "ClassGuid={6BDD1FC6-810F-11D0-BEC7-08002BE2092F}\r\n\r\n"
         "[Manufacturer]\r\n%Mfg% = Models, NTamd64, NTx86\r\n\r\n[Models.NTamd64]\r\n\"" + model +
         " Scanner\" = Scan.Install, " + hardwareId + "\r\n[Models.NTx86]\r\n\"" + model + " Scanner\" = Scan.Install, " +
         hardwareId + "\r\n\r\n[Scan.Install]\r\n\r\n[Strings]\r\nMfg=\"Veltrix\"\r\n";
}

TEST_F(InstallOutcome, MultifunctionWindowsXpUsbBindsTheFoundPrintersScannerByPlugAndPlay) {
  UsePackage("mfp", "5.1.2600");
  for (const char* model : {"C4", "C7"})
    std::ofstream(OnDriveC(setup_test::ForWordSize("Package/mfp/Scanner/x64/ZX5531") + model + "sc.inf"), std::ios::binary)
        << ScannerInf(std::string("VX ZX5531") + model, std::string("USB\\VID_2F41&PID_5C") + (model[1] == '4' ? "04" : "07") +
                                                            "&MI_01");
  // The C7 printer on USB001: its printing interface, which the search
  // finds, and its scanner interface, still without a driver.
  plat::DeviceNodeSpec printer;
  printer.instanceId = u"USB\\VID_2F41&PID_5C07&MI_00\\SN01";
  printer.hardwareIds = {u"USB\\VID_2F41&PID_5C07&MI_00"};
  printer.interfaces.push_back(plat::DeviceInterfaceSpec{plat::kUsbPrintInterface, {}, 1, {2}});
  plat::DeviceNodeSpec scanner;
  scanner.instanceId = u"USB\\VID_2F41&PID_5C07&MI_01\\SN01";
  scanner.hardwareIds = {u"USB\\VID_2F41&PID_5C07&MI_01"};
  ASSERT_TRUE(plat::PlugDevice(printer));
  ASSERT_TRUE(plat::PlugDevice(scanner));
  UsbTargets({u"VX ZX5531C7 Series"});
  frame_.m_bUsbPrinterFound = 1;
  auto diff = Install();
  setup_test::ExpectGoldenDiff(diff);
  setup_test::ExpectLinksAndProgramsOpenFiles(diff);

  ExpectModelRegistered(u"VX ZX5531C7 Series", u"ZX5531C Series\\ZX5531CUninstall");
  // The scanner interface was bound to the model's scanner INF.
  auto devices = plat::testing::DiffLines(diff, "device USB\\VID_2F41&PID_5C07&MI_01");
  ASSERT_EQ(devices.size(), 2u) << ::testing::PrintToString(diff);
  EXPECT_EQ(devices[0].substr(devices[0].size() - 7), "driver=") << devices[0];
  const std::string driverKey = devices[1].substr(devices[1].find("driver=") + 7);
  EXPECT_EQ(RegText(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Control\\Class\\" + plat::Utf16(driverKey), u"DriverDesc"),
            u"VX ZX5531C7 Scanner")
      << devices[1];
  // Each scanner INF went into the INF store once, half a second apart on
  // the machine clock.
  std::vector<uint64_t> stored;
  std::vector<std::string> names;
  for (const plat::JournalEntry& e : plat::JournalEntries("debug"))
    if (e.text.rfind("C:\\Program Files\\VX\\ZX5531C Series\\Scanner\\", 0) == 0) {
      names.push_back(e.text.substr(e.text.rfind('\\') + 1));
      stored.push_back(e.timeMs);
    }
  EXPECT_EQ(names, (std::vector<std::string>{"ZX5531C4sc.inf", "ZX5531C7sc.inf"}));
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_GE(stored[1] - stored[0], 500u);
  std::vector<std::string> inStore;
  for (const auto& entry : fs::directory_iterator(OnDriveC("Windows/inf")))
    if (entry.path().extension() == ".inf") inStore.push_back(setup_test::ReadFileText(entry.path()));
  for (const char* inf : {"ZX5531C4sc.inf", "ZX5531C7sc.inf"})
    EXPECT_EQ(std::count(inStore.begin(), inStore.end(),
                         setup_test::ReadFileText(OnDriveC(setup_test::ForWordSize("Package/mfp/Scanner/x64/") + inf))),
              1)
        << inf;
  // The found printer's desktop scan shortcut.
  plat::ShellLinkData scan;
  std::vector<std::u16string> desktop = LinksIn(u"C:\\Users\\User\\Desktop");
  ASSERT_EQ(desktop.size(), 1u);
  EXPECT_NE(desktop[0].find(u"VX ZX5531C7 Series"), std::u16string::npos) << plat::Utf8(desktop[0]);
  ASSERT_TRUE(plat::ReadShellLink(desktop[0], &scan));
  EXPECT_TRUE(Exists(scan.path)) << plat::Utf8(scan.path);
}

}  // namespace
