// Windows paths <-> files of the machine root, and the process's current
// directory. Drive X: is the folder <root>/x; each component of a path is
// matched against the entries on disk without regard to case, as Windows does.
#include "paths.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "files_internal.h"
#include "plat/machine.h"

namespace plat {
namespace {

std::mutex g_cwdLock;
std::u16string* g_cwd = nullptr;  // never destroyed: used during exit

std::u16string CurrentDirectory() {
  std::u16string cwd;
  {
    std::lock_guard<std::mutex> g(g_cwdLock);
    if (g_cwd) cwd = *g_cwd;
  }
  return cwd.empty() ? SystemDrive() + u"\\" : cwd;
}

bool IsSep(WCHAR c) { return c == u'\\' || c == u'/'; }
bool IsLetter(WCHAR c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
WCHAR UpperLetter(WCHAR c) { return (c >= u'a' && c <= u'z') ? static_cast<WCHAR>(c - 32) : c; }

// Characters Windows refuses inside a file name.
bool BadNameChar(WCHAR c) {
  return c < 32 || c == u'<' || c == u'>' || c == u'"' || c == u'|' || c == u'?' || c == u'*' || c == u':';
}

constexpr size_t kMaxComponent = 255;

// Appends the components of `rest` to `full` ("X:\" and components joined
// by "\"), resolving "." and ".." (which never climbs above the drive).
void AppendComponents(std::u16string_view rest, std::u16string* full) {
  size_t i = 0;
  while (i < rest.size()) {
    while (i < rest.size() && IsSep(rest[i])) ++i;
    size_t start = i;
    while (i < rest.size() && !IsSep(rest[i])) ++i;
    std::u16string_view part = rest.substr(start, i - start);
    if (part.empty() || part == u".") continue;
    if (part == u"..") {
      if (full->size() > 3) {
        size_t slash = full->rfind(u'\\');
        full->resize(slash == 2 ? 3 : slash);
      }
      continue;
    }
    if (full->size() > 3) full->push_back(u'\\');
    full->append(part);
  }
}

// The next component of a full path "X:\a\b" from `*pos` (start at 3).
bool NextComponent(std::u16string_view full, size_t* pos, std::u16string_view* part) {
  if (*pos >= full.size()) return false;
  size_t end = full.find(u'\\', *pos);
  if (end == std::u16string_view::npos) end = full.size();
  *part = full.substr(*pos, end - *pos);
  *pos = end + 1;
  return true;
}

// Appends "/" and the entry of the folder `*path` whose name equals `name`
// without regard to case; the exact spelling wins when both exist. `*isDir`
// tells whether the entry is a folder (through a link too). False, with
// `*path` as it was, when there is no such entry.
bool AppendEntry(std::string* path, std::u16string_view name, bool* isDir) {
  const size_t dirSize = path->size();
  path->push_back('/');
  AppendUtf8(name, path);
  struct stat st;
  if (lstat(path->c_str(), &st) == 0) {
    *isDir = S_ISDIR(st.st_mode) || (S_ISLNK(st.st_mode) && stat(path->c_str(), &st) == 0 && S_ISDIR(st.st_mode));
    return true;
  }
  path->resize(dirSize);
  DIR* d = opendir(path->c_str());
  if (!d) return false;
  bool ok = false;
  std::u16string entry;
  while (dirent* e = readdir(d)) {
    // A UTF-8 name never has fewer bytes than its UTF-16 form has units.
    size_t bytes = std::strlen(e->d_name);
    if (bytes < name.size()) continue;
    entry.clear();
    AppendUtf16(std::string_view(e->d_name, bytes), &entry);
    if (NameEquals(entry, name)) {
      path->push_back('/');
      path->append(e->d_name, bytes);
      ok = true;
      break;
    }
  }
  closedir(d);
  if (ok) *isDir = stat(path->c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  return ok;
}

}  // namespace

WCHAR FoldChar(WCHAR c) {
  if (c < 0x80) return (c >= u'a' && c <= u'z') ? static_cast<WCHAR>(c - 32) : c;
  // Latin-1, Greek and Cyrillic small letters map to their capitals by a fixed
  // offset; that covers the names this system meets.
  if ((c >= 0xE0 && c <= 0xFE && c != 0xF7)) return static_cast<WCHAR>(c - 0x20);
  if (c == 0xFF) return 0x178;
  if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return static_cast<WCHAR>(c - 0x20);
  if (c >= 0x430 && c <= 0x44F) return static_cast<WCHAR>(c - 0x20);
  if (c >= 0x450 && c <= 0x45F) return static_cast<WCHAR>(c - 0x50);
  // Latin Extended-A: capital and small letters alternate, the capital
  // first except in the two stretches paired the other way round.
  if (((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) && (c & 1)) return static_cast<WCHAR>(c - 1);
  if (((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) && !(c & 1)) return static_cast<WCHAR>(c - 1);
  return c;
}

bool NameEquals(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (FoldChar(a[i]) != FoldChar(b[i])) return false;
  return true;
}

bool FullWindowsPath(std::u16string_view path, std::u16string* full, DWORD* error) {
  auto fail = [&](DWORD e) {
    if (error) *error = e;
    return false;
  };
  // "\\?\C:\..." names the path as it stands, without the length limit.
  if (path.size() >= 4 && IsSep(path[0]) && IsSep(path[1]) && path[2] == u'?' && IsSep(path[3])) path.remove_prefix(4);
  if (path.empty()) return fail(ERROR_INVALID_NAME);
  if (path.size() >= 2 && IsSep(path[0]) && IsSep(path[1])) return fail(ERROR_BAD_NETPATH);  // UNC and devices

  full->clear();
  if (path.size() >= 2 && path[1] == u':') {
    if (!IsLetter(path[0])) return fail(ERROR_INVALID_NAME);
    WCHAR drive = UpperLetter(path[0]);
    full->assign(1, drive);
    full->append(u":\\");
    std::u16string_view rest = path.substr(2);
    if (rest.empty() || !IsSep(rest[0])) {
      // Drive-relative: against the current directory when it is on that
      // drive, else against the drive's root.
      std::u16string cwd = CurrentDirectory();
      if (UpperLetter(cwd[0]) == drive) AppendComponents(std::u16string_view(cwd).substr(2), full);
    }
    AppendComponents(rest, full);
  } else {
    std::u16string cwd = CurrentDirectory();
    full->assign(1, UpperLetter(cwd[0]));
    full->append(u":\\");
    if (!IsSep(path[0])) AppendComponents(std::u16string_view(cwd).substr(2), full);
    AppendComponents(path, full);
  }
  if (error) *error = ERROR_SUCCESS;
  return true;
}

bool ToLinuxPath(std::u16string_view path, std::u16string* fullOut, std::string* linuxPath, DWORD* error) {
  auto fail = [&](DWORD e) {
    if (error) *error = e;
    return false;
  };
  bool unlimited = path.size() >= 4 && IsSep(path[0]) && IsSep(path[1]) && path[2] == u'?' && IsSep(path[3]);
  std::u16string full;
  if (!FullWindowsPath(path, &full, error)) return false;
  if (!unlimited && full.size() >= MAX_PATH) return fail(ERROR_PATH_NOT_FOUND);
  std::u16string_view part;
  for (size_t pos = 3; NextComponent(full, &pos, &part);) {
    for (WCHAR c : part)
      if (BadNameChar(c)) return fail(ERROR_INVALID_NAME);
    if (part.size() > kMaxComponent) return fail(ERROR_FILENAME_EXCED_RANGE);
  }

  EnsureMachineLayout();
  const std::string& root = MachineRoot();
  std::string out;
  out.reserve(root.size() + 2 + full.size() + full.size() / 2);
  out += root;
  out += '/';
  out += static_cast<char>(full[0] - u'A' + 'a');
  const size_t driveEnd = out.size();
  auto done = [&]() {
    if (fullOut) *fullOut = std::move(full);
    *linuxPath = std::move(out);
    if (error) *error = ERROR_SUCCESS;
    return true;
  };
  // Most paths are spelled as they stand on disk. The walk below takes the
  // exact spelling at each step when it is there, so a whole path that is
  // there as spelled is its answer, and so is the folder of a file about to
  // be made, with only its last component looked for: one lookup instead of
  // one per component.
  if (full.size() > 3) {
    const size_t lastSep = full.rfind(u'\\');
    // The components before the last one.
    for (size_t pos = 3; pos <= lastSep && NextComponent(full, &pos, &part);) {
      out += '/';
      AppendUtf8(part, &out);
    }
    const std::u16string_view last = std::u16string_view(full).substr(lastSep + 1);
    const size_t folderEnd = out.size();
    out += '/';
    AppendUtf8(last, &out);
    struct stat st;
    if (lstat(out.c_str(), &st) == 0) return done();
    if (errno == ENOENT) {
      out.resize(folderEnd);
      if (stat(out.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        bool isDir = false;
        if (!AppendEntry(&out, last, &isDir)) {
          out += '/';
          AppendUtf8(last, &out);
        }
        return done();
      }
    }
    out.resize(driveEnd);
  }
  struct stat st;
  if (stat(out.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return fail(ERROR_PATH_NOT_FOUND);  // no such drive
  bool onDisk = true;  // every component so far exists
  for (size_t pos = 3; NextComponent(full, &pos, &part);) {
    bool isDir = false;
    if (onDisk && AppendEntry(&out, part, &isDir)) {
      // A file in the middle of a path is no folder to go through.
      if (pos < full.size() && !isDir) return fail(ERROR_PATH_NOT_FOUND);
    } else {
      onDisk = false;
      out += '/';
      AppendUtf8(part, &out);
    }
  }
  return done();
}

bool ToLinuxPath(std::u16string_view path, std::string* linuxPath, DWORD* error) {
  return ToLinuxPath(path, nullptr, linuxPath, error);
}

std::u16string ToWindowsPath(const std::string& linuxPath) {
  std::string root = MachineRoot();
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  if (linuxPath.size() < root.size() + 2 || linuxPath.compare(0, root.size(), root) != 0 ||
      linuxPath[root.size()] != '/')
    return {};
  std::string_view rest = std::string_view(linuxPath).substr(root.size() + 1);
  char letter = rest[0];
  if (letter < 'a' || letter > 'z' || (rest.size() > 1 && rest[1] != '/')) return {};
  std::u16string full;
  full.push_back(static_cast<WCHAR>(u'A' + (letter - 'a')));
  full += u":\\";
  std::u16string tail = Utf16(rest.substr(1));
  AppendComponents(tail, &full);
  return full;
}

bool LinuxPathOf(const WCHAR* path, std::string* linuxPath) {
  if (!path) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  DWORD e;
  if (!ToLinuxPath(path, linuxPath, &e)) {
    SetLastError(e);
    return false;
  }
  return true;
}

// The current directory as SetCurrentDirectoryW leaves it; for the file code.
std::u16string ProcessCurrentDirectory() { return CurrentDirectory(); }

void SetProcessCurrentDirectory(const std::u16string& full) {
  std::lock_guard<std::mutex> g(g_cwdLock);
  if (!g_cwd) g_cwd = new std::u16string;
  *g_cwd = full;
}

void ResetProcessCurrentDirectory() {
  std::lock_guard<std::mutex> g(g_cwdLock);
  if (g_cwd) g_cwd->clear();
}

}  // namespace plat
