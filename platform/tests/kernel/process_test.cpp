#include <gtest/gtest.h>
#include <plat/failcall.h>
#include <plat/machine.h>
#include <plat/process.h>
#include <plat/uitest.h>
#include <windows.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "../../src/kernel/kobject.h"
#include "proc_child_fixture.h"

namespace {

std::u16string InstallChild(const std::string& folder = "Tools", const std::string& name = "child.exe") {
  return proc_child::Install(folder, name);
}

DWORD Wait(HANDLE h, DWORD ms) {
  plat::KRef o = plat::LookupHandle(h);
  return plat::WaitObjects(&o, 1, false, ms);
}

// Everything the pipe gives until its writer is gone.
std::string ReadAll(HANDLE readEnd, DWORD* endError) {
  std::string out;
  char buf[64];
  DWORD got = 0;
  while (ReadFile(readEnd, buf, sizeof buf, &got, nullptr)) out.append(buf, got);
  *endError = GetLastError();
  return out;
}

struct Child {
  PROCESS_INFORMATION pi{};
  HANDLE readEnd = nullptr;
  bool started = false;

  // Starts `commandLine` with its standard output on a pipe.
  explicit Child(std::u16string commandLine, const WCHAR* application = nullptr) {
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE writeEnd = nullptr;
    EXPECT_TRUE(CreatePipe(&readEnd, &writeEnd, &sa, 0));
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = readEnd;
    si.hStdOutput = writeEnd;
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    started = CreateProcessW(application, commandLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                             nullptr, &si, &pi);
    CloseHandle(writeEnd);  // the child holds its own copy
  }
  ~Child() {
    if (pi.hProcess) CloseHandle(pi.hProcess);
    if (pi.hThread) CloseHandle(pi.hThread);
    if (readEnd) CloseHandle(readEnd);
  }
  DWORD ExitCode() {
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
    return code;
  }
};

TEST(CreateProcess, ChildWritesToInheritedPipeAndItsExitCodeIsReadBack) {
  std::u16string exe = InstallChild();
  plat::JournalClear();
  Child child(u"\"" + exe + u"\" out \"hello pipe\" exit 7");
  ASSERT_TRUE(child.started) << GetLastError();
  DWORD endError = 0;
  EXPECT_EQ(ReadAll(child.readEnd, &endError), "hello pipe");
  EXPECT_EQ(endError, static_cast<DWORD>(ERROR_BROKEN_PIPE));
  EXPECT_EQ(Wait(child.pi.hProcess, 10000), plat::kWaitObject0);
  EXPECT_EQ(Wait(child.pi.hThread, 0), plat::kWaitObject0);
  EXPECT_EQ(child.ExitCode(), 7u);
  auto started = plat::JournalEntries("process");
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].text, "C:\\Tools\\child.exe|\"C:\\Tools\\child.exe\" out \"hello pipe\" exit 7|default|08000000|" +
                                std::to_string(GetCurrentProcessId()));
}

TEST(CreateProcess, ChildSeesItsWindowsCommandLineImagePathAndFolder) {
  InstallChild("Program Files/VX Tools");
  // Unquoted with blanks: the shortest run of words that names a program wins.
  Child child(u"C:\\Program Files\\VX Tools\\child whoami");
  ASSERT_TRUE(child.started) << GetLastError();
  DWORD endError = 0;
  std::string text = ReadAll(child.readEnd, &endError);
  EXPECT_EQ(text, "C:\\Program Files\\VX Tools\\child whoami\nC:\\Program Files\\VX Tools\\child.exe\nC:\\\n");
  EXPECT_EQ(Wait(child.pi.hProcess, 10000), plat::kWaitObject0);
  EXPECT_EQ(child.ExitCode(), 0u);
}

