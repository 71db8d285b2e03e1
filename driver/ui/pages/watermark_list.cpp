// The stored watermarks of the Watermark page and its dialogs.
#include "watermark_list.h"

#include <strsafe.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "bmp_overlay.h"
#include "languages.h"
#include "settings_store.h"
#include "ui_strings.h"

namespace {

// Keeps the stored watermarks and the shared folder their bitmaps are copied to. Lists are read
// through LoadAllWatermarks, which first seeds an empty store with three built-in records, so even
// a lookup may write to the store. A record is filed under its Name but belongs to its Index, so
// replacing one deletes by the old name and saves under the new. The built-in records are shared
// between threads and are read or changed here only under BuiltInWatermarkLock.
constexpr UINT kStringNoWatermark = 146;
constexpr UINT kStringNew = 5025;

bool SameText(const WCHAR* a, const WCHAR* b) {
  return std::char_traits<char16_t>::length(a) == std::char_traits<char16_t>::length(b) &&
         std::char_traits<char16_t>::compare(a, b, std::char_traits<char16_t>::length(a)) == 0;
}

// Zeroes the whole array before copying, because records are saved and compared as raw bytes and
// leftovers after the terminator would make equal names differ. With outChars 64 and keep 31, a
// 40-character text gives 31 characters and 33 zeros. outChars must be at least 1, or outChars - 1
// wraps round.
void CopyAtMost(WCHAR* out, size_t outChars, const WCHAR* text, size_t keep) {
  memset(out, 0, outChars * sizeof(WCHAR));
  const size_t n = std::min({std::char_traits<char16_t>::length(text), keep, outChars - 1});
  memcpy(out, text, n * sizeof(WCHAR));
}

// A path that does not exist counts as no link, so a target not yet created passes.
bool IsLink(const WCHAR* path) {
  const DWORD a = GetFileAttributesW(path);
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT);
}

// A folder that exists (made when missing) and is not a link.
bool EnsurePlainFolder(const WCHAR* path) {
  DWORD a = GetFileAttributesW(path);
  if (a == INVALID_FILE_ATTRIBUTES) {
    if (!CreateDirectoryW(path, nullptr)) return false;
    // Read again so that a folder just created goes through the same test as one found.
    a = GetFileAttributesW(path);
  }
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) && !(a & FILE_ATTRIBUTE_REPARSE_POINT);
}

}  // namespace

// Returns a copy taken under the lock, so the caller may use it freely afterwards. An index out of
// range gives the "no watermark" record.
WatermarkRecord BuiltInWatermark(int which) {
  if (which < 0 || which >= kBuiltInWatermarkCount) which = kBuiltInNone;
  std::lock_guard<std::mutex> g(BuiltInWatermarkLock());
  return BuiltInWatermarks()[which];
}

void LocaliseBuiltInWatermarks(HMODULE language) {
  // A string the module lacks leaves the built-in text: these names are
  // stored with the user's watermarks and travel in devmodes, where a
  // placeholder for a missing string would stay for good.
  WCHAR none[64] = {}, fresh[64] = {};
  // The module is tested first because LoadStringW with a null module searches the running
  // program's own resources.
  const bool haveNone = language && LoadStringW(language, kStringNoWatermark, none, 64) > 0;
  const bool haveNew = language && LoadStringW(language, kStringNew, fresh, 64) > 0;
  // A print thread of the same application may be copying them meanwhile.
  std::lock_guard<std::mutex> g(BuiltInWatermarkLock());
  WatermarkRecord* records = BuiltInWatermarks();
  for (int i = 0; i < kBuiltInWatermarkCount; ++i) {
    WatermarkRecord& r = records[i];
    if (haveNone && SameText(r.Name, u"[No Watermark]")) CopyAtMost(r.Name, ARRAYSIZE(r.Name), none, 31);
    if (haveNew && SameText(r.Name, u"<New>")) CopyAtMost(r.Name, ARRAYSIZE(r.Name), fresh, 31);
    if (haveNew && SameText(r.Text, u"<New>")) CopyAtMost(r.Text, ARRAYSIZE(r.Text), fresh, 31);
  }
}

