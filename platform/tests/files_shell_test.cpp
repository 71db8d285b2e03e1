// Special folders, the Windows environment and file version information.
#include <gtest/gtest.h>
#include <plat/files.h>
#include <plat/machine.h>
#include <windows.h>

#include <cstring>

namespace {

// Each test sets up state on the test machine through the Windows calls themselves, then reads it
// back through the matching queries, in both the success and the failure forms. The folder test
// compares ids with expected paths, then removes one folder and has it created again. The
// environment test sets a variable, expands strings with it and removes it, and the version test
// attaches a record to a file and follows it through a copy. Files and variables outlive a single
// call, so the steps within a test must keep their order.
TEST(SpecialFolders, ExistAndAreCreatedOnDemand) {
  // The profile name comes from the machine's setting, so the expected paths follow it. With the
  // fallback, the desktop is C:\Users\User\Desktop.
  const std::u16string profile = u"C:\\Users\\" + plat::Utf16(plat::MachineSetting("UserName", "User"));
  struct Case {
    int csidl;
    std::u16string path;
  } cases[] = {
      {CSIDL_APPDATA, profile + u"\\AppData\\Roaming"},
      {CSIDL_LOCAL_APPDATA, profile + u"\\AppData\\Local"},
      {CSIDL_TEMPLATES, profile + u"\\AppData\\Roaming\\Microsoft\\Windows\\Templates"},
      {CSIDL_DESKTOP, profile + u"\\Desktop"},
      {CSIDL_DESKTOPDIRECTORY, profile + u"\\Desktop"},
      {CSIDL_PERSONAL, profile + u"\\Documents"},
      {CSIDL_STARTUP, profile + u"\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Startup"},
      {CSIDL_PROGRAMS, profile + u"\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs"},
      {CSIDL_COMMON_APPDATA, u"C:\\ProgramData"},
      {CSIDL_COMMON_PROGRAMS, u"C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs"},
      {CSIDL_COMMON_STARTUP, u"C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Startup"},
      {CSIDL_COMMON_DOCUMENTS, u"C:\\Users\\Public\\Documents"},
      {CSIDL_COMMON_DESKTOPDIRECTORY, u"C:\\Users\\Public\\Desktop"},
      {CSIDL_PROGRAM_FILESX86, u"C:\\Program Files (x86)"},
      {CSIDL_SYSTEM, u"C:\\Windows\\System32"},
      {CSIDL_WINDOWS, u"C:\\Windows"},
  };
  for (const auto& c : cases) {
    WCHAR buf[MAX_PATH];
    ASSERT_EQ(SHGetFolderPathW(nullptr, c.csidl, nullptr, SHGFP_TYPE_CURRENT, buf), S_OK) << c.csidl;
    EXPECT_EQ(plat::Utf8(buf), plat::Utf8(c.path));
    // CSIDL_FLAG_CREATE was not passed, so the folder must already be there and not merely have a
    // name.
    EXPECT_TRUE(PathIsDirectoryW(buf)) << plat::Utf8(buf);
  }
  WCHAR buf[MAX_PATH];
  // An id that stands for no folder is an invalid argument, a different result from a known folder
  // that is missing.
  EXPECT_EQ(SHGetFolderPathW(nullptr, 0x7F, nullptr, 0, buf), E_INVALIDARG);

  // A missing folder: E_FAIL (S_FALSE for ANSI) unless asked to create it.
  ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_TEMPLATES, nullptr, 0, buf), S_OK);
  // RemoveDirectoryW takes empty directories only, so nothing may have been put into Templates
  // before this. The three checks that follow rely on the folder being gone.
  ASSERT_TRUE(RemoveDirectoryW(buf));
  EXPECT_EQ(SHGetFolderPathW(nullptr, CSIDL_TEMPLATES, nullptr, 0, buf), E_FAIL);
  char abuf[MAX_PATH];
  // S_FALSE is a success code, so SUCCEEDED() alone would not notice the missing folder here.
  EXPECT_EQ(SHGetFolderPathA(nullptr, CSIDL_TEMPLATES, nullptr, 0, abuf), S_FALSE);
  EXPECT_FALSE(SHGetSpecialFolderPathW(nullptr, buf, CSIDL_TEMPLATES, FALSE));
  // The flag is combined with the folder id. This call also fills buf again for the directory
  // check below.
  EXPECT_EQ(SHGetFolderPathW(nullptr, CSIDL_TEMPLATES | CSIDL_FLAG_CREATE, nullptr, 0, buf), S_OK);
  EXPECT_TRUE(PathIsDirectoryW(buf));
  EXPECT_TRUE(SHGetSpecialFolderPathA(nullptr, abuf, CSIDL_PROGRAM_FILES, FALSE));
  EXPECT_STREQ(abuf, "C:\\Program Files");
}

