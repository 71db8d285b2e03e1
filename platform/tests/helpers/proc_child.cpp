// A program that platform tests start as a second process of the machine.
// Its arguments are steps done in order:
//   out <text>    writes <text> to its standard output
//   whoami        writes its command line, image path and current folder, one a line
//   echo          copies its standard input to its standard output until the end
//   wait <ms>     sleeps
//   await <file>  runs, without waiting on the machine clock, until <file> exists
//   exit <code>   ends with ExitProcess(<code>)
//   debug <text>  writes <text> to the debugger output
//   box <text>    shows a message box (OK and Cancel) and writes "answer=<n>"
//   sleep <ms>    sleeps on the machine clock
//   ticks         writes "ticks=<GetTickCount64>"
//   show          writes "show=<wShowWindow>" of its start-up information
//   shell <file>  opens <file> through the shell, hidden, and writes "shell=<result>"
//   last <ms> <code>  the first thread ends (ExitThread) and a second one
//                 sleeps <ms> on the machine clock, then ends the program
//                 with ExitProcess(<code>)
//   load <dll>    loads a module (kept loaded) and writes "load=<1 or 0>"
//   set <key> <value>  sets a machine setting
//   start <line>  starts the program of <line>, keeps its handles without
//                 waiting on them, and writes "pid=<its process id>"
//   ready <kind> <ready> <go> <ms>  opens the named objects <ready> and <go>
//                 of <kind> ("event" or "semaphore"), signals <ready> (sets
//                 it, or releases it once) and waits <ms> on <go> on the
//                 machine clock; the program's result is then 0 if <go>
//                 ended the wait, else 1
// Without an exit step it returns 0 from main.
#include <plat/machine.h>
#include <windows.h>

#include <unistd.h>

#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/lsan_interface.h>
#endif

#include <cstdlib>
#include <string>

namespace {

struct LastThread {
  DWORD sleepMs;
  UINT code;
};

DWORD WINAPI RunLastThread(LPVOID param) {
  const LastThread last = *static_cast<LastThread*>(param);
  Sleep(last.sleepMs);
  ExitProcess(last.code);
}

bool Put(const std::string& text) {
  DWORD done = 0;
  return WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()), &done, nullptr) &&
         done == text.size();
}

}  // namespace

int main() {
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!argv) return 100;
  int rc = 0;
  for (int i = 1; i < argc; ++i) {
    std::string step = plat::Utf8(argv[i]);
    std::string arg = i + 1 < argc ? plat::Utf8(argv[i + 1]) : std::string();
    if (step == "out") {
      if (!Put(arg)) rc = 101;
      ++i;
    } else if (step == "whoami") {
      WCHAR image[MAX_PATH], dir[MAX_PATH];
      GetModuleFileNameW(nullptr, image, MAX_PATH);
      GetCurrentDirectoryW(MAX_PATH, dir);
      Put(plat::Utf8(GetCommandLineW()) + "\n" + plat::Utf8(image) + "\n" + plat::Utf8(dir) + "\n");
    } else if (step == "echo") {
      char buf[256];
      DWORD got = 0;
      while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buf, sizeof buf, &got, nullptr) && got > 0)
        Put(std::string(buf, got));
    } else if (step == "wait") {
      usleep(static_cast<useconds_t>(atoi(arg.c_str())) * 1000);
      ++i;
    } else if (step == "await") {
      while (GetFileAttributesW(argv[i + 1]) == INVALID_FILE_ATTRIBUTES) usleep(1000);
      ++i;
    } else if (step == "debug") {
      OutputDebugStringA(arg.c_str());
      ++i;
    } else if (step == "box") {
      int answer = MessageBoxW(nullptr, argv[i + 1], u"child", MB_OKCANCEL);
      Put("answer=" + std::to_string(answer) + "\n");
      ++i;
    } else if (step == "sleep") {
      Sleep(static_cast<DWORD>(atoi(arg.c_str())));
      ++i;
    } else if (step == "ticks") {
      Put("ticks=" + std::to_string(GetTickCount64()) + "\n");
    } else if (step == "show") {
      STARTUPINFOW si;
      GetStartupInfoW(&si);
      Put("show=" + std::to_string(si.wShowWindow) + "\n");
    } else if (step == "shell") {
      INT_PTR r = reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, u"open", argv[i + 1], nullptr, nullptr, SW_HIDE));
      Put("shell=" + std::to_string(r) + "\n");
      ++i;
    } else if (step == "set") {
      plat::SetMachineSetting(arg, i + 2 < argc ? plat::Utf8(argv[i + 2]) : std::string());
      i += 2;
    } else if (step == "load") {
      Put(std::string("load=") + (LoadLibraryW(argv[i + 1]) ? "1" : "0") + "\n");
      ++i;
    } else if (step == "last") {
#ifdef __SANITIZE_ADDRESS__
      // The C library runs no thread-local destructors for a first thread
      // that ends this way: what they would free is not this program's leak.
      __lsan_disable();
#endif
      static LastThread last;
      last = {static_cast<DWORD>(atoi(arg.c_str())), static_cast<UINT>(i + 2 < argc ? atoi(plat::Utf8(argv[i + 2]).c_str()) : 0)};
      LocalFree(argv);
      HANDLE thread = CreateThread(nullptr, 0, &RunLastThread, &last, 0, nullptr);
      if (!thread) return 102;
      CloseHandle(thread);
      ExitThread(0);
    } else if (step == "start") {
      STARTUPINFOW si{};
      si.cb = sizeof si;
      PROCESS_INFORMATION pi{};
      std::u16string line(argv[i + 1]);
      if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return 103;
      Put("pid=" + std::to_string(pi.dwProcessId) + "\n");
      ++i;
    } else if (step == "ready") {
      if (i + 4 >= argc) return 104;
      const bool semaphore = arg == "semaphore";
      HANDLE ready = semaphore ? OpenSemaphoreW(SEMAPHORE_MODIFY_STATE, FALSE, argv[i + 2])
                               : OpenEventW(EVENT_MODIFY_STATE, FALSE, argv[i + 2]);
      HANDLE go =
          semaphore ? OpenSemaphoreW(SYNCHRONIZE, FALSE, argv[i + 3]) : OpenEventW(SYNCHRONIZE, FALSE, argv[i + 3]);
      if (!ready || !go || !(semaphore ? ReleaseSemaphore(ready, 1, nullptr) : SetEvent(ready))) return 105;
      rc = WaitForSingleObject(go, static_cast<DWORD>(atoi(plat::Utf8(argv[i + 4]).c_str()))) == WAIT_OBJECT_0 ? 0 : 1;
      CloseHandle(ready);
      CloseHandle(go);
      i += 4;
    } else if (step == "exit") {
      LocalFree(argv);
      ExitProcess(static_cast<UINT>(atoi(arg.c_str())));
    }
  }
  LocalFree(argv);
  return rc;
}
