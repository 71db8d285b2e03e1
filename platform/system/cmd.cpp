// "cmd.exe" of the simulated machine: runs a batch file ("cmd /c "file.bat""),
// as the shell's "open" of a ".bat" does, or one command line. It knows
//   @ before a line, "echo off" and "echo on", "rem", labels and "goto",
//   "if [not] exist <path> <command>", "if <a> equ|neq|lss|leq|gtr|geq <b> <command>",
//   "del [/f] [/q] <path>...", "set <name>=<text>", "set /a <name>[op]=<expression>",
//   "timeout /t <seconds> [/nobreak]" (on the machine clock; Windows Vista and
//   later only: before them cmd does not find it, says so and goes on),
//   "ping [-n <count>] <loopback address>" (count - 1 seconds on the machine
//   clock, as its echo requests a second apart take; nothing is sent),
//   "exit [/b] [code]", "%%" and "%name%", and "> nul" after a command.
// Any other line stops the batch; that line is journalled ("cmd"). A backward
// jump waits a moment on the machine clock, so that a batch that loops until
// a file goes lets the rest of the machine run. Messages go to standard error
// only when VX_DEBUG_STDERR is set: a batch started hidden has no console.
#include <plat/machine.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr char kJournalKind[] = "cmd";
constexpr DWORD kLoopPauseMs = 15;

std::u16string Trim(std::u16string_view s) {
  size_t b = s.find_first_not_of(u" \t");
  if (b == std::u16string_view::npos) return {};
  size_t e = s.find_last_not_of(u" \t");
  return std::u16string(s.substr(b, e - b + 1));
}

std::u16string Lower(std::u16string s) {
  for (auto& c : s)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  return s;
}

bool SameText(std::u16string_view a, std::u16string_view b) { return Lower(std::u16string(a)) == Lower(std::u16string(b)); }

void Say(const std::u16string& text) {
  if (getenv(plat::kDebugToStderrVariable)) fprintf(stderr, "%s\n", plat::Utf8(text).c_str());
}

// Takes one word off the front of `rest`: a quoted word loses its quotes.
std::u16string TakeWord(std::u16string* rest) {
  std::u16string s = Trim(*rest);
  std::u16string word;
  size_t i = 0;
  if (!s.empty() && s[0] == u'"') {
    size_t close = s.find(u'"', 1);
    word = s.substr(1, close == std::u16string::npos ? std::u16string::npos : close - 1);
    i = close == std::u16string::npos ? s.size() : close + 1;
  } else {
    while (i < s.size() && s[i] != u' ' && s[i] != u'\t') ++i;
    word = s.substr(0, i);
  }
  *rest = s.substr(i);
  return word;
}

std::u16string Variable(const std::u16string& name) {
  WCHAR buf[32768];
  DWORD n = GetEnvironmentVariableW(name.c_str(), buf, 32768);
  return n && n < 32768 ? std::u16string(buf, n) : std::u16string();
}

// %% and %name% of a batch line; a variable that is not set expands to nothing.
std::u16string Expand(const std::u16string& line) {
  std::u16string out;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] != u'%') {
      out += line[i];
      continue;
    }
    if (i + 1 < line.size() && line[i + 1] == u'%') {
      out += u'%';
      ++i;
      continue;
    }
    size_t close = line.find(u'%', i + 1);
    if (close == std::u16string::npos) break;  // a lone % goes
    out += Variable(line.substr(i + 1, close - i - 1));
    i = close;
  }
  return out;
}

// set /a: integers with + - * / % and parentheses, variables by name.
bool IsNameChar(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
}

class Arithmetic {
 public:
  explicit Arithmetic(std::u16string text) : s_(std::move(text)) {}
  std::optional<long long> Parse() {
    auto v = Sum();
    Blanks();
    if (!v || i_ != s_.size()) return std::nullopt;
    return v;
  }

