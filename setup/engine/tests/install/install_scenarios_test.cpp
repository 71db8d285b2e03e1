// Whole installations through the install sequence on the virtual clock,
// with the frame filled as the wizard fills it, compared as machine
// snapshots against the machine before.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <plat/devices.h>
#include <plat/failcall.h>
#include <plat/machine.h>
#include <plat/process.h>
#include <plat/services.h>
#include <plat/spooler.h>
#include <child_run.h>
#include <snapshot.h>
#include <winspool_setup.h>

#include <strings.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "config.h"
#include "install_helpers.h"
#include "install_page.h"
#include "package_fixture.h"
#include "printer_names.h"
#include "word_size.h"

namespace {

using setup_test::OnDriveC;
using setup_test::RecordingPage;

// A printer INF that lists the models' hardware ids for x64 and x86
// machines alike and driver files;
// `sourceFiles`, lines of its [SourceDisksFiles], are the files the driver
// store keeps with it.
std::string PrinterInf(const std::string& models, const std::string& sourceFiles = {}) {
  return "[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=Printer\r\n"
         "ClassGuid={4D36E979-E325-11CE-BFC1-08002BE10318}\r\n\r\n"
         "[Manufacturer]\r\n%Mfg% = Models, NTamd64, NTx86\r\n\r\n[Models.NTamd64]\r\n" + models +
         "\r\n[Models.NTx86]\r\n" + models +
         "\r\n[Model.Install]\r\nDriverFile=ZX5531B7dr.dll\r\nConfigFile=prnui.dll\r\n\r\n" +
         (sourceFiles.empty() ? std::string() : "[SourceDisksNames]\r\n1 = %Disk%\r\n\r\n[SourceDisksFiles]\r\n" + sourceFiles + "\r\n") +
         "[Strings]\r\nMfg=\"Veltrix\"\r\nDisk=\"Driver disc\"\r\n";
}

// The driver files both fixture packages carry beside their printer INF.
const char kDriverFiles[] = "ZX5531B7dr.dll = 1,x64\r\nprnui.dll = 1,x64\r\n";

void Touch(const std::filesystem::path& p) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p) << p.filename().string();
}

bool Contains(const std::vector<std::string>& lines, const std::string& text) {
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

class WholeInstall : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::SetExitProcessHook(plat::ThrowProcessExit);
    plat::SetVirtualClock(true);
    setup_test::PlaceDriverFiles();
    wcscpy_s(frame_.m_ProgramFilesPath, 260, u"C:\\Program Files");
    wcscpy_s(frame_.m_UiLanguage, 256, u"English");
    // Another program's printer is the user's default.
    ASSERT_TRUE(plat::CreateTestPrinter(u"Office", u"Office Driver", u"LPT1:"));
    ASSERT_TRUE(SetDefaultPrinterW(u"Office"));
    plat::ServiceDefinition sti;
    sti.name = u"stisvc";
    sti.state = SERVICE_RUNNING;
    plat::DefineService(sti);
  }
  void TearDown() override {
    plat::ClearCallFailures();
    plat::SetVirtualClock(false);
    plat::SetExitProcessHook(nullptr);
  }
  void UsePackage(const std::string& name, const char* os, const std::string& inf = {}) {
    plat::SetMachineSetting("OsVersion", os);
    plat::SetMachineSetting("ProductType", "1");
    ASSERT_FALSE(setup_test::InstallFixturePackage(name).empty());
    // The driver-package library is staged with the driver.
    std::filesystem::copy_file(VX_DIFX_MODULE, OnDriveC("Package/" + name + setup_test::ForWordSize("/Setup/x64/DIFxAPI.dll")),
                               std::filesystem::copy_options::overwrite_existing);
    ASSERT_TRUE(setup_test::RewriteConfig(name, "<sourcefolder2temp>\\Driver</sourcefolder2temp>",
                                          "<sourcefolder2temp>\\Driver</sourcefolder2temp>"
                                          "<sourcefolder2temp>\\Setup\\%Systembit%</sourcefolder2temp>"));
    if (!inf.empty()) {
      std::string file = name == "mfp" ? "Driver/ZX5531C.inf" : "Driver/ZX5531B7.inf";
      std::ofstream(OnDriveC("Package/" + name + "/" + file), std::ios::binary) << inf;
    }
    ConfigList models;
    ReadConfigList("/SERTUP_INFO/MODEL/Model_Info", "type", models);
    for (const ConfigListEntry& m : models) {
      ModelEntry& e = frame_.m_PackageModels.emplace_back();
      wcscpy_s(e.attr, 256, m.value);
      wcscpy_s(e.text, 256, m.text);
    }
  }
  // The printer-only model plugged on USB001, found by the wizard's search.
  void PlugPrinterOnUsb001() {
    plat::DeviceNodeSpec device;
    device.instanceId = u"USBPRINT\\VXZX5531B7-SERIES016D\\7&1&0&USB001";
    device.hardwareIds = {u"USBPRINT\\VXZX5531B7-series016D"};
    device.setupClass = plat::kPrinterSetupClass;
    device.interfaces.push_back(plat::DeviceInterfaceSpec{});
    ASSERT_TRUE(plat::PlugDevice(device));
    frame_.ConnectionKind = kConnectionUsb;
    wcscpy_s(frame_.m_ModelKey, 260, u"VX ZX5531B7 Series");
    wcscpy_s(frame_.m_UsbPortName, 260, u"USB001");
    frame_.m_bUsbPrinterFound = 1;
  }
  void AddTarget(const char16_t* model, const char16_t* address) {
    ASSERT_TRUE(setup_test::AddNetTarget(frame_, model, address));
  }
  // Runs the sequence; the diff against the machine before it, which is
  // also expected to be the scenario's golden diff.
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
    // The installer reached its finished page.
    EXPECT_EQ(page_.posted.back(), (std::pair<WPARAM, LPARAM>{kInstallComplete, 0}));
    std::vector<std::string> diff = plat::testing::SnapshotDiff(before, after);
    setup_test::ExpectGoldenDiff(diff);
    setup_test::ExpectLinksAndProgramsOpenFiles(diff);
    return diff;
  }
  std::vector<std::string> Journal(const std::string& kind) {
    std::vector<std::string> out;
    for (const plat::JournalEntry& e : plat::JournalEntries(kind)) out.push_back(e.text);
    return out;
  }
  CDlg_MainManage frame_;
  RecordingPage page_{&frame_};
};

