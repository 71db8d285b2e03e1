// Message boxes: journalled, and answered by the machine's script
// (<root>/msgbox-script.jsonl, shared by every process) in test mode.
#include <plat/machine.h>
#include <win/diag.h>
#include <win/process.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

#include "lock_file.h"
#include "files_internal.h"
#include "json_line.h"
#include "process_internal.h"

namespace plat {
namespace {

// Answers message boxes without showing a window. Each box is journalled first, then matched
// against a script file that processes share under a lock file, and a matching entry is used up.
// With no match, the outcome depends on test mode: outside it the box gets its default button,
// inside it a registered handler decides, and without a handler the process ends. The mutex here
// guards only this process's test flag and handler, while the script relies on the lock file.
struct Boxes {
  std::mutex lock;
  bool testMode = false;
  std::function<int(const std::u16string&, const std::u16string&, UINT)> unscripted;
};

Boxes& B() {
  // Allocated once and never deleted, so the mutex stays usable while other static objects are
  // being destroyed at exit.
  static Boxes* b = new Boxes;
  return *b;
}

std::string ScriptPath() { return MachineRoot() + "/msgbox-script.jsonl"; }
// Held for a read-modify-write of the script.
std::string ScriptLockPath() { return MachineRoot() + "/msgbox-script.lock"; }

std::vector<std::string> ReadScriptLines() {
  std::vector<std::string> lines;
  std::ifstream in(ScriptPath());
  std::string line;
  while (std::getline(in, line))
    if (!line.empty()) lines.push_back(line);
  return lines;
}

void WriteScriptLines(const std::vector<std::string>& lines) {
  // The process id keeps temporary names apart between processes. The inner scope closes the
  // stream before the rename, so the complete file replaces the script in one step. Callers hold
  // the script lock.
  std::string tmp = ScriptPath() + ".tmp" + std::to_string(getpid());
  {
    std::ofstream out(tmp, std::ios::trunc);
    for (const auto& l : lines) out << l << '\n';
  }
  rename(tmp.c_str(), ScriptPath().c_str());
}

std::u16string WithoutExe(std::u16string name) {
  // The length test leaves a name that is only ".exe" whole instead of making it empty.
  if (name.size() > 4 && NameEquals(std::u16string_view(name).substr(name.size() - 4), u".exe"))
    name.resize(name.size() - 4);
  return name;
}

bool ProgramMatches(const std::string& wanted, const std::u16string& program) {
  return wanted.empty() || NameEquals(WithoutExe(Utf16(wanted)), WithoutExe(program));
}

// Takes the first script entry that matches the box; false when none does.
bool TakeScripted(const std::u16string& text, int* answer) {
  std::u16string program = PathBaseName(ProgramImagePath());
  // Held from the read to the write, so two processes cannot take the same entry.
  LockFile lock(ScriptLockPath(), 0644);
  std::vector<std::string> lines = ReadScriptLines();
  for (size_t i = 0; i < lines.size(); ++i) {
    std::map<std::string, std::string> m;
    // A line that does not parse is passed over but stays in the file.
    if (!ParseJsonLine(lines[i], &m)) continue;
    // A missing key reads as an empty string, so an entry without a program or text matches any.
    // As the first match wins, such an entry placed early hides later, more specific ones.
    if (!ProgramMatches(m["program"], program)) continue;
    if (!m["text"].empty() && Utf16(m["text"]) != text) continue;
    *answer = atoi(m["answer"].c_str());
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
    WriteScriptLines(lines);
    return true;
  }
  return false;
}

// The button a box answers with when nobody is there to press one.
int DefaultAnswer(UINT type) {
  int buttons[3] = {IDOK, 0, 0};
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: buttons[0] = IDOK, buttons[1] = IDCANCEL; break;
    case MB_ABORTRETRYIGNORE: buttons[0] = IDABORT, buttons[1] = IDRETRY, buttons[2] = IDIGNORE; break;
    case MB_YESNOCANCEL: buttons[0] = IDYES, buttons[1] = IDNO, buttons[2] = IDCANCEL; break;
    case MB_YESNO: buttons[0] = IDYES, buttons[1] = IDNO; break;
    case MB_RETRYCANCEL: buttons[0] = IDRETRY, buttons[1] = IDCANCEL; break;
    case MB_CANCELTRYCONTINUE: buttons[0] = IDCANCEL, buttons[1] = IDTRYAGAIN, buttons[2] = IDCONTINUE; break;
    default: break;
  }
  // The default-button bits become an index: MB_YESNO with MB_DEFBUTTON2 gives 0x100 >> 8 = 1, so
  // IDNO. MB_OK with MB_DEFBUTTON2 hits an empty slot and falls back to IDOK.
  unsigned def = (type & MB_DEFMASK) >> 8;
  if (def < 3 && buttons[def] != 0) return buttons[def];
  return buttons[0];
}

// A program that another program of the machine started (it learns its
// command line from its starter).
bool StartedByTheMachine() { return getenv(kCommandLineVariable) != nullptr; }

}  // namespace

