// The one-click page's list rules around the network search: aging after a
// pass, the USB printers already on the network, the Wi-Fi capable USB
// printers and the PC's own network state, and the frame's query of the
// PC's wireless network.
#include <gtest/gtest.h>
#include <plat/failcall.h>
#include <plat/machine.h>
#include <plat/process.h>
#include <plat/wlan.h>
#include <child_run.h>
#include <testnet.h>

#include <string>
#include <vector>

#include "install_one_key.h"

namespace {

const char* kGuidA = "{1B2C3D4E-0001-4000-8000-0000000000A1}";
const char* kGuidB = "{1B2C3D4E-0002-4000-8000-0000000000B2}";

std::vector<std::string> DebugLines() {
  std::vector<std::string> out;
  for (const auto& e : plat::JournalEntries("debug")) out.push_back(e.text);
  return out;
}

bool Traced(const std::string& part) {
  for (const std::string& l : DebugLines())
    if (l.find(part) != std::string::npos) return true;
  return false;
}

NetPrintInfo Net(const char16_t* address, const char16_t* host, int seen) {
  NetPrintInfo n;
  wcscpy_s(n.address, 256, address);
  wcscpy_s(n.hostName, 256, host);
  n.seen = seen;
  return n;
}

PrinterRecord Usb(const char16_t* key, const char16_t* host, const char16_t* v4, const char16_t* v6) {
  PrinterRecord r;
  wcscpy_s(r.modelKey, 260, key);
  wcscpy_s(r.hostName, 256, host);
  wcscpy_s(r.ipv4, 256, v4);
  wcscpy_s(r.ipv6, 256, v6);
  return r;
}

ModelEntry Model(const char16_t* type, const char16_t* text) {
  ModelEntry m;
  wcscpy_s(m.attr, 256, type);
  wcscpy_s(m.text, 256, text);
  return m;
}

void ConnectWifi(const char* guid, const std::u16string& profile, const std::string& ssid, DWORD state = 1) {
  plat::WlanConnectionState c;
  c.state = state;  // wlan_interface_state_connected
  c.profileName = profile;
  c.ssid = ssid;
  plat::SetWlanConnection(guid, c);
}

void Adapters(std::initializer_list<const char*> guids) {
  std::vector<plat::WlanAdapter> list;
  for (const char* g : guids) {
    plat::WlanAdapter a;
    a.guid = g;
    a.description = u"Wireless";
    list.push_back(a);
  }
  plat::SetWlanAdapters(list);
}

class NetLists : public ::testing::Test {
 protected:
  void TearDown() override {
    plat::ClearCallFailures();
    plat::SetMissingModules("");
  }
  CDlg_MainManage frame_;
  CDlg_InstallOneKey page_{&frame_};
};

TEST_F(NetLists, AgingKeepsWhatAnsweredAndUnmarksIt) {
  frame_.m_NetIPInfo = {Net(u"10.0.0.1", u"A", 1), Net(u"10.0.0.2", u"B", 0), Net(u"10.0.0.3", u"C", 1)};
  frame_.m_WifiIPInfo = {Net(u"10.0.0.4", u"D", 0)};
  plat::JournalClear();
  page_.CleanNetPrinterInfo();
  ASSERT_EQ(frame_.m_NetIPInfo.size(), 2u);
  EXPECT_EQ(std::u16string(frame_.m_NetIPInfo[0].hostName), u"A");
  EXPECT_EQ(std::u16string(frame_.m_NetIPInfo[1].hostName), u"C");
  EXPECT_EQ(frame_.m_NetIPInfo[0].seen, 0);
  EXPECT_TRUE(frame_.m_WifiIPInfo.empty());
  EXPECT_EQ(DebugLines(), (std::vector<std::string>{"[]CDlg_InstallOneKey::CleanNetPrinterInfo: Waiting Mutex\r\n",
                                                    "[]CDlg_InstallOneKey::CleanNetPrinterInfo: Get Mutex\r\n",
                                                    "[]CDlg_InstallOneKey::CleanNetPrinterInfo: Release Mutex\r\n"}));
  // A second pass without answers empties the list.
  page_.CleanNetPrinterInfo();
  EXPECT_TRUE(frame_.m_NetIPInfo.empty());
}

TEST_F(NetLists, ClearRepeatPrinterUsbByHostNameAndAddresses) {
  const struct {
    PrinterRecord usb;
    const char* trace;  // nullptr: kept
  } cases[] = {
      {Usb(u"M", u"VXP1", u"", u""), "the usb printer(hostName) and the net printer is same one."},
      {Usb(u"M", u"", u"10.9.0.7", u""), "the usb printer(ipv4) and the net printer is same one."},
      {Usb(u"M", u"", u"", u"fd00::7"), "the usb printer(ipv6) and the net printer is same one."},
      // A busy USB printer tells nothing: empty texts do not match the unnamed entry.
      {Usb(u"M", u"", u"", u""), nullptr},
      {Usb(u"M", u"VXP9", u"10.9.0.9", u""), nullptr},
  };
  for (const auto& c : cases) {
    frame_.usbPrintWifi_Vec = {c.usb, c.usb};
    frame_.m_WifiIPInfo = {Net(u"10.9.0.7", u"", 1), Net(u"fd00::7", u"", 1), Net(u"10.9.0.50", u"VXP1", 1)};
    plat::JournalClear();
    page_.ClearRepeatPrinterUsb();
    EXPECT_EQ(frame_.usbPrintWifi_Vec.size(), c.trace ? 0u : 2u) << (c.trace ? c.trace : "kept");
    if (c.trace) {
      EXPECT_TRUE(Traced(c.trace));
    }
  }
  EXPECT_EQ(frame_.m_WifiIPInfo.size(), 3u) << "the network list is not touched";
}

TEST_F(NetLists, GetPcWifiProfileName) {
  Adapters({kGuidA, kGuidB});
  // Not connected: nothing. The second interface's profile name.
  ConnectWifi(kGuidA, u"Ignored", "Ignored", 4);
  ConnectWifi(kGuidB, u"Office", "OfficeNet");
  EXPECT_EQ(frame_.GetPcWifiProfileName(), u"Office");
  // The first connected interface with an empty profile name gives its SSID.
  ConnectWifi(kGuidA, u"", "Cafe\xe9", 1);
  plat::SetMachineSetting("AnsiCodePage", "1252");
  EXPECT_EQ(frame_.GetPcWifiProfileName(), u"Cafe\u00e9");
  // A failing query goes on with the next interface.
  plat::FailCallOnce("WlanQueryInterface", 5023);
  plat::JournalClear();
  EXPECT_EQ(frame_.GetPcWifiProfileName(), u"Office");
  EXPECT_TRUE(Traced("WlanQueryInterface failed with error: 5023\n"));
  EXPECT_EQ(plat::WlanOutstandingAllocations(), 0u);
  EXPECT_EQ(plat::WlanOpenClientHandles(), 0u);

  // No interface: the page's state is unknown again.
  frame_.m_pInstallOneKey = &page_;
  page_.m_bNetStateKnown = 1;
  plat::SetWlanAdapters({});
  EXPECT_EQ(frame_.GetPcWifiProfileName(), u"");
  EXPECT_EQ(page_.m_bNetStateKnown, 0);
  EXPECT_TRUE(Traced("PC does not have wlan interface."));
  frame_.m_pInstallOneKey = nullptr;
}

// The UI thread's query clears the page's state only under "PrinterList",
// which the search threads hold while they read and write it.
TEST_F(NetLists, GetPcWifiProfileNameClearsTheStateUnderThePrinterListLock) {
  frame_.m_pInstallOneKey = &page_;
  page_.m_bNetStateKnown = 1;
  plat::SetWlanAdapters({});
  ASSERT_EQ(WaitForSingleObject(page_.m_hPrinterListMutex, 0), WAIT_OBJECT_0) << "held as a search thread holds it";
  plat::JournalClear();
  HANDLE query = CreateThread(
      nullptr, 0, [](LPVOID frame) -> DWORD {
        return static_cast<DWORD>(static_cast<CDlg_MainManage*>(frame)->GetPcWifiProfileName().size());
      },
      &frame_, 0, nullptr);
  ASSERT_TRUE(query);
  const std::string waiting = "[]CDlg_MainManage::GetPcWifiProfileName: Waiting Mutex\r\n";
  while (!Traced(waiting)) ASSERT_EQ(WaitForSingleObject(query, 10), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_EQ(page_.m_bNetStateKnown, 1) << "not written while the lock is held elsewhere";
  ReleaseMutex(page_.m_hPrinterListMutex);
  EXPECT_EQ(WaitForSingleObject(query, INFINITE), WAIT_OBJECT_0);
  CloseHandle(query);
  EXPECT_EQ(page_.m_bNetStateKnown, 0);
  EXPECT_TRUE(Traced("[]CDlg_MainManage::GetPcWifiProfileName: Release Mutex"));
  frame_.m_pInstallOneKey = nullptr;
}

TEST_F(NetLists, GetPcWifiProfileNameWithoutTheLibrary) {
  // The library is bound once per process and stays, so an earlier test of
  // this process may have bound it: the checks run in a fresh start of this
  // program (a re-started child, not a fork, which would keep the binding).
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Adapters({kGuidA});
  ConnectWifi(kGuidA, u"Office", "OfficeNet");
  EXPECT_EXIT(plat::test::RunReportingFailures([&] {
                const struct {
                  const char* missing;
                  const char* trace;
                } cases[] = {
                    {"wlanapi.dll", "LoadLibrary(wlanapi.dll) = NULL"},
                    {"wlanapi.dll!WlanGetProfile", "GetProcAddress(g_hWlanDll, WlanOpenHandle) = NULL"},
                };
                for (const auto& c : cases) {
                  plat::SetMissingModules(c.missing);
                  plat::JournalClear();
                  EXPECT_EQ(frame_.GetPcWifiProfileName(), u"") << c.missing;
                  EXPECT_TRUE(Traced(c.trace)) << c.missing;
                }
                // Once the library is there, the next call binds it.
                plat::SetMissingModules("");
                EXPECT_EQ(frame_.GetPcWifiProfileName(), u"Office");
              }),
              ::testing::ExitedWithCode(0), "");
  GTEST_FLAG_SET(death_test_style, style);
}

// The PC's state on a machine of its own network namespace: no link but
// loopback, so the PC is offline unless its wireless adapter is connected.
class NetState : public NetLists {
 protected:
  void SetUp() override {
    ASSERT_TRUE(net_.ok());
    ASSERT_TRUE(net_.AddNamespace("pc"));
    ASSERT_TRUE(net_.Enter("pc"));
    frame_.m_PackageModels = {Model(u"3", u"VX ZX5531C4 Series"), Model(u"1", u"VX ZX5531B7 Series")};
    frame_.m_UsbPrinters = {Usb(u"VX ZX5531B7 Series", u"", u"", u""), Usb(u"VX ZX5531C4 Series", u"", u"", u"")};
  }
  void TearDown() override {
    net_.Leave();
    NetLists::TearDown();
  }
  plat::testnet::Network net_;
};

TEST_F(NetState, WifiCapableUsbPrintersNeedANetworkThatIsNotAHotspot) {
  const struct {
    const char16_t* ssid;  // nullptr: not on Wi-Fi
    size_t listed;
    BYTE hotspot;
  } cases[] = {
      {nullptr, 0, 0},  // offline: not listed, but there is a Wi-Fi capable printer
      {u"Office", 1, 0},
      {u"DIRECT-5531-VX", 0, 1},
      {u"Veltrix-AP-01", 0, 1},
      {u"direct-lower", 1, 0},  // the hotspot names compare with letter case
  };
  Adapters({kGuidA});
  for (const auto& c : cases) {
    if (c.ssid)
      ConnectWifi(kGuidA, c.ssid, "x");
    else
      ConnectWifi(kGuidA, u"", "", 4);
    frame_.m_WifiSsid = u"ChosenByUser";
    page_.CheckUsbPrinterConfigWifi();
    EXPECT_EQ(frame_.usbPrintWifi_Vec.size(), c.listed) << plat::Utf8(c.ssid ? c.ssid : u"offline");
    EXPECT_EQ(page_.m_bOnPrinterHotspot, c.hotspot);
    EXPECT_EQ(page_.m_bWifiUsbPrinter, c.hotspot ? 0 : 1);
    EXPECT_EQ(page_.m_bNetworkAlive, 0);
    EXPECT_EQ(page_.m_bOnWifi, c.ssid ? 1 : 0);
    EXPECT_EQ(frame_.m_bPcOnWifi, c.ssid ? 1 : 0);
    EXPECT_EQ(frame_.m_PcWifiSsid, c.ssid ? c.ssid : u"");
    EXPECT_EQ(frame_.m_WifiSsid, u"ChosenByUser") << "the printer's network stays the user's choice";
    if (c.listed) {
      EXPECT_EQ(std::u16string(frame_.usbPrintWifi_Vec[0].modelKey), u"VX ZX5531C4 Series");
    }
  }
}

TEST_F(NetState, CheckPcNetStateTraces) {
  Adapters({kGuidA});
  ConnectWifi(kGuidA, u"DIRECT-77", "x");
  plat::JournalClear();
  EXPECT_FALSE(page_.CheckPcNetState());
  std::vector<std::string> lines;
  for (const std::string& l : DebugLines())
    if (l.find("Profile name used") == std::string::npos) lines.push_back(l);
  EXPECT_EQ(lines, (std::vector<std::string>{"[]CDlg_InstallOneKey::CheckPcNetState: Waiting Mutex\r\n",
                                              "[]CDlg_InstallOneKey::CheckPcNetState: Get Mutex\r\n",
                                              "PC does not connect to Net.\r\n", "PC connect to wifi.\r\n",
                                              "PC connect to Printer's wifi.\r\n",
                                              "[]CDlg_InstallOneKey::CheckPcNetState: Release Mutex\r\n"}));
  EXPECT_EQ(page_.m_bNetStateKnown, 1);
}

}  // namespace
