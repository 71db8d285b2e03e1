// The helper program proc_child, installed into the test's machine under a
// Windows name and run as a second process of the machine.
#pragma once

#include <gtest/gtest.h>
#include <plat/machine.h>
#include <windows.h>

#include <filesystem>
#include <string>

namespace proc_child {

inline std::u16string Install(const std::string& folder = "Tools", const std::string& name = "child.exe") {
  std::string dir = plat::MachineRoot() + "/c/" + folder;
  std::filesystem::create_directories(dir);
  std::filesystem::copy_file(VX_TEST_HELPER_DIR "/proc_child", dir + "/" + name,
                             std::filesystem::copy_options::overwrite_existing);
  return u"C:\\" + plat::Utf16(folder) + u"\\" + plat::Utf16(name);
}

struct Run {
  std::string output;
  DWORD exitCode = 0xFFFFFFFF;
};

// Starts `commandLine` with its standard output on a pipe, reads the pipe to
// its end and waits for the program to end.
inline Run Start(std::u16string commandLine, const STARTUPINFOW* extra = nullptr) {
  Run run;
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  EXPECT_TRUE(CreatePipe(&readEnd, &writeEnd, &sa, 0));
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW si{};
  if (extra) si = *extra;
  si.cb = sizeof si;
  si.dwFlags |= STARTF_USESTDHANDLES;
  si.hStdInput = nullptr;
  si.hStdOutput = writeEnd;
  si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION pi{};
  bool started = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
  EXPECT_TRUE(started) << GetLastError();
  CloseHandle(writeEnd);
  if (started) {
    char buf[256];
    DWORD got = 0;
    while (ReadFile(readEnd, buf, sizeof buf, &got, nullptr) && got > 0) run.output.append(buf, got);
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, INFINITE), WAIT_OBJECT_0);
    GetExitCodeProcess(pi.hProcess, &run.exitCode);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
  }
  CloseHandle(readEnd);
  return run;
}

}  // namespace proc_child
