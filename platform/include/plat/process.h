// Test hooks of the process, module and memory parts of the layer. Programs
// never need them; tests use them to run a program's entry in-process and to
// provoke the failures the product must survive.
#pragma once

#include <plat/machine.h>
#include <win/base.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// ---- Ending the process ----------------------------------------------------------
// What ExitProcess throws when the hook below is ThrowProcessExit, so that a
// test can call a program's entry and read the exit code it ended with.
struct ProcessExit {
  UINT code;
};
// Called by ExitProcess (and TerminateProcess on the current process) in place
// of exit(); when the hook returns, the process exits after all. Null restores exit().
void SetExitProcessHook(std::function<void(UINT code)> hook);
[[noreturn]] void ThrowProcessExit(UINT code);

// ---- The program's identity ----------------------------------------------------------
// The Windows image path (GetModuleFileNameW(NULL)) and command line
// (GetCommandLineW) of this process. A program started by CreateProcessW gets
// both from its parent; a test sets them to play a program of the machine.
void SetProgramImagePath(const std::u16string& windowsPath);
void SetProgramCommandLine(const std::u16string& commandLine);

// ---- The machine's running programs ---------------------------------------------
// What the machine knows of each of its live processes, this one included.
struct RunningProgram {
  DWORD pid = 0;
  std::u16string image;        // the Windows image path
  std::u16string commandLine;
  int show = -1;               // the show command it was started with; -1: none given
};
// The live processes of the machine, by process id.
std::vector<RunningProgram> RunningPrograms();

// ---- Memory ------------------------------------------------------------------------
// Makes the next `count` allocations of at least `minBytes` bytes through the
// Heap, Local, Global and Virtual functions fail as when memory is exhausted.
// FailAllocations(0) ends it. Returns how many such failures are still pending
// through PendingAllocationFailures.
void FailAllocations(unsigned count, size_t minBytes = 0);
unsigned PendingAllocationFailures();
// Gives back to the system the freed large blocks that the process heap
// keeps for later allocations, so that a test starts from a heap that
// keeps none, whatever ran before it in the process.
void ReleaseKeptHeapBlocks();

// Called by RaiseException; the default writes the code to standard error and
// aborts. A hook may throw to hand control back to a test.
void SetRaiseExceptionHook(std::function<void(DWORD code, DWORD flags, DWORD argc, const ULONG_PTR* args)> hook);

// ---- Missing system modules ------------------------------------------------------------
// The machine setting "MissingModules" lists system modules (or single exports)
// the machine lacks, ';'-separated: "wlanapi.dll" makes LoadLibrary fail with
// ERROR_MOD_NOT_FOUND, "wlanapi.dll!WlanConnect" makes GetProcAddress of that
// export fail with ERROR_PROC_NOT_FOUND. Names compare without letter case; a
// module name without an extension means a ".dll". With an empty `exportName`
// the question is whether the whole module is missing.
bool SystemModuleHidden(std::string_view dll, std::string_view exportName = {});
inline bool SystemModuleHidden(std::u16string_view dll, std::string_view exportName = {}) {
  return SystemModuleHidden(std::string_view(Utf8(dll)), exportName);
}
// Sets the list, e.g. "kernel32.dll!GetNativeSystemInfo;wlanapi.dll"; empty: none missing.
inline void SetMissingModules(std::string_view list) { SetMachineSetting("MissingModules", list); }

}  // namespace plat
