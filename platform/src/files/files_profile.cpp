// GetPrivateProfileStringW: reads a value, a section's key list or the
// section list of an initialisation-file text (INF files among them).
// WritePrivateProfileStringW: sets or deletes a key or a whole section,
// keeping every other line as it was and the file's encoding.
// The file is read as UTF-16 with its byte-order mark, UTF-8 with its mark,
// or else in the ANSI code page. Names compare without case; a value is the
// text after the first "=" with surrounding blanks removed and one pair of
// enclosing quotes dropped. A name without a path lies in the Windows folder.
#include <windows.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "ini_lines.h"
#include "paths.h"

namespace {

bool IsUtf16(const std::string& bytes) {
  return bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE;
}

std::u16string Decode(const std::string& bytes) {
  if (IsUtf16(bytes)) {
    std::u16string text((bytes.size() - 2) / 2, u'\0');
    for (size_t i = 0; i < text.size(); ++i)
      text[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 + 2 * i]) |
                                      static_cast<unsigned char>(bytes[3 + 2 * i]) << 8);
    return text;
  }
  UINT codePage = CP_ACP;
  size_t skip = 0;
  if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    codePage = CP_UTF8;
    skip = 3;
  }
  int n = static_cast<int>(bytes.size() - skip);
  if (n <= 0) return {};
  std::u16string text(static_cast<size_t>(n), u'\0');
  int got = MultiByteToWideChar(codePage, 0, bytes.data() + skip, n, text.data(), n);
  text.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return text;
}

using plat::ForEachSectionLine;
std::u16string Trim(std::u16string_view s) { return plat::TrimBlanks(s); }

bool SameName(const std::u16string& a, LPCWSTR b) { return lstrcmpiW(a.c_str(), b) == 0; }

// The lines of a text: each names its section by number, so that a long
// section name is kept (and compared) once, not once for each of its lines.
struct Entry {
  size_t section;
  std::u16string key, value;
  bool isSection;
};

struct ParsedText {
  std::vector<std::u16string> sections{std::u16string()};  // 0: the lines before any section
  std::vector<Entry> entries;
};

ParsedText Parse(const std::u16string& text) {
  ParsedText parsed;
  size_t section = 0;
  ForEachSectionLine(
      text,
      [&](const std::u16string& name) {
        section = parsed.sections.size();
        parsed.sections.push_back(name);
        parsed.entries.push_back({section, {}, {}, true});
      },
      [&](const std::u16string& line) {
        size_t eq = line.find(u'=');
        std::u16string key = Trim(std::u16string_view(line).substr(0, eq));
        std::u16string value =
            eq == std::u16string::npos ? std::u16string() : Trim(std::u16string_view(line).substr(eq + 1));
        if (value.size() >= 2 && (value[0] == u'"' || value[0] == u'\'') && value.back() == value[0])
          value = value.substr(1, value.size() - 2);
        parsed.entries.push_back({section, key, value, false});
      });
  return parsed;
}

// The parse of the last text this thread read, kept with the bytes it came
// from: a caller that asks one file for value after value has the file read
// each time but decoded and parsed once. The bytes are the key, so a changed file is
// parsed again whatever its size or time; a text in the ANSI code page with
// characters beyond ASCII is parsed again when the code page changed.
struct ParseCache {
  bool filled = false;
  std::string bytes;
  bool byCodePage = false;
  UINT codePage = 0;
  ParsedText parsed;
};

bool NeedsCodePage(const std::string& bytes) {
  if (IsUtf16(bytes) || bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) return false;
  for (char c : bytes)
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  return false;
}

const ParsedText& ParsedBytes(const std::string& bytes) {
  thread_local ParseCache cache;
  if (cache.filled && cache.bytes == bytes && (!cache.byCodePage || cache.codePage == GetACP())) return cache.parsed;
  cache.byCodePage = NeedsCodePage(bytes);
  cache.codePage = cache.byCodePage ? GetACP() : 0;
  cache.parsed = Parse(Decode(bytes));
  cache.bytes = bytes;
  cache.filled = true;
  return cache.parsed;
}

// Copies one text, cut to fit with its terminator; the count copied.
DWORD CopyValue(const std::u16string& value, LPWSTR out, DWORD size) {
  if (size == 0) return 0;
  size_t n = value.size() < size - 1 ? value.size() : size - 1;
  value.copy(out, n);
  out[n] = u'\0';
  return static_cast<DWORD>(n);
}

