// Printer and port names, the port records and the TCP/IP port operations
// against the machine's standard TCP/IP monitor and a package monitor.
#include <gtest/gtest.h>
#include <plat/failcall.h>
#include <plat/machine.h>
#include <plat/spooler.h>
#include <winspool.h>
#include <winspool_ports.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "steps.h"
#include "package_fixture.h"
#include "printer_names.h"
#include "tcp_ports.h"

namespace {

constexpr char16_t kMonitor[] = u"VX TCP Port Monitor";
constexpr char16_t kMonitorDll[] = u"ZX5531B7tcp.dll";

std::vector<uint8_t> Bytes(const void* p, size_t n) {
  const auto* b = static_cast<const uint8_t*>(p);
  return std::vector<uint8_t>(b, b + n);
}

// UTF-16LE of `text` zero-filled to `units`.
std::vector<uint8_t> Utf16Field(const std::string& text, size_t units) {
  std::vector<uint8_t> out(units * 2, 0);
  for (size_t i = 0; i < text.size(); ++i) out[2 * i] = static_cast<uint8_t>(text[i]);
  return out;
}

void PutDword(std::vector<uint8_t>& v, uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}

class PortsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::SetVirtualClock(true);
    // The package monitor's DLL in the system folder, as staging places it.
    auto dll = setup_test::OnDriveC("Windows/System32/ZX5531B7tcp.dll");
    std::filesystem::create_directories(dll.parent_path());
    std::ofstream(dll) << "monitor";
  }
  void TearDown() override {
    plat::ClearCallFailures();
    plat::SetVirtualClock(false);
  }
  std::vector<std::u16string> Commands() {
    std::vector<std::u16string> out;
    for (const plat::MonitorCall& c : plat::MonitorCalls(kMonitor)) out.push_back(c.command);
    return out;
  }
};

TEST_F(PortsTest, RecordsHaveTheirLayoutAndBytes) {
  TcpPortConfigEx ex;
  ASSERT_TRUE(FillConfigEx(ex, u"IPP_fe80::1_1", u"fe80::1", true));
  std::vector<uint8_t> golden = Utf16Field("IPP_fe80::1_1", 64);
  PutDword(golden, 1);
  PutDword(golden, 424);
  auto address = Utf16Field("fe80::1", 128);
  golden.insert(golden.end(), address.begin(), address.end());
  PutDword(golden, 1);
  golden.resize(424, 0);
  EXPECT_EQ(Bytes(&ex, sizeof ex), golden);

  PORT_DATA_1 port;
  ASSERT_TRUE(FillPortData(port, u"VNET001", u"192.168.1.20", true));
  auto raw = Bytes(&port, sizeof port);
  EXPECT_EQ(raw.size(), 964u);
  EXPECT_EQ(std::vector<uint8_t>(raw.begin(), raw.begin() + 128), Utf16Field("VNET001", 64));
  const uint32_t head[] = {1, 1, 964, 0};
  EXPECT_EQ(memcmp(raw.data() + 128, head, sizeof head), 0);
  EXPECT_EQ(std::vector<uint8_t>(raw.begin() + 144, raw.begin() + 144 + 98), Utf16Field("192.168.1.20", 49));
  EXPECT_EQ(std::vector<uint8_t>(raw.begin() + 242, raw.begin() + 242 + 66), Utf16Field("rdcomm", 33));
  EXPECT_EQ(std::vector<uint8_t>(raw.begin() + 378, raw.begin() + 378 + 32), Utf16Field("192.168.1.20", 16));
  const uint32_t tail[] = {9100, 1, 1};
  EXPECT_EQ(memcmp(raw.data() + 952, tail, sizeof tail), 0);

  // A field that does not fit refuses the record instead of cutting it; a
  // host name too long for the IP-address field leaves that field empty.
  EXPECT_FALSE(FillPortData(port, std::u16string(64, u'P').c_str(), u"10.0.0.1", false));
  EXPECT_FALSE(FillPortData(port, u"P", std::u16string(49, u'a').c_str(), false));
  ASSERT_TRUE(FillPortData(port, u"P", u"printer.example.com", false));
  EXPECT_EQ(port.sztIPAddress[0], 0);
  EXPECT_EQ(port.sztSNMPCommunity[0], 0);
  EXPECT_EQ(port.dwSNMPEnabled, 0u);

  DELETE_PORT_DATA_1 remove;
  ASSERT_TRUE(FillDeletePortData(remove, u"IPP_1"));
  EXPECT_EQ(sizeof remove, 236u);
  EXPECT_EQ(remove.dwVersion, 1u);
  EXPECT_EQ(remove.psztName[0], 0);
}

