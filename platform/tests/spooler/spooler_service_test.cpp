// The spooler as a service: a stop kills its handles and frees its files;
// at a start it reads its registry mirror back.
#include <plat/failcall.h>
#include <plat/services.h>
#include <tcpxcv.h>
#include <winspool.h>

#include "spooler_fixture.h"

namespace {

using namespace spool_test;

// Follows the spooler through an installation, a stop and a start, then checks files held by
// another service and exports bound by name. The registry below this key is the spooler's mirror,
// which two helpers read back. A third helper stops or starts the service and relies on the
// virtual clock that the fixture turns on. The order of the installation matters, since the
// printer names the driver, port and processor added before it.
constexpr char16_t kPrint[] = u"SYSTEM\\CurrentControlSet\\Control\\Print";

bool KeyExists(const std::u16string& sub) {
  HKEY k = nullptr;
  // A failure of any kind counts as absent, not just a missing key.
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, (std::u16string(kPrint) + u"\\" + sub).c_str(), 0, KEY_READ, &k)) return false;
  RegCloseKey(k);
  return true;
}

std::u16string Value(const std::u16string& sub, const char16_t* name) {
  WCHAR buf[512] = {};
  // 1024 bytes less 4 leaves room for two zero characters behind the data.
  DWORD bytes = sizeof buf - 4;
  RegGetValueW(HKEY_LOCAL_MACHINE, (std::u16string(kPrint) + u"\\" + sub).c_str(), name, RRF_RT_ANY, nullptr, buf,
               &bytes);
  // The terminators stored with the data are kept, so expected strings must carry them: the
  // 7-character VNET001 comes back as 8 characters.
  return std::u16string(buf, bytes / 2);
}

void Control(bool start) {
  SC_HANDLE scm = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
  SC_HANDLE s = OpenServiceW(scm, u"spooler", SERVICE_START | SERVICE_STOP | SERVICE_QUERY_STATUS);
  ASSERT_NE(s, nullptr);
  SERVICE_STATUS st{};
  ASSERT_TRUE(start ? StartServiceW(s, 0, nullptr) : ControlService(s, SERVICE_CONTROL_STOP, &st));
  // Moves the virtual clock on before the query, so that a start or stop that takes time has
  // reached its final state.
  plat::AdvanceVirtualClock(5000);
  ASSERT_TRUE(QueryServiceStatus(s, &st));
  EXPECT_EQ(st.dwCurrentState, start ? SERVICE_RUNNING : SERVICE_STOPPED);
  CloseServiceHandle(s);
  CloseServiceHandle(scm);
}

class SpoolerService : public ::testing::Test {
 protected:
  void SetUp() override { plat::SetVirtualClock(true); }
  void TearDown() override { plat::SetVirtualClock(false); }
};