bool IsNoWatermarkRecord(const WatermarkRecord& record) { return record.Index == 0 && record.Type == 0; }

void ShownWatermarkName(const WatermarkRecord& record, HMODULE language, WCHAR (&out)[kWatermarkNameChars]) {
  memcpy(out, record.Name, sizeof(out));
  // The record is raw data and its name may fill the array without a terminator.
  out[ARRAYSIZE(out) - 1] = 0;
  WCHAR none[64] = {};
  if (IsNoWatermarkRecord(record) && language && LoadStringW(language, kStringNoWatermark, none, 64) > 0)
    CopyAtMost(out, ARRAYSIZE(out), none, 31);
}

int LoadAllWatermarks(std::vector<WatermarkRecord>* out) {
  out->clear();
  WatermarkStore store;
  if (!store.CheckFile()) return 0;
  // Without a table ListNames only gives the count. Seeding in the order 0, 1, 2 leaves a new
  // store already sorted by index.
  if (store.ListNames(nullptr, 0) <= 0) {
    for (int i = 0; i < 3; ++i) {
      const WatermarkRecord r = BuiltInWatermark(i);
      store.Save(r.Name, &r, sizeof(r));
    }
  }
  std::unique_ptr<NameTable, void (*)(NameTable*)> names(CreateNameTable(), FreeNameTable);
  if (!names) return 0;
  const int n = store.ListNames(names.get(), kNameTableEntries);
  for (int i = 0; i < n; ++i) {
    WatermarkRecord record{};
    // A record that fails to load is skipped, so the returned count can be lower than the number
    // of names.
    if (store.Load(names->entries[i], &record, sizeof(record))) out->push_back(record);
  }
  return (int)out->size();
}

SHORT NextWatermarkIndex() {
  std::vector<WatermarkRecord> all;
  if (LoadAllWatermarks(&all) <= 0) return 1;
  // With indexes 0, 1, 2, 3 and 5 stored, 3 is taken and 4 is returned: gaps left by deleted
  // watermarks are filled first.
  for (SHORT index = kFirstUserIndex; index <= kLastUserIndex; ++index) {
    const bool taken = std::any_of(all.begin(), all.end(), [&](const WatermarkRecord& r) { return r.Index == index; });
    if (!taken) return index;
  }
  return 0;
}

bool AddWatermark(const WatermarkRecord& record) {
  WatermarkStore store;
  // Only the key is terminated here; the record itself is stored byte for byte as given.
  WCHAR name[ARRAYSIZE(record.Name)];
  memcpy(name, record.Name, sizeof(name));
  name[ARRAYSIZE(name) - 1] = 0;
  return store.Save(name, &record, sizeof(record)) != 0;
}

bool ReplaceWatermark(const WatermarkRecord& record) {
  std::vector<WatermarkRecord> all;
  LoadAllWatermarks(&all);
  bool result = false, any = false;
  for (const WatermarkRecord& stored : all) {
    if (stored.Index != record.Index) continue;
    WatermarkStore store;
    // Deletes by the old name, since the new record may carry another one and would otherwise
    // leave the old entry beside it. The loop runs over a copy of the store, so deleting does not
    // disturb it. With several records of one index, the result is that of the last save.
    store.Delete(stored.Name);
    result = AddWatermark(record);
    any = true;
  }
  return any && result;
}

std::vector<WatermarkRecord> SortWatermarkStore() {
  std::vector<WatermarkRecord> all;
  LoadAllWatermarks(&all);
  std::vector<WatermarkRecord> sorted = all;
  // Stability matters for the comparison below: records of equal index keep their store order, so
  // they alone never cause a rewrite. A store holding 0, 2, 1 is saved again as 0, 1, 2; one
  // holding 0, 1, 2 is left alone.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const WatermarkRecord& a, const WatermarkRecord& b) { return a.Index < b.Index; });
  // An empty store (or one that cannot be read) has nothing to compare.
  if (!all.empty() && memcmp(sorted.data(), all.data(), all.size() * sizeof(WatermarkRecord)) != 0) {
    WatermarkStore store;
    for (const WatermarkRecord& r : sorted) store.Save(r.Name, &r, sizeof(r));
  }
  return sorted;
}