TEST(Environment, SeededFromTheMachineAndExpanded) {
  WCHAR buf[MAX_PATH];
  // Names match without regard to case. On success the result leaves out the terminator:
  // C:\Windows has 10 characters.
  EXPECT_EQ(GetEnvironmentVariableW(u"systemroot", buf, MAX_PATH), 10u);
  EXPECT_EQ(std::u16string(buf), u"C:\\Windows");
  EXPECT_EQ(GetEnvironmentVariableW(u"SystemRoot", buf, 5), 11u);  // size needed with the terminator
  EXPECT_EQ(GetEnvironmentVariableW(u"NoSuchVariable", buf, MAX_PATH), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ENVVAR_NOT_FOUND));
  // The Linux environment does not leak in, apart from VX_ variables.
  EXPECT_EQ(GetEnvironmentVariableW(u"HOME", buf, MAX_PATH), 0u);
  EXPECT_GT(GetEnvironmentVariableW(u"VX_MACHINE_ROOT", buf, MAX_PATH), 0u);

  // The expansion cases below use this variable under another spelling, so it must stay set until
  // they are done.
  ASSERT_TRUE(SetEnvironmentVariableW(u"MyVar", u"x1"));
  EXPECT_EQ(GetEnvironmentVariableW(u"MYVAR", buf, MAX_PATH), 2u);
  struct Case {
    const char16_t *in, *out;
  } cases[] = {
      {u"%SystemRoot%\\System32", u"C:\\Windows\\System32"},
      {u"%PUBLIC%\\Documents", u"C:\\Users\\Public\\Documents"},
      {u"%ProgramFiles(x86)%|%myvar%", u"C:\\Program Files (x86)|x1"},
      {u"%nothing%%myvar%", u"%nothing%x1"},
      {u"100%", u"100%"},
      {u"%%", u"%%"},
  };
  for (const auto& c : cases) {
    // With no buffer the call only measures. Unlike GetEnvironmentVariableW, it counts the
    // terminator in both calls, so the two results must agree. An unknown name stays with its
    // percent signs: %nothing%%myvar% becomes %nothing%x1, 11 characters, and needs 12.
    DWORD need = ExpandEnvironmentStringsW(c.in, nullptr, 0);
    EXPECT_EQ(need, std::u16string(c.out).size() + 1) << plat::Utf8(c.in);
    EXPECT_EQ(ExpandEnvironmentStringsW(c.in, buf, MAX_PATH), need);
    EXPECT_EQ(plat::Utf8(buf), plat::Utf8(c.out));
  }
  // A null value removes the variable, whichever case it was set with.
  ASSERT_TRUE(SetEnvironmentVariableW(u"myvar", nullptr));
  EXPECT_EQ(GetEnvironmentVariableW(u"MyVar", buf, MAX_PATH), 0u);
  // The equals sign separates name from value in an environment block, so it cannot be part of
  // this name.
  EXPECT_FALSE(SetEnvironmentVariableW(u"a=b", u"c"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(FileVersion, QueryProtocol) {
  const char16_t* file = u"C:\\Windows\\System32\\vxtest.dll";
  // This leaves an empty file without version data, so the query below reports a missing resource
  // and not a missing file.
  HANDLE h = CreateFileW(file, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  // A nonzero start shows that the query sets the handle to 0 even when it fails.
  DWORD handle = 7;
  EXPECT_EQ(GetFileVersionInfoSizeW(file, &handle), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_TYPE_NOT_FOUND));
  EXPECT_EQ(handle, 0u);
  EXPECT_EQ(GetFileVersionInfoSizeW(u"C:\\Windows\\none.dll", &handle), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

  plat::FileVersionRecord r;
  r.major = 3;
  r.minor = 1;
  r.build = 20;
  r.revision = 7;
  r.strings = {{u"CompanyName", u"Maker"}};
  // The path is spelled in another case than the one the file was created with, and must still
  // reach the same file.
  ASSERT_TRUE(plat::SetFileVersion(u"c:\\windows\\system32\\VXTEST.DLL", r));
  // The record travels with copies.
  ASSERT_TRUE(CopyFileW(file, u"C:\\Windows\\Temp\\copy.dll", FALSE));
  DWORD size = GetFileVersionInfoSizeW(u"C:\\Windows\\Temp\\copy.dll", &handle);
  ASSERT_GT(size, 0u);
  // The pointers VerQueryValueW returns point into this block, so it must outlive their use.
  std::vector<BYTE> block(size);
  ASSERT_TRUE(GetFileVersionInfoW(u"C:\\Windows\\Temp\\copy.dll", 0, size, block.data()));

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT len = 0;
  ASSERT_TRUE(VerQueryValueW(block.data(), u"\\", reinterpret_cast<void**>(&fixed), &len));
  EXPECT_EQ(len, sizeof(VS_FIXEDFILEINFO));
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00030001u);
  // Each DWORD packs two parts, the first in the high word: build 20 is 0x14 and revision 7 is
  // 0x0007, giving 0x00140007.
  EXPECT_EQ(fixed->dwFileVersionLS, 0x00140007u);
  EXPECT_EQ(fixed->dwProductVersionMS, 0x00030001u);

  WORD* trans = nullptr;
  ASSERT_TRUE(VerQueryValueW(block.data(), u"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&trans), &len));
  EXPECT_EQ(len, 4u);
  EXPECT_EQ(trans[0], 0x0409);
  // Code page 1200 is 0x04B0. Joined to language 0x0409 it forms the table name 040904b0 in the
  // string queries below.
  EXPECT_EQ(trans[1], 1200);

  struct Case {
    const char16_t* query;
    const char16_t* value;  // null: not found
  } cases[] = {
      {u"\\StringFileInfo\\040904b0\\FileVersion", u"3.1.20.7"},
      {u"\\StringFileInfo\\040904B0\\companyname", u"Maker"},
      {u"\\StringFileInfo\\040904b0\\ProductVersion", u"3.1.20.7"},
      {u"\\StringFileInfo\\040904b0\\Missing", nullptr},
      {u"\\StringFileInfo\\041104b0\\FileVersion", nullptr},
      {u"\\StringFileInfo\\zz\\FileVersion", nullptr},
      {u"\\Nothing", nullptr},
  };
  for (const auto& c : cases) {
    WCHAR* value = nullptr;
    bool ok = VerQueryValueW(block.data(), c.query, reinterpret_cast<void**>(&value), &len);
    EXPECT_EQ(ok, c.value != nullptr) << plat::Utf8(c.query);
    // EXPECT_EQ does not stop the test, so both sides are checked before a string is built from
    // either pointer.
    if (ok && c.value) {
      EXPECT_EQ(std::u16string(value), c.value);
      EXPECT_EQ(len, std::u16string(c.value).size() + 1);
    }
  }
  // A cut block answers only what lies inside it.
  std::vector<BYTE> cut(70);
  // A size smaller than the whole block is no error. The fixed part must still answer from it,
  // while the string query must fail.
  ASSERT_TRUE(GetFileVersionInfoW(file, 0, 70, cut.data()));
  ASSERT_TRUE(VerQueryValueW(cut.data(), u"\\", reinterpret_cast<void**>(&fixed), &len));
  WCHAR* value = nullptr;
  EXPECT_FALSE(VerQueryValueW(cut.data(), u"\\StringFileInfo\\040904b0\\FileVersion", reinterpret_cast<void**>(&value), &len));
  EXPECT_FALSE(VerQueryValueW(nullptr, u"\\", reinterpret_cast<void**>(&value), &len));

  // Writing the file anew drops the record that described its old contents.
  h = CreateFileW(file, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  EXPECT_EQ(GetFileVersionInfoSizeW(file, &handle), 0u);
  // The copy has a record of its own, which rewriting the source leaves in place.
  EXPECT_GT(GetFileVersionInfoSizeW(u"C:\\Windows\\Temp\\copy.dll", &handle), 0u);
}

}  // namespace
