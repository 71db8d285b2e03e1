// Fuzz target of the resource-module reader: any bytes as a language module,
// loaded as a data file; every entry is then read the way programs read it
// (strings at every buffer size, bitmaps, dialog templates, the version
// block and its values). A malformed module has no resources at all; nothing
// is read outside the file (the module's bytes are one exact allocation).
#include <windows.h>

#include <cstdint>
#include <vector>

#include "fuzz_support.h"
#include "res_module.h"

namespace {

constexpr const WCHAR* kFile = u"C:\\fuzz\\lang.dll";

void ReadStrings(HMODULE module, WORD block) {
  for (UINT id = (block - 1u) * 16u; id < block * 16u; ++id) {
    const WCHAR* direct = nullptr;
    const int length = LoadStringW(module, id, reinterpret_cast<LPWSTR>(&direct), 0);
    vxfuzz::Check(length >= 0 && (length == 0 || direct), "a string without its text");
    for (int cch : {1, 2, length, length + 1}) {
      if (cch <= 0) continue;
      std::vector<WCHAR> buffer(static_cast<size_t>(cch), u'\x7777');
      const int got = LoadStringW(module, id, buffer.data(), cch);
      vxfuzz::Check(got >= 0 && got < cch && buffer[static_cast<size_t>(got)] == 0,
                    "a string does not fit its buffer with its terminator");
    }
  }
}

void ReadVersion() {
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeW(kFile, &handle);
  if (size == 0) return;
  std::vector<BYTE> block(size);
  if (!GetFileVersionInfoW(kFile, 0, size, block.data())) return;
  void* value = nullptr;
  UINT length = 0;
  if (VerQueryValueW(block.data(), u"\\", &value, &length))
    vxfuzz::Check(static_cast<BYTE*>(value) + length <= block.data() + block.size(), "the fixed info leaves the block");
  if (VerQueryValueW(block.data(), u"\\VarFileInfo\\Translation", &value, &length) && length >= 4) {
    const WORD* pair = static_cast<const WORD*>(value);
    WCHAR path[96];
    wsprintfW(path, u"\\StringFileInfo\\%04x%04x\\FileVersion", pair[0], pair[1]);
    if (VerQueryValueW(block.data(), path, &value, &length))
      vxfuzz::Check(static_cast<BYTE*>(value) + length * sizeof(WCHAR) <= block.data() + block.size(),
                    "a version string leaves the block");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vxfuzz::WriteMachineFile(kFile, data, size);
  HMODULE module = LoadLibraryExW(kFile, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!module) return 0;
  // A malformed module loads without resources.
  const auto parsed = plat::res::ModuleFor(module);
  const std::vector<plat::res::ResEntry> none;
  for (const plat::res::ResEntry& e : parsed ? parsed->Entries() : none) {
    vxfuzz::Check(e.offset <= size && e.size <= size - e.offset, "an entry outside the file");
    if (!e.type.isId) continue;
    switch (e.type.id) {
      case 6:  // RT_STRING
        if (e.name.isId && e.name.id > 0) ReadStrings(module, e.name.id);
        break;
      case 2: {  // RT_BITMAP
        HBITMAP bitmap =
            LoadBitmapW(module, e.name.isId ? MAKEINTRESOURCEW(e.name.id) : e.name.name.c_str());
        if (bitmap) DeleteObject(bitmap);
        break;
      }
      case 5: {  // RT_DIALOG
        plat::res::DialogTemplate dialog;
        std::string error;
        if (plat::res::LoadDialogTemplate(module, e.name, &dialog, &error)) plat::res::WriteDialogTemplate(dialog);
        break;
      }
      default:
        break;
    }
  }
  ReadVersion();
  FreeLibrary(module);
  return 0;
}
