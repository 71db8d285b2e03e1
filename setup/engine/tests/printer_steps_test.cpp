// The printer driver, fax and web-server interface steps against the
// machine's spooler, device tree and INF store, one step at a time.
#include <gtest/gtest.h>
#include <plat/devices.h>
#include <plat/failcall.h>
#include <plat/machine.h>
#include <plat/spooler.h>
#include <setupapi.h>
#include <winspool_setup.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "package_fixture.h"
#include "printer_names.h"
#include "printer_steps.h"
#include "steps.h"
#include "uninst_steps.h"
#include "word_size.h"

namespace {

using setup_test::OnDriveC;
using setup_test::RecordingPage;

// Two models of the "mfp" package. The C7 has a fax model and the C4 has none, which decides
// whether a target gets a fax printer.
constexpr char16_t kC4[] = u"VX ZX5531C4 Series";
constexpr char16_t kC7[] = u"VX ZX5531C7 Series";

struct PrinterSeen {
  std::u16string port, driver, processor;
};

// Reads the local printers with the usual two calls: the first one, without a buffer, only reports
// the size needed. The strings are copied into the map because the records point into the buffer,
// which is gone on return. No printers, or a failing second call, gives an empty map.
std::map<std::u16string, PrinterSeen> Printers() {
  std::map<std::u16string, PrinterSeen> out;
  DWORD needed = 0, count = 0;
  EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &count);
  // The extra byte keeps the buffer from being empty when no size was reported.
  std::vector<BYTE> buffer(needed + 1);
  if (!needed || !EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, buffer.data(), needed, &needed, &count)) return out;
  auto* p = reinterpret_cast<PRINTER_INFO_2W*>(buffer.data());
  for (DWORD i = 0; i < count; ++i)
    out[p[i].pPrinterName] = {p[i].pPortName, p[i].pDriverName, p[i].pPrintProcessor ? p[i].pPrintProcessor : u""};
  return out;
}

// Searches for a part of a trace, in the entries since the last JournalClear. A test that runs a
// step twice therefore has to clear the journal between the runs.
bool Traced(const std::string& text) {
  for (const plat::JournalEntry& e : plat::JournalEntries("debug"))
    if (e.text.find(text) != std::string::npos) return true;
  return false;
}

// Writes the file's own name into it, so the file is not empty. An existing file is overwritten.
void Touch(const std::filesystem::path& p) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p) << p.filename().string();
}

// Runs single steps instead of the whole sequence, so SetUp has to provide what the earlier steps
// would have left: the staged install folder, the driver files and the monitor DLLs. The steps
// work on frame_ through page_, which also records what they post.
class PrinterSteps : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::SetVirtualClock(true);
    // This version is the default for the legacy steps; PackageSteps replaces it after this SetUp
    // has run.
    plat::SetMachineSetting("OsVersion", "5.1.2600");
    plat::SetMachineSetting("ProductType", "1");
    ASSERT_FALSE(setup_test::InstallFixturePackage("mfp").empty());
    wcscpy_s(frame_.m_ProgramFilesPath, 260, u"C:\\Program Files");
    wcscpy_s(frame_.m_ModelKey, 260, kC7);
    // The package's folders as staging leaves them in the install folder,
    // with the driver-package library beside them.
    auto install = OnDriveC("Program Files/VX/ZX5531C Series");
    std::filesystem::create_directories(install);
    // Without overwrite_existing the copy would throw on a file that is already in the install
    // folder.
    std::filesystem::copy(OnDriveC("Package/mfp"), install,
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy_file(VX_DIFX_MODULE, install / setup_test::ForWordSize("Setup/x64/DIFxAPI.dll"),
                               std::filesystem::copy_options::overwrite_existing);
    // Driver files where the spooler looks, monitor DLLs in the system folder.
    std::filesystem::path driverDir = std::filesystem::path(plat::PrinterDriverVersionFolder()).parent_path();
    for (const char* f : {"ZX5531B7dr.dll", "ZX5531C.gpd", "prnui.dll", "ZX5531Clm.dll", "ZX5531Cpp.dll", "jobcmd_c.dll",
                          "jobcmd_m.dll", "ZX5531Cfaxdr.dll", "ZX5531Cfaxui.dll"})
      Touch(driverDir / f);
    for (const char* f : {"ZX5531Clm.dll", "ZX5531Ctcp.dll"}) Touch(OnDriveC("Windows/System32") / f);
    std::filesystem::create_directories(OnDriveC("Windows/System32/spool/prtprocs") / setup_test::kSpoolArch);
    // Last, so that nothing the preparation wrote into the journal is counted as the work of a
    // step.
    plat::JournalClear();
  }
  void TearDown() override {
    // A prepared failure that no call used up would otherwise strike in the next test.
    plat::ClearCallFailures();
    plat::SetVirtualClock(false);
  }
  void AddTarget(const char16_t* model, const char16_t* address) {
    ASSERT_TRUE(setup_test::AddNetTarget(frame_, model, address));
  }
  CDlg_MainManage frame_;
  RecordingPage page_{&frame_};
};

