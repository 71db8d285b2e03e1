// The Wi-Fi configuration progress page: a run of the real tool through to
// the install page, the result messages and the way back to the one-click
// page, the search for the configured printer, the not-found question and
// the moving bar.
#include <gtest/gtest.h>

#include "wifi_input.h"
#include <plat/devices.h>
#include <plat/machine.h>
#include <plat/uitest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "config.h"
#include "devices_fixture.h"
#include "install_page.h"
#include "main_manage.h"
#include "package_fixture.h"
#include "snmp_agent.h"
#include "wlanset_page.h"

namespace {

namespace fs = std::filesystem;

// A frame that records the pages it is asked to show.
class RecordingFrame : public CDlg_MainManage {
 public:
  // Records the state without calling the base class, so no other page is built. The tests take
  // the first entry as the sign that the page has finished.
  void ShowPage(int state) override { shown.push_back(state); }
  std::vector<int> shown;
};

// The page with the network searches answered by the test, and its posts
// journalled in order.
class TestPage : public Dlg_Wlanset {
 public:
  using Dlg_Wlanset::Dlg_Wlanset;
  // Every search returns this same list; left empty, it makes the searches fail.
  std::vector<NetPrintInfo> answers;
  std::vector<bool> searches;  // true: IPv4
  std::vector<int> posts;
  std::vector<uint64_t> postedAt;  // machine time of each post

