// FindFirstFile / FindNextFile: a find handle holds the matching entries of
// one folder, taken when the search starts.
#include <win/files.h>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "files_internal.h"
#include "kobject.h"
#include "paths.h"
#include "plat/machine.h"

namespace plat {
namespace {

// Runs a folder search as a snapshot. FindFirst splits the spec into folder and pattern, reads the
// whole folder, stores the data of each match in a FindObject and returns a handle to it; FindNext
// then walks that list without touching the disk, so later changes to the folder do not show. The
// W and A entry points share this path, and the A ones convert the spec on the way in and the
// result on the way out. FindClose removes the handle.
struct FoundEntry {
  std::u16string name;
  WIN32_FIND_DATAW data;
};

class FindObject : public KObject {
 public:
  KType Type() const override { return KType::FindFile; }
  std::vector<FoundEntry> entries;
  // Index of the entry that FindNext hands out next; entry 0 has already gone out with FindFirst.
  size_t next = 0;
};

// Windows wildcards without regard to case: "*" any run, "?" one character
// (or none at the end of the name).
bool Match(std::u16string_view pat, std::u16string_view name) {
  // starP and starN remember the latest "*" and where its run began. On a mismatch the run grows
  // by one character and matching resumes after the star. For "a*c" and "abcc" the star takes "b",
  // then "bc", before the last "c" fits. Going back to the latest star is enough, so no recursion
  // is needed.
  size_t p = 0, n = 0, starP = std::u16string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pat.size() && pat[p] == u'?' && name[n] == u'.') {
      ++p;  // "?" before a dot may stand for nothing: "a??.txt" finds "a1.txt"
    } else if (p < pat.size() && (pat[p] == u'?' || FoldChar(pat[p]) == FoldChar(name[n]))) {
      ++p;
      ++n;
    } else if (p < pat.size() && pat[p] == u'*') {
      starP = p++;
      starN = n;
    } else if (starP != std::u16string_view::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pat.size() && (pat[p] == u'*' || pat[p] == u'?')) ++p;
  // The name is used up here, so what remains of the pattern must have been wildcards that can
  // stand for nothing.
  return p == pat.size();
}

bool MatchPattern(std::u16string_view pat, std::u16string_view name) {
  if (pat == u"*.*") return true;  // every name, with or without an extension
  // "readme." is matched as "readme" and rejects "readme.txt". The size test keeps a lone "." as a
  // literal pattern, which would otherwise become empty.
  if (pat.size() > 1 && pat.back() == u'.') {
    // "name." and "*." select names without an extension.
    if (name != u"." && name != u".." && name.find(u'.') != std::u16string_view::npos) return false;
    pat.remove_suffix(1);
  }
  return Match(pat, name);
}

void Fill(const std::string& linux, const std::u16string& name, WIN32_FIND_DATAW* d) {
  memset(d, 0, sizeof *d);
  struct stat st;
  // An entry that cannot be examined, such as a link without a target, is still listed, with size
  // 0 and the times of 1970.
  if (stat(linux.c_str(), &st) != 0) memset(&st, 0, sizeof st);
  d->dwFileAttributes = AttributesOfLinux(linux);
  if (d->dwFileAttributes == INVALID_FILE_ATTRIBUTES) d->dwFileAttributes = FILE_ATTRIBUTE_NORMAL;
  FillFileTimes(st, &d->ftCreationTime, &d->ftLastAccessTime, &d->ftLastWriteTime);
  uint64_t size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
  d->nFileSizeHigh = static_cast<DWORD>(size >> 32);
  d->nFileSizeLow = static_cast<DWORD>(size);
  // At most MAX_PATH - 1 units are copied, so the zeros from memset always leave a terminator.
  size_t len = name.size() < MAX_PATH - 1 ? name.size() : MAX_PATH - 1;
  memcpy(d->cFileName, name.data(), len * sizeof(WCHAR));
}


HANDLE FindFirst(const WCHAR* spec, WIN32_FIND_DATAW* data) {
  auto fail = [](DWORD e) {
    SetLastError(e);
    return INVALID_HANDLE_VALUE;
  };
  if (!spec || !data) return fail(ERROR_INVALID_PARAMETER);
  std::u16string_view s(spec);
  if (s.empty()) return fail(ERROR_PATH_NOT_FOUND);
  // "C:\a\*.txt" splits into "C:\a\" and "*.txt", "C:*.txt" into "C:" and "*.txt", and a bare
  // "*.txt" searches ".". A spec that ends in a separator leaves no pattern and fails below.
  size_t cut = s.find_last_of(u"\\/");
  std::u16string dir, pattern;
  if (cut != std::u16string_view::npos) {
    dir = s.substr(0, cut + 1);
    pattern = s.substr(cut + 1);
  } else if (s.size() >= 2 && s[1] == u':') {
    dir = s.substr(0, 2);
    pattern = s.substr(2);
  } else {
    dir = u".";
    pattern = s;
  }
  if (pattern.empty()) return fail(ERROR_FILE_NOT_FOUND);
  // "*" and "?" are allowed, being wildcards. A colon still present here is not a drive's: "ab:c"
  // is refused.
  if (pattern.find_first_of(u"<>|\":") != std::u16string::npos) return fail(ERROR_INVALID_NAME);
  std::u16string fullDir;
  std::string linuxDir;
  DWORD e;
  if (!ToLinuxPath(dir, &fullDir, &linuxDir, &e)) return fail(e);
  struct stat st;
  if (stat(linuxDir.c_str(), &st) != 0) return fail(ERROR_PATH_NOT_FOUND);
  if (!S_ISDIR(st.st_mode)) return fail(ERROR_DIRECTORY);

  auto find = std::make_shared<FindObject>();
  DIR* d = opendir(linuxDir.c_str());
  if (!d) return fail(ErrnoToWin(errno, linuxDir));
  // A full path of three characters is a drive with its separator, such as "C:\".
  bool driveRoot = fullDir.size() == 3;
  while (dirent* ent = readdir(d)) {
    std::string raw = ent->d_name;
    if (driveRoot && (raw == "." || raw == "..")) continue;  // a drive's root has neither
    std::u16string name = Utf16(raw);
    if (!MatchPattern(pattern, name)) continue;
    FoundEntry fe;
    fe.name = name;
    // The path is built from the raw bytes of the directory entry, not from the converted name, so
    // it names the same file even if the conversion does not round-trip.
    Fill(linuxDir + "/" + raw, name, &fe.data);
    find->entries.push_back(std::move(fe));
  }
  closedir(d);
  // No handle exists yet, so a search without matches leaves nothing to close.
  if (find->entries.empty()) return fail(ERROR_FILE_NOT_FOUND);
  // "." and ".." first, as Windows lists them; the rest in directory order.
  std::stable_partition(find->entries.begin(), find->entries.end(),
                        [](const FoundEntry& f) { return f.name == u"." || f.name == u".."; });
  *data = find->entries[0].data;
  // Set before the handle is published by InsertHandle.
  find->next = 1;
  SetLastError(ERROR_SUCCESS);
  return InsertHandle(find);
}

BOOL FindNext(HANDLE h, WIN32_FIND_DATAW* data) {
  auto find = LookupAs<FindObject>(h, KType::FindFile);
  if (!find) return FALSE;
  if (!data) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (find->next >= find->entries.size()) {
    // next stays at the end, so further calls give the same error until the handle is closed.
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  *data = find->entries[find->next++].data;
  return TRUE;
}

void Narrowed(const WIN32_FIND_DATAW& w, WIN32_FIND_DATAA* a) {
  memset(a, 0, sizeof *a);
  a->dwFileAttributes = w.dwFileAttributes;
  a->ftCreationTime = w.ftCreationTime;
  a->ftLastAccessTime = w.ftLastAccessTime;
  a->ftLastWriteTime = w.ftLastWriteTime;
  a->nFileSizeHigh = w.nFileSizeHigh;
  a->nFileSizeLow = w.nFileSizeLow;
  std::string n = Narrow(w.cFileName);
  // The length is checked again after conversion, because a name can take more bytes than it had
  // UTF-16 units. The cut counts bytes, and the memset above supplies the terminator.
  memcpy(a->cFileName, n.c_str(), n.size() < MAX_PATH ? n.size() : MAX_PATH - 1);
}

}  // namespace
}  // namespace plat

