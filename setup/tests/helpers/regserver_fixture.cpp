// A self-registering module of the test packages, placed as "Flash.ocx" and
// "pushreg.dll". Its DllRegisterServer writes the module's own path
// machine-wide, so that a machine snapshot shows which file was registered:
// "Flash.ocx" as the control class's in-process server, any other name
// below "Software\VX Test Servers".
#include <windows.h>

#include <string>

namespace {
HINSTANCE g_self = nullptr;
}

VXAPI BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) g_self = self;
  return TRUE;
}

VXAPI HRESULT WINAPI DllRegisterServer(void) {
  WCHAR path[MAX_PATH] = {};
  DWORD n = GetModuleFileNameW(g_self, path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return E_FAIL;
  std::u16string self(path);
  std::u16string name = self.substr(self.find_last_of(u'\\') + 1);
  std::u16string key = _wcsicmp(name.c_str(), u"Flash.ocx") == 0
                           ? u"Software\\Classes\\CLSID\\{D27CDB6E-AE6D-11CF-96B8-444553540000}\\InprocServer32"
                           : u"Software\\VX Test Servers\\" + name;
  HKEY h = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &h, nullptr) != ERROR_SUCCESS)
    return E_FAIL;
  LONG set = RegSetValueExW(h, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(self.c_str()),
                            static_cast<DWORD>((self.size() + 1) * sizeof(WCHAR)));
  RegCloseKey(h);
  return set == ERROR_SUCCESS ? S_OK : E_FAIL;
}
