// The shell's path helpers (shlwapi) and SHCreateDirectoryEx. Pure string
// work except where a helper asks the disk.
#include <win/files.h>
#include <win/shell.h>

#include <sys/stat.h>

#include <cstring>
#include <vector>

#include "files_internal.h"
#include "paths.h"
#include "plat/machine.h"

namespace {

// Both slashes count as separators throughout these helpers, so "C:/a" and "C:\a" split alike.
bool IsSep(WCHAR c) { return c == u'\\' || c == u'/'; }

size_t Len(const WCHAR* s) {
  size_t n = 0;
  while (s[n]) ++n;
  return n;
}

// Length of the root of a path ("C:\" 3, "\" 1, "\\server\share\" its
// length), 0 when it has none.
size_t RootLength(std::u16string_view p) {
  // A drive without a separator has a root of 2, so for "C:x" the root is "C:" and the name begins
  // right after it.
  if (p.size() >= 2 && p[1] == u':') return p.size() >= 3 && IsSep(p[2]) ? 3 : 2;
  if (p.size() >= 2 && IsSep(p[0]) && IsSep(p[1])) {
    // Counts the separators after the leading pair and stops past the second: "\\server\share\dir"
    // gives 15, and "\\server\share" gives its full length of 14.
    size_t i = 2, parts = 0;
    while (i < p.size() && parts < 2) {
      if (IsSep(p[i])) ++parts;
      ++i;
    }
    return i;
  }
  return !p.empty() && IsSep(p[0]) ? 1 : 0;
}

// Joins `dir` and `file` as PathCombine does; false when it will not fit.
bool Combine(std::u16string_view dir, std::u16string_view file, std::u16string* out) {
  std::u16string r;
  // A file with its own drive or a leading "\\" is already complete and replaces the folder.
  bool fileHasDrive = file.size() >= 2 && (file[1] == u':' || (IsSep(file[0]) && IsSep(file[1])));
  if (fileHasDrive || dir.empty()) {
    r = file;
  } else if (!file.empty() && IsSep(file[0])) {
    // "\x" against a folder: the folder's drive, then the rooted part.
    r = std::u16string(dir.substr(0, dir.size() >= 2 && dir[1] == u':' ? 2 : 0)) + std::u16string(file);
  } else {
    r = dir;
    if (!file.empty()) {
      // Reading the last character needs a non-empty string, which the dir.empty() test above
      // ensures.
      if (!IsSep(r.back())) r.push_back(u'\\');
      r += file;
    }
  }
  // Canonicalise "." and ".." the way PathCanonicalize does.
  std::u16string full;
  // The root is set apart first so that ".." can never remove it: "C:\a" with "..\..\b" gives
  // "C:\b".
  size_t root = RootLength(r);
  full = r.substr(0, root);
  std::u16string_view rest = std::u16string_view(r).substr(root);
  std::u16string built;
  size_t i = 0;
  std::vector<std::u16string> parts;
  bool trailing = !rest.empty() && IsSep(rest.back());
  // Running up to and including the size ends the loop after a last part that may be empty; empty
  // parts are dropped, which also merges doubled separators.
  while (i <= rest.size()) {
    size_t j = i;
    while (j < rest.size() && !IsSep(rest[j])) ++j;
    std::u16string part(rest.substr(i, j - i));
    if (part == u"..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != u".") {
      parts.push_back(part);
    }
    i = j + 1;
  }
  for (size_t k = 0; k < parts.size(); ++k) {
    if (k) built.push_back(u'\\');
    built += parts[k];
  }
  if (trailing && !built.empty()) built.push_back(u'\\');
  full += built;
  // A relative path that cancels itself out, such as "a\..", becomes "\" and not an empty string.
  if (full.empty()) full = u"\\";
  // MAX_PATH counts the terminator, so 259 characters is the longest result.
  if (full.size() >= MAX_PATH) return false;
  *out = full;
  return true;
}

}  // namespace

extern "C" {

BOOL WINAPI PathFileExistsW(LPCWSTR path) {
  if (!path) return FALSE;
  return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES;
}

BOOL WINAPI PathFileExistsA(LPCSTR path) {
  if (!path) return FALSE;
  return PathFileExistsW(plat::Wide(path).c_str());
}

BOOL WINAPI PathIsDirectoryW(LPCWSTR path) {
  if (!path) return FALSE;
  DWORD a = GetFileAttributesW(path);
  // Success is the attribute bit and not TRUE, so callers must test for non-zero.
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) ? FILE_ATTRIBUTE_DIRECTORY : FALSE;
}

BOOL WINAPI PathIsRelativeW(LPCWSTR path) {
  if (!path || !*path) return TRUE;
  // "C:x" counts as not relative here, though it names no root folder. Reading path[1] is fine
  // because path[0] is not the terminator.
  return !(IsSep(path[0]) || path[1] == u':');
}

