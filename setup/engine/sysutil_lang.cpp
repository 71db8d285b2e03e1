// The user's UI language by the installer's language names, the language an
// earlier installation recorded, and the wireless adapter test.
#include <iphlpapi.h>
#include <strsafe.h>

#include <vector>

#include "config.h"
#include "sysutil.h"

namespace {

// Pairs one installer language name with the LANGIDs that select it. Whole identifiers are
// compared, not just the primary language, so each sublanguage needs its own entry: 0x0C04 gives
// Traditional_Chinese, and an identifier found in no row ends up as English.
struct LanguageRow {
  const WCHAR* name;
  // The list refers to its numbers without owning them. They live as long as the table because
  // each row is brace-initialised in place with static storage.
  std::initializer_list<LANGID> ids;
};

const LanguageRow kLanguages[] = {
    {u"Arabic", {0x0401, 0x0801, 0x0C01, 0x1001, 0x1401, 0x1801, 0x1C01, 0x2001, 0x2401, 0x2801, 0x2C01, 0x3001,
                 0x3401, 0x3801, 0x3C01, 0x4001}},
    {u"Simplified_Chinese", {0x0804}},
    {u"Traditional_Chinese", {0x0404, 0x0C04, 0x1004, 0x1404}},
    {u"English", {0x0409, 0x0809, 0x0C09, 0x1009, 0x1409, 0x1809, 0x1C09, 0x2009, 0x2409, 0x2809, 0x2C09, 0x3009,
                  0x3409, 0x4009, 0x4409, 0x4809}},
    {u"French", {0x040C, 0x080C, 0x0C0C, 0x100C, 0x140C, 0x180C}},
    {u"German", {0x0407, 0x0807, 0x0C07, 0x1007, 0x1407}},
    {u"Italian", {0x0410, 0x0810}},
    {u"Japanese", {0x0411}},
    {u"Russian", {0x0419}},
    // Spanish with the traditional sort (0x040A) is not among them.
    {u"Spanish", {0x080A, 0x0C0A, 0x100A, 0x140A, 0x180A, 0x1C0A, 0x200A, 0x240A, 0x280A, 0x2C0A, 0x300A, 0x340A,
                  0x380A, 0x3C0A, 0x400A, 0x440A, 0x480A, 0x4C0A, 0x500A}},
    {u"Norwegian", {0x0414, 0x0814}},
    {u"Swedish", {0x041D, 0x081D}},
    {u"Hebrew", {0x040D}},
    {u"Turkish", {0x041F}},
    {u"Polish", {0x0415}},
    {u"Portuguese", {0x0416, 0x0816}},
};

}  // namespace

LPCWSTR UiLanguageNameOf(LANGID language) {
  for (const LanguageRow& row : kLanguages)
    for (LANGID id : row.ids)
      if (id == language) return row.name;
  return u"English";
}

void UiLanguageName(WCHAR* name) { StringCchCopyW(name, 128, UiLanguageNameOf(GetUserDefaultUILanguage())); }

// Tries the configured models in order and stops at the first whose product key opens; later
// models are not consulted. When none opens, the result is 3 and `name` is left as the caller had
// it.
int ReadInstalledLanguage(WCHAR* name) {
  ConfigList models;
  ReadConfigList("/SERTUP_INFO/PriName/PriModel", "ID", models);
  for (const ConfigListEntry& model : models) {
    // Product keys are named after the model text, as the install engine
    // writes them and the uninstaller removes them.
    if (!model.text[0]) continue;
    WCHAR keyName[1100];
    if (FAILED(StringCchPrintfW(keyName, std::size(keyName), u"Software\\%s", model.text))) continue;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyName, 0, KEY_READ | KEY_WRITE, &key) != ERROR_SUCCESS) continue;
    WCHAR value[128] = {};
    DWORD type = 0, bytes = sizeof value - sizeof(WCHAR);  // room for a terminator the value may lack
    if (RegQueryValueExW(key, u"Language", nullptr, &type, reinterpret_cast<BYTE*>(value), &bytes) == ERROR_SUCCESS &&
        (type == REG_SZ || type == REG_EXPAND_SZ))
      StringCchCopyW(name, 128, value);
    RegCloseKey(key);
    return 0;
  }
  return 3;
}

bool HasWirelessAdapter() {
  ULONG size = 0;
  // The call without a buffer only asks for the size, so ERROR_BUFFER_OVERFLOW is the expected
  // answer here; any other result means there is no list to read.
  if (GetAdaptersInfo(nullptr, &size) != ERROR_BUFFER_OVERFLOW || size == 0) return false;
  // The division rounds down, so the extra record covers the remainder: a need of two and a half
  // records allocates three.
  std::vector<IP_ADAPTER_INFO> adapters(size / sizeof(IP_ADAPTER_INFO) + 1);
  size = static_cast<ULONG>(adapters.size() * sizeof(IP_ADAPTER_INFO));
  if (GetAdaptersInfo(adapters.data(), &size) != ERROR_SUCCESS) return false;
  // The records form a linked list inside the buffer, so the walk follows Next rather than an
  // index.
  for (const IP_ADAPTER_INFO* a = adapters.data(); a; a = a->Next) {
    char line[200];
    snprintf(line, sizeof line, "adapter: %s, type %u", a->Description, a->Type);
    OutputDebugStringA(line);
    // Having such an adapter is enough; whether it is connected is not looked at.
    if (a->Type == IF_TYPE_IEEE80211) return true;
  }
  return false;
}