 private:
  void Blanks() {
    while (i_ < s_.size() && (s_[i_] == u' ' || s_[i_] == u'\t')) ++i_;
  }
  std::optional<long long> Sum() {
    auto v = Product();
    for (;;) {
      Blanks();
      if (!v || i_ >= s_.size() || (s_[i_] != u'+' && s_[i_] != u'-')) return v;
      char16_t op = s_[i_++];
      auto r = Product();
      if (!r) return std::nullopt;
      v = op == u'+' ? *v + *r : *v - *r;
    }
  }
  std::optional<long long> Product() {
    auto v = Unary();
    for (;;) {
      Blanks();
      if (!v || i_ >= s_.size() || (s_[i_] != u'*' && s_[i_] != u'/' && s_[i_] != u'%')) return v;
      char16_t op = s_[i_++];
      auto r = Unary();
      if (!r) return std::nullopt;
      if (op != u'*' && *r == 0) return std::nullopt;  // "Divide by zero error."
      v = op == u'*' ? *v * *r : op == u'/' ? *v / *r : *v % *r;
    }
  }
  std::optional<long long> Unary() {
    Blanks();
    if (i_ < s_.size() && s_[i_] == u'-') {
      ++i_;
      auto v = Unary();
      return v ? std::optional<long long>(-*v) : std::nullopt;
    }
    if (i_ < s_.size() && s_[i_] == u'(') {
      ++i_;
      auto v = Sum();
      Blanks();
      if (!v || i_ >= s_.size() || s_[i_] != u')') return std::nullopt;
      ++i_;
      return v;
    }
    size_t start = i_;
    while (i_ < s_.size() && s_[i_] >= u'0' && s_[i_] <= u'9') ++i_;
    if (i_ > start) return strtoll(plat::Utf8(s_.substr(start, i_ - start)).c_str(), nullptr, 10);
    while (i_ < s_.size() && IsNameChar(s_[i_])) ++i_;
    if (i_ == start) return std::nullopt;
    return strtoll(plat::Utf8(Variable(s_.substr(start, i_ - start))).c_str(), nullptr, 10);
  }

  std::u16string s_;
  size_t i_ = 0;
};

bool IsNumber(const std::u16string& s, long long* v) {
  if (s.empty()) return false;
  size_t i = s[0] == u'-' ? 1 : 0;
  if (i == s.size()) return false;
  for (size_t k = i; k < s.size(); ++k)
    if (s[k] < u'0' || s[k] > u'9') return false;
  *v = strtoll(plat::Utf8(s).c_str(), nullptr, 10);
  return true;
}

class Batch {
 public:
  explicit Batch(std::vector<std::u16string> lines) : lines_(std::move(lines)) {}

  // Runs from the first line; the exit code.
  int Run() {
    while (next_ < lines_.size() && !ended_) {
      size_t at = next_++;
      std::u16string line = Trim(lines_[at]);
      if (line.empty() || line[0] == u':') continue;  // labels are passed over
      if (!Execute(Expand(line), at)) {
        plat::JournalAdd(kJournalKind, "stopped at line " + std::to_string(at + 1) + ": " + plat::Utf8(line));
        return 1;
      }
    }
    return code_;
  }

 private:
  // One command; false for a command this interpreter does not know.
  bool Execute(std::u16string line, size_t at) {
    line = Trim(line);
    while (!line.empty() && line[0] == u'@') line = Trim(line.substr(1));
    if (line.empty()) return true;
    // Output sent nowhere: "> nul", "1>nul", "2>nul".
    for (const char16_t* redirect : {u"2>nul", u"1>nul", u">nul", u"2> nul", u"1> nul", u"> nul"}) {
      std::u16string lower = Lower(line);
      size_t pos = lower.rfind(redirect);
      if (pos != std::u16string::npos && Trim(lower.substr(pos + std::u16string(redirect).size())).empty())
        line = Trim(line.substr(0, pos));
    }
    std::u16string rest = line;
    std::u16string word = Lower(TakeWord(&rest));
    rest = Trim(rest);
    if (word == u"rem") return true;
    if (word == u"echo") {
      std::u16string arg = Lower(rest);
      return arg == u"off" || arg == u"on";
    }
    if (word == u"goto") return Goto(rest, at);
    if (word == u"if") return If(rest, at);
    if (word == u"del" || word == u"erase") return Delete(rest);
    if (word == u"set") return Set(rest);
    if (word == u"timeout") return Timeout(rest);
    if (word == u"ping") return Ping(rest);
    if (word == u"exit") return Exit(rest);
    return false;
  }

  bool Goto(std::u16string rest, size_t at) {
    std::u16string label = TakeWord(&rest);
    if (!label.empty() && label[0] == u':') label = label.substr(1);
    if (label.empty()) return false;
    if (SameText(label, u"eof")) {
      ended_ = true;
      return true;
    }
    // Searched from the next line on, then from the top, as cmd does.
    for (size_t k = 0; k < lines_.size(); ++k) {
      size_t i = (at + 1 + k) % lines_.size();
      std::u16string l = Trim(lines_[i]);
      if (l.empty() || l[0] != u':') continue;
      std::u16string name = l.substr(1);
      size_t end = name.find_first_of(u" \t");
      if (end != std::u16string::npos) name = name.substr(0, end);
      if (!SameText(name, label)) continue;
      if (i <= at) Sleep(kLoopPauseMs);  // a loop: let the machine run
      next_ = i + 1;
      return true;
    }
    Say(u"The system cannot find the batch label specified - " + label);
    plat::JournalAdd(kJournalKind, "no label " + plat::Utf8(label));
    ended_ = true;
    code_ = 1;
    return true;
  }

