// Pieces shared by the process, pipe, shell-start and process-list code.
#pragma once

#include <win/base.h>

#include <string>
#include <string_view>
#include <vector>

#include "kobject.h"

namespace plat {

// ---- File descriptors behind handles ---------------------------------------------
// A pipe end or a standard handle: reads and writes go to a Linux descriptor.
// Pipe ends own theirs; the standard handles leave fds 0-2 open.
class FdStream : public KObject {
 public:
  FdStream(int fd, bool owned, KType type) : fd_(fd), owned_(owned), type_(type) {}
  ~FdStream() override;
  KType Type() const override { return type_; }
  BOOL Read(void* buffer, DWORD bytes, DWORD* done) override;
  BOOL Write(const void* buffer, DWORD bytes, DWORD* done) override;
  // Bytes that can be read without blocking; false with ERROR_BROKEN_PIPE when
  // the writing side is gone and nothing is left.
  bool Peek(void* buffer, DWORD size, DWORD* copied, DWORD* available);
  int Fd() const { return fd_; }

 private:
  int fd_;
  bool owned_;
  KType type_;
  std::mutex lock_;
  std::string peeked_;  // bytes PeekNamedPipe took out of the pipe, read first
};

// Windows programs see a failed write where Linux would send SIGPIPE.
void IgnoreBrokenPipeSignal();

// ---- Windows path pieces -------------------------------------------------------------
// The part after the last "\" or "/", and the part before it ("" without one).
std::u16string PathBaseName(std::u16string_view path);
std::u16string PathFolder(std::u16string_view path);

// The full path of the first candidate (made absolute against the current
// folder) that is an existing regular file, with its Linux path; "" when none is.
std::u16string FirstExistingFile(const std::vector<std::u16string>& candidates, std::string* linuxPath);

// ---- Command lines -------------------------------------------------------------
// CommandLineToArgvW's splitting.
std::vector<std::u16string> SplitCommandLine(std::u16string_view line);
// One argument quoted so that SplitCommandLine gives it back unchanged.
std::u16string QuoteArgument(std::u16string_view arg);

// This process's Windows image path and command line.
std::u16string ProgramImagePath();
std::u16string ProgramCommandLine();

// Environment variables through which a started program learns who it is.
constexpr const char* kCommandLineVariable = "VX_COMMAND_LINE";
constexpr const char* kImagePathVariable = "VX_IMAGE_PATH";
constexpr const char* kCurrentDirectoryVariable = "VX_CURRENT_DIRECTORY";
constexpr const char* kShowWindowVariable = "VX_SHOW_WINDOW";
// The descriptor that holds the program's image lock (see ShareLock::AcquireImage).
constexpr const char* kImageLockVariable = "VX_IMAGE_LOCK_FD";
// The read end of a pipe whose writer, the starting program, closes it once
// the start is journalled: the program waits for that before it does anything
// of its own, so no entry of it comes before the entry of its start.
constexpr const char* kStartGateVariable = "VX_START_GATE_FD";
// Waits, once, for the start gate this program was given (nothing without one).
void PassStartGate();

// A batch file's name (".bat", ".cmd"): such a file runs through "cmd.exe".
bool IsBatchFileName(std::u16string_view name);
// The system folder's "cmd.exe".
std::u16string CommandInterpreterPath();

// ---- Starting programs ---------------------------------------------------------------
struct StartRequest {
  std::u16string application;  // empty: taken from the command line
  std::u16string commandLine;
  std::u16string directory;    // empty: this process's current directory
  bool useStdHandles = false;
  bool inheritHandles = false;
  HANDLE stdHandles[3] = {nullptr, nullptr, nullptr};
  int show = -1;       // the show command the program is given; -1: none ("default")
  DWORD flags = 0;     // creation flags
};
struct StartResult {
  HANDLE process = nullptr;
  HANDLE thread = nullptr;
  DWORD pid = 0;
};
// Finds the program, starts it and journals the start as
// "image|command line|show command or default|flags (8 hex digits)|parent pid". False with the last
// error set (ERROR_FILE_NOT_FOUND for a program that does not exist).
bool StartProgram(const StartRequest& request, StartResult* result);

// The path of a shell folder (CSIDL_SYSTEM, CSIDL_WINDOWS), "" when unknown.
std::u16string SystemFolderPath(int csidl);

// The Windows path of a program named at the start of a command line, by
// the search CreateProcess uses; empty when none exists.
std::u16string FindProgram(std::u16string_view name);

// ---- The machine's process list -----------------------------------------------------
// Registers this process under <root>/processes (again after a root change).
void EnsureProcessRegistered();
struct ProcessRecord {
  DWORD pid;
  DWORD parent;
  std::u16string image;
  std::u16string commandLine;
  int show = -1;  // the show command it was started with; -1: none given
};
// Writes the record of a process this one started, before it runs far
// enough to write its own, so that the process list has it at once.
void RecordProcess(int pid, const std::u16string& image, const std::u16string& commandLine, int show);
// Live processes of the machine, this one included.
std::vector<ProcessRecord> MachineProcesses();
bool FindMachineProcess(DWORD pid, ProcessRecord* record);
// The Linux start time of a process (clock ticks since boot), 0 when gone.
uint64_t ProcessStartTime(int pid);

// The handle object of a process started by this one, or of another process of the machine.
KRef OpenProcessObject(DWORD pid);
DWORD ProcessIdOf(HANDLE process);  // 0 with ERROR_INVALID_HANDLE

}  // namespace plat
