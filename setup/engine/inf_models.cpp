// The printer models an INF file installs (see inf_models.h).
#include "inf_models.h"

#include <map>
#include <string_view>
#include <unordered_set>

#include "package_check.h"

namespace {

// A section name Windows takes has at most 255 characters; a string of the
// strings section at most 511.
constexpr size_t kSectionNameChars = 255;
constexpr size_t kStringChars = 511;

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

// False for a text larger than any INF.
bool Decode(const BYTE* bytes, size_t size, std::u16string* text) {
  text->clear();
  if (size > kInfFileLimit) return false;
  if (size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
    text->reserve((size - 2) / 2);
    for (size_t i = 2; i + 1 < size; i += 2) text->push_back(static_cast<char16_t>(bytes[i] | bytes[i + 1] << 8));
    return true;
  }
  UINT codePage = CP_ACP;
  if (size >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
    codePage = CP_UTF8;
    bytes += 3;
    size -= 3;
  }
  if (size == 0) return true;
  const int n = static_cast<int>(size);
  text->resize(size);
  const int got = MultiByteToWideChar(codePage, 0, reinterpret_cast<LPCSTR>(bytes), n, text->data(), n);
  text->resize(got > 0 ? static_cast<size_t>(got) : 0);
  return true;
}

// One line of a section: the text before "=" and after, when the line has
// a key; the whole line as its value when not.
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

// A key is the text before the line's first "=" outside quotes; a "," that
// comes first makes the whole line values, "=" and all.
Line SplitLine(std::u16string_view line) {
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == u'"') quoted = !quoted;
    if (quoted) continue;
    if (line[i] == u',') break;
    if (line[i] == u'=') return {Trim(line.substr(0, i)), Trim(line.substr(i + 1)), true};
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

// A field without its quotes ("" inside quotes is one quote), cut after
// `limit` characters.
std::u16string Unquoted(std::u16string_view field, size_t limit) {
  std::u16string out;
  bool quoted = false;
  for (size_t i = 0; i < field.size() && out.size() < limit; ++i) {
    if (field[i] != u'"') {
      out += field[i];
    } else if (quoted && i + 1 < field.size() && field[i + 1] == u'"') {
      out += u'"';
      ++i;
    } else {
      quoted = !quoted;
    }
  }
  return out;
}

using Strings = std::map<std::u16string, std::u16string>;  // keyed by upper-cased token

// Puts the %strings% into fields: "%%" is one percent sign, a token without
// a string stays as it is written. Every text it gives is cut after its
// limit, and all of them together may come to twice the INF's own length
// and kInfExpansionChars more; past that the INF is refused.
class Expander {
 public:
  Expander(const Strings& strings, size_t textChars)
      : strings_(strings), budget_(2 * textChars + kInfExpansionChars) {}

  // False when the budget is spent.
  bool Text(std::u16string_view field, size_t limit, std::u16string* out) {
    const std::u16string text = Unquoted(field, field.size());
    out->clear();
    for (size_t i = 0; i < text.size() && out->size() < limit; ++i) {
      const size_t end = text[i] == u'%' ? text.find(u'%', i + 1) : std::u16string::npos;
      if (end == std::u16string::npos) {
        *out += text[i];
        continue;
      }
      const std::u16string_view token(text.data() + i + 1, end - i - 1);
      const auto found = token.empty() ? strings_.end() : strings_.find(UpperText(token));
      if (token.empty())
        *out += u'%';
      else if (found != strings_.end())
        out->append(found->second, 0, limit - out->size());
      else
        out->append(text, i, end - i + 1);
      i = end;
    }
    if (out->size() > limit) out->resize(limit);
    if (out->size() > budget_) return false;
    budget_ -= out->size();
    return true;
  }

 private:
  const Strings& strings_;
  size_t budget_;
};

}  // namespace

