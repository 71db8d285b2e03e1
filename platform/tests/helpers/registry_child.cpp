// A second process of the machine for the registry tests. Works below
// HKEY_LOCAL_MACHINE:
//   registry_child set <key> <name> <text>      writes a REG_SZ with its terminator
//   registry_child fill <key> <prefix> <count>  writes REG_DWORD values prefix0..prefixN-1
//   registry_child hold <key> <name> <text>     as set, then prints "set" and keeps the
//                                               registry open until its input ends
// Exits 0 when every write succeeded.
#include <plat/machine.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

static int Fail(const char* what, LSTATUS rc) {
  fprintf(stderr, "registry_child: %s failed (%d)\n", what, static_cast<int>(rc));
  return 1;
}

int main(int argc, char** argv) {
  if (argc != 5) {
    fprintf(stderr, "usage: registry_child set|fill <key> <name|prefix> <text|count>\n");
    return 2;
  }
  std::string command = argv[1];
  std::u16string key = plat::Utf16(argv[2]);
  HKEY h;
  LSTATUS rc = RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr);
  if (rc != ERROR_SUCCESS) return Fail("create", rc);
  int result = 0;
  if (command == "set" || command == "hold") {
    std::u16string name = plat::Utf16(argv[3]), text = plat::Utf16(argv[4]);
    rc = RegSetValueExW(h, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                        static_cast<DWORD>((text.size() + 1) * sizeof(WCHAR)));
    if (rc != ERROR_SUCCESS) result = Fail("set", rc);
    if (result == 0 && command == "hold") {
      printf("set\n");
      fflush(stdout);
      while (getchar() != EOF) {
      }
    }
  } else if (command == "fill") {
    int count = atoi(argv[4]);
    for (int i = 0; i < count && result == 0; ++i) {
      std::u16string name = plat::Utf16(argv[3] + std::to_string(i));
      DWORD v = static_cast<DWORD>(i);
      rc = RegSetValueExW(h, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v);
      if (rc != ERROR_SUCCESS) result = Fail("set", rc);
    }
  } else {
    result = 2;
  }
  RegCloseKey(h);
  return result;
}