LPWSTR WINAPI PathCombineW(LPWSTR dest, LPCWSTR dir, LPCWSTR file) {
  if (!dest) return nullptr;
  if (!dir && !file) {
    dest[0] = 0;
    return nullptr;
  }
  std::u16string out;
  // The result is built apart from dest, so dest may be the same buffer as dir or file. It must
  // hold MAX_PATH characters, and a failure leaves it empty.
  if (!Combine(dir ? dir : u"", file ? file : u"", &out)) {
    dest[0] = 0;
    return nullptr;
  }
  memcpy(dest, out.c_str(), (out.size() + 1) * sizeof(WCHAR));
  return dest;
}

BOOL WINAPI PathAppendW(LPWSTR path, LPCWSTR more) {
  if (!path || !more) return FALSE;
  // A rooted "\x" is appended below the path, not put at its drive's root.
  const WCHAR* m = more;
  // A "\\server\share" path has a longer root, keeps its separators and so replaces the path.
  if (RootLength(m) == 1) ++m;
  std::u16string dir(path);
  return PathCombineW(path, dir.c_str(), m) != nullptr;
}

BOOL WINAPI PathRemoveFileSpecW(LPWSTR path) {
  if (!path) return FALSE;
  size_t n = Len(path);
  size_t root = RootLength(std::u16string_view(path, n));
  size_t last = std::u16string::npos;
  for (size_t i = root; i < n; ++i)
    if (IsSep(path[i])) last = i;
  // With no separator past the root the name is cut at the root, so "C:\a" becomes "C:\" and "a"
  // becomes empty.
  if (last == std::u16string::npos) {
    if (n > root) {
      path[root] = 0;
      return TRUE;
    }
    // Only a root: "C:\" stays; "\\" of a bare "\" stays.
    return FALSE;
  }
  path[last] = 0;
  return TRUE;
}

LPWSTR WINAPI PathFindFileNameW(LPCWSTR path) {
  if (!path) return nullptr;
  const WCHAR* name = path;
  // A separator counts only when a name follows, so "C:\a\" yields "a\".
  for (const WCHAR* p = path; *p; ++p)
    if ((IsSep(*p) || *p == u':') && p[1] && !IsSep(p[1])) name = p + 1;
  return const_cast<LPWSTR>(name);
}

LPWSTR WINAPI PathFindExtensionW(LPCWSTR path) {
  if (!path) return nullptr;
  const WCHAR* dot = nullptr;
  const WCHAR* p = path;
  for (; *p; ++p) {
    // A separator or blank cancels an earlier dot, so "a.b\c" has no extension and the result
    // points at the terminator.
    if (IsSep(*p) || *p == u' ')
      dot = nullptr;
    else if (*p == u'.')
      dot = p;
  }
  return const_cast<LPWSTR>(dot ? dot : p);
}

LPWSTR WINAPI PathAddBackslashW(LPWSTR path) {
  if (!path) return nullptr;
  size_t n = Len(path);
  // Each success returns the address of the terminator, ready for appending.
  if (n && IsSep(path[n - 1])) return path + n;
  if (n + 1 >= MAX_PATH) return nullptr;
  path[n] = u'\\';
  path[n + 1] = 0;
  return path + n + 1;
}

// Returns the error code itself, with ERROR_SUCCESS for a new folder.
int WINAPI SHCreateDirectoryExW(HWND, LPCWSTR path, const SECURITY_ATTRIBUTES* sa) {
  if (!path || !*path) return ERROR_BAD_PATHNAME;
  if (PathIsRelativeW(path)) return ERROR_BAD_PATHNAME;
  std::u16string full;
  DWORD e;
  if (!plat::FullWindowsPath(path, &full, &e)) return static_cast<int>(e);
  DWORD a = GetFileAttributesW(full.c_str());
  if (a != INVALID_FILE_ATTRIBUTES) return a & FILE_ATTRIBUTE_DIRECTORY ? ERROR_ALREADY_EXISTS : ERROR_FILE_EXISTS;
  // Make each missing folder from the root down.
  for (size_t i = 3; i <= full.size(); ++i) {
    // Only prefixes ending before a separator or at the full length are tried: "C:\a\b" gives
    // "C:\a", then "C:\a\b".
    if (i < full.size() && full[i] != u'\\') continue;
    std::u16string part = full.substr(0, i);
    if (GetFileAttributesW(part.c_str()) != INVALID_FILE_ATTRIBUTES) continue;
    if (!CreateDirectoryW(part.c_str(), const_cast<LPSECURITY_ATTRIBUTES>(sa))) {
      DWORD err = GetLastError();
      // Another process may create the folder between the check and the call, which is no failure.
      // After other errors the folders already made remain.
      if (err != ERROR_ALREADY_EXISTS) return static_cast<int>(err);
    }
  }
  SetLastError(ERROR_SUCCESS);
  return ERROR_SUCCESS;
}

int WINAPI SHCreateDirectory(HWND hwnd, LPCWSTR path) { return SHCreateDirectoryExW(hwnd, path, nullptr); }

}  // extern "C"
