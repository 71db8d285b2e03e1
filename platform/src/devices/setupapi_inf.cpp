// The INF reader of the driver store and of the Setup API's INF functions.
#include "setupapi_inf.h"

#include <climits>

#include <plat/machine.h>
#include <setupapi.h>
#include <win/sysinfo.h>
#include <win/text.h>

#include <algorithm>

#include "ini_lines.h"
#include "text_internal.h"

namespace plat {

std::u16string InfUpper(std::u16string_view text) {
  std::u16string out(text);
  for (char16_t& c : out) c = text::UpperChar(c);
  return out;
}

namespace {

std::u16string Trim(std::u16string_view s) { return TrimBlanks(s); }

// A string of a strings section holds at most 511 characters, a field with
// its strings put in at most 4095.
constexpr size_t kStringChars = 511;
constexpr size_t kFieldChars = 4095;

// UTF-16LE after its byte-order mark, UTF-8 after its mark, else the ANSI
// code page; each line end (CR LF, LF or CR) becomes one LF.
std::u16string Decode(const std::string& bytes) {
  std::u16string text;
  if (bytes.size() >= 2 && (unsigned char)bytes[0] == 0xFF && (unsigned char)bytes[1] == 0xFE) {
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
      text.push_back((char16_t)((unsigned char)bytes[i] | ((unsigned char)bytes[i + 1] << 8)));
  } else if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) {
    text = Utf16(std::string_view(bytes).substr(3));
  } else if (!bytes.empty() && bytes.size() <= INT_MAX) {
    const int n = static_cast<int>(bytes.size());
    text.resize(bytes.size());
    const int got = MultiByteToWideChar(CP_ACP, 0, bytes.data(), n, text.data(), n);
    text.resize(got > 0 ? static_cast<size_t>(got) : 0);
  }
  std::u16string lines;
  lines.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') continue;
    lines.push_back(text[i] == u'\r' ? u'\n' : text[i]);
  }
  return lines;
}

// A line's text before its comment: a ";" outside quotes begins one, and it
// runs to the line's end.
std::u16string_view WithoutComment(std::u16string_view line) {
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == u'"') quoted = !quoted;
    if (!quoted && line[i] == u';') return line.substr(0, i);
  }
  return line;
}

// Calls `line` with each line of an INF text that is not blank, trimmed:
// comments dropped first, then a line whose text ends in "\" joined with
// the next one. A continued last line ends with the file.
template <class F>
void ForEachInfLine(std::u16string_view text, F line) {
  std::u16string pending;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find(u'\n', at);
    if (end == std::u16string_view::npos) end = text.size();
    std::u16string l = Trim(WithoutComment(text.substr(at, end - at)));
    at = end + 1;
    if (!l.empty() && l.back() == u'\\') {
      l.pop_back();
      pending += l;
      continue;
    }
    if (!pending.empty()) l = Trim(pending + l);
    pending.clear();
    if (!l.empty()) line(std::move(l));
  }
  if (!pending.empty()) line(Trim(pending));
}

// A field without its quotes ("" inside quotes is one quote), cut after
// `limit` characters.
std::u16string Unquoted(std::u16string_view field, size_t limit) {
  std::u16string out;
  bool quoted = false;
  for (size_t i = 0; i < field.size() && out.size() < limit; ++i) {
    if (field[i] != u'"') {
      out.push_back(field[i]);
    } else if (quoted && i + 1 < field.size() && field[i + 1] == u'"') {
      out.push_back(u'"');
      ++i;
    } else {
      quoted = !quoted;
    }
  }
  return out;
}

// Splits a line's text at commas outside quotes, each field trimmed outside
// its quotes and unquoted. A blank text has no fields.
std::vector<std::u16string> SplitFields(std::u16string_view line) {
  std::vector<std::u16string> fields;
  if (Trim(line).empty()) return fields;
  bool quoted = false;
  size_t start = 0;
  for (size_t i = 0; i <= line.size(); ++i) {
    if (i < line.size() && line[i] == u'"') quoted = !quoted;
    if (i == line.size() || (!quoted && line[i] == u',')) {
      fields.push_back(Unquoted(Trim(line.substr(start, i - start)), line.size()));
      start = i + 1;
    }
  }
  return fields;
}

// The position of the "=" that ends a line's key, npos when the line has
// none: the first "=" outside quotes, unless a "," comes first.
size_t EqualsAt(std::u16string_view text) {
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'"') quoted = !quoted;
    if (quoted) continue;
    if (text[i] == u',') return std::u16string::npos;
    if (text[i] == u'=') return i;
  }
  return std::u16string::npos;
}