 protected:
  // Replaces the former results as a real search would and ignores the text it is given, so
  // choosing the right printer from the list is left to the page's own code.
  void SearchNetwork(bool ipv4, const WCHAR*) override {
    searches.push_back(ipv4);
    m_SearchResults = answers;
  }
  // Records first and forwards afterwards, so the entry is already there when the page handles the
  // message. `posts` and `postedAt` grow together and share their indexes.
  void PostProgress(WPARAM w) override {
    posts.push_back(static_cast<int>(w));
    postedAt.push_back(plat::ClockNowMs());
    Dlg_Wlanset::PostProgress(w);
  }
};

// Builds one search result; the lengths count the terminators, so an empty text still copies its
// end.
NetPrintInfo Found(const char16_t* address, const char16_t* host, const char16_t* modelKey) {
  NetPrintInfo e;
  memcpy(e.address, address, (std::u16string(address).size() + 1) * 2);
  memcpy(e.hostName, host, (std::u16string(host).size() + 1) * 2);
  memcpy(e.modelKey, modelKey, (std::u16string(modelKey).size() + 1) * 2);
  return e;
}

// Sets up a complete package, the real tool and the language module, then lets a test create the
// page under a plain parent window. The page keeps a pointer to `frame_`, so the frame has to live
// longer than the page; one frame serves all pages of a test and carries its state from one to the
// next.
class WlansetPage : public devtest::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    plat::SetVirtualClock(true);
    plat::SetTestMode(true);
    ASSERT_FALSE(setup_test::InstallFixturePackage("printer").empty());
    ASSERT_TRUE(setup_test::RewriteConfig("printer", "<NetPrinter ID=\"VX ZX5531B7 Series\">VX ZX5531B7 Series<",
                                          "<NetPrinter ID=\"VX ZX5531B7 Series\">1<"));
    fs::path tool = setup_test::OnDriveC(setup_test::ForWordSize("Package/printer/Wlan/x64"));
    fs::create_directories(tool);
    fs::copy_file(VX_WLANSET_PROGRAM, tool / "wlanset.exe", fs::copy_options::overwrite_existing);
    std::ofstream(tool / "wifi.ini", std::ios::binary) << "USBPRINT\\VXZX5531B7 ZX5531B7\r\n";
    // The dialog template and the message texts come from this module, so it must be loaded and
    // made the resource source before a page is created.
    fs::path module = setup_test::OnDriveC("Package/english.dll");
    std::ifstream in(std::string(VX_SETUP_TEST_MODULES) + "/english.vxres", std::ios::binary);
    std::ofstream(module, std::ios::binary) << in.rdbuf();
    frame_.m_hLanguageDll = LoadLibraryExW(u"C:\\Package\\english.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(frame_.m_hLanguageDll, nullptr);
    AfxSetResourceHandle(frame_.m_hLanguageDll);
    memcpy(frame_.m_ModelKey, u"VX ZX5531B7 Series", 38);
    memcpy(frame_.m_UiLanguage, u"English", 16);
    std::string snmp = plat::MachineRoot() + "/snmp";
    mkdir(snmp.c_str(), 0700);
    setenv("SNMP_PERSISTENT_DIR", snmp.c_str(), 1);
    setenv("SNMPCONFPATH", snmp.c_str(), 1);
    parent_ = CreateWindowExW(0, u"Static", u"frame", WS_POPUP, 0, 0, 600, 400, nullptr, nullptr, nullptr, nullptr);
  }
  // The page goes first because it refers to the frame and is a child of the parent window.
  // Messages still queued are pumped while test mode and the virtual clock are on.
  void TearDown() override {
    page_.reset();
    DestroyWindow(parent_);
    AfxSetResourceHandle(nullptr);
    plat::uitest::PumpUntilIdle();
    plat::SetTestMode(false);
    plat::SetVirtualClock(false);
  }
  // A second call destroys the page made before it, so a reference from an earlier call must not
  // be used afterwards.
  TestPage& MakePage() {
    page_ = std::make_unique<TestPage>(&frame_);
    EXPECT_TRUE(page_->Create(IDD_WLANSET, CWnd::FromHandle(parent_)));
    return *page_;
  }
  // Pumps the page's messages until `done` or ten minutes of machine time.
  template <typename F>
  bool PumpUntil(F done) {
    // The difference of two unsigned tick counts stays right even when the counter wraps. Each
    // round waits at most 100 ms for a message, then handles what came and tests `done` again.
    DWORD start = GetTickCount();
    while (!done()) {
      if (GetTickCount() - start > 600000) return false;
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
      plat::uitest::PumpUntilIdle();
    }
    return true;
  }
  std::u16string StatusText() {
    WCHAR text[1024] = {};
    GetDlgItemTextW(page_->m_hWnd, IDC_WLANSET_STATUS, text, 1024);
    return text;
  }
  // The tool's place holds the installer tests' stand-in, acting as `script` says.
  static void PlaceStandIn(const std::string& script) {
    // Overwrites the real tool that SetUp placed, so this has to run before the page is shown and
    // starts it.
    fs::path tool = setup_test::OnDriveC(setup_test::ForWordSize("Package/printer/Wlan/x64"));
    fs::copy_file(VX_WIFI_TOOL_STANDIN, tool / "wlanset.exe", fs::copy_options::overwrite_existing);
    std::ofstream(tool / "standin.ini", std::ios::binary) << script;
  }
  // Mode 2 makes the page search the network after the configuration; the target has a port but no
  // host name.
  void TypedSettings() {
    frame_.m_WifiSetupMode = 2;
    frame_.m_WifiTargets = {UsbRecord(u"")};
    frame_.m_WifiSsid = u"HomeNet";
    frame_.m_WifiSecurity = 3;
    frame_.m_WifiPassword = u"pass1234";
  }
  // A target on USB001; an empty host name makes the page fall back on an address.
  static PrinterRecord UsbRecord(const char16_t* host) {
    PrinterRecord r;
    memcpy(r.portName, u"USB001", 14);
    memcpy(r.hostName, host, (std::u16string(host).size() + 1) * 2);
    return r;
  }

  RecordingFrame frame_;
  HWND parent_ = nullptr;
  std::unique_ptr<TestPage> page_;
};

