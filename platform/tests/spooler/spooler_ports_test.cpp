// Ports, port monitors and the monitors' data channel.
#include <tcpxcv.h>
#include <winspool.h>

#include <cstring>

#include "spooler_fixture.h"

namespace {

using namespace spool_test;

// Exercises port enumeration, the adding and deleting of port monitors, and the commands sent to a
// monitor through its Xcv handle. The helpers list ports, look up the monitor that owns a port,
// fill a port record and send commands. What a call answers is compared with what the machine then
// shows in a fresh enumeration, the stored port state or the journal. Steps within a test build on
// each other: a port added early is the one later configured, held by a printer and removed.
std::vector<PORT_INFO_2W> Ports(std::vector<BYTE>& buffer) {
  DWORD n = 0;
  buffer = Sized([](BYTE* b, DWORD size, DWORD* needed, DWORD* ret) { return EnumPortsW(nullptr, 2, b, size, needed, ret); },
                 &n);
  auto* first = reinterpret_cast<PORT_INFO_2W*>(buffer.data());
  // The records are copied, but their string pointers still lead into buffer, so the caller must
  // keep it alive and unchanged while reading the names.
  return std::vector<PORT_INFO_2W>(first, first + n);
}

std::u16string MonitorOf(const std::u16string& port) {
  std::vector<BYTE> buffer;
  // Enumerates afresh at each call, so the answer follows every add and delete. The comparison is
  // exact, and a port that is not listed gives an empty string, which the deletion checks rely on.
  for (const PORT_INFO_2W& p : Ports(buffer))
    if (S(p.pPortName) == port) return S(p.pMonitorName);
  return {};
}

PORT_DATA_1 PortData(const char16_t* name, const char16_t* host) {
  // Zeroing the record supplies the terminators, since the copies below bring only the characters;
  // name and host must be shorter than their arrays.
  PORT_DATA_1 d{};
  std::char_traits<char16_t>::copy(d.sztPortName, name, std::char_traits<char16_t>::length(name));
  std::char_traits<char16_t>::copy(d.sztHostAddress, host, std::char_traits<char16_t>::length(host));
  std::char_traits<char16_t>::copy(d.sztSNMPCommunity, u"rdcomm", 6);
  d.dwVersion = 1;
  d.dwProtocol = 1;
  d.cbSize = sizeof d;
  d.dwPortNumber = 9100;
  d.dwSNMPEnabled = 1;
  return d;
}

// Owns an administer-access handle to one monitor and closes it at the end of its scope. A refused
// open leaves h null.
struct Xcv {
  HANDLE h = nullptr;
  explicit Xcv(const std::u16string& monitor) { h = Open(u",XcvMonitor " + monitor, SERVER_ACCESS_ADMINISTER); }
  ~Xcv() {
    if (h) ClosePrinter(h);
  }
  // The monitor's status, or ~0u when the call itself failed.
  DWORD Send(const char16_t* command, const void* data, DWORD bytes) {
    BYTE out[100];
    DWORD needed = 0, status = 0;
    // Two results come back: the return value tells whether the call went through, status what the
    // monitor made of the command. ~0u keeps a failed call from passing for status 0.
    if (!XcvDataW(h, command, (PBYTE)data, bytes, out, sizeof out, &needed, &status)) return ~0u;
    return status;
  }
};

TEST(SpoolerPorts, MonitorsFillTheirPortsRecords) {
  std::vector<BYTE> buffer;
  std::vector<PORT_INFO_2W> ports = Ports(buffer);
  ASSERT_EQ(ports.size(), 3u);
  const char16_t* names[] = {u"LPT1:", u"COM1:", u"FILE:"};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(S(ports[i].pPortName), names[i]);
    EXPECT_EQ(S(ports[i].pMonitorName), u"Local Port");
  }
  ASSERT_TRUE(plat::AddTestPort(u"USB001"));
  ASSERT_TRUE(plat::AddTestPort(u"WSD-1234"));
  ASSERT_TRUE(plat::AddTestPort(u"IP_10.0.0.5"));
  EXPECT_FALSE(plat::AddTestPort(u"USB001"));  // there already
  EXPECT_EQ(MonitorOf(u"USB001"), u"USB Monitor");
  EXPECT_EQ(MonitorOf(u"WSD-1234"), u"WSD Port");
  EXPECT_EQ(MonitorOf(u"IP_10.0.0.5"), u"TCPMON.DLL");