TEST_F(WholeInstall, PrinterOnlyWindows7UsbDeviceOnUsb001) {
  UsePackage("printer", "6.1.7601",
             PrinterInf("\"VX ZX5531B7 Series\" = Model.Install, USBPRINT\\VXZX5531B7-series016D\r\n"));
  PlugPrinterOnUsb001();
  auto diff = Install();
  auto printers = plat::testing::DiffLines(diff, "printer ");
  ASSERT_EQ(printers.size(), 1u) << ::testing::PrintToString(diff);
  EXPECT_EQ(printers[0].rfind("+ printer VX ZX5531B7 Series port=USB001 driver=VX ZX5531B7 Series", 0), 0u);
  EXPECT_TRUE(Contains(diff, "+ default VX ZX5531B7 Series"));
  EXPECT_TRUE(Contains(diff, "- default Office"));
  EXPECT_TRUE(Contains(plat::testing::DiffLines(diff, "driver "), "+ driver VX ZX5531B7 Series"));
  // The package INF went into the store once.
  EXPECT_TRUE(Contains(plat::testing::DiffLines(diff, "inf "), "oem0.inf"));
}

TEST_F(WholeInstall, MultifunctionWindows10UsbWithoutDeviceMarksDevicesForReinstall) {
  UsePackage("mfp", "10.0.19045", PrinterInf("\"VX ZX5531C7 Series\" = Model.Install, USBPRINT\\VXZX5531C7-series5C07\r\n"));
  // Both models' printers were connected once; their nodes stay as phantoms.
  for (const char16_t* id : {u"USBPRINT\\VXZX5531C7-series5C07\\7&1&0&USB001",
                             u"USBPRINT\\VXZX5531C7-series5C07_Fax\\7&1&0&USB001",
                             u"USBPRINT\\VXZX5531C4-series5C04_Fax\\7&1&0&USB002"}) {
    plat::DeviceNodeSpec node;
    node.instanceId = id;
    node.setupClass = plat::kPrinterSetupClass;
    ASSERT_TRUE(plat::PlugDevice(node));
    ASSERT_TRUE(plat::UnplugDevice(id));
  }
  frame_.ConnectionKind = kConnectionUsb;
  wcscpy_s(frame_.m_ModelKey, 260, u"VX ZX5531C7 Series");
  frame_.m_bUsbPrinterFound = 0;
  auto diff = Install();
  EXPECT_TRUE(plat::testing::DiffLines(diff, "printer ").empty()) << ::testing::PrintToString(diff);
  EXPECT_TRUE(plat::testing::DiffLines(diff, "default ").empty());
  auto devices = plat::testing::DiffLines(diff, "device ");
  for (const char* id : {"USBPRINT\\VXZX5531C7-series5C07\\7&1&0&USB001",
                         "USBPRINT\\VXZX5531C7-series5C07_Fax\\7&1&0&USB001",
                         "USBPRINT\\VXZX5531C4-series5C04_Fax\\7&1&0&USB002"})
    EXPECT_TRUE(Contains(devices, std::string("+ device ") + id + " ids= flags=00000020")) << id;
}