// Follows a whole run: the tool configures the printer over USB, the agent answers SNMP at the
// address the printer reports, the page searches, matches that address and hands one install
// target to the frame.
TEST_F(WlansetPage, ConfiguredPrinterGoesToTheInstallPage) {
  wltest::SnmpAgent agent(wltest::AgentAddress(), wltest::SnmpAgent::Answer::kNoError);
  ASSERT_TRUE(agent.ok());
  plat::PrinterScript script;
  script.ipv4 = wltest::AgentAddress();
  script.ipv6 = "";
  plat::SetPrinterScript(u"P1", script);
  devtest::PlugAll(devtest::PlainPrinter(u"SN1", u"P1"));
  frame_.m_WifiSetupMode = 2;  // typed by the user: the page searches
  frame_.m_WifiTargets = {UsbRecord(u"")};
  frame_.m_WifiSsid = u"Home & Co";
  frame_.m_WifiSecurity = 3;
  frame_.m_WifiPassword = u"pass1234";
  TestPage& page = MakePage();
  // The ampersand is doubled because a static control takes a single one as the mark of an
  // underlined letter.
  EXPECT_NE(StatusText().find(u"joining Home && Co"), std::u16string::npos) << plat::Utf8(StatusText());
  // The first result has the right model but another address, so taking the first match by model
  // alone would fail the test.
  page.answers = {Found(u"10.0.0.9", u"", u"VX ZX5531B7 Series"),
                  Found(plat::Utf16(wltest::AgentAddress()).c_str(), u"", u"VX ZX5531B7 Series")};
  // Showing the page starts the tool, so the answers have to be in place before this.
  page.ShowWindow(SW_SHOW);
  ASSERT_TRUE(PumpUntil([&] { return !frame_.shown.empty(); }));
  EXPECT_EQ(frame_.shown, std::vector<int>{kStateInstalling});
  EXPECT_EQ(frame_.WizardState, kStateInstalling);
  EXPECT_EQ(page.posts, (std::vector<int>{kWlansetRecordRead, kWlansetSearchStarts, kWlansetFound}));
  EXPECT_EQ(page.searches, std::vector<bool>{true}) << "reached by SNMP: the IPv4 search";
  ASSERT_EQ(frame_.m_NetInstallTargets.size(), 1u);
  const NetInstallTarget& t = frame_.m_NetInstallTargets[0];
  EXPECT_EQ(plat::Utf8(t.address), wltest::AgentAddress()) << "no reported name: the matched address";
  EXPECT_EQ(plat::Utf8(t.portName), "VNET001");
  EXPECT_EQ(plat::Utf8(t.printerName), "VX ZX5531B7 Series 0001");
  EXPECT_EQ(plat::Utf8(t.modelKey), "VX ZX5531B7 Series");
  EXPECT_EQ(page.m_Result.result, 0);
  EXPECT_EQ(page.m_Result.reachability, 1);
  EXPECT_EQ(frame_.m_bWifiToolUsed, 1);
}

