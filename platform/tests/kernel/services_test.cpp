// The service control manager: states on the machine clock, refusals,
// stuck pending states and dependent services.
#include <gtest/gtest.h>
#include <plat/machine.h>
#include <plat/services.h>
#include <windows.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "host_file.h"

namespace {

class Services : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::SetVirtualClock(true);
    scm_ = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
    ASSERT_NE(scm_, nullptr);
  }
  void TearDown() override {
    CloseServiceHandle(scm_);
    for (const char16_t* n : {u"alpha", u"beta", u"gamma"}) plat::RemoveService(n);
    plat::SetVirtualClock(false);
  }
  SC_HANDLE Open(const char16_t* name, DWORD access = SERVICE_ALL_ACCESS) { return OpenServiceW(scm_, name, access); }
  static DWORD State(SC_HANDLE s) {
    SERVICE_STATUS st{};
    EXPECT_TRUE(QueryServiceStatus(s, &st));
    return st.dwCurrentState;
  }
  SC_HANDLE scm_ = nullptr;
};

TEST_F(Services, StartAndStopTakeTheirTimeOnTheMachineClock) {
  plat::ServiceDefinition d;
  d.name = u"Alpha";
  d.transitionMs = 3000;
  d.waitHintMs = 5000;
  plat::DefineService(d);
  SC_HANDLE s = Open(u"ALPHA");  // names ignore case
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(State(s), SERVICE_STOPPED);
  ASSERT_TRUE(StartServiceW(s, 0, nullptr));
  SERVICE_STATUS_PROCESS p{};
  DWORD needed = 0;
  EXPECT_FALSE(QueryServiceStatusEx(s, SC_STATUS_PROCESS_INFO, nullptr, 0, &needed));
  EXPECT_EQ(needed, sizeof p);
  ASSERT_TRUE(QueryServiceStatusEx(s, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&p), sizeof p, &needed));
  EXPECT_EQ(p.dwCurrentState, SERVICE_START_PENDING);
  EXPECT_EQ(p.dwWaitHint, 5000u);
  DWORD firstCheckPoint = p.dwCheckPoint;
  plat::AdvanceVirtualClock(1000);
  ASSERT_TRUE(QueryServiceStatusEx(s, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&p), sizeof p, &needed));
  EXPECT_GT(p.dwCheckPoint, firstCheckPoint);
  EXPECT_FALSE(StartServiceW(s, 0, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_ALREADY_RUNNING));
  plat::AdvanceVirtualClock(2000);
  EXPECT_EQ(State(s), SERVICE_RUNNING);
  EXPECT_EQ(plat::ServiceState(u"alpha"), SERVICE_RUNNING);  // the record on the machine agrees

  SERVICE_STATUS st{};
  ASSERT_TRUE(ControlService(s, SERVICE_CONTROL_STOP, &st));
  EXPECT_EQ(st.dwCurrentState, SERVICE_STOP_PENDING);
  plat::AdvanceVirtualClock(3000);
  EXPECT_EQ(State(s), SERVICE_STOPPED);
  EXPECT_FALSE(ControlService(s, SERVICE_CONTROL_STOP, &st));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_NOT_ACTIVE));
  CloseServiceHandle(s);
  auto journal = plat::JournalEntries("service");
  ASSERT_GE(journal.size(), 2u);
  EXPECT_EQ(journal[journal.size() - 2].text, "start Alpha");
  EXPECT_EQ(journal.back().text, "stop Alpha");
}

// A record another program rewrites is read as it now is, also when it keeps
// its file and its size, and when it was read before long after its last
// change: a start by that program shows at once.
TEST_F(Services, ARecordRewrittenInPlaceIsReadAgain) {
  plat::ServiceDefinition d;
  d.name = u"Alpha";
  plat::DefineService(d);
  SC_HANDLE s = Open(u"alpha");
  ASSERT_NE(s, nullptr);
  std::this_thread::sleep_for(std::chrono::milliseconds(150));  // the record has settled
  EXPECT_EQ(State(s), SERVICE_STOPPED);
  EXPECT_EQ(plat::ServiceRunNumber(u"alpha"), 0u);
  const std::string path = plat::MachineRoot() + "/services/alpha.svc";
  std::string text = plat::test::ReadHostFile(path);
  const std::string stopped = "\nstate=" + std::to_string(SERVICE_STOPPED) + "\n";
  const std::string running = "\nstate=" + std::to_string(SERVICE_RUNNING) + "\n";
  ASSERT_EQ(stopped.size(), running.size());
  const size_t at = text.find(stopped);
  ASSERT_NE(at, std::string::npos);
  text.replace(at, stopped.size(), running);
  const size_t runs = text.find("\nruns=0\n");
  ASSERT_NE(runs, std::string::npos);
  text[runs + 6] = '1';
  {
    std::fstream out(path, std::ios::in | std::ios::out | std::ios::binary);  // the same file, not a new one
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
  }
  EXPECT_EQ(State(s), SERVICE_RUNNING);
  EXPECT_EQ(plat::ServiceRunNumber(u"alpha"), 1u);
  CloseServiceHandle(s);
}