TEST_F(WholeInstall, MultifunctionWindowsXpNetworkWithOneTargetsPortRefused) {
  UsePackage("mfp", "5.1.2600");
  frame_.ConnectionKind = kConnectionNetwork;
  wcscpy_s(frame_.m_ModelKey, 260, u"VX ZX5531C4 Series");
  AddTarget(u"VX ZX5531C4 Series", u"192.168.1.21");
  AddTarget(u"VX ZX5531C7 Series", u"192.168.1.20");
  // The package monitor cannot be reached for the second target's printer
  // port (the fourth call to it) nor for its fax printer's port.
  plat::FailCall("XcvDataW", plat::CallFailure{ERROR_INVALID_HANDLE, 4, 2, -1});
  // The user is told which printer the installation could not make.
  plat::ScriptMessageBox(IDOK, u"VX ZX5531C7 Series 0002不存在");
  auto diff = Install();
  EXPECT_EQ(plat::PendingMessageBoxScript(), 0u);
  EXPECT_EQ(Journal("msgbox"),
            std::vector<std::string>{"Veltrix K7120-K7150-K7160 Series|VX ZX5531C7 Series 0002不存在|00000030"});
  auto printers = plat::testing::DiffLines(diff, "printer ");
  ASSERT_EQ(printers.size(), 1u) << ::testing::PrintToString(diff);
  EXPECT_EQ(printers[0].rfind("+ printer VX ZX5531C4 Series 0001 port=IPP_192.168.1.21_1 driver=VX ZX5531C4 Series "
                              "processor=ZX5531Cpp",
                              0),
            0u);
  EXPECT_TRUE(Contains(diff, "+ default VX ZX5531C4 Series 0001"));
  auto ports = plat::testing::DiffLines(diff, "port ");
  ASSERT_EQ(ports.size(), 1u);
  EXPECT_TRUE(Contains(ports, "+ port IPP_192.168.1.21_1 monitor=VX TCP Port Monitor"));
  // The SNMP community never shows in the journal.
  for (const std::string& line : Journal("spooler")) EXPECT_EQ(line.find("rdcomm"), std::string::npos) << line;
  // Both targets' drivers are registered, one after the other.
  auto drivers = plat::testing::DiffLines(diff, "driver ");
  EXPECT_TRUE(Contains(drivers, "+ driver VX ZX5531C4 Series"));
  EXPECT_TRUE(Contains(drivers, "+ driver VX ZX5531C7 Series"));
}

}  // namespace