TEST(CreateProcess, ApplicationNameAndStandardInput) {
  std::u16string exe = InstallChild();
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE inRead, inWrite, outRead, outWrite;
  ASSERT_TRUE(CreatePipe(&inRead, &inWrite, &sa, 0));
  ASSERT_TRUE(CreatePipe(&outRead, &outWrite, &sa, 0));
  SetHandleInformation(inWrite, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = inRead;
  si.hStdOutput = outWrite;
  si.hStdError = outWrite;
  PROCESS_INFORMATION pi{};
  WCHAR line[] = u"child echo";
  ASSERT_TRUE(CreateProcessW(exe.c_str(), line, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi));
  CloseHandle(inRead);
  CloseHandle(outWrite);
  DWORD done = 0;
  ASSERT_TRUE(WriteFile(inWrite, "ping", 4, &done, nullptr));
  CloseHandle(inWrite);
  DWORD endError = 0;
  EXPECT_EQ(ReadAll(outRead, &endError), "ping");
  EXPECT_EQ(Wait(pi.hProcess, 10000), plat::kWaitObject0);
  CloseHandle(outRead);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
}

TEST(CreateProcess, MissingProgramOrFolderFailsWithTheWindowsError) {
  struct Case {
    const char16_t* app;
    const char16_t* line;
    const char16_t* dir;
    DWORD error;
  } cases[] = {
      {nullptr, u"C:\\Nowhere\\tool.exe -a", nullptr, ERROR_FILE_NOT_FOUND},
      {nullptr, u"notthere", nullptr, ERROR_FILE_NOT_FOUND},
      {u"C:\\Tools\\missing.exe", nullptr, nullptr, ERROR_FILE_NOT_FOUND},
      {nullptr, u"C:\\Tools\\child.exe", u"C:\\No\\Such\\Folder", ERROR_DIRECTORY},
      {nullptr, nullptr, nullptr, ERROR_INVALID_PARAMETER},
  };
  InstallChild();
  plat::JournalClear();
  for (const auto& c : cases) {
    std::u16string line = c.line ? c.line : u"";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    SetLastError(0);
    EXPECT_FALSE(CreateProcessW(c.app, c.line ? line.data() : nullptr, nullptr, nullptr, FALSE, 0, nullptr, c.dir, &si,
                                &pi));
    EXPECT_EQ(GetLastError(), c.error) << plat::Utf8(line);
    EXPECT_EQ(pi.hProcess, nullptr);
  }
  EXPECT_TRUE(plat::JournalEntries("process").empty());
}

TEST(CreateProcess, BareNameIsFoundInTheProgramsFolder) {
  InstallChild("Setup", "helper.exe");
  plat::SetProgramImagePath(u"C:\\Setup\\setup.exe");
  plat::JournalClear();
  EXPECT_GT(WinExec("helper exit 3", SW_SHOWNORMAL), 31u);
  auto started = plat::JournalEntries("process");
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].text, "C:\\Setup\\helper.exe|helper exit 3|1|00000000|" + std::to_string(GetCurrentProcessId()));
  EXPECT_EQ(WinExec("nosuchprogram", SW_SHOWNORMAL), static_cast<UINT>(ERROR_FILE_NOT_FOUND));
}