TEST_F(PortsTest, NextPrinterNameCountsPastTheHighestNumber) {
  const std::u16string base = u"VX ZX5531B7 Series";
  struct Case {
    std::vector<std::u16string> printers;  // added to those before
    int start;
    std::u16string expected;
  } cases[] = {
      {{u"Office"}, 0, base + u" 0001"},
      {{base}, 0, base + u" 0001"},             // not longer than the base
      {{base + u" Copy"}, 0, base + u" 0001"},  // a tail that is no number counts as 0
      {{base + u" 0001", base + u" 0004"}, 0, base + u" 0005"},
      {{}, 1, base + u" 0006"},
      {{u"vx zx5531b7 series 0042"}, 0, base + u" 0005"},  // letter case counts
      {{base + u" 12345"}, 0, base + u" 2346"},
  };
  for (const Case& c : cases) {
    for (const auto& p : c.printers) {
      ASSERT_TRUE(plat::CreateTestPrinter(p, u"Other Driver", u"LPT1:"));
    }
    EXPECT_EQ(NextPrinterName(base.c_str(), c.start), c.expected) << plat::Utf8(c.expected);
  }
}

TEST_F(PortsTest, FindTcpPortNumbersStandardTcpPortsOnly) {
  WCHAR name[16];
  struct Case {
    std::u16string port, monitor;
    const char16_t* expected;
  } cases[] = {
      {u"", u"", u"VNET001"},
      {u"VNET009", u"Local Port", u"VNET001"},  // not a TCP/IP port
      {u"VNETabc", u"Standard TCP/IP Port", u"VNET002"},
      {u"VNET001", u"Standard TCP/IP Port", u"VNET002"},
      {u"VNET004", u"Standard TCP/IP Port", u"VNET005"},
  };
  for (const Case& c : cases) {
    if (!c.port.empty()) {
      ASSERT_TRUE(plat::AddTestPort(c.port, c.monitor));
    }
    ASSERT_TRUE(FindTcpPort(name, std::size(name), u"VNET"));
    EXPECT_EQ(std::u16string(name), c.expected);
  }
  // Any number of TCP/IP ports is read; a name that does not fit is refused.
  for (int i = 0; i < 260; ++i) {
    ASSERT_TRUE(plat::AddTestPort(u"IP_10.0." + plat::Utf16(std::to_string(i)) + u".1"));
  }
  ASSERT_TRUE(FindTcpPort(name, std::size(name), u"VNET"));
  EXPECT_EQ(std::u16string(name), u"VNET005");
  EXPECT_FALSE(FindTcpPort(name, 7, u"VNET"));
  EXPECT_EQ(name[0], 0);
}

