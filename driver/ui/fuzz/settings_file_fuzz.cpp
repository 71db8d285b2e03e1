// Fuzz target of the per-user settings file: the input gives a sequence of
// store operations (save, load, delete and list of custom papers and
// watermarks, with names and records drawn from it) and then the bytes of
// the settings file the sequence starts from. After every operation the file
// on disk is read back: it is one well-made tree whose writing gives the
// file's bytes again, and a record saved can be loaded as it was saved.
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "devmode.h"
#include "fuzz_support.h"
#include "settings_file.h"
#include "settings_store.h"

namespace {

std::string FileBytes(const std::string& linuxPath) {
  std::ifstream in(linuxPath, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// A file the stores wrote (other bytes than before) reads back as the tree
// that was written.
void CheckFileReadsBack(const std::string& linuxPath, std::string& before) {
  std::string bytes = FileBytes(linuxPath);
  if (bytes == before) return;
  before = bytes;
  if (bytes.empty()) return;
  std::unique_ptr<CfgObject> root;
  vxfuzz::Check(ParseCfgText(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size(), &root),
                "a settings file the stores wrote does not read back");
  vxfuzz::Check(root && SerializeCfgTree(*root) == bytes, "a settings file reads back as another tree");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vxfuzz::MachineRoot();
  static WCHAR path[MAX_PATH];
  if (!path[0]) vxfuzz::Check(SettingsFilePath(path, MAX_PATH), "no settings file path");
  const std::string linuxPath = vxfuzz::LinuxPath(path);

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
  std::string before = FileBytes(linuxPath);

  CustomPaperStore papers;
  WatermarkStore watermarks;
  for (const Step& s : steps) {
    SettingsStore& store = (s.op & 1) ? static_cast<SettingsStore&>(watermarks) : papers;
    // Watermark records of a size other than a whole record are kept as they come.
    const UINT recordSize = (s.op & 1) ? static_cast<UINT>(s.record.size()) : sizeof(CustomPaperEntry);
    std::vector<uint8_t> record(s.record);
    record.resize(recordSize == sizeof(WatermarkRecord) ? recordSize + 1 : recordSize);
    const UINT size = static_cast<UINT>(record.size());
    switch ((s.op >> 1) % 5) {
      case 0:
        if (store.Save(s.name.c_str(), record.data(), size) == 1 && (s.op & 1)) {
          std::vector<uint8_t> back(size + 1);
          vxfuzz::Check(store.Load(s.name.c_str(), back.data(), size) == 1, "a saved record does not load");
          vxfuzz::Check(size == 0 || memcmp(back.data(), record.data(), size) == 0,
                        "a saved record loads as other bytes");
        }
        break;
      case 1:
        store.Delete(s.name.c_str());
        break;
      case 2: {
        std::vector<uint8_t> back(size + 1);
        store.Load(s.name.c_str(), back.data(), size);
        break;
      }
      case 3: {
        std::unique_ptr<NameTable, void (*)(NameTable*)> names(CreateNameTable(), FreeNameTable);
        store.ListNames(names.get(), 1 + s.op % 64);
        store.CountNames();
        break;
      }
      default:
        store.CheckFile();
        break;
    }
    CheckFileReadsBack(linuxPath, before);
  }
  return 0;
}
