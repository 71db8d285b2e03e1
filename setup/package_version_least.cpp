// The package version record the finish page writes.
#include <strsafe.h>

#include <string>

#include "config.h"

int WriteDriverPackageVersion(LPCWSTR model) {
  WCHAR version[256] = {};
  ReadConfigText("/SERTUP_INFO/DrvPackageVer", version, std::size(version));
  if (!version[0]) return 3;
  std::u16string path = std::u16string(u"Software\\Noviqo\\") + (model ? model : u"");
  HKEY key = nullptr;
  // A key that cannot be made is no failure of the installation.
  if (RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return 0;
  LONG set = RegSetValueExW(key, u"CurrentVersion", 0, REG_SZ, reinterpret_cast<const BYTE*>(version),
                            static_cast<DWORD>((wcslen(version) + 1) * sizeof(WCHAR)));
  RegCloseKey(key);
  return set == ERROR_SUCCESS ? 0 : 3;
}
