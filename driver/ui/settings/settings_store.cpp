// The settings stores over the per-user settings file.
#include "settings_store.h"

#include <cstring>
#include <memory>

#include "devmode_std.h"
#include "settings_file.h"

namespace {

const WCHAR kUiParam[] = u"UIParam";
const char kBinary[] = "binary";
const char kNull[] = "null";

// The exception is raised with flags 0, so a handler may resume execution after it; 0, the stores'
// value for failure, is what the caller then gets.
int RaiseNotImplemented() {
  RaiseException(kNotImplementedException, 0, 0, nullptr);
  return 0;
}

// The name a store keeps: a name of at most 32 characters, cut to 31.
bool StoredName(const WCHAR* name, WCHAR (&out)[kStoreNameKeptChars + 1]) {
  // The length is tested before the cut: 33 characters are refused, 32 pass and lose the last one.
  // Two 32-character names that differ in their last character alone therefore mean the same
  // entry.
  if (!name || lstrlenW(name) > kStoreNameMaxChars) return false;
  lstrcpynW(out, name, kStoreNameKeptChars + 1);
  return true;
}

struct FreeCfg {
  void operator()(CfgFile* f) const { FreeCfgTree(f); }
};
using CfgHandle = std::unique_ptr<CfgFile, FreeCfg>;

// Takes no lock itself: callers hold a SettingsFileAccess from before this call until they have
// saved. Otherwise two writers could load the same tree, and the later save would drop the earlier
// change.
CfgHandle LoadFile() {
  WCHAR path[MAX_PATH];
  if (!SettingsFilePath(path, MAX_PATH)) return nullptr;
  return CfgHandle(LoadSettingsFile(path));
}

// The list node `list` under "UIParam", or null.
CfgObject* FindList(const CfgFile* file, const WCHAR* list) {
  if (!file || !file->root) return nullptr;
  return FindCfgChild(FindCfgChild(file->root.get(), kUiParam), list);
}

// Checks a record read from the file as the private part's checks would:
// the record is placed in a scratch private part that is validated.
void CheckWatermarkRecord(WatermarkRecord* record) {
  auto scratch = std::make_unique<PrivateDevmode>();
  // The validator works on a whole private part, so the fields around the record get their initial
  // values first. What it does to them is dropped with the scratch.
  InitPrivateDevmodeNumeric(scratch.get());
  scratch->WatermarkData = *record;
  ValidatePrivateDevmode(scratch.get());
  *record = scratch->WatermarkData;
}

void CheckCustomPaperEntry(CustomPaperEntry* entry) {
  auto scratch = std::make_unique<PrivateDevmode>();
  InitPrivateDevmodeNumeric(scratch.get());
  scratch->CustomPaperSize[0] = *entry;
  ValidatePrivateDevmode(scratch.get());
  *entry = scratch->CustomPaperSize[0];
}

// A favorite taken into a context: its settings, checked like a devmode from
// outside. The context keeps its own device name and header.
void TakeFavorite(UiContext* context, const SettingsBlob& blob) {
  DriverDevmode* dm = context->devmode;
  // The stored parts as one whole devmode in this driver's layout, so that
  // the merge finds the private part where the header says it is.
  auto stored = std::make_unique<DriverDevmode>();
  stored->dmPublic = blob.standardPart;
  stored->dmPrivate = blob.privatePart;
  // The merge refuses a source whose device name is empty, so the source carries the context's own
  // name, whatever the blob holds.
  memcpy(stored->dmPublic.dmDeviceName, dm->dmPublic.dmDeviceName, sizeof(dm->dmPublic.dmDeviceName));
  stored->dmPublic.dmSpecVersion = dm->dmPublic.dmSpecVersion;
  stored->dmPublic.dmDriverVersion = dm->dmPublic.dmDriverVersion;
  stored->dmPublic.dmSize = kStandardDevmodeSize;
  stored->dmPublic.dmDriverExtra = kPrivateDevmodeSize;
  dm->dmPrivate = blob.privatePart;
  // LoadRecord has compared the size of the blob but none of its values, so the private part is
  // validated here before the merge works on the context.
  ValidatePrivateDevmode(&dm->dmPrivate);
  MergeStandardFields(dm, &stored->dmPublic);
}

// Steps 1 and 3 of `CheckSettingsFile`: adds a missing node.
bool EnsureChild(CfgObject* parent, const WCHAR* name) {
  // The add runs only when the lookup finds nothing, so an existing node keeps its entries.
  return FindCfgChild(parent, name) || AddCfgChild(parent, name, kNull, nullptr, 0);
}

// The order matters: EnsureNodes knows the watermark list as kLists[3]. A list inserted before it
// would change which one EnsureFavoriteNodes leaves out.
const WCHAR* const kLists[] = {u"savesetting", u"cursetting", u"cuspapersetting", u"watermarksetting"};

// True when "UIParam" or one of its lists carries data: such a node can
// take no entry, so every later save would fail while the file stayed.
bool LayoutNodeHoldsData(const CfgObject* root) {
  const CfgObject* ui = FindCfgChild(root, kUiParam);
  if (!ui) return false;
  if (ui->len > 0) return true;
  for (const WCHAR* list : kLists)
    if (const CfgObject* node = FindCfgChild(ui, list); node && node->len > 0) return true;
  return false;
}

// Repairs in an order where later steps rely on earlier ones: a root with "version", then layout
// nodes free of data, then "UIParam", then its lists. The tree is saved even when nothing was
// missing.
int EnsureNodes(bool withWatermarks) {
  SettingsFileAccess access;
  WCHAR path[MAX_PATH];
  if (!SettingsFilePath(path, MAX_PATH)) return 0;
  CfgHandle file(LoadSettingsFile(path));
  if (!file) return 0;
  if (!file->root || !FindCfgChild(file->root.get(), u"version")) {
    // A file without its version is not ours to keep: start a new one.
    file.reset();
    // LoadSettingsFile creates a missing file, so deleting and loading again gives a fresh tree
    // that has its version.
    if (!DeleteFileW(path)) return 0;
    file.reset(LoadSettingsFile(path));
    if (!file || !file->root) return 0;
  }
  if (LayoutNodeHoldsData(file->root.get())) {
    // Kept aside for recovery, as a file the reader refuses is; the stores
    // go on with a new one.
    file.reset();
    // When the move fails, the function stops here, so the file with the unexpected data stays
    // where it is and is not overwritten.
    if (!SetAsideSettingsFile(path)) return 0;
    file.reset(LoadSettingsFile(path));
    if (!file || !file->root) return 0;
  }
  CfgObject* root = file->root.get();
  if (!EnsureChild(root, kUiParam)) return 0;
  CfgObject* ui = FindCfgChild(root, kUiParam);
  // `list` runs over kLists itself, so comparing pointers is enough to spot the watermark list.
  // Without watermarks an existing list of that kind is left alone, not removed.
  for (const WCHAR* list : kLists)
    if ((withWatermarks || list != kLists[3]) && !EnsureChild(ui, list)) return 0;
  return SaveSettingsFile(file.get()) ? 1 : 0;
}

}  // namespace