namespace {

const char kMfpModels[] =
    "\"VX ZX5531C4 Series\" = Model.Install, USBPRINT\\VXZX5531C4-series5C04\r\n"
    "\"VX ZX5531C7 Series\" = Model.Install, USBPRINT\\VXZX5531C7-series5C07\r\n";
const std::string kMfpInf = PrinterInf(kMfpModels);

TEST_F(WholeInstall, MultifunctionWindowsXpUsbInstallsEwsAndFaxByPlugAndPlay) {
  UsePackage("mfp", "5.1.2600", kMfpInf);
  std::ofstream(OnDriveC("Package/mfp/Fax/ZX5531Cfax.inf"), std::ios::binary)
      << PrinterInf("\"VX ZX5531C7 Fax\" = Model.Install, VXZX5531C7_FAX\r\n");
  std::ofstream(OnDriveC("Package/mfp/Ews/ZX5531Cews.inf"), std::ios::binary)
      << PrinterInf("\"VX ZX5531C7 EWS\" = Model.Install, VXZX5531C7_EWS\r\n");
  plat::DeviceNodeSpec printer;
  printer.instanceId = u"USB\\VID_2F41&PID_5C07\\SN01";
  printer.hardwareIds = {u"USB\\VID_2F41&PID_5C07"};
  // The USB printing interface, on port USB001, is what the printer search finds.
  printer.interfaces.push_back(plat::DeviceInterfaceSpec{plat::kUsbPrintInterface, {}, 1, {2}});
  plat::DeviceNodeSpec queue;
  queue.instanceId = u"USBPRINT\\VXZX5531C7-series5C07\\7&1&0&USB001";
  queue.hardwareIds = {u"USBPRINT\\VXZX5531C7-series5C07"};
  queue.setupClass = plat::kPrinterSetupClass;
  queue.parent = printer.instanceId;
  queue.interfaces.push_back(plat::DeviceInterfaceSpec{plat::kUsbPrintInterface, {}, 1, {2}});
  ASSERT_TRUE(plat::PlugDevice(printer));
  ASSERT_TRUE(plat::PlugDevice(queue));
  for (const char16_t* id : {u"VXZX5531C7_FAX", u"VXZX5531C7_EWS"}) {
    plat::DeviceNodeSpec node;
    node.instanceId = std::u16string(u"SWD\\") + id + u"\\1";
    node.hardwareIds = {id};
    node.setupClass = plat::kPrinterSetupClass;
    node.parent = printer.instanceId;
    ASSERT_TRUE(plat::PlugDevice(node));
  }
  frame_.ConnectionKind = kConnectionUsb;
  wcscpy_s(frame_.m_ModelKey, 260, u"VX ZX5531C7 Series");
  wcscpy_s(frame_.m_UsbPortName, 260, u"USB001");
  frame_.m_bUsbPrinterFound = 1;
  auto diff = Install();
  // The scanner step and the fax step each searched the USB printers once.
  std::vector<std::string> traces = Journal("debug");
  EXPECT_EQ(std::count_if(traces.begin(), traces.end(),
                          [](const std::string& t) { return t.rfind("SearchUSBPrint -->in", 0) == 0; }),
            2);
  auto printers = plat::testing::DiffLines(diff, "printer ");
  ASSERT_EQ(printers.size(), 1u) << ::testing::PrintToString(diff);
  EXPECT_EQ(printers[0].rfind("+ printer VX ZX5531C7 Series port=USB001 driver=VX ZX5531C7 Series", 0), 0u);
  // The fax and web-server interface devices got their drivers from their INFs.
  auto devices = plat::testing::DiffLines(diff, "device SWD");
  for (const char* id : {"VXZX5531C7_EWS", "VXZX5531C7_FAX"})
    EXPECT_TRUE(Contains(devices, std::string("+ device SWD\\") + id + "\\1 ids=" + id +
                                      " flags=00000000 driver={4D36E979"))
        << id << ::testing::PrintToString(devices);
  // Each package INF is in the INF store.
  std::vector<std::string> stored;
  for (const auto& folder : std::filesystem::directory_iterator(OnDriveC("Windows"))) {
    if (strcasecmp(folder.path().filename().c_str(), "inf") != 0) continue;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
      if (entry.path().extension() == ".inf") stored.push_back(setup_test::ReadFileText(entry.path()));
  }
  for (const char* inf : {"Driver/ZX5531C.inf", "Fax/ZX5531Cfax.inf", "Ews/ZX5531Cews.inf"})
    EXPECT_NE(std::find(stored.begin(), stored.end(), setup_test::ReadFileText(OnDriveC(std::string("Package/mfp/") + inf))),
              stored.end())
        << inf;
}

TEST_F(WholeInstall, Windows10NetworkDriverRefusedKeepsTheOldDefault) {
  // The package and its files are in the store; only the spooler refuses.
  UsePackage("mfp", "10.0.19045", PrinterInf(kMfpModels, kDriverFiles));
  Touch(OnDriveC("Package/mfp/Driver/x64/prnui.dll"));
  frame_.ConnectionKind = kConnectionNetwork;
  wcscpy_s(frame_.m_ModelKey, 260, u"VX ZX5531C4 Series");
  AddTarget(u"VX ZX5531C4 Series", u"192.168.1.21");
  plat::FailCallFrom("InstallPrinterDriverFromPackageW", ERROR_ACCESS_DENIED, 1);
  // The spooler makes no printer without its driver, and the user is told.
  plat::ScriptMessageBox(IDOK, u"VX ZX5531C4 Series 0001不存在");
  auto diff = Install();
  EXPECT_EQ(plat::PendingMessageBoxScript(), 0u);
  EXPECT_TRUE(plat::testing::DiffLines(diff, "printer ").empty()) << ::testing::PrintToString(diff);
  EXPECT_TRUE(plat::testing::DiffLines(diff, "default ").empty());
  EXPECT_FALSE(Contains(plat::testing::DiffLines(diff, "driver "), "+ driver VX ZX5531C4 Series"));
  EXPECT_TRUE(Contains(plat::testing::DiffLines(diff, "inf "), "oem0.inf"));
}

TEST_F(WholeInstall, WithoutPackageMonitorAnIpv6TargetGetsAStandardPortWithoutSnmp) {
  UsePackage("printer", "5.1.2600");
  ASSERT_TRUE(setup_test::RewriteConfig("printer", "<Nettype>1<", "<Nettype>0<"));
  ASSERT_TRUE(setup_test::RewriteConfig("printer", "<tcpmonitor>VX TCP Port Monitor</tcpmonitor>", ""));
  frame_.ConnectionKind = kConnectionNetwork;
  wcscpy_s(frame_.m_ModelKey, 260, u"VX ZX5531B7 Series");
  AddTarget(u"VX ZX5531B7 Series", u"fe80::1");
  AddTarget(u"VX ZX5531B7 Series", u"192.168.1.20");
  auto diff = Install();
  auto ports = plat::testing::DiffLines(diff, "port ");
  EXPECT_TRUE(Contains(ports, "+ port IPP_fe80::1_1 monitor=Standard TCP/IP Port host=fe80::1 ip=fe80::1 protocol=1 "
                              "number=9100 snmp=0/0 community=0 chars"))
      << ::testing::PrintToString(ports);
  EXPECT_TRUE(Contains(ports, "+ port IPP_192.168.1.20_1 monitor=Standard TCP/IP Port host=192.168.1.20 "
                              "ip=192.168.1.20 protocol=1 number=9100 snmp=1/1 community=6 chars"));
  auto printers = plat::testing::DiffLines(diff, "printer ");
  EXPECT_TRUE(Contains(printers, "+ printer VX ZX5531B7 Series 0001 port=IPP_fe80::1_1"));
  EXPECT_TRUE(Contains(printers, "+ printer VX ZX5531B7 Series 0002 port=IPP_192.168.1.20_1"));
}

}  // namespace