// Follows two network targets through the printer and the fax step. The number at the end of a
// printer name counts the targets and not the printers of a model: the C7 gets 0001 and the C4
// gets 0002.
TEST_F(PrinterSteps, LegacyNetworkInstallMakesDriverPortAndPrinterPerTarget) {
  frame_.ConnectionKind = kConnectionNetwork;
  AddTarget(kC7, u"192.168.1.20");
  AddTarget(kC4, u"192.168.1.21");
  InstallPrinterBySpooler(&page_);
  AddFaxPrinter(&page_);

  auto printers = Printers();
  // The presence check comes first because operator[] would add a missing name to the map and so
  // change the size compared further down.
  ASSERT_EQ(printers.count(u"VX ZX5531C7 Series 0001"), 1u);
  EXPECT_EQ(printers[u"VX ZX5531C7 Series 0001"].port, u"IPP_192.168.1.20_1");
  EXPECT_EQ(printers[u"VX ZX5531C7 Series 0001"].driver, kC7);
  EXPECT_EQ(printers[u"VX ZX5531C7 Series 0001"].processor, u"ZX5531Cpp");
  ASSERT_EQ(printers.count(u"VX ZX5531C4 Series 0002"), 1u);
  EXPECT_EQ(printers[u"VX ZX5531C4 Series 0002"].port, u"IPP_192.168.1.21_1");
  // Only the model with a fax model gets a fax printer, on a port of its own.
  ASSERT_EQ(printers.count(u"VX ZX5531C7 Fax 0001"), 1u);
  // Suffix 1 of this address is in use by the printer itself, so the fax port moves on to suffix
  // 2.
  EXPECT_EQ(printers[u"VX ZX5531C7 Fax 0001"].port, u"IPP_192.168.1.20_2");
  EXPECT_EQ(printers[u"VX ZX5531C7 Fax 0001"].driver, u"VX ZX5531C7 Fax");
  EXPECT_EQ(printers.size(), 3u);
  EXPECT_EQ(page_.posted, (std::vector<std::pair<WPARAM, LPARAM>>{{1, 40}}));

  // The driver record: dependent files as a double-terminated list, the
  // language monitor and the raw data type.
  HANDLE printer = nullptr;
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"VX ZX5531C7 Series 0001"), &printer, nullptr));
  DWORD needed = 0;
  // Expected to fail for want of a buffer; it is called for the size it puts into needed.
  GetPrinterDriverW(printer, nullptr, 3, nullptr, 0, &needed);
  std::vector<BYTE> buffer(needed);
  ASSERT_TRUE(GetPrinterDriverW(printer, nullptr, 3, buffer.data(), needed, &needed));
  ClosePrinter(printer);
  auto* di = reinterpret_cast<DRIVER_INFO_3W*>(buffer.data());
  EXPECT_EQ(std::u16string(di->pMonitorName), u"VX Language Monitor");
  EXPECT_EQ(std::u16string(di->pDefaultDataType), u"RAW");
  std::vector<std::u16string> deps;
  // Each step goes over one name and its terminator, and the empty string after the last name ends
  // the walk. Only the part after the last backslash is kept; for a name without one, rfind gives
  // npos and npos + 1 is 0, so the whole name stays.
  for (const WCHAR* d = di->pDependentFiles; d && *d; d += wcslen(d) + 1)
    deps.push_back(std::u16string(d).substr(std::u16string(d).rfind(u'\\') + 1));
  EXPECT_EQ(deps, (std::vector<std::u16string>{u"ZX5531Clm.dll", u"ZX5531Cpp.dll", u"jobcmd_c.dll", u"jobcmd_m.dll"}));
}

