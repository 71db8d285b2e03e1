// Runs through the wizard's manual network route as a user: the wired
// option, or the wireless option with the wireless tool's own wizard (a
// program in its place) first; the search wait page finds two printers
// whose SNMP agents answer in namespaces of the test's own; both are ticked
// and Next queues them on new TCP/IP ports.
#include <testnet.h>

#include <fstream>
#include <sstream>

#include "ask_show_wifi.h"
#include "wifi_input.h"
#include "wlanset_page.h"
#include "net_print_info.h"
#include "net_printer_rows.h"
#include "net_search.h"
#include "net_probe_bytes.h"
#include "wifi_auto_result.h"
#include "search_net_print.h"
#include "one_click_fixture.h"
#include "word_size.h"

namespace {

using namespace wizard_test;
using plat::testnet::LinkSpec;

std::string Hex(const std::string& bytes) {
  std::string out = "hex:";
  char two[3];
  for (unsigned char c : bytes) snprintf(two, sizeof two, "%02X", c), out += two;
  return out;
}

// A package printer's answer to the sysObjectID probe, naming its model.
std::string SnmpAnswer() {
  std::array<uint8_t, 40> probe = SnmpProbe(kSysObjectId);
  return std::string(probe.begin(), probe.end()) + "printer ZX5531B7";
}

class NetworkRouteRun : public ConnectionPageTest {
 protected:
  void SetUp() override {
    ConnectionPageTest::SetUp();
    // The model of both options answers as ZX5531B7 and is installed on TCP/IP ports.
    std::string config =
        OneClickConfig("<CreateFolder><wifiexe>Wlan\\%Systembit%\\wlanset.exe</wifiexe></CreateFolder>\n");
    const std::string mdl = "<MDL ID=\"VX ZX5531B7 Series\">ZX5531B7</MDL>";
    config.replace(config.find(mdl), mdl.size(), mdl + "<MDL ID=\"VX ZX9900 Series\">ZX5531B7</MDL>");
    const std::string own = "<NetPrinter ID=\"VX ZX5531B7 Series\">1</NetPrinter>";
    config.replace(config.find(own), own.size(), own + "<NetPrinter ID=\"VX ZX9900 Series\">1</NetPrinter>");
    WritePackage(config);
    ASSERT_TRUE(net_.ok());
    ASSERT_TRUE(net_.AddNamespace("pc"));
    const char* subnets[] = {"10.36.1", "10.36.2"};
    for (int i = 0; i < 2; ++i) {
      const std::string ns = "printer" + std::to_string(i + 1), s = subnets[i];
      ASSERT_TRUE(net_.AddNamespace(ns));
      ASSERT_TRUE(net_.AddLink(LinkSpec{"pc", "eth" + std::to_string(i), {s + ".2/24"}, ns, "eth0", {s + ".1/24"}, {}, {}}));
      agents_[i] = net_.Start(ns, {VX_SLP_RESPONDER, "0.0.0.0", "161", Hex(SnmpAnswer())});
      std::string line;
      ASSERT_TRUE(agents_[i].ReadLine(&line, 5000));
      ASSERT_EQ(line, "ready");
    }
    ASSERT_TRUE(net_.Enter("pc"));
    fs::path tool = OnDrive('d', ForWordSize("Wlan/x64"));
    fs::create_directories(tool);
    fs::copy_file(VX_WIFI_TOOL_STANDIN, tool / "wlanset.exe", fs::copy_options::overwrite_existing);
    WriteBytes(tool / "standin.ini", "done");
  }
  void TearDown() override {
    ConnectionPageTest::TearDown();
    net_.Leave();
  }
  plat::testnet::Network net_;
  plat::testnet::Peer agents_[2];
};

TEST_F(NetworkRouteRun, WiredOrWirelessOptionSearchesListsAndQueuesBothPrinters) {
  for (int option : {IDC_IFA_WIRED, IDC_IFA_WIRELESS}) {
    SCOPED_TRACE(option == IDC_IFA_WIRED ? "wired" : "wireless, the tool's wizard first");
    // The wired option needs a model of type 11, the wireless one type 4.
    const int model = option == IDC_IFA_WIRED ? 3 : 0;
    RecordingFrame frame(nullptr, u"English");
    OnConnectionType(frame, [&](CDlg_InstallForAll& page, HWND) {
      ASSERT_TRUE(plat::uitest::ChooseComboItem(page.m_cmbModel.m_hWnd, model));
      ASSERT_TRUE(plat::uitest::Click(GetDlgItem(page.m_hWnd, option)));
      ASSERT_TRUE(plat::uitest::Click(GetDlgItem(page.m_hWnd, IDC_IFA_INSTALL)));
      plat::uitest::PumpUntilIdle();
      if (option == IDC_IFA_WIRELESS) {
        ASSERT_EQ(frame.WizardState, kStateAskWifi);
        ASSERT_TRUE(plat::uitest::Click(GetDlgItem(frame.m_pAskShowWifi->m_hWnd, IDC_ASK_NEXT)));
        plat::uitest::PumpUntilIdle();
      }
      ASSERT_EQ(frame.WizardState, kStateNetSearch);
      EXPECT_EQ(frame.ConnectionKind, kConnectionNetwork);
      ASSERT_TRUE(plat::uitest::PumpUntil([&] { return frame.WizardState == kStateNetPrinter; }, 300000));
      CDlg_NetPrintInfo& net = *frame.m_pNetPrintInfo;
      ASSERT_TRUE(net.IsWindowVisible());
      std::vector<std::u16string> addresses;
      for (int i = 0; i < net.m_lstPrinters.GetItemCount(); ++i) addresses.push_back(CellText(net.m_lstPrinters, i, kColumnAddress));
      std::sort(addresses.begin(), addresses.end());
      ASSERT_EQ(addresses, (std::vector<std::u16string>{u"10.36.1.1", u"10.36.2.1"}));
      EXPECT_TRUE(net.m_lstPrinters.GetCheck(0));
      EXPECT_TRUE(plat::gdi::SaveWindowPng(net.m_hWnd, Png(option == IDC_IFA_WIRED ? "run_wired" : "run_wireless")));
      ASSERT_TRUE(plat::uitest::TickListViewRow(net.m_lstPrinters.m_hWnd, 1));
      ASSERT_TRUE(plat::uitest::Click(GetDlgItem(net.m_hWnd, IDC_NPI_NEXT)));
      EXPECT_EQ(frame.WizardState, kStateInstalling);
      ASSERT_EQ(frame.m_NetInstallTargets.size(), 2u);
      std::vector<std::u16string> ports, queued;
      for (const NetInstallTarget& t : frame.m_NetInstallTargets) {
        ports.push_back(t.portName);
        queued.push_back(t.address);
        EXPECT_EQ(std::u16string(t.modelKey), frame.m_AddrSearchResults.front().modelKey);
      }
      std::sort(queued.begin(), queued.end());
      EXPECT_EQ(queued, addresses);
      EXPECT_EQ(ports, (std::vector<std::u16string>{u"VNET001", u"VNET002"}));
    });
  }
}

// A frame that makes every page but the install page, which it only records.
class RunFrame : public CDlg_MainManage {
 public:
  using CDlg_MainManage::CDlg_MainManage;
  void ShowPage(int state) override {
    shown.push_back(state);
    if (state != kStateInstalling) CDlg_MainManage::ShowPage(state);
  }
  std::vector<int> shown;
};

// The one-click page with the USB printer found and a network pass that found
// nothing, off Wi-Fi: its Wi-Fi button opens the Wi-Fi input dialog, `input`.
void OpenWifiInput(RunFrame& frame, HWND* input) {
  frame.m_pAgreement->ShowWindow(SW_HIDE);
  frame.WizardState = kStateOneClick;
  frame.ShowPage(kStateOneClick);
  CDlg_InstallOneKey& oneClick = *frame.m_pInstallOneKey;
  ASSERT_TRUE(plat::uitest::PumpUntil([&] { return !frame.m_bUsbSearchRunning; }, 60000));
  frame.StopNetworkSearch();
  oneClick.CollectNetThreads();
  frame.usbPrintWifi_Vec = {UsbFind(u"VX ZX5531B7 Series", u"USB001")};
  frame.m_WifiIPInfo.clear();
  oneClick.m_bNetPassDone = 1;
  oneClick.m_bOnWifi = 0;
  ASSERT_TRUE(plat::uitest::Click(GetDlgItem(oneClick.m_hWnd, IDC_OK_WIFI_BUTTON)));
  plat::uitest::PumpUntilIdle();
  ASSERT_TRUE(frame.m_pWifiInput && frame.m_pWifiInput->IsWindowVisible());
  *input = frame.m_pWifiInput->m_hWnd;
}

TEST_F(NetworkRouteRun, WifiButtonTypedNetworkThroughTheToolToTheFoundPrinter) {
  // The tool's automatic run: configured, the printer answered SNMP at 10.36.1.1.
  std::string record(88, '\0');
  record[4] = 1;
  record.replace(8, 9, "10.36.1.1");
  WriteBytes(OnDrive('d', ForWordSize("Wlan/x64/standin.ini")), Hex(record).replace(0, 4, "result "));
  const std::u16string ssid = u"Home & \"Net\" 100% \\ 网";
  // A WEP key of the system's code page (a WPA/WPA2 passphrase is ASCII):
  // it goes to the tool as UTF-8.
  plat::SetMachineSetting("AnsiCodePage", "1251");
  const std::u16string key = u"S3cr\"t&%\\\u043A\u043B\u044E\u0447";
  RunFrame frame(nullptr, u"English");
  plat::uitest::OnModalIdle([&](HWND dialog) {
    HWND input = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenWifiInput(frame, &input));
    ASSERT_TRUE(plat::uitest::ChooseComboItem(GetDlgItem(input, IDC_WIFI_SECURITY), kEntryWep));
    // Spaces are not typed: the name is given as a user pastes it.
    SetDlgItemTextW(input, IDC_WIFI_SSID, ssid.c_str());
    plat::uitest::TypeText(GetDlgItem(input, IDC_WIFI_KEY), key);
    plat::uitest::PumpUntilIdle();
    EXPECT_TRUE(plat::gdi::SaveWindowPng(input, Png("run_wifi_input")));
    ASSERT_TRUE(plat::uitest::Click(GetDlgItem(input, IDOK)));
    ASSERT_EQ(frame.WizardState, kStateWifiProgress);
    ASSERT_TRUE(frame.m_pWlanset && frame.m_pWlanset->IsWindowVisible());
    ASSERT_TRUE(plat::uitest::PumpUntil([&] { return frame.WizardState == kStateInstalling; }, 600000));
    ASSERT_EQ(frame.m_NetInstallTargets.size(), 1u);
    EXPECT_EQ(std::u16string(frame.m_NetInstallTargets[0].address), u"10.36.1.1");
    EXPECT_EQ(std::u16string(frame.m_NetInstallTargets[0].modelKey), u"VX ZX5531B7 Series");
    EXPECT_EQ(frame.m_WifiSetupMode, 2);
    frame.WizardState = kStateFinished;
    SendMessageW(dialog, WM_CLOSE, 0, 0);
  });
  frame.DoModal();
  std::ifstream in(OnDrive('d', ForWordSize("Wlan/x64/standin.log")), std::ios::binary);
  std::stringstream log;
  log << in.rdbuf();
  // The name reaches the tool whole on its command line, the key only on its input.
  const std::string keyText = plat::Utf8(key);
  EXPECT_NE(log.str().find("\"USB001\" \"Home & \\\"Net\\\" 100% \\ " + plat::Utf8(u"网") + "\" \"1\""), std::string::npos)
      << log.str();
  // The key whole, then its end marker.
  EXPECT_NE(log.str().find("input=" + keyText + kWifiKeyEndMarker + "\n"), std::string::npos) << log.str();
  EXPECT_EQ(log.str().find(keyText), log.str().find("input=") + 6) << "the key only on the input";
  EXPECT_EQ(frame.m_WifiSsid, ssid);
  for (const auto& e : plat::JournalEntries()) EXPECT_EQ(e.text.find(keyText), std::string::npos) << e.kind;
  plat::SetMachineSetting("AnsiCodePage", "1252");
}

