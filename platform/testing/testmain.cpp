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
  const char* base = getenv("VX_TEST_ROOT_BASE");
  std::string root = std::string(base && *base ? base : "test-machines") + "/" +
                     std::filesystem::path(argv[0]).filename().string() + "-" + std::to_string(getpid());
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
  plat::SetMachineRoot(std::filesystem::absolute(root).string());
  plat::SetTestMode(true);
  int rc = RUN_ALL_TESTS();
  if (rc == 0 && !getenv("VX_KEEP_TEST_ROOT")) std::filesystem::remove_all(root, ec);
  return rc;
}