// The search type is compared as text and not as a number. "1 " and "01" fall back to a port named
// after the address; only "1" takes the port name held by the target, VNET001.
TEST_F(PrinterSteps, OnlyTheExactSearchTypeOneUsesTheTargetsOwnPort) {
  frame_.ConnectionKind = kConnectionNetwork;
  struct Case {
    const char* type;
    const char16_t* address;
    std::u16string port;
  } cases[] = {{"1 ", u"192.168.1.21", u"IPP_192.168.1.21_1"},
               {"01", u"192.168.1.22", u"IPP_192.168.1.22_1"},
               {"1", u"192.168.1.23", u"VNET001"}};
  // The value the package starts with. Each rewrite has to name the text it replaces, so the
  // variable follows the configuration from case to case.
  std::string current = "0";
  for (const Case& c : cases) {
    ASSERT_TRUE(setup_test::RewriteConfig("mfp", "<Nettype>" + current + "<", std::string("<Nettype>") + c.type + "<"));
    current = c.type;
    // One target per case, so index 0 below is the one just added.
    frame_.m_NetInstallTargets.clear();
    AddTarget(kC4, c.address);
    InstallPrinterBySpooler(&page_);
    // The target carries the printer name it was given, so the number in it need not be known
    // here. A printer that was not made yields an empty port, which matches no case.
    EXPECT_EQ(Printers()[frame_.m_NetInstallTargets[0].printerName].port, c.port) << c.type;
  }
  plat::PortState port = plat::PortOf(u"VNET001");
  EXPECT_EQ(port.monitor, u"Standard TCP/IP Port");
  EXPECT_EQ(port.host, u"192.168.1.23");
  EXPECT_EQ(port.portNumber, 9100u);
  // SNMP is off on the target's own port, although the address is an IPv4 one.
  EXPECT_EQ(port.snmpEnabled, 0u);
}

// Three targets with three outcomes: the first loses its port to a failing monitor call, the
// second is installed, and the third is refused for its address. One target's failure must not
// stop the ones after it.
TEST_F(PrinterSteps, ATargetWithoutAPortGetsNoPrinter) {
  frame_.ConnectionKind = kConnectionNetwork;
  AddTarget(kC7, u"192.168.1.20");
  AddTarget(kC4, u"192.168.1.21");
  // The host field of a port record has 49 units including the terminator, so 48 characters are
  // the most that fit.
  AddTarget(kC4, std::u16string(49, u'a').c_str());  // too long for a port record
  // Strikes one call only, the first, which belongs to the first target. The calls for the second
  // target and for the fax printer work again.
  plat::FailCallOnce("XcvDataW", ERROR_INVALID_HANDLE);
  // Each target left without its printer is named to the user.
  plat::ScriptMessageBox(IDOK, u"VX ZX5531C7 Series 0001不存在");
  plat::ScriptMessageBox(IDOK, u"VX ZX5531C4 Series 0003不存在");
  InstallPrinterBySpooler(&page_);
  // Nothing left in the script means that both boxes were really shown.
  EXPECT_EQ(plat::PendingMessageBoxScript(), 0u);
  AddFaxPrinter(&page_);
  auto printers = Printers();
  EXPECT_EQ(printers.count(u"VX ZX5531C7 Series 0001"), 0u);
  ASSERT_EQ(printers.count(u"VX ZX5531C4 Series 0002"), 1u);
  EXPECT_EQ(printers[u"VX ZX5531C4 Series 0002"].port, u"IPP_192.168.1.21_1");
  // The fax printer of the first target is made on its own later attempt.
  EXPECT_EQ(printers.count(u"VX ZX5531C7 Fax 0001"), 1u);
  // The C4 printer 0002 and the fax printer of the first target.
  EXPECT_EQ(printers.size(), 2u);
  EXPECT_TRUE(Traced("No port for the printer, not installed: VX ZX5531C7 Series 0001"));
  EXPECT_TRUE(Traced("Printer address is no address or host name, target skipped: VX ZX5531C4 Series 0003"));
}