// ---- Name tables ------------------------------------------------------------------------

NameTable* CreateNameTable() {
  auto* table = new NameTable;
  memset(table, 0, sizeof(*table));
  return table;
}

void FreeNameTable(NameTable* table) { delete table; }

bool NameTableContains(const NameTable* table, const WCHAR* name) {
  if (!table || !name) return false;
  for (const auto& entry : table->entries) {
    // Runs to the first difference or the end of the entry; the test below then asks that both
    // strings end there. "Card" against "Cards" stops at n = 4, where a NUL meets an "s", so they
    // do not match.
    size_t n = 0;
    while (n < kNameTableChars && entry[n] && entry[n] == name[n]) ++n;
    if (n < kNameTableChars && entry[n] == name[n]) return true;
  }
  return false;
}

// ---- The bare interface --------------------------------------------------------------------

int SettingsStore::Save(const WCHAR*, const void*, UINT) { return RaiseNotImplemented(); }
int SettingsStore::Delete(const WCHAR*) { return RaiseNotImplemented(); }
int SettingsStore::Load(const WCHAR*, void*, UINT) { return RaiseNotImplemented(); }
int SettingsStore::SaveCurrent(const WCHAR*, const void*) { return RaiseNotImplemented(); }
int SettingsStore::ListNames(NameTable*, int) { return RaiseNotImplemented(); }
int SettingsStore::CheckFile() { return RaiseNotImplemented(); }
int SettingsStore::CountNames() { return RaiseNotImplemented(); }
int SettingsStore::MaxEntries() { return RaiseNotImplemented(); }

// ---- Operations on one list --------------------------------------------------------------------

int ListStore::SaveRecord(const WCHAR* name, const void* data, UINT size) {
  WCHAR stored[kStoreNameKeptChars + 1];
  // Null data is accepted with size 0 only. The upper bound keeps the cast to INT32 below from
  // turning negative.
  if (!StoredName(name, stored) || (!data && size) || size > 0x7FFFFFFF) return 0;
  // Declared before the file handle, so it is destroyed after it: the lock covers load, change,
  // save and the freeing of the tree.
  SettingsFileAccess access;
  CfgHandle file = LoadFile();
  CfgObject* list = FindList(file.get(), list_);
  if (!list) return 0;
  // The result is ignored because a new name has nothing to delete. If the add then fails, only
  // the loaded tree has lost the old entry; the file still has it.
  DeleteCfgChild(list, stored);
  if (!AddCfgChild(list, stored, kBinary, data, (INT32)size)) return 0;
  return SaveSettingsFile(file.get()) ? 1 : 0;
}

