// Whole installations through the install sequence on the virtual clock,
// with the frame filled as the wizard fills it, compared as machine
// snapshots against the machine before.
#include <gtest/gtest.h>
#include <plat/devices.h>
#include <plat/failcall.h>
#include <plat/machine.h>
#include <plat/process.h>
#include <plat/services.h>
#include <plat/spooler.h>
#include <snapshot.h>
#include <winspool_setup.h>

#include <strings.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "config.h"
#include "install_page.h"
#include "package_fixture.h"
#include "printer_names.h"

namespace {

using setup_test::OnDriveC;
using setup_test::RecordingPage;

// A printer INF that lists the models' hardware ids and driver files.
std::string PrinterInf(const std::string& models) {
  // Each line passed in models must end in CRLF and name Model.Install, the section that follows,
  // because the text is pasted between the two sections as it stands. %Mfg% is resolved from the
  // Strings section at the end.
  return "[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=Printer\r\n"
         "ClassGuid={4D36E979-E325-11CE-BFC1-08002BE10318}\r\n\r\n"
         "[Manufacturer]\r\n%Mfg% = Models, NTamd64\r\n\r\n[Models.NTamd64]\r\n" +
         models +
         "\r\n[Model.Install]\r\nDriverFile=ZX5531B7dr.dll\r\nConfigFile=prnui.dll\r\n\r\n"
         "[Strings]\r\nMfg=\"Veltrix\"\r\n";
}

// The content is the file's own name, so files of different names differ in content. Missing
// parent folders are made first, since ofstream does not create them.
void Touch(const std::filesystem::path& p) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p) << p.filename().string();
}