// With a printer found, "USB003" is kept, while "DOT4_001", an empty name and the lower-case
// "usb002" are all replaced by USB001. Without one the name stays as it was, as the last case
// shows.
TEST_F(PrinterSteps, UsbInstallPutsTheFramePortOnUsb) {
  frame_.ConnectionKind = kConnectionUsb;
  struct Case {
    const char16_t* port;
    int found;
    const char16_t* after;
  } cases[] = {{u"USB003", 1, u"USB003"}, {u"DOT4_001", 1, u"USB001"}, {u"", 1, u"USB001"}, {u"usb002", 1, u"USB001"},
               {u"DOT4_001", 0, u"DOT4_001"}};
  for (const Case& c : cases) {
    wcscpy_s(frame_.m_UsbPortName, 260, c.port);
    frame_.m_bUsbPrinterFound = c.found;
    // Cleared for each case, so that the check for entries below cannot be met by the case before.
    plat::JournalClear();
    InstallPrinterBySpooler(&page_);
    EXPECT_EQ(std::u16string(frame_.m_UsbPortName), c.after);
    // The INF goes into the store whether or not a printer was found.
    EXPECT_FALSE(plat::JournalEntries().empty());
  }
  // The store gives a package's INF a name of its own, oem with a number; the first one stored is
  // oem0.inf.
  EXPECT_TRUE(std::filesystem::exists(OnDriveC("Windows/inf/oem0.inf")));
  EXPECT_TRUE(Printers().empty());  // without a driver the spooler makes no queue
}

// A model with several hardware ids: the driver is updated for the first id
// whose devices take it, and the ids after it are not tried.
TEST_F(PrinterSteps, UsbInstallStopsAtTheFirstHardwareIdThatTakesTheDriver) {
  frame_.ConnectionKind = kConnectionUsb;
  frame_.m_bUsbPrinterFound = 1;
  // Replaces the C7 set by SetUp, because this test needs the model with two hardware ids.
  wcscpy_s(frame_.m_ModelKey, 260, u"VX ZX5531C4 Series");
  wcscpy_s(frame_.m_UsbPortName, 260, u"USB001");
  // The staged INF names both ids of the model.
  std::ofstream(OnDriveC("Program Files/VX/ZX5531C Series/Driver/ZX5531C.inf"), std::ios::binary)
      << "[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=Printer\r\n"
         "ClassGuid={4D36E979-E325-11CE-BFC1-08002BE10318}\r\n\r\n"
         "[Manufacturer]\r\n%Mfg% = Models, NTamd64, NTx86\r\n\r\n[Models.NTamd64]\r\n"
         "\"VX ZX5531C4 Series\" = Model.Install, USBPRINT\\VXZX5531C4-series5C04, USB\\VID_2F41&PID_5C04&MI_00\r\n"
         "[Models.NTx86]\r\n"
         "\"VX ZX5531C4 Series\" = Model.Install, USBPRINT\\VXZX5531C4-series5C04, USB\\VID_2F41&PID_5C04&MI_00\r\n"
         "\r\n[Model.Install]\r\nDriverFile=ZX5531B7dr.dll\r\n\r\n[Strings]\r\nMfg=\"Veltrix\"\r\n";
  // One connected device for each hardware id. Both would match the INF, so a step that went on
  // after the first success would show a second installation.
  const std::u16string first = u"USBPRINT\\VXZX5531C4-series5C04\\7&1&0&USB001";
  const std::u16string second = u"USB\\VID_2F41&PID_5C04&MI_00\\7&2&0";
  for (const auto& [instance, id] : {std::pair{first, std::u16string(u"USBPRINT\\VXZX5531C4-series5C04")},
                                     std::pair{second, std::u16string(u"USB\\VID_2F41&PID_5C04&MI_00")}}) {
    plat::DeviceNodeSpec node;
    node.instanceId = instance;
    node.hardwareIds = {id};
    node.setupClass = plat::kPrinterSetupClass;
    ASSERT_TRUE(plat::PlugDevice(node));
  }
  // Leaves out whatever plugging in the two devices put into the journal.
  plat::JournalClear();
  InstallPrinterBySpooler(&page_);
  std::vector<std::string> installs;
  // An entry reads "install", the instance id and one more field. Cutting at the last space
  // removes that field, so the comparison rests on the device alone.
  for (const auto& e : plat::JournalEntries("device"))
    if (e.text.rfind("install ", 0) == 0) installs.push_back(e.text.substr(0, e.text.rfind(' ')));
  EXPECT_EQ(installs, std::vector<std::string>{"install " + plat::Utf8(first)});
  // The devices belong to the machine and not to the fixture, so a later test would still find
  // them connected.
  plat::UnplugDevice(first);
  plat::UnplugDevice(second);
}

