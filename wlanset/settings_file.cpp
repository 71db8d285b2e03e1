// Reading "wifi.ini": 8-bit text, read line by line.
#include "settings_file.h"

#include "tool_state.h"

namespace {

// Finds the settings file beside the program, reads it as bytes and extracts the wizard title and
// the pairs of device ids. Both parsers take plain text and go through ForEachLine, whose callback
// returns false to stop early. Text stays in the system code page until a value is picked out, and
// FromAnsi then converts just that value.
constexpr size_t kPathChars = 260;
constexpr size_t kTitleMarkerChars = 7;  // "<Title>"
// The file is a few lines; anything past this is not read.
constexpr DWORD kMaxFileBytes = 1 << 20;

std::u16string FromAnsi(std::string_view bytes) {
  // MultiByteToWideChar treats a length of zero as an error, so empty text is answered here. The
  // first call below measures, the second converts.
  if (bytes.empty()) return {};
  int n = MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  if (n <= 0) return {};
  std::u16string out(static_cast<size_t>(n), u'\0');
  MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), out.data(), n);
  return out;
}

// Calls `each` with every line, without its line feed.
template <typename F>
void ForEachLine(std::string_view text, F each) {
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!each(line)) return;
    if (end == std::string_view::npos) return;
    text.remove_prefix(end + 1);
  }
}

}  // namespace

std::u16string SettingsFilePath() {
  WCHAR program[kPathChars] = {};
  DWORD n = GetModuleFileNameW(nullptr, program, kPathChars);
  // A return equal to the buffer size means the path was cut. It is then dropped, leaving the bare
  // file name, which is relative to the current folder.
  std::u16string path(program, n < kPathChars ? n : 0);
  size_t cut = path.find_last_of(u"\\/");
  path = cut == std::u16string::npos ? std::u16string() : path.substr(0, cut + 1);
  path += u"wifi.ini";
  if (path.size() >= kPathChars) path.resize(kPathChars - 1);
  return path;
}

bool ReadSettingsFile(const std::u16string& path, std::string* text) {
  HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  text->clear();
  char buffer[4096];
  DWORD got = 0;
  while (text->size() < kMaxFileBytes && ReadFile(f, buffer, sizeof buffer, &got, nullptr) && got)
    text->append(buffer, got);
  CloseHandle(f);
  return true;
}

std::vector<SupportedDeviceId> ParseSupportedDeviceIds(std::string_view text) {
  std::vector<SupportedDeviceId> ids;
  ForEachLine(text, [&](std::string_view line) {
    std::vector<std::string_view> tokens;
    size_t i = 0;
    // A third token already proves that the line is no pair, so splitting stops there.
    while (i < line.size() && tokens.size() < 3) {
      while (i < line.size() && line[i] == ' ') ++i;
      // Trailing spaces end the line here and do not produce an empty token.
      if (i == line.size()) break;
      size_t end = line.find(' ', i);
      if (end == std::string_view::npos) end = line.size();
      tokens.push_back(line.substr(i, end - i));
      i = end;
    }
    if (tokens.size() == 2) ids.push_back({FromAnsi(tokens[0]), FromAnsi(tokens[1])});
    return true;
  });
  return ids;
}

void LoadSupportedDeviceIds(const std::u16string& path) {
  std::string text;
  // A successful read replaces the whole list, even when no line parses.
  if (ReadSettingsFile(path, &text)) SupportedDeviceIds = ParseSupportedDeviceIds(text);
}

std::u16string WizardTitleFromText(std::string_view text) {
  std::u16string title = u"Wi-Fi Configuration Tool";
  ForEachLine(text, [&](std::string_view line) {
    if (line.find("<Title>") == std::string_view::npos) return true;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Seven characters are cut from the start of the line, wherever the marker stands:
    // "<Title>Setup" gives "Setup". A line with the marker alone gives an empty title, not the
    // default.
    title = FromAnsi(line.substr(kTitleMarkerChars < line.size() ? kTitleMarkerChars : line.size()));
    return false;
  });
  return title;
}

std::u16string ReadWizardTitle() {
  std::string text;
  if (!ReadSettingsFile(SettingsFilePath(), &text)) return u"Wi-Fi Configuration Tool";
  return WizardTitleFromText(text);
}