  bool If(std::u16string rest, size_t at) {
    bool negate = false;
    std::u16string first = TakeWord(&rest);
    if (SameText(first, u"not")) {
      negate = true;
      first = TakeWord(&rest);
    }
    bool holds;
    if (SameText(first, u"exist")) {
      std::u16string path = TakeWord(&rest);
      holds = GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
    } else {
      std::u16string op = Lower(TakeWord(&rest));
      std::u16string second = TakeWord(&rest);
      long long a, b;
      int cmp;
      if (IsNumber(first, &a) && IsNumber(second, &b))
        cmp = a < b ? -1 : a > b ? 1 : 0;
      else
        cmp = first < second ? -1 : first > second ? 1 : 0;
      if (op == u"equ") holds = cmp == 0;
      else if (op == u"neq") holds = cmp != 0;
      else if (op == u"lss") holds = cmp < 0;
      else if (op == u"leq") holds = cmp <= 0;
      else if (op == u"gtr") holds = cmp > 0;
      else if (op == u"geq") holds = cmp >= 0;
      else return false;
    }
    if (Trim(rest).empty()) return false;
    if (holds != negate) return Execute(rest, at);
    return true;
  }

  bool Delete(std::u16string rest) {
    bool force = false;
    std::vector<std::u16string> names;
    while (!Trim(rest).empty()) {
      std::u16string w = TakeWord(&rest);
      if (SameText(w, u"/f")) force = true;
      else if (SameText(w, u"/q")) continue;
      else if (!w.empty() && w[0] == u'/') return false;
      else names.push_back(w);
    }
    if (names.empty()) return false;
    for (const auto& name : names) {
      DWORD attrs = GetFileAttributesW(name.c_str());
      if (attrs == INVALID_FILE_ATTRIBUTES || (attrs & FILE_ATTRIBUTE_DIRECTORY)) {
        Say(u"Could Not Find " + name);
        continue;
      }
      if ((attrs & FILE_ATTRIBUTE_READONLY) && force) SetFileAttributesW(name.c_str(), attrs & ~FILE_ATTRIBUTE_READONLY);
      if (!DeleteFileW(name.c_str())) Say(name + u"\nAccess is denied.");
    }
    return true;
  }

  bool Set(std::u16string rest) {
    std::u16string save = rest;
    if (SameText(TakeWord(&save), u"/a")) {
      std::u16string expr = Trim(save);
      if (expr.size() >= 2 && expr.front() == u'"' && expr.back() == u'"') expr = expr.substr(1, expr.size() - 2);
      size_t eq = expr.find(u'=');
      if (eq == std::u16string::npos || eq == 0) return false;
      std::u16string name = Trim(expr.substr(0, eq));
      std::u16string value = expr.substr(eq + 1);
      char16_t op = name.back();
      if (op == u'+' || op == u'-' || op == u'*' || op == u'/' || op == u'%') {
        name = Trim(name.substr(0, name.size() - 1));
        value = name + op + u"(" + value + u")";
      }
      auto v = Arithmetic(value).Parse();
      if (!v || name.empty()) return false;
      std::u16string text = plat::Utf16(std::to_string(*v));
      SetEnvironmentVariableW(name.c_str(), text.c_str());
      return true;
    }
    size_t eq = rest.find(u'=');
    if (eq == std::u16string::npos || eq == 0) return false;
    std::u16string name = rest.substr(0, eq), value = rest.substr(eq + 1);
    SetEnvironmentVariableW(name.c_str(), value.empty() ? nullptr : value.c_str());
    return true;
  }

  // Windows XP and Server 2003 have no timeout program.
  static bool HasTimeoutProgram() {
    OSVERSIONINFOW v{};
    v.dwOSVersionInfoSize = sizeof v;
    return !GetVersionExW(&v) || v.dwMajorVersion >= 6;
  }

  bool Timeout(std::u16string rest) {
    if (!HasTimeoutProgram()) {
      // An external command that is not there: cmd says so and goes on at once.
      Say(u"'timeout' is not recognized as an internal or external command,\noperable program or batch file.");
      plat::JournalAdd(kJournalKind, "not recognized: timeout");
      SetEnvironmentVariableW(u"ERRORLEVEL", u"9009");
      return true;
    }
    long long seconds = -2;
    while (!Trim(rest).empty()) {
      std::u16string w = TakeWord(&rest);
      if (SameText(w, u"/nobreak")) continue;
      if (SameText(w, u"/t")) w = TakeWord(&rest);
      if (!IsNumber(w, &seconds) || seconds < -1 || seconds > 99999) return false;
    }
    if (seconds == -2) return false;
    if (seconds > 0) Sleep(static_cast<DWORD>(seconds * 1000));
    return true;
  }