// This is a substring match on single lines: the text may stand anywhere in a line, and an empty
// list gives false. A test for a name therefore also accepts a longer name that begins the same
// way.
bool Contains(const std::vector<std::string>& lines, const std::string& text) {
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

// A test calls UsePackage first, then plugs devices and fills frame_, and calls Install last.
// Whatever is done before Install belongs to the "before" snapshot and so stays out of the diff.
class WholeInstall : public ::testing::Test {
 protected:
  void SetUp() override {
    // An exit of the installer becomes a plat::ProcessExit exception, which Install catches and
    // reports as a failure with its exit code.
    plat::SetExitProcessHook(plat::ThrowProcessExit);
    plat::SetVirtualClock(true);
    // The files go one level above the version folder, hence parent_path.
    std::filesystem::path driverDir = std::filesystem::path(plat::PrinterDriverVersionFolder()).parent_path();
    // Driver files and monitor DLLs where the spooler looks for them.
    for (const char* f : {"ZX5531B7dr.dll", "ZX5531B7.gpd", "ZX5531C.gpd", "prnui.dll", "ZX5531B7lm.dll", "ZX5531Clm.dll",
                          "ZX5531B7pp.dll", "ZX5531Cpp.dll", "jobcmd_c.dll", "jobcmd_m.dll", "ZX5531Cfaxdr.dll",
                          "ZX5531Cfaxui.dll"})
      Touch(driverDir / f);
    // The two tcp DLLs are placed only here, while the lm DLLs are in both folders.
    for (const char* f : {"ZX5531B7lm.dll", "ZX5531Clm.dll", "ZX5531B7tcp.dll", "ZX5531Ctcp.dll"})
      Touch(OnDriveC("Windows/System32") / f);
    std::filesystem::create_directories(OnDriveC("Windows/System32/spool/prtprocs/x64"));
    wcscpy_s(frame_.m_ProgramFilesPath, 260, u"C:\\Program Files");
    wcscpy_s(frame_.m_UiLanguage, 256, u"English");
    // Another program's printer is the user's default.
    ASSERT_TRUE(plat::CreateTestPrinter(u"Office", u"Office Driver", u"LPT1:"));
    // The default is set before the snapshot. An install that takes it over shows as "- default
    // Office" with a "+ default" line, and one that leaves it alone gives no "default" line.
    ASSERT_TRUE(SetDefaultPrinterW(u"Office"));
    plat::ServiceDefinition sti;
    sti.name = u"stisvc";
    sti.state = SERVICE_RUNNING;
    plat::DefineService(sti);
  }
  // These settings belong to the simulated machine, not to the fixture object, so a failure
  // planted by one test would otherwise reach the next.
  void TearDown() override {
    plat::ClearCallFailures();
    plat::SetVirtualClock(false);
    plat::SetExitProcessHook(nullptr);
  }
  // The package must be installed before the copy and the rewrite, which both work on its files. A
  // failed ASSERT here leaves only this function; the test body carries on.
  void UsePackage(const std::string& name, const char* os, const std::string& inf = {}) {
    plat::SetMachineSetting("OsVersion", os);
    plat::SetMachineSetting("ProductType", "1");
    ASSERT_FALSE(setup_test::InstallFixturePackage(name).empty());
    // The driver-package library is staged with the driver.
    std::filesystem::copy_file(VX_DIFX_MODULE, OnDriveC("Package/" + name + "/Setup/x64/DIFxAPI.dll"),
                               std::filesystem::copy_options::overwrite_existing);
    // The replacement repeats the original Driver element and adds a second one, so both folders
    // are listed. The DIFxAPI.dll copied above lies in Setup/x64, which the new element reaches
    // through %Systembit%.
    ASSERT_TRUE(setup_test::RewriteConfig(name, "<sourcefolder2temp>\\Driver</sourcefolder2temp>",
                                          "<sourcefolder2temp>\\Driver</sourcefolder2temp>"
                                          "<sourcefolder2temp>\\Setup\\%Systembit%</sourcefolder2temp>"));
    // Without an inf argument the package keeps the INF it came with. Binary mode writes the CRLF
    // line ends of PrinterInf unchanged.
    if (!inf.empty()) {
      std::string file = name == "mfp" ? "Driver/ZX5531C.inf" : "Driver/ZX5531B7.inf";
      std::ofstream(OnDriveC("Package/" + name + "/" + file), std::ios::binary) << inf;
    }
    // The list is read from the package's own configuration, so it must follow the installation of
    // the package. Each entry gives the frame its type attribute and its model text.
    ConfigList models;
    ReadConfigList("/SERTUP_INFO/MODEL/Model_Info", "type", models);
    for (const ConfigListEntry& m : models) {
      // The reference is used up before the next emplace_back, which may move the elements and
      // leave it dangling.
      ModelEntry& e = frame_.m_PackageModels.emplace_back();
      wcscpy_s(e.attr, 256, m.value);
      wcscpy_s(e.text, 256, m.text);
    }
  }
  // The order of the calls matters: targets are installed in the order they are added, and the
  // queue numbers 0001 and 0002 follow it.
  void AddTarget(const char16_t* model, const char16_t* address) {
    ASSERT_TRUE(setup_test::AddNetTarget(frame_, model, address));
  }
  // Runs the sequence; the diff against the machine before it.
  std::vector<std::string> Install() {
    // The snapshot and the cleared journal mark the start of the run, so the diff and Journal()
    // tell only what the install sequence did.
    plat::testing::MachineSnapshot before = plat::testing::TakeSnapshot();
    plat::JournalClear();
    try {
      // A return of 1 is expected even where a test makes a call fail: a refused port or driver
      // must not stop the sequence.
      EXPECT_EQ(RunInstallSequence(&page_), 1);
    } catch (const plat::ProcessExit& e) {
      // The failure is recorded without leaving the function, so the snapshot and the diff are
      // still made and the test can print them.
      ADD_FAILURE() << "installer ended with " << e.code;
    }
    plat::testing::MachineSnapshot after = plat::testing::TakeSnapshot();
    plat::testing::KeepSnapshot(after, "after");
    // The installer reached its finished page.
    EXPECT_EQ(page_.posted.back(), (std::pair<WPARAM, LPARAM>{kInstallComplete, 0}));
    // Lines beginning with "+ " are in the machine state after the run only, those with "- " in
    // the state before only. Something that changed shows its new state on a "+ " line.
    return plat::testing::SnapshotDiff(before, after);
  }
  // Install clears the journal first, so after it this returns the texts of one kind from that
  // run.
  std::vector<std::string> Journal(const std::string& kind) {
    std::vector<std::string> out;
    for (const plat::JournalEntry& e : plat::JournalEntries(kind)) out.push_back(e.text);
    return out;
  }
  // page_ holds the address of frame_, so frame_ is declared first: it is then built before the
  // page and destroyed after it.
  CDlg_MainManage frame_;
  RecordingPage page_{&frame_};
};

TEST_F(WholeInstall, PrinterOnlyWindows7UsbDeviceOnUsb001) {
  // The hardware id in the INF is the one the device below reports, which is what lets the package
  // driver match the device.
  UsePackage("printer", "6.1.7601",
             PrinterInf("\"VX ZX5531B7 Series\" = Model.Install, USBPRINT\\VXZX5531B7-series016D\r\n"));
  plat::DeviceNodeSpec device;
  device.instanceId = u"USBPRINT\\VXZX5531B7-SERIES016D\\7&1&0&USB001";
  device.hardwareIds = {u"USBPRINT\\VXZX5531B7-series016D"};
  device.setupClass = plat::kPrinterSetupClass;
  device.interfaces.push_back(plat::DeviceInterfaceSpec{});
  ASSERT_TRUE(plat::PlugDevice(device));
  // The kind of connection, the model and the port are set by hand, with the same USB001 that ends
  // the instance id.
  frame_.ConnectionKind = kConnectionUsb;
  wcscpy_s(frame_.m_ModelKey, 260, u"VX ZX5531B7 Series");
  wcscpy_s(frame_.m_UsbPortName, 260, u"USB001");
  // With a found printer the run creates a queue. The Windows 10 test below sets 0 and expects
  // none.
  frame_.m_bUsbPrinterFound = 1;
  auto diff = Install();
  auto printers = plat::testing::DiffLines(diff, "printer ");
  ASSERT_EQ(printers.size(), 1u) << ::testing::PrintToString(diff);
  // rfind with position 0 is a prefix test. The rest of the line holds further details of the
  // printer that this test leaves open.
  EXPECT_EQ(printers[0].rfind("+ printer VX ZX5531B7 Series port=USB001 driver=VX ZX5531B7 Series", 0), 0u);
  EXPECT_TRUE(Contains(diff, "+ default VX ZX5531B7 Series"));
  EXPECT_TRUE(Contains(diff, "- default Office"));
  EXPECT_TRUE(Contains(plat::testing::DiffLines(diff, "driver "), "+ driver VX ZX5531B7 Series"));
  // The package INF went into the store once.
  EXPECT_TRUE(Contains(plat::testing::DiffLines(diff, "inf "), "oem0.inf"));
}

// With no printer found, no queue is made and Office stays the default. What changes is the device
// nodes, and that includes the fax node of the C4 model although C7 is the chosen one.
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
    // Unplugging leaves the node on the machine without its device. It happens before Install, so
    // the nodes are already phantoms in the first snapshot.
    ASSERT_TRUE(plat::UnplugDevice(id));
  }
  frame_.ConnectionKind = kConnectionUsb;
  wcscpy_s(frame_.m_ModelKey, 260, u"VX ZX5531C7 Series");
  frame_.m_bUsbPrinterFound = 0;
  auto diff = Install();
  EXPECT_TRUE(plat::testing::DiffLines(diff, "printer ").empty()) << ::testing::PrintToString(diff);
  EXPECT_TRUE(plat::testing::DiffLines(diff, "default ").empty());
  // The nodes were there before the run, so their "+ device" lines show a changed state:
  // flags=00000020 is the reinstall mark. The ids are empty because the nodes were plugged without
  // hardware ids.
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
  // This target comes second, so the refusal planted below hits C7 while C4 has already got its
  // port.
  AddTarget(u"VX ZX5531C7 Series", u"192.168.1.20");
  // The package monitor cannot be reached for the second target's printer
  // port (the fourth call to it) nor for its fax printer's port.
  plat::FailCall("XcvDataW", plat::CallFailure{ERROR_INVALID_HANDLE, 4, 2, -1});
  auto diff = Install();
  auto printers = plat::testing::DiffLines(diff, "printer ");
  ASSERT_EQ(printers.size(), 1u) << ::testing::PrintToString(diff);
  // The queue name carries the number 0001 after the model, and the port is named IPP_, the
  // address and _1.
  EXPECT_EQ(printers[0].rfind("+ printer VX ZX5531C4 Series 0001 port=IPP_192.168.1.21_1 driver=VX ZX5531C4 Series "
                              "processor=ZX5531Cpp",
                              0),
            0u);
  EXPECT_TRUE(Contains(diff, "+ default VX ZX5531C4 Series 0001"));
  auto ports = plat::testing::DiffLines(diff, "port ");
  // Exactly one port means that the refused target leaves none behind.
  ASSERT_EQ(ports.size(), 1u);
  EXPECT_TRUE(Contains(ports, "+ port IPP_192.168.1.21_1 monitor=VX TCP Port Monitor"));
  // The SNMP community never shows in the journal.
  for (const std::string& line : Journal("spooler")) EXPECT_EQ(line.find("rdcomm"), std::string::npos) << line;
  // Both targets' drivers are registered, one after the other.
  auto drivers = plat::testing::DiffLines(diff, "driver ");
  // The C7 driver is expected too, although its port was refused: a target without a port still
  // has its driver registered.
  EXPECT_TRUE(Contains(drivers, "+ driver VX ZX5531C4 Series"));
  EXPECT_TRUE(Contains(drivers, "+ driver VX ZX5531C7 Series"));
}

}  // namespace

