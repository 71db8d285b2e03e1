// The command line of this process, its splitting by the Windows rules, and
// the start-up information a program reads about itself.
#include <plat/machine.h>
#include <plat/process.h>
#include <windows.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>

#include "files_internal.h"
#include "paths.h"
#include "process_internal.h"

namespace plat {
namespace {

bool IsBlank(WCHAR c) { return c == u' ' || c == u'\t'; }

struct Identity {
  std::mutex lock;
  bool loaded = false;
  std::u16string image;
  std::u16string commandLine;
  std::string commandLineA;
};

Identity& Id() {
  static Identity* id = new Identity;  // read during exit as well
  return *id;
}

std::string LinuxProgramPath() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  buf[n] = 0;
  return buf;
}

// A program started outside the machine (a test binary, a program run from
// the shell) is named by its file, at the root of the system drive when it
// lies outside the machine root.
std::u16string DefaultImagePath() {
  if (const char* env = getenv(kImagePathVariable); env && *env) return Utf16(env);
  std::string linuxPath = LinuxProgramPath();
  std::u16string win = linuxPath.empty() ? std::u16string() : ToWindowsPath(linuxPath);
  if (!win.empty()) return win;
  std::string name = linuxPath.substr(linuxPath.find_last_of('/') + 1);
  if (name.empty()) name = "program";
  if (name.find('.') == std::string::npos) name += ".exe";
  return SystemDrive() + u"\\" + Utf16(name);
}

std::u16string DefaultCommandLine(const std::u16string& image) {
  if (const char* env = getenv(kCommandLineVariable); env) return Utf16(env);
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::u16string line = QuoteArgument(image);
  size_t start = raw.find('\0');  // argv[0] is replaced by the image path
  while (start != std::string::npos && start + 1 < raw.size()) {
    size_t end = raw.find('\0', start + 1);
    if (end == std::string::npos) end = raw.size();
    line += u' ';
    line += QuoteArgument(Utf16(std::string_view(raw).substr(start + 1, end - start - 1)));
    start = end;
  }
  return line;
}

void LoadLocked(Identity& id) {
  if (id.loaded) return;
  id.image = DefaultImagePath();
  id.commandLine = DefaultCommandLine(id.image);
  id.commandLineA = Utf8(id.commandLine);
  id.loaded = true;
}

// One argument after the program name: backslashes count only before a
// quote, and a doubled quote inside quotes gives one quote and ends them.
std::u16string ParseArgument(std::u16string_view line, size_t* pos) {
  std::u16string arg;
  bool quoted = false;
  size_t i = *pos;
  while (i < line.size()) {
    WCHAR c = line[i];
    if (!quoted && IsBlank(c)) break;
    if (c == u'\\') {
      size_t j = i;
      while (j < line.size() && line[j] == u'\\') ++j;
      size_t count = j - i;
      if (j < line.size() && line[j] == u'"') {
        arg.append(count / 2, u'\\');
        if (count % 2) {
          arg += u'"';
          ++j;
        }
      } else {
        arg.append(count, u'\\');
      }
      i = j;
      continue;
    }
    if (c == u'"') {
      if (quoted && i + 1 < line.size() && line[i + 1] == u'"') {
        arg += u'"';
        i += 2;
        quoted = false;
      } else {
        quoted = !quoted;
        ++i;
      }
      continue;
    }
    arg += c;
    ++i;
  }
  *pos = i;
  return arg;
}

}  // namespace

std::vector<std::u16string> SplitCommandLine(std::u16string_view line) {
  std::vector<std::u16string> args;
  if (line.empty()) return args;
  // The program name: up to the closing quote, or to the first blank; no
  // backslash rules apply to it.
  size_t i = 0;
  std::u16string first;
  if (line[0] == u'"') {
    i = 1;
    while (i < line.size() && line[i] != u'"') first += line[i++];
    if (i < line.size()) ++i;
  } else {
    while (i < line.size() && !IsBlank(line[i])) first += line[i++];
  }
  args.push_back(std::move(first));
  for (;;) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    if (i >= line.size()) break;
    args.push_back(ParseArgument(line, &i));
  }
  return args;
}