using Strings = std::unordered_map<std::u16string, std::u16string>;  // keyed by upper-cased token

std::u16string Substitute(const std::u16string& s, const Strings& strings) {
  std::u16string out;
  for (size_t i = 0; i < s.size() && out.size() < kFieldChars; ++i) {
    size_t end = s[i] == u'%' ? s.find(u'%', i + 1) : std::u16string::npos;
    if (end == std::u16string::npos) {
      out.push_back(s[i]);
      continue;
    }
    std::u16string_view name(s.data() + i + 1, end - i - 1);
    if (name.empty()) {
      out.push_back(u'%');
    } else if (auto it = strings.find(InfUpper(name)); it != strings.end()) {
      out.append(it->second, 0, kFieldChars - out.size());
    } else {
      out.append(s, i, end - i + 1);
    }
    i = end;
  }
  if (out.size() > kFieldChars) out.resize(kFieldChars);
  return out;
}

// The strings section Windows takes for the system's language: the
// language's own, else its primary language's, else [Strings].
std::u16string StringsSection(const std::unordered_map<std::u16string, size_t>& sections) {
  const LANGID language = GetSystemDefaultLangID();
  for (const LANGID id : {language, static_cast<LANGID>(PRIMARYLANGID(language))}) {
    std::u16string name = u"STRINGS.";
    for (int shift = 12; shift >= 0; shift -= 4) name += u"0123456789ABCDEF"[(id >> shift) & 0xF];
    if (sections.count(name)) return name;
  }
  return u"STRINGS";
}

// A TargetOSVersion decoration, NT[architecture][.major[.minor[.product
// type[.suite mask[.build]]]]], and how well it matches this machine: -1
// when it does not, else its rank (a higher version ranks higher, and at
// one version the decoration that says more).
struct Rank {
  long long value = -1;
};

bool Number(std::u16string_view text, unsigned long long* value) {
  if (text.empty() || text.size() > 10) return false;
  int base = 10;
  if (text.size() > 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  unsigned long long v = 0;
  for (char16_t c : text) {
    int d = c >= u'0' && c <= u'9' ? c - u'0' : c >= u'a' && c <= u'f' ? c - u'a' + 10 : c >= u'A' && c <= u'F' ? c - u'A' + 10 : 99;
    if (d >= base) return false;
    v = v * base + d;
  }
  *value = v;
  return true;
}

struct Machine {
  std::u16string_view platform;
  DWORD major, minor, build, suite, productType;
};

Rank RankOf(std::u16string_view decoration, const Machine& os) {
  const std::u16string upper = InfUpper(decoration);
  if (upper.rfind(u"NT", 0) != 0) return {};
  std::vector<std::u16string_view> parts;
  std::u16string_view rest = std::u16string_view(upper).substr(2);
  for (size_t dot; (dot = rest.find(u'.')) != std::u16string_view::npos; rest.remove_prefix(dot + 1))
    parts.push_back(rest.substr(0, dot));
  parts.push_back(rest);
  // The architecture: x86 when none is given, since every other platform's
  // models section must name its own.
  const std::u16string_view arch = parts[0].empty() ? std::u16string_view(u"X86") : parts[0];
  if (arch != os.platform) return {};
  unsigned long long v[5] = {0, 0, 0, 0, 0};  // major, minor, product type, suite mask, build
  size_t given = 0;
  for (size_t i = 1; i < parts.size() && i <= 5; ++i) {
    if (parts[i].empty()) continue;
    if (!Number(parts[i], &v[i - 1])) return {};
    ++given;
  }
  if (parts.size() > 6) return {};
  const unsigned long long major = v[0], minor = v[1], product = v[2], suite = v[3], build = v[4];
  if (major > os.major || (major == os.major && minor > os.minor)) return {};
  if (product && product != os.productType) return {};
  if (suite && (os.suite & suite) != suite) return {};
  if (build > os.build) return {};
  // major, minor and build in their own places, the count of given fields last.
  return {static_cast<long long>(((major * 256 + minor) * 65536 + build) * 8 + given)};
}

}  // namespace