TEST_F(SpoolerService, InstallChainIsListedMirroredAndJournalledInOrder) {
  Touch(u"C:\\Windows\\System32\\vxlm.dll");
  Touch(u"C:\\Windows\\System32\\spool\\prtprocs\\x64\\vxproc.dll");
  const std::u16string drivers = u"C:\\Windows\\System32\\spool\\drivers\\x64\\";
  for (const char16_t* f : {u"vxdrv.dll", u"vx.gpd", u"vxui.dll", u"vxres.dll"}) Touch(drivers + f);
  // Cleared once the files are in place, so that the comparison with the full list below sees just
  // the five installation steps.
  plat::JournalClear();

  std::u16string lm = u"VX Language Monitor", lmDll = u"vxlm.dll", env = u"Windows x64";
  MONITOR_INFO_2W mi{lm.data(), env.data(), lmDll.data()};
  ASSERT_TRUE(AddMonitorW(nullptr, 2, reinterpret_cast<LPBYTE>(&mi)));
  std::u16string proc = u"VXProc", procDll = u"vxproc.dll";
  ASSERT_TRUE(AddPrintProcessorW(nullptr, env.data(), procDll.data(), proc.data()));
  // The dependent files form a list closed by an extra terminator: 9 characters, the written zero
  // and the literal's own make 11. Without the explicit length the string would end at the first
  // zero.
  std::u16string name = u"VX ZX5531 Series", drv = drivers + u"vxdrv.dll", data = drivers + u"vx.gpd",
                 ui = drivers + u"vxui.dll", deps = std::u16string(u"vxres.dll\0", 11), raw = u"RAW";
  // The null stands for the help file. Driver, data and configuration file plus one dependent file
  // give the files=4 of the journal.
  DRIVER_INFO_3W di{3,         name.data(), env.data(), drv.data(), data.data(), ui.data(), nullptr,
                    deps.data(), lm.data(),   raw.data()};
  ASSERT_TRUE(AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&di)));
  HANDLE xcv = Open(u",XcvMonitor Standard TCP/IP Port", SERVER_ACCESS_ADMINISTER);
  ASSERT_NE(xcv, nullptr);
  // The SNMP fields stay zero, which the journal shows as snmp=0 and a community of 0 chars.
  PORT_DATA_1 port{};
  std::char_traits<char16_t>::copy(port.sztPortName, u"VNET001", 7);
  std::char_traits<char16_t>::copy(port.sztHostAddress, u"10.0.0.7", 8);
  port.dwVersion = 1;
  port.dwProtocol = 1;
  port.cbSize = sizeof port;
  port.dwPortNumber = 9100;
  // Starts at 1, so the 0 checked below must have been written by the call.
  DWORD status = 1, needed = 0;
  BYTE out[100];
  ASSERT_TRUE(XcvDataW(xcv, u"AddPort", reinterpret_cast<PBYTE>(&port), sizeof port, out, sizeof out, &needed, &status));
  EXPECT_EQ(status, 0u);
  ClosePrinter(xcv);
  PRINTER_INFO_2W pi{};
  std::u16string printer = u"VX ZX5531 Series 0001", portName = u"VNET001";
  pi.pPrinterName = printer.data();
  pi.pPortName = portName.data();
  pi.pDriverName = name.data();
  pi.pPrintProcessor = proc.data();
  pi.pDatatype = raw.data();
  HANDLE h = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&pi));
  ASSERT_NE(h, nullptr);
  ClosePrinter(h);

  // The port is listed as the standard monitor's.
  DWORD n = 0;
  std::vector<BYTE> ports = Sized(
      [](BYTE* b, DWORD size, DWORD* need, DWORD* ret) { return EnumPortsW(nullptr, 2, b, size, need, ret); }, &n);
  auto* list = reinterpret_cast<PORT_INFO_2W*>(ports.data());
  // The three ports a machine starts with plus VNET001, which lands at index 3.
  ASSERT_EQ(n, 4u);
  EXPECT_EQ(S(list[3].pPortName), u"VNET001");
  EXPECT_EQ(S(list[3].pMonitorName), u"TCPMON.DLL");
  // The mirror.
  EXPECT_EQ(Value(u"Printers\\VX ZX5531 Series 0001", u"Printer Driver"), name + u'\0');
  EXPECT_EQ(Value(u"Printers\\VX ZX5531 Series 0001", u"Port"), u"VNET001" + std::u16string(1, u'\0'));
  EXPECT_EQ(Value(u"Environments\\Windows x64\\Drivers\\Version-3\\VX ZX5531 Series", u"Dependent Files"),
            std::u16string(u"vxres.dll\0\0", 11));
  EXPECT_TRUE(KeyExists(u"Environments\\Windows x64\\Print Processors\\VXProc"));
  EXPECT_TRUE(KeyExists(u"Monitors\\VX Language Monitor"));
  // The journal, one entry per change, in order.
  std::vector<std::string> expected = {
      "AddMonitor VX Language Monitor dll=vxlm.dll",
      "AddPrintProcessor VXProc file=vxproc.dll",
      "AddPrinterDriver VX ZX5531 Series level=3 files=4 monitor=VX Language Monitor",
      "XcvData Standard TCP/IP Port command=AddPort port=VNET001 host=10.0.0.7 protocol=1 number=9100 snmp=0"
      " community=0 chars status=0",
      "AddPrinter VX ZX5531 Series 0001 driver=VX ZX5531 Series port=VNET001 processor=VXProc datatype=RAW",
  };
  // Compares the whole list, so an extra entry fails as well; opening the monitor handle and
  // enumerating the ports must leave none.
  EXPECT_EQ(Journal(), expected);
  // The running spooler holds its components' files.
  EXPECT_FALSE(DeleteFileW(u"C:\\Windows\\System32\\vxlm.dll"));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
  // The driver was added from the folder above; the file in its subfolder 3 is the one checked
  // here.
  EXPECT_FALSE(DeleteFileW((drivers + u"3\\vxdrv.dll").c_str()));
}

