// Activation contexts made from a module's manifest resource: found and
// checked at creation, refused with the resource error when the manifest
// is missing, activated and deactivated in stack order per thread.
#include <commctrl.h>
#include <gtest/gtest.h>
#include <plat/machine.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "res_module.h"

namespace {

// Compiles a module with the given resource lines onto C:\ctx\<name>.dll.
std::u16string MakeModule(const std::string& name, const std::string& resources) {
  std::string dir = plat::MachineRoot() + "/c/ctx";
  std::filesystem::create_directories(dir);
  std::ofstream(dir + "/" + name + ".rc") << resources;
  std::string error;
  EXPECT_TRUE(plat::res::CompileModule(dir + "/" + name + ".rc", dir + "/" + name + ".dll", &error)) << error;
  return u"C:\\ctx\\" + plat::Utf16(name) + u".dll";
}

HANDLE CreateFromResource(const std::u16string& path, WORD id) {
  ACTCTXW ac{};
  ac.cbSize = sizeof ac;
  ac.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
  ac.lpSource = path.c_str();
  ac.lpResourceName = MAKEINTRESOURCEW(id);
  return CreateActCtxW(&ac);
}

TEST(ActCtx, CreatedFromTheManifestResourceAndRefusedWithoutOne) {
  std::u16string good = MakeModule("lang", R"(MANIFEST 2 TEXT "<?xml version=\"1.0\"?><assembly manifestVersion=\"1.0\"/>")"
                                           "\nSTRINGTABLE {\n 1 \"x\"\n}\n");
  std::u16string noManifest = MakeModule("plain", "STRINGTABLE {\n 1 \"x\"\n}\n");
  std::u16string notXml = MakeModule("junk", "MANIFEST 2 TEXT \"not a manifest\"\n");

  HANDLE ctx = CreateFromResource(good, 2);
  ASSERT_NE(ctx, INVALID_HANDLE_VALUE);
  ASSERT_NE(ctx, nullptr);
  ReleaseActCtx(ctx);

  struct Case {
    std::u16string path;
    WORD id;
    DWORD error;
  } cases[] = {
      {good, 1, ERROR_RESOURCE_NAME_NOT_FOUND},        // the module has manifest 2 only
      {noManifest, 2, ERROR_RESOURCE_TYPE_NOT_FOUND},  // no manifest at all
      {notXml, 2, static_cast<DWORD>(ERROR_SXS_CANT_GEN_ACTCTX)},
      {u"C:\\ctx\\missing.dll", 2, ERROR_FILE_NOT_FOUND},
  };
  for (const Case& c : cases) {
    SetLastError(0);
    EXPECT_EQ(CreateFromResource(c.path, c.id), INVALID_HANDLE_VALUE) << plat::Utf8(c.path);
    EXPECT_EQ(GetLastError(), c.error) << plat::Utf8(c.path);
  }
  SetLastError(0);
  EXPECT_EQ(CreateActCtxW(nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(ActCtx, ActivationsNestPerThreadAndUndoInReverseOrder) {
  std::u16string path = MakeModule("nest", "MANIFEST 2 TEXT \"<assembly/>\"\n");
  HANDLE a = CreateFromResource(path, 2);
  HANDLE b = CreateFromResource(path, 2);
  ASSERT_NE(a, INVALID_HANDLE_VALUE);
  ASSERT_NE(b, INVALID_HANDLE_VALUE);
  auto current = [] {
    HANDLE h = INVALID_HANDLE_VALUE;
    EXPECT_TRUE(GetCurrentActCtx(&h));
    if (h) ReleaseActCtx(h);
    return h;
  };
  EXPECT_EQ(current(), nullptr);
  ULONG_PTR ca = 0, cb = 0;
  ASSERT_TRUE(ActivateActCtx(a, &ca));
  ASSERT_TRUE(ActivateActCtx(b, &cb));
  EXPECT_EQ(current(), b);
  // Another thread has its own stack.
  HANDLE seen = INVALID_HANDLE_VALUE;
  std::thread([&] { GetCurrentActCtx(&seen); }).join();
  EXPECT_EQ(seen, nullptr);
  // The outer activation cannot go first unless forced.
  SetLastError(0);
  EXPECT_FALSE(DeactivateActCtx(0, ca));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SXS_EARLY_DEACTIVATION));
  EXPECT_TRUE(DeactivateActCtx(0, cb));
  EXPECT_EQ(current(), a);
  // Released while active, the context lives until it is deactivated.
  ReleaseActCtx(a);
  EXPECT_EQ(current(), a);
  EXPECT_TRUE(DeactivateActCtx(0, ca));
  EXPECT_EQ(current(), nullptr);
  SetLastError(0);
  EXPECT_FALSE(DeactivateActCtx(0, ca));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SXS_INVALID_DEACTIVATION));
  // A forced deactivation of the outer one undoes the inner one too.
  ASSERT_TRUE(ActivateActCtx(b, &ca));
  ASSERT_TRUE(ActivateActCtx(nullptr, &cb));
  EXPECT_TRUE(DeactivateActCtx(DEACTIVATE_ACTCTX_FLAG_FORCE_EARLY_DEACTIVATION, ca));
  EXPECT_EQ(current(), nullptr);
  SetLastError(0);
  EXPECT_FALSE(DeactivateActCtx(0, cb));
  ReleaseActCtx(b);
}

// Module loads and common-control set-ups are journalled, those inside an
// activated context with its source, so that a test can tell one made in a
// module's context from one made outside.
TEST(ActCtx, LoadsAndControlSetUpsAreJournalledWithTheirContext) {
  std::u16string path = MakeModule("seen", "MANIFEST 2 TEXT \"<assembly/>\"\nSTRINGTABLE {\n 1 \"x\"\n}\n");
  std::u16string other = MakeModule("other", "STRINGTABLE {\n 1 \"y\"\n}\n");
  HANDLE ctx = CreateFromResource(path, 2);
  ASSERT_NE(ctx, INVALID_HANDLE_VALUE);
  INITCOMMONCONTROLSEX init{sizeof(init), 0xFF};
  auto loadAndInit = [&] {
    HMODULE m = LoadLibraryExW(other.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    EXPECT_NE(m, nullptr);
    if (m) FreeLibrary(m);
    EXPECT_TRUE(InitCommonControlsEx(&init));
  };
  plat::JournalClear();
  loadAndInit();
  ULONG_PTR cookie = 0;
  ASSERT_TRUE(ActivateActCtx(ctx, &cookie));
  loadAndInit();
  ASSERT_TRUE(DeactivateActCtx(0, cookie));
  loadAndInit();
  std::vector<std::string> seen;
  for (const auto& e : plat::JournalEntries("actctx")) seen.push_back(e.text);
  EXPECT_EQ(seen, (std::vector<std::string>{"LoadLibraryExW C:\\ctx\\other.dll", "InitCommonControlsEx",
                                            "LoadLibraryExW C:\\ctx\\other.dll in C:\\ctx\\seen.dll",
                                            "InitCommonControlsEx in C:\\ctx\\seen.dll",
                                            "LoadLibraryExW C:\\ctx\\other.dll", "InitCommonControlsEx"}));
  ReleaseActCtx(ctx);
}

}  // namespace