namespace {

TEST_F(WholeInstall, PrinterOnlyWindows10NetworkStandardPortAndDriverFromTheStore) {
  UsePackage("printer", "10.0.19045",
             PrinterInf("\"VX ZX5531B7 Series\" = Model.Install, USBPRINT\\VXZX5531B7-series016D\r\n", kDriverFiles));
  frame_.ConnectionKind = kConnectionNetwork;
  wcscpy_s(frame_.m_ModelKey, 260, u"VX ZX5531B7 Series");
  AddTarget(u"VX ZX5531B7 Series", u"192.168.1.20");
  ASSERT_EQ(std::u16string(frame_.m_NetInstallTargets[0].portName), u"VNET001");
  auto diff = Install();
  auto printers = plat::testing::DiffLines(diff, "printer ");
  ASSERT_EQ(printers.size(), 1u) << ::testing::PrintToString(diff);
  EXPECT_EQ(printers[0], "+ printer VX ZX5531B7 Series 0001 port=VNET001 driver=VX ZX5531B7 Series "
                         "processor=ZX5531B7pp datatype=RAW");
  EXPECT_TRUE(Contains(diff, "+ default VX ZX5531B7 Series 0001"));
  EXPECT_TRUE(Contains(diff, "- default Office"));
  auto ports = plat::testing::DiffLines(diff, "port ");
  ASSERT_EQ(ports.size(), 1u) << ::testing::PrintToString(ports);
  EXPECT_EQ(ports[0].rfind("+ port VNET001 monitor=Standard TCP/IP Port host=192.168.1.20 ip=192.168.1.20 protocol=1 "
                           "number=9100 snmp=0/",
                           0),
            0u)
      << ports[0];
  // The driver came from the package staged in the driver store.
  auto drivers = plat::testing::DiffLines(diff, "driver ");
  ASSERT_EQ(drivers.size(), 1u) << ::testing::PrintToString(drivers);
  const std::string v3 = std::string("C:\\Windows\\System32\\spool\\drivers\\") + setup_test::kSpoolArch + "\\3\\";
  EXPECT_EQ(drivers[0], std::string("+ driver VX ZX5531B7 Series env=") + setup_test::kSpoolEnvironment + " version=3 path=" + v3 + "ZX5531B7dr.dll data= config=" +
                            v3 + "prnui.dll help= deps= monitor= datatype=RAW");
  EXPECT_TRUE(Contains(Journal("spooler"), "InstallPrinterDriverFromPackage VX ZX5531B7 Series"));
  auto staged = plat::testing::DiffLines(diff, "file C:\\Windows\\System32\\DriverStore\\FileRepository\\");
  for (const char* f : {"zx5531b7.inf", "ZX5531B7dr.dll", "prnui.dll"})
    EXPECT_TRUE(Contains(staged, f)) << f << ::testing::PrintToString(staged);
}

// The multifunction package with both models' driver in the store.
class Windows10MultifunctionNetwork : public WholeInstall {
 protected:
  void SetUp() override {
    WholeInstall::SetUp();
    UsePackage("mfp", "10.0.19045", PrinterInf(kMfpModels, kDriverFiles));
    Touch(OnDriveC("Package/mfp/Driver/x64/prnui.dll"));
    // Both models' printers were connected by USB once.
    for (const char16_t* id : {u"USBPRINT\\VXZX5531C7-series5C07\\7&1&0&USB001",
                               u"USBPRINT\\VXZX5531C4-series5C04\\7&1&0&USB002"}) {
      plat::DeviceNodeSpec node;
      node.instanceId = id;
      node.setupClass = plat::kPrinterSetupClass;
      ASSERT_TRUE(plat::PlugDevice(node));
      ASSERT_TRUE(plat::UnplugDevice(id));
    }
    frame_.ConnectionKind = kConnectionNetwork;
    wcscpy_s(frame_.m_ModelKey, 260, u"VX ZX5531C7 Series");
    AddTarget(u"VX ZX5531C7 Series", u"192.168.1.20");
    AddTarget(u"VX ZX5531C4 Series", u"192.168.1.21");
  }
};

TEST_F(Windows10MultifunctionNetwork, BothModelsOnPackageMonitorPortsWithAFaxPrinter) {
  auto diff = Install();
  auto printers = plat::testing::DiffLines(diff, "printer ");
  EXPECT_EQ(printers, (std::vector<std::string>{
                          "+ printer VX ZX5531C4 Series 0002 port=IPP_192.168.1.21_1 driver=VX ZX5531C4 Series "
                          "processor=ZX5531Cpp datatype=RAW",
                          "+ printer VX ZX5531C7 Fax 0001 port=IPP_192.168.1.20_2 driver=VX ZX5531C7 Fax "
                          "processor=ZX5531Cpp datatype=RAW",
                          "+ printer VX ZX5531C7 Series 0001 port=IPP_192.168.1.20_1 driver=VX ZX5531C7 Series "
                          "processor=ZX5531Cpp datatype=RAW"}))
      << ::testing::PrintToString(diff);
  EXPECT_TRUE(Contains(diff, "+ default VX ZX5531C7 Series 0001"));
  auto ports = plat::testing::DiffLines(diff, "port ");
  ASSERT_EQ(ports.size(), 3u) << ::testing::PrintToString(ports);
  for (const char* port : {"IPP_192.168.1.20_1", "IPP_192.168.1.20_2", "IPP_192.168.1.21_1"}) {
    plat::PortState st = plat::PortOf(plat::Utf16(port));
    EXPECT_EQ(st.monitor, u"VX TCP Port Monitor") << port;
    // The monitor kept the port's extended record, which begins with its name.
    ASSERT_EQ(st.configEx.size(), 424u) << port;
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(st.configEx.data())), plat::Utf16(port));
  }
  // Both drivers came from the store.
  auto drivers = plat::testing::DiffLines(diff, "driver ");
  for (const char* model : {"C4", "C7"})
    EXPECT_TRUE(Contains(drivers, std::string("+ driver VX ZX5531") + model + " Series env=" + setup_test::kSpoolEnvironment))
        << model;
  // The models' devices had their reinstall flag cleared before the printer
  // steps and set after them.
  std::vector<std::string> traces = Journal("debug");
  auto at = [&](const std::string& text, size_t from = 0) {
    for (size_t i = from; i < traces.size(); ++i)
      if (traces[i] == text) return i;
    return traces.size();
  };
  size_t cleared = at("Set USB device CONFIGFLAG_REINSTALL"), preinstall = at("PreinstallPrinterPackage -->in"),
         fax = at("AddFaxPrinter -->in"), set = at("Set USB device CONFIGFLAG_REINSTALL", cleared + 1);
  EXPECT_LT(cleared, preinstall);
  EXPECT_LT(fax, set);
  EXPECT_LT(set, traces.size());
  auto devices = plat::testing::DiffLines(diff, "device ");
  for (const char* id : {"USBPRINT\\VXZX5531C7-series5C07\\7&1&0&USB001", "USBPRINT\\VXZX5531C4-series5C04\\7&1&0&USB002"})
    EXPECT_TRUE(Contains(devices, std::string("+ device ") + id + " ids= flags=00000020")) << id;
}

