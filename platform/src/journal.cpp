// The journal of side effects, debugger output and message boxes.
#include <plat/machine.h>
#include <win/diag.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>

namespace plat {
namespace {

// Records side effects in a process-wide list and answers message boxes without a user. The
// MessageBox calls end in ShowMessageBox, which journals the box and then takes the first answer
// it finds: the next script entry, the default button outside test mode, or the handler set for
// unscripted boxes. In test mode a box with none of these stops the process. The journal and the
// box state have a lock each.
struct Journal {
  std::mutex lock;
  std::vector<JournalEntry> entries;
};

Journal& J() {
  // Created on first use and deliberately not deleted, so the journal still works when called from
  // destructors of static objects at exit. B() does the same.
  static Journal* j = new Journal;
  return *j;
}

struct Boxes {
  std::mutex lock;
  std::deque<BoxScriptEntry> script;
  bool testMode = false;
  std::function<int(const std::u16string&, const std::u16string&, UINT)> unscripted;
};

Boxes& B() {
  static Boxes* b = new Boxes;
  return *b;
}

// The button a box answers with when nobody is there to press one.
int DefaultAnswer(UINT type) {
  // Zero marks a button the box does not have; real button identifiers start at 1.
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
  // The default-button bits become an index: MB_DEFBUTTON2 is 0x100, so a Yes/No box with it
  // answers IDNO. If that button does not exist, as with MB_DEFBUTTON2 on a plain OK box, the
  // first one is the answer.
  unsigned def = (type & MB_DEFMASK) >> 8;
  if (def < 3 && buttons[def] != 0) return buttons[def];
  return buttons[0];
}

}  // namespace

void JournalAdd(std::string_view kind, std::string_view text) {
  std::lock_guard<std::mutex> g(J().lock);
  J().entries.push_back(JournalEntry{std::string(kind), std::string(text)});
}

std::vector<JournalEntry> JournalEntries(std::string_view kind) {
  std::lock_guard<std::mutex> g(J().lock);
  // An empty kind means the whole journal. Either way the caller gets a copy, which later
  // additions do not change.
  if (kind.empty()) return J().entries;
  std::vector<JournalEntry> out;
  for (const auto& e : J().entries)
    if (e.kind == kind) out.push_back(e);
  return out;
}

void JournalClear() {
  std::lock_guard<std::mutex> g(J().lock);
  J().entries.clear();
}

// Answers are used in the order they were added, one per box. An empty expectText matches any
// text.
void ScriptMessageBox(int answer, std::u16string expectText) {
  std::lock_guard<std::mutex> g(B().lock);
  B().script.push_back(BoxScriptEntry{answer, std::move(expectText)});
}

// A count above zero after a run means that boxes the script expected did not appear.
size_t PendingMessageBoxScript() {
  std::lock_guard<std::mutex> g(B().lock);
  return B().script.size();
}

void SetTestMode(bool on) {
  std::lock_guard<std::mutex> g(B().lock);
  B().testMode = on;
}

bool TestMode() {
  std::lock_guard<std::mutex> g(B().lock);
  return B().testMode;
}

// Passing an empty function removes the handler, after which an unscripted box in test mode
// aborts.
void SetUnscriptedBoxHandler(std::function<int(const std::u16string&, const std::u16string&, UINT)> h) {
  std::lock_guard<std::mutex> g(B().lock);
  B().unscripted = std::move(h);
}

// Shows a message box: journals it and takes its answer from the script.
int ShowMessageBox(const std::u16string& text, const std::u16string& caption, UINT type) {
  char flags[16];
  snprintf(flags, sizeof flags, "%08X", type);
  JournalAdd("msgbox", Utf8(caption) + "|" + Utf8(text) + "|" + flags);
  std::function<int(const std::u16string&, const std::u16string&, UINT)> handler;
  {
    std::lock_guard<std::mutex> g(B().lock);
    // The script comes before the test mode check, so scripted answers also work outside test
    // mode.
    if (!B().script.empty()) {
      BoxScriptEntry e = B().script.front();
      B().script.pop_front();
      // A wrong text means the script and the program are out of step, and later answers would go
      // to the wrong boxes, so the run stops here.
      if (!e.expectText.empty() && e.expectText != text) {
        fprintf(stderr, "message box \"%s\" does not match the scripted text \"%s\"\n", Utf8(text).c_str(),
                Utf8(e.expectText).c_str());
        abort();
      }
      return e.answer;
    }
    if (!B().testMode) {
      fprintf(stderr, "[%s] %s\n", Utf8(caption).c_str(), Utf8(text).c_str());
      return DefaultAnswer(type);
    }
    // Copied under the lock but called after it is released. The mutex is not recursive, so a
    // handler that shows a box or adds to the script would otherwise deadlock.
    handler = B().unscripted;
  }
  if (handler) return handler(text, caption, type);
  fprintf(stderr, "unscripted message box in a test: [%s] %s (flags %s)\n", Utf8(caption).c_str(),
          Utf8(text).c_str(), flags);
  abort();
}

}  // namespace plat

extern "C" {

void WINAPI OutputDebugStringA(LPCSTR text) {
  if (!text) return;
  plat::JournalAdd("debug", text);
  // The variable is looked up on each call, so setting it takes effect while the program runs; the
  // journal gets the text either way.
  if (getenv(plat::kDebugToStderrVariable)) fprintf(stderr, "%s\n", text);
}

void WINAPI OutputDebugStringW(LPCWSTR text) {
  if (!text) return;
  std::string s = plat::Utf8(text);
  plat::JournalAdd("debug", s);
  if (getenv(plat::kDebugToStderrVariable)) fprintf(stderr, "%s\n", s.c_str());
}

int WINAPI MessageBoxW(HWND, LPCWSTR text, LPCWSTR caption, UINT type) {
  // A null caption becomes "Error", as Windows does, and a null text becomes an empty one.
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
