// The registry is one machine: what another process writes, this one reads,
// and processes writing at the same time lose nothing.
#include <gtest/gtest.h>
#include <plat/machine.h>
#include <spawn.h>
#include <sys/wait.h>
#include <windows.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

// Starts the helper program with `args`; returns its process id or -1.
pid_t StartChild(const std::vector<std::string>& args) {
  std::string program = std::string(VX_TEST_HELPER_DIR) + "/registry_child";
  std::vector<char*> argv;
  argv.push_back(program.data());
  std::vector<std::string> copy = args;
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
  return pid;
}

// Starts the helper with `args`, its input and output on pipes of ours.
pid_t StartPipedChild(const std::vector<std::string>& args, int* input, int* output) {
  int in[2], out[2];
  if (pipe(in) != 0) return -1;
  if (pipe(out) != 0) {
    close(in[0]);
    close(in[1]);
    return -1;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  for (int fd : {in[0], in[1], out[0], out[1]}) posix_spawn_file_actions_addclose(&actions, fd);
  std::string program = std::string(VX_TEST_HELPER_DIR) + "/registry_child";
  std::vector<std::string> copy = args;
  std::vector<char*> argv{program.data()};
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  close(in[0]);
  close(out[1]);
  *input = in[1];
  *output = out[0];
  return pid;
}

// A line the child wrote, without its end.
std::string ReadLine(int fd) {
  std::string line;
  char c;
  while (read(fd, &c, 1) == 1 && c != '\n') line += c;
  return line;
}

int WaitChild(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

DWORD CountValues(const char16_t* path) {
  HKEY h;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &h) != ERROR_SUCCESS) return 0;
  DWORD values = 0;
  RegQueryInfoKeyW(h, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr, nullptr,
                   nullptr);
  RegCloseKey(h);
  return values;
}

}  // namespace

TEST(RegistryProcesses, ValueWrittenByAnotherProcessIsRead) {
  // This process has the key open before the other one writes.
  HKEY h;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\ProcTest", 0, nullptr, 0, KEY_READ, nullptr, &h, nullptr),
            ERROR_SUCCESS);
  pid_t pid = StartChild({"set", "Software\\ProcTest", "Language", "German"});
  ASSERT_GT(pid, 0);
  ASSERT_EQ(WaitChild(pid), 0);
  WCHAR text[32] = {};
  DWORD size = sizeof text, type = 0;
  ASSERT_EQ(RegQueryValueExW(h, u"language", nullptr, &type, reinterpret_cast<BYTE*>(text), &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(size, 14u);
  EXPECT_EQ(std::u16string(text), u"German");
  RegCloseKey(h);
}

TEST(RegistryProcesses, ConcurrentWritersLoseNothing) {
  constexpr int kCount = 40;
  std::vector<pid_t> children;
  for (const char* prefix : {"a", "b", "c"}) {
    children.push_back(StartChild({"fill", "Software\\ProcFill\\Shared", prefix, std::to_string(kCount)}));
    children.push_back(StartChild({"fill", std::string("Software\\ProcFill\\Own_") + prefix, "v", std::to_string(kCount)}));
  }
  // This process writes to the shared key meanwhile.
  std::thread local([] {
    HKEY h;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\ProcFill\\Shared", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h,
                        nullptr))
      return;
    for (int i = 0; i < kCount; ++i) {
      std::u16string name = u"p" + plat::Utf16(std::to_string(i));
      DWORD v = static_cast<DWORD>(i);
      RegSetValueExW(h, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v);
    }
    RegCloseKey(h);
  });
  local.join();
  for (pid_t pid : children) {
    ASSERT_GT(pid, 0);
    EXPECT_EQ(WaitChild(pid), 0);
  }
  EXPECT_EQ(CountValues(u"Software\\ProcFill\\Shared"), 4u * kCount);
  for (const char16_t* own : {u"Software\\ProcFill\\Own_a", u"Software\\ProcFill\\Own_b", u"Software\\ProcFill\\Own_c"})
    EXPECT_EQ(CountValues(own), static_cast<DWORD>(kCount));
}

// This process had the registry of a machine open when the machine was
// removed and made afresh at the same root, and another process of the new
// machine writes to its registry and keeps it open: this process lets go of
// the removed database without taking the new one's log from that process,
// and reads what it wrote.
TEST(RegistryProcesses, AMachineMadeAfreshAtTheSameRootReadsWhatItsOtherProcessWrote) {
  const std::string home = plat::MachineRoot();
  const std::string root = home + "/remade";
  std::error_code ec;
  std::filesystem::create_directories(root, ec);
  plat::SetMachineRoot(root);
  HKEY h;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Removed", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h,
                            nullptr),
            ERROR_SUCCESS);
  RegCloseKey(h);
  std::filesystem::remove_all(root, ec);
  ASSERT_TRUE(std::filesystem::create_directories(root, ec)) << ec.message();
  plat::SetMachineRoot(root);

  int input = -1, output = -1;
  pid_t pid = StartPipedChild({"hold", "Software\\Held", "Language", "German"}, &input, &output);
  ASSERT_GT(pid, 0);
  EXPECT_EQ(ReadLine(output), "set");
  WCHAR text[32] = {};
  DWORD size = sizeof text;
  EXPECT_EQ(RegGetValueW(HKEY_LOCAL_MACHINE, u"Software\\Held", u"Language", RRF_RT_REG_SZ, nullptr, text, &size),
            ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(text), u"German");
  close(input);
  close(output);
  EXPECT_EQ(WaitChild(pid), 0);
  plat::SetMachineRoot(home);
}