namespace {

// Both models share one install section, so tests can choose either. PrinterInf uses only literals
// and its argument, so building this string before main depends on no other file's globals.
const std::string kMfpInf = PrinterInf(
    "\"VX ZX5531C4 Series\" = Model.Install, USBPRINT\\VXZX5531C4-series5C04\r\n"
    "\"VX ZX5531C7 Series\" = Model.Install, USBPRINT\\VXZX5531C7-series5C07\r\n");

// One USB printer is the parent of three nodes: its print queue and the fax and web-server
// interfaces. Only the queue becomes a printer; the other two get drivers by matching hardware
// ids.
TEST_F(WholeInstall, MultifunctionWindowsXpUsbInstallsEwsAndFaxByPlugAndPlay) {
  UsePackage("mfp", "5.1.2600", kMfpInf);
  // The ids written here, VXZX5531C7_FAX and VXZX5531C7_EWS, must equal the hardware ids of the
  // SWD nodes plugged below, otherwise no driver matches them.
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
  // The parent is plugged first, since the other nodes name it by its instance id.
  ASSERT_TRUE(plat::PlugDevice(printer));
  ASSERT_TRUE(plat::PlugDevice(queue));
  for (const char16_t* id : {u"VXZX5531C7_FAX", u"VXZX5531C7_EWS"}) {
    plat::DeviceNodeSpec node;
    // For the fax this gives SWD\VXZX5531C7_FAX\1, while the hardware id is the middle part alone.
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
  // Only lines that start with the entry text count, so a trace that merely mentions the search
  // elsewhere does not raise the number.
  EXPECT_EQ(std::count_if(traces.begin(), traces.end(),
                          [](const std::string& t) { return t.rfind("SearchUSBPrint -->in", 0) == 0; }),
            2);
  auto printers = plat::testing::DiffLines(diff, "printer ");
  ASSERT_EQ(printers.size(), 1u) << ::testing::PrintToString(diff);
  EXPECT_EQ(printers[0].rfind("+ printer VX ZX5531C7 Series port=USB001 driver=VX ZX5531C7 Series", 0), 0u);
  // The fax and web-server interface devices got their drivers from their INFs.
  auto devices = plat::testing::DiffLines(diff, "device SWD");
  // No flags may be left set, and the driver key must begin with the printer class GUID that
  // PrinterInf writes.
  for (const char* id : {"VXZX5531C7_EWS", "VXZX5531C7_FAX"})
    EXPECT_TRUE(Contains(devices, std::string("+ device SWD\\") + id + "\\1 ids=" + id +
                                      " flags=00000000 driver={4D36E979"))
        << id << ::testing::PrintToString(devices);
  // Each package INF is in the INF store.
  std::vector<std::string> stored;
  for (const auto& folder : std::filesystem::directory_iterator(OnDriveC("Windows"))) {
    // The name is compared without regard to case, because the folder may be spelled INF or inf on
    // disk.
    if (strcasecmp(folder.path().filename().c_str(), "inf") != 0) continue;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
      if (entry.path().extension() == ".inf") stored.push_back(setup_test::ReadFileText(entry.path()));
  }
  // The store gives INFs names of its own, such as oem0.inf, so the packages are recognised by
  // their whole text and not by file name.
  for (const char* inf : {"Driver/ZX5531C.inf", "Fax/ZX5531Cfax.inf", "Ews/ZX5531Cews.inf"})
    EXPECT_NE(std::find(stored.begin(), stored.end(), setup_test::ReadFileText(OnDriveC(std::string("Package/mfp/") + inf))),
              stored.end())
        << inf;
}

TEST_F(WholeInstall, Windows10NetworkDriverRefusedKeepsTheOldDefault) {
  UsePackage("mfp", "10.0.19045", kMfpInf);
  frame_.ConnectionKind = kConnectionNetwork;
  wcscpy_s(frame_.m_ModelKey, 260, u"VX ZX5531C4 Series");
  AddTarget(u"VX ZX5531C4 Series", u"192.168.1.21");
  // The refusal holds from the first call on, so a retry fails as well. Install still expects the
  // sequence to return 1 and reach the finished page.
  plat::FailCallFrom("InstallPrinterDriverFromPackageW", ERROR_ACCESS_DENIED, 1);
  auto diff = Install();
  EXPECT_TRUE(plat::testing::DiffLines(diff, "printer ").empty()) << ::testing::PrintToString(diff);
  // No "default" line in either direction means Office is still the default.
  EXPECT_TRUE(plat::testing::DiffLines(diff, "default ").empty());
}

TEST_F(WholeInstall, WithoutPackageMonitorAnIpv6TargetGetsAStandardPortWithoutSnmp) {
  UsePackage("printer", "5.1.2600");
  // Both rewrites change the installed copy of the configuration, so they come after UsePackage
  // and before Install.
  ASSERT_TRUE(setup_test::RewriteConfig("printer", "<Nettype>1<", "<Nettype>0<"));
  ASSERT_TRUE(setup_test::RewriteConfig("printer", "<tcpmonitor>VX TCP Port Monitor</tcpmonitor>", ""));
  frame_.ConnectionKind = kConnectionNetwork;
  wcscpy_s(frame_.m_ModelKey, 260, u"VX ZX5531B7 Series");
  AddTarget(u"VX ZX5531B7 Series", u"fe80::1");
  AddTarget(u"VX ZX5531B7 Series", u"192.168.1.20");
  auto diff = Install();
  auto ports = plat::testing::DiffLines(diff, "port ");
  // The IPv6 port has SNMP off and an empty community, while the IPv4 port below has it on with 6
  // characters. Only the length is printed, so the community itself stays out of the diff.
  EXPECT_TRUE(Contains(ports, "+ port IPP_fe80::1_1 monitor=Standard TCP/IP Port host=fe80::1 ip=fe80::1 protocol=1 "
                              "number=9100 snmp=0/0 community=0 chars"))
      << ::testing::PrintToString(ports);
  EXPECT_TRUE(Contains(ports, "+ port IPP_192.168.1.20_1 monitor=Standard TCP/IP Port host=192.168.1.20 "
                              "ip=192.168.1.20 protocol=1 number=9100 snmp=1/1 community=6 chars"));
  auto printers = plat::testing::DiffLines(diff, "printer ");
  // Both targets are the same model, so the number after the name is what keeps the two queues
  // apart.
  EXPECT_TRUE(Contains(printers, "+ printer VX ZX5531B7 Series 0001 port=IPP_fe80::1_1"));
  EXPECT_TRUE(Contains(printers, "+ printer VX ZX5531B7 Series 0002 port=IPP_192.168.1.20_1"));
}

}  // namespace