void ScriptMessageBox(int answer, std::u16string expectText, std::u16string program) {
  LockFile lock(ScriptLockPath(), 0644);
  std::vector<std::string> lines = ReadScriptLines();
  lines.push_back("{\"answer\":" + std::to_string(answer) + ",\"text\":" + JsonQuote(Utf8(expectText)) +
                  ",\"program\":" + JsonQuote(Utf8(program)) + "}");
  WriteScriptLines(lines);
}

size_t PendingMessageBoxScript() {
  LockFile lock(ScriptLockPath(), 0644);
  // Counts every non-empty line, including ones that do not parse and so are never taken.
  return ReadScriptLines().size();
}

void SetTestMode(bool on) {
  {
    std::lock_guard<std::mutex> g(B().lock);
    B().testMode = on;
  }
  // The machine setting carries the mode to other processes.
  SetMachineSetting("TestMode", on ? "1" : "0");
}

bool TestMode() {
  {
    std::lock_guard<std::mutex> g(B().lock);
    // A local true wins; a local false still defers to the machine setting.
    if (B().testMode) return true;
  }
  return MachineSetting("TestMode") == "1";
}

void SetUnscriptedBoxHandler(std::function<int(const std::u16string&, const std::u16string&, UINT)> h) {
  std::lock_guard<std::mutex> g(B().lock);
  B().unscripted = std::move(h);
}

// Shows a message box: journals it and takes its answer from the script.
int ShowMessageBox(const std::u16string& text, const std::u16string& caption, UINT type) {
  char flags[16];
  snprintf(flags, sizeof flags, "%08X", type);
  const std::string record = Utf8(caption) + "|" + Utf8(text) + "|" + flags;
  JournalAdd("msgbox", record);
  int answer = 0;
  // The script is consulted even outside test mode.
  if (TakeScripted(text, &answer)) return answer;
  if (!TestMode()) {
    fprintf(stderr, "[%s] %s\n", Utf8(caption).c_str(), Utf8(text).c_str());
    return DefaultAnswer(type);
  }
  std::function<int(const std::u16string&, const std::u16string&, UINT)> handler;
  {
    std::lock_guard<std::mutex> g(B().lock);
    // Copied so that the handler runs without the mutex, which is not recursive; the handler may
    // then call TestMode or show another box.
    handler = B().unscripted;
  }
  if (handler) return handler(text, caption, type);
  fprintf(stderr, "unscripted message box in a test: [%s] %s (flags %s)\n", Utf8(caption).c_str(),
          Utf8(text).c_str(), flags);
  if (StartedByTheMachine()) {
    // Journalled before exiting, since ExitProcess does not return.
    JournalAdd("unscripted", record);
    ExitProcess(kUnscriptedBoxExitCode);
  }
  abort();
}

}  // namespace plat

extern "C" {

int WINAPI MessageBoxW(HWND, LPCWSTR text, LPCWSTR caption, UINT type) {
  return plat::ShowMessageBox(text ? text : u"", caption ? caption : u"Error", type);
}

int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  // Narrow texts are taken as UTF-8 here; the code-page conversions serve
  // programs that name a code page.
  std::u16string t = plat::Utf16(text ? text : "");
  std::u16string c = plat::Utf16(caption ? caption : "Error");
  return MessageBoxW(owner, t.c_str(), c.c_str(), type);
}

BOOL WINAPI MessageBeep(UINT) { return TRUE; }

}  // extern "C"
