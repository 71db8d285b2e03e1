// The main of every test program: each test gets a fresh machine root under
// the build tree and runs in test mode (scripted message boxes).
#include <gtest/gtest.h>
#include <plat/machine.h>
#include <plat/process.h>
#include <plat/uitest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "own_network.h"
#include "real_time.h"
#include "run_output.h"

namespace {

// The folder of this run's machines, which main names.
std::string g_runRoot;

// Gives every test a machine of its own, however the program is run (one
// test, a filter or all of them): a suite's machine holds what its
// SetUpTestSuite made, and each test starts from a copy of it.
class MachinePerTest : public testing::EmptyTestEventListener {
 public:
  explicit MachinePerTest(std::string base) : base_(std::move(base)) {}

  void OnTestSuiteEnd(const testing::TestSuite&) override { EndLeftPrograms(); }
  void OnTestIterationStart(const testing::UnitTest&, int) override { realTimeTests_ = realTimeSaid_ = 0; }
  void OnTestIterationEnd(const testing::UnitTest&, int) override {
    printf("[ real time] tests of this run that fell back to real time: %d (%d for the reasons they give, %d without "
           "one)\n",
           realTimeTests_, realTimeSaid_, realTimeTests_ - realTimeSaid_);
  }
  void OnTestSuiteStart(const testing::TestSuite& suite) override {
    suiteRoot_ = Fresh(Folder(suite.name()));
    plat::SetMachineRoot(suiteRoot_);
    // Programs the tests start read test mode from their machine.
    plat::SetTestMode(plat::TestMode());
  }
  void OnTestStart(const testing::TestInfo& test) override {
    const std::string root = Fresh(Folder(std::string(test.test_suite_name()) + "." + test.name()));
    std::error_code ec;
    std::filesystem::copy(suiteRoot_, root, std::filesystem::copy_options::recursive, ec);
    plat::SetMachineRoot(root);
    // The copy carries its suite's clock, with the count of the suite's own
    // waits that ran out in real time.
    realTimeEndsBefore_ = plat::ClockRealTimeEnds();
  }
  void OnTestEnd(const testing::TestInfo& test) override {
    // A test on the virtual clock whose waits ran out in real time took
    // their time for real: said, so that a slow test shows why, with the
    // reason the test gave when it gave one.
    const uint64_t now = plat::ClockRealTimeEnds();
    if (const uint64_t ends = now - std::min(now, realTimeEndsBefore_)) {
      const char* why = plat::test::RealTimeReason(*test.result());
      printf("[ real time] %s.%s: %llu waits on the virtual clock ran out in real time%s%s\n", test.test_suite_name(),
             test.name(), static_cast<unsigned long long>(ends), why ? ", as it says it may: " : "", why ? why : "");
      ++realTimeTests_;
      if (why) ++realTimeSaid_;
    }
    EndLeftPrograms();
    plat::uitest::ClearModalScript();
    plat::SetMachineRoot(suiteRoot_);
    std::error_code ec;
    if (test.result()->Passed() && !getenv("VX_KEEP_TEST_ROOT"))
      std::filesystem::remove_all(Folder(std::string(test.test_suite_name()) + "." + test.name()), ec);
  }

 private:
  // Programs a test started on its machine and left running end with it:
  // they would go on writing into a root that is removed, or outlive the suite.
  static void EndLeftPrograms() {
    for (const plat::RunningProgram& p : plat::RunningPrograms()) {
      if (p.pid == static_cast<DWORD>(getpid())) continue;
      kill(static_cast<pid_t>(p.pid), SIGKILL);
      waitpid(static_cast<pid_t>(p.pid), nullptr, 0);  // reaps a child of ours; others have no waiter here
    }
  }
  // A folder name for a suite or test (parameterised names carry '/').
  std::string Folder(std::string name) const {
    for (char& c : name)
      if (c == '/') c = '_';
    return base_ + "/" + name;
  }
  static std::string Fresh(const std::string& root) {
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    std::filesystem::create_directories(root, ec);
    return root;
  }
  std::string base_;
  std::string suiteRoot_;
  uint64_t realTimeEndsBefore_ = 0;
  int realTimeTests_ = 0;  // of this run, and of them those that said why
  int realTimeSaid_ = 0;
};

}  // namespace

std::string plat::test::RunOutputFolder(const std::string& name) {
  const char* given = getenv("VX_TEST_OUTPUT_DIR");
  std::filesystem::path folder =
      given && *given ? std::filesystem::path(given) : std::filesystem::path(g_runRoot + "-output");
  folder /= name;
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (!std::filesystem::is_directory(folder, ec)) return "";
  return std::filesystem::absolute(folder, ec).string();
}

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // Tests run in a network of their own before anything starts a thread;
  // listing them needs none.
  if (!GTEST_FLAG_GET(list_tests)) {
    std::string why;
    if (!plat::testnet::EnterOwnNetwork(&why)) {
      fprintf(stderr, "%s: the tests need a network namespace of their own and were not run: %s\n", argv[0],
              why.c_str());
      return 2;
    }
  }
  // Machines live under the build tree: ctest names the folder; a program
  // started by hand keeps them beside itself, wherever it is started from.
  const char* base = getenv("VX_TEST_ROOT_BASE");
  std::error_code ec;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  std::string fallback = (ec ? std::filesystem::path(".") : self.parent_path()).string() + "/test-machines";
  std::string root = std::string(base && *base ? base : fallback) + "/" +
                     std::filesystem::path(argv[0]).filename().string() + "-" + std::to_string(getpid());
  // A death test's child ends without returning here: its machines live in
  // the machine of the test that started it and go with that one.
  const char* parentRoot = getenv(plat::kMachineRootVariable);
  if (!GTEST_FLAG_GET(internal_run_death_test).empty() && parentRoot && *parentRoot)
    root = std::string(parentRoot) + "/death-" + std::to_string(getpid());
  // A folder of an earlier run of the same process id goes, output with it.
  std::filesystem::remove_all(root, ec);
  std::filesystem::remove_all(root + "-output", ec);
  root = std::filesystem::absolute(root).string();
  g_runRoot = root;
  plat::SetMachineRoot(root);
  plat::SetTestMode(true);
  testing::UnitTest::GetInstance()->listeners().Append(new MachinePerTest(root));
  int rc = RUN_ALL_TESTS();
  plat::SetMachineRoot(root);
  if (rc == 0 && !getenv("VX_KEEP_TEST_ROOT")) std::filesystem::remove_all(root, ec);
  return rc;
}
