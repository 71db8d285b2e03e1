// Path building of the removal steps.
#include "uninst_paths.h"

#include "config.h"

namespace {

bool IsSeparator(char16_t c) { return c == u'\\'; }

char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

bool SameNoCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

bool GoodPart(std::u16string_view part) {
  if (part.empty() || part == u"." || part == u"..") return false;
  return part.find_first_of(u":/*?") == std::u16string_view::npos;
}

std::u16string_view Trimmed(std::u16string_view text) {
  while (!text.empty() && IsSeparator(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsSeparator(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

bool NormaliseRemovalPath(std::u16string_view path, std::u16string* out) {
  std::vector<std::u16string_view> parts;
  size_t at = 0;
  while (at <= path.size()) {
    size_t next = path.find(u'\\', at);
    if (next == std::u16string_view::npos) next = path.size();
    std::u16string_view part = path.substr(at, next - at);
    if (part == u"..") {
      if (parts.size() <= 1) return false;
      parts.pop_back();
    } else if (!part.empty() && part != u".") {
      parts.push_back(part);
    }
    at = next + 1;
  }
  if (parts.empty()) return false;
  std::u16string joined;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) joined += u'\\';
    joined += parts[i];
  }
  *out = std::move(joined);
  return true;
}

bool IsStrictlyBelow(std::u16string_view path, std::u16string_view base) {
  std::u16string p, b;
  if (!NormaliseRemovalPath(path, &p) || !NormaliseRemovalPath(base, &b)) return false;
  return p.size() > b.size() + 1 && p[b.size()] == u'\\' && SameNoCase(std::u16string_view(p).substr(0, b.size()), b);
}

std::u16string JoinOne(std::u16string_view left, std::u16string_view right) {
  while (!left.empty() && IsSeparator(left.back())) left.remove_suffix(1);
  while (!right.empty() && IsSeparator(right.front())) right.remove_prefix(1);
  std::u16string out(left);
  out += u'\\';
  out += right;
  return out;
}

bool RelativeFolderOf(const std::vector<std::u16string>& texts, std::u16string* out) {
  std::u16string relative;
  for (const std::u16string& text : texts) {
    std::u16string_view rest = Trimmed(text);
    if (rest.empty()) return false;
    while (!rest.empty()) {
      size_t cut = rest.find(u'\\');
      std::u16string_view part = rest.substr(0, cut);
      if (!GoodPart(part)) return false;
      relative += u'\\';
      relative += part;
      rest = cut == std::u16string_view::npos ? std::u16string_view() : rest.substr(cut + 1);
      if (cut != std::u16string_view::npos && rest.empty()) return false;
    }
  }
  if (relative.empty()) return false;
  *out = std::move(relative);
  return true;
}

bool SingleNameOf(std::u16string_view text, std::u16string* out) {
  std::u16string_view name = Trimmed(text);
  if (!GoodPart(name) || name.find(u'\\') != std::u16string_view::npos) return false;
  *out = std::u16string(name);
  return true;
}

std::vector<std::u16string> InstallFolderTexts() {
  ConfigList dirs;
  ReadConfigList("/SERTUP_INFO/CreateFolder/Folder/Dir", "", dirs);
  std::vector<std::u16string> texts;
  for (const ConfigListEntry& d : dirs) texts.emplace_back(d.text);
  return texts;
}

bool InstallFolderRelative(std::u16string* out) { return RelativeFolderOf(InstallFolderTexts(), out); }

bool FirstInstallFolderName(std::u16string* out) {
  std::vector<std::u16string> texts = InstallFolderTexts();
  return !texts.empty() && SingleNameOf(texts.front(), out);
}

bool FolderBelow(std::u16string_view base, std::u16string_view relative, std::u16string* out) {
  if (base.empty() || Trimmed(relative).empty()) return false;
  std::u16string path = JoinOne(base, relative);
  if (path.size() > kRemovalPathChars || !IsStrictlyBelow(path, base)) return false;
  *out = std::move(path);
  return true;
}
