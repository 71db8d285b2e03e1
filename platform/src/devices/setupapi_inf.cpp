// The INF reader of the driver store.
#include "setupapi_inf.h"

#include <plat/machine.h>

#include "files_internal.h"
#include "ini_lines.h"

namespace plat {
namespace {

std::u16string Upper(std::u16string s) {
  for (auto& c : s) c = FoldChar(c);
  return s;
}

std::u16string Trim(const std::u16string& s) { return TrimBlanks(s); }

std::u16string Decode(const std::string& bytes) {
  if (bytes.size() >= 2 && (unsigned char)bytes[0] == 0xFF && (unsigned char)bytes[1] == 0xFE) {
    std::u16string out;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
      out.push_back((char16_t)((unsigned char)bytes[i] | ((unsigned char)bytes[i + 1] << 8)));
    return out;
  }
  size_t skip = bytes.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
  return Utf16(std::string_view(bytes).substr(skip));
}

// Splits a line's text at commas outside quotes; drops a comment.
std::vector<std::u16string> SplitFields(const std::u16string& text) {
  std::vector<std::u16string> fields;
  std::u16string cur;
  bool quoted = false, any = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    if (c == u'"') {
      if (quoted && i + 1 < text.size() && text[i + 1] == u'"') {
        cur.push_back(u'"');
        ++i;
      } else {
        quoted = !quoted;
      }
      any = true;
    } else if (!quoted && c == u';') {
      break;
    } else if (!quoted && c == u',') {
      fields.push_back(Trim(cur));
      cur.clear();
    } else {
      cur.push_back(c);
      any = true;
    }
  }
  if (any || !fields.empty()) fields.push_back(Trim(cur));
  return fields;
}

// The position of "=" outside quotes, npos when none (or only in a comment).
size_t EqualsAt(const std::u16string& text) {
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'"') quoted = !quoted;
    if (!quoted && text[i] == u';') return std::u16string::npos;
    if (!quoted && text[i] == u'=') return i;
  }
  return std::u16string::npos;
}

std::u16string Substitute(const std::u16string& s, const std::map<std::u16string, std::u16string>& strings) {
  std::u16string out;
  for (size_t i = 0; i < s.size(); ++i) {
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
  return out;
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
  for (const auto& [sec, line] : raw) {
    if (sec.rfind(u"STRINGS", 0) != 0) continue;
    size_t eq = EqualsAt(line);
    if (eq == std::u16string::npos) continue;
    std::vector<std::u16string> value = SplitFields(line.substr(eq + 1));
    strings.emplace(Upper(Trim(line.substr(0, eq))), value.empty() ? std::u16string() : value[0]);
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
