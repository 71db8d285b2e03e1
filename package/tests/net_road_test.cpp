// The installation road over the network, on the disc alone: the printer
// answers SNMP (Debian's snmpd with the printer's identity) and SLP (the
// tests' scripted agent) from a network namespace on the PC's link; the
// installer finds it, makes its TCP/IP port and printer, the printer is used
// and printed on through what was installed, and the uninstaller removes
// them again.
#include <gtest/gtest.h>
#include <testnet.h>

#include <fstream>
#include <string>
#include <vector>

#include "net_probe_bytes.h"
#include "net_search_fixture.h"
#include "printer_use.h"
#include "real_time.h"
#include "road_fixture.h"

namespace {

using namespace road;
using plat::testnet::LinkSpec;
using plat::testnet::Peer;

class NetworkRoad : public RoadTest {
 protected:
  void SetUp() override {
    RoadTest::SetUp();
    if (IsSkipped()) return;
    ASSERT_TRUE(net_.ok());
    ASSERT_TRUE(net_.AddNamespace("pc"));
    ASSERT_TRUE(net_.AddNamespace("printer"));
    ASSERT_TRUE(net_.AddLink(LinkSpec{"pc", "eth0", {"10.9.0.2/24"}, "printer", "eth0", {"10.9.0.1/24"},
                                      "02:00:00:00:00:02", "02:a0:c6:11:22:33"}));
  }
  void TearDown() override {
    RoadTest::TearDown();
    if (entered_) net_.Leave();
  }
  // The printer's SNMP agent: snmpd with the maker's object identifier and
  // the model in its name, in the printer's namespace.
  Peer StartSnmpAgent() {
    const fs::path dir = fs::path(plat::MachineRoot()) / "snmpd";
    fs::create_directories(dir);
    const fs::path conf = dir / "snmpd.conf";
    std::ofstream(conf) << "agentaddress udp:161\n"
                        << "rocommunity rdcomm\n"
                        << "sysobjectid .1.3.6.1.4.1.45869.1.1\n"
                        << "sysname office-VX ZX5531B7\n"
                        << "sysdescr VX ZX5531B7 network printer\n";
    Peer snmpd = net_.Start("printer", {"env", "SNMP_PERSISTENT_DIR=" + dir.string(), "SNMPCONFPATH=" + dir.string(),
                                        "/usr/sbin/snmpd", "-f", "-Lo", "-C", "-c", conf.string()});
    std::string line;
    bool started = false;
    while (!started && snmpd.ReadLine(&line, 10000)) started = line.find("NET-SNMP version") != std::string::npos;
    EXPECT_TRUE(started) << "snmpd did not start";
    return snmpd;
  }
  // The printer's SLP agent, answering the attribute request of its raw-TCP service.
  Peer StartSlpAgent() {
    const std::string reply =
        nstest::SlpReply("(printer-name=VXP-0042),(x-ip-addr=10.9.0.1),(x=1),(MDL:ZX5531B7)", 100);
    Peer agent = net_.Start("printer", {VX_NET_RESPONDER, "427",
                                        nstest::Hex("service:printer:raw-tcp") + "=" + nstest::Hex(reply)});
    std::string line;
    EXPECT_TRUE(agent.ReadLine(&line) && line == "ready");
    return agent;
  }
  void EnterPc() {
    ASSERT_TRUE(net_.Enter("pc"));
    entered_ = true;
    // The merge pings each find.
    plat::testnet::HoldClockForEchoReplies();
  }

  plat::testnet::Network net_;
  bool entered_ = false;
};

TEST_F(NetworkRoad, TheDiscInstallsTheNetworkPrinterItFindsWhoseDriverPrintsAndTheUninstallerRemovesIt) {
  Peer snmpd = StartSnmpAgent();
  Peer slp = StartSlpAgent();
  if (HasFatalFailure()) return;
  EnterPc();
  if (HasFatalFailure()) return;
  plat::test::WaitsInRealTime("the network search goes on while the printer is installed, and its receives from the "
                              "printer's SNMP agent hold the machine clock for a second of real quiet, longer than "
                              "the installer's pauses of 200 ms");
  plat::SetVirtualClock(true);
  plat::SetExitProcessHook(plat::ThrowProcessExit);
  const plat::testing::MachineSnapshot before = plat::testing::TakeSnapshot(skip_);

  std::u16string image, commandLine;
  SplashStartsTheInstaller(&image, &commandLine);
  if (HasFatalFailure()) return;
  const std::string pngs = plat::MachineRoot() + "/";
  std::u16string printerName;
  int exitCode = -1;
  try {
    exitCode = RunInstaller(image, commandLine, [&](HWND dialog) {
      auto* frame = dynamic_cast<CDlg_MainManage*>(CWnd::FromHandlePermanent(dialog));
      ASSERT_NE(frame, nullptr);
      AgreeToLicence(frame, pngs + "road_net_licence.png");
      if (::testing::Test::HasFatalFailure()) return;
      CDlg_InstallOneKey& page = *frame->m_pInstallOneKey;
      ASSERT_TRUE(plat::uitest::PumpUntil([&] { return !frame->m_NetIPInfo.empty() && page.m_bNetPassDone; }, 600000));
      plat::uitest::PumpUntilIdle();
      EXPECT_EQ(std::u16string(frame->m_NetIPInfo[0].address), u"10.9.0.1");
      EXPECT_TRUE(plat::gdi::SaveWindowPng(dialog, pngs + "road_net_found.png"));
      ASSERT_TRUE(plat::uitest::Click(page.m_btnNet.m_hWnd));
      ASSERT_EQ(frame->m_NetInstallTargets.size(), 1u);
      printerName = frame->m_NetInstallTargets[0].printerName;
      FinishInstall(frame, pngs + "road_net_finished.png");
    });
  } catch (const plat::ProcessExit& e) {
    FAIL() << "the installer ended with " << e.code;
  }
  EXPECT_EQ(exitCode, 0);
  if (HasFatalFailure()) return;
  // The standard TCP/IP port the one-click route named for it.
  ExpectInstalledPrinter(printerName, u"VNET001");
  if (HasFatalFailure()) return;

  // The network printer used as the USB one is, in English only (the USB
  // road shows the other languages): its preferences through the spooler,
  // the road's choices, and three pages printed with them into its queue.
  std::vector<BYTE> chosen;
  ChoosePreferences(printerName, {{u"English", u"enus", "en", true}}, pngs + "road_net_", &chosen);
  if (HasFatalFailure()) return;
  ExpectChosenDevmode(chosen);
  PrintThreePages(printerName, chosen, pngs + "road_net_", false);
  if (HasFatalFailure()) return;

  RunUninstaller(pngs + "road_net_uninstall.png");
  // The network route leaves the printer's TCP/IP port, the package's print
  // processor and the user's emptied default-printer key, which no removal
  // step takes.
  ExpectOnlyLeftovers(before,
                      {std::regex(R"(\+ port VNET001 monitor=Standard TCP/IP Port host=10\.9\.0\.1 .*)"),
                       std::regex(R"(\+ file C:\\Windows\\System32\\spool\\prtprocs(\\x64(\\ZX5531B7pp\.dll .*)?)? .*)"),
                       std::regex(R"(\+ reg HKLM(32)?\\SYSTEM\\ControlSet001\\Control\\Print\\Environments\\Windows x64\\Print Processors\\ZX5531B7pp( .*)?)")});
  snmpd.Stop();
  slp.Stop();
}

}  // namespace