TEST_F(PrinterSteps, FaxAndWebServerInfsGoIntoTheStore) {
  // Without the USB printer flag no device update is tried, but the INFs are stored.
  frame_.ConnectionKind = kConnectionUsb;
  InstallEwsInf(&page_);
  EXPECT_EQ(InstallFaxLegacy(&page_), 1);
  EXPECT_TRUE(Traced("FAX  over============"));
  // Each of the two steps adds one INF, which makes two. The comparison yields 0 or 1 and is added
  // up as a number.
  int stored = 0;
  for (const auto& entry : std::filesystem::directory_iterator(OnDriveC("Windows/inf")))
    stored += entry.path().extension() == ".inf";
  EXPECT_EQ(stored, 2);

  // An empty fax dependent list stops the legacy fax step after its first trace.
  ASSERT_TRUE(setup_test::RewriteConfig("mfp", "<faxdepfile>ZX5531Cfaxui.dll<", "<faxdepfile><"));
  // The first run has left its own traces, and they would make the check for the missing one fail.
  plat::JournalClear();
  EXPECT_EQ(InstallFaxLegacy(&page_), 0);
  EXPECT_TRUE(Traced("FAX Start"));
  // The text has to keep the spelling of the trace; with any other spelling this check would pass
  // without testing anything.
  EXPECT_FALSE(Traced("FAX intsalling"));
}

// The fax printer's name is the fax model followed by the last five characters of the printer's
// name, normally the space and the four digits. A name of five characters or fewer is appended
// whole, so "1234" gives "FAXMODEL1234" and an empty name adds nothing.
TEST(FaxNames, FaxModelAndTheTargetNamesTail) {
  struct Case {
    const char16_t* printer;
    const char16_t* expected;
  } cases[] = {{u"VX ZX5531C7 Series 0001", u"FAXMODEL 0001"},
               {u"VX ZX5531C7 Series 0002", u"FAXMODEL 0002"},
               {u"12345", u"FAXMODEL12345"},
               {u"1234", u"FAXMODEL1234"},
               {u"", u"FAXMODEL"}};
  for (const Case& c : cases) {
    WCHAR name[64];
    ASSERT_TRUE(FaxPrinterName(u"FAXMODEL", c.printer, name, std::size(name)));
    EXPECT_EQ(std::u16string(name), c.expected);
  }
  WCHAR small[10];
  // "FAXMODEL 0001" needs 13 units and a terminator, 14 in all. With room for 10 the function
  // reports failure instead of cutting the name.
  EXPECT_FALSE(FaxPrinterName(u"FAXMODEL", u"X 0001", small, std::size(small)));
}

// The size counts both terminators at the end of the list. With 16 units, 14 characters still fit
// and 15 do not; a list that does not fit comes back empty and is not shortened.
TEST(DependentFiles, HashesBecomeTerminatorsAndTooLongIsRefused) {
  std::vector<WCHAR> list = DependentFileList(u"a.dll#b.dll", 16);
  // The length 13 is given on both sides because the terminators inside the text would otherwise
  // end the strings early: 5 + 1 + 5 characters and the two final terminators.
  EXPECT_EQ(std::u16string(list.data(), 13), std::u16string(u"a.dll\0b.dll\0\0", 13));
  EXPECT_EQ(DependentFileList(std::u16string(15, u'x').c_str(), 16)[0], 0);
  EXPECT_EQ(DependentFileList(std::u16string(14, u'x').c_str(), 16)[13], u'x');
}