  DWORD n = 0;
  std::vector<BYTE> one = Sized(
      [](BYTE* b, DWORD size, DWORD* needed, DWORD* ret) { return EnumPortsW(nullptr, 1, b, size, needed, ret); }, &n);
  ASSERT_EQ(n, 6u);
  // Monitor by monitor, in the order they were installed.
  auto* names1 = reinterpret_cast<PORT_INFO_1W*>(one.data());
  EXPECT_EQ(S(names1[3].pName), u"IP_10.0.0.5");
  EXPECT_EQ(S(names1[5].pName), u"WSD-1234");
  DWORD needed = 0;
  // A null buffer of size 0 would give ERROR_INSUFFICIENT_BUFFER at a known level; the level is
  // judged first.
  EXPECT_FALSE(EnumPortsW(nullptr, 3, nullptr, 0, &needed, &n));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_LEVEL);
}

TEST(SpoolerPorts, AddAndDeleteMonitorRefusals) {
  // The record only points at name and dll, and the cases capture it by reference, so all three
  // must outlive the calls below.
  MONITOR_INFO_2W mi{};
  std::u16string name = u"VX Port Monitor", dll = u"vxtcpmon.dll";
  mi.pName = name.data();
  mi.pDLLName = dll.data();
  struct Case {
    const char* what;
    std::function<BOOL()> call;
    DWORD error;
  };
  // These run before the DLL exists. The level 1 case could also fail on the missing file, so its
  // error shows that the level is checked first.
  std::vector<Case> cases = {
      {"dll missing", [&] { return AddMonitorW(nullptr, 2, (LPBYTE)&mi); }, ERROR_MOD_NOT_FOUND},
      {"level 1", [&] { return AddMonitorW(nullptr, 1, (LPBYTE)&mi); }, ERROR_INVALID_LEVEL},
      {"unknown", [&] { return DeleteMonitorW(nullptr, nullptr, name.data()); }, ERROR_UNKNOWN_PRINT_MONITOR},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(c.call()) << c.what;
    EXPECT_EQ(GetLastError(), c.error) << c.what;
  }
  // With the file in place, the same record that gave ERROR_MOD_NOT_FOUND is accepted.
  Touch(u"C:\\Windows\\System32\\vxtcpmon.dll");
  ASSERT_TRUE(AddMonitorW(nullptr, 2, (LPBYTE)&mi));
  EXPECT_FALSE(AddMonitorW(nullptr, 2, (LPBYTE)&mi));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_PRINT_MONITOR_ALREADY_INSTALLED);

  // A port of the monitor in use by a printer keeps it.
  {
    Xcv x(name);
    ASSERT_NE(x.h, nullptr);
    std::u16string port = u"IPP_10.0.0.9_1";
    // The payload is the bare port name with its terminator: 14 characters plus one, times 2, is
    // 30 bytes.
    EXPECT_EQ(x.Send(u"AddPort", port.c_str(), (DWORD)(port.size() + 1) * 2), 0u);
  }
  EXPECT_EQ(MonitorOf(u"IPP_10.0.0.9_1"), name);
  ASSERT_TRUE(plat::CreateTestPrinter(u"Net", u"VX Driver", u"IPP_10.0.0.9_1"));
  EXPECT_FALSE(DeleteMonitorW(nullptr, nullptr, name.data()));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_PRINT_MONITOR_IN_USE);
  HANDLE h = Open(u"Net", PRINTER_ALL_ACCESS);
  ASSERT_TRUE(DeletePrinter(h));
  ClosePrinter(h);
  // Without a printer on its ports it goes, and its ports with it.
  ASSERT_TRUE(DeleteMonitorW(nullptr, nullptr, name.data()));
  EXPECT_EQ(MonitorOf(u"IPP_10.0.0.9_1"), u"");
  EXPECT_FALSE(plat::PortOf(u"IPP_10.0.0.9_1").found);

  // A non-administrator may change nothing machine-wide.
  NotAdministrator();
  // The monitor was deleted above and its DLL is still there, so neither can explain the refusal;
  // only the missing right does.
  EXPECT_FALSE(AddMonitorW(nullptr, 2, (LPBYTE)&mi));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
  EXPECT_EQ(Open(u",XcvMonitor Standard TCP/IP Port", SERVER_ACCESS_ADMINISTER), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
  // The refused open is itself journalled, and error=5 is ERROR_ACCESS_DENIED. Read it before
  // another journalled call adds an entry.
  EXPECT_EQ(Journal().back(), "OpenPrinter ,XcvMonitor Standard TCP/IP Port error=5");
}

