#include <gtest/gtest.h>
#include <plat/machine.h>
#include <plat/process.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "../../src/kernel/module_internal.h"
#include "heap_in_use.h"

namespace {

// Copies the test module into the machine root under a Windows name.
void InstallModule(const std::string& linuxRelative) {
  std::filesystem::path dest = plat::MachineRoot() + "/" + linuxRelative;
  std::filesystem::create_directories(dest.parent_path());
  std::filesystem::copy_file(VX_TEST_HELPER_DIR "/proc_testmod.so", dest,
                             std::filesystem::copy_options::overwrite_existing);
}

TEST(LoadLibrary, ModuleInTheProgramsFolderBindsByNameAndKnowsItsPath) {
  InstallModule("c/Drivers/ZXTest.DLL");
  plat::SetProgramImagePath(u"C:\\Drivers\\host.exe");
  // A bare name without extension; the module keeps the name it was asked by.
  HMODULE m = LoadLibraryW(u"ZXTest");
  ASSERT_NE(m, nullptr) << GetLastError();
  auto add = reinterpret_cast<int (*)(int, int)>(GetProcAddress(m, "TestModuleAdd"));
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(add(2, 3), 5);
  // DllMain ran once, with the module's own handle.
  auto attached = reinterpret_cast<int (*)()>(GetProcAddress(m, "TestModuleAttachCount"));
  auto instance = reinterpret_cast<HINSTANCE (*)()>(GetProcAddress(m, "TestModuleInstance"));
  ASSERT_TRUE(attached && instance);
  EXPECT_EQ(attached(), 1);
  EXPECT_EQ(instance(), m);

  // Exports of the module only: not what it links against, and no ordinals.
  SetLastError(0);
  EXPECT_EQ(GetProcAddress(m, "GetLastError"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  EXPECT_EQ(GetProcAddress(m, reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(1))), nullptr);

  // The two-call rule of GetModuleFileNameW.
  const std::u16string path = u"C:\\Drivers\\ZXTest.dll";
  WCHAR buf[MAX_PATH];
  EXPECT_EQ(GetModuleFileNameW(m, buf, MAX_PATH), path.size());
  EXPECT_EQ(std::u16string(buf), path);
  WCHAR small[8];
  SetLastError(0);
  EXPECT_EQ(GetModuleFileNameW(m, small, 8), 8u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(std::u16string(small), path.substr(0, 7));
  EXPECT_EQ(GetModuleHandleW(u"zxtest.dll"), m);

  // Reference counted: a second load is the same module, and it stays until
  // the last FreeLibrary.
  EXPECT_EQ(LoadLibraryW(u"C:\\drivers\\zxtest.dll"), m);
  EXPECT_TRUE(FreeLibrary(m));
  EXPECT_EQ(GetModuleHandleW(u"ZXTEST.DLL"), m);
  EXPECT_TRUE(FreeLibrary(m));
  SetLastError(0);
  EXPECT_EQ(GetModuleHandleW(u"ZXTEST.DLL"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  EXPECT_FALSE(FreeLibrary(m));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

TEST(LoadLibrary, MissingModuleAndProgramModule) {
  SetLastError(0);
  EXPECT_EQ(LoadLibraryW(u"C:\\Nowhere\\lang.dll"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  plat::SetProgramImagePath(u"C:\\Program Files\\VX\\setup.exe");
  WCHAR buf[MAX_PATH];
  EXPECT_GT(GetModuleFileNameW(nullptr, buf, MAX_PATH), 0u);
  EXPECT_EQ(std::u16string(buf), u"C:\\Program Files\\VX\\setup.exe");
  EXPECT_EQ(GetModuleHandleW(nullptr), GetModuleHandleW(u"SETUP.EXE"));
  SetLastError(0);
  EXPECT_EQ(GetModuleFileNameW(reinterpret_cast<HMODULE>(0x1230), buf, MAX_PATH), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

TEST(LoadLibrary, SystemModulesAnswerOnlyTheirOwnExports) {
  struct Case {
    const char16_t* module;
    const char* name;
    void* expected;  // null: the module does not export the name
  };
  const Case cases[] = {
      {u"kernel32.dll", "GetNativeSystemInfo", reinterpret_cast<void*>(&GetNativeSystemInfo)},
      {u"KERNEL32", "GetNativeSystemInfo", reinterpret_cast<void*>(&GetNativeSystemInfo)},
      {u"C:\\Windows\\System32\\advapi32.dll", "RegOpenKeyExW", reinterpret_cast<void*>(&RegOpenKeyExW)},
      {u"user32.dll", "MessageBoxW", reinterpret_cast<void*>(&MessageBoxW)},
      {u"wlanapi.dll", "GetNativeSystemInfo", nullptr},
      {u"newdev.dll", "GetNativeSystemInfo", nullptr},
      {u"advapi32.dll", "GetNativeSystemInfo", nullptr},
      {u"kernel32.dll", "MessageBoxW", nullptr},
      {u"kernel32.dll", "RegOpenKeyExW", nullptr},
      {u"user32.dll", "WlanOpenHandle", nullptr},
      {u"gdi32.dll", "EngBitBlt", nullptr},  // the graphics engine is no user-mode module's
  };
  for (const Case& c : cases) {
    HMODULE m = LoadLibraryW(c.module);
    ASSERT_NE(m, nullptr) << plat::Utf8(c.module);
    SetLastError(0);
    EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(m, c.name)), c.expected) << plat::Utf8(c.module) << "!" << c.name;
    if (!c.expected) {
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
    }
    EXPECT_TRUE(FreeLibrary(m));
  }
  HMODULE k = GetModuleHandleW(u"kernel32.dll");
  ASSERT_NE(k, nullptr);
  WCHAR buf[MAX_PATH];
  ASSERT_GT(GetModuleFileNameW(k, buf, MAX_PATH), 0u);
  EXPECT_EQ(std::u16string(buf), u"C:\\Windows\\System32\\kernel32.dll");
  SetLastError(0);
  EXPECT_EQ(GetProcAddress(k, "NoSuchExportAnywhere"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
}

TEST(LoadLibrary, DataFilesKeepTheirBytesForTheResourceLoader) {
  std::string file = plat::MachineRoot() + "/c/Lang/ZX5531B7enus.dll";
  std::filesystem::create_directories(std::filesystem::path(file).parent_path());
  std::ofstream(file, std::ios::binary) << "RESOURCES";
  int loads = 0;
  plat::SetResourceModuleLoader(
      [&loads](HMODULE, const std::string&, const void* data, size_t size) -> std::shared_ptr<void> {
        ++loads;
        return std::make_shared<std::string>(static_cast<const char*>(data), size);
      });
  // Loaded as a data file, and by plain LoadLibraryW as well since it is no
  // code module: both are one module.
  HMODULE first = LoadLibraryExW(u"C:\\Lang\\ZX5531B7enus.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
  HMODULE second = LoadLibraryW(u"c:\\lang\\zx5531b7enus.dll");
  EXPECT_EQ(first, second);
  for (HMODULE m : {first, second}) {
    ASSERT_NE(m, nullptr);
    const void* data;
    size_t size;
    ASSERT_TRUE(plat::ModuleImage(m, &data, &size));
    EXPECT_EQ(std::string(static_cast<const char*>(data), size), "RESOURCES");
    EXPECT_EQ(GetProcAddress(m, "Anything"), nullptr);
    auto res = std::static_pointer_cast<std::string>(plat::ModuleResources(m));
    ASSERT_TRUE(res);
    EXPECT_EQ(*res, "RESOURCES");
    EXPECT_EQ(plat::ModuleResources(m), res);  // read once per module
    WCHAR buf[MAX_PATH];
    EXPECT_GT(GetModuleFileNameW(m, buf, MAX_PATH), 0u);
    EXPECT_EQ(std::u16string(buf), u"C:\\Lang\\ZX5531B7enus.dll");
    EXPECT_TRUE(FreeLibrary(m));
  }
  EXPECT_EQ(loads, 1);
  plat::SetResourceModuleLoader(nullptr);
}

}  // namespace

TEST(MissingSystemModules, AListedModuleOrExportIsNotThere) {
  plat::SetMissingModules("KERNEL32.dll!GetNativeSystemInfo; wlanapi.dll");
  HMODULE kernel = LoadLibraryW(u"kernel32.dll");
  ASSERT_NE(kernel, nullptr);
  SetLastError(0);
  EXPECT_EQ(GetProcAddress(kernel, "GetNativeSystemInfo"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  EXPECT_NE(GetProcAddress(kernel, "GetTickCount"), nullptr);
  SetLastError(0);
  EXPECT_EQ(LoadLibraryW(u"wlanapi"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  EXPECT_TRUE(plat::SystemModuleHidden(u"C:\\Windows\\System32\\WLANAPI.DLL", "WlanOpenHandle"));
  plat::SetMissingModules("");
  EXPECT_NE(GetProcAddress(kernel, "GetNativeSystemInfo"), nullptr);
  HMODULE wlan = LoadLibraryW(u"wlanapi.dll");
  EXPECT_NE(wlan, nullptr);
  FreeLibrary(wlan);
}

TEST(LoadLibrary, ALoadedModuleCannotBeDeletedUntilFreedAndAFreedHandleIsJournalled) {
  InstallModule("c/Drivers/ZXLoaded.dll");
  const char16_t* path = u"C:\\Drivers\\ZXLoaded.dll";
  HMODULE m = LoadLibraryW(path);
  ASSERT_NE(m, nullptr) << GetLastError();
  HMODULE again = LoadLibraryW(path);  // a second reference to the same module
  EXPECT_EQ(again, m);
  SetLastError(0);
  EXPECT_FALSE(DeleteFileW(path));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_TRUE(FreeLibrary(again));
  EXPECT_FALSE(DeleteFileW(path));  // still loaded once
  EXPECT_TRUE(FreeLibrary(m));

  plat::JournalClear();
  SetLastError(0);
  EXPECT_EQ(GetProcAddress(m, "TestModuleAdd"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  std::vector<plat::JournalEntry> journal = plat::JournalEntries("module");
  ASSERT_EQ(journal.size(), 1u);
  EXPECT_EQ(journal[0].text, "GetProcAddress through a freed module: TestModuleAdd");
  EXPECT_TRUE(DeleteFileW(path)) << GetLastError();
}

TEST(LoadLibrary, AFreedModuleLeavesNothingInTheModuleTable) {
  std::string file = plat::MachineRoot() + "/c/Lang/ZXFreed.dll";
  std::filesystem::create_directories(std::filesystem::path(file).parent_path());
  std::ofstream(file, std::ios::binary) << "RESOURCES";
  auto loadAndFree = [] {
    HMODULE m = LoadLibraryExW(u"C:\\Lang\\ZXFreed.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(m, nullptr) << GetLastError();
    EXPECT_TRUE(FreeLibrary(m));
  };
  loadAndFree();
  const size_t before = HeapInUse();
  // Each load is a new allocation; a table that kept an entry for each freed
  // module would grow by a thousand entries here.
  for (int i = 0; i < 1000; ++i) loadAndFree();
  EXPECT_LT(HeapInUse(), before + 16 * 1024);

  // The module freed last is still known as freed.
  HMODULE m = LoadLibraryExW(u"C:\\Lang\\ZXFreed.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(m, nullptr);
  EXPECT_TRUE(FreeLibrary(m));
  plat::JournalClear();
  EXPECT_FALSE(FreeLibrary(m));
  std::vector<plat::JournalEntry> journal = plat::JournalEntries("module");
  ASSERT_EQ(journal.size(), 1u);
  EXPECT_EQ(journal[0].text, "FreeLibrary through a freed module");
}

// A process keeps a module of a machine that is removed and made afresh at
// the same root (a program keeps its language DLL for its life): the new
// machine's file under the same name is another module, loaded from that
// file and held as loaded, and found by its name; the kept module is not
// found on the new machine.
TEST(LoadLibrary, AModuleKeptFromARemovedMachineIsNotTheNewMachinesFileOfTheSameName) {
  const std::string home = plat::MachineRoot();
  const std::string root = home + "/remade";
  const struct {
    const char* what;
    bool code;
  } cases[] = {{"data file", false}, {"code module", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const char16_t* path = u"C:\\Lang\\ZXKept.dll";
    HMODULE kept = nullptr;
    for (const char* contents : {"FIRST", "SECOND"}) {
      std::error_code ec;
      std::filesystem::remove_all(root, ec);
      std::filesystem::create_directories(root + "/c/Lang", ec);
      plat::SetMachineRoot(root);
      if (c.code) {
        // The kept module is not of this machine, whether the machine has
        // no file at its path or another file that nobody loaded yet.
        if (kept) {
          EXPECT_EQ(GetModuleHandleW(u"ZXKept.dll"), nullptr);
        }
        InstallModule("c/Lang/ZXKept.dll");
        if (kept) {
          EXPECT_EQ(GetModuleHandleW(path), nullptr);
        }
      } else {
        std::ofstream(root + "/c/Lang/ZXKept.dll", std::ios::binary) << contents;
      }
      HMODULE m = LoadLibraryExW(path, nullptr, c.code ? 0 : LOAD_LIBRARY_AS_DATAFILE);
      ASSERT_NE(m, nullptr) << GetLastError();
      if (!kept) {
        kept = m;
        continue;
      }
      EXPECT_NE(m, kept);
      if (c.code) {
        EXPECT_EQ(GetModuleHandleW(path), m);
      } else {
        const void* data = nullptr;
        size_t size = 0;
        ASSERT_TRUE(plat::ModuleImage(m, &data, &size));
        EXPECT_EQ(std::string(static_cast<const char*>(data), size), contents);
      }
      SetLastError(0);
      EXPECT_FALSE(DeleteFileW(path)) << "the new file is loaded";
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
      EXPECT_TRUE(FreeLibrary(m));
    }
    EXPECT_TRUE(FreeLibrary(kept));
  }
  plat::SetMachineRoot(home);
}

// Windows lets a loaded module's file be renamed, and keeps the module under
// the name and path it was loaded by. A file put at the path afterwards is
// another file: loading it makes another module, which the path then names.
TEST(LoadLibrary, ALoadedModuleIsFoundByTheNameAndPathItWasLoadedByAfterItsFileIsRenamed) {
  const struct {
    const char* what;
    bool newFile;
    bool loadNewFile;
  } cases[] = {
      {"renamed away", false, false},
      {"renamed away, another file put at its path", true, false},
      {"renamed away, another file put at its path and loaded", true, true},
  };
  const char16_t* path = u"C:\\Renamed\\ZXMoved.dll";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    InstallModule("c/Renamed/ZXMoved.dll");
    HMODULE m = LoadLibraryW(path);
    ASSERT_NE(m, nullptr) << GetLastError();
    ASSERT_TRUE(MoveFileW(path, u"C:\\Renamed\\ZXMoved.old")) << GetLastError();
    if (c.newFile) InstallModule("c/Renamed/ZXMoved.dll");
    HMODULE found = m;
    if (c.loadNewFile) {
      found = LoadLibraryW(path);
      ASSERT_NE(found, nullptr) << GetLastError();
      EXPECT_NE(found, m);
    }
    EXPECT_EQ(GetModuleHandleW(u"ZXMoved.dll"), found);
    EXPECT_EQ(GetModuleHandleW(path), found);
    if (found != m) {
      EXPECT_TRUE(FreeLibrary(found));
    }
    EXPECT_TRUE(FreeLibrary(m));
    EXPECT_TRUE(DeleteFileW(u"C:\\Renamed\\ZXMoved.old")) << GetLastError();
    DeleteFileW(path);
  }
}