TEST(Processes, TerminateWaitsEnumerationAndBadHandles) {
  InstallChild("Tools", "Sleeper.EXE");
  Child child(u"C:\\tools\\sleeper.exe wait 20000");
  ASSERT_TRUE(child.started) << GetLastError();
  EXPECT_EQ(child.ExitCode(), STILL_ACTIVE);
  EXPECT_EQ(Wait(child.pi.hProcess, 0), plat::kWaitTimeout);

  // The machine's process list names the child by its image's base name.
  DWORD ids[1024], needed = 0;
  ASSERT_TRUE(EnumProcesses(ids, sizeof ids, &needed));
  bool seen = false;
  for (DWORD i = 0; i < needed / sizeof(DWORD); ++i) {
    if (ids[i] != child.pi.dwProcessId) continue;
    seen = true;
    HANDLE h = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, ids[i]);
    ASSERT_NE(h, nullptr);
    HMODULE first;
    DWORD bytes = 0;
    ASSERT_TRUE(EnumProcessModules(h, &first, sizeof first, &bytes));
    WCHAR name[MAX_PATH];
    ASSERT_GT(GetModuleBaseNameW(h, first, name, MAX_PATH), 0u);
    EXPECT_EQ(std::u16string(name), u"sleeper.exe");
    CloseHandle(h);
  }
  EXPECT_TRUE(seen);

  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  bool inSnapshot = false;
  for (BOOL ok = Process32FirstW(snap, &entry); ok; ok = Process32NextW(snap, &entry))
    if (entry.th32ProcessID == child.pi.dwProcessId)
      inSnapshot = std::u16string(entry.szExeFile) == u"sleeper.exe" && entry.th32ParentProcessID == GetCurrentProcessId();
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
  EXPECT_TRUE(inSnapshot);
  CloseHandle(snap);

  HANDLE killer = OpenProcess(PROCESS_TERMINATE, FALSE, child.pi.dwProcessId);
  ASSERT_NE(killer, nullptr);
  EXPECT_TRUE(TerminateProcess(killer, 42));
  CloseHandle(killer);
  EXPECT_EQ(Wait(child.pi.hProcess, 10000), plat::kWaitObject0);
  EXPECT_EQ(child.ExitCode(), 42u);
  SetLastError(0);
  EXPECT_FALSE(TerminateProcess(child.pi.hProcess, 1));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));

  // An ended process leaves the list.
  ASSERT_TRUE(EnumProcesses(ids, sizeof ids, &needed));
  for (DWORD i = 0; i < needed / sizeof(DWORD); ++i) EXPECT_NE(ids[i], child.pi.dwProcessId);

  HANDLE bogus = reinterpret_cast<HANDLE>(0x7770);
  DWORD code;
  SetLastError(0);
  EXPECT_FALSE(GetExitCodeProcess(bogus, &code));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  SetLastError(0);
  EXPECT_EQ(OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, 0x7FFFFFF0), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_TRUE(GetExitCodeProcess(GetCurrentProcess(), &code));
  EXPECT_EQ(code, STILL_ACTIVE);
}

// In real time, the end of a process that another program started (its
// handle from OpenProcess) is seen soon after it ends, whether its parent
// lives on without waiting for it or ended before it, and whether this
// thread waits on the handle or pumps its messages until a look at the
// handle finds it signalled (a test driver's wait: no message comes when
// the process ends). Each wait would last a minute if the end were missed.
TEST(Processes, TheEndOfAnotherProgramsChildIsSeenSoonInRealTime) {
  const std::u16string exe = InstallChild();
  const struct {
    const char* what;
    std::u16string parentThen;
    bool pump;
  } cases[] = {
      {"the parent lives on, a wait", u" wait 30000", false},
      {"the parent lives on, a pump", u" wait 30000", true},
      {"the parent ended first, a wait", u"", false},
      {"the parent ended first, a pump", u"", true},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    Child parent(u"\"" + exe + u"\" start \"\\\"" + exe + u"\\\" wait 300\"" + k.parentThen);
    ASSERT_TRUE(parent.started) << GetLastError();
    std::string line;
    char c = 0;
    DWORD got = 0;
    while (line.find('\n') == std::string::npos && ReadFile(parent.readEnd, &c, 1, &got, nullptr) && got == 1)
      line += c;
    ASSERT_EQ(line.rfind("pid=", 0), 0u) << line;
    HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(std::stoul(line.substr(4))));
    ASSERT_NE(h, nullptr);
    const auto began = std::chrono::steady_clock::now();
    if (k.pump) {
      EXPECT_TRUE(plat::uitest::PumpUntil([&] { return WaitForSingleObject(h, 0) == WAIT_OBJECT_0; }, 60000));
    } else {
      EXPECT_EQ(WaitForSingleObject(h, 60000), WAIT_OBJECT_0);
    }
    // Far more than the child lives, far less than the time-out.
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(30));
    CloseHandle(h);
    TerminateProcess(parent.pi.hProcess, 0);
    EXPECT_EQ(Wait(parent.pi.hProcess, 10000), plat::kWaitObject0);
  }
}

