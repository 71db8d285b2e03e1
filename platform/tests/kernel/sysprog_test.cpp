// The machine's system programs as their callers use them: "rundll32.exe"
// running the printer UI entry point, and "cmd.exe" running batch files
// (the uninstaller's self-delete batch among them), started as real programs
// of the machine, on its clock, with their outcomes in the journal.
#include <gtest/gtest.h>
#include <plat/machine.h>
#include <plat/spooler.h>
#include <windows.h>
#include <winspool.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "proc_child_fixture.h"
#include "real_time.h"

namespace {

std::u16string SystemProgram(const char16_t* name) {
  WCHAR dir[MAX_PATH];
  GetSystemDirectoryW(dir, MAX_PATH);
  return std::u16string(dir) + u"\\" + name;
}

// Starts a program as the uninstaller does (program path, program name and
// arguments as the command line), waits for it and gives its exit code.
DWORD RunAndWait(const std::u16string& application, std::u16string commandLine) {
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(application.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
    return 0xDEAD0000u | GetLastError();
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, INFINITE), WAIT_OBJECT_0);
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  return code;
}

bool PrinterExists(const std::u16string& name) {
  HANDLE h = nullptr;
  std::u16string n = name;
  if (!OpenPrinterW(n.data(), &h, nullptr)) return false;
  ClosePrinter(h);
  return true;
}

std::vector<std::string> Texts(const char* kind) {
  std::vector<std::string> out;
  for (const auto& e : plat::JournalEntries(kind)) out.push_back(e.text);
  return out;
}

bool Exists(const std::u16string& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

void WriteBytes(const std::u16string& winPath, const std::string& bytes) {
  HANDLE f = CreateFileW(winPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  DWORD done = 0;
  ASSERT_TRUE(WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr));
  CloseHandle(f);
}

// Every machine has them in its system folder; a 64-bit Windows in its
// 32-bit system folder too (a 32-bit Windows has none).
TEST(SystemPrograms, EveryMachineHasThemInEachSystemFolder) {
  for (const char* setting : {"x86", "x64"}) {
    // A 64-bit program has no 32-bit Windows to run on.
    if (sizeof(void*) == 8 && std::string(setting) == "x86") continue;
    SCOPED_TRACE(setting);
    plat::SetMachineSetting("NativeArchitecture", setting);
    std::vector<std::u16string> folders;
    WCHAR buf[MAX_PATH];
    ASSERT_GT(GetSystemDirectoryW(buf, MAX_PATH), 0u);
    folders.push_back(buf);
    if (plat::NativeIs64()) {
      ASSERT_GT(GetSystemWow64DirectoryW(buf, MAX_PATH), 0u);
      folders.push_back(buf);
    }
    for (const std::u16string& folder : folders)
      for (const char16_t* name : {u"cmd.exe", u"rundll32.exe"})
        EXPECT_TRUE(Exists(folder + u"\\" + name)) << plat::Utf8(folder) << " " << plat::Utf8(name);
  }
}

TEST(Rundll32, PrintUiDeletesPrintsTestPagesAndRefusesWhatItDoesNotKnow) {
  ASSERT_TRUE(plat::CreateTestPrinter(u"Office Laser", u"VX Driver"));
  ASSERT_TRUE(plat::CreateTestPrinter(u"Second", u"VX Driver", u"USB002"));
  plat::ScriptMessageBox(IDOK, {}, u"rundll32.exe");
  struct Case {
    const char16_t* arguments;
    DWORD exitCode;
    const char* journal;  // the outcome rundll32 journals
    bool box;
  };
  const Case cases[] = {
      {u"printui.dll,PrintUIEntry /n \"Office Laser\" /k", 0, "printui: test page job", false},
      {u"printui.dll,PrintUIEntry /dl /n \"Office Laser\"", 0, "printui: deleted \"Office Laser\"", false},
      {u"printui.dll,PrintUIEntry /dl /n \"Office Laser\"", 1, "printui: cannot open \"Office Laser\" (1801)", true},
      {u"PRINTUI.DLL,printuientry /Q /N \"No Such\" /DL", 1, "printui: cannot open \"No Such\" (1801)", false},
      {u"printui.dll PrintUIEntry /dl /n \"Second\"", 1, "refused: no entry point in \"printui.dll\"", false},
      {u"shell32.dll,PrintUIEntry /dl /n \"Second\"", 1, "refused: unknown module \"shell32.dll\"", false},
      {u"printui.dll,Control_RunDLL /dl /n \"Second\"", 1, "refused: unknown entry point \"Control_RunDLL\"", false},
      {u"printui.dll,PrintUIEntry /x /n \"Second\"", 1, "refused: printui: unknown switch \"/x\"", false},
  };
  for (const Case& c : cases) {
    plat::JournalClear();
    const std::u16string line = std::u16string(u"rundll32.exe ") + c.arguments;
    EXPECT_EQ(RunAndWait(SystemProgram(u"rundll32.exe"), line), c.exitCode) << plat::Utf8(line);
    std::vector<std::string> outcome = Texts("rundll32");
    ASSERT_EQ(outcome.size(), 1u) << plat::Utf8(line);
    EXPECT_EQ(outcome[0].rfind(c.journal, 0), 0u) << outcome[0];
    EXPECT_EQ(plat::JournalEntries("msgbox").size(), c.box ? 1u : 0u) << plat::Utf8(line);
  }
  EXPECT_FALSE(PrinterExists(u"Office Laser"));
  EXPECT_TRUE(PrinterExists(u"Second"));  // every refused request left it alone
  EXPECT_EQ(plat::PendingMessageBoxScript(), 0u);

  std::vector<plat::SpoolJob> jobs = plat::SpoolJobs();
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].document, u"Test Page");
  EXPECT_EQ(jobs[0].printer, u"Office Laser");
  EXPECT_FALSE(jobs[0].bytes.empty());
}

