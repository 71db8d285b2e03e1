// The shell's "open" and WinExec: programs are started as CreateProcess
// starts them; documents and addresses have no program on this machine to
// open them, so their opening is journalled as "shell" and reported as done.
#include <plat/failcall.h>
#include <plat/machine.h>
#include <windows.h>

#include <sys/stat.h>

#include "files_internal.h"
#include "paths.h"
#include "process_internal.h"

namespace plat {
namespace {

// Turns requests to open something into either a started process or a journal entry. Both
// ShellExecute forms and ShellExecuteExW end in ShellOpen, which sorts the name into program,
// batch file or anything else, and returns a code where only values above 32 mean success. WinExec
// bypasses that sorting and hands its whole command line to StartProgram. Handles of a started
// process come back in a StartResult, which each entry point passes to CloseStarted before it
// returns.
constexpr INT_PTR kShellDone = 42;  // any value above 32 means success

bool IsAddress(std::u16string_view file) {
  return file.find(u"://") != std::u16string_view::npos || file.substr(0, 7) == u"mailto:";
}

// A dot counts as an extension only after the last separator: in C:\my.dir\tool the dot is at 5
// and the separator at 9, so the name has no extension and is taken for a program.
bool IsProgramName(std::u16string_view file) {
  size_t sep = file.find_last_of(u"\\/");
  size_t dot = file.find_last_of(u'.');
  if (dot == std::u16string_view::npos || (sep != std::u16string_view::npos && dot < sep)) return true;
  std::u16string_view ext = file.substr(dot);
  return NameEquals(ext, u".exe") || NameEquals(ext, u".com");
}

// Anything stat finds will do, so a folder counts as existing too.
bool DocumentExists(const std::u16string& file) {
  std::string linuxPath;
  DWORD error;
  struct stat st;
  return ToLinuxPath(file, &linuxPath, &error) && stat(linuxPath.c_str(), &st) == 0;
}

// The shell's result code for a failed start.
INT_PTR ShellError(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND: return SE_ERR_FNF;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_DIRECTORY: return SE_ERR_PNF;
    case ERROR_ACCESS_DENIED: return SE_ERR_ACCESSDENIED;
    case ERROR_NOT_ENOUGH_MEMORY: return SE_ERR_OOM;
    default: return SE_ERR_NOASSOC;
  }
}

INT_PTR ShellOpen(const WCHAR* verb, const WCHAR* file, const WCHAR* parameters, const WCHAR* directory, int show,
                  StartResult* started) {
  if (!file || !*file) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return SE_ERR_FNF;
  }
  std::u16string v = verb ? verb : u"";
  std::u16string f = file;
  std::u16string p = parameters ? parameters : u"";
  // A null or empty verb means open. With another verb even an .exe is not started: it only has to
  // exist, and is then journalled.
  bool open = v.empty() || NameEquals(v, u"open");
  if (open && !IsAddress(f) && IsProgramName(f)) {
    std::u16string image = FindProgram(QuoteArgument(f));
    if (image.empty()) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return SE_ERR_FNF;
    }
    StartRequest req;
    req.application = image;
    // The shell quotes the program's path whatever it holds.
    req.commandLine = u"\"" + image + u"\"" + (p.empty() ? u"" : u" " + p);
    if (directory) req.directory = directory;
    req.show = show;
    if (!StartProgram(req, started)) return ShellError(GetLastError());
    return kShellDone;
  }
  // Addresses skip the look on disk, but still pass the failure hook below.
  if (!IsAddress(f) && !DocumentExists(f)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return SE_ERR_FNF;
  }
  // A test can make the open of an existing document fail: the request's
  // code is the shell's result (32 or below).
  CallFailure failure;
  if (CallFails("ShellExecuteW", &failure)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    // A requested code above 32 would read as success, so 40, for instance, becomes
    // SE_ERR_NOASSOC.
    return failure.code <= 32 ? static_cast<INT_PTR>(failure.code) : SE_ERR_NOASSOC;
  }
  // A batch file opens in the command interpreter.
  if (open && IsBatchFileName(f)) {
    std::u16string full;
    DWORD error;
    if (!FullWindowsPath(f, &full, &error)) full = f;
    StartRequest req;
    req.application = CommandInterpreterPath();
    req.commandLine = u"\"" + req.application + u"\" /c \"\"" + full + u"\"" + (p.empty() ? u"" : u" " + p) + u"\"";
    if (directory) req.directory = directory;
    req.show = show;
    if (!StartProgram(req, started)) return ShellError(GetLastError());
    return kShellDone;
  }
  // Empty fields keep their bars: a.txt with no verb or parameters and show 1 is journalled as
  // |a.txt||1.
  JournalAdd("shell", Utf8(v) + "|" + Utf8(f) + "|" + Utf8(p) + "|" + std::to_string(show));
  return kShellDone;
}

void CloseStarted(const StartResult& started, bool keepProcess) {
  if (started.thread) CloseHandle(started.thread);
  if (started.process && !keepProcess) CloseHandle(started.process);
}

}  // namespace
}  // namespace plat

extern "C" {

HINSTANCE WINAPI ShellExecuteW(HWND, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory, INT show) {
  plat::StartResult started;
  INT_PTR result = plat::ShellOpen(verb, file, parameters, directory, show, &started);
  plat::CloseStarted(started, false);
  return reinterpret_cast<HINSTANCE>(result);
}

HINSTANCE WINAPI ShellExecuteA(HWND hwnd, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR directory, INT show) {
  std::u16string v = plat::Wide(verb), f = plat::Wide(file), p = plat::Wide(parameters), d = plat::Wide(directory);
  // Null stays null, since ShellOpen puts any non-null directory, even an empty one, into the
  // request.
  return ShellExecuteW(hwnd, verb ? v.c_str() : nullptr, file ? f.c_str() : nullptr,
                       parameters ? p.c_str() : nullptr, directory ? d.c_str() : nullptr, show);
}

BOOL WINAPI ShellExecuteExW(SHELLEXECUTEINFOW* info) {
  if (!info || info->cbSize != sizeof *info) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  plat::StartResult started;
  INT_PTR result = plat::ShellOpen(info->lpVerb, info->lpFile, info->lpParameters, info->lpDirectory, info->nShow, &started);
  bool keep = (info->fMask & SEE_MASK_NOCLOSEPROCESS) != 0;
  plat::CloseStarted(started, keep);
  info->hInstApp = reinterpret_cast<HINSTANCE>(result);
  // With the flag the caller owns this handle and must close it; without it the handle is already
  // closed, so null is given.
  info->hProcess = keep ? started.process : nullptr;
  return result > 32 ? TRUE : FALSE;
}

UINT WINAPI WinExec(LPCSTR commandLine, UINT show) {
  if (!commandLine || !*commandLine) return ERROR_FILE_NOT_FOUND;
  plat::StartRequest req;
  req.commandLine = plat::Utf16(commandLine);
  req.show = static_cast<int>(show);
  plat::StartResult started;
  if (!plat::StartProgram(req, &started)) {
    DWORD error = GetLastError();
    // Other errors fold into 2: access denied, for example, is reported as file not found.
    return error == ERROR_BAD_EXE_FORMAT ? 11u : error == ERROR_PATH_NOT_FOUND ? 3u : static_cast<UINT>(ERROR_FILE_NOT_FOUND);
  }
  plat::CloseStarted(started, false);
  // WinExec callers take values above 31 as success.
  return 33;
}

}  // extern "C"