TEST_F(Windows10MultifunctionNetwork, OneTargetsPortRefusedByTheMonitor) {
  plat::PackageMonitorModel model;
  model.statusByPort = {{u"IPP_192.168.1.20_1", ERROR_INVALID_PARAMETER}, {u"IPP_192.168.1.20_2", ERROR_INVALID_PARAMETER}};
  plat::SetPackageMonitorModel(u"VX TCP Port Monitor", model);
  // The user is told which printer the installation could not make.
  plat::ScriptMessageBox(IDOK, u"VX ZX5531C7 Series 0001不存在");
  auto diff = Install();
  EXPECT_EQ(plat::PendingMessageBoxScript(), 0u);
  EXPECT_EQ(Journal("msgbox"),
            std::vector<std::string>{"Veltrix K7120-K7150-K7160 Series|VX ZX5531C7 Series 0001不存在|00000030"});
  // Nothing for the first target, neither its printer nor its fax printer.
  auto printers = plat::testing::DiffLines(diff, "printer ");
  EXPECT_EQ(printers, (std::vector<std::string>{
                          "+ printer VX ZX5531C4 Series 0002 port=IPP_192.168.1.21_1 driver=VX ZX5531C4 Series "
                          "processor=ZX5531Cpp datatype=RAW"}))
      << ::testing::PrintToString(diff);
  // The default stays with the first target's printer, here none: the old one is kept.
  EXPECT_TRUE(plat::testing::DiffLines(diff, "default ").empty());
  auto ports = plat::testing::DiffLines(diff, "port ");
  ASSERT_EQ(ports.size(), 1u) << ::testing::PrintToString(ports);
  EXPECT_EQ(ports[0].rfind("+ port IPP_192.168.1.21_1 monitor=VX TCP Port Monitor", 0), 0u);
}