class Batches : public testing::Test {
 protected:
  void SetUp() override {
    plat::SetVirtualClock(true);
    WCHAR temp[MAX_PATH];
    ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
    temp_ = temp;
    plat::JournalClear();
  }
  void TearDown() override { plat::SetVirtualClock(false); }

  // Opens a batch through the shell, hidden, and waits for it.
  DWORD OpenAndWait(const std::u16string& batch) {
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOCLOSEPROCESS;
    info.lpVerb = u"open";
    info.lpFile = batch.c_str();
    info.nShow = SW_HIDE;
    if (!ShellExecuteExW(&info) || !info.hProcess) return 0xDEADu;
    EXPECT_EQ(WaitForSingleObject(info.hProcess, INFINITE), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeProcess(info.hProcess, &code);
    CloseHandle(info.hProcess);
    return code;
  }
  std::u16string temp_;
};

TEST_F(Batches, CountsWaitsOnTheMachineClockDeletesAndExits) {
  const std::u16string flag = temp_ + u"flag file.txt";
  WriteBytes(flag, "x");
  ASSERT_TRUE(SetFileAttributesW(flag.c_str(), FILE_ATTRIBUTE_READONLY));
  const std::u16string batch = temp_ + u"count.bat";
  WriteBytes(batch,
             "@echo off\r\n"
             "rem three rounds of thirty seconds\r\n"
             "set /a n=0\r\n"
             ":again\r\n"
             "set /a n+=1\r\n"
             "timeout /t 30 /nobreak > nul\r\n"
             "if %n% geq 3 goto done\r\n"
             "goto again\r\n"
             ":done\r\n"
             "del \"" + plat::Utf8(flag) + "\"\r\n"
             "if exist \"" + plat::Utf8(flag) + "\" del /f /q \"" + plat::Utf8(flag) + "\"\r\n"
             "if not exist \"" + plat::Utf8(flag) + "\" exit 4\r\n"
             "exit 5\r\n");
  const uint64_t before = plat::ClockNowMs();
  EXPECT_EQ(OpenAndWait(batch), 4u);
  // Three timeouts; each backward jump adds a moment.
  EXPECT_GE(plat::ClockNowMs() - before, 90000u);
  EXPECT_LT(plat::ClockNowMs() - before, 91000u);
  EXPECT_FALSE(Exists(flag));  // read-only: only the forced delete took it

  // The start names the command interpreter, the batch and the hidden window.
  std::vector<plat::JournalEntry> starts = plat::JournalEntries("process");
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_NE(starts[0].text.find("cmd.exe|"), std::string::npos) << starts[0].text;
  EXPECT_NE(starts[0].text.find("count.bat"), std::string::npos);
  EXPECT_NE(starts[0].text.find("|0|"), std::string::npos);  // SW_HIDE
}

// "timeout" came with Windows Vista: before it cmd finds no such program,
// says so and goes on at once. A ping of the machine itself waits a second
// per further echo request on every version.
TEST_F(Batches, TimeoutOnlyFromVistaOnAndPingWaitsEverywhere) {
  const std::u16string batch = temp_ + u"wait.bat";
  WriteBytes(batch,
             "@echo off\r\n"
             "timeout /t 30 /nobreak > nul\r\n"
             "ping -n 3 127.0.0.1 > nul\r\n"
             "exit 7\r\n");
  const struct {
    const char* os;
    uint64_t waited;  // seconds
    bool timeoutKnown;
  } cases[] = {{"5.1.2600", 2, false}, {"5.2.3790", 2, false}, {"6.0.6002", 32, true}, {"10.0.19045", 32, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.os);
    plat::SetMachineSetting("OsVersion", c.os);
    plat::JournalClear();
    const uint64_t before = plat::ClockNowMs();
    EXPECT_EQ(OpenAndWait(batch), 7u);
    EXPECT_GE(plat::ClockNowMs() - before, c.waited * 1000);
    EXPECT_LT(plat::ClockNowMs() - before, c.waited * 1000 + 1000);
    const std::vector<std::string> cmd = Texts("cmd");
    EXPECT_EQ(std::find(cmd.begin(), cmd.end(), "not recognized: timeout") == cmd.end(), c.timeoutKnown);
  }
  // Only the machine itself is pinged: another host stops the batch.
  WriteBytes(batch, "ping -n 2 10.0.0.1 > nul\r\nexit 7\r\n");
  EXPECT_EQ(OpenAndWait(batch), 1u);
}

TEST_F(Batches, ALineItDoesNotKnowStopsTheBatchAndIsJournalled) {
  const std::u16string marker = temp_ + u"marker.txt";
  WriteBytes(marker, "x");
  const std::u16string batch = temp_ + u"other.cmd";
  WriteBytes(batch, "@echo off\ncopy a b\ndel \"" + plat::Utf8(marker) + "\"\n");
  EXPECT_EQ(OpenAndWait(batch), 1u);
  EXPECT_TRUE(Exists(marker));
  std::vector<std::string> cmd = Texts("cmd");
  ASSERT_EQ(cmd.size(), 3u);
  EXPECT_EQ(cmd[1], "stopped at line 2: copy a b");

  // A goto to a label that is not there ends the batch as well.
  WriteBytes(batch, "goto nowhere\ndel \"" + plat::Utf8(marker) + "\"\n");
  EXPECT_EQ(OpenAndWait(batch), 1u);
  EXPECT_TRUE(Exists(marker));
}

TEST_F(Batches, SelfDeleteBatchWaitsForItsProgramThenRemovesItAndItself) {
  // The uninstaller's program runs, starts its batch hidden and ends a while
  // later; the batch outlives it.
  plat::test::WaitsInRealTime("the batch loops without waiting while the program sleeps, and a running process "
                              "holds the machine clock");
  const std::u16string program = proc_child::Install("Remover", "remover.exe");
  const std::u16string batch = temp_ + u"DelSelf.bat";
  const std::string p = plat::Utf8(program), b = plat::Utf8(batch);
  WriteBytes(batch, ":pepeat \n del \"" + p + "\" \n if exist \"" + p + "\" goto pepeat \n del \"" + b + "\"");

  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  std::u16string line = u"\"" + program + u"\" sleep 1000 shell \"" + batch + u"\" sleep 5000";
  ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  const uint64_t started = plat::ClockNowMs();
  // While the program runs its image cannot be deleted or written, only read.
  Sleep(500);
  SetLastError(0);
  EXPECT_FALSE(DeleteFileW(program.c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(CreateFileW(program.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  HANDLE reader = CreateFileW(program.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(reader, INVALID_HANDLE_VALUE);
  CloseHandle(reader);
  WCHAR folder[MAX_PATH];
  ASSERT_GT(GetFullPathNameW((program + u"\\..").c_str(), MAX_PATH, folder, nullptr), 0u);
  EXPECT_FALSE(RemoveDirectoryW(folder));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIR_NOT_EMPTY));

  ASSERT_EQ(WaitForSingleObject(pi.hProcess, INFINITE), WAIT_OBJECT_0);
  const uint64_t ended = plat::ClockNowMs();
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  EXPECT_GE(ended - started, 6000u);
  for (int i = 0; i < 600 && Exists(batch); ++i) Sleep(100);
  EXPECT_FALSE(Exists(program));
  EXPECT_FALSE(Exists(batch));

  // The program went once it had ended, then the batch; the batch looped on
  // the clock meanwhile.
  std::vector<plat::JournalEntry> deletes;
  for (const auto& e : plat::JournalEntries("file"))
    if (e.text.rfind("delete ", 0) == 0) deletes.push_back(e);
  ASSERT_EQ(deletes.size(), 2u);
  EXPECT_NE(deletes[0].text.find("remover.exe"), std::string::npos);
  EXPECT_NE(deletes[1].text.find("DelSelf.bat"), std::string::npos);
  EXPECT_EQ(deletes[0].program, "cmd.exe");
  EXPECT_GE(deletes[0].timeMs, ended);
  std::vector<std::string> cmd = Texts("cmd");
  ASSERT_FALSE(cmd.empty());
  EXPECT_EQ(cmd.back(), "end " + b + " 0");
}

}  // namespace