TEST_F(SpoolerService, StoppedSpoolerRefusesEverythingAndReadsItsMirrorAtStart) {
  ASSERT_TRUE(plat::CreateTestPrinter(u"Office", u"VX Driver", u"USB001", u"vxdrv.dll"));
  ASSERT_TRUE(plat::CreateTestPrinter(u"Other", u"Kept Driver", u"USB002", u"kept.dll"));
  // Kept open across the stop, to show below that a start does not revive it.
  HANDLE old = Open(u"Office");
  ASSERT_NE(old, nullptr);
  EXPECT_FALSE(DeleteFileW(u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\vxdrv.dll"));
  Control(false);

  DWORD needed = 0, n = 0;
  std::u16string driver = u"VX Driver";
  // Three of these pass a null buffer, which a running spooler would answer with a size error; the
  // stopped one must give the same error for all five.
  const std::vector<std::pair<const char*, std::function<BOOL()>>> calls = {
      {"EnumPorts", [&] { return EnumPortsW(nullptr, 1, nullptr, 0, &needed, &n); }},
      {"OpenPrinter", [&] { return Open(u"Office") != nullptr; }},
      {"GetPrinter", [&] { return GetPrinterW(old, 2, nullptr, 0, &needed); }},
      {"EnumPrinterDrivers", [&] { return EnumPrinterDriversW(nullptr, nullptr, 1, nullptr, 0, &needed, &n); }},
      {"DeletePrinterDriverEx", [&] { return DeletePrinterDriverExW(nullptr, nullptr, driver.data(), 0, 0); }},
  };
  for (const auto& [what, call] : calls) {
    EXPECT_FALSE(call()) << what;
    EXPECT_EQ(GetLastError(), (DWORD)RPC_S_SERVER_UNAVAILABLE) << what;
  }
  // Its files are free while it is stopped, and its mirror may change.
  EXPECT_TRUE(DeleteFileW(u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\vxdrv.dll"));
  // Two drivers were made and one loses its key here. The other keeps its key although its file
  // has just been deleted.
  ASSERT_EQ(RegDeleteTreeW(HKEY_LOCAL_MACHINE,
                           (std::u16string(kPrint) + u"\\Environments\\Windows x64\\Drivers\\Version-3\\Kept Driver")
                               .c_str()),
            ERROR_SUCCESS);
  Control(true);

  // The error is now an invalid handle instead of an unavailable server: the spooler answers again
  // but no longer knows handles from before the stop.
  EXPECT_FALSE(GetPrinterW(old, 2, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
  EXPECT_FALSE(ClosePrinter(old));
  std::vector<BYTE> list = Sized(
      [](BYTE* b, DWORD size, DWORD* need, DWORD* ret) {
        return EnumPrinterDriversW(nullptr, nullptr, 1, b, size, need, ret);
      },
      &n);
  // Only the driver whose key was left is listed, even though its file is gone, so the list comes
  // from the registry and not from the files.
  ASSERT_EQ(n, 1u);
  EXPECT_EQ(S(reinterpret_cast<DRIVER_INFO_1W*>(list.data())->pName), u"VX Driver");
  HANDLE fresh = Open(u"Office");
  EXPECT_NE(fresh, nullptr);
  ClosePrinter(fresh);
}

TEST_F(SpoolerService, AnyServiceMayHoldFiles) {
  Touch(u"C:\\Windows\\System32\\sti.dll");
  plat::ServiceDefinition sti;
  sti.name = u"stisvc";
  sti.state = SERVICE_RUNNING;
  sti.heldFiles = {u"C:\\Windows\\System32\\sti.dll"};
  plat::DefineService(sti);
  // Spelled in another case than the held path, which must still match.
  EXPECT_FALSE(DeleteFileW(u"C:\\WINDOWS\\system32\\STI.dll"));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
  sti.state = SERVICE_STOPPED;
  // Defining the same name again replaces the earlier state, and a stopped service no longer holds
  // its files.
  plat::DefineService(sti);
  EXPECT_TRUE(DeleteFileW(u"C:\\Windows\\System32\\sti.dll"));
}

}  // namespace

namespace {

TEST(SpoolerExports, BoundByNameFromTheSystemModulesAndFailable) {
  HMODULE spoolss = LoadLibraryW(u"spoolss.dll");
  HMODULE winspool = LoadLibraryW(u"Winspool.drv");
  ASSERT_NE(spoolss, nullptr);
  ASSERT_NE(winspool, nullptr);
  // The compiler cannot check these casts against the exports, so signature and calling convention
  // must be kept right by hand.
  auto revert = reinterpret_cast<HANDLE(WINAPI*)()>(GetProcAddress(spoolss, "RevertToPrinterSelf"));
  auto impersonate = reinterpret_cast<BOOL(WINAPI*)(HANDLE)>(GetProcAddress(spoolss, "ImpersonatePrinterClient"));
  ASSERT_NE(revert, nullptr);
  ASSERT_NE(impersonate, nullptr);
  plat::JournalClear();
  HANDLE token = revert();
  EXPECT_TRUE(impersonate(token));
  EXPECT_EQ(spool_test::Journal(), (std::vector<std::string>{"RevertToPrinterSelf", "ImpersonatePrinterClient"}));
  EXPECT_NE(GetProcAddress(winspool, "InstallPrinterDriverFromPackageW"), nullptr);

  // A test may make a spooler call fail with a code of its choosing.
  plat::FailCallOnce("AddPrinterW", ERROR_NOT_ENOUGH_MEMORY);
  PRINTER_INFO_2W pi{};
  // The record is empty, so the exact error code matters: it shows that the armed failure decided
  // the result, not a check of the record.
  EXPECT_EQ(AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&pi)), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_NOT_ENOUGH_MEMORY);
  // The function pointers taken from the modules must not be called after this point.
  FreeLibrary(spoolss);
  FreeLibrary(winspool);
}

}  // namespace