extern "C" {

HANDLE WINAPI FindFirstFileW(LPCWSTR spec, LPWIN32_FIND_DATAW data) { return plat::FindFirst(spec, data); }

HANDLE WINAPI FindFirstFileA(LPCSTR spec, LPWIN32_FIND_DATAA data) {
  // Both are tested before converting: Wide turns null into an empty string, which would give
  // ERROR_PATH_NOT_FOUND, and FindFirst sees the local w instead of data.
  if (!spec || !data) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  WIN32_FIND_DATAW w;
  HANDLE h = plat::FindFirst(plat::Wide(spec).c_str(), &w);
  // w is filled only when the search succeeded, so a failure must not be converted.
  if (h != INVALID_HANDLE_VALUE) plat::Narrowed(w, data);
  return h;
}

BOOL WINAPI FindNextFileW(HANDLE h, LPWIN32_FIND_DATAW data) { return plat::FindNext(h, data); }

BOOL WINAPI FindNextFileA(HANDLE h, LPWIN32_FIND_DATAA data) {
  // Tested before FindNext moves on, so a call with null does not use up an entry.
  if (!data) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  WIN32_FIND_DATAW w;
  if (!plat::FindNext(h, &w)) return FALSE;
  plat::Narrowed(w, data);
  return TRUE;
}

BOOL WINAPI FindClose(HANDLE h) {
  // The lookup by type keeps this call from closing a handle of another kind.
  if (!plat::LookupAs<plat::FindObject>(h, plat::KType::FindFile)) return FALSE;
  plat::RemoveHandle(h);
  return TRUE;
}

}  // extern "C"
