// The main of every test program: each test process gets a fresh machine
// root under the build tree and runs in test mode (scripted message boxes).
#include <gtest/gtest.h>
#include <plat/machine.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // Machines live under the build tree: ctest names the folder; a program
  // started by hand keeps them beside itself, wherever it is started from.
  const char* base = getenv("VX_TEST_ROOT_BASE");
  std::error_code ec;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  std::string fallback = (ec ? std::filesystem::path(".") : self.parent_path()).string() + "/test-machines";
  std::string root = std::string(base && *base ? base : fallback) + "/" +
                     std::filesystem::path(argv[0]).filename().string() + "-" + std::to_string(getpid());
  std::filesystem::remove_all(root, ec);
  plat::SetMachineRoot(std::filesystem::absolute(root).string());
  plat::SetTestMode(true);
  int rc = RUN_ALL_TESTS();
  if (rc == 0 && !getenv("VX_KEEP_TEST_ROOT")) std::filesystem::remove_all(root, ec);
  return rc;
}