bool InfModelsOfBytes(const BYTE* bytes, size_t size, LANGID language, std::vector<InfModel>* models) {
  models->clear();
  std::u16string text;
  if (!Decode(bytes, size, &text)) return false;
  // The lines of each section (upper-cased name), comments dropped and
  // continued lines (ending in a backslash) joined. A line ends at CR LF,
  // LF or CR.
  std::map<std::u16string, std::vector<std::u16string>> sections;
  std::vector<std::u16string>* current = nullptr;
  std::u16string pending;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find_first_of(u"\r\n", start);
    if (end == std::u16string::npos) end = text.size();
    const std::u16string_view raw(text.data() + start, end - start);
    start = end + (end + 1 < text.size() && text[end] == u'\r' && text[end + 1] == u'\n' ? 2 : 1);
    std::u16string_view line = Trim(WithoutComment(raw));
    if (!line.empty() && line.back() == u'\\' && start <= text.size()) {
      pending.append(line.substr(0, line.size() - 1));
      continue;
    }
    const std::u16string whole = pending + std::u16string(line);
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

  // The strings of the one strings section Windows takes for the language.
  Strings strings;
  const std::vector<std::u16string>* stringLines = nullptr;
  for (const LANGID id : {language, static_cast<LANGID>(PRIMARYLANGID(language))}) {
    std::u16string name = u"STRINGS.";
    for (int shift = 12; shift >= 0; shift -= 4) name += u"0123456789ABCDEF"[(id >> shift) & 0xF];
    if (auto found = sections.find(name); found != sections.end() && !stringLines) stringLines = &found->second;
  }
  if (auto found = sections.find(u"STRINGS"); found != sections.end() && !stringLines) stringLines = &found->second;
  if (stringLines)
    for (const std::u16string& l : *stringLines) {
      const Line line = SplitLine(l);
      if (!line.hasKey || line.key.empty()) continue;
      strings.emplace(UpperText(Unquoted(line.key, line.key.size())),
                      Unquoted(Fields(line.value).front(), kStringChars));
    }

  Expander expand(strings, text.size());
  // The models sections the manufacturers name: the section, and the section
  // with each of its target decorations, each once.
  std::vector<std::u16string> modelSections;
  std::unordered_set<std::u16string> named;
  std::u16string base, decoration;
  if (auto found = sections.find(u"MANUFACTURER"); found != sections.end())
    for (const std::u16string& l : found->second) {
      const std::vector<std::u16string_view> fields = Fields(SplitLine(l).value);
      if (!expand.Text(fields.front(), kSectionNameChars + 1, &base)) return false;
      if (base.empty()) continue;
      base = UpperText(base);
      for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0 && !expand.Text(fields[i], kSectionNameChars + 1, &decoration)) return false;
        if (i > 0 && decoration.empty()) continue;
        std::u16string section = i == 0 ? base : base + u"." + UpperText(decoration);
        if (named.insert(section).second) modelSections.push_back(std::move(section));
      }
    }

  for (const std::u16string& section : modelSections) {
    const auto found = sections.find(section);
    if (found == sections.end()) continue;
    for (const std::u16string& l : found->second) {
      const Line line = SplitLine(l);
      if (!line.hasKey) continue;
      InfModel model;
      if (!expand.Text(line.key, kPackageModelChars + 1, &model.name)) {
        models->clear();
        return false;
      }
      if (model.name.empty()) continue;
      const std::vector<std::u16string_view> fields = Fields(line.value);
      for (size_t i = 1; i < fields.size(); ++i)
        if (!expand.Text(fields[i], kInfHardwareIdChars + 1, &model.hardwareIds.emplace_back())) {
          models->clear();
          return false;
        }
      models->push_back(std::move(model));
    }
  }
  return true;
}

bool InfModelsOfFile(LPCWSTR path, std::vector<InfModel>* models) {
  models->clear();
  HANDLE file =
      CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    return GetLastError() == ERROR_FILE_NOT_FOUND || GetLastError() == ERROR_PATH_NOT_FOUND;
  std::vector<BYTE> bytes;
  const DWORD size = GetFileSize(file, nullptr);
  DWORD read = 0;
  bool whole = size != INVALID_FILE_SIZE && size <= kInfFileLimit;
  if (whole) {
    bytes.resize(size);
    whole = size == 0 || (ReadFile(file, bytes.data(), size, &read, nullptr) && read == size);
  }
  CloseHandle(file);
  return whole && InfModelsOfBytes(bytes.data(), read, GetSystemDefaultLangID(), models);
}
