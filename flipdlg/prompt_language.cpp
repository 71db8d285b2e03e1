// The prompt's language: the "Language" value under the driver's key, else
// the system language, and the language resource DLL beside the program.
#include <strsafe.h>

#include <string>
#include <vector>

#include "flipdlg.h"

namespace {

struct PromptLanguage {
  const WCHAR* registryName;  // null: no name chooses it
  const WCHAR* dll;
  LANGID ids[20];
};

// Index 8 has neither name nor identifier; it maps to the English DLL.
const PromptLanguage kLanguages[kPromptLanguages] = {
    {u"English", u"ZX5531B7enus.dll", {}},
    {u"Simplified_Chinese", u"ZX5531B7zhcn.dll", {0x0C04, 0x1404, 0x1004, 0x0804}},
    {u"Russian", u"ZX5531B7ru.dll", {}},
    {u"Japanese", u"ZX5531B7ja.dll", {0x0411}},
    {u"Arabic",
     u"ZX5531B7ar.dll",
     {0x1401, 0x3C01, 0x0C01, 0x0801, 0x2C01, 0x3401, 0x3001, 0x1001, 0x1801, 0x2001, 0x4001, 0x0401, 0x2801, 0x1C01,
      0x3801, 0x2401}},
    {u"French", u"ZX5531B7fr.dll", {0x080C, 0x0C0C, 0x040C, 0x140C, 0x180C, 0x100C}},
    {u"Italian", u"ZX5531B7it.dll", {0x0410, 0x0810}},
    {u"Spanish",
     u"ZX5531B7esmx.dll",
     {0x2C0A, 0x400A, 0x340A, 0x240A, 0x140A, 0x1C0A, 0x300A, 0x440A, 0x100A, 0x480A, 0x080A, 0x4C0A, 0x180A, 0x3C0A,
      0x280A, 0x500A, 0x0C0A, 0x380A, 0x200A}},
    {nullptr, u"ZX5531B7enus.dll", {}},
    {u"Norwegian", u"ZX5531B7no.dll", {0x0414, 0x0814}},
    {u"Swedish", u"ZX5531B7sv.dll", {0x081D, 0x041D}},
    {u"Hebrew", u"ZX5531B7he.dll", {0x040D}},
    {u"Traditional_Chinese", u"ZX5531B7zhtw.dll", {0x0404}},
    {u"German", u"ZX5531B7de.dll", {0x0C07, 0x0407, 0x1407, 0x1007, 0x0807}},
    {u"Turkish", u"ZX5531B7tr.dll", {0x041F}},
};
const WCHAR kEnglishDll[] = u"ZX5531B7enus.dll";
constexpr int kRussian = 2;

int IndexOfSystemLanguage(LANGID lang) {
  if ((lang & 0x3FF) == 0x19) return kRussian;
  for (int i = 0; i < kPromptLanguages; ++i)
    for (LANGID id : kLanguages[i].ids)
      if (id && id == lang) return i;
  return 0;
}

int IndexOfName(const WCHAR* name) {
  for (int i = 0; i < kPromptLanguages; ++i)
    if (kLanguages[i].registryName && lstrcmpW(kLanguages[i].registryName, name) == 0) return i;
  return -1;
}

}  // namespace

int GetPromptLanguageIndex(HKEY key) {
  LANGID lang = GetSystemDefaultLangID();
  if (!key) return IndexOfSystemLanguage(lang);
  DWORD values = 0;
  int result = -1;
  if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr, nullptr,
                       nullptr) == ERROR_SUCCESS) {
    for (DWORD i = 0; i < values; ++i) {
      WCHAR name[255] = {};
      DWORD nameChars = ARRAYSIZE(name);
      std::vector<BYTE> data(16383);
      DWORD bytes = (DWORD)data.size(), type = 0;
      if (RegEnumValueW(key, i, name, &nameChars, nullptr, &type, data.data(), &bytes) != ERROR_SUCCESS) continue;
      if (lstrcmpW(name, u"Language") != 0) continue;
      // Only a text counts, and only as far as its size.
      if (type == REG_SZ) {
        std::u16string text(reinterpret_cast<const WCHAR*>(data.data()), bytes / sizeof(WCHAR));
        result = IndexOfName(text.c_str());
      }
      break;
    }
  }
  RegCloseKey(key);
  return result >= 0 ? result : IndexOfSystemLanguage(lang);
}

void ProgramFolderFile(const WCHAR* file, WCHAR (&out)[130]) {
  WCHAR path[520] = {};
  GetModuleFileNameW(nullptr, path, 519);
  WCHAR* cut = nullptr;
  for (WCHAR* p = path; *p; ++p)
    if (*p == u'\\') cut = p;
  if (cut) cut[1] = 0;
  StringCchCatW(path, ARRAYSIZE(path), file);
  lstrcpynW(out, path, ARRAYSIZE(out));
}

void PromptKeyPath(const WCHAR* commandLine, WCHAR (&out)[kPromptKeyChars + 1]) {
  WCHAR key[1024] = {};
  StringCchPrintfW(key, ARRAYSIZE(key), u"SOFTWARE\\%s", commandLine ? commandLine : u"");
  lstrcpynW(out, key, ARRAYSIZE(out));
}

int GetPromptLanguageDll(WCHAR* name, size_t cch, const WCHAR* keyPath) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyPath, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) key = nullptr;
  int index = GetPromptLanguageIndex(key);
  StringCchCopyW(name, cch, index >= 0 && index < kPromptLanguages ? kLanguages[index].dll : kEnglishDll);
  WCHAR path[130];
  ProgramFolderFile(name, path);
  HMODULE test = LoadLibraryW(path);
  if (!test) {
    StringCchCopyW(name, cch, kEnglishDll);
    return 0;
  }
  FreeLibrary(test);
  return index;
}
