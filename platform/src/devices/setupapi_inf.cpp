// The INF reader of the driver store.
#include "setupapi_inf.h"

#include <climits>

#include <plat/machine.h>
#include <win/sysinfo.h>
#include <win/text.h>

#include "files_internal.h"
#include "ini_lines.h"

namespace plat {
namespace {

std::u16string Upper(std::u16string s) {
  for (auto& c : s) c = FoldChar(c);
  return s;
}

std::u16string Trim(const std::u16string& s) { return TrimBlanks(s); }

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
// its quotes and unquoted; a ";" outside quotes begins a comment. A blank
// text has no fields.
std::vector<std::u16string> SplitFields(const std::u16string& text) {
  std::vector<std::u16string> fields;
  bool quoted = false;
  size_t start = 0, end = text.size();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'"') quoted = !quoted;
    if (!quoted && text[i] == u';') {
      end = i;
      break;
    }
  }
  const std::u16string_view line(text.data(), end);
  if (Trim(std::u16string(line)).empty()) return fields;
  quoted = false;
  for (size_t i = 0; i <= line.size(); ++i) {
    if (i < line.size() && line[i] == u'"') quoted = !quoted;
    if (i == line.size() || (!quoted && line[i] == u',')) {
      fields.push_back(Unquoted(Trim(std::u16string(line.substr(start, i - start))), line.size()));
      start = i + 1;
    }
  }
  return fields;
}

// The position of the "=" that ends a line's key, npos when the line has
// none: the first "=" outside quotes, unless a "," or a comment comes first.
size_t EqualsAt(const std::u16string& text) {
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'"') quoted = !quoted;
    if (quoted) continue;
    if (text[i] == u';' || text[i] == u',') return std::u16string::npos;
    if (text[i] == u'=') return i;
  }
  return std::u16string::npos;
}

std::u16string Substitute(const std::u16string& s, const std::map<std::u16string, std::u16string>& strings) {
  std::u16string out;
  for (size_t i = 0; i < s.size() && out.size() < kFieldChars; ++i) {
    size_t end = s[i] == u'%' ? s.find(u'%', i + 1) : std::u16string::npos;
    if (end == std::u16string::npos) {
      out.push_back(s[i]);
      continue;
    }
    std::u16string name = s.substr(i + 1, end - i - 1);
    auto it = strings.find(Upper(name));
    out += name.empty() ? u"%" : it != strings.end() ? it->second : u"%" + name + u"%";
    i = end;
  }
  if (out.size() > kFieldChars) out.resize(kFieldChars);
  return out;
}

// The strings section Windows takes for the system's language: the
// language's own, else its primary language's, else [Strings].
std::u16string StringsSection(const std::map<std::u16string, std::vector<InfLine>>& sections) {
  const LANGID language = GetSystemDefaultLangID();
  for (const LANGID id : {language, static_cast<LANGID>(PRIMARYLANGID(language))}) {
    std::u16string name = u"STRINGS.";
    for (int shift = 12; shift >= 0; shift -= 4) name += u"0123456789ABCDEF"[(id >> shift) & 0xF];
    if (sections.count(name)) return name;
  }
  return u"STRINGS";
}

}  // namespace

InfFile InfFile::Parse(const std::string& bytes) {
  InfFile inf;
  std::u16string text = Decode(bytes);
  std::vector<std::pair<std::u16string, std::u16string>> raw;  // section, line
  std::u16string section;
  ForEachSectionLine(
      text, true,
      [&](const std::u16string& name) {
        section = Upper(name);
        inf.sections_[section];
      },
      [&](const std::u16string& line) {
        if (!section.empty()) raw.emplace_back(section, line);
      });
  std::map<std::u16string, std::u16string> strings;
  const std::u16string stringsSection = StringsSection(inf.sections_);
  for (const auto& [sec, line] : raw) {
    if (sec != stringsSection) continue;
    size_t eq = EqualsAt(line);
    if (eq == std::u16string::npos) continue;
    std::vector<std::u16string> key = SplitFields(line.substr(0, eq)), value = SplitFields(line.substr(eq + 1));
    if (key.empty()) continue;
    strings.emplace(Upper(key[0]), value.empty() ? std::u16string() : value[0].substr(0, kStringChars));
  }
  for (const auto& [sec, line] : raw) {
    InfLine l;
    size_t eq = EqualsAt(line);
    if (eq != std::u16string::npos) {
      std::vector<std::u16string> key = SplitFields(line.substr(0, eq));
      l.key = key.empty() ? std::u16string() : Substitute(key[0], strings);
      l.fields = SplitFields(line.substr(eq + 1));
    } else {
      l.fields = SplitFields(line);
    }
    for (auto& f : l.fields) f = Substitute(f, strings);
    inf.sections_[sec].push_back(std::move(l));
  }
  return inf;
}

const std::vector<InfLine>& InfFile::Section(const std::u16string& name) const {
  static const std::vector<InfLine> none;
  auto it = sections_.find(Upper(name));
  return it == sections_.end() ? none : it->second;
}

bool InfFile::HasSection(const std::u16string& name) const { return sections_.count(Upper(name)) != 0; }

std::u16string InfFile::Value(const std::u16string& section, const std::u16string& key) const {
  for (const InfLine& l : Section(section))
    if (NameEquals(l.key, key)) return l.fields.empty() ? std::u16string() : l.fields[0];
  return {};
}

}  // namespace plat
