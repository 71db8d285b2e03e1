// System utilities: versions, rights, languages, processes, the still-image
// service, the restart and the wireless adapter test; the configuration load.
#include "sysutil.h"

#include <gtest/gtest.h>
#include <iphlpapi.h>
#include <testnet.h>
#include <plat/network.h>
#include <plat/process.h>
#include <plat/services.h>

#include <filesystem>

#include "config.h"
#include "package_fixture.h"

namespace {

// Nothing here puts the former values back, so a caller ends on the version it wants to leave
// behind: the test below finishes on 10.0.19045 with product type 1.
void SetOs(const char* version, const char* productType) {
  plat::SetMachineSetting("OsVersion", version);
  plat::SetMachineSetting("ProductType", productType);
}

TEST(OsId, TableOfVersions) {
  // Product type 1 is a workstation, 2 a domain controller and 3 a server. The two flags matter as
  // much as the numbers: 5.2 type 3 is 8, but 12 with r2 set, and 5.2 type 1 is 14, but 8 when
  // extended is false. 6.0 type 1 without extended drops from 9 to 0, the same id that the
  // unlisted 5.0 gets.
  struct {
    DWORD major, minor;
    BYTE product;
    bool extended, r2;
    int id;
  } cases[] = {
      {5, 1, 1, true, false, 7},   {5, 2, 3, true, false, 8},  {5, 2, 3, true, true, 12},
      {5, 2, 1, true, false, 14},  {5, 2, 1, false, false, 8}, {6, 0, 1, true, false, 9},
      {6, 0, 3, true, false, 10},  {6, 0, 1, false, false, 0}, {6, 1, 1, true, false, 11},
      {6, 1, 3, true, false, 13},  {6, 2, 1, true, false, 15}, {6, 2, 3, true, false, 16},
      {6, 3, 1, true, false, 17},  {6, 3, 2, true, false, 18}, {10, 0, 1, true, false, 19},
      {10, 0, 3, true, false, 20}, {5, 0, 1, true, false, 0},
  };
  for (const auto& c : cases) {
    OSVERSIONINFOEXW v{};
    v.dwPlatformId = VER_PLATFORM_WIN32_NT;
    v.dwMajorVersion = c.major;
    v.dwMinorVersion = c.minor;
    v.wProductType = c.product;
    EXPECT_EQ(OsIdFromVersion(v, c.extended, c.r2), c.id) << c.major << "." << c.minor << " " << int(c.product);
  }
  // The platform id is tested before the version can count: a system outside the NT family gives 0
  // even with extended set.
  OSVERSIONINFOEXW old{};
  old.dwPlatformId = VER_PLATFORM_WIN32_WINDOWS;
  old.dwMajorVersion = 4;
  EXPECT_EQ(OsIdFromVersion(old, true, false), 0);

  // Through the machine's version, with the trace lines.
  plat::JournalClear();
  SetOs("6.1.7601", "3");
  int id = -1;
  EXPECT_EQ(GetOsId(&id), 0);
  EXPECT_EQ(id, 13);
  // The answer depends on the product type too: 6.1 as a server is refused here, while 6.1 as a
  // workstation is accepted below. 5.1 is refused even as a workstation.
  EXPECT_FALSE(IsModernOs());
  auto trace = plat::JournalEntries("debug");
  // Stops the test before the two indexed reads if fewer lines were traced. The second line
  // repeats the id just returned, 13, and platform 2, the NT family.
  ASSERT_GE(trace.size(), 2u);
  EXPECT_EQ(trace[0].text, " ======= 系统ID =======");
  EXPECT_EQ(trace[1].text, " ==== 返回：13 ,  OS PlatformID：2, OS MaxID：6 , OS MinID：1 =====");
  SetOs("6.1.7601", "1");
  EXPECT_TRUE(IsModernOs());
  SetOs("5.1.2600", "1");
  EXPECT_FALSE(IsModernOs());
  SetOs("10.0.19045", "1");
  EXPECT_TRUE(IsModernOs());
}

// The low ten bits of a LANGID are the primary language and the bits above them the sublanguage.
// 0x180C & 0x3FF is 0x0C, so a regional French still gives French. The primary language alone does
// not decide everything: 0x0804 and 0x1404 share primary 0x04 but give different Chinese names,
// and 0x500A gives Spanish while 0x040A gives English. 0x0412 has no name of its own and also ends
// as English.
TEST(UiLanguage, TableAndFallback) {
  struct {
    LANGID id;
    const char16_t* name;
  } cases[] = {
      {0x0401, u"Arabic"},    {0x4001, u"Arabic"},     {0x0804, u"Simplified_Chinese"}, {0x1404, u"Traditional_Chinese"},
      {0x0409, u"English"},   {0x180C, u"French"},     {0x1407, u"German"},             {0x0810, u"Italian"},
      {0x0411, u"Japanese"},  {0x0419, u"Russian"},    {0x500A, u"Spanish"},            {0x040A, u"English"},
      {0x0814, u"Norwegian"}, {0x081D, u"Swedish"},    {0x040D, u"Hebrew"},             {0x041F, u"Turkish"},
      {0x0415, u"Polish"},    {0x0816, u"Portuguese"}, {0x0412, u"English"},
  };
  for (const auto& c : cases) EXPECT_EQ(std::u16string(UiLanguageNameOf(c.id)), c.name) << std::hex << c.id;
  // The setting is read as hexadecimal digits, so "0419" is LANGID 0x0419. It is set back to 0409
  // at the end because the value outlives this test.
  plat::SetMachineSetting("UILanguage", "0419");
  WCHAR name[128] = {};
  UiLanguageName(name);
  EXPECT_EQ(std::u16string(name), u"Russian");
  plat::SetMachineSetting("UILanguage", "0409");
}

TEST(Rights, AdministratorNeedsAnEnabledGroupAnd64BitFollowsTheMachine) {
  struct {
    const char* admin;
    const char* elevated;
    bool expected;
  } cases[] = {{"1", "1", true}, {"1", "0", false}, {"0", "0", false}};
  // The middle row is the one that matters: the user belongs to the administrators but runs
  // without elevation, so membership alone must not count as having the rights.
  for (const auto& c : cases) {
    plat::SetMachineSetting("UserIsAdmin", c.admin);
    plat::SetMachineSetting("Elevated", c.elevated);
    EXPECT_EQ(IsUserAdmin(), c.expected) << c.admin << c.elevated;
  }
  plat::SetMachineSetting("UserIsAdmin", "1");
  plat::SetMachineSetting("Elevated", "1");

  // The test binary stays the same for both checks, so the answer has to come from the machine's
  // native architecture and not from the word size of the running program.
  plat::SetMachineSetting("NativeArchitecture", "x86");
  EXPECT_FALSE(Is64BitOs());
  plat::SetMachineSetting("NativeArchitecture", "x64");
  EXPECT_TRUE(Is64BitOs());
}

TEST(Processes, KillEndsOnlyTheFirstMatchAndNamesIgnoreCase) {
  std::filesystem::path dir = setup_test::OnDriveC("Tools");
  std::filesystem::create_directories(dir);
  // The copy gives the helper a mixed-case image name, which the calls below look up in other
  // spellings. Overwriting lets the test run again over a folder that is already filled.
  std::filesystem::copy_file(VX_PROCESS_HELPER, dir / "Sleeper.EXE", std::filesystem::copy_options::overwrite_existing);
  PROCESS_INFORMATION pi[2] = {};
  for (auto& p : pi) {
    STARTUPINFOW si{};
    si.cb = sizeof si;
    // CreateProcessW may write into its command line, so this has to be a local array and not a
    // pointer to a literal.
    WCHAR line[] = u"C:\\Tools\\Sleeper.EXE wait 30000";
    ASSERT_TRUE(CreateProcessW(nullptr, line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &p));
  }
  // 0 means a process of that name was found and 3 that none was.
  EXPECT_EQ(IsProcessRunning(u"sleeper.exe"), 0);
  EXPECT_EQ(IsProcessRunning(u"nothing.exe"), 3);
  KillProcessByName(u"SLEEPER.exe");
  // Exactly one of the two has ended.
  HANDLE both[2] = {pi[0].hProcess, pi[1].hProcess};
  // Waiting for either handle returns the index of the one that ended. The check against 2 also
  // rejects a timeout or a failed wait, which keeps 1 - ended a valid index: if process 0 ended,
  // both[1] is the survivor.
  DWORD ended = WaitForMultipleObjects(2, both, FALSE, 10000);
  ASSERT_LT(ended, 2u);
  // Here the timeout is the wanted result: the other process is still alive 300 ms later.
  EXPECT_EQ(WaitForSingleObject(both[1 - ended], 300), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_EQ(IsProcessRunning(u"Sleeper.exe"), 0);
  KillProcessByName(u"sleeper.exe");
  // A process handle stays signaled after its process ends, so waiting again on the one killed
  // first succeeds at once. The handles are kept open until here for that reason.
  for (auto& p : pi) {
    EXPECT_EQ(WaitForSingleObject(p.hProcess, 5000), WAIT_OBJECT_0);
    CloseHandle(p.hProcess);
    CloseHandle(p.hThread);
  }
  EXPECT_EQ(IsProcessRunning(u"sleeper.exe"), 3);
}

// Runs on the virtual clock, because these tests measure waits of up to 20 seconds with
// GetTickCount. Both service names are removed after each test, so no state passes on to the next
// one.
class StiService : public ::testing::Test {
 protected:
  void SetUp() override { plat::SetVirtualClock(true); }
  void TearDown() override {
    plat::RemoveService(u"stisvc");
    plat::RemoveService(u"StiDependent");
    plat::SetVirtualClock(false);
  }
  static plat::ServiceDefinition Sti(DWORD state) {
    plat::ServiceDefinition d;
    d.name = u"stisvc";
    d.displayName = u"Windows Image Acquisition (WIA)";
    d.state = state;
    // The 1500 ms transition is shorter than the 2000 ms wait hint, so an ordinary start or stop
    // finishes before a waiting caller has cause to give up.
    d.transitionMs = 1500;
    d.waitHintMs = 2000;
    return d;
  }
  // Counts from the last JournalClear, so a test clears the journal before the call it wants to
  // measure.
  static size_t Starts() {
    size_t n = 0;
    for (const auto& e : plat::JournalEntries("service"))
      if (e.text == "start stisvc") ++n;
    return n;
  }
};

TEST_F(StiService, EnsureRunningAnswersForMissingDisabledRunningAndStopped) {
  EXPECT_FALSE(EnsureStiServiceRunning());  // no such service on this machine

  plat::ServiceDefinition d = Sti(SERVICE_STOPPED);
  d.startType = SERVICE_DISABLED;
  plat::DefineService(d);
  // A disabled service cannot be started, so the answer is the same as for a missing one.
  EXPECT_FALSE(EnsureStiServiceRunning());

  plat::DefineService(Sti(SERVICE_RUNNING));
  plat::JournalClear();
  EXPECT_TRUE(EnsureStiServiceRunning());
  EXPECT_EQ(Starts(), 0u);  // nothing started

  plat::DefineService(Sti(SERVICE_STOPPED));
  EXPECT_TRUE(EnsureStiServiceRunning());
  // Still counted from the clear made before the running case, so 1 also shows that the earlier
  // call started nothing.
  EXPECT_EQ(Starts(), 1u);
  EXPECT_EQ(plat::ServiceState(u"stisvc"), SERVICE_RUNNING);  // waited through its start

  // A manager that refuses this user: the check does not stand in the way.
  plat::SetMachineSetting("ServiceManagerDenied", "1");
  EXPECT_TRUE(EnsureStiServiceRunning());
  plat::SetMachineSetting("ServiceManagerDenied", "0");
}

TEST_F(StiService, StopGivesUpOnAStuckDependentWithinItsBudget) {
  plat::DefineService(Sti(SERVICE_RUNNING));
  plat::ServiceDefinition dep;
  dep.name = u"StiDependent";
  dep.state = SERVICE_RUNNING;
  dep.dependencies = {u"stisvc"};
  // The dependent never leaves its pending state. The service control manager does not stop a
  // service while others that depend on it are active, so stisvc can only be stopped after this
  // one.
  dep.stuckPending = true;
  dep.waitHintMs = 1000;
  plat::DefineService(dep);
  DWORD began = GetTickCount();
  EXPECT_FALSE(StopStiService());
  DWORD spent = GetTickCount() - began;
  // The wait must use the whole 3000 ms budget and not end at the dependent's 1000 ms hint. The
  // extra 1000 ms leaves room for the last polling step.
  EXPECT_LE(spent, 3000u + 1000u);
  EXPECT_GE(spent, 3000u);
  EXPECT_EQ(plat::ServiceState(u"stisvc"), SERVICE_RUNNING);  // never sent its stop

  // Without the stuck dependent both stop, the dependent first.
  plat::RemoveService(u"StiDependent");
  dep.stuckPending = false;
  dep.state = SERVICE_RUNNING;
  plat::DefineService(dep);
  plat::JournalClear();
  // The result is false here as well as in the stuck case, so the journal and the final service
  // state are what show that both services stopped, and in which order.
  EXPECT_FALSE(StopStiService());
  auto journal = plat::JournalEntries("service");
  ASSERT_EQ(journal.size(), 2u);
  EXPECT_EQ(journal[0].text, "stop StiDependent");
  EXPECT_EQ(journal[1].text, "stop stisvc");
  EXPECT_EQ(plat::ServiceState(u"stisvc"), SERVICE_STOPPED);
}

TEST_F(StiService, StartWaitsForProgressAndGivesUpOnAStuckStart) {
  plat::DefineService(Sti(SERVICE_STOPPED));
  StartStiService();
  EXPECT_EQ(plat::ServiceState(u"stisvc"), SERVICE_RUNNING);

  plat::ServiceDefinition stuck = Sti(SERVICE_STOPPED);
  // This start stays pending without progress, so only the wait hint, raised to 20000 ms, can end
  // the wait.
  stuck.stuckPending = true;
  stuck.waitHintMs = 20000;
  plat::DefineService(stuck);
  DWORD began = GetTickCount();
  StartStiService();
  DWORD spent = GetTickCount() - began;
  EXPECT_GT(spent, 20000u);  // its wait hint without progress, then it returns
  EXPECT_LE(spent, 20000u + 2000u);
  // Giving up only ends the waiting: the service is left pending, neither stopped nor started
  // again.
  EXPECT_EQ(plat::ServiceState(u"stisvc"), SERVICE_START_PENDING);
}

TEST(Reboot, AsksForARestartWithForcedClose) {
  plat::JournalClear();
  EXPECT_TRUE(RebootSystem());
  auto shutdown = plat::JournalEntries("shutdown");
  ASSERT_EQ(shutdown.size(), 1u);
  // Flags 6 are EWX_REBOOT (2) plus EWX_FORCE (4). Windows refuses the request unless the shutdown
  // privilege is enabled in the process token, hence the check on the security journal.
  EXPECT_EQ(shutdown[0].text, "flags=0x00000006 reason=0x00000000");
  auto security = plat::JournalEntries("security");
  ASSERT_FALSE(security.empty());
  EXPECT_EQ(security.back().text, "enable SeShutdownPrivilege");
}

TEST(InstalledLanguage, FirstModelKeyThatOpensGivesTheLanguage) {
  ASSERT_FALSE(setup_test::InstallFixturePackage("mfp").empty());
  WCHAR name[128] = u"unchanged";
  // 3 means that no model key could be opened. The buffer is left as it was, so a caller can fill
  // in a default first.
  EXPECT_EQ(ReadInstalledLanguage(name), 3);
  EXPECT_EQ(std::u16string(name), u"unchanged");

  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\VX ZX5531C7 Series", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &key, nullptr),
            ERROR_SUCCESS);
  // 0 reports only that a key opened, not that a language was read. A caller has to look at the
  // buffer to tell the two apart.
  EXPECT_EQ(ReadInstalledLanguage(name), 0);  // the key opens, the value is missing
  EXPECT_EQ(std::u16string(name), u"unchanged");
  const WCHAR hebrew[] = u"Hebrew";
  // sizeof counts the terminator, as REG_SZ data should: seven characters of two bytes, 14 in all.
  ASSERT_EQ(RegSetValueExW(key, u"Language", 0, REG_SZ, reinterpret_cast<const BYTE*>(hebrew), sizeof hebrew),
            ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(ReadInstalledLanguage(name), 0);
  EXPECT_EQ(std::u16string(name), u"Hebrew");
  RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Software\\VX ZX5531C7 Series");
}

TEST(Adapters, WirelessAdapterIsFoundByItsType) {
  // The adapters are the links of the test's own network namespace; the
  // machine's adapter facts say which one is wireless.
  plat::testnet::Network net;
  ASSERT_TRUE(net.ok() && net.AddNamespace("pc"));
  // The adapter list is that of the namespace the test is in, so it must be entered before the
  // first check and left at the end.
  ASSERT_TRUE(net.Enter("pc"));
  EXPECT_FALSE(HasWirelessAdapter());  // loopback only
  ASSERT_TRUE(net.AddDummy("pc", "eth0", {"192.168.1.10/24"}));
  EXPECT_FALSE(HasWirelessAdapter());
  ASSERT_TRUE(net.AddDummy("pc", "wlan0", {"10.0.0.7/24"}));
  // The wireless type is supplied here, before the check that expects it. The wired link added
  // earlier shows that a further adapter is not enough by itself.
  plat::SetAdapterFacts({{"wlan0", IF_TYPE_IEEE80211, "Wireless", ""}});
  EXPECT_TRUE(HasWirelessAdapter());
  net.Leave();
}

TEST(ConfigLoad, BesideTheProgramOrTheProcessEnds) {
  ASSERT_FALSE(setup_test::InstallFixturePackage("printer").empty());
  // Turns the end of the process into an exception, so the failing loads below can be observed
  // from inside the test.
  plat::SetExitProcessHook(plat::ThrowProcessExit);
  plat::SetProgramImagePath(u"C:\\Package\\printer\\Setup\\setup.exe");
  // Cleared so that a root left by an earlier test cannot pass the check. The expected value is
  // the folder above Setup, with its trailing backslash.
  PackageRoot[0] = 0;
  LoadConfig();
  InitExeFolder();
  EXPECT_EQ(std::u16string(PackageRoot), u"C:\\Package\\printer\\");
  WCHAR type[8] = {};
  EXPECT_TRUE(ReadConfigText("SERTUP_INFO/MultiFunc/Type", type, std::size(type)));
  EXPECT_EQ(std::u16string(type), u"0");

  std::filesystem::create_directories(setup_test::OnDriveC("Broken"));
  std::ofstream(setup_test::OnDriveC("Broken/SetupCFG.xml")) << "<SERTUP_INFO><unclosed></SERTUP_INFO>";
  // The first program has no configuration beside it and the second has one that is not
  // well-formed XML. Both must end alike: exit code 1, a debug line and no message box.
  for (const char16_t* program : {u"C:\\Elsewhere\\setup.exe", u"C:\\Broken\\setup.exe"}) {
    plat::JournalClear();
    plat::SetProgramImagePath(program);
    // Starts at 0 so that a LoadConfig that simply returned would fail the check for 1.
    UINT code = 0;
    try {
      LoadConfig();
    } catch (const plat::ProcessExit& e) {
      code = e.code;
    }
    EXPECT_EQ(code, 1u);
    auto debug = plat::JournalEntries("debug");
    ASSERT_FALSE(debug.empty());
    EXPECT_EQ(debug.back().text, "XMLload fail");
    EXPECT_TRUE(plat::JournalEntries("msgbox").empty());
    // The values from the good load above must be gone after a failed one, not left readable.
    EXPECT_FALSE(ReadConfigText("SERTUP_INFO/MultiFunc/Type", type, std::size(type)));
  }
  plat::SetExitProcessHook(nullptr);
}

}  // namespace