TEST_F(PortsTest, AddTcpPortTakesTheFirstFreeNameAndConfiguresIt) {
  plat::PackageMonitorModel model;
  model.takenNames = {u"IPP_192.168.1.20_1"};
  plat::SetPackageMonitorModel(kMonitor, model);
  WCHAR port[kPortNameWidth];
  ASSERT_TRUE(AddTcpPort(u"192.168.1.20", kMonitor, kMonitorDll, port));
  EXPECT_EQ(std::u16string(port), u"IPP_192.168.1.20_2");
  EXPECT_EQ(Commands(), (std::vector<std::u16string>{u"AddPort", u"AddPort", u"ConfigurePort", u"SetConfigExData"}));
  plat::PortState state = plat::PortOf(port);
  ASSERT_EQ(state.configEx.size(), 424u);
  TcpPortConfigEx ex;
  memcpy(&ex, state.configEx.data(), sizeof ex);
  EXPECT_EQ(std::u16string(ex.portName), u"IPP_192.168.1.20_2");
  EXPECT_EQ(ex.ipv6, 0u);
  ASSERT_EQ(state.configurePort.size(), 964u);
  PORT_DATA_1 pd;
  memcpy(&pd, state.configurePort.data(), sizeof pd);
  EXPECT_EQ(std::u16string(pd.sztPortName), u"IPP_192.168.1.20_2");
  EXPECT_EQ(pd.dwSNMPEnabled, 1u);

  // The monitor is installed already (3006) and an IPv6 address still gets SNMP.
  ASSERT_TRUE(AddTcpPort(u"fe80::1", kMonitor, kMonitorDll, port));
  EXPECT_EQ(std::u16string(port), u"IPP_fe80::1_1");
  memcpy(&ex, plat::PortOf(port).configEx.data(), sizeof ex);
  EXPECT_EQ(ex.ipv6, 1u);
  memcpy(&pd, plat::PortOf(port).configurePort.data(), sizeof pd);
  EXPECT_EQ(pd.dwSNMPEnabled, 1u);
}

// A printer's address from the network names one port: a text that is no
// address or host name makes none (a comma would list ports, "FILE:" among
// them, and a backslash would name another registry key).
TEST_F(PortsTest, AnAddressThatIsNoAddressOrHostNameMakesNoPort) {
  const char16_t* texts[] = {u"h,COM1:,x", u"h\\Ports\\y", u"10.0.0.1,FILE:"};
  for (const char16_t* text : texts) {
    SCOPED_TRACE(plat::Utf8(text));
    WCHAR port[kPortNameWidth] = u"unchanged";
    EXPECT_FALSE(AddTcpPort(text, kMonitor, kMonitorDll, port));
    EXPECT_EQ(port[0], 0);
    EXPECT_FALSE(RecreateTcpPort(text, port));
    NetInstallTarget target;
    wcscpy_s(target.printerName, 256, u"VX ZX5531B7 Series 0001");
    wcscpy_s(target.address, 256, text);
    wcscpy_s(target.portName, 256, u"VNET001");
    EXPECT_FALSE(MakeNetworkTargetPort(target, u"1", port));
    EXPECT_FALSE(MakeNetworkTargetPort(target, u"0", port));
  }
  EXPECT_TRUE(Commands().empty()) << "the monitor was never asked";
  DWORD needed = 0, count = 0;
  EnumPortsW(nullptr, 1, nullptr, 0, &needed, &count);
  std::vector<BYTE> ports(needed);
  ASSERT_TRUE(EnumPortsW(nullptr, 1, ports.data(), needed, &needed, &count));
  for (DWORD i = 0; i < count; ++i) {
    const std::u16string name = reinterpret_cast<PORT_INFO_1W*>(ports.data())[i].pName;
    EXPECT_EQ(name.find(u"IPP_"), std::u16string::npos) << plat::Utf8(name);
    EXPECT_EQ(name.find(u"VNET"), std::u16string::npos) << plat::Utf8(name);
  }
}