// The tool could not read the PC's network key (result 6): its message, then
// the Wi-Fi input dialog again, emptied, with the printer still the target.
TEST_F(NetworkRouteRun, KeyTheToolCouldNotReadOpensTheEmptiedInputAgain) {
  std::string record(88, '\0');
  record[0] = 6;
  WriteBytes(OnDrive('d', ForWordSize("Wlan/x64/standin.ini")), Hex(record).replace(0, 4, "result "));
  RunFrame frame(nullptr, u"English");
  plat::uitest::OnModalIdle([&](HWND dialog) {
    HWND input = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenWifiInput(frame, &input));
    SetDlgItemTextW(input, IDC_WIFI_SSID, u"HomeNet");
    plat::uitest::TypeText(GetDlgItem(input, IDC_WIFI_KEY), u"pass1234");
    plat::uitest::PumpUntilIdle();
    plat::ScriptMessageBox(IDOK, u"English: the Wi-Fi key could not be read");
    ASSERT_TRUE(plat::uitest::Click(GetDlgItem(input, IDOK)));
    ASSERT_EQ(frame.WizardState, kStateWifiProgress);
    ASSERT_TRUE(frame.m_pWlanset && frame.m_pWlanset->IsWindowVisible());
    ASSERT_TRUE(plat::uitest::PumpUntil([&] { return !frame.m_pWlanset->IsWindowVisible(); }, 600000));
    plat::uitest::PumpUntilIdle();
    EXPECT_EQ(plat::PendingMessageBoxScript(), 0u);
    ASSERT_TRUE(frame.m_pWifiInput->IsWindowVisible());
    WCHAR text[64] = {};
    GetDlgItemTextW(input, IDC_WIFI_SSID, text, 64);
    EXPECT_EQ(std::u16string(text), u"");
    GetDlgItemTextW(input, IDC_WIFI_KEY, text, 64);
    EXPECT_EQ(std::u16string(text), u"");
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(input, IDOK)));
    ASSERT_EQ(frame.m_WifiTargets.size(), 1u);
    EXPECT_EQ(std::u16string(frame.m_WifiTargets[0].portName), u"USB001");
    EXPECT_EQ(frame.m_pWlanset->m_Result.result, 6);
    frame.WizardState = kStateFinished;
    SendMessageW(dialog, WM_CLOSE, 0, 0);
  });
  frame.DoModal();
}

}  // namespace