TEST(SpoolerPorts, StandardMonitorCommands) {
  Xcv x(u"Standard TCP/IP Port");
  ASSERT_NE(x.h, nullptr);
  PORT_DATA_1 add = PortData(u"IP_192.168.1.20", u"192.168.1.20");
  DELETE_PORT_DATA_1 del{};
  std::char_traits<char16_t>::copy(del.psztPortName, u"IP_192.168.1.20", 15);
  del.dwVersion = 1;
  PORT_DATA_1 badVersion = add;
  badVersion.dwVersion = 2;
  struct Case {
    const char16_t* command;
    const void* data;
    DWORD bytes;
    DWORD status;
  };
  // The rows run in order on one machine. The first makes the port and the second finds it there.
  // The short and wrong-version AddPort rows name that same port yet get ERROR_INVALID_PARAMETER,
  // so the form of the record is checked before duplicates. The short DeletePort must leave the
  // port for ConfigurePort and the checks below.
  const Case cases[] = {
      {u"AddPort", &add, sizeof add, 0},
      {u"AddPort", &add, sizeof add, ERROR_ALREADY_EXISTS},
      {u"AddPort", &add, sizeof add - 1, ERROR_INVALID_PARAMETER},
      {u"AddPort", &badVersion, sizeof badVersion, ERROR_INVALID_PARAMETER},
      {u"DeletePort", &del, sizeof del - 1, ERROR_INVALID_PARAMETER},
      {u"ConfigurePort", &add, sizeof add, 0},
      {u"NoSuchCommand", &add, sizeof add, ERROR_NOT_SUPPORTED},
  };
  for (const Case& c : cases) EXPECT_EQ(x.Send(c.command, c.data, c.bytes), c.status) << plat::Utf8(c.command);
  plat::PortState st = plat::PortOf(u"IP_192.168.1.20");
  EXPECT_EQ(st.host, u"192.168.1.20");
  EXPECT_EQ(st.portNumber, 9100u);
  EXPECT_EQ(st.community, u"rdcomm");
  EXPECT_EQ(MonitorOf(u"IP_192.168.1.20"), u"TCPMON.DLL");
  // The community is never journalled, only its length.
  for (const std::string& line : Journal()) EXPECT_EQ(line.find("rdcomm"), std::string::npos) << line;

  // A port in use stays; a free one goes.
  ASSERT_TRUE(plat::CreateTestPrinter(u"Office", u"VX Driver", u"IP_192.168.1.20"));
  EXPECT_EQ(x.Send(u"DeletePort", &del, sizeof del), (DWORD)ERROR_BUSY);
  EXPECT_TRUE(plat::PortOf(u"IP_192.168.1.20").found);
  HANDLE h = Open(u"Office", PRINTER_ALL_ACCESS);
  ASSERT_TRUE(DeletePrinter(h));
  ClosePrinter(h);
  EXPECT_EQ(x.Send(u"DeletePort", &del, sizeof del), 0u);
  EXPECT_FALSE(plat::PortOf(u"IP_192.168.1.20").found);

  // A handle opened for use only may not send commands; an unknown monitor does not open.
  HANDLE use = Open(u",XcvMonitor Standard TCP/IP Port");
  ASSERT_NE(use, nullptr);
  DWORD status = 0, needed = 0;
  // Calls XcvDataW directly because this refusal is a failed call with a last error, not a status
  // from the monitor.
  EXPECT_FALSE(XcvDataW(use, u"AddPort", (PBYTE)&add, sizeof add, nullptr, 0, &needed, &status));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
  ClosePrinter(use);
  EXPECT_EQ(Open(u",XcvMonitor Nobody", SERVER_ACCESS_ADMINISTER), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PRINTER_NAME);
}

// Adds a package port monitor with its DLL in the system folder.
bool AddPackageMonitor(const std::u16string& name) {
  Touch(u"C:\\Windows\\System32\\vxtcpmon.dll");
  MONITOR_INFO_2W mi{};
  std::u16string monitor = name, dll = u"vxtcpmon.dll";
  mi.pName = monitor.data();
  mi.pDLLName = dll.data();
  return AddMonitorW(nullptr, 2, (LPBYTE)&mi) != FALSE;
}

