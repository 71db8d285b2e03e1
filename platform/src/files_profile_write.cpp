// WritePrivateProfileStringW: sets a key of a section of an initialisation
// file (a null value deletes the key, a null key the section). The file is
// opened for reading and writing as any program's write would be, so a
// missing file is created and a read-only one refuses the change with
// ERROR_ACCESS_DENIED. Text is kept in UTF-8 without a byte-order mark; a
// file that starts with the UTF-16 mark is rewritten in UTF-16.
#include <windows.h>

#include <string>
#include <vector>

namespace {

// Changes a profile file by rewriting its whole text. WritePrivateProfileStringW reads the bytes,
// DecodeProfile turns them into UTF-16, Edit works on the lines, and EncodeProfile restores the
// encoding that Utf16File detected. One handle stays open from the read to the write, and the file
// is written only if the bytes differ.
std::u16string TrimBlanks(std::u16string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == u' ' || s[b] == u'\t' || s[b] == u'\r')) ++b;
  while (e > b && (s[e - 1] == u' ' || s[e - 1] == u'\t' || s[e - 1] == u'\r')) --e;
  return std::u16string(s.substr(b, e - b));
}

// The casts matter where char is signed, since 0xFF would otherwise compare as -1.
bool Utf16File(const std::string& bytes) {
  return bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE;
}

std::u16string DecodeProfile(const std::string& bytes) {
  if (Utf16File(bytes)) {
    // Units are stored low byte first. An odd last byte is dropped: 7 bytes give 2 units after the
    // mark.
    std::u16string text((bytes.size() - 2) / 2, u'\0');
    for (size_t i = 0; i < text.size(); ++i)
      text[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 + 2 * i]) |
                                      static_cast<unsigned char>(bytes[3 + 2 * i]) << 8);
    return text;
  }
  // A mark left in the text would hide a "[" at the start of the first line.
  size_t skip = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  int n = static_cast<int>(bytes.size() - skip);
  if (n <= 0) return {};
  std::u16string text(static_cast<size_t>(n), u'\0');
  // UTF-8 never decodes to more units than it has bytes, so n units are enough.
  int got = MultiByteToWideChar(CP_UTF8, 0, bytes.data() + skip, n, text.data(), n);
  text.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return text;
}

std::string EncodeProfile(const std::u16string& text, bool utf16) {
  std::string out;
  if (utf16) {
    out = "\xFF\xFE";
    for (char16_t c : text) {
      out += static_cast<char>(c & 0xFF);
      out += static_cast<char>(c >> 8);
    }
    return out;
  }
  // The first call only measures. Empty text gives 0 and returns an empty string.
  int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  if (n <= 0) return out;
  out.resize(static_cast<size_t>(n));
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

// The section name of a "[name]" line.
bool SectionLine(const std::u16string& line, std::u16string* name) {
  std::u16string t = TrimBlanks(line);
  if (t.empty() || t[0] != u'[') return false;
  size_t close = t.find(u']');
  *name = TrimBlanks(std::u16string_view(t).substr(1, close == std::u16string::npos ? t.size() - 1 : close - 1));
  return true;
}

// A line without "=" has an empty key. A comment such as ";a=1" yields ";a", so it does not match
// "a".
std::u16string KeyOf(const std::u16string& line) {
  size_t eq = line.find(u'=');
  return eq == std::u16string::npos ? std::u16string() : TrimBlanks(std::u16string_view(line).substr(0, eq));
}

// Splits the text, finds the section as the range from `header` up to `end`, edits there and joins
// the lines again. Each line is written with CR LF, whatever ended it before.
std::u16string Edit(const std::u16string& text, LPCWSTR section, LPCWSTR key, LPCWSTR value) {
  std::vector<std::u16string> lines;
  size_t at = 0;
  // Stopping at the size keeps a final line break from adding an empty line on each rewrite.
  while (at < text.size()) {
    size_t end = text.find(u'\n', at);
    if (end == std::u16string::npos) end = text.size();
    std::u16string line = text.substr(at, end - at);
    if (!line.empty() && line.back() == u'\r') line.pop_back();
    lines.push_back(line);
    at = end + 1;
  }
  // `header` equal to the line count means not found. For "[a]", "x=1", "[b]" and section a,
  // `header` is 0 and `end` is 2.
  size_t header = lines.size(), end = lines.size();
  for (size_t i = 0; i < lines.size(); ++i) {
    std::u16string name;
    if (!SectionLine(lines[i], &name)) continue;
    if (header != lines.size()) {
      end = i;
      break;
    }
    if (lstrcmpiW(name.c_str(), section) == 0) header = i;
  }
  std::u16string entry = key && value ? std::u16string(key) + u"=" + value : std::u16string();
  if (header == lines.size()) {
    // Deleting from a section that is not there adds nothing.
    if (key && value) {
      lines.push_back(u"[" + std::u16string(section) + u"]");
      lines.push_back(entry);
    }
  } else if (!key) {
    // Comments and blank lines up to the next section go with it.
    lines.erase(lines.begin() + static_cast<long>(header), lines.begin() + static_cast<long>(end));
  } else {
    size_t found = end;
    for (size_t i = header + 1; i < end; ++i)
      if (lstrcmpiW(KeyOf(lines[i]).c_str(), key) == 0) {
        found = i;
        break;
      }
    if (found != end) {
      if (value)
        lines[found] = entry;
      else
        lines.erase(lines.begin() + static_cast<long>(found));
    } else if (value) {
      // Blank lines at the section's end stay below the new entry, so the gap before the next
      // header is kept.
      size_t place = end;
      while (place > header + 1 && TrimBlanks(lines[place - 1]).empty()) --place;
      lines.insert(lines.begin() + static_cast<long>(place), entry);
    }
  }
  std::u16string out;
  for (const std::u16string& line : lines) out += line + u"\r\n";
  return out;
}

}  // namespace

VX_EXTERN_C BOOL WINAPI WritePrivateProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpString,
                                                   LPCWSTR lpFileName) {
  if (!lpFileName || !lpAppName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::u16string path(lpFileName);
  // A bare file name belongs to the Windows folder; one with a separator or colon is used as
  // given.
  if (path.find_first_of(u"\\/:") == std::u16string::npos) {
    WCHAR windows[MAX_PATH];
    UINT n = GetWindowsDirectoryW(windows, MAX_PATH);
    if (n > 0 && n < MAX_PATH) path = std::u16string(windows) + u"\\" + path;
  }
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return FALSE;
  std::string bytes;
  char chunk[4096];
  DWORD got = 0;
  while (ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0) bytes.append(chunk, got);
  std::string updated = EncodeProfile(Edit(DecodeProfile(bytes), lpAppName, lpKeyName, lpString), Utf16File(bytes));
  BOOL ok = TRUE;
  if (updated != bytes) {
    DWORD written = 0;
    // Reading left the position at the end, so it goes back first. SetEndOfFile cuts off the old
    // tail when the new text is shorter.
    ok = SetFilePointer(file, 0, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER &&
         WriteFile(file, updated.data(), static_cast<DWORD>(updated.size()), &written, nullptr) &&
         written == updated.size() && SetEndOfFile(file);
  }
  // Saved before CloseHandle, which could replace the last error.
  DWORD error = ok ? ERROR_SUCCESS : GetLastError();
  CloseHandle(file);
  SetLastError(error);
  return ok;
}