TEST_F(PortsTest, ConfigureTcpPortFailsWhenNoPortIsMadeAndConfigured) {
  struct Case {
    const char* what;
    plat::PackageMonitorModel model;
    bool failXcv;
    std::vector<std::u16string> commands;
  } cases[] = {
      {"refused", {{}, {{u"AddPort", ERROR_ACCESS_DENIED}}}, false, {u"AddPort"}},
      {"configuration refused", {{}, {{u"ConfigurePort", ERROR_INVALID_DATA}}}, false, {u"AddPort", u"ConfigurePort"}},
      {"monitor not reached", {}, true, {}},
  };
  WCHAR port[kPortNameWidth];
  int n = 1;
  for (Case& c : cases) {
    std::u16string address = u"10.0.0." + plat::Utf16(std::to_string(n++));
    plat::SetPackageMonitorModel(kMonitor, c.model);
    if (c.failXcv) plat::FailCallOnce("XcvDataW", ERROR_INVALID_HANDLE);
    size_t before = plat::MonitorCalls(kMonitor).size();
    EXPECT_FALSE(AddTcpPort(address.c_str(), kMonitor, kMonitorDll, port)) << c.what;
    EXPECT_EQ(port[0], 0) << c.what;
    auto all = Commands();
    EXPECT_EQ(std::vector<std::u16string>(all.begin() + before, all.end()), c.commands) << c.what;
  }
  // Every one of the 99 names taken: no port, no configuration.
  plat::PackageMonitorModel model;
  for (int i = 1; i <= 99; ++i) model.takenNames.push_back(u"IPP_10.0.1.1_" + plat::Utf16(std::to_string(i)));
  plat::SetPackageMonitorModel(kMonitor, model);
  size_t before = plat::MonitorCalls(kMonitor).size();
  EXPECT_FALSE(AddTcpPort(u"10.0.1.1", kMonitor, kMonitorDll, port));
  EXPECT_EQ(plat::MonitorCalls(kMonitor).size() - before, 99u);
  EXPECT_EQ(Commands().back(), u"AddPort");
  // A monitor that cannot be installed makes no port.
  EXPECT_FALSE(AddTcpPort(u"10.0.1.2", u"Other Monitor", u"missing.dll", port));
}

TEST_F(PortsTest, RecreateTcpPortMovesPastNamesInUse) {
  WCHAR port[kPortNameWidth];
  ASSERT_TRUE(RecreateTcpPort(u"192.168.1.20", port));
  EXPECT_EQ(std::u16string(port), u"IPP_192.168.1.20_1");
  // A free port of the name is deleted and made again; one in use is kept.
  ASSERT_TRUE(RecreateTcpPort(u"192.168.1.20", port));
  EXPECT_EQ(std::u16string(port), u"IPP_192.168.1.20_1");
  ASSERT_TRUE(plat::CreateTestPrinter(u"Busy", u"Other Driver", u"IPP_192.168.1.20_1"));
  ASSERT_TRUE(RecreateTcpPort(u"192.168.1.20", port));
  EXPECT_EQ(std::u16string(port), u"IPP_192.168.1.20_2");
  plat::PortState state = plat::PortOf(port);
  EXPECT_EQ(state.monitor, u"Standard TCP/IP Port");
  EXPECT_EQ(state.snmpEnabled, 1u);
  EXPECT_EQ(state.portNumber, 9100u);
  EXPECT_EQ(state.community, u"rdcomm");

  ASSERT_TRUE(RecreateTcpPort(u"fe80::1", port));
  state = plat::PortOf(port);
  EXPECT_EQ(state.snmpEnabled, 0u);
  EXPECT_EQ(state.community, u"");

  ASSERT_TRUE(ReplaceStandardTcpPort(u"VNET001", u"printer.example.com"));
  state = plat::PortOf(u"VNET001");
  EXPECT_EQ(state.host, u"printer.example.com");
  EXPECT_EQ(state.snmpEnabled, 0u);
  EXPECT_EQ(state.protocol, 1u);
  // A name held by another monitor's port is not this installation's port.
  ASSERT_TRUE(plat::AddTestPort(u"LPTX", u"Local Port"));
  EXPECT_FALSE(ReplaceStandardTcpPort(u"LPTX", u"10.0.0.1"));
}

TEST_F(PortsTest, RecreateTcpPortWithEveryNameTakenGivesUpAfterNinetyNine) {
  for (int i = 1; i <= 99; ++i) {
    ASSERT_TRUE(plat::AddTestPort(u"IPP_10.1.1.1_" + plat::Utf16(std::to_string(i)), u"Local Port"));
  }
  WCHAR port[kPortNameWidth];
  DWORD start = GetTickCount();
  EXPECT_FALSE(RecreateTcpPort(u"10.1.1.1", port));
  EXPECT_EQ(port[0], 0);
  // A pause of 200 ms on the machine clock between each delete and add.
  EXPECT_GE(GetTickCount() - start, 99u * 200u);
  // An address longer than a port record holds makes no port at all.
  EXPECT_FALSE(RecreateTcpPort(std::u16string(49, u'a').c_str(), port));
}

}  // namespace