TEST(SpoolerPorts, PackageMonitorFollowsItsModelAndKeepsRecords) {
  std::u16string name = u"VX Port Monitor";
  ASSERT_TRUE(AddPackageMonitor(name));
  // The model makes IPP_A_1 a port that is already taken and gives SetConfigExData a fixed status;
  // the other commands below succeed.
  plat::SetPackageMonitorModel(name, {{u"IPP_A_1"}, {{u"SetConfigExData", ERROR_NOT_SUPPORTED}}});
  Xcv x(name);
  std::u16string taken = u"IPP_A_1", free = u"IPP_A_2";
  EXPECT_EQ(x.Send(u"AddPort", taken.c_str(), (DWORD)(taken.size() + 1) * 2), (DWORD)ERROR_ALREADY_EXISTS);
  EXPECT_EQ(x.Send(u"AddPort", free.c_str(), (DWORD)(free.size() + 1) * 2), 0u);
  PORT_DATA_1 config = PortData(u"IPP_A_2", u"10.1.1.1");
  EXPECT_EQ(x.Send(u"ConfigurePort", &config, sizeof config), 0u);
  BYTE ex[424] = {};
  // 7 characters and the terminator, 16 bytes in all, put the port name at the head of the block.
  memcpy(ex, u"IPP_A_2", 16);
  EXPECT_EQ(x.Send(u"SetConfigExData", ex, sizeof ex), (DWORD)ERROR_NOT_SUPPORTED);

  std::vector<plat::MonitorCall> calls = plat::MonitorCalls(name);
  // Refused commands are recorded too: two AddPort, one ConfigurePort and one SetConfigExData,
  // hence indexes 2 and 3 below.
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[2].command, u"ConfigurePort");
  EXPECT_EQ(calls[2].bytes.size(), 964u);
  EXPECT_EQ(calls[3].status, (DWORD)ERROR_NOT_SUPPORTED);
  plat::PortState st = plat::PortOf(u"IPP_A_2");
  EXPECT_EQ(st.configurePort.size(), 964u);
  // A refused block is not kept on the port, while the accepted ConfigurePort record is kept
  // whole.
  EXPECT_TRUE(st.configEx.empty());
  // Payloads are journalled by their length only.
  std::vector<std::string> journal = Journal();
  EXPECT_EQ(journal.back(), "XcvData VX Port Monitor command=SetConfigExData bytes=424 status=50");
}

TEST(SpoolerPorts, PackageMonitorModelAnswersForOnePort) {
  std::u16string name = u"VX Port Monitor";
  ASSERT_TRUE(AddPackageMonitor(name));
  plat::PackageMonitorModel model;
  // Keyed by port instead of by command. The lower-case row below shows that the port name is
  // matched without regard to case.
  model.statusByPort = {{u"IPP_10.1.1.2_1", ERROR_INVALID_PARAMETER}};
  plat::SetPackageMonitorModel(name, model);
  Xcv x(name);
  // Every command naming the refused port gets its status; another port is made.
  const struct {
    const char16_t* port;
    DWORD status;
  } cases[] = {{u"IPP_10.1.1.2_1", ERROR_INVALID_PARAMETER}, {u"ipp_10.1.1.2_1", ERROR_INVALID_PARAMETER},
               {u"IPP_10.1.1.1_1", 0}};
  for (const auto& c : cases) {
    std::u16string port = c.port;
    EXPECT_EQ(x.Send(u"AddPort", port.c_str(), (DWORD)(port.size() + 1) * 2), c.status) << plat::Utf8(port);
    PORT_DATA_1 config = PortData(c.port, u"10.1.1.1");
    EXPECT_EQ(x.Send(u"ConfigurePort", &config, sizeof config), c.status) << plat::Utf8(port);
    BYTE ex[424] = {};
    // Copies 28 bytes for 14 characters and leaves the terminator to the zeroed block. The monitor
    // has to find the port name here, in a bare string and in a PORT_DATA_1 alike.
    memcpy(ex, c.port, port.size() * 2);
    EXPECT_EQ(x.Send(u"SetConfigExData", ex, sizeof ex), c.status) << plat::Utf8(port);
    EXPECT_EQ(plat::PortOf(c.port).found, c.status == 0) << plat::Utf8(port);
  }
  EXPECT_EQ(plat::PortOf(u"IPP_10.1.1.1_1").configEx.size(), 424u);
}

}  // namespace