// Calls WifiSearchAfterConfig directly on a filled-in record, without running the tool. Setup mode
// 1 takes the host name of the USB record, or else the address of the record, and searches
// nothing; mode 2 searches and needs a result whose address equals the record's. A text that is
// unfit as part of a port name is passed over for the next choice, or gives no target.
TEST_F(WlansetPage, SearchAfterConfigurationChoosesTheAddressToMatch) {
  struct Case {
    const char* name;
    int setupMode;
    int reachability;
    std::u16string usbHost;
    std::vector<NetPrintInfo> answers;
    bool found;
    const char* address;
    std::vector<bool> searches;
    const char* recordIpv4 = "10.1.2.3";
  };
  // 44 letters and ".lan" make 48 characters, the longest name accepted; the rows with 45 letters,
  // 49 in all, fall back on the address. The string is named because the row keeps a pointer to
  // it.
  const std::string longestName = std::string(44, 'v') + ".lan";
  const Case cases[] = {
      {"settings from the PC: the USB host name, no search", 1, 1, u"VXHOST", {}, true, "VXHOST", {}},
      {"settings from the PC without host name: the address", 1, 1, u"", {}, true, "10.1.2.3", {}},
      {"reached over SLP: the IPv6 text and search", 2, 2, u"", {Found(u"fd00::5", u"VXNAME", u"VX ZX5531B7 Series")},
       true, "VXNAME", {false}},
      {"another address is not the printer", 2, 1, u"", {Found(u"10.1.2.30", u"", u"VX ZX5531B7 Series")}, false, "",
       {true}},
      // Texts that would make another port name are not taken.
      {"settings from the PC, a host name that is none: the address", 1, 1, u"h,COM1:,x", {}, true, "10.1.2.3", {}},
      {"settings from the PC, no host name and an address that is none: no target", 1, 1, u"", {}, false, "", {},
       "1.2.3.4,FILE:"},
      {"a found name that is none: the matched address", 2, 1, u"",
       {Found(u"10.1.2.3", u"h\\Ports\\y", u"VX ZX5531B7 Series")}, true, "10.1.2.3", {true}},
      // A valid host name longer than a port carries names no port: the
      // matched address serves, and the printer is installed all the same.
      {"settings from the PC, a host name too long for a port: the address", 1, 1,
       std::u16string(45, u'v') + u".lan", {}, true, "10.1.2.3", {}},
      {"a found name too long for a port: the matched address", 2, 1, u"",
       {Found(u"10.1.2.3", (std::u16string(45, u'v') + u".lan").c_str(), u"VX ZX5531B7 Series")}, true, "10.1.2.3",
       {true}},
      {"a found name at the longest a port carries: the name", 2, 1, u"",
       {Found(u"10.1.2.3", (std::u16string(44, u'v') + u".lan").c_str(), u"VX ZX5531B7 Series")}, true,
       longestName.c_str(), {true}},
      {"an address in the record that is none matches nothing", 2, 1, u"",
       {Found(u"10.1.2.3,x", u"", u"VX ZX5531B7 Series")}, false, "", {true}, "10.1.2.3,x"},
      // A text that fills its field without its end was cut short.
      {"settings from the PC, a record text without its end: no target", 1, 1, u"", {}, false, "", {},
       "VXPRINTER0123456"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The frame outlives the pages of the rows, so targets of the previous row would be counted
    // again.
    frame_.m_NetInstallTargets.clear();
    frame_.m_WifiSetupMode = c.setupMode;
    frame_.m_WifiTargets = {UsbRecord(c.usbHost.c_str())};
    TestPage& page = MakePage();
    page.m_Result.result = 0;
    page.m_Result.reachability = c.reachability;
    // The field is cleared and then filled without a terminator of its own, so a short text ends
    // in the zeros while "VXPRINTER0123456", 16 characters, leaves none. The limit keeps the copy
    // inside the field.
    memset(page.m_Result.ipv4, 0, sizeof page.m_Result.ipv4);
    memcpy(page.m_Result.ipv4, c.recordIpv4, std::min(strlen(c.recordIpv4), sizeof page.m_Result.ipv4));
    // Set for every row, but it decides only where reachability is 2; the other searching rows
    // must match the IPv4 text.
    strcpy(page.m_Result.ipv6, "fd00::5");
    page.answers = c.answers;
    EXPECT_EQ(page.WifiSearchAfterConfig(), c.found);
    EXPECT_EQ(page.searches, c.searches);
    ASSERT_EQ(frame_.m_NetInstallTargets.size(), c.found ? 1u : 0u);
    if (c.found) {
      EXPECT_EQ(plat::Utf8(frame_.m_NetInstallTargets[0].address), c.address);
    }
  }
}

// First checks the text number for each result, then plays three failures through the page:
// refused settings, a missing tool and an unreadable key. The first two lead back to the one-click
// page, the last stays where it is.
TEST_F(WlansetPage, EachResultShowsItsMessageAndReturnsToTheOneClickPage) {
  // Pairs of result and text number. Success has no text, and the unlisted result 9 gets the same
  // general text as 2.
  const std::pair<int, UINT> texts[] = {{0, 0},   {1, 258}, {2, 249}, {3, 250}, {4, 251},
                                        {5, 252}, {6, 260}, {7, 354}, {9, 249}};
  for (auto [result, text] : texts) {
    TestPage& page = MakePage();
    page.m_Result.result = result;
    EXPECT_EQ(page.FailureText(), text) << result;
  }

  // The tool refuses the settings: its message, then the one-click page.
  plat::PrinterScript refused;
  refused.wifiStatus = 2;
  plat::SetPrinterScript(u"P1", refused);
  devtest::PlugAll(devtest::PlainPrinter(u"SN1", u"P1"));
  frame_.m_WifiTargets = {UsbRecord(u"")};
  frame_.m_WifiSsid = u"HomeNet";
  frame_.m_WifiSecurity = 3;
  // The answer must be scripted before the page is shown, as the box comes up during the run.
  plat::ScriptMessageBox(IDOK, u"English: the Wi-Fi configuration failed");
  TestPage& page = MakePage();
  page.ShowWindow(SW_SHOW);
  ASSERT_TRUE(PumpUntil([&] { return !frame_.shown.empty(); }));
  EXPECT_EQ(frame_.shown, std::vector<int>{kStateOneClick});
  EXPECT_EQ(page.m_Result.result, 2);
  // Going back drops the network and the target from the frame, so the next attempt starts without
  // them.
  EXPECT_TRUE(frame_.m_WifiSsid.empty());
  EXPECT_EQ(frame_.m_WifiSecurity, -1);
  EXPECT_TRUE(frame_.m_WifiTargets.empty());
  // Nothing left in the script means that the expected box really appeared.
  EXPECT_EQ(plat::PendingMessageBoxScript(), 0u);

  // No tool at the configured path: no record, message 354.
  frame_.shown.clear();
  // Both `shown` and the tool must be gone before the new page starts: an old entry would end the
  // wait below at once.
  fs::remove(setup_test::OnDriveC(setup_test::ForWordSize("Package/printer/Wlan/x64/wlanset.exe")));
  plat::ScriptMessageBox(IDOK, u"English: no configuration was read");
  TestPage& missing = MakePage();
  missing.ShowWindow(SW_SHOW);
  ASSERT_TRUE(PumpUntil([&] { return !frame_.shown.empty(); }));
  EXPECT_EQ(missing.m_Result.result, kWlansetNoRecordResult);
  EXPECT_EQ(missing.posts, std::vector<int>{kWlansetNoRecord}) << "the waiting search thread ends unheard";
  EXPECT_EQ(plat::PendingMessageBoxScript(), 0u);

  // A key the tool could not read asks for it again and keeps the printer.
  frame_.shown.clear();
  // The refused run emptied the list, so the target is put back to see whether this failure keeps
  // it.
  frame_.m_WifiTargets = {UsbRecord(u"")};
  plat::ScriptMessageBox(IDOK, u"English: the Wi-Fi key could not be read");
  TestPage& key = MakePage();
  key.m_Result.result = 6;
  // SendMessage returns after the page has handled the message, box included, so the checks need
  // no pumping.
  key.SendMessage(WM_INSTALL_PROGRESS, kWlansetFailed, 0);
  EXPECT_TRUE(frame_.shown.empty());
  EXPECT_EQ(frame_.m_WifiTargets.size(), 1u);
}

TEST_F(WlansetPage, AToolThatNeitherWritesNorEndsIsGivenUpAfterThreeMinutes) {
  PlaceStandIn("hang");
  TypedSettings();
  plat::ScriptMessageBox(IDOK, u"English: no configuration was read");
  TestPage& page = MakePage();
  const uint64_t start = plat::ClockNowMs();
  page.ShowWindow(SW_SHOW);
  ASSERT_TRUE(PumpUntil([&] { return !frame_.shown.empty(); }));
  EXPECT_GE(plat::ClockNowMs() - start, 180000u) << "past the 90 s wait for the tool, up to the deadline";
  EXPECT_EQ(frame_.shown, std::vector<int>{kStateOneClick});
  EXPECT_EQ(page.m_Result.result, kWlansetNoRecordResult);
  EXPECT_EQ(page.posts, std::vector<int>{kWlansetNoRecord});
  EXPECT_EQ(plat::PendingMessageBoxScript(), 0u);
}

// Destroys the page while its thread is still waiting for the tool.
TEST_F(WlansetPage, ClosingThePageWhileTheToolRunsDoesNotWaitForTheTool) {
  PlaceStandIn("hang");
  TypedSettings();
  TestPage& page = MakePage();
  const uint64_t start = plat::ClockNowMs();
  page.ShowWindow(SW_SHOW);
  // The tool runs and the result thread waits for it.
  ASSERT_TRUE(PumpUntil([&] { return plat::ClockNowMs() - start >= 2000; }));
  // No post so far shows that the thread has not come back with a result, so the closing below
  // really meets a running wait.
  ASSERT_TRUE(page.posts.empty());
  const uint64_t closing = plat::ClockNowMs();
  // Ends the page, including its wait. The limit that follows is the 90 seconds granted to the
  // tool, and the frame must not be asked for another page.
  page_.reset();
  EXPECT_LT(plat::ClockNowMs() - closing, 90000u) << "the page went without waiting out the tool";
  EXPECT_TRUE(frame_.shown.empty());
}

TEST_F(WlansetPage, SearchesBeginFiveSecondsAfterTheRecordAndPauseSixBetweenAttempts) {
  // Configured; the printer answered SNMP at 10.1.2.3; the search never finds it.
  std::string record = "result 00000000" "01000000" + std::string(2 * 80, '0');
  const std::string address = "31302E312E322E33";  // "10.1.2.3"
  // The record is written as hexadecimal digits after "result ", which takes 7 characters. Two
  // numbers of 8 digits follow, low byte first: result 0 and reachability 1. The address text
  // therefore starts at 7 + 16 = 23, and the zero digits left behind it are its terminator.
  record.replace(7 + 16, address.size(), address);
  PlaceStandIn(record);
  TypedSettings();
  // Cancel declines the second set of searches, so the page gives up after the first.
  plat::ScriptMessageBox(IDCANCEL, u"English: not found, search once more?");
  TestPage& page = MakePage();
  page.ShowWindow(SW_SHOW);
  ASSERT_TRUE(PumpUntil([&] { return !frame_.shown.empty(); }));
  EXPECT_EQ(frame_.shown, std::vector<int>{kStateOneClick});
  EXPECT_EQ(page.m_Result.reachability, 1);
  EXPECT_EQ(std::string(page.m_Result.ipv4), "10.1.2.3");
  std::vector<int> expected = {kWlansetRecordRead, kWlansetSearchStarts};
  // One set is nine attempts. With the two posts before them they fill the indexes 0 to 10,
  // followed by the not-found post at 11 and the failure at 12.
  expected.insert(expected.end(), 9, kWlansetAttemptFailed);
  expected.insert(expected.end(), {kWlansetNotFound, kWlansetFailed});
  ASSERT_EQ(page.posts, expected);
  EXPECT_EQ(page.searches.size(), 9u);
  EXPECT_GE(page.postedAt[1] - page.postedAt[0], 5000u) << "the pause before the search thread is resumed";
  // Index 2 is the first failed attempt and is measured from the start of the search, so the six
  // seconds apply to it too.
  for (size_t i = 2; i <= 10; ++i) EXPECT_GE(page.postedAt[i] - page.postedAt[i - 1], 6000u) << "attempt " << i - 1;
  EXPECT_EQ(plat::PendingMessageBoxScript(), 0u);
}

// Enters at the end of a first failed set by sending the message itself. OK to the question starts
// one more set; when that fails as well, the page reports the printer as not found instead of
// asking again.
TEST_F(WlansetPage, TwoFailedSetsOfSearchesAskOnceThenGiveUp) {
  frame_.m_WifiSetupMode = 2;
  TestPage& page = MakePage();
  page.m_Result.result = 0;
  page.m_Result.reachability = 1;
  strcpy(page.m_Result.ipv4, "10.1.2.3");
  // The boxes are expected in this order: the question, then the final message.
  plat::ScriptMessageBox(IDOK, u"English: not found, search once more?");
  plat::ScriptMessageBox(IDOK, u"English: the printer was not found");
  page.SendMessage(WM_INSTALL_PROGRESS, kWlansetNotFound, 0);
  // This mark is set by the first question and tells the second failure apart from the first.
  EXPECT_EQ(page.m_bRetried, 1);
  ASSERT_TRUE(PumpUntil([&] { return !frame_.shown.empty(); }));
  EXPECT_EQ(frame_.shown, std::vector<int>{kStateOneClick});
  // Nine searches are one set, since the first set existed only as a message.
  EXPECT_EQ(page.searches.size(), 9u);
  EXPECT_EQ(plat::PendingMessageBoxScript(), 0u);
  std::vector<std::string> boxes;
  for (const auto& e : plat::JournalEntries("msgbox")) boxes.push_back(e.text);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_NE(boxes[0].find("search once more"), std::string::npos);
  EXPECT_NE(boxes[1].find("was not found"), std::string::npos);
}

// Sends the timer messages by hand, so the positions depend on their count and not on time.
TEST_F(WlansetPage, ProgressBarWrapsUntilAMessageStopsIt) {
  TestPage& page = MakePage();
  std::vector<int> positions;
  for (int i = 0; i < 22; ++i) {
    page.SendMessage(WM_TIMER, 1, 0);
    positions.push_back(page.m_Progress.GetPos());
  }
  // Each message adds 5: the 20th reaches 100, the 21st starts again at 0 and the 22nd gives 5.
  EXPECT_EQ(positions[0], 5);
  EXPECT_EQ(positions[19], 100);
  EXPECT_EQ(positions[20], 0);
  EXPECT_EQ(positions[21], 5);
  // With the flag cleared a further timer message leaves the bar at 5.
  page.m_bAnimating = 0;
  page.SendMessage(WM_TIMER, 1, 0);
  EXPECT_EQ(page.m_Progress.GetPos(), 5);
}

}  // namespace