// A full disk: the machine's C: folder becomes a small tmpfs holding what it
// held, with `slackPages` pages free, in a mount namespace of the test's own
// child process. A write that does not fit fails there as on a real disk.
class FullDisk : public WholeInstall, public ::testing::WithParamInterface<unsigned> {
 protected:
  // Enters a mount namespace of this process's own whose mounts show nowhere
  // else. Its mounts are made private from the root down; in a chroot the
  // root is no mount point and cannot be, and the mounts are private only
  // if the mount the chroot lies in is: a first mount tells.
  static bool EnterPrivateMounts(std::string* why) {
    // As root a mount namespace is enough; otherwise a user namespace brings the right to mount.
    if (unshare(geteuid() == 0 ? CLONE_NEWNS : CLONE_NEWUSER | CLONE_NEWNS) != 0)
      return *why = "no mount namespace: errno " + std::to_string(errno), false;
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0) return true;
    if (errno != EINVAL) return *why = "the mounts cannot be made private: errno " + std::to_string(errno), false;
    const std::string probe = plat::MachineRoot() + "/mount-probe";
    std::filesystem::create_directory(probe);
    if (mount("tmpfs", probe.c_str(), "tmpfs", 0, "size=4k") != 0)
      return *why = "no tmpfs can be mounted: errno " + std::to_string(errno), false;
    bool shared = false;
    std::ifstream table("/proc/self/mountinfo");
    for (std::string line; std::getline(table, line);) {
      std::istringstream fields(line);
      std::string id, parent, device, root, point, options, tag;
      fields >> id >> parent >> device >> root >> point >> options;
      if (point != probe) continue;
      while (fields >> tag && tag != "-") shared |= tag.rfind("shared:", 0) == 0;
    }
    // An unmount reaches every copy a shared mount made.
    umount(probe.c_str());
    std::filesystem::remove(probe);
    if (shared) *why = "this chroot lies in a shared mount: a small drive mounted here would show outside";
    return !shared;
  }

  static void MountSmallDrive(unsigned slackPages) {
    namespace fs = std::filesystem;
    fs::path drive = fs::path(plat::MachineRoot()) / "c", saved = fs::path(plat::MachineRoot()) / "c.before-full-disk";
    fs::rename(drive, saved);
    fs::create_directory(drive);
    ASSERT_EQ(mount("tmpfs", drive.c_str(), "tmpfs", 0, "size=64m"), 0) << errno;
    fs::copy(saved, drive, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    struct statvfs st {};
    ASSERT_EQ(statvfs(drive.c_str(), &st), 0);
    uint64_t used = (st.f_blocks - st.f_bfree) * st.f_frsize;
    std::string size = "size=" + std::to_string(used + uint64_t(slackPages) * 4096);
    ASSERT_EQ(mount("tmpfs", drive.c_str(), "tmpfs", MS_REMOUNT, size.c_str()), 0) << errno;
  }

  // Runs the installation on the full disk; what it left, against the machine before.
  void InstallOnFullDisk() {
    plat::testing::MachineSnapshot before = plat::testing::TakeSnapshot();
    MountSmallDrive(GetParam());
    if (HasFatalFailure()) return;
    // Staging's copy failure ends the installer once the user confirms it.
    plat::ScriptMessageBox(IDOK);
    bool ended = false;
    try {
      EXPECT_EQ(RunInstallSequence(&page_), 1);
    } catch (const plat::ProcessExit& e) {
      EXPECT_EQ(e.code, 1u);
      ended = true;
    }
    if (!ended) {
      EXPECT_EQ(page_.posted.back(), (std::pair<WPARAM, LPARAM>{kInstallComplete, 0}));
    }
    plat::testing::MachineSnapshot after = plat::testing::TakeSnapshot();
    std::vector<std::string> diff = plat::testing::SnapshotDiff(before, after);
    // Every file written is whole: a copy of a package file, or a file of
    // the installer's own that is not empty.
    std::map<std::string, std::set<uintmax_t>> packageSizes;
    for (const auto& e : std::filesystem::recursive_directory_iterator(OnDriveC("Package")))
      if (e.is_regular_file()) packageSizes[Lower(e.path().filename().string())].insert(e.file_size());
    for (const std::string& line : diff) {
      if (line.rfind("+ file ", 0) != 0 && line.rfind("+ inf ", 0) != 0) continue;
      if (line.find(" folder") != std::string::npos) continue;
      EXPECT_EQ(line.find(".installing"), std::string::npos) << line;
      size_t sizeAt = line.rfind(" size=");
      ASSERT_NE(sizeAt, std::string::npos) << line;
      uintmax_t size = std::stoull(line.substr(sizeAt + 6));
      std::string path = line.substr(line.find(' ', 2) + 1, line.find(" attributes=") - line.find(' ', 2) - 1);
      std::string name = Lower(path.substr(path.rfind('\\') + 1));
      auto known = packageSizes.find(name);
      if (known != packageSizes.end()) {
        EXPECT_TRUE(known->second.count(size)) << line;
      } else {
        EXPECT_GT(size, 0u) << line;
      }
    }
    // Nothing half-registered: each published INF has its staged copy, each
    // driver its files, each printer its driver.
    for (const std::string& line : plat::testing::DiffLines(diff, "inf ")) {
      if (line[0] != '+' || line.find(".inf ") == std::string::npos) continue;
      std::string path = line.substr(6, line.find(" attributes=") - 6);
      std::string stem = path.substr(0, path.size() - 4);
      DWORD a = GetFileAttributesW(plat::Utf16(stem + ".PNF").c_str());
      EXPECT_NE(a, INVALID_FILE_ATTRIBUTES) << line;
    }
    for (const std::string& line : plat::testing::DiffLines(diff, "driver ")) {
      if (line[0] != '+') continue;
      for (const char* field : {" path=", " config="}) {
        size_t at = line.find(field) + strlen(field);
        std::string file = line.substr(at, line.find(' ', at) - at);
        EXPECT_NE(GetFileAttributesW(plat::Utf16(file).c_str()), INVALID_FILE_ATTRIBUTES) << line;
      }
    }
    for (const std::string& line : plat::testing::DiffLines(diff, "printer ")) {
      size_t at = line.find(" driver=") + 8;
      std::string driver = line.substr(at, line.find(" processor=") - at);
      EXPECT_TRUE(Contains(plat::testing::DiffLines(diff, "driver "), "+ driver " + driver + " ")) << line;
    }
  }
  static std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return s;
  }
};

