// Where a test run keeps the pictures it paints for a look after it: in the
// folder VX_TEST_OUTPUT_DIR names, else in a folder of this run's own beside
// its machines in the build tree, named for the program and its process, so
// that another run at once never writes there, and kept when the test's
// machine goes.
#include <gtest/gtest.h>
#include <plat/machine.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "run_output.h"

namespace {

namespace fs = std::filesystem;

// Sets VX_TEST_OUTPUT_DIR for a scope (nullopt clears it), then puts back
// what the run was given.
class OutputVariable {
 public:
  explicit OutputVariable(const std::optional<std::string>& value) {
    if (const char* was = getenv(kName)) was_ = was;
    if (value)
      setenv(kName, value->c_str(), 1);
    else
      unsetenv(kName);
  }
  ~OutputVariable() {
    if (was_)
      setenv(kName, was_->c_str(), 1);
    else
      unsetenv(kName);
  }

 private:
  static constexpr const char* kName = "VX_TEST_OUTPUT_DIR";
  std::optional<std::string> was_;
};

TEST(RunOutput, GoesWhereTheRunIsToldElseToAFolderOfTheRunsOwn) {
  const fs::path machine = fs::absolute(plat::MachineRoot());
  // The run's machines lie where ctest says, or beside the program run by hand.
  const char* base = getenv("VX_TEST_ROOT_BASE");
  const fs::path machines =
      base && *base ? fs::path(base) : fs::read_symlink("/proc/self/exe").parent_path() / "test-machines";
  const fs::path own = fs::absolute(machines / ("platform_tests-" + std::to_string(getpid()) + "-output"));
  const struct {
    const char* why;
    std::optional<std::string> given;
    fs::path folder;
  } cases[] = {
      {"a folder given", (machine / "given").string(), machine / "given"},
      {"nothing given", std::nullopt, own},
      {"an empty name", std::string(), own},
  };
  for (const auto& c : cases) {
    OutputVariable variable(c.given);
    const std::string folder = plat::test::RunOutputFolder("run_output_test");
    EXPECT_EQ(folder, (c.folder / "run_output_test").string()) << c.why;
    EXPECT_TRUE(fs::is_directory(folder)) << c.why;
    // The run's own folder lies outside the test's machine, which goes when the test passes.
    if (!c.given || c.given->empty()) {
      EXPECT_EQ(*fs::relative(folder, machine).begin(), "..") << c.why;
      // What the case made there goes again; the run's folder only if nothing else is in it.
      std::error_code ec;
      fs::remove(folder, ec);
      fs::remove(own, ec);
    }
  }
}

}  // namespace