TEST(Pipes, PeekCountsWithoutTakingAndEndGivesBrokenPipe) {
  HANDLE r, w;
  ASSERT_TRUE(CreatePipe(&r, &w, nullptr, 0));
  DWORD done = 0, avail = 99, peeked = 0;
  ASSERT_TRUE(PeekNamedPipe(r, nullptr, 0, nullptr, &avail, nullptr));
  EXPECT_EQ(avail, 0u);
  ASSERT_TRUE(WriteFile(w, "abcdef", 6, &done, nullptr));
  char buf[8] = {};
  ASSERT_TRUE(PeekNamedPipe(r, buf, 3, &peeked, &avail, nullptr));
  EXPECT_EQ(peeked, 3u);
  EXPECT_EQ(avail, 6u);
  EXPECT_EQ(std::string(buf, 3), "abc");
  CloseHandle(w);
  ASSERT_TRUE(ReadFile(r, buf, 8, &done, nullptr));
  std::string got(buf, done);
  while (got.size() < 6 && ReadFile(r, buf, 8, &done, nullptr)) got.append(buf, done);
  EXPECT_EQ(got, "abcdef");
  SetLastError(0);
  EXPECT_FALSE(ReadFile(r, buf, 8, &done, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BROKEN_PIPE));
  EXPECT_FALSE(PeekNamedPipe(r, nullptr, 0, nullptr, &avail, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BROKEN_PIPE));
  CloseHandle(r);

  // Writing when nobody can read any more fails instead of killing the process.
  ASSERT_TRUE(CreatePipe(&r, &w, nullptr, 0));
  CloseHandle(r);
  SetLastError(0);
  EXPECT_FALSE(WriteFile(w, "x", 1, &done, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_DATA));
  CloseHandle(w);
}

TEST(ShellExecute, OpenStartsProgramsAndJournalsDocuments) {
  std::u16string exe = InstallChild();
  plat::JournalClear();
  EXPECT_GT(reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, u"open", u"http://www.example.com/", nullptr, nullptr,
                                                    SW_SHOWNORMAL)),
            32);
  SHELLEXECUTEINFOW sei{};
  sei.cbSize = sizeof sei;
  sei.fMask = SEE_MASK_NOCLOSEPROCESS;
  sei.lpVerb = u"open";
  sei.lpFile = exe.c_str();
  sei.lpParameters = u"exit 5";
  sei.nShow = SW_SHOWNORMAL;
  ASSERT_TRUE(ShellExecuteExW(&sei));
  ASSERT_NE(sei.hProcess, nullptr);
  EXPECT_EQ(Wait(sei.hProcess, 10000), plat::kWaitObject0);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeProcess(sei.hProcess, &code));
  EXPECT_EQ(code, 5u);
  CloseHandle(sei.hProcess);
  EXPECT_EQ(reinterpret_cast<INT_PTR>(
                ShellExecuteW(nullptr, u"open", u"C:\\Tools\\gone.exe", nullptr, nullptr, SW_SHOWNORMAL)),
            SE_ERR_FNF);

  auto shell = plat::JournalEntries("shell");
  ASSERT_EQ(shell.size(), 1u);
  EXPECT_EQ(shell[0].text, "open|http://www.example.com/||1");
  auto started = plat::JournalEntries("process");
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].text, "C:\\Tools\\child.exe|\"C:\\Tools\\child.exe\" exit 5|1|00000000|" +
                                std::to_string(GetCurrentProcessId()));
}

TEST(ExitProcess, HookHandsTheCodeBackToTheTest) {
  plat::SetExitProcessHook(plat::ThrowProcessExit);
  try {
    ExitProcess(1);
    FAIL() << "ExitProcess returned";
  } catch (const plat::ProcessExit& e) {
    EXPECT_EQ(e.code, 1u);
  }
  try {
    TerminateProcess(GetCurrentProcess(), 9);
    FAIL() << "TerminateProcess of this process returned";
  } catch (const plat::ProcessExit& e) {
    EXPECT_EQ(e.code, 9u);
  }
  plat::SetExitProcessHook(nullptr);
}

}  // namespace