InfFile InfFile::Parse(const std::string& bytes) {
  InfFile inf;
  const std::u16string text = Decode(bytes);
  std::vector<std::pair<size_t, std::u16string>> raw;  // section place, line
  size_t section = SIZE_MAX;
  ForEachInfLine(text, [&](std::u16string&& line) {
    if (line[0] == u'[') {
      const size_t close = line.find(u']');
      const std::u16string name =
          InfUpper(Trim(std::u16string_view(line).substr(1, close == std::u16string::npos ? line.size() - 1 : close - 1)));
      // A header without a name ("[]", "[" alone) begins no section that a
      // name reaches: its lines belong to none.
      if (name.empty()) {
        section = SIZE_MAX;
        return;
      }
      auto [it, added] = inf.index_.emplace(name, inf.sections_.size());
      if (added) inf.sections_.emplace_back();
      section = it->second;
    } else if (section != SIZE_MAX) {
      raw.emplace_back(section, std::move(line));
    }
  });
  Strings strings;
  if (auto found = inf.index_.find(StringsSection(inf.index_)); found != inf.index_.end())
    for (const auto& [sec, line] : raw) {
      if (sec != found->second) continue;
      const size_t eq = EqualsAt(line);
      if (eq == std::u16string::npos) continue;
      const std::u16string key = Unquoted(Trim(std::u16string_view(line).substr(0, eq)), line.size());
      if (key.empty()) continue;
      // A string is the whole text after its "=": a comma is one of its characters.
      strings.emplace(InfUpper(key), Unquoted(Trim(std::u16string_view(line).substr(eq + 1)), kStringChars));
    }
  OSVERSIONINFOEXW os{};
  os.dwOSVersionInfoSize = sizeof os;
  RtlGetVersion(reinterpret_cast<PRTL_OSVERSIONINFOW>(&os));
  inf.platform_ = InfUpper(NativeInfPlatform());
  inf.major_ = os.dwMajorVersion;
  inf.minor_ = os.dwMinorVersion;
  inf.build_ = os.dwBuildNumber;
  inf.suite_ = os.wSuiteMask;
  inf.productType_ = os.wProductType;
  // Every key and field with its strings put in, against the file's budget.
  size_t budget = 2 * text.size() + kInfExpansionChars;
  auto spend = [&](std::u16string& s) {
    s = Substitute(s, strings);
    if (s.size() + 1 > budget) return false;
    budget -= s.size() + 1;
    return true;
  };
  for (auto& [sec, line] : raw) {
    InfLine l;
    const size_t eq = EqualsAt(line);
    if (eq != std::u16string::npos) {
      l.hasKey = true;
      l.key = Unquoted(Trim(std::u16string_view(line).substr(0, eq)), line.size());
      l.fields = SplitFields(std::u16string_view(line).substr(eq + 1));
      if (!spend(l.key)) return Refuse();
    } else {
      l.fields = SplitFields(line);
    }
    for (auto& f : l.fields)
      if (!spend(f)) return Refuse();
    line.clear();
    line.shrink_to_fit();
    inf.sections_[sec].push_back(std::move(l));
  }
  return inf;
}

InfFile InfFile::Refuse() {
  InfFile refused;
  refused.refused_ = true;
  return refused;
}

const std::vector<InfLine>& InfFile::Section(const std::u16string& name) const {
  static const std::vector<InfLine> none;
  const int at = SectionIndex(name);
  return at < 0 ? none : sections_[static_cast<size_t>(at)];
}

int InfFile::SectionIndex(const std::u16string& name) const {
  auto it = index_.find(InfUpper(name));
  return it == index_.end() ? -1 : static_cast<int>(it->second);
}

bool InfFile::HasSection(const std::u16string& name) const { return SectionIndex(name) >= 0; }

std::u16string InfFile::Value(const std::u16string& section, const std::u16string& key) const {
  const std::u16string upper = InfUpper(key);
  for (const InfLine& l : Section(section))
    if (l.hasKey && InfUpper(l.key) == upper) return l.fields.empty() ? std::u16string() : l.fields[0];
  return {};
}

std::u16string InfFile::ModelsSection(const InfLine& manufacturer) const {
  const std::vector<std::u16string>& f = manufacturer.fields;
  // An empty models-section name names no section, decorated or not.
  if (f.empty() || f[0].empty()) return {};
  const Machine os{platform_, major_, minor_, build_, suite_, productType_};
  long long best = -1;
  std::u16string section = f[0];
  for (size_t i = 1; i < f.size(); ++i) {
    const long long rank = RankOf(f[i], os).value;
    if (rank > best) {
      best = rank;
      section = f[0] + u"." + f[i];
    }
  }
  return section;
}

}  // namespace plat

// ---- The Setup API's INF functions -----------------------------------------------