class ReinstallFlag : public ::testing::Test {
 protected:
  DWORD Flags(const std::u16string& instance) { return setup_test::DeviceConfigFlags(instance); }
  // Writes a device's flags directly, so that a test can start from known bits.
  void SetFlags(const std::u16string& instance, DWORD flags) {
    // A full instance id in place of the enumerator selects that single device, which is why index
    // 0 is enough. Without a class GUID the call needs DIGCF_ALLCLASSES.
    HDEVINFO set = SetupDiGetClassDevsW(nullptr, instance.c_str(), nullptr, DIGCF_ALLCLASSES);
    SP_DEVINFO_DATA d{};
    // SetupDiEnumDeviceInfo fails unless the size of the structure is filled in first.
    d.cbSize = sizeof d;
    ASSERT_TRUE(SetupDiEnumDeviceInfo(set, 0, &d));
    ASSERT_TRUE(SetupDiSetDeviceRegistryPropertyW(set, &d, SPDRP_CONFIGFLAGS, reinterpret_cast<BYTE*>(&flags),
                                                  sizeof flags));
    SetupDiDestroyDeviceInfoList(set);
  }
};

// Two devices share the path and a third belongs to another model, so the test sees both that
// every match is reached and that nothing else is touched.
TEST_F(ReinstallFlag, SetsAndClearsOnlyTheReinstallBitOfEveryDeviceUnderThePath) {
  const std::u16string a = u"USBPRINT\\VXZX5531C7-series5C07\\7&1&0&USB001";
  const std::u16string b = u"USBPRINT\\VXZX5531C7-series5C07\\7&1&0&USB002";
  const std::u16string other = u"USBPRINT\\VXZX5531C4-series5C04\\7&1&0&USB003";
  for (const auto& id : {a, b, other}) {
    plat::DeviceNodeSpec node;
    node.instanceId = id;
    node.setupClass = plat::kPrinterSetupClass;
    ASSERT_TRUE(plat::PlugDevice(node));
  }
  // Other bits are set on purpose: marking adds 0x20 and makes 0x421, and clearing has to lead
  // back to exactly 0x401.
  SetFlags(a, 0x401);
  EXPECT_TRUE(SetDeviceReinstallFlag(u"USBPRINT\\VXZX5531C7-series5C07", 1));
  EXPECT_EQ(Flags(a), 0x421u);
  EXPECT_EQ(Flags(b) & CONFIGFLAG_REINSTALL, CONFIGFLAG_REINSTALL);
  EXPECT_EQ(Flags(other) & CONFIGFLAG_REINSTALL, 0u);
  EXPECT_TRUE(SetDeviceReinstallFlag(u"USBPRINT\\VXZX5531C7-series5C07", 0));
  EXPECT_EQ(Flags(a), 0x401u);
  EXPECT_TRUE(SetDeviceReinstallFlag(u"USBPRINT\\VXZX5531C7-series5C07", 0));  // already clear
  EXPECT_EQ(Flags(a), 0x401u);
  // A device whose flags cannot be read is passed over; the next is still set.
  plat::FailCallOnce("SetupDiGetDeviceRegistryPropertyW", ERROR_INVALID_DATA);
  // The result is false as soon as one device failed, even though the others were marked. A false
  // therefore does not mean that nothing was changed.
  EXPECT_FALSE(SetDeviceReinstallFlag(u"USBPRINT\\VXZX5531C7-series5C07", 1));
  EXPECT_EQ(Flags(b) & CONFIGFLAG_REINSTALL, CONFIGFLAG_REINSTALL);
  plat::FailCallOnce("SetupDiGetClassDevsW", ERROR_INVALID_DATA);
  EXPECT_FALSE(SetDeviceReinstallFlag(u"USBPRINT\\VXZX5531C7-series5C07", 1));
  // This fixture has no TearDown that would remove prepared failures.
  plat::ClearCallFailures();
}

