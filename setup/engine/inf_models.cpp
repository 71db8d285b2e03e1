// The printer models an INF file installs (see inf_models.h).
#include "inf_models.h"

#include <map>
#include <string_view>

namespace {

char16_t Upper(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }

std::u16string UpperText(std::u16string_view text) {
  std::u16string out(text);
  for (char16_t& c : out) c = Upper(c);
  return out;
}

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

std::u16string_view Trim(std::u16string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

std::u16string Decode(const BYTE* bytes, size_t size) {
  if (size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
    std::u16string text;
    text.reserve((size - 2) / 2);
    for (size_t i = 2; i + 1 < size; i += 2) text.push_back(static_cast<char16_t>(bytes[i] | bytes[i + 1] << 8));
    return text;
  }
  UINT codePage = CP_ACP;
  if (size >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
    codePage = CP_UTF8;
    bytes += 3;
    size -= 3;
  }
  if (size == 0 || size > kInfFileLimit) return {};
  const int n = static_cast<int>(size);
  std::u16string text(size, u'\0');
  const int got = MultiByteToWideChar(codePage, 0, reinterpret_cast<LPCSTR>(bytes), n, text.data(), n);
  text.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return text;
}

// One line of a section: the text before "=" (empty without one) and after.
struct Line {
  std::u16string_view key, value;
  bool hasKey = false;
};

// The line without its comment: ";" outside quotes begins one.
std::u16string_view WithoutComment(std::u16string_view line) {
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == u'"') quoted = !quoted;
    if (!quoted && line[i] == u';') return line.substr(0, i);
  }
  return line;
}

Line SplitLine(std::u16string_view line) {
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == u'"') quoted = !quoted;
    if (!quoted && line[i] == u'=') return {Trim(line.substr(0, i)), Trim(line.substr(i + 1)), true};
  }
  return {{}, Trim(line), false};
}

// The fields of a value, split at commas outside quotes, each trimmed.
std::vector<std::u16string_view> Fields(std::u16string_view value) {
  std::vector<std::u16string_view> fields;
  bool quoted = false;
  size_t start = 0;
  for (size_t i = 0; i <= value.size(); ++i) {
    if (i < value.size() && value[i] == u'"') quoted = !quoted;
    if (i == value.size() || (!quoted && value[i] == u',')) {
      fields.push_back(Trim(value.substr(start, i - start)));
      start = i + 1;
    }
  }
  return fields;
}

using Strings = std::map<std::u16string, std::u16string>;  // keyed by upper-cased token

// A field's text: its quotes dropped ("" inside quotes is one quote) and,
// with `strings`, each %token% replaced ("%%" is one percent sign; a token
// without a string stays as it is written).
std::u16string FieldText(std::u16string_view field, const Strings* strings) {
  std::u16string out;
  bool quoted = false;
  for (size_t i = 0; i < field.size(); ++i) {
    const char16_t c = field[i];
    if (c == u'"') {
      if (quoted && i + 1 < field.size() && field[i + 1] == u'"') {
        out += u'"';
        ++i;
      } else {
        quoted = !quoted;
      }
      continue;
    }
    const size_t end = c == u'%' && strings ? field.find(u'%', i + 1) : std::u16string_view::npos;
    if (end == std::u16string_view::npos) {
      out += c;
      continue;
    }
    const std::u16string_view token = field.substr(i + 1, end - i - 1);
    const auto found = token.empty() ? strings->end() : strings->find(UpperText(token));
    if (token.empty())
      out += u'%';
    else if (found != strings->end())
      out += found->second;
    else
      out.append(field.substr(i, end - i + 1));
    i = end;
  }
  return out;
}

}  // namespace

std::vector<std::u16string> InfModelNamesOfBytes(const BYTE* bytes, size_t size) {
  const std::u16string text = Decode(bytes, size);
  // The lines of each section (upper-cased name), comments dropped and
  // continued lines (ending in a backslash) joined.
  std::map<std::u16string, std::vector<std::u16string>> sections;
  std::vector<std::u16string>* current = nullptr;
  std::u16string pending;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(u'\n', start);
    if (end == std::u16string::npos) end = text.size();
    std::u16string_view raw(text.data() + start, end - start);
    start = end + 1;
    if (!raw.empty() && raw.back() == u'\r') raw.remove_suffix(1);
    std::u16string_view line = Trim(WithoutComment(raw));
    if (!line.empty() && line.back() == u'\\' && start <= text.size()) {
      pending.append(line.substr(0, line.size() - 1));
      continue;
    }
    std::u16string whole = pending + std::u16string(line);
    pending.clear();
    const std::u16string_view trimmed = Trim(whole);
    if (trimmed.empty()) continue;
    if (trimmed.front() == u'[') {
      const size_t close = trimmed.find(u']');
      current = &sections[UpperText(Trim(trimmed.substr(1, close == std::u16string_view::npos ? close : close - 1)))];
      continue;
    }
    if (current) current->emplace_back(trimmed);
  }

  // The strings: [Strings] first, then the language sections ([Strings.0409]).
  Strings strings;
  auto addStrings = [&](const std::vector<std::u16string>& lines) {
    for (const std::u16string& l : lines) {
      const Line line = SplitLine(l);
      if (!line.hasKey || line.key.empty()) continue;
      const std::vector<std::u16string_view> value = Fields(line.value);
      strings.emplace(UpperText(FieldText(line.key, nullptr)), FieldText(value.front(), nullptr));
    }
  };
  if (auto found = sections.find(u"STRINGS"); found != sections.end()) addStrings(found->second);
  for (const auto& [name, lines] : sections)
    if (name.rfind(u"STRINGS.", 0) == 0) addStrings(lines);

  // The models sections the manufacturers name: the section, and the section
  // with each of its target decorations.
  std::vector<std::u16string> modelSections;
  if (auto found = sections.find(u"MANUFACTURER"); found != sections.end())
    for (const std::u16string& l : found->second) {
      const std::vector<std::u16string_view> fields = Fields(SplitLine(l).value);
      const std::u16string base = UpperText(FieldText(fields.front(), &strings));
      if (base.empty()) continue;
      modelSections.push_back(base);
      for (size_t i = 1; i < fields.size(); ++i) {
        const std::u16string decoration = UpperText(FieldText(fields[i], &strings));
        if (!decoration.empty()) modelSections.push_back(base + u"." + decoration);
      }
    }

  std::vector<std::u16string> names;
  std::vector<std::u16string> seen;
  for (const std::u16string& section : modelSections) {
    bool again = false;
    for (const std::u16string& s : seen) again = again || s == section;
    if (again) continue;
    seen.push_back(section);
    const auto found = sections.find(section);
    if (found == sections.end()) continue;
    for (const std::u16string& l : found->second) {
      const Line line = SplitLine(l);
      if (!line.hasKey) continue;
      std::u16string name = FieldText(line.key, &strings);
      if (!name.empty()) names.push_back(std::move(name));
    }
  }
  return names;
}

std::vector<std::u16string> InfModelNames(LPCWSTR path) {
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {};
  std::vector<BYTE> bytes;
  const DWORD size = GetFileSize(file, nullptr);
  DWORD read = 0;
  if (size != INVALID_FILE_SIZE && size <= kInfFileLimit) {
    bytes.resize(size);
    if (size && !ReadFile(file, bytes.data(), size, &read, nullptr)) read = 0;
  }
  CloseHandle(file);
  return InfModelNamesOfBytes(bytes.data(), read);
}