std::u16string QuoteArgument(std::u16string_view arg) {
  if (!arg.empty() && arg.find_first_of(u" \t\"") == std::u16string_view::npos) return std::u16string(arg);
  std::u16string out = u"\"";
  size_t backslashes = 0;
  for (WCHAR c : arg) {
    if (c == u'\\') {
      ++backslashes;
      continue;
    }
    if (c == u'"') {
      out.append(backslashes * 2 + 1, u'\\');
    } else {
      out.append(backslashes, u'\\');
    }
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, u'\\');
  out += u'"';
  return out;
}

std::u16string ProgramImagePath() {
  std::lock_guard<std::mutex> g(Id().lock);
  LoadLocked(Id());
  return Id().image;
}

std::u16string ProgramCommandLine() {
  std::lock_guard<std::mutex> g(Id().lock);
  LoadLocked(Id());
  return Id().commandLine;
}

void SetProgramImagePath(const std::u16string& windowsPath) {
  std::lock_guard<std::mutex> g(Id().lock);
  LoadLocked(Id());
  Id().image = windowsPath;
}

void SetProgramCommandLine(const std::u16string& commandLine) {
  std::lock_guard<std::mutex> g(Id().lock);
  LoadLocked(Id());
  Id().commandLine = commandLine;
  Id().commandLineA = Utf8(commandLine);
}

}  // namespace plat

extern "C" {

LPWSTR WINAPI GetCommandLineW(void) {
  plat::Identity& id = plat::Id();
  std::lock_guard<std::mutex> g(id.lock);
  plat::LoadLocked(id);
  return id.commandLine.data();
}

LPSTR WINAPI GetCommandLineA(void) {
  plat::Identity& id = plat::Id();
  std::lock_guard<std::mutex> g(id.lock);
  plat::LoadLocked(id);
  return id.commandLineA.data();
}

LPWSTR* WINAPI CommandLineToArgvW(LPCWSTR cmdLine, int* numArgs) {
  if (!numArgs) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::vector<std::u16string> args;
  if (!cmdLine || !*cmdLine)
    args.push_back(plat::ProgramImagePath());  // an empty line names the program itself
  else
    args = plat::SplitCommandLine(cmdLine);
  // One block: the pointer array, then the strings.
  size_t bytes = (args.size() + 1) * sizeof(LPWSTR);
  for (const auto& a : args) bytes += (a.size() + 1) * sizeof(WCHAR);
  auto* block = static_cast<LPWSTR*>(LocalAlloc(LMEM_FIXED, bytes));
  if (!block) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  auto* text = reinterpret_cast<WCHAR*>(block + args.size() + 1);
  for (size_t i = 0; i < args.size(); ++i) {
    block[i] = text;
    memcpy(text, args[i].c_str(), (args[i].size() + 1) * sizeof(WCHAR));
    text += args[i].size() + 1;
  }
  block[args.size()] = nullptr;
  *numArgs = static_cast<int>(args.size());
  return block;
}

void WINAPI GetStartupInfoW(LPSTARTUPINFOW info) {
  if (!info) return;
  memset(info, 0, sizeof *info);
  info->cb = sizeof *info;
  info->wShowWindow = SW_SHOWNORMAL;
  // The show command the starter gave (CreateProcessW's STARTF_USESHOWWINDOW,
  // the shell's and WinExec's show argument).
  if (const char* show = getenv(plat::kShowWindowVariable); show && *show) {
    info->dwFlags |= STARTF_USESHOWWINDOW;
    info->wShowWindow = static_cast<WORD>(atoi(show));
  }
  info->hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  info->hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  info->hStdError = GetStdHandle(STD_ERROR_HANDLE);
}

void WINAPI GetStartupInfoA(LPSTARTUPINFOA info) {
  if (!info) return;
  STARTUPINFOW w;
  GetStartupInfoW(&w);
  memset(info, 0, sizeof *info);
  info->cb = sizeof *info;
  info->dwFlags = w.dwFlags;
  info->wShowWindow = w.wShowWindow;
  info->hStdInput = w.hStdInput;
  info->hStdOutput = w.hStdOutput;
  info->hStdError = w.hStdError;
}

}  // extern "C"