// The uninstaller's marking stops at the first device whose flags cannot be
// read or written; the devices after it keep theirs.
TEST_F(ReinstallFlag, UninstallMarkingStopsAtTheFirstFailingDevice) {
  // The opposite rule to SetDeviceReinstallFlag, which goes on to the next device after a failure.
  const std::u16string a = u"USBPRINT\\VXZX5531C7-series5C07\\7&1&0&USB001";
  const std::u16string b = u"USBPRINT\\VXZX5531C7-series5C07\\7&1&0&USB002";
  for (const auto& id : {a, b}) {
    plat::DeviceNodeSpec node;
    node.instanceId = id;
    node.setupClass = plat::kPrinterSetupClass;
    ASSERT_TRUE(plat::PlugDevice(node));
    // Whatever flags the node has after being plugged in, the test starts from none.
    SetFlags(id, 0);
  }
  for (const char* call : {"SetupDiGetDeviceRegistryPropertyW", "SetupDiSetDeviceRegistryPropertyW"}) {
    SCOPED_TRACE(call);
    // Both devices start each round unmarked. This has to come before the failure is prepared,
    // because SetFlags calls SetupDiSetDeviceRegistryPropertyW itself and would use the failure
    // up.
    SetFlags(a, 0);
    SetFlags(b, 0);
    plat::FailCallOnce(call, ERROR_INVALID_DATA);
    EXPECT_FALSE(MarkDevicesForReinstall(u"USBPRINT\\VXZX5531C7-series5C07"));
    EXPECT_EQ(Flags(b) & CONFIGFLAG_REINSTALL, 0u) << "the walk ended at the first device";
    plat::ClearCallFailures();
  }
  EXPECT_TRUE(MarkDevicesForReinstall(u"USBPRINT\\VXZX5531C7-series5C07"));
  EXPECT_EQ(Flags(a) & CONFIGFLAG_REINSTALL, CONFIGFLAG_REINSTALL);
  EXPECT_EQ(Flags(b) & CONFIGFLAG_REINSTALL, CONFIGFLAG_REINSTALL);
  // A path without devices counts as a failure, not as nothing to do.
  EXPECT_FALSE(MarkDevicesForReinstall(u"USBPRINT\\NOSUCHDEVICE")) << "an empty set";
}

}  // namespace