TEST_F(Services, RefusalsMissingDisabledAndStuckServices) {
  EXPECT_EQ(Open(u"nothere"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_DOES_NOT_EXIST));

  plat::ServiceDefinition d;
  d.name = u"alpha";
  d.startType = SERVICE_DISABLED;
  plat::DefineService(d);
  SC_HANDLE s = Open(u"alpha");
  EXPECT_FALSE(StartServiceW(s, 0, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_DISABLED));
  CloseServiceHandle(s);

  d.startType = SERVICE_DEMAND_START;
  d.refuseStart = ERROR_SERVICE_NO_THREAD;
  plat::DefineService(d);
  s = Open(u"alpha");
  EXPECT_FALSE(StartServiceW(s, 0, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_NO_THREAD));
  CloseServiceHandle(s);

  d.refuseStart = 0;
  d.stuckPending = true;
  plat::DefineService(d);
  s = Open(u"alpha");
  ASSERT_TRUE(StartServiceW(s, 0, nullptr));
  SERVICE_STATUS a{}, b{};
  ASSERT_TRUE(QueryServiceStatus(s, &a));
  plat::AdvanceVirtualClock(600000);
  ASSERT_TRUE(QueryServiceStatus(s, &b));
  EXPECT_EQ(b.dwCurrentState, SERVICE_START_PENDING);
  EXPECT_EQ(b.dwCheckPoint, a.dwCheckPoint);  // no progress, ever
  EXPECT_FALSE(ControlService(s, SERVICE_CONTROL_STOP, &b));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_CANNOT_ACCEPT_CTRL));
  CloseServiceHandle(s);

  // Access: a query-only handle cannot start; an unelevated user cannot open for stop.
  s = Open(u"alpha", SERVICE_QUERY_STATUS);
  EXPECT_FALSE(StartServiceW(s, 0, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  CloseServiceHandle(s);
  plat::SetMachineSetting("Elevated", "0");
  EXPECT_EQ(Open(u"alpha", SERVICE_STOP), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  plat::SetMachineSetting("Elevated", "1");
  plat::SetMachineSetting("ServiceManagerDenied", "1");
  EXPECT_EQ(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT), nullptr);
  plat::SetMachineSetting("ServiceManagerDenied", "0");
}

TEST_F(Services, DependentsAreListedAndMustStopFirst) {
  plat::ServiceDefinition base, mid, top;
  base.name = u"alpha";
  base.state = SERVICE_RUNNING;
  mid.name = u"beta";
  mid.displayName = u"Beta Display";
  mid.state = SERVICE_RUNNING;
  mid.dependencies = {u"ALPHA"};
  top.name = u"gamma";
  top.state = SERVICE_RUNNING;
  top.dependencies = {u"beta"};
  for (auto* d : {&base, &mid, &top}) plat::DefineService(*d);

  SC_HANDLE s = Open(u"alpha");
  SERVICE_STATUS st{};
  EXPECT_FALSE(ControlService(s, SERVICE_CONTROL_STOP, &st));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DEPENDENT_SERVICES_RUNNING));

  DWORD needed = 0, count = 7;
  EXPECT_FALSE(EnumDependentServicesW(s, SERVICE_ACTIVE, nullptr, 0, &needed, &count));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MORE_DATA));
  EXPECT_EQ(count, 0u);
  std::vector<BYTE> buffer(needed);
  ASSERT_TRUE(EnumDependentServicesW(s, SERVICE_ACTIVE, reinterpret_cast<LPENUM_SERVICE_STATUSW>(buffer.data()), needed,
                                     &needed, &count));
  ASSERT_EQ(count, 2u);
  auto* list = reinterpret_cast<LPENUM_SERVICE_STATUSW>(buffer.data());
  EXPECT_EQ(std::u16string(list[0].lpServiceName), u"gamma");  // furthest first
  EXPECT_EQ(std::u16string(list[1].lpDisplayName), u"Beta Display");

  for (const char16_t* n : {u"gamma", u"beta"}) {
    SC_HANDLE d = Open(n);
    ASSERT_TRUE(ControlService(d, SERVICE_CONTROL_STOP, &st));
    CloseServiceHandle(d);
    plat::AdvanceVirtualClock(1000);  // a stopping dependent still counts as active
  }
  ASSERT_TRUE(EnumDependentServicesW(s, SERVICE_ACTIVE, nullptr, 0, &needed, &count));  // none active
  EXPECT_EQ(count, 0u);
  EXPECT_TRUE(ControlService(s, SERVICE_CONTROL_STOP, &st));
  CloseServiceHandle(s);
}