// Copies names as a list of terminated texts closed by an empty one. A list
// that does not fit ends with two terminators and counts size - 2.
DWORD CopyList(const std::vector<std::u16string>& names, LPWSTR out, DWORD size) {
  if (size == 0) return 0;
  if (size == 1) {
    out[0] = u'\0';
    return 0;
  }
  size_t used = 0;
  for (const std::u16string& name : names) {
    if (used + name.size() + 1 > size - 1) {
      // The names so far may fill the buffer up to its last character.
      size_t fit = used < size - 2 ? size - 2 - used : 0;
      name.copy(out + used, fit);
      out[size - 2] = u'\0';
      out[size - 1] = u'\0';
      return size - 2;
    }
    name.copy(out + used, name.size());
    used += name.size();
    out[used++] = u'\0';
  }
  out[used] = u'\0';
  return static_cast<DWORD>(used);
}

// A name without a path lies in the Windows folder.
std::u16string ProfilePath(LPCWSTR fileName) {
  std::u16string path(fileName);
  if (path.find_first_of(u"\\/:") == std::u16string::npos) {
    WCHAR windows[MAX_PATH];
    UINT n = GetWindowsDirectoryW(windows, MAX_PATH);
    if (n > 0 && n < MAX_PATH) path = std::u16string(windows) + u"\\" + path;
  }
  return path;
}

// The text in the encoding the file had: UTF-16 with its mark, UTF-8 with
// its mark, else the ANSI code page (also for a new file).
std::string Encode(const std::u16string& text, const std::string& original) {
  if (IsUtf16(original)) {
    std::string bytes = "\xFF\xFE";
    for (char16_t c : text) {
      bytes += static_cast<char>(c & 0xFF);
      bytes += static_cast<char>(c >> 8);
    }
    return bytes;
  }
  bool utf8 = original.compare(0, 3, "\xEF\xBB\xBF") == 0;
  UINT codePage = utf8 ? CP_UTF8 : CP_ACP;
  std::string bytes = utf8 ? "\xEF\xBB\xBF" : "";
  if (text.empty()) return bytes;
  int n = WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  if (n <= 0) return bytes;
  std::string body(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), body.data(), n, nullptr, nullptr);
  return bytes + body;
}

// The section a line opens ("" for other lines, with *isSection false).
std::u16string SectionOf(const std::u16string& line, bool* isSection) {
  std::u16string t = Trim(line);
  *isSection = !t.empty() && t[0] == u'[';
  if (!*isSection) return {};
  size_t close = t.find(u']');
  return Trim(std::u16string_view(t).substr(1, close == std::u16string::npos ? t.size() - 1 : close - 1));
}

std::u16string KeyOf(const std::u16string& line) {
  std::u16string t = Trim(line);
  if (t.empty() || t[0] == u';') return {};
  return Trim(std::u16string_view(t).substr(0, t.find(u'=')));
}

// Sets key = value in the section (adding the section at the end when it is
// missing); a null value deletes the key, a null key the whole section.
std::u16string EditProfileText(const std::u16string& text, LPCWSTR section, LPCWSTR key, LPCWSTR value) {
  std::vector<std::u16string> lines;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find(u'\n', at);
    if (end == std::u16string::npos) end = text.size();
    std::u16string line = text.substr(at, end - at);
    if (!line.empty() && line.back() == u'\r') line.pop_back();
    lines.push_back(line);
    at = end + 1;
  }
  // The section's header line and the end of its lines.
  size_t header = lines.size(), end = lines.size();
  for (size_t i = 0; i < lines.size(); ++i) {
    bool isSection;
    std::u16string name = SectionOf(lines[i], &isSection);
    if (!isSection) continue;
    if (header != lines.size()) {
      end = i;
      break;
    }
    if (SameName(name, section)) header = i;
  }
  std::u16string entry = key && value ? std::u16string(key) + u"=" + value : std::u16string();
  if (header == lines.size()) {
    if (key && value) {
      lines.push_back(u"[" + std::u16string(section) + u"]");
      lines.push_back(entry);
    }
  } else if (!key) {
    lines.erase(lines.begin() + static_cast<long>(header), lines.begin() + static_cast<long>(end));
  } else {
    size_t found = end;
    for (size_t i = header + 1; i < end; ++i)
      if (SameName(KeyOf(lines[i]), key)) {
        found = i;
        break;
      }
    if (found != end) {
      if (value)
        lines[found] = entry;
      else
        lines.erase(lines.begin() + static_cast<long>(found));
    } else if (value) {
      // After the section's last non-blank line.
      size_t at = end;
      while (at > header + 1 && Trim(lines[at - 1]).empty()) --at;
      lines.insert(lines.begin() + static_cast<long>(at), entry);
    }
  }
  std::u16string out;
  for (const std::u16string& line : lines) out += line + u"\r\n";
  return out;
}

}  // namespace