namespace {

// Windows 10: the driver-package library and the driver store.
class PackageSteps : public PrinterSteps {
 protected:
  // The order matters: the base SetUp sets the older system version and copies the package's
  // files, and both the version and the printer INF are replaced here afterwards.
  void SetUp() override {
    PrinterSteps::SetUp();
    plat::SetMachineSetting("OsVersion", "10.0.19045");
    // A printer INF that lists the C7 model's hardware id.
    std::ofstream(OnDriveC("Program Files/VX/ZX5531C Series/Driver/ZX5531C.inf"), std::ios::binary)
        << "[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=Printer\r\n"
           "ClassGuid={4D36E979-E325-11CE-BFC1-08002BE10318}\r\n\r\n"
           "[Manufacturer]\r\n%Mfg% = Models, NTamd64, NTx86\r\n\r\n"
           "[Models.NTamd64]\r\n\"VX ZX5531C7 Series\" = ZX5531C7.Install, USBPRINT\\VXZX5531C7-series5C07\r\n\r\n"
           "[Models.NTx86]\r\n\"VX ZX5531C7 Series\" = ZX5531C7.Install, USBPRINT\\VXZX5531C7-series5C07\r\n\r\n"
           "[ZX5531C7.Install]\r\nDriverFile=ZX5531B7dr.dll\r\nConfigFile=prnui.dll\r\nDataFile=ZX5531C.gpd\r\n\r\n"
           "[Strings]\r\nMfg=\"Veltrix\"\r\n";
  }
  // Counts the entries that contain the text; an entry that has it twice still counts once.
  int TraceCount(const std::string& text) {
    int n = 0;
    for (const plat::JournalEntry& e : plat::JournalEntries("debug")) n += e.text.find(text) != std::string::npos;
    return n;
  }
};

TEST_F(PackageSteps, StoreRouteSkipsEwsInfsAndMissingFiles) {
  PreinstallPrinterPackage(&page_);
  // The package brings three INFs, for the printer, the fax and the web-server interface, and each
  // is traced once.
  EXPECT_EQ(TraceCount(" printer inf.."), 3);
  plat::JournalClear();
  InstallPrinterFromStore(&page_, kC7);
  // "Ews" is not "EWS": every INF of the package goes to the store.
  EXPECT_EQ(TraceCount("Got the EWS inf in unintall"), 0);
  EXPECT_EQ(TraceCount("DriverStoreInfPath's inf path!!"), 3);
  EXPECT_EQ(TraceCount("intall printer return is"), 3);

  // An INF named with "EWS" is never passed to the store; one that is not there is skipped.
  std::filesystem::copy_file(OnDriveC("Program Files/VX/ZX5531C Series/Ews/ZX5531Cews.inf"),
                             OnDriveC("Program Files/VX/ZX5531C Series/Ews/ZX5531CEWS2.inf"));
  ASSERT_TRUE(setup_test::RewriteConfig("mfp", "Ews\\ZX5531Cews.inf", "Ews\\ZX5531CEWS2.inf"));
  ASSERT_TRUE(setup_test::RewriteConfig("mfp", "Fax\\ZX5531Cfax.inf<", "Fax\\gone.inf<"));
  // Each run is counted by itself, so the journal is cleared before it.
  plat::JournalClear();
  InstallPrinterFromStore(&page_, kC7);
  EXPECT_EQ(TraceCount("Got the EWS inf in unintall"), 1);
  // Of the three INFs the one named with "EWS" is passed over and the fax INF is not there, which
  // leaves the printer INF.
  EXPECT_EQ(TraceCount("DriverStoreInfPath's inf path!!"), 1);
  // A failing second path query skips that INF.
  plat::FailCall("DriverPackageGetPathW", plat::CallFailure{ERROR_INVALID_PARAMETER, 2, 1, -1});
  plat::JournalClear();
  InstallPrinterFromStore(&page_, kC7);
  // The printer INF is the only one that still gets as far as the path query. When its second
  // query fails, no INF is left to install, so the count below is 0.
  EXPECT_EQ(TraceCount("DriverPackageGetPath step 2 fail !!!"), 1);
  EXPECT_EQ(TraceCount("intall printer return is"), 0);
}

// Goes through both situations: first the model's devices are known but absent, so they can only
// be marked for later; then a printer is present and gets its queue at once.
TEST_F(PackageSteps, InstallWithoutADeviceMarksTheModelsDevicesForReinstall) {
  // The C7 printer was connected once: its node stays as a phantom.
  const std::u16string phantom = u"USBPRINT\\VXZX5531C7-series5C07\\7&1&0&USB001";
  const std::u16string fax = u"USBPRINT\\VXZX5531C7-series5C07_Fax\\7&1&0&USB001";
  for (const auto& id : {phantom, fax}) {
    plat::DeviceNodeSpec node;
    node.instanceId = id;
    node.setupClass = plat::kPrinterSetupClass;
    ASSERT_TRUE(plat::PlugDevice(node));
    // Plugging in and pulling out again is what leaves the node behind without a connected device.
    ASSERT_TRUE(plat::UnplugDevice(id));
  }
  InstallPrinterByDifx(&page_);
  InstallFaxByDifx(&page_);
  for (const auto& id : {phantom, fax}) {
    // DIGCF_PRESENT is left out, because with it the set would not contain a device that is not
    // connected.
    HDEVINFO set = SetupDiGetClassDevsW(nullptr, id.c_str(), nullptr, DIGCF_ALLCLASSES);
    SP_DEVINFO_DATA d{};
    d.cbSize = sizeof d;
    // Starts at 0 so that a read that fails shows up as a missing mark.
    DWORD flags = 0;
    ASSERT_TRUE(SetupDiEnumDeviceInfo(set, 0, &d));
    SetupDiGetDeviceRegistryPropertyW(set, &d, SPDRP_CONFIGFLAGS, nullptr, reinterpret_cast<BYTE*>(&flags),
                                      sizeof flags, nullptr);
    SetupDiDestroyDeviceInfoList(set);
    EXPECT_EQ(flags & CONFIGFLAG_REINSTALL, CONFIGFLAG_REINSTALL) << plat::Utf8(id);
  }
  // The journal is not cleared between the two steps, so this count covers the printer and the fax
  // step together.
  EXPECT_EQ(TraceCount("正在执行 m_pfnInstallPrinterByDifx ====  INF:"), 3);
  EXPECT_TRUE(Printers().empty());

  // With the printer plugged, the package install gives it its queue.
  plat::DeviceNodeSpec printer;
  printer.instanceId = u"USBPRINT\\VXZX5531C7-series5C07\\7&1&0&USB002";
  // The id has to be the one listed in the INF that SetUp wrote, or the driver would not match the
  // device.
  printer.hardwareIds = {u"USBPRINT\\VXZX5531C7-series5C07"};
  printer.setupClass = plat::kPrinterSetupClass;
  printer.interfaces.push_back(plat::DeviceInterfaceSpec{});
  ASSERT_TRUE(plat::PlugDevice(printer));
  InstallPrinterByDifx(&page_);
  // The queue carries the model name without a number, unlike the printers made for network
  // targets.
  EXPECT_EQ(Printers().count(kC7), 1u);
}

}  // namespace
