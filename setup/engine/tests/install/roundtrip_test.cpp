// Install and remove again: the machine with decoys of other programs and
// users, the whole install sequence, then the uninstall build's start-up with
// its wizard (delete all, Finish, the restart question) and its batch. What
// differs from the machine before is exactly what no removal step takes.
#include <gtest/gtest.h>
#include <plat/devices.h>
#include <plat/failcall.h>
#include <plat/files.h>
#include <plat/machine.h>
#include <plat/process.h>
#include <plat/services.h>
#include <plat/spooler.h>
#include <plat/uitest.h>
#include <setupapi.h>
#include <snapshot.h>
#include <winspool_setup.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "config.h"
#include "install_helpers.h"
#include "install_page.h"
#include "package_fixture.h"
#include "quikinst_app.h"
#include "remover_run.h"
#include "shortcuts.h"
#include "word_size.h"

namespace {

using setup_test::OnDriveC;
using setup_test::RecordingPage;
namespace fs = std::filesystem;

void Touch(const fs::path& p, const std::string& text = "decoy") {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// The package's printer INF: its models for the driver install on x64 and
// x86 machines alike, and the manufacturer section line by which the
// removal knows its INF copy; `firstManufacturer` and `firstSections` go
// before the package's own.
std::string PrinterInf(const std::string& models, const std::string& marker, const std::string& firstManufacturer = {},
                       const std::string& firstSections = {}) {
  return "[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=Printer\r\n"
         "ClassGuid={4D36E979-E325-11CE-BFC1-08002BE10318}\r\n\r\n"
         "[Manufacturer]\r\n" + firstManufacturer + "%Mfg% = Veltrix, NTamd64, NTx86\r\n\r\n" + firstSections +
         "[Veltrix]\r\n" + marker +
         "\r\n\r\n[Veltrix.NTamd64]\r\n" + models + "\r\n[Veltrix.NTx86]\r\n" + models +
         "\r\n[Model.Install]\r\nDriverFile=ZX5531B7dr.dll\r\nConfigFile=prnui.dll\r\n\r\n"
         "[SourceDisksNames]\r\n1 = %Disk%\r\n\r\n[SourceDisksFiles]\r\nZX5531B7dr.dll = 1,x64\r\nprnui.dll = 1,x64\r\n"
         "[Strings]\r\nMfg=\"Veltrix\"\r\nDisk=\"Driver disc\"\r\n";
}

// A printer INF of the package's install section and files with its own
// [Manufacturer] line and models sections, UTF-8 after its mark.
std::string ShapedPrinterInf(const std::string& manufacturer, const std::string& models) {
  return "\xEF\xBB\xBF[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=Printer\r\n"
         "ClassGuid={4D36E979-E325-11CE-BFC1-08002BE10318}\r\n\r\n[Manufacturer]\r\n" +
         manufacturer + "\r\n\r\n" + models +
         "\r\n[Model.Install]\r\nDriverFile=ZX5531B7dr.dll\r\nConfigFile=prnui.dll\r\n\r\n"
         "[SourceDisksNames]\r\n1 = %Disk%\r\n\r\n[SourceDisksFiles]\r\nZX5531B7dr.dll = 1,x64\r\nprnui.dll = 1,x64\r\n"
         "[Strings]\r\nMfg=\"Veltrix\"\r\nDisk=\"Driver disc\"\r\n";
}

struct Scenario {
  const char* name;
  const char* package;  // "printer" or "mfp"
  const char* os;
  bool usb;
  const char* netType;  // network installs: "0" or "1"
  int restartAnswer;
  // The printer package's driver name as its configuration spells it
  // (nullptr: as its INF does).
  const char* driverName = nullptr;
  // Network installs: a second target beside the first, whose ports the
  // package's port monitor refuses, so that the first gets no printer.
  bool firstTargetRefused = false;
  // The printer package's model lines in each of its INF's models sections,
  // before the removal's line in the undecorated one (nullptr: the package's
  // one model line).
  const char* printerModels = nullptr;
  // The printer package's INF: a [Manufacturer] line before the package's,
  // and a section header before the package's sections whose section holds
  // another model line for the device (nullptr: none).
  const char* firstManufacturer = nullptr;
  const char* firstHeader = nullptr;
  // The scenario whose leftovers this one's are (nullptr: its own).
  const char* leftoversOf = nullptr;
};

const char kDriverName[] = "<PriModel ID=\"VX ZX5531B7 Series\">VX ZX5531B7 Series</PriModel>";

class RoundTrip : public ::testing::TestWithParam<Scenario> {
 protected:
  void SetUp() override {
    plat::SetExitProcessHook(plat::ThrowProcessExit);
    plat::SetVirtualClock(true);
    setup_test::PlaceDriverFiles();
    wcscpy_s(frame_.m_ProgramFilesPath, 260, u"C:\\Program Files");
    wcscpy_s(frame_.m_UiLanguage, 256, u"English");
    plat::ServiceDefinition sti;
    sti.name = u"stisvc";
    sti.state = SERVICE_RUNNING;
    plat::DefineService(sti);
  }
  void TearDown() override {
    plat::ClearCallFailures();
    plat::SetVirtualClock(false);
    plat::SetExitProcessHook(nullptr);
    g_bUninstallBuild = 0;
  }

  void UsePackage(const Scenario& s) {
    const std::string name = s.package;
    plat::SetMachineSetting("OsVersion", s.os);
    plat::SetMachineSetting("ProductType", "1");
    ASSERT_FALSE(setup_test::InstallFixturePackage(name).empty());
    fs::copy_file(VX_DIFX_MODULE, OnDriveC("Package/" + name + setup_test::ForWordSize("/Setup/x64/DIFxAPI.dll")),
                  fs::copy_options::overwrite_existing);
    ASSERT_TRUE(setup_test::RewriteConfig(name, "<sourcefolder2temp>\\Driver</sourcefolder2temp>",
                                          "<sourcefolder2temp>\\Driver</sourcefolder2temp>"
                                          "<sourcefolder2temp>\\Setup\\%Systembit%</sourcefolder2temp>"));
    if (s.netType) {
      ASSERT_TRUE(setup_test::RewriteConfig(name, name == "mfp" ? "<Nettype>0<" : "<Nettype>1<",
                                            std::string("<Nettype>") + s.netType + "<"));
    }
    if (s.driverName) {
      ASSERT_TRUE(setup_test::RewriteConfig(
          name, kDriverName, std::string("<PriModel ID=\"VX ZX5531B7 Series\">") + s.driverName + "</PriModel>"));
    }
    const std::string models = name == "mfp"
                                   ? "\"VX ZX5531C4 Series\" = Model.Install, USBPRINT\\VXZX5531C4-series5C04\r\n"
                                     "\"VX ZX5531C7 Series\" = Model.Install, USBPRINT\\VXZX5531C7-series5C07\r\n"
                                   : s.printerModels
                                   ? s.printerModels
                                   : "\"VX ZX5531B7 Series\" = Model.Install, USBPRINT\\VXZX5531B7-series016D\r\n";
    std::ofstream(OnDriveC("Package/" + name + (name == "mfp" ? "/Driver/ZX5531C.inf" : "/Driver/ZX5531B7.inf")),
                  std::ios::binary)
        << PrinterInf(models,
                      name == "mfp" ? "VX ZX5531C4 Series=GENERIC_INSTALL,USBPRINT\\VXZX5531C4-series5C04"
                                    : (s.printerModels ? s.printerModels : "") +
                                          std::string("VX ZX5531B7 Series=GENERIC_INSTALL,"
                                                      "USBPRINT\\VXZX5531B7-series016D"),
                      s.firstManufacturer ? s.firstManufacturer + std::string("\r\n") : "",
                      s.firstHeader ? s.firstHeader +
                                          std::string("\r\nOther Name = Model.Install, USBPRINT\\VXZX5531B7-series016D\r\n")
                                    : "");
    Touch(OnDriveC("Package/" + name + "/Driver/x64/prnui.dll"), "prnui");
    ConfigList list;
    ReadConfigList("/SERTUP_INFO/MODEL/Model_Info", "type", list);
    for (const ConfigListEntry& m : list) {
      ModelEntry& e = frame_.m_PackageModels.emplace_back();
      wcscpy_s(e.attr, 256, m.value);
      wcscpy_s(e.text, 256, m.text);
    }
  }

  // What other programs and users keep on the machine.
  void PlaceDecoys(const std::string& modelKey) {
    ASSERT_TRUE(plat::CreateTestPrinter(plat::Utf16(modelKey) + u" Office", u"Acme Office Driver", u"LPT1:", u"acme.dll"));
    ASSERT_TRUE(SetDefaultPrinterW((plat::Utf16(modelKey) + u" Office").c_str()));
    ASSERT_TRUE(plat::CreateTestPrinter(u"Hall PS", plat::Utf16(modelKey) + u" PS", u"LPT2:", u"acmeps.dll"));
    ASSERT_TRUE(plat::AddTestPort(u"IP_10.0.0.9"));
    // A foreign INF copy with the package's section but another value, one without it.
    for (const auto& [file, body] : std::vector<std::pair<std::string, std::string>>{
             {"acme.inf", "[Acme]\r\nLaser=Install\r\n"},
             {"lookalike.inf", "[Veltrix]\r\n" + modelKey + "=GENERIC_INSTALL,USBPRINT\\OTHERMODEL\r\n"}}) {
      Touch(OnDriveC("Decoys/" + file), "[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=Printer\r\n\r\n" + body);
      WCHAR published[MAX_PATH] = {};
      ASSERT_TRUE(SetupCopyOEMInfW(plat::Utf16("C:\\Decoys\\" + file).c_str(), nullptr, SPOST_PATH, 0, published,
                                   MAX_PATH, nullptr, nullptr));
    }
    // A USB keyboard, another maker's USB printer and a printer whose device
    // name is the package's device prefix but for its last character, which
    // any match wider than the prefix would take.
    const std::u16string nearName = modelKey == "VX ZX5531C7 Series" ? u"USBPRINT\\VXZX5531C7-series5C0\\7&9&0&USB011"
                                                                       : u"USBPRINT\\VXZX5531B7-series016\\7&9&0&USB011";
    for (const std::u16string& id : {std::u16string(u"USB\\VID_046D&PID_C31C\\KB01"),
                                     std::u16string(u"USBPRINT\\ACMELASER\\7&9&0&USB009"), nearName}) {
      plat::DeviceNodeSpec node;
      node.instanceId = id;
      node.hardwareIds = {id.substr(0, id.rfind(u'\\'))};
      node.setupClass = plat::kPrinterSetupClass;
      ASSERT_TRUE(plat::PlugDevice(node));
    }
    // Other users: bob's own files in Roaming\VX, a look-alike folder, a
    // junction in his package folder to carol's documents; dave's empty Roaming.
    plat::AddUserProfile(u"bob");
    plat::AddUserProfile(u"carol");
    plat::AddUserProfile(u"dave");
    Touch(OnDriveC("Users/bob/AppData/Roaming/VX/Other Tool/keep.txt"));
    Touch(OnDriveC("Users/bob/AppData/Roaming/VXLook/keep.txt"));
    Touch(OnDriveC("Users/carol/Documents/letter.txt"));
    fs::create_directories(OnDriveC("Users/dave/AppData/Roaming"));
  }
  void JunctionInBobsPackageFolder(const std::string& dir) {
    Touch(OnDriveC("Users/bob/AppData/Roaming/VX/" + dir + "/state.dat"));
    ASSERT_TRUE(plat::CreateJunction(u"C:\\Users\\bob\\AppData\\Roaming\\VX\\" + plat::Utf16(dir) + u"\\docs",
                                     u"C:\\Users\\carol\\Documents"));
  }

  void Connect(const Scenario& s) {
    if (std::string(s.package) == "mfp") {
      wcscpy_s(frame_.m_ModelKey, 260, u"VX ZX5531C7 Series");
      if (s.usb) {
        plat::DeviceNodeSpec printer;
        printer.instanceId = u"USB\\VID_2F41&PID_5C07\\SN01";
        printer.hardwareIds = {u"USB\\VID_2F41&PID_5C07"};
        printer.interfaces.push_back(plat::DeviceInterfaceSpec{plat::kUsbPrintInterface, {}, 1, {2}});
        plat::DeviceNodeSpec queue;
        queue.instanceId = u"USBPRINT\\VXZX5531C7-series5C07\\7&1&0&USB001";
        queue.hardwareIds = {u"USBPRINT\\VXZX5531C7-series5C07"};
        queue.setupClass = plat::kPrinterSetupClass;
        queue.parent = printer.instanceId;
        queue.interfaces.push_back(plat::DeviceInterfaceSpec{plat::kUsbPrintInterface, {}, 1, {2}});
        ASSERT_TRUE(plat::PlugDevice(printer));
        ASSERT_TRUE(plat::PlugDevice(queue));
      }
    } else {
      wcscpy_s(frame_.m_ModelKey, 260, u"VX ZX5531B7 Series");
      if (s.usb) {
        plat::DeviceNodeSpec device;
        device.instanceId = u"USBPRINT\\VXZX5531B7-SERIES016D\\7&1&0&USB001";
        device.hardwareIds = {u"USBPRINT\\VXZX5531B7-series016D"};
        device.setupClass = plat::kPrinterSetupClass;
        device.interfaces.push_back(plat::DeviceInterfaceSpec{});
        ASSERT_TRUE(plat::PlugDevice(device));
      }
    }
    if (s.usb) {
      frame_.ConnectionKind = kConnectionUsb;
      wcscpy_s(frame_.m_UsbPortName, 260, u"USB001");
      frame_.m_bUsbPrinterFound = 1;
    } else {
      frame_.ConnectionKind = kConnectionNetwork;
      ASSERT_TRUE(setup_test::AddNetTarget(frame_, frame_.m_ModelKey, u"192.168.1.20"));
      if (s.firstTargetRefused) {
        ASSERT_TRUE(setup_test::AddNetTarget(frame_, frame_.m_ModelKey, u"192.168.1.21"));
        plat::PackageMonitorModel model;
        model.statusByPort = {{u"IPP_192.168.1.20_1", ERROR_INVALID_PARAMETER},
                              {u"IPP_192.168.1.20_2", ERROR_INVALID_PARAMETER}};
        plat::SetPackageMonitorModel(u"VX TCP Port Monitor", model);
      }
    }
  }

  CDlg_MainManage frame_;
  RecordingPage page_{&frame_};
};

// Lines of the diff that no removal step is to take away: TCP/IP ports and
// the print processor, the web-server INF, the emptied copy-list, TWAIN and
// program folders and the emptied uninstall folder chain, the package's
// device nodes flagged for reinstall, the user's emptied update-tool key,
// the printer-only package's 32-bit product key, the Flash control and the
// driver's help file; and what the removal takes from another profile's copy
// of the package's folder. The package's own device nodes are named: a decoy
// node changed by an over-wide match is no allowed leftover.
std::vector<std::regex> AllowedLeftovers(const Scenario& s, const std::string& dir) {
  auto quote = [](const std::string& text) {
    std::string out;
    for (char c : text) {
      if (std::string("\\.^$|()[]{}*+?").find(c) != std::string::npos) out += '\\';
      out += c;
    }
    return out;
  };
  // The spooler folder word and environment of the machine's own drivers.
  const std::string spool = setup_test::kSpoolArch, environment = setup_test::kSpoolEnvironment;
  std::vector<std::string> patterns = {
      R"(\+ file C:\\VXShared(\\[^\\]+)* attributes=0010 folder)",
      R"(\+ file C:\\Program Files\\VX(\\Tools)? attributes=0010 folder)",
      R"(\+ file C:\\Windows\\twain_(32|64)(\\VX)? attributes=0010 folder)",
      R"(\+ file C:\\Windows\\System32\\Flash\.ocx .*)",
      R"(\+ file C:\\Windows\\System32\\spool\\drivers\\)" + spool + R"(\\3\\ZX5531B7enus\.chm .*)",
      R"([+-] device (USBPRINT\\VXZX5531(B7-SERIES016D|C7-series5C07)|SWD\\[^ \\]+)\\[^ ]* .*flags=000000[02]0 .*)",
      R"([+-] reg HKLM(32)?\\SYSTEM\\ControlSet001\\Enum\\USBPRINT\\VXZX5531(B7-SERIES016D|C7-series5C07)\\[^ ]* \[ConfigFlags\] type=4 (0|2)0000000)",
      R"(\+ port (IP_|VNET)[^ ]* monitor=Standard TCP/IP Port .*)",
      // A printer still connected comes back when the devices are enumerated again.
      R"(\+ port USB\d+ monitor=USB Monitor .*)",
      R"([+-] reg HKLM(32)?\\SYSTEM\\ControlSet001\\Control\\DeviceClasses\\\{28D78FAD-5A12-11D1-AE5B-0000F803A8C2\}\\##\?#usbprint#vx[^ ]*\\Device Parameters \[Port Number\] .*)",
      R"(\+ reg HKLM(32)?\\SYSTEM\\ControlSet001\\Enum\\USBPRINT\\VX[^ ]* \[Driver\] .*)",
      R"(\+ file C:\\Windows\\System32\\PushScan attributes=0010 folder)",
      R"(\+ file C:\\Windows\\System32\\spool\\prtprocs\\)" + spool + R"(\\ZX5531\w+pp\.dll .*)",
      R"(\+ reg HKLM(32)?\\SYSTEM\\ControlSet001\\Control\\Print\\Environments\\)" + environment +
          R"(\\Print Processors\\ZX5531\w+pp( .*)?)",
      R"(\+ file C:\\Windows\\System32\\DriverStore\\FileRepository\\zx5531cews\.inf_[^\\ ]+( .*|\\.*))",
      R"(\+ reg HKCU\\Software\\Noviqo)",
      "\\- file C:\\\\Users\\\\bob\\\\AppData\\\\Roaming\\\\VX\\\\" + quote(dir) + "( .*|\\\\.*)",
  };
  if (std::string(s.package) == "printer")
    patterns.push_back(R"(\+ reg HKLM(32)?\\SOFTWARE\\Wow6432Node\\)" +
                       quote(s.driverName ? s.driverName : "VX ZX5531B7 Series") + "( .*)?");
  std::vector<std::regex> out;
  for (const std::string& p : patterns) out.emplace_back(p);
  return out;
}

TEST_P(RoundTrip, RemovalLeavesOnlyWhatNoStepTakes) {
  const Scenario& s = GetParam();
  UsePackage(s);
  if (HasFatalFailure()) return;
  const bool mfp = std::string(s.package) == "mfp";
  const std::string modelKey = mfp ? "VX ZX5531C7 Series" : "VX ZX5531B7 Series";
  const std::string dir = mfp ? "ZX5531C Series" : "ZX5531B7 Series";
  PlaceDecoys(modelKey);
  JunctionInBobsPackageFolder(dir);
  Connect(s);
  if (HasFatalFailure()) return;
  // The package in C:\Package is the disc; it is not part of the comparison.
  const std::vector<std::string> skip = {"C:\\Package", "C:\\Decoys"};
  const plat::testing::MachineSnapshot before = setup_test::GoldenSnapshot(skip);
  // The user is told of the target left without its printer.
  if (s.firstTargetRefused)
    plat::ScriptMessageBox(IDOK, std::u16string(frame_.m_NetInstallTargets.front().printerName) + u"不存在");
  try {
    EXPECT_EQ(RunInstallSequence(&page_), 1);
  } catch (const plat::ProcessExit& e) {
    FAIL() << "installer ended with " << e.code;
  }
  EXPECT_EQ(plat::PendingMessageBoxScript(), 0u);
  const plat::testing::MachineSnapshot installed = setup_test::GoldenSnapshot(skip);
  plat::testing::KeepSnapshot(installed, "installed");
  ASSERT_FALSE(plat::testing::DiffLines(plat::testing::SnapshotDiff(before, installed), "printer ").empty());
  if (s.driverName) {
    // The spooler and Plug and Play take the name without regard to case:
    // the printer Plug and Play made under the INF's spelling is the
    // package's and becomes the default.
    WCHAR printer[256] = {};
    DWORD chars = std::size(printer);
    ASSERT_TRUE(GetDefaultPrinterW(printer, &chars));
    EXPECT_EQ(plat::Utf8(printer), "VX ZX5531B7 Series");
  }

  WCHAR remover[1024] = {};
  ASSERT_TRUE(InstalledUninstallProgram(remover));
  ASSERT_NE(GetFileAttributesW(remover), INVALID_FILE_ATTRIBUTES) << plat::Utf8(remover);
  plat::JournalClear();
  setup_test::RunInstalledRemover(remover, s.restartAnswer);

  const plat::testing::MachineSnapshot after = setup_test::GoldenSnapshot(skip);
  plat::testing::KeepSnapshot(after, "removed");
  const std::vector<std::string> diff = plat::testing::SnapshotDiff(before, after);
  // What the round trip leaves, line by line.
  setup_test::ExpectGoldenDiff(
      diff, s.leftoversOf ? std::string("Scenarios-RoundTrip.RemovalLeavesOnlyWhatNoStepTakes-") + s.leftoversOf : "");
  const std::vector<std::regex> allowed = AllowedLeftovers(s, dir);
  for (const std::string& line : diff) {
    // The web-server interface INF's published copy stays (it is skipped).
    if (std::regex_match(line, std::regex(R"(\+ inf (C:\\Windows\\inf\\oem\d+)\.(inf|PNF) .*)"))) {
      const std::string stem = line.substr(6, line.find('.', 6) - 6);
      std::ifstream in(OnDriveC("Windows/inf/" + stem.substr(stem.rfind('\\') + 1) + ".inf"), std::ios::binary);
      std::string text((std::istreambuf_iterator<char>(in)), {});
      for (char& c : text) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
      EXPECT_NE(text.find("EWS.INF"), std::string::npos) << line;
      continue;
    }
    bool known = false;
    for (const std::regex& r : allowed) known = known || std::regex_match(line, r);
    EXPECT_TRUE(known) << line;
  }
  EXPECT_EQ(plat::JournalEntries("shutdown").size(), s.restartAnswer == IDOK ? 1u : 0u);

  // The spooler's objects went while it ran; it was stopped once for the
  // files and runs again at the end.
  std::vector<std::string> order;
  for (const plat::JournalEntry& e : plat::JournalEntries()) {
    if (e.kind == "service" && (e.text == "stop Spooler" || e.text == "start Spooler")) order.push_back(e.text);
    if (e.kind == "spooler")
      for (const char* call : {"DeletePrinter ", "DeletePrinterDriver ", "DeleteMonitor "})
        if (e.text.rfind(call, 0) == 0 && e.text.find("error=") == std::string::npos) order.push_back(call);
  }
  const auto stop = std::find(order.begin(), order.end(), "stop Spooler");
  ASSERT_NE(stop, order.end()) << ::testing::PrintToString(order);
  EXPECT_EQ(std::find(stop, order.end(), "start Spooler"), stop + 1) << ::testing::PrintToString(order);
  EXPECT_NE(std::find(order.begin(), stop, "DeletePrinter "), stop) << ::testing::PrintToString(order);
  EXPECT_NE(std::find(order.begin(), stop, "DeletePrinterDriver "), stop) << ::testing::PrintToString(order);
  EXPECT_EQ(plat::ServiceState(u"Spooler"), DWORD(SERVICE_RUNNING));
}

// Package values that would make an install its removal cannot take back:
// an uninstaller where the uninstall build refuses to start, files outside
// the package's folders, keys beside the package's own, device entries of a
// whole bus, a printer the removal cannot find by its driver name. Each is
// refused with the staging failure box before anything is placed, and the
// machine is as it was.
class PackageValues : public RoundTrip {
 protected:
  struct Change {
    const char* name;
    std::string from, to;
    std::string printerInf = {};  // the package's printer INF instead of its own (empty: its own)
    // The network target's address instead of its own (empty: its own); the
    // box then names the address as a missing printer.
    std::u16string address = {};
  };
  // Each change of `s`'s package on its own: the install ends with the
  // staging failure box and the machine is as it was. `prepare` runs on
  // each fresh copy of the package.
  void ExpectRefusedBeforeAnythingIsPlaced(const Scenario& s, const std::vector<Change>& changes,
                                           const std::function<void()>& prepare = {}) {
    UsePackage(s);
    if (HasFatalFailure()) return;
    const std::string modelKey = std::string(s.package) == "mfp" ? "VX ZX5531C7 Series" : "VX ZX5531B7 Series";
    PlaceDecoys(modelKey);
    Connect(s);
    if (HasFatalFailure()) return;
    const std::vector<std::string> skip = {"C:\\Package", "C:\\Decoys"};
    const plat::testing::MachineSnapshot before = setup_test::GoldenSnapshot(skip);
    for (const Change& c : changes) {
      SCOPED_TRACE(c.name);
      frame_.m_PackageModels.clear();
      UsePackage(s);
      if (prepare) prepare();
      if (!c.printerInf.empty())
        std::ofstream(OnDriveC("Package/printer/Driver/ZX5531B7.inf"), std::ios::binary) << c.printerInf;
      ASSERT_TRUE(setup_test::RewriteConfig(s.package, c.from, c.to));
      if (!c.address.empty()) {
        ASSERT_FALSE(frame_.m_NetInstallTargets.empty());
        wcscpy_s(frame_.m_NetInstallTargets.front().address, 256, c.address.c_str());
      }
      plat::ScriptMessageBox(IDOK, c.address.empty() ? u"文件拷贝失败。" : c.address + u"不存在");
      int exitCode = -1;
      try {
        RunInstallSequence(&page_);
      } catch (const plat::ProcessExit& e) {
        exitCode = static_cast<int>(e.code);
      }
      EXPECT_EQ(exitCode, 1);
      EXPECT_EQ(plat::PendingMessageBoxScript(), 0u);
      const std::vector<std::string> diff = plat::testing::SnapshotDiff(before, setup_test::GoldenSnapshot(skip));
      EXPECT_TRUE(diff.empty()) << ::testing::PrintToString(diff);
      if (!diff.empty()) return;
    }
  }
};

TEST_F(PackageValues, ValuesTheRemovalCouldNotFindAgainAreRefusedBeforeAnythingIsPlaced) {
  const Scenario usb{"PrinterOnlyWindows10Usb", "printer", "10.0.19045", true, nullptr, IDCANCEL};
  const std::string dirs = "<Dir>VX</Dir>\n      <Dir>ZX5531B7 Series</Dir>";
  const std::string driver = kDriverName;
  const std::string flag = "<Flag ID=\"VX ZX5531B7 Series\">USBPRINT\\VXZX5531B7-series016D</Flag>";
  const std::string marker = "VX ZX5531B7 Series=GENERIC_INSTALL,USBPRINT\\VXZX5531B7-series016D";
  const std::string ownModel = "\"VX ZX5531B7 Series\" = Model.Install, USBPRINT\\VXZX5531B7-series016D\r\n";
  // The device's model line and another model's: Plug and Play makes the
  // printer of the device's line, under its name.
  const std::string twoModels =
      PrinterInf(ownModel + "VX ZX5531B9 Series=ZX5531B7_Install,USBPRINT\\VXZX5531B9-series0170\r\n", marker);
  // The package's model among 20,000 names of a 600-character string.
  std::string crafted = ownModel;
  for (int i = 0; i < 20000; ++i) crafted += "%Long% = Model.Install, USBPRINT\\VXLONG" + std::to_string(i) + "\r\n";
  crafted = PrinterInf(crafted, marker) + "[Strings]\r\nLong=\"" + std::string(600, 'L') + "\"\r\n";
  const std::string inf = "<Infinpackage ID=\"PRINTER\">Driver\\ZX5531B7.inf</Infinpackage>";
  const std::string help = "<sourcefolder2temp>\\Help</sourcefolder2temp>";
  const std::string catalog = "<catfile>Driver\\zx5531b7.cat</catfile>";
  const std::string program = "<x64 ID=\"Wlan\">\\VX\\ZX5531B7 Series\\Wlan\\x64\\</x64>";
  const std::string program32 = "<x32 ID=\"Wlan\">\\VX\\ZX5531B7 Series\\Wlan\\x32\\</x32>";
  const std::string systemCopy = "<Common ID=\"Common\">\\VXShared\\Common</Common>";
  const std::string archCopy = "<x64 ID=\"Arch\">\\VXShared\\%Systembit%</x64>";
  const std::string icon = "<iconname>\\VX\\ZX5531B7 Series\\ZX5531B7Uninstall\\uninstall.ico</iconname>";
  const Change cases[] = {
      {"one folder level", dirs, "<Dir>VX</Dir>"},
      {"three folder levels", dirs, dirs + "<Dir>Extra</Dir>"},
      {"an empty folder text", dirs, "<Dir>VX</Dir><Dir></Dir>"},
      {"an empty uninstall folder name", "<uisname>ZX5531B7Uninstall</uisname>", "<uisname></uisname>"},
      {"a folder text of two levels", dirs, "<Dir>VX\\Sub</Dir><Dir>ZX5531B7 Series</Dir>"},
      {"a first folder that climbs out", dirs, "<Dir>..</Dir><Dir>Windows</Dir>"},
      {"a folder longer than the paths allow", dirs, "<Dir>VX</Dir><Dir>" + std::string(200, 'V') + "</Dir>"},
      {"a driver name that is a key path", driver, "<PriModel ID=\"VX ZX5531B7 Series\">\\</PriModel>"},
      {"a driver name longer than the removal keeps", driver,
       "<PriModel ID=\"VX ZX5531B7 Series\">" + std::string(128, 'D') + "</PriModel>"},
      {"no driver name for the chosen model", driver, "<PriModel ID=\"VX ZX5531B7 Series\"></PriModel>"},
      // The printer of these would be made under the INF's own name, which
      // the removal does not look for.
      {"a driver name the INF does not install", driver, "<PriModel ID=\"VX ZX5531B7 Series\">Foo Series</PriModel>"},
      {"a driver name of the longest length the removal keeps", driver,
       "<PriModel ID=\"VX ZX5531B7 Series\">" + std::string(127, 'D') + "</PriModel>"},
      {"a driver name that climbs out", driver, "<PriModel ID=\"VX ZX5531B7 Series\">..</PriModel>"},
      {"a driver name with blanks around it", driver,
       "<PriModel ID=\"VX ZX5531B7 Series\"> VX ZX5531B7 Series </PriModel>"},
      {"a first folder with a leading blank", dirs, "<Dir> VX</Dir>\n      <Dir>ZX5531B7 Series</Dir>"},
      {"a first folder with a trailing dot", dirs, "<Dir>VX.</Dir>\n      <Dir>ZX5531B7 Series</Dir>"},
      {"a first folder with a leading dot", dirs, "<Dir>.VX</Dir>\n      <Dir>ZX5531B7 Series</Dir>"},
      {"a device entry naming only a bus", flag, "<Flag ID=\"VX ZX5531B7 Series\">USBPRINT</Flag>"},
      {"a device entry naming the keyboards' bus", flag, "<Flag ID=\"VX ZX5531B7 Series\">HID\\</Flag>"},
      {"a driver name of the two-model INF's other model", driver,
       "<PriModel ID=\"VX ZX5531B7 Series\">VX ZX5531B9 Series</PriModel>", twoModels},
      {"a printer INF its reader refuses", driver, driver, crafted},
      // Plug and Play installs nothing on the device from these INFs: no
      // model line for this Windows lists its ID.
      {"a printer INF whose models are all for a later Windows", driver, driver,
       ShapedPrinterInf("%Mfg% = Veltrix, NTamd64.11.0, NTx86.11.0",
                        "[Veltrix.NTamd64.11.0]\r\n" + ownModel + "[Veltrix.NTx86.11.0]\r\n" + ownModel)},
      {"a printer INF whose model of the driver name lists another device", driver, driver,
       PrinterInf("\"VX ZX5531B7 Series\" = Model.Install, USBPRINT\\VXZX5531B9-series0170\r\n", marker)},
      // Plug and Play reads these INFs' models section under another letter
      // case beyond ASCII, and makes the printer of the device's line under
      // the INF's name for it.
      {"a models section named in another letter case beyond ASCII", driver, driver,
       ShapedPrinterInf("%Mfg% = V\xC3\xA9ltrix, NTamd64, NTx86",
                        "[V\xC3\x89LTRIX.NTamd64]\r\n\"Other Name\" = Model.Install, USBPRINT\\VXZX5531B7-series016D\r\n"
                        "[V\xC3\x89LTRIX.NTx86]\r\n\"Other Name\" = Model.Install, USBPRINT\\VXZX5531B7-series016D\r\n")},
      {"a models section named by a string token in another letter case beyond ASCII", driver, driver,
       ShapedPrinterInf("%Mfg% = %S\xC3\x89" "CTION%, NTamd64, NTx86",
                        "[Veltrix.NTamd64]\r\n\"Other Name\" = Model.Install, USBPRINT\\VXZX5531B7-series016D\r\n"
                        "[Veltrix.NTx86]\r\n\"Other Name\" = Model.Install, USBPRINT\\VXZX5531B7-series016D\r\n"
                        "[Strings]\r\ns\xC3\xa9" "ction = Veltrix\r\n")},
      // Values that lead out of the folders the removal looks in.
      {"a printer INF value that climbs out", inf,
       "<Infinpackage ID=\"PRINTER\">..\\printer\\Driver\\ZX5531B7.inf</Infinpackage>"},
      {"a folder copy that climbs out", help, "<sourcefolder2temp>\\..\\printer\\Help</sourcefolder2temp>"},
      {"a folder copy written as a network path", help, "<sourcefolder2temp>\\\\VXSERVER\\Help</sourcefolder2temp>"},
      {"a catalog file that climbs out", catalog, "<catfile>..\\printer\\Driver\\zx5531b7.cat</catfile>"},
      {"a catalog file on a drive", catalog, "<catfile>C:\\Windows\\zx5531b7.cat</catfile>"},
      {"a help file that climbs out", "<source_chm ID=\"English\">Help\\ZX5531B7enus.chm</source_chm>",
       "<source_chm ID=\"English\">..\\printer\\Help\\ZX5531B7enus.chm</source_chm>"},
      // Destinations that lead out of the folders they are joined to.
      {"a program folder that climbs out", program, "<x64 ID=\"Wlan\">\\VX\\ZX5531B7\\..\\..\\Evil\\</x64>"},
      {"a program folder of the other word size that climbs out", program32,
       "<x32 ID=\"Wlan\">\\VX\\ZX5531B7\\..\\..\\Evil\\</x32>"},
      {"a program folder on a drive", program, "<x64 ID=\"Wlan\">D:\\Evil\\</x64>"},
      {"a system copy folder that climbs out", systemCopy,
       "<Common ID=\"Common\">\\Windows\\System32\\..\\..\\Evil</Common>"},
      {"a copy folder of the word size that climbs out", archCopy,
       "<x64 ID=\"Arch\">\\Windows\\System32\\VX\\..\\..\\Evil</x64>"},
      {"an older-style copy folder that climbs out", "<Common ID=\"CommonXP\">\\VXShared\\XP</Common>",
       "<Common ID=\"CommonXP\">\\VXShared\\..\\..\\Evil</Common>"},
      {"an uninstall icon that climbs out", icon, "<iconname>\\VX\\..\\..\\Evil\\uninstall.ico</iconname>"},
      {"a TWAIN folder that climbs out", "<Program>",
       "<TwainFile><sourcefile>Twain\\%Systembit%\\vxtwain.ds</sourcefile>"
       "<DstName ID=\"64\">\\Windows\\twain_64\\..\\..\\Evil\\</DstName></TwainFile><Program>"},
      // Values joined to their folder as they stand that lack the backslash
      // between: their files would land beside the folder.
      {"a program folder without its leading backslash", program,
       "<x64 ID=\"Wlan\">VX\\ZX5531B7 Series\\Wlan\\x64\\</x64>"},
      {"a program folder of another name without its leading backslash", program, "<x64 ID=\"Wlan\">Evil\\</x64>"},
      {"a program folder of the other word size without its leading backslash", program32,
       "<x32 ID=\"Wlan\">VX\\ZX5531B7 Series\\Wlan\\x32\\</x32>"},
      {"a program folder without its trailing backslash", program,
       "<x64 ID=\"Wlan\">\\VX\\ZX5531B7 Series\\Wlan\\x64</x64>"},
      {"a TWAIN folder without its leading backslash", "<Program>",
       "<TwainFile><sourcefile>Twain\\%Systembit%\\vxtwain.ds</sourcefile>"
       "<DstName ID=\"64\">Evil\\</DstName></TwainFile><Program>"},
      {"a TWAIN folder without its trailing backslash", "<Program>",
       "<TwainFile><sourcefile>Twain\\%Systembit%\\vxtwain.ds</sourcefile>"
       "<DstName ID=\"64\">\\Windows\\twain_64\\VX</DstName></TwainFile><Program>"},
      {"a system copy folder without its leading backslash", systemCopy,
       "<Common ID=\"Common\">VXShared\\Common</Common>"},
      {"a copy folder of the word size without its leading backslash", archCopy,
       "<x64 ID=\"Arch\">VXShared\\%Systembit%</x64>"},
      {"an older-style copy folder without its leading backslash", "<Common ID=\"CommonXP\">\\VXShared\\XP</Common>",
       "<Common ID=\"CommonXP\">VXShared\\XP</Common>"},
      {"an uninstall icon without its leading backslash", icon,
       "<iconname>VX\\ZX5531B7 Series\\ZX5531B7Uninstall\\uninstall.ico</iconname>"},
      {"a folder copy without its leading backslash", help, "<sourcefolder2temp>Help</sourcefolder2temp>"},
  };
  ExpectRefusedBeforeAnythingIsPlaced(usb, std::vector<Change>(std::begin(cases), std::end(cases)));
}

// A network printer whose address no port carries (a number in another
// form than four decimal parts, a label with a hyphen at either end, a
// device name, a text too long for the port) would be passed over with no
// port and no printer: the installation names the address and ends first.
TEST_F(PackageValues, NetworkAddressesNoPortCarriesAreRefusedBeforeAnythingIsPlaced) {
  const Scenario network{"PrinterOnlyWindows10NetworkType1", "printer", "10.0.19045", false, "1", IDCANCEL};
  const std::string driver = kDriverName;
  const std::vector<Change> cases = {
      {"a hexadecimal number", driver, driver, {}, u"0xa"},
      {"a whole address in hexadecimal", driver, driver, {}, u"0x7f000001"},
      {"a hexadecimal prefix alone", driver, driver, {}, u"0x"},
      {"a hyphen first", driver, driver, {}, u"-printer"},
      {"a hyphen last", driver, driver, {}, u"printer-"},
      {"a device name", driver, driver, {}, u"COM1"},
      {"three decimal parts", driver, driver, {}, u"10.1.2"},
      {"an empty label", driver, driver, {}, u"printer..lan"},
      {"a port list", driver, driver, {}, u"a,b"},
      {"an address longer than the port keeps", driver, driver, {}, std::u16string(49, u'a')},
  };
  ExpectRefusedBeforeAnythingIsPlaced(network, cases);
}

// The fax printer of a multifunction model is made by Plug and Play under
// the fax INF's name for it as well.
TEST_F(PackageValues, AFaxNameTheFaxInfDoesNotInstallIsRefusedBeforeAnythingIsPlaced) {
  const Scenario usb{"MultifunctionWindows7Usb", "mfp", "6.1.7601", true, nullptr, IDOK};
  ExpectRefusedBeforeAnythingIsPlaced(
      usb,
      {{"a fax name the fax INF does not install", "<FaxModel ID=\"VX ZX5531C7 Series\">VX ZX5531C7 Fax</FaxModel>",
        "<FaxModel ID=\"VX ZX5531C7 Series\">VX ZX5531C7 Facsimile</FaxModel>"},
       {"a fax name of the fax INF's other model", "<FaxModel ID=\"VX ZX5531C7 Series\">VX ZX5531C7 Fax</FaxModel>",
        "<FaxModel ID=\"VX ZX5531C7 Series\">VX ZX5531C9 Fax</FaxModel>"}},
      [] {
        std::ofstream(OnDriveC("Package/mfp/Fax/ZX5531Cfax.inf"), std::ios::binary)
            << PrinterInf("\"VX ZX5531C7 Fax\" = Model.Install, USBPRINT\\VXZX5531C7-series5C07_Fax\r\n"
                          "\"VX ZX5531C9 Fax\" = Model.Install, USBPRINT\\VXZX5531C9-series5C09_Fax\r\n",
                          "VX ZX5531C7 Fax=GENERIC_INSTALL,USBPRINT\\VXZX5531C7-series5C07_Fax");
      });
}

const Scenario kScenarios[] = {
    {"PrinterOnlyWindows10Usb", "printer", "10.0.19045", true, nullptr, IDCANCEL},
    {"MultifunctionWindows10NetworkType1", "mfp", "10.0.19045", false, "1", IDOK},
    {"MultifunctionWindows10NetworkType0", "mfp", "10.0.19045", false, "0", IDCANCEL},
    {"MultifunctionWindows7Usb", "mfp", "6.1.7601", true, nullptr, IDOK},
    {"PrinterOnlyWindowsXp", "printer", "5.1.2600", true, nullptr, IDCANCEL},
    {"MultifunctionWindowsXpUsb", "mfp", "5.1.2600", true, nullptr, IDOK},
    {"MultifunctionWindowsXpNetworkType1", "mfp", "5.1.2600", false, "1", IDCANCEL},
    {"PrinterOnlyWindows10UsbDriverNameInAnotherCase", "printer", "10.0.19045", true, nullptr, IDCANCEL,
     "vx zx5531b7 SERIES"},
    {"MultifunctionWindows10NetworkType0OneTargetRefused", "mfp", "10.0.19045", false, "0", IDCANCEL, nullptr, true},
    // The package's model line goes on past its comment onto the next line,
    // so that the device's ID is the package's model's and the other line is
    // no model: Plug and Play installs the package's model, which the
    // removal takes back.
    {"PrinterOnlyWindows10UsbModelLineContinuedPastItsComment", "printer", "10.0.19045", true, nullptr, IDCANCEL,
     nullptr, false,
     "\"VX ZX5531B7 Series\" = Model.Install, \\ ; the IDs follow\r\n"
     "\"Other Name\" = Model.Install, USBPRINT\\VXZX5531B7-series016D\r\n"},
};

// A [Manufacturer] line whose models-section name is empty names no
// section, and a section header without a name begins none that a name
// reaches: beside them the package's own line installs the package's model,
// whatever the unnamed section lists for the device, and the removal leaves
// what it leaves after an install of the package's INF alone.
constexpr const char* kDecorationAlone = setup_test::kBuild64 ? ",NTamd64" : ",NTx86";
constexpr const char* kDecorationHeader = setup_test::kBuild64 ? "[.NTamd64]" : "[.NTx86]";
Scenario EmptyName(const char* name, const char* line, const char* header) {
  Scenario s{name, "printer", "10.0.19045", true, nullptr, IDCANCEL};
  s.firstManufacturer = line;
  s.firstHeader = header;
  s.leftoversOf = "PrinterOnlyWindows10Usb";
  return s;
}
const Scenario kEmptyNames[] = {
    EmptyName("PrinterOnlyWindows10UsbEmptyValueBesideEmptyBrackets", "%Empty% =", "[]"),
    EmptyName("PrinterOnlyWindows10UsbEmptyValueBesideOpenBracket", "%Empty% =", "["),
    EmptyName("PrinterOnlyWindows10UsbLoneQuoteBesideEmptyBrackets", "\"", "[]"),
    EmptyName("PrinterOnlyWindows10UsbLoneQuoteBesideOpenBracket", "\"", "["),
    EmptyName("PrinterOnlyWindows10UsbDecorationAloneBesideDecorationHeader", kDecorationAlone, kDecorationHeader),
};

INSTANTIATE_TEST_SUITE_P(EmptyNames, RoundTrip, ::testing::ValuesIn(kEmptyNames),
                         [](const ::testing::TestParamInfo<Scenario>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Scenarios, RoundTrip, ::testing::ValuesIn(kScenarios),
                         [](const ::testing::TestParamInfo<Scenario>& info) { return std::string(info.param.name); });

}  // namespace