VX_EXTERN_C DWORD WINAPI GetPrivateProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpDefault,
                                                  LPWSTR lpReturnedString, DWORD nSize, LPCWSTR lpFileName) {
  if (!lpReturnedString || !lpFileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::u16string path = ProfilePath(lpFileName);
  std::string linux;
  DWORD error = ERROR_SUCCESS;
  std::string bytes;
  if (plat::ToLinuxPath(path, &linux, &error)) {
    const int fd = open(linux.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
      struct stat st;
      if (fstat(fd, &st) == 0 && st.st_size > 0) bytes.reserve(static_cast<size_t>(st.st_size));
      char chunk[16384];
      for (ssize_t n; (n = read(fd, chunk, sizeof chunk)) > 0;) bytes.append(chunk, static_cast<size_t>(n));
      close(fd);
    } else {
      error = ERROR_FILE_NOT_FOUND;
    }
  }
  const ParsedText none;
  const ParsedText& parsed = error == ERROR_SUCCESS ? ParsedBytes(bytes) : none;
  // Which sections are the one asked for, each name compared once.
  std::vector<bool> asked(parsed.sections.size(), false);
  if (lpAppName)
    for (size_t i = 0; i < parsed.sections.size(); ++i) asked[i] = SameName(parsed.sections[i], lpAppName);

  if (!lpAppName || !lpKeyName) {
    std::vector<std::u16string> names;
    for (const Entry& e : parsed.entries) {
      if (!lpAppName && e.isSection) names.push_back(parsed.sections[e.section]);
      if (lpAppName && !e.isSection && !e.key.empty() && asked[e.section]) names.push_back(e.key);
    }
    SetLastError(error);
    return CopyList(names, lpReturnedString, nSize);
  }
  for (const Entry& e : parsed.entries)
    if (!e.isSection && asked[e.section] && SameName(e.key, lpKeyName)) {
      SetLastError(ERROR_SUCCESS);
      return CopyValue(e.value, lpReturnedString, nSize);
    }
  // The default loses its trailing blanks.
  std::u16string fallback(lpDefault ? lpDefault : u"");
  while (!fallback.empty() && fallback.back() == u' ') fallback.pop_back();
  SetLastError(error == ERROR_SUCCESS ? ERROR_FILE_NOT_FOUND : error);
  return CopyValue(fallback, lpReturnedString, nSize);
}

// The file is opened for reading and writing as any program's write would
// be, so a read-only file refuses the change with ERROR_ACCESS_DENIED and a
// missing folder gives ERROR_PATH_NOT_FOUND.
VX_EXTERN_C BOOL WINAPI WritePrivateProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpString,
                                                   LPCWSTR lpFileName) {
  if (!lpFileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!lpAppName) {
    // All three null flushes the profile cache, which does not exist here.
    if (lpKeyName || lpString) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    return TRUE;
  }
  std::u16string path = ProfilePath(lpFileName);
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return FALSE;
  std::string bytes;
  char chunk[4096];
  DWORD got = 0;
  while (ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0) bytes.append(chunk, got);
  std::string updated = Encode(EditProfileText(Decode(bytes), lpAppName, lpKeyName, lpString), bytes);
  BOOL ok = TRUE;
  if (updated != bytes) {
    DWORD written = 0;
    ok = SetFilePointer(file, 0, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER &&
         WriteFile(file, updated.data(), static_cast<DWORD>(updated.size()), &written, nullptr) &&
         written == updated.size() && SetEndOfFile(file);
  }
  DWORD error = ok ? ERROR_SUCCESS : GetLastError();
  CloseHandle(file);
  SetLastError(error);
  return ok;
}