int ListStore::LoadRecord(const WCHAR* name, void* output, UINT size) {
  WCHAR stored[kStoreNameKeptChars + 1];
  if (!StoredName(name, stored)) return 0;
  SettingsFileAccess access;
  CfgHandle file = LoadFile();
  CfgObject* entry = FindCfgChild(FindList(file.get(), list_), stored);
  // The sign is tested before the cast, since a len of -1 would become 4294967295. The exact match
  // turns away records stored with another structure size.
  if (!entry || entry->len < 0 || (UINT)entry->len != size) return 0;
  if (output && size) memcpy(output, entry->data.get(), size);
  return 1;
}

int ListStore::Delete(const WCHAR* name) {
  WCHAR stored[kStoreNameKeptChars + 1];
  if (!StoredName(name, stored)) return 0;
  SettingsFileAccess access;
  CfgHandle file = LoadFile();
  if (!DeleteCfgChild(FindList(file.get(), list_), stored)) return 0;
  return SaveSettingsFile(file.get()) ? 1 : 0;
}

int ListStore::Rename(const WCHAR* from, const WCHAR* to) {
  WCHAR oldName[kStoreNameKeptChars + 1], newName[kStoreNameKeptChars + 1];
  if (!StoredName(from, oldName) || !StoredName(to, newName)) return 0;
  char utf8[kCfgNameBytes] = {};
  // Names in the tree are UTF-8. The 31 characters kept need at most 93 bytes and a NUL, so they
  // fit the 128-byte field.
  if (newName[0] && WideCharToMultiByte(CP_UTF8, 0, newName, -1, utf8, kCfgNameBytes, nullptr, nullptr) <= 0) return 0;
  SettingsFileAccess access;
  CfgHandle file = LoadFile();
  CfgObject* list = FindList(file.get(), list_);
  CfgObject* entry = FindCfgChild(list, oldName);
  // The clash test finds the entry itself too, so renaming it to the name it already has returns
  // 0.
  if (!entry || FindCfgChildUtf8(list, utf8)) return 0;
  // The whole zero-filled buffer is copied, so no tail of a longer old name stays behind the new
  // one.
  memcpy(entry->name, utf8, sizeof(entry->name));
  return SaveSettingsFile(file.get()) ? 1 : 0;
}

int ListStore::ListNames(NameTable* table, int count) {
  SettingsFileAccess access;
  CfgHandle file = LoadFile();
  CfgObject* list = FindList(file.get(), list_);
  if (!list) return 0;
  // The count is the entries the list holds: a header that claims more or
  // fewer would make every caller that lists by the count fail.
  if (!table) return list->childobjs > 0 ? (int)list->children.size() : 0;
  if (count > kNameTableEntries) count = kNameTableEntries;
  int n = 0;
  for (const auto& child : list->children) {
    if (n >= count) break;
    WCHAR* out = table->entries[n];
    memset(out, 0, sizeof(table->entries[n]));
    WCHAR wide[kCfgNameBytes];
    // A name that cannot be converted leaves an empty row but still counts, so row i stays the
    // i-th entry of the list.
    if (MultiByteToWideChar(CP_UTF8, 0, child->name, -1, wide, kCfgNameBytes) <= 0) wide[0] = 0;
    lstrcpynW(out, wide, kNameTableChars);
    ++n;
  }
  return n;
}

int ListStore::CountNames() { return ListNames(nullptr, 0); }
int ListStore::MaxEntries() { return kStoreMaxEntries; }

// ---- Favorites ------------------------------------------------------------------------------------

void PackSettingsBlob(const UiContext* context, SettingsBlob* output) {
  if (!output) return;
  // Cleared first, so a missing context gives an all-zero blob and the bytes outside the two parts
  // do not carry leftovers into the file.
  memset(output, 0, sizeof(*output));
  if (!context || !context->devmode) return;
  output->privatePart = context->devmode->dmPrivate;
  output->standardPart = context->devmode->dmPublic;
}

int FavoriteStore::Save(const WCHAR* name, const void* context, UINT) {
  auto* ctx = static_cast<const UiContext*>(context);
  if (!ctx || !ctx->devmode) return 0;
  auto blob = std::make_unique<SettingsBlob>();
  PackSettingsBlob(ctx, blob.get());
  return SaveRecord(name, blob.get(), sizeof(SettingsBlob));
}

int FavoriteStore::Load(const WCHAR* name, void* context, UINT) {
  auto* ctx = static_cast<UiContext*>(context);
  // Without a devmode to fill, this only answers whether a favorite of that name and the right
  // size exists.
  if (!ctx || !ctx->devmode) return LoadRecord(name, nullptr, sizeof(SettingsBlob));
  auto blob = std::make_unique<SettingsBlob>();
  if (!LoadRecord(name, blob.get(), sizeof(SettingsBlob))) return 0;
  TakeFavorite(ctx, *blob);
  return 1;
}

