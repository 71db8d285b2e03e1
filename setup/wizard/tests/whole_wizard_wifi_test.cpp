// The whole wizard's wireless route: a USB printer that can join a wireless
// network, the Wi-Fi button, the settings the Wi-Fi input page hands on, the
// real wireless tool configuring the printer over USB and confirming it over
// SLP on the IPv6 group (it answers no SNMP), the installer's own IPv6
// search for it, and the install page putting it on the package's standard
// TCP/IP port, to the finished page's wireless hint.
#include <plat/gditest.h>
#include <strsafe.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "devices_fixture.h"
#include "group_warmup.h"
#include "whole_wizard_fixture.h"
#include "net_search_fixture.h"
#include "wifi_input.h"
#include "wlanset_page.h"
#include "word_size.h"

namespace {

using namespace wizard_test;
using plat::testnet::LinkSpec;
using plat::testnet::Peer;

constexpr char kPrinterIpv6[] = "fd36::1";

class WifiWizardTest : public WholeWizardTest {
 protected:
  void SetUp() override {
    WholeWizardTest::SetUp();
    // The model's printers get the package's TCP/IP port names.
    PlacePackage({{">VX ZX5531B7 Series</NetPrinter>", ">1</NetPrinter>"}});
    // The real tool beside its list of supported printers.
    fs::copy_file(VX_WLANSET_PROGRAM, OnDrive('d', ForWordSize("Wlan/x64/wlanset.exe")), fs::copy_options::overwrite_existing);
    WriteBytes(OnDrive('d', ForWordSize("Wlan/x64/wifi.ini")), "<Title>VX\r\nUSBPRINT\\VXZX5531B7 ZX5531B7\r\n");
    std::string snmp = plat::MachineRoot() + "/snmp";
    mkdir(snmp.c_str(), 0700);
    setenv("SNMP_PERSISTENT_DIR", snmp.c_str(), 1);
    setenv("SNMPCONFPATH", snmp.c_str(), 1);
    ASSERT_TRUE(net_.AddNamespace("printer"));
    ASSERT_TRUE(net_.AddLink(LinkSpec{"pc", "eth0", {"10.9.0.2/24", "fd36::2/64"}, "printer", "eth0",
                                      {"10.9.0.1/24", "fd36::1/64"}, "", ""}));
  }
  // The printer's SLP agent on the IPv6 group: every request gets the
  // reply that names the printer, its model and its own address.
  Peer StartAgent() {
    const std::string reply = nstest::SlpReply(
        std::string("(x-ip-addr=") + kPrinterIpv6 + "),(printer-name=VXHOST),(MDL:ZX5531B7;)", 100);
    Peer agent = net_.Start("printer", {VX_SLP_RESPONDER, "::", "427", "hex:" + nstest::Hex(reply), "join",
                                        "ff02::116", "eth0"});
    std::string line;
    EXPECT_TRUE(agent.ReadLine(&line));
    EXPECT_EQ(line, "ready");
    return agent;
  }
};

TEST_F(WifiWizardTest, PrinterConfiguredOverUsbAndFoundOverSlpIsInstalledOnItsPort) {
  // The printer's USB side reports no IPv4 address: the tool's SNMP check
  // has nothing to ask and the SLP answer decides.
  plat::PrinterScript script;
  script.ipv4 = "";
  script.ipv6 = kPrinterIpv6;
  plat::SetPrinterScript(u"P1", script);
  devtest::PlugAll(PackagePrinterOnUsb001(u"P1"));
  EnterPc();
  plat::JournalClear();
  CDlg_MainManage frame(nullptr, u"English");
  Peer agent;
  RunFrame(frame, [&](HWND dialog) {
    Agree(frame);
    CDlg_InstallOneKey& page = *frame.m_pInstallOneKey;
    ASSERT_TRUE(plat::uitest::PumpUntil([&] { return !frame.usbPrintWifi_Vec.empty() && page.m_bNetPassDone; },
                                        600000));
    plat::uitest::PumpUntilIdle();
    EXPECT_EQ(page.m_bOnWifi, 0);
    ASSERT_TRUE(plat::uitest::Click(page.m_btnWifi.m_hWnd));
    // The PC is on no wireless network: the Wi-Fi input page asks for one.
    ASSERT_TRUE(frame.m_pWifiInput && frame.m_pWifiInput->IsWindowVisible());
    ASSERT_EQ(frame.m_WifiTargets.size(), 1u);
    EXPECT_EQ(std::u16string(frame.m_WifiTargets[0].portName), u"USB001");
    EXPECT_EQ(frame.WizardState, kStateOneClick);

    // The input page's OK once the user has typed the network (WPA/WPA2):
    // the search stops, the target's model and the typed settings are
    // handed on, and the Wi-Fi configuration page follows.
    frame.StopNetworkSearch();
    StringCchCopyNW(frame.m_ModelKey, std::size(frame.m_ModelKey), frame.m_WifiTargets[0].modelKey, 199);
    frame.m_WifiSecurity = 3;
    frame.m_WifiSsid = u"Home & Co";
    frame.m_WifiPassword = u"MARKERKEY36";
    frame.m_WifiSetupMode = 2;
    // The printer answers on the network once the search has ended.
    ASSERT_TRUE(NetSearchThreadEnded(page));
    agent = StartAgent();
    ASSERT_TRUE(wltest::WarmUpSlpGroup(agent));
    frame.m_pWifiInput->ShowWindow(SW_HIDE);
    frame.WizardState = kStateWifiProgress;
    frame.ShowPage(kStateWifiProgress);
    ASSERT_TRUE(frame.m_pWlanset);
    EXPECT_TRUE(plat::gdi::SaveWindowPng(dialog, Png("whole_wifi_progress")));

    WaitForFinishedPage(frame);
    const WifiAutoResult& r = frame.m_pWlanset->m_Result;
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.reachability, 2);
    EXPECT_STREQ(r.ipv4, "");
    EXPECT_STREQ(r.ipv6, kPrinterIpv6);
    EXPECT_EQ(frame.m_bWifiToolUsed, 1);
    auto traces = plat::JournalEntries("debug");
    EXPECT_LT(TraceAt(traces, "===== AutoWlanset_OK ===== "), traces.size());
    ASSERT_EQ(frame.m_NetInstallTargets.size(), 1u);
    const NetInstallTarget& target = frame.m_NetInstallTargets[0];
    // The reply came from the printer's link-local address, not from the
    // address it reports: the target is that address, not the reported name.
    EXPECT_EQ(std::u16string(target.address), u"fd36::1");
    EXPECT_EQ(std::u16string(target.printerName), u"VX ZX5531B7 Series 0001");
    EXPECT_EQ(std::u16string(target.portName), u"VNET001");

    auto printers = devtest::Queues();
    ASSERT_EQ(printers.size(), 1u);
    EXPECT_EQ(printers[0][0], std::u16string(target.printerName));
    EXPECT_EQ(printers[0][2], std::u16string(target.portName));
    plat::PortState port = plat::PortOf(printers[0][2]);
    EXPECT_EQ(port.monitor, u"Standard TCP/IP Port");
    EXPECT_EQ(port.host, u"fd36::1");
    EXPECT_EQ(port.portNumber, 9100u);
    HWND done = frame.m_pInstallComplete->m_hWnd;
    EXPECT_EQ(TextOf(GetDlgItem(done, IDC_DONE_CONGRATULATION)),
              u"Congratulations, " + std::u16string(target.printerName) + u" is installed.");
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(done, IDC_DONE_CABLE_HINT)));
    EXPECT_EQ(TextOf(GetDlgItem(done, IDC_DONE_CABLE_HINT)), u"English: remove the USB cable");
    EXPECT_TRUE(plat::gdi::SaveWindowPng(dialog, Png("whole_wifi_finished")));
    ASSERT_TRUE(plat::uitest::Click(GetDlgItem(done, IDC_DONE_FINISH)));
  });
  EXPECT_EQ(PackageVersion(u"VX ZX5531B7 Series"), u"1.0.2.5");
  EXPECT_TRUE(Boxes().empty());
  // The key went to the printer and nowhere else.
  std::vector<uint8_t> payload = plat::ReadPrinterState(u"P1").wifiPayload;
  ASSERT_EQ(payload.size(), 208u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&payload[34])), "MARKERKEY36");
  for (const auto& e : plat::JournalEntries()) EXPECT_EQ(e.text.find("MARKERKEY36"), std::string::npos) << e.text;
}

}  // namespace