int CountStoredWatermarks() {
  WatermarkStore store;
  if (!store.CheckFile()) return 0;
  // Unlike LoadAllWatermarks this does not seed an empty store; a negative count is reported as 0.
  return std::max(0, store.ListNames(nullptr, 0));
}

bool IsWatermarkStored(const WatermarkRecord& record) {
  std::vector<WatermarkRecord> all;
  LoadAllWatermarks(&all);
  return std::any_of(all.begin(), all.end(), [&](const WatermarkRecord& r) {
    // Compares the full name array, including what follows the terminator.
    return r.Index == record.Index && memcmp(r.Name, record.Name, sizeof(r.Name)) == 0;
  });
}

void WatermarkBaseFolder(WCHAR (&out)[MAX_PATH]) {
  memset(out, 0, sizeof(out));
  const int generation = GetWindowsGeneration();
  if (generation == 1 || generation == 2) {
    const DWORD n = GetEnvironmentVariableW(u"PUBLIC", out, MAX_PATH);
    // A value too long for the buffer returns the size needed, not a failure code, hence the upper
    // check. An empty result tells the callers that there is no base folder.
    if (n == 0 || n >= MAX_PATH) out[0] = 0;
  } else if (FAILED(SHGetFolderPathW(nullptr, CSIDL_COMMON_DOCUMENTS, nullptr, 0, out))) {
    out[0] = 0;
  }
}

void WatermarkFormsFolder(WCHAR (&out)[MAX_PATH]) {
  WatermarkBaseFolder(out);
  if (!out[0]) {
    StringCchCopyW(out, MAX_PATH, u"c:\\VX\\Form\\");
    return;
  }
  StringCchCatW(out, MAX_PATH, u"\\VX\\form\\");
}

void WatermarkConfigFolder(WCHAR (&out)[MAX_PATH]) {
  WatermarkBaseFolder(out);
  StringCchCatW(out, MAX_PATH, u"\\VX\\Config");
}

bool CopyWatermarkBitmap(const WCHAR* source) {
  WCHAR path[MAX_PATH] = {};
  if (!source) return false;
  CopyAtMost(path, MAX_PATH, source, MAX_PATH - 1);
  if (!path[0] || !IsOverlayPathAllowed(path)) return false;
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW(path, &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  FindClose(search);
  if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return false;
  // The file name: after the last separator, the first character not examined.
  const WCHAR* name = path;
  // "c:\logos\a.bmp" gives "a.bmp", while a path ending in a separator leaves an empty name and is
  // refused.
  for (const WCHAR* p = path + 1; *p; ++p)
    if (*p == u'\\' || *p == u':' || *p == u'/') name = p + 1;
  if (!*name) return false;

  WCHAR base[MAX_PATH], folder[MAX_PATH];
  WatermarkBaseFolder(base);
  if (!base[0]) return false;
  StringCchCopyW(folder, MAX_PATH, base);
  StringCchCatW(folder, MAX_PATH, u"\\VX");
  // One level at a time: CreateDirectoryW does not make missing parents, and each level has to
  // pass the link test itself.
  if (!EnsurePlainFolder(folder)) return false;
  StringCchCatW(folder, MAX_PATH, u"\\Config");
  if (!EnsurePlainFolder(folder)) return false;

  WCHAR target[MAX_PATH], temporary[MAX_PATH];
  if (FAILED(StringCchPrintfW(target, MAX_PATH, u"%s\\%s", folder, name))) return false;
  if (IsLink(target)) return false;
  // The thread id keeps two simultaneous copies from writing to the same temporary file.
  if (FAILED(StringCchPrintfW(temporary, MAX_PATH, u"%s\\~wm%08lx.tmp", folder, GetCurrentThreadId()))) return false;
  // Clears what an interrupted copy may have left, since CopyFileW is told to fail when the file
  // exists.
  DeleteFileW(temporary);
  if (!CopyFileW(path, temporary, TRUE)) return false;
  // The target is replaced only once the copy is complete, so a failed copy leaves an earlier
  // bitmap of that name in place.
  if (!MoveFileExW(temporary, target, MOVEFILE_REPLACE_EXISTING)) {
    DeleteFileW(temporary);
    return false;
  }
  return true;
}
