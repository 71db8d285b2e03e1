// The machine's journal: <root>/journal.jsonl, one JSON line per entry,
// appended by every process of the machine; and debugger output, which is
// journalled.
#include <plat/machine.h>
#include <win/diag.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "json_line.h"
#include "process_internal.h"

namespace plat {
namespace {

std::string JournalPath() { return MachineRoot() + "/journal.jsonl"; }

std::string ProgramFileName() {
  std::u16string image = ProgramImagePath();
  size_t sep = image.find_last_of(u"\\/");
  return Utf8(sep == std::u16string::npos ? image : image.substr(sep + 1));
}

bool ToEntry(const std::string& line, JournalEntry* e) {
  std::map<std::string, std::string> m;
  if (!ParseJsonLine(line, &m)) return false;
  e->kind = m["kind"];
  e->text = m["text"];
  e->pid = static_cast<DWORD>(strtoul(m["pid"].c_str(), nullptr, 10));
  e->program = m["program"];
  e->thread = static_cast<DWORD>(strtoul(m["thread"].c_str(), nullptr, 10));
  e->timeMs = strtoull(m["time"].c_str(), nullptr, 10);
  return true;
}

// Whether this process writes journal entries.
std::atomic<bool> g_keepJournal{true};

}  // namespace

void KeepJournal(bool keep) { g_keepJournal = keep; }

void JournalAdd(std::string_view kind, std::string_view text) {
  if (!g_keepJournal) return;
  PassStartGate();
  std::string line = "{\"pid\":" + std::to_string(getpid()) + ",\"program\":" + JsonQuote(ProgramFileName()) +
                     ",\"thread\":" + std::to_string(static_cast<long>(syscall(SYS_gettid))) +
                     ",\"time\":" + std::to_string(ClockNowMs()) + ",\"kind\":" + JsonQuote(kind) +
                     ",\"text\":" + JsonQuote(text) + "}";
  if (!AppendLineLocked(JournalPath(), line))
    fprintf(stderr, "journal: cannot append to %s\n", JournalPath().c_str());
}

std::vector<JournalEntry> JournalEntries(std::string_view kind) {
  std::vector<JournalEntry> out;
  std::ifstream in(JournalPath());
  std::string line;
  while (std::getline(in, line)) {
    JournalEntry e;
    // A line cut short by a process killed mid-write is passed over.
    if (!ToEntry(line, &e)) continue;
    if (kind.empty() || e.kind == kind) out.push_back(std::move(e));
  }
  return out;
}

void JournalClear() {
  // Truncation keeps the file, so appenders that have it open go on at its new end.
  if (FILE* f = fopen(JournalPath().c_str(), "w")) fclose(f);
}

}  // namespace plat

extern "C" {

void WINAPI OutputDebugStringA(LPCSTR text) {
  if (!text) return;
  plat::JournalAdd("debug", text);
  if (getenv(plat::kDebugToStderrVariable)) fprintf(stderr, "%s\n", text);
}

void WINAPI OutputDebugStringW(LPCWSTR text) {
  if (!text) return;
  std::string s = plat::Utf8(text);
  plat::JournalAdd("debug", s);
  if (getenv(plat::kDebugToStderrVariable)) fprintf(stderr, "%s\n", s.c_str());
}

}  // extern "C"