namespace {

// The show command of every start is journalled, and the started program
// reads it from its start-up information.
TEST(StartShowCommand, IsJournalledAndSeenByTheProgram) {
  std::u16string exe = InstallChild();
  const std::string parent = std::to_string(GetCurrentProcessId());
  plat::JournalClear();
  STARTUPINFOW hidden{};
  hidden.dwFlags = STARTF_USESHOWWINDOW;
  hidden.wShowWindow = SW_HIDE;
  EXPECT_EQ(proc_child::Start(u"\"" + exe + u"\" show", &hidden).output, "show=0\n");
  EXPECT_EQ(proc_child::Start(u"\"" + exe + u"\" show").output, "show=1\n");  // none given: normal
  auto started = plat::JournalEntries("process");
  ASSERT_EQ(started.size(), 2u);
  EXPECT_EQ(started[0].text, "C:\\Tools\\child.exe|\"C:\\Tools\\child.exe\" show|0|00000000|" + parent);
  EXPECT_EQ(started[1].text, "C:\\Tools\\child.exe|\"C:\\Tools\\child.exe\" show|default|00000000|" + parent);

  plat::JournalClear();
  EXPECT_GT(reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, u"open", exe.c_str(), nullptr, nullptr, SW_HIDE)), 32);
  EXPECT_GT(WinExec("C:\\Tools\\child.exe exit 0", SW_SHOWMINIMIZED), 31u);
  started = plat::JournalEntries("process");
  ASSERT_EQ(started.size(), 2u);
  EXPECT_EQ(started[0].text, "C:\\Tools\\child.exe|\"C:\\Tools\\child.exe\"|0|00000000|" + parent);
  EXPECT_EQ(started[1].text, "C:\\Tools\\child.exe|C:\\Tools\\child.exe exit 0|2|00000000|" + parent);
}

}  // namespace

TEST(ShellExecute, ScriptedFailureOfADocumentOpen) {
  std::filesystem::create_directories(std::filesystem::path(plat::MachineRoot()) / "c" / "Docs");
  std::ofstream(std::filesystem::path(plat::MachineRoot()) / "c" / "Docs" / "guide.pdf") << "%PDF";
  plat::JournalClear();
  plat::FailCallOnce("ShellExecuteW", SE_ERR_NOASSOC);
  EXPECT_EQ(reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, nullptr, u"C:\\Docs\\guide.pdf", nullptr, nullptr, SW_SHOW)),
            SE_ERR_NOASSOC);
  EXPECT_TRUE(plat::JournalEntries("shell").empty());
  EXPECT_GT(reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, nullptr, u"C:\\Docs\\guide.pdf", nullptr, nullptr, SW_SHOW)),
            32);
  EXPECT_EQ(plat::JournalEntries("shell").size(), 1u);
}

namespace {

// A program's start is journalled before the program can run: whatever the
// program journals comes after. The journal is held while the programs start,
// so that each start waits to be journalled while its program is on its way.
TEST(CreateProcess, AProgramsStartIsJournalledBeforeItRuns) {
  const std::u16string exe = InstallChild();
  plat::JournalClear();
  constexpr int kPrograms = 12;
  std::vector<std::thread> starters;
  std::atomic<int> started{0};
  {
    const std::string journal = plat::MachineRoot() + "/journal.jsonl";
    const int fd = open(journal.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX), 0);
    for (int i = 0; i < kPrograms; ++i)
      starters.emplace_back([&, i] {
        std::u16string line = u"\"" + exe + u"\" debug program-" + plat::Utf16(std::to_string(i)) + u" exit 0";
        STARTUPINFOW si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return;
        WaitForSingleObject(pi.hProcess, INFINITE);
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
        started.fetch_add(1);
      });
    // The programs would be running by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    flock(fd, LOCK_UN);
    close(fd);
  }
  for (auto& t : starters) t.join();
  ASSERT_EQ(started.load(), kPrograms);
  std::vector<std::string> order;
  for (const auto& e : plat::JournalEntries())
    if (e.kind == "process" || e.kind == "debug")
      for (int i = 0; i < kPrograms; ++i)
        if (e.text.find("program-" + std::to_string(i)) != std::string::npos)
          order.push_back(e.kind + ":" + std::to_string(i));
  for (int i = 0; i < kPrograms; ++i) {
    SCOPED_TRACE(i);
    const auto start = std::find(order.begin(), order.end(), "process:" + std::to_string(i));
    const auto own = std::find(order.begin(), order.end(), "debug:" + std::to_string(i));
    ASSERT_NE(start, order.end());
    ASSERT_NE(own, order.end());
    EXPECT_LT(start, own);
  }
}

}  // namespace