  // Echo requests to the machine itself, a second apart; the wait that every
  // version of Windows can make in a batch.
  bool Ping(std::u16string rest) {
    long long count = 4;
    std::u16string host;
    while (!Trim(rest).empty()) {
      std::u16string w = TakeWord(&rest);
      if (SameText(w, u"-n")) {
        if (!IsNumber(TakeWord(&rest), &count) || count < 1 || count > 99999) return false;
      } else if (!w.empty() && (w[0] == u'-' || w[0] == u'/')) {
        return false;
      } else if (host.empty()) {
        host = w;
      } else {
        return false;
      }
    }
    const bool loopback = SameText(host, u"localhost") || host.rfind(u"127.", 0) == 0;
    if (!loopback) return false;
    Sleep(static_cast<DWORD>((count - 1) * 1000));
    return true;
  }

  bool Exit(std::u16string rest) {
    std::u16string w = TakeWord(&rest);
    if (SameText(w, u"/b")) w = TakeWord(&rest);
    long long v = 0;
    if (!w.empty() && !IsNumber(w, &v)) v = 0;
    code_ = static_cast<int>(v);
    ended_ = true;
    return true;
  }

  std::vector<std::u16string> lines_;
  size_t next_ = 0;
  bool ended_ = false;
  int code_ = 0;
};

// A batch file's lines, read as the ANSI code page.
bool ReadBatch(const std::u16string& path, std::vector<std::u16string>* lines) {
  HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  std::string bytes;
  char buf[4096];
  DWORD got = 0;
  while (ReadFile(f, buf, sizeof buf, &got, nullptr) && got > 0) bytes.append(buf, got);
  CloseHandle(f);
  std::u16string text;
  if (!bytes.empty()) {
    int n = MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    text.resize(static_cast<size_t>(n));
    MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), text.data(), n);
  }
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(u'\n', start);
    std::u16string line = text.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start);
    if (!line.empty() && line.back() == u'\r') line.pop_back();
    lines->push_back(line);
    if (end == std::u16string::npos) break;
    start = end + 1;
  }
  return true;
}

bool IsBatchName(const std::u16string& name) {
  std::u16string lower = Lower(name);
  return lower.size() > 4 && (lower.substr(lower.size() - 4) == u".bat" || lower.substr(lower.size() - 4) == u".cmd");
}

// The text after "/c" (or "/k") of the command line, with cmd's quote rule:
// when it starts with a quote, that quote and the last one go.
bool CommandText(const std::u16string& commandLine, std::u16string* out) {
  std::u16string lower = Lower(commandLine);
  size_t pos = std::u16string::npos;
  for (const char16_t* sw : {u"/c", u"/k"}) {
    size_t p = lower.find(sw);
    if (p != std::u16string::npos && (pos == std::u16string::npos || p < pos)) pos = p;
  }
  if (pos == std::u16string::npos) return false;
  std::u16string text = Trim(commandLine.substr(pos + 2));
  if (!text.empty() && text[0] == u'"') {
    size_t last = text.rfind(u'"');
    text = last > 0 ? text.substr(1, last - 1) + text.substr(last + 1) : text.substr(1);
  }
  *out = Trim(text);
  return true;
}

}  // namespace

int main() {
  std::u16string text;
  if (!CommandText(GetCommandLineW(), &text) || text.empty()) {
    plat::JournalAdd(kJournalKind, "no command: " + plat::Utf8(GetCommandLineW()));
    return 1;
  }
  std::u16string rest = text;
  std::u16string first = TakeWord(&rest);
  std::vector<std::u16string> lines;
  std::u16string source = u"command line";
  if (IsBatchName(first)) {
    WCHAR full[MAX_PATH];
    DWORD n = GetFullPathNameW(first.c_str(), MAX_PATH, full, nullptr);
    source = n && n < MAX_PATH ? std::u16string(full, n) : first;
    if (!ReadBatch(source, &lines)) {
      Say(u"The system cannot find the path specified.");
      plat::JournalAdd(kJournalKind, "no batch " + plat::Utf8(source));
      return 1;
    }
  } else {
    lines.push_back(text);
  }
  plat::JournalAdd(kJournalKind, "run " + plat::Utf8(source));
  int code = Batch(lines).Run();
  plat::JournalAdd(kJournalKind, "end " + plat::Utf8(source) + " " + std::to_string(code));
  return code;
}
