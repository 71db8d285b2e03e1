// Version information of files. A file's version block is our own layout,
// built from a FileVersionRecord and kept with the file:
//   u32 magic "VXVB", u32 total size, VS_FIXEDFILEINFO,
//   u32 translation count, count x (WORD language, WORD code page),
//   u32 string count, then per string: u32 key length, key, u32 value
//   length, value (UTF-16 with terminators, lengths in characters counting
//   them, each item padded to 4 bytes), all under the first translation.
// VerQueryValueW walks the block within its stated size only.
#include <win/version.h>

#include <plat/files.h>

#include <sys/stat.h>

#include <cstring>
#include <mutex>

#include "files_internal.h"
#include "paths.h"
#include "plat/machine.h"

namespace plat {
namespace {

// Builds a file's version block from a record, keeps it with the file, and answers the Windows
// version calls from it. SetFileVersion stores a finished block. The size and read calls both go
// through BlockOf, which prefers the stored block and otherwise builds one from what the
// registered reader fills in. VerQueryValueW needs no file: it works on the caller's copy and
// hands out pointers into it. Writer and query share one layout, so a change in BuildBlock must be
// matched in VerQueryValueW and TakeText. The reader is the shared state, guarded by g_readerLock.
constexpr uint32_t kMagic = 0x42565856;  // "VXVB"

void Put32(std::string* b, uint32_t v) { b->append(reinterpret_cast<const char*>(&v), 4); }

// The count includes the terminator: "ab" is stored as 3, then 6 bytes, then 2 zero bytes of
// padding. Padding goes by the size of the whole block, so this must start on a multiple of 4.
void PutText(std::string* b, const std::u16string& s) {
  Put32(b, static_cast<uint32_t>(s.size() + 1));
  b->append(reinterpret_cast<const char*>(s.c_str()), (s.size() + 1) * 2);
  while (b->size() % 4) b->push_back(0);
}

std::u16string Dotted(WORD a, WORD b, WORD c, WORD d) {
  return Utf16(std::to_string(a) + "." + std::to_string(b) + "." + std::to_string(c) + "." + std::to_string(d));
}

std::string BuildBlock(const FileVersionRecord& r) {
  VS_FIXEDFILEINFO f = {};
  f.dwSignature = VS_FFI_SIGNATURE;
  f.dwStrucVersion = VS_FFI_STRUCVERSION;
  // Major sits in the high word: version 1.2 gives 0x00010002.
  f.dwFileVersionMS = static_cast<DWORD>(r.major) << 16 | r.minor;
  f.dwFileVersionLS = static_cast<DWORD>(r.build) << 16 | r.revision;
  // A product version of four zeros counts as not given, and the file version stands in for it, in
  // the fixed part and in the string alike.
  bool ownProduct = r.productMajor || r.productMinor || r.productBuild || r.productRevision;
  f.dwProductVersionMS = ownProduct ? (static_cast<DWORD>(r.productMajor) << 16 | r.productMinor) : f.dwFileVersionMS;
  f.dwProductVersionLS = ownProduct ? (static_cast<DWORD>(r.productBuild) << 16 | r.productRevision) : f.dwFileVersionLS;
  f.dwFileFlagsMask = VS_FFI_FILEFLAGSMASK;
  f.dwFileOS = VOS_NT_WINDOWS32;
  f.dwFileType = r.fileType;
  f.dwFileSubtype = r.fileSubtype;

  // Works on a copy, as the record is const. A string the record already has under that key wins
  // over the derived one.
  auto strings = r.strings;
  auto ensure = [&](const char16_t* key, std::u16string value) {
    for (const auto& s : strings)
      if (NameEquals(s.first, key)) return;
    strings.emplace_back(key, std::move(value));
  };
  ensure(u"FileVersion", Dotted(r.major, r.minor, r.build, r.revision));
  ensure(u"ProductVersion", ownProduct ? Dotted(r.productMajor, r.productMinor, r.productBuild, r.productRevision)
                                       : Dotted(r.major, r.minor, r.build, r.revision));

  std::string b;
  Put32(&b, kMagic);
  Put32(&b, 0);  // total size, set below
  b.append(reinterpret_cast<const char*>(&f), sizeof f);
  Put32(&b, 1);
  // In memory the low word comes first, which gives the language and then the code page: 0x0409
  // with 0x04B0 is the number 0x04B00409.
  Put32(&b, static_cast<uint32_t>(r.codePage) << 16 | r.language);
  Put32(&b, static_cast<uint32_t>(strings.size()));
  for (const auto& [k, v] : strings) {
    PutText(&b, k);
    PutText(&b, v);
  }
  // Known only once the strings are in. VerQueryValueW takes this as the limit for its reads.
  uint32_t size = static_cast<uint32_t>(b.size());
  memcpy(&b[4], &size, 4);
  return b;
}

std::mutex g_readerLock;
// Owned here and null while no reader is set. Touch it only under g_readerLock.
FileVersionReader* g_reader = nullptr;

// The version block of a file, or the Windows error.
bool BlockOf(const WCHAR* name, std::string* block, DWORD* error) {
  if (!name) {
    *error = ERROR_INVALID_PARAMETER;
    return false;
  }
  std::string linux;
  if (!ToLinuxPath(name, &linux, error)) return false;
  struct stat st;
  if (stat(linux.c_str(), &st) != 0) {
    *error = ErrnoToWin(errno, linux);
    return false;
  }
  // A stored block comes before the reader. One too short for magic and size counts as absent.
  if (ReadStoredVersion(linux, block) && block->size() >= 8) return true;
  FileVersionRecord r;
  // Held during the reader's call, so that SetFileVersionReader cannot delete it midway. The
  // reader itself must therefore not set another reader or ask for version information that leads
  // back here.
  std::lock_guard<std::mutex> g(g_readerLock);
  if (g_reader && (*g_reader)(linux, &r)) {
    *block = BuildBlock(r);
    return true;
  }
  *error = ERROR_RESOURCE_TYPE_NOT_FOUND;
  return false;
}

// Reads an item of the string table at `*pos` within `size`.
bool TakeText(const BYTE* b, uint32_t size, uint32_t* pos, const WCHAR** text, uint32_t* chars) {
  if (*pos + 4 > size) return false;
  uint32_t n;
  memcpy(&n, b + *pos, 4);
  // Widened before doubling: a count of 0x80000000 gives 0x100000000 bytes and fails the bounds
  // check, where 32 bits would wrap to 0.
  uint64_t bytes = static_cast<uint64_t>(n) * 2;
  if (n == 0 || *pos + 4 + bytes > size) return false;
  *text = reinterpret_cast<const WCHAR*>(b + *pos + 4);
  *chars = n;
  *pos += static_cast<uint32_t>((4 + bytes + 3) & ~uint64_t{3});
  // The terminator must really be there, since callers get the value as text and drop the last
  // character of the key. `*pos` has moved on even when this is false, so a caller must stop then.
  return (*text)[n - 1] == 0;
}

bool IsSep(WCHAR c) { return c == u'\\' || c == u'/'; }

// Runs of separators count as one and outer ones vanish: "\StringFileInfo\040904B0\FileVersion"
// gives three parts, and "\" gives none, which VerQueryValueW takes as the request for the fixed
// part.
std::vector<std::u16string> SplitQuery(std::u16string_view q) {
  std::vector<std::u16string> parts;
  size_t i = 0;
  while (i < q.size()) {
    while (i < q.size() && IsSep(q[i])) ++i;
    size_t s = i;
    while (i < q.size() && !IsSep(q[i])) ++i;
    if (i > s) parts.emplace_back(q.substr(s, i - s));
  }
  return parts;
}

int HexValue(WCHAR c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

}  // namespace

bool SetFileVersion(std::u16string_view winPath, const FileVersionRecord& record) {
  std::u16string full;
  std::string linux;
  DWORD e;
  if (!ToLinuxPath(winPath, &full, &linux, &e)) {
    SetLastError(e);
    return false;
  }
  struct stat st;
  if (stat(linux.c_str(), &st) != 0) {
    SetLastError(ErrnoToWin(errno, linux));
    return false;
  }
  // Stored before the journal entry is made, so a failed write leaves no entry.
  if (!WriteStoredVersion(linux, BuildBlock(record))) {
    SetLastError(ErrnoToWin(errno, linux));
    return false;
  }
  JournalFile("version", full, Dotted(record.major, record.minor, record.build, record.revision));
  return true;
}

bool ClearFileVersion(std::u16string_view winPath) {
  std::string linux;
  DWORD e;
  if (!ToLinuxPath(winPath, &linux, &e)) {
    SetLastError(e);
    return false;
  }
  return WriteStoredVersion(linux, std::string());
}

void SetFileVersionReader(FileVersionReader reader) {
  std::lock_guard<std::mutex> g(g_readerLock);
  delete g_reader;
  g_reader = reader ? new FileVersionReader(std::move(reader)) : nullptr;
}

}  // namespace plat

extern "C" {

DWORD WINAPI GetFileVersionInfoSizeW(LPCWSTR name, LPDWORD handle) {
  if (handle) *handle = 0;
  std::string block;
  DWORD e;
  if (!plat::BlockOf(name, &block, &e)) {
    SetLastError(e);
    return 0;
  }
  return static_cast<DWORD>(block.size());
}

BOOL WINAPI GetFileVersionInfoW(LPCWSTR name, DWORD, DWORD len, LPVOID data) {
  // Eight bytes hold the magic and the size, the least that a cut block needs for its size to be
  // rewritten below.
  if (!data || len < 8) {
    SetLastError(len < 8 && data ? ERROR_INSUFFICIENT_BUFFER : ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string block;
  DWORD e;
  if (!plat::BlockOf(name, &block, &e)) {
    SetLastError(e);
    return FALSE;
  }
  if (block.size() > len) {
    // Cut to the buffer, and say so in the block, so that queries stay inside it.
    block.resize(len);
    memcpy(&block[4], &len, 4);
  }
  memcpy(data, block.data(), block.size());
  return TRUE;
}

BOOL WINAPI VerQueryValueW(LPCVOID blockPtr, LPCWSTR sub, LPVOID* out, PUINT outLen) {
  // Cleared ahead of the checks, so a failed query leaves a length of 0.
  if (outLen) *outLen = 0;
  if (!blockPtr || !sub || !out || !outLen) return FALSE;
  const BYTE* b = static_cast<const BYTE*>(blockPtr);
  uint32_t magic, size;
  memcpy(&magic, b, 4);
  memcpy(&size, b + 4, 4);
  if (magic != plat::kMagic) return FALSE;
  auto parts = plat::SplitQuery(sub);
  const uint32_t fixedAt = 8, transAt = fixedAt + sizeof(VS_FIXEDFILEINFO);
  if (parts.empty()) {
    if (transAt > size) return FALSE;
    *out = const_cast<BYTE*>(b + fixedAt);
    *outLen = sizeof(VS_FIXEDFILEINFO);
    return TRUE;
  }
  if (transAt + 4 > size) return FALSE;
  uint32_t transCount;
  memcpy(&transCount, b + transAt, 4);
  // Computed in 64 bits so that a huge translation count fails the check below instead of wrapping
  // to a small offset.
  uint64_t stringsAt = transAt + 4 + static_cast<uint64_t>(transCount) * 4;
  if (stringsAt > size) return FALSE;
  if (parts.size() == 2 && plat::NameEquals(parts[0], u"VarFileInfo") && plat::NameEquals(parts[1], u"Translation")) {
    *out = const_cast<BYTE*>(b + transAt + 4);
    *outLen = transCount * 4;
    return TRUE;
  }
  if (parts.size() != 3 || !plat::NameEquals(parts[0], u"StringFileInfo") || parts[1].size() != 8 || transCount == 0)
    return FALSE;
  // The table is kept under the first translation: "<lang><cp>" in hex.
  uint32_t want = 0;
  for (WCHAR c : parts[1]) {
    int v = plat::HexValue(c);
    if (v < 0) return FALSE;
    want = want << 4 | static_cast<uint32_t>(v);
  }
  uint32_t first;
  memcpy(&first, b + transAt + 4, 4);
  // The query names the language first while the stored number has it in the low half. "040904B0"
  // reads as 0x040904B0, and the stored 0x04B00409 matches once its halves are swapped.
  if (want != ((first & 0xFFFF) << 16 | first >> 16)) return FALSE;
  uint32_t pos = static_cast<uint32_t>(stringsAt);
  if (pos + 4 > size) return FALSE;
  uint32_t count;
  memcpy(&count, b + pos, 4);
  pos += 4;
  for (uint32_t i = 0; i < count; ++i) {
    const WCHAR *key, *value;
    uint32_t keyLen, valueLen;
    // In a block cut by GetFileVersionInfoW, strings wholly before the cut are still found. The
    // first incomplete one ends the search.
    if (!plat::TakeText(b, size, &pos, &key, &keyLen) || !plat::TakeText(b, size, &pos, &value, &valueLen)) return FALSE;
    if (plat::NameEquals(std::u16string_view(key, keyLen - 1), parts[2])) {
      *out = const_cast<WCHAR*>(value);
      *outLen = valueLen;
      return TRUE;
    }
  }
  return FALSE;
}

}  // extern "C"