TEST_P(FullDisk, Windows7UsbLeavesOnlyWholeFilesAndNothingHalfRegistered) {
  UsePackage("printer", "6.1.7601",
             PrinterInf("\"VX ZX5531B7 Series\" = Model.Install, USBPRINT\\VXZX5531B7-series016D\r\n", kDriverFiles));
  PlugPrinterOnUsb001();
  // The mount namespace and the small drive belong to a child process; a
  // first child tells whether its mounts can stay its own.
  int answer[2];
  ASSERT_EQ(pipe(answer), 0);
  const pid_t probe = fork();
  ASSERT_GE(probe, 0);
  if (probe == 0) {
    std::string why;
    const bool ok = EnterPrivateMounts(&why);
    if (write(answer[1], why.data(), why.size()) < 0) _exit(2);
    _exit(ok ? 0 : 1);
  }
  close(answer[1]);
  char text[256] = {};
  const ssize_t got = read(answer[0], text, sizeof text - 1);
  close(answer[0]);
  int status = 0;
  ASSERT_EQ(waitpid(probe, &status, 0), probe);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) GTEST_SKIP() << (got > 0 ? text : "no mount namespace");
  EXPECT_EXIT(
      {
        std::string why;
        if (!EnterPrivateMounts(&why)) _exit(1);
        plat::test::RunReportingFailures([this] { InstallOnFullDisk(); });
      },
      ::testing::ExitedWithCode(0), "");
}

// From no room at all, through the disk filling during staging, the driver
// store's copies and the spooler's, to room for everything.
INSTANTIATE_TEST_SUITE_P(FreePages, FullDisk, ::testing::Range(0u, 48u, 4u));

}  // namespace