TEST_F(Services, StartStartsStoppedDependenciesFirstOnTheMachineClock) {
  plat::ServiceDefinition base, mid, top;
  base.name = u"alpha";  // already running
  base.state = SERVICE_RUNNING;
  mid.name = u"beta";
  mid.transitionMs = 2000;
  mid.dependencies = {u"ALPHA"};
  top.name = u"gamma";
  top.transitionMs = 1000;
  top.dependencies = {u"beta", u"alpha"};
  for (auto* d : {&base, &mid, &top}) plat::DefineService(*d);
  plat::JournalClear();

  SC_HANDLE s = Open(u"gamma");
  const uint64_t before = plat::ClockNowMs();
  ASSERT_TRUE(StartServiceW(s, 0, nullptr)) << GetLastError();
  // The start returned once beta ran; gamma itself is on its way.
  EXPECT_EQ(plat::ClockNowMs() - before, 2000u);
  EXPECT_EQ(plat::ServiceState(u"beta"), static_cast<DWORD>(SERVICE_RUNNING));
  EXPECT_EQ(State(s), static_cast<DWORD>(SERVICE_START_PENDING));
  std::vector<std::string> journal;
  for (const auto& e : plat::JournalEntries("service")) journal.push_back(e.text);
  EXPECT_EQ(journal, (std::vector<std::string>{"start beta", "start gamma"}));
  CloseServiceHandle(s);
}

TEST_F(Services, ADependencyThatCannotStartFailsTheStart) {
  struct Case {
    const char* what;
    plat::ServiceDefinition dependency;
    DWORD error;
  };
  plat::ServiceDefinition refusing, stuck, disabled, circular;
  refusing.refuseStart = ERROR_ACCESS_DENIED;
  stuck.stuckPending = true;
  stuck.waitHintMs = 3000;
  disabled.startType = SERVICE_DISABLED;
  circular.dependencies = {u"gamma"};
  const Case cases[] = {
      {"refuses", refusing, ERROR_SERVICE_DEPENDENCY_FAIL},
      {"stays pending", stuck, ERROR_SERVICE_DEPENDENCY_FAIL},
      {"disabled", disabled, ERROR_SERVICE_DEPENDENCY_FAIL},
      {"needs the service", circular, ERROR_CIRCULAR_DEPENDENCY},
  };
  for (Case c : cases) {
    c.dependency.name = u"beta";
    plat::DefineService(c.dependency);
    plat::ServiceDefinition top;
    top.name = u"gamma";
    top.dependencies = {u"beta"};
    plat::DefineService(top);
    SC_HANDLE s = Open(u"gamma");
    SetLastError(0);
    EXPECT_FALSE(StartServiceW(s, 0, nullptr)) << c.what;
    EXPECT_EQ(GetLastError(), c.error) << c.what;
    EXPECT_EQ(State(s), static_cast<DWORD>(SERVICE_STOPPED)) << c.what;
    CloseServiceHandle(s);
  }
  plat::RemoveService(u"beta");
  plat::ServiceDefinition top;
  top.name = u"gamma";
  top.dependencies = {u"beta"};
  plat::DefineService(top);
  SC_HANDLE s = Open(u"gamma");
  EXPECT_FALSE(StartServiceW(s, 0, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_DEPENDENCY_FAIL));  // missing
  CloseServiceHandle(s);
}

TEST(RegistryClock, LastWriteTimesFollowTheMachineClock) {
  plat::SetVirtualClock(true);
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\VX\\Clock", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr),
            ERROR_SUCCESS);
  auto stamp = [&] {
    FILETIME ft{};
    EXPECT_EQ(RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, &ft),
              ERROR_SUCCESS);
    return (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  };
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  const uint64_t created = stamp();
  EXPECT_EQ(created, (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime);
  Sleep(90000);
  DWORD v = 1;
  ASSERT_EQ(RegSetValueExW(key, u"v", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v), ERROR_SUCCESS);
  EXPECT_EQ(stamp() - created, 90000ull * 10000);  // 100-ns units
  RegCloseKey(key);
  plat::SetVirtualClock(false);
}

}  // namespace
