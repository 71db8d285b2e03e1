// The install sequence as a call journal, its exits, the hardware-wizard
// closer, the default printer and the install page's progress.
#include <gtest/gtest.h>
#include <plat/devices.h>
#include <plat/machine.h>
#include <plat/process.h>
#include <plat/services.h>
#include <plat/spooler.h>
#include <plat/uitest.h>
#include <setupapi.h>
#include <winspool_setup.h>

#include <string>
#include <vector>

#include "config.h"
#include "install_page.h"
#include "package_fixture.h"
#include "steps.h"
#include "sysutil.h"

namespace {

using setup_test::RecordingPage;

void SetOs(const char* version) {
  plat::SetMachineSetting("OsVersion", version);
  plat::SetMachineSetting("ProductType", "1");
}

// The steps' traces and the page's posts, in order, without the OS-id trace.
// The program-file copy and the push-scan library load trace their own
// progress; the order of the steps is what is compared here.
bool StepDetail(const std::string& text) {
  // These are prefixes of the trace texts, so their spelling has to follow the traces letter for
  // letter. rfind with position 0 matches at the start only; a trace that has one of them further
  // in stays in the journal.
  for (const char* detail : {"Ready Copy files", "Files is checking", "files is coping", "C:\\Package\\", "dll here"})
    if (text.rfind(detail, 0) == 0) return true;
  return false;
}

// Turns the machine's journal into one comparable list in the order of events. A page entry "1 3"
// becomes "post 1 3", a debug trace is taken as it is unless it starts with " =" or is a step
// detail, and entries of other kinds, such as message boxes, are left out.
std::vector<std::string> CallJournal() {
  std::vector<std::string> calls;
  for (const plat::JournalEntry& e : plat::JournalEntries()) {
    if (e.kind == "page") calls.push_back("post " + e.text);
    if (e.kind == "debug" && e.text.rfind(" =", 0) != 0 && !StepDetail(e.text)) calls.push_back(e.text);
  }
  return calls;
}

class InstallSequence : public ::testing::Test {
 protected:
  void SetUp() override {
    // Makes an exit of the process arrive as a plat::ProcessExit exception, which Run catches and
    // turns into its result. TearDown takes the hook out again because it is set for the whole
    // test program.
    plat::SetExitProcessHook(plat::ThrowProcessExit);
    plat::SetVirtualClock(true);
    plat::PrinterDriverVersionFolder();
    wcscpy_s(frame_.m_ProgramFilesPath, 260, u"C:\\Program Files");
  }
  void TearDown() override {
    plat::SetVirtualClock(false);
    plat::SetExitProcessHook(nullptr);
  }
  // Installs the fixture package and fills the frame's model list from the package's own
  // configuration. A fatal assertion in a helper returns from the helper only, which is also why
  // it has to be void.
  void UsePackage(const std::string& name) {
    root_ = setup_test::InstallFixturePackage(name);
    ASSERT_FALSE(root_.empty());
    ConfigList models;
    ReadConfigList("/SERTUP_INFO/MODEL/Model_Info", "type", models);
    // Without this a second package would add its models to those of the first.
    frame_.m_PackageModels.clear();
    for (const ConfigListEntry& m : models) {
      ModelEntry& e = frame_.m_PackageModels.emplace_back();
      wcscpy_s(e.attr, 256, m.value);
      wcscpy_s(e.text, 256, m.text);
    }
  }
  // Runs the sequence; the exit code it ended the process with, or -1.
  int Run() {
    // CallJournal and the message box checks after a run rely on this: they see the entries of the
    // latest run alone.
    plat::JournalClear();
    try {
      // A sequence that gets to its end returns 1, and Run then gives -1. An exit leaves this line
      // by the exception, so the expectation is not evaluated for it.
      EXPECT_EQ(RunInstallSequence(&page_), 1);
    } catch (const plat::ProcessExit& e) {
      return static_cast<int>(e.code);
    }
    return -1;
  }
  std::u16string root_;
  // Declared before page_, which is constructed with its address.
  CDlg_MainManage frame_;
  RecordingPage page_{&frame_};
};

TEST_F(InstallSequence, StepsInOrderForEachFamilyAndConnection) {
  UsePackage("printer");
  // The steps before the system and connection matter: ten entries that are the same for all four
  // cases.
  const std::vector<std::string> staging = {"post 1 3",         "CopyTwainFiles -->in", "CopyProgramFiles -->in",
                                            "EnsureFlashControl -->in", "post 1 5",   "post 1 10",
                                            "post 1 15",        "post 1 25",            "WriteModelRegistry -->in",
                                            "post 1 30"};
  const std::vector<std::string> finish = {"post 1 95", "RegisterUninstallAndShortcuts -->in",
                                           "StartStartupProcess -->in", "post 1 100", "post 2 0"};
  // The reinstall flags are changed without traces of their own.
  const std::vector<std::string> reinstall = {"Set USB device CONFIGFLAG_REINSTALL", "USBPRINT\\VXZX5531B7-series016D"};
  // Only the middle part differs between the cases. The last case starts with two entries and is
  // completed below, because the reinstall traces occur in it twice.
  struct Case {
    const char* os;
    int kind;
    std::vector<std::string> middle;
  } cases[] = {
      {"5.1.2600", kConnectionUsb,
       {"InstallScannerLegacy -->in", "RegisterPushScan -->in", "InstallEwsInf -->in", "InstallPrinterBySpooler -->in",
        "post 1 40", "InstallFaxLegacy -->in", "FAX Start ============"}},
      {"5.1.2600", kConnectionNetwork,
       {"InstallScannerLegacy -->in", "RegisterPushScan -->in", "InstallEwsInf -->in", "InstallPrinterBySpooler -->in",
        "post 1 40", "AddFaxPrinter -->in"}},
      {"6.1.7601", kConnectionUsb,
       {"InstallScannerByDifx -->in", "RegisterPushScan -->in", "PreinstallPrinterPackage -->in",
        "InstallPrinterByDifx -->in", "InstallFaxByDifx -->in"}},
      {"6.1.7601", kConnectionNetwork, {"InstallScannerByDifx -->in", "RegisterPushScan -->in"}},
  };
  // Windows 7 over the network: reinstall flags cleared around the printer installation.
  cases[3].middle.insert(cases[3].middle.end(), reinstall.begin(), reinstall.end());
  // With both reinstall pairs the middle of this case has 2 + 2 + 5 + 2 = 11 entries, so its whole
  // journal is 10 + 11 + 5 = 26 entries long.
  for (const char* s : {"PreinstallPrinterPackage -->in", "InstallPrinterBySpooler -->in", "post 1 40",
                        "InstallEwsInf -->in", "AddFaxPrinter -->in"})
    cases[3].middle.push_back(s);
  cases[3].middle.insert(cases[3].middle.end(), reinstall.begin(), reinstall.end());

  for (const Case& c : cases) {
    SetOs(c.os);
    frame_.ConnectionKind = c.kind;
    // Set before each run that is expected to reach its end, whatever the run before left in the
    // frame, which all cases share.
    frame_.m_bNoPrinterInstall = 1;
    EXPECT_EQ(Run(), -1);
    std::vector<std::string> expected = staging;
    expected.insert(expected.end(), c.middle.begin(), c.middle.end());
    expected.insert(expected.end(), finish.begin(), finish.end());
    EXPECT_EQ(CallJournal(), expected) << c.os << " kind " << c.kind;
  }
}

// On Windows 7 the multifunction package needs the image acquisition service. Without it the
// sequence shows a box and exits with 1 after its first post, before any file is staged.
TEST_F(InstallSequence, MissingScannerServiceEndsAMultifunctionInstall) {
  UsePackage("mfp");
  SetOs("6.1.7601");
  for (const char16_t* language : {u"English", u"Hebrew"}) {
    wcscpy_s(frame_.m_UiLanguage, 256, language);
    // The answer has to be scripted before the run that shows the box.
    plat::ScriptMessageBox(IDOK, u"为了不影响您使用扫描功能，请在安装“桌面体验”功能，并开启WIA服务后再安装扫描仪驱动。");
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(CallJournal(), std::vector<std::string>{"post 1 3"});
    auto box = plat::JournalEntries("msgbox");
    ASSERT_EQ(box.size(), 1u);
    // 00180000 is MB_RIGHT (00080000) together with MB_RTLREADING (00100000), which a
    // right-to-left language needs. The journal holds a box as title, text and flags, so the flags
    // are compared with the last nine characters.
    std::string flags = std::u16string(language) == u"Hebrew" ? "|00180000" : "|00000000";
    EXPECT_EQ(box[0].text.rfind("Veltrix K7120-K7150-K7160 Series|", 0), 0u);
    EXPECT_EQ(box[0].text.substr(box[0].text.size() - flags.size()), flags);
  }

  // With the service running the same package goes on to its end.
  plat::ServiceDefinition sti;
  sti.name = u"stisvc";
  sti.state = SERVICE_RUNNING;
  plat::DefineService(sti);
  frame_.m_bNoPrinterInstall = 1;
  EXPECT_EQ(Run(), -1);
  // Looks at the last post only, so posts of the runs before do not matter. The outer parentheses
  // keep the comma of the pair type from splitting the macro's arguments.
  EXPECT_EQ(page_.posted.back(), (std::pair<WPARAM, LPARAM>{kInstallComplete, 0}));
  plat::RemoveService(u"stisvc");
}

TEST_F(InstallSequence, MissingPrinterInfIsNamedByItsFileName) {
  UsePackage("printer");
  SetOs("6.1.7601");
  struct {
    std::string value;
    std::u16string text;
  } cases[] = {{"Driver\\Deeper\\Gone.inf", u"Gone.inf不存在"},
               {"Gone.inf", u"Gone.inf不存在"},
               {"", u"不存在"},         // an empty value names no file
               {"Driver", u"Driver不存在"}};  // nor does a folder
  // RewriteConfig replaces text that is in the configuration now, so each case has to know the
  // value the previous one wrote.
  std::string current = "Driver\\ZX5531B7.inf";
  for (const auto& c : cases) {
    ASSERT_TRUE(setup_test::RewriteConfig("printer", "\"PRINTER\">" + current + "<", "\"PRINTER\">" + c.value + "<"));
    current = c.value;
    plat::ScriptMessageBox(IDOK, c.text);
    EXPECT_EQ(Run(), 1) << c.value;
    EXPECT_EQ(CallJournal(), std::vector<std::string>{"post 1 3"});  // staging never began
    auto box = plat::JournalEntries("msgbox");
    ASSERT_EQ(box.size(), 1u);
    // 00000030 is MB_ICONWARNING. The message carries the last part of the path only:
    // "Driver\Deeper\Gone.inf" is reported as "Gone.inf".
    EXPECT_EQ(box[0].text, "Veltrix K7120-K7150-K7160 Series|" + plat::Utf8(c.text) + "|00000030");
  }
}

// Staging that ends without its files in place (the copy-failure box not
// answered OK) stops the installation there: no later step runs.
TEST_F(InstallSequence, StagingThatDoesNotSucceedStopsBeforeAnyLaterStep) {
  UsePackage("printer");
  SetOs("6.1.7601");
  frame_.ConnectionKind = kConnectionUsb;
  // A source folder that does not exist makes the copy into the temporary folder fail.
  ASSERT_TRUE(setup_test::RewriteConfig("printer", "<sourcefolder2temp>\\Driver</sourcefolder2temp>",
                                        "<sourcefolder2temp>\\NoFolder</sourcefolder2temp>"));
  plat::ScriptMessageBox(IDCANCEL, u"文件拷贝失败。");
  EXPECT_EQ(Run(), 1);
  // The posts up to 15 still come; post 25 and WriteModelRegistry, which follow in a complete run,
  // do not.
  EXPECT_EQ(CallJournal(), (std::vector<std::string>{"post 1 3", "CopyTwainFiles -->in", "CopyProgramFiles -->in",
                                                      "EnsureFlashControl -->in", "post 1 5", "post 1 10", "post 1 15",
                                                      "PrepareInstallFiles failed, installation stopped"}));
}

// A network install of a model without a device entry: no device of the
// machine is marked for reinstallation, whatever its class.
TEST_F(InstallSequence, ModelWithoutADeviceEntryMarksNoDevice) {
  UsePackage("printer");
  SetOs("6.1.7601");
  frame_.ConnectionKind = kConnectionNetwork;
  frame_.m_bNoPrinterInstall = 1;
  ASSERT_TRUE(setup_test::RewriteConfig(
      "printer", "<Flag ID=\"VX ZX5531B7 Series\">USBPRINT\\VXZX5531B7-series016D</Flag>", ""));
  // A device that has nothing to do with the printer; it would be marked if a missing device path
  // were taken to mean every device.
  plat::DeviceNodeSpec keyboard;
  keyboard.instanceId = u"HID\\VID_046D&PID_C31C\\KBD01";
  ASSERT_TRUE(plat::PlugDevice(keyboard));
  auto flags = [&] { return setup_test::DeviceConfigFlags(keyboard.instanceId); };
  // The later checks prove something only if the bit is clear before the run.
  ASSERT_EQ(flags() & CONFIGFLAG_REINSTALL, 0u);
  EXPECT_EQ(Run(), -1);
  EXPECT_EQ(flags() & CONFIGFLAG_REINSTALL, 0u);
  // The function refuses an empty and a null path itself, independent of what the sequence passes
  // to it.
  EXPECT_FALSE(SetDeviceReinstallFlag(u"", 1));
  EXPECT_FALSE(SetDeviceReinstallFlag(nullptr, 1));
  EXPECT_EQ(flags() & CONFIGFLAG_REINSTALL, 0u);
  plat::UnplugDevice(keyboard.instanceId);
}

}  // namespace
