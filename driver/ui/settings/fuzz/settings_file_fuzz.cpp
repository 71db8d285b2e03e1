// Fuzz target of the per-user settings file: the input gives a sequence of
// store operations (save, load, delete, rename and list of favorites, custom
// papers and watermarks, with names and records drawn from it) and then the
// bytes of the settings file the sequence starts from. After every operation
// the file on disk is read back: it is one well-made tree whose writing gives
// the file's bytes again; a record saved loads as it was saved, a renamed
// entry loads under its new name as it did under its old one, and a favorite
// loaded and saved again loads as the same settings.
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "devmode.h"
#include "devmode_std.h"
#include "fuzz_support.h"
#include "host_file.h"
#include "settings_file.h"
#include "settings_store.h"

namespace {

// A file the stores wrote (other bytes than before) reads back as the tree
// that was written.
void CheckFileReadsBack(const std::string& linuxPath, std::string& before) {
  std::string bytes = plat::test::ReadHostFile(linuxPath);
  if (bytes == before) return;
  before = bytes;
  if (bytes.empty()) return;
  std::unique_ptr<CfgObject> root;
  vxfuzz::Check(ParseCfgText(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size(), &root),
                "a settings file the stores wrote does not read back");
  vxfuzz::Check(root && SerializeCfgTree(*root) == bytes, "a settings file reads back as another tree");
}

enum Kind { kPaper, kWatermark, kFavorite };

// A context whose devmode is the driver's defaults with bytes from the input
// laid over it at a place the input gives.
struct DriverContext {
  DriverDevmode dm;
  UiContext ui;
  explicit DriverContext(const std::vector<uint8_t>& bytes = {}) {
    memset(&dm, 0, sizeof(dm));
    InitStandardDevmode(&dm.dmPublic, u"VX ZX5531B7");
    InitPrivateDevmodeNumeric(&dm.dmPrivate);
    if (bytes.size() > 2) {
      const size_t length = bytes.size() - 2;
      const size_t at = (bytes[0] | (bytes[1] << 8)) * 4 % (sizeof(dm) - length);
      memcpy(reinterpret_cast<BYTE*>(&dm) + at, bytes.data() + 2, length);
    }
    ui.devmode = &dm;
    BuildPrivateFieldTable(&ui);
  }
};

// One store's record: the bytes of a paper or watermark record, or a
// favorite's settings (its context's devmode).
struct Entry {
  std::vector<uint8_t> bytes;
  std::unique_ptr<DriverContext> context;
  const void* Data() const { return context ? static_cast<const void*>(&context->ui) : bytes.data(); }
  UINT Size() const { return context ? sizeof(UiContext) : static_cast<UINT>(bytes.size()); }
};

Entry EntryOf(Kind kind, const std::vector<uint8_t>& record) {
  Entry entry;
  if (kind == kFavorite) {
    entry.context = std::make_unique<DriverContext>(record);
    const BYTE* dm = reinterpret_cast<const BYTE*>(&entry.context->dm);
    entry.bytes.assign(dm, dm + sizeof(DriverDevmode));
    return entry;
  }
  entry.bytes = record;
  // A paper record has its fixed size; watermark records are kept at any size.
  if (kind == kPaper) entry.bytes.resize(sizeof(CustomPaperEntry));
  return entry;
}

// Loads `name` as the store gives it: `size` bytes of a watermark, a paper
// record, or a favorite taken into a default context.
bool Load(SettingsStore& store, Kind kind, const std::u16string& name, UINT size, Entry* out) {
  if (kind == kFavorite) {
    out->context = std::make_unique<DriverContext>();
    if (store.Load(name.c_str(), &out->context->ui, sizeof(UiContext)) != 1) return false;
    const BYTE* dm = reinterpret_cast<const BYTE*>(&out->context->dm);
    out->bytes.assign(dm, dm + sizeof(DriverDevmode));
    return true;
  }
  if (kind == kPaper) size = sizeof(CustomPaperEntry);
  out->bytes.assign(size + 1, 0);
  if (store.Load(name.c_str(), out->bytes.data(), size) != 1) return false;
  out->bytes.resize(size);
  return true;
}

// The size of the entry `name` of a store's list in the file, or -1.
INT32 EntrySize(const std::string& linuxPath, Kind kind, const WCHAR* name) {
  std::string bytes = plat::test::ReadHostFile(linuxPath);
  std::unique_ptr<CfgObject> root;
  if (!ParseCfgText(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size(), &root) || !root) return -1;
  const WCHAR* list = kind == kFavorite ? u"savesetting" : kind == kWatermark ? u"watermarksetting" : u"cuspapersetting";
  CfgObject* entry = FindCfgChild(FindCfgChild(FindCfgChild(root.get(), u"UIParam"), list), name);
  return entry ? entry->len : -1;
}

// Renames a listed entry (the input picks which) the way the property pages
// do: load it, save it under the new name, delete the old name. The entry
// then loads under its new name as it did under the old one, and the old
// name is gone.
void Rename(SettingsStore& store, Kind kind, uint8_t pick, const std::u16string& newName, const std::string& linuxPath,
            std::string& before) {
  std::unique_ptr<NameTable, void (*)(NameTable*)> names(CreateNameTable(), FreeNameTable);
  const int n = store.ListNames(names.get(), kNameTableEntries);
  if (n <= 0) return;
  const std::u16string oldName = names->entries[pick % n];
  const INT32 size = EntrySize(linuxPath, kind, oldName.c_str());
  Entry entry;
  if (size < 0 || !Load(store, kind, oldName, static_cast<UINT>(size), &entry)) return;
  if (store.Save(newName.c_str(), entry.Data(), entry.Size()) != 1) return;
  CheckFileReadsBack(linuxPath, before);
  Entry moved;
  vxfuzz::Check(Load(store, kind, newName, entry.Size(), &moved) && moved.bytes == entry.bytes,
                "a renamed entry loads as other bytes");
  // Names end at their first zero and are kept to their first 31
  // characters: a new name that keeps as the old one is the same entry.
  const std::u16string kept = std::u16string(newName.c_str()).substr(0, kStoreNameKeptChars);
  if (oldName.substr(0, kStoreNameKeptChars) == kept) return;
  vxfuzz::Check(store.Delete(oldName.c_str()) == 1, "the old name of a renamed entry does not delete");
  CheckFileReadsBack(linuxPath, before);
  Entry gone;
  vxfuzz::Check(!Load(store, kind, oldName, entry.Size(), &gone), "a renamed entry still loads under its old name");
}

// The settings file's folder as no input has touched it: the reader keeps a
// file it refuses aside under the first free name of "<file>.refused",
// "<file>.refused2", ..., so that the folder would otherwise fill with the
// files earlier inputs left, each input finding another folder and the names
// running out. The names are taken in order, so they are removed in order up
// to the first one that is not there (cheaper than listing the folder).
void ClearSettingsFolder(const std::string& linuxPath) {
  unlink((linuxPath + ".tmp").c_str());
  for (int n = 1; n < 100; ++n) {
    const std::string aside = linuxPath + ".refused" + (n == 1 ? std::string() : std::to_string(n));
    if (unlink(aside.c_str()) != 0) break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vxfuzz::MachineRoot();
  static WCHAR path[MAX_PATH];
  if (!path[0]) vxfuzz::Check(SettingsFilePath(path, MAX_PATH), "no settings file path");
  const std::string linuxPath = vxfuzz::LinuxPath(path);
  ClearSettingsFolder(linuxPath);
  // The whole input is one operation on the file: the stores' own accesses
  // nest in it, as they do when a page holds the file across several, so the
  // machine-wide lock is taken once per input rather than once per store call.
  SettingsFileAccess access;

  vxfuzz::Input in(data, size);
  struct Step {
    uint8_t op;
    std::u16string name;
    std::vector<uint8_t> record;
  };
  std::vector<Step> steps(in.Byte() % 8);
  for (Step& s : steps) {
    s.op = in.Byte();
    s.name = in.Name(40);
    s.record = in.Bytes(96);
  }
  const std::vector<uint8_t> file = in.Rest();
  vxfuzz::WriteMachineFile(path, file.data(), file.size());

  // The reader alone, on the file as given.
  if (CfgFile* loaded = LoadSettingsFile(path)) {
    if (loaded->root) vxfuzz::Check(SerializeCfgTree(*loaded->root).size() > 0, "a tree writes as nothing");
    FreeCfgTree(loaded);
  }
  std::string before = plat::test::ReadHostFile(linuxPath);

  CustomPaperStore papers;
  WatermarkStore watermarks;
  FavoriteStore favorites;
  for (const Step& s : steps) {
    const Kind kind = static_cast<Kind>(s.op % 3);
    SettingsStore& store = kind == kFavorite ? static_cast<SettingsStore&>(favorites)
                           : kind == kWatermark ? static_cast<SettingsStore&>(watermarks)
                                                : papers;
    switch ((s.op / 3) % 6) {
      case 0: {
        Entry entry = EntryOf(kind, s.record);
        if (store.Save(s.name.c_str(), entry.Data(), entry.Size()) != 1) break;
        Entry back;
        vxfuzz::Check(Load(store, kind, s.name, entry.Size(), &back), "a saved record does not load");
        if (kind == kWatermark)
          vxfuzz::Check(back.bytes == entry.bytes, "a saved record loads as other bytes");
        if (kind == kFavorite) {
          // A favorite as loaded is settings the driver keeps as they are.
          vxfuzz::Check(store.Save(s.name.c_str(), back.Data(), back.Size()) == 1, "a loaded favorite does not save");
          Entry again;
          vxfuzz::Check(Load(store, kind, s.name, back.Size(), &again) && again.bytes == back.bytes,
                        "a loaded favorite saved again loads as other settings");
        }
        break;
      }
      case 1:
        store.Delete(s.name.c_str());
        break;
      case 2: {
        Entry back;
        Load(store, kind, s.name, static_cast<UINT>(s.record.size()), &back);
        break;
      }
      case 3: {
        std::unique_ptr<NameTable, void (*)(NameTable*)> names(CreateNameTable(), FreeNameTable);
        store.ListNames(names.get(), 1 + s.op % 64);
        store.CountNames();
        if (kind == kFavorite) {
          DriverContext current(s.record);
          store.SaveCurrent(s.name.c_str(), &current.ui);
        }
        break;
      }
      case 4:
        store.CheckFile();
        break;
      default:
        Rename(store, kind, s.record.empty() ? 0 : s.record[0], s.name, linuxPath, before);
        break;
    }
    CheckFileReadsBack(linuxPath, before);
  }
  return 0;
}