namespace {

plat::InfFile* InfOf(HINF inf) { return static_cast<plat::InfFile*>(inf); }

const plat::InfLine* LineOf(PINFCONTEXT c) {
  if (!c || !c->Inf) return nullptr;
  const plat::InfFile& inf = *InfOf(c->Inf);
  if (c->Section >= inf.SectionCount() || c->Line >= inf.SectionAt(c->Section).size()) return nullptr;
  return &inf.SectionAt(c->Section)[c->Line];
}

// Copies `text` out by the size protocol.
BOOL GiveText(const std::u16string& text, PWSTR buffer, DWORD size, PDWORD required) {
  const DWORD need = static_cast<DWORD>(text.size() + 1);
  if (required) *required = need;
  if (!buffer) return TRUE;
  if (size < need) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::copy(text.begin(), text.end(), buffer);
  buffer[text.size()] = 0;
  return TRUE;
}

}  // namespace

VX_EXTERN_C HINF WINAPI SetupOpenInfFileW(PCWSTR fileName, PCWSTR, DWORD, PUINT errorLine) {
  if (errorLine) *errorLine = 0;
  if (!fileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  HANDLE file = CreateFileW(fileName, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) return INVALID_HANDLE_VALUE;
  std::string bytes;
  const DWORD size = GetFileSize(file, nullptr);
  DWORD read = 0;
  bool whole = size != INVALID_FILE_SIZE;
  if (whole && size) {
    bytes.resize(size);
    whole = ReadFile(file, bytes.data(), size, &read, nullptr) && read == size;
  }
  const DWORD error = GetLastError();
  CloseHandle(file);
  if (!whole) {
    SetLastError(error ? error : ERROR_READ_FAULT);
    return INVALID_HANDLE_VALUE;
  }
  auto* inf = new plat::InfFile(plat::InfFile::Parse(bytes));
  if (inf->Refused()) {
    delete inf;
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return INVALID_HANDLE_VALUE;
  }
  return inf;
}

VX_EXTERN_C void WINAPI SetupCloseInfFile(HINF inf) {
  if (inf && inf != INVALID_HANDLE_VALUE) delete InfOf(inf);
}

VX_EXTERN_C BOOL WINAPI SetupFindFirstLineW(HINF hinf, PCWSTR section, PCWSTR key, PINFCONTEXT context) {
  if (!hinf || hinf == INVALID_HANDLE_VALUE || !section || !context) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const plat::InfFile& inf = *InfOf(hinf);
  const int at = inf.SectionIndex(section);
  if (at < 0) {
    SetLastError(ERROR_SECTION_NOT_FOUND);
    return FALSE;
  }
  const std::vector<plat::InfLine>& lines = inf.SectionAt(static_cast<size_t>(at));
  const std::u16string wanted = key ? plat::InfUpper(key) : std::u16string();
  for (size_t i = 0; i < lines.size(); ++i)
    if (!key || (lines[i].hasKey && plat::InfUpper(lines[i].key) == wanted)) {
      *context = {hinf, hinf, static_cast<UINT>(at), static_cast<UINT>(i)};
      return TRUE;
    }
  SetLastError(ERROR_LINE_NOT_FOUND);
  return FALSE;
}

VX_EXTERN_C BOOL WINAPI SetupFindNextLine(PINFCONTEXT in, PINFCONTEXT out) {
  if (!in || !out || !in->Inf) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  INFCONTEXT next = *in;
  ++next.Line;
  if (!LineOf(&next)) {
    SetLastError(ERROR_LINE_NOT_FOUND);
    return FALSE;
  }
  *out = next;
  return TRUE;
}

VX_EXTERN_C DWORD WINAPI SetupGetFieldCount(PINFCONTEXT context) {
  const plat::InfLine* line = LineOf(context);
  return line ? static_cast<DWORD>(line->fields.size()) : 0;
}

VX_EXTERN_C BOOL WINAPI SetupGetStringFieldW(PINFCONTEXT context, DWORD index, PWSTR buffer, DWORD size,
                                             PDWORD required) {
  const plat::InfLine* line = LineOf(context);
  if (!line || (index == 0 && !line->hasKey) || (index > 0 && index > line->fields.size())) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return GiveText(index == 0 ? line->key : line->fields[index - 1], buffer, size, required);
}

VX_EXTERN_C BOOL WINAPI SetupDiGetActualModelsSectionW(PINFCONTEXT context, PVOID alternatePlatform, PWSTR section,
                                                       DWORD size, PDWORD required, PVOID) {
  const plat::InfLine* line = LineOf(context);
  if (!line || alternatePlatform || line->fields.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return GiveText(InfOf(context->Inf)->ModelsSection(*line), section, size, required);
}