// Does not use SaveRecord, which works on `list_`, here the favorites. The front entry of
// "cursetting" is replaced whatever its name, unlike a favorite, which is replaced by name.
int FavoriteStore::SaveCurrent(const WCHAR* name, const void* context) {
  auto* ctx = static_cast<const UiContext*>(context);
  WCHAR stored[kStoreNameKeptChars + 1];
  if (!ctx || !ctx->devmode || !StoredName(name, stored)) return 0;
  auto blob = std::make_unique<SettingsBlob>();
  PackSettingsBlob(ctx, blob.get());
  SettingsFileAccess access;
  CfgHandle file = LoadFile();
  CfgObject* current = FindList(file.get(), u"cursetting");
  if (!current) return 0;
  if (current->childobjs > 0 && !current->children.empty()) {
    char first[kCfgNameBytes];
    // The name is copied out because the node that holds it is destroyed by the deletion, which
    // would otherwise work from freed memory.
    memcpy(first, current->children.front()->name, sizeof(first));
    DeleteCfgChildUtf8(current, first);
  }
  if (!AddCfgChild(current, stored, kBinary, blob.get(), (INT32)sizeof(SettingsBlob))) return 0;
  return SaveSettingsFile(file.get()) ? 1 : 0;
}

int FavoriteStore::CheckFile() { return EnsureFavoriteNodes(); }

// ---- Custom paper sizes ------------------------------------------------------------------------

int CustomPaperStore::Save(const WCHAR* name, const void* data, UINT) {
  if (!data) return 0;
  return SaveRecord(name, data, sizeof(CustomPaperEntry));
}

int CustomPaperStore::Load(const WCHAR* name, void* output, UINT) {
  // Read into a local, so a failed load leaves the output as it was. The size argument is ignored:
  // the output must have room for a whole CustomPaperEntry.
  CustomPaperEntry entry;
  if (!output || !LoadRecord(name, &entry, sizeof(entry))) return 0;
  CheckCustomPaperEntry(&entry);
  memcpy(output, &entry, sizeof(entry));
  return 1;
}

// Overridden to report plain failure; the inherited version would raise the not-implemented
// exception.
int CustomPaperStore::SaveCurrent(const WCHAR*, const void*) { return 0; }
int CustomPaperStore::CheckFile() { return CheckSettingsFile(); }

// ---- Watermarks ------------------------------------------------------------------------------------

int WatermarkStore::Save(const WCHAR* name, const void* data, UINT size) { return SaveRecord(name, data, size); }

int WatermarkStore::Load(const WCHAR* name, void* output, UINT size) {
  if (!output || !LoadRecord(name, output, size)) return 0;
  if (size == sizeof(WatermarkRecord)) CheckWatermarkRecord(static_cast<WatermarkRecord*>(output));
  return 1;
}

int WatermarkStore::SaveCurrent(const WCHAR*, const void*) { return 0; }
int WatermarkStore::CheckFile() { return CheckSettingsFile(); }

// ---- Shared operations ------------------------------------------------------------------------------

int CheckSettingsFile() { return EnsureNodes(true); }
int EnsureFavoriteNodes() { return EnsureNodes(false); }

// ListNames and each Load take the lock separately, so an entry may vanish in between; its load
// then fails and it is skipped.
int ListCustomPapers(CustomPaperEntry (&out)[kNameTableEntries]) {
  CustomPaperStore store;
  std::unique_ptr<NameTable, void (*)(NameTable*)> names(CreateNameTable(), FreeNameTable);
  int n = store.ListNames(names.get(), kNameTableEntries);
  int count = 0;
  // `count` moves on after a successful load only, so the output has no gaps: if the second of
  // three names fails, out[0] and out[1] are filled and 2 is returned.
  for (int i = 0; i < n; ++i)
    if (store.Load(names->entries[i], &out[count], sizeof(out[count]))) ++count;
  return count;
}

int FindCustomPaperByCode(int code, CustomPaperEntry* output) {
  if (!output) return 0;
  // This may create the file and its nodes, and it saves the file even when they exist, so a
  // lookup writes too. On failure the listing below decides what is found.
  CustomPaperStore().CheckFile();
  CustomPaperEntry list[kNameTableEntries];
  int n = ListCustomPapers(list);
  for (int i = 0; i < n; ++i) {
    // Both sides are cut to 16 bits, so 65826 (0x10122) finds the entry with code 290 (0x122).
    // With duplicates the first in store order wins.
    if ((SHORT)list[i].PaperCode == (SHORT)code) {
      *output = list[i];
      return 1;
    }
  }
  return 0;
}
