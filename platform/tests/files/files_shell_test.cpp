// Special folders, the Windows environment and file version information.
#include <gtest/gtest.h>
#include <plat/files.h>
#include <plat/machine.h>
#include <windows.h>

#include <winspool.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

namespace {

// Walks the folder ids and expects each path both to be named and to exist on disk. It then
// removes one folder and follows it through the calls that must report it missing, up to the one
// that makes it again.
TEST(SpecialFolders, ExistAndAreCreatedOnDemand) {
  // The user name is a setting of the machine, so the expected paths are built from it and hold
  // for whatever name is set, with "User" as the fallback.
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
      {CSIDL_PROGRAM_FILESX86, plat::NativeIs64() ? u"C:\\Program Files (x86)" : u"C:\\Program Files"},
      {CSIDL_SYSTEM, u"C:\\Windows\\System32"},
      {CSIDL_WINDOWS, u"C:\\Windows"},
  };
  for (const auto& c : cases) {
    WCHAR buf[MAX_PATH];
    // Stops the test on failure, because buf is not initialised and the next lines read it.
    ASSERT_EQ(SHGetFolderPathW(nullptr, c.csidl, nullptr, SHGFP_TYPE_CURRENT, buf), S_OK) << c.csidl;
    EXPECT_EQ(plat::Utf8(buf), plat::Utf8(c.path));
    EXPECT_TRUE(PathIsDirectoryW(buf)) << plat::Utf8(buf);
  }
  WCHAR buf[MAX_PATH];
  // An id that stands for no folder is a bad argument, which is a different answer from the E_FAIL
  // for a known folder that is missing.
  EXPECT_EQ(SHGetFolderPathW(nullptr, 0x7F, nullptr, 0, buf), E_INVALIDARG);

  // A missing folder: E_FAIL (S_FALSE for ANSI) unless asked to create it.
  ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_TEMPLATES, nullptr, 0, buf), S_OK);
  // buf still holds the Templates path from the call above. RemoveDirectoryW removes empty folders
  // only, so nothing may have been put there before.
  ASSERT_TRUE(RemoveDirectoryW(buf));
  // Order matters from here on: the three queries without the create flag must leave the folder
  // missing, or the next one would find it again. The call with CSIDL_FLAG_CREATE therefore comes
  // last.
  EXPECT_EQ(SHGetFolderPathW(nullptr, CSIDL_TEMPLATES, nullptr, 0, buf), E_FAIL);
  char abuf[MAX_PATH];
  EXPECT_EQ(SHGetFolderPathA(nullptr, CSIDL_TEMPLATES, nullptr, 0, abuf), S_FALSE);
  EXPECT_FALSE(SHGetSpecialFolderPathW(nullptr, buf, CSIDL_TEMPLATES, FALSE));
  // The flag is combined with the id in the same argument; the call then succeeds where the same
  // query failed a moment ago.
  EXPECT_EQ(SHGetFolderPathW(nullptr, CSIDL_TEMPLATES | CSIDL_FLAG_CREATE, nullptr, 0, buf), S_OK);
  EXPECT_TRUE(PathIsDirectoryW(buf));
  EXPECT_TRUE(SHGetSpecialFolderPathA(nullptr, abuf, CSIDL_PROGRAM_FILES, FALSE));
  EXPECT_STREQ(abuf, "C:\\Program Files");
}

// A 64-bit Windows keeps 32-bit programs in folders of their own; a 32-bit
// Windows has none: asked for them, it names its system and program folders
// and knows no call for the 32-bit system folder. The machine starts as a
// Windows of the program's word size, so a 32-bit program sees both (the
// 32-bit Windows first, while its machine has no 32-bit folders yet).
TEST(SpecialFolders, FoldersOf32BitProgramsFollowTheWordSize) {
  struct Case {
    const char* setting;
    bool native64;
    const char16_t* system86;
    const char16_t* programFiles86;
    const char16_t* wow64Call;  // nullptr: the call fails, not implemented
  } cases[] = {
      {"x86", false, u"C:\\Windows\\System32", u"C:\\Program Files", nullptr},
      {"x64", true, u"C:\\Windows\\SysWOW64", u"C:\\Program Files (x86)", u"C:\\Windows\\SysWOW64"},
  };
  for (const auto& c : cases) {
    // A 64-bit program has no 32-bit Windows to run on.
    if (sizeof(void*) == 8 && !c.native64) continue;
    // Adds the setting to the message of any check that fails in this round, since both rounds run
    // the same lines.
    SCOPED_TRACE(c.setting);
    // Has to come before the queries of this round, whose answers follow the word size set here.
    plat::SetMachineSetting("NativeArchitecture", c.setting);
    WCHAR buf[MAX_PATH];
    ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_SYSTEMX86, nullptr, SHGFP_TYPE_CURRENT, buf), S_OK);
    EXPECT_EQ(plat::Utf8(buf), plat::Utf8(c.system86));
    ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILESX86, nullptr, SHGFP_TYPE_CURRENT, buf), S_OK);
    EXPECT_EQ(plat::Utf8(buf), plat::Utf8(c.programFiles86));
    // Asked for in both rounds: with x86 the folder is the ordinary C:\Program Files, which has to
    // exist as well.
    EXPECT_TRUE(PathIsDirectoryW(buf)) << plat::Utf8(buf);
    char abuf[MAX_PATH];
    EXPECT_TRUE(SHGetSpecialFolderPathA(nullptr, abuf, CSIDL_SYSTEMX86, FALSE));
    EXPECT_EQ(std::string(abuf), plat::Utf8(c.system86));
    // Clears the error so that the code checked further down can only come from the call that
    // follows.
    SetLastError(0);
    // On success the result is the length without the terminator, 19 for C:\Windows\SysWOW64. A
    // result of 0 is a failure, with the reason in the last error.
    const UINT n = GetSystemWow64DirectoryW(buf, MAX_PATH);
    if (c.wow64Call) {
      EXPECT_EQ(n, std::u16string(c.wow64Call).size());
      EXPECT_EQ(plat::Utf8(buf), plat::Utf8(c.wow64Call));
    } else {
      EXPECT_EQ(n, 0u);
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CALL_NOT_IMPLEMENTED));
    }
    // Only a 64-bit Windows has the folders on its disk, and the system
    // programs in its 32-bit system folder.
    const std::string c_ = plat::MachineRoot() + "/c";
    // In the x86 round this also shows that the queries above, which asked for the 32-bit folders,
    // did not create them on the disk.
    EXPECT_EQ(std::filesystem::is_directory(c_ + "/Windows/SysWOW64"), c.native64);
    EXPECT_EQ(std::filesystem::is_directory(c_ + "/Program Files (x86)"), c.native64);
    EXPECT_EQ(std::filesystem::exists(c_ + "/Windows/SysWOW64/cmd.exe"), c.native64);
    EXPECT_TRUE(std::filesystem::exists(c_ + "/Windows/System32/cmd.exe"));
  }
}

// Reads variables the machine provides, then sets, expands and deletes one of the test's own.
// Names are spelled in differing case throughout, because lookups must ignore it.
TEST(Environment, SeededFromTheMachineAndExpanded) {
  // A 64-bit Windows, which names its 32-bit program folder.
  plat::SetMachineSetting("NativeArchitecture", "x64");
  WCHAR buf[MAX_PATH];
  // Success gives the length without the terminator: C:\Windows has 10 characters. With the buffer
  // of 5 below, the result is instead the size to allocate, 10 + 1 = 11.
  EXPECT_EQ(GetEnvironmentVariableW(u"systemroot", buf, MAX_PATH), 10u);
  EXPECT_EQ(std::u16string(buf), u"C:\\Windows");
  EXPECT_EQ(GetEnvironmentVariableW(u"SystemRoot", buf, 5), 11u);  // size needed with the terminator
  EXPECT_EQ(GetEnvironmentVariableW(u"NoSuchVariable", buf, MAX_PATH), 0u);
  // An empty value also has length 0, so only the error code tells that the variable does not
  // exist.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ENVVAR_NOT_FOUND));
  // The Linux environment does not leak in, apart from VX_ variables.
  EXPECT_EQ(GetEnvironmentVariableW(u"HOME", buf, MAX_PATH), 0u);
  EXPECT_GT(GetEnvironmentVariableW(u"VX_MACHINE_ROOT", buf, MAX_PATH), 0u);

  // The rows below that use %myvar% depend on this value, so it must be set before they run and
  // deleted only after them.
  ASSERT_TRUE(SetEnvironmentVariableW(u"MyVar", u"x1"));
  EXPECT_EQ(GetEnvironmentVariableW(u"MYVAR", buf, MAX_PATH), 2u);
  // An unknown name keeps its percent signs and the scan goes on behind it: in "%nothing%%myvar%"
  // the first part is copied as it is and the second becomes x1. A single % and an empty %% are
  // copied too.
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
    // A null buffer of size 0 only asks for the size needed, which counts the terminator:
    // C:\Windows\System32 has 19 characters and needs 20. The second call, with room enough, must
    // return the same number.
    DWORD need = ExpandEnvironmentStringsW(c.in, nullptr, 0);
    EXPECT_EQ(need, std::u16string(c.out).size() + 1) << plat::Utf8(c.in);
    EXPECT_EQ(ExpandEnvironmentStringsW(c.in, buf, MAX_PATH), need);
    EXPECT_EQ(plat::Utf8(buf), plat::Utf8(c.out));
  }
  // A null value deletes the variable. The name differs in case from the one that set it, so the
  // deletion has to find it without regard to case.
  ASSERT_TRUE(SetEnvironmentVariableW(u"myvar", nullptr));
  EXPECT_EQ(GetEnvironmentVariableW(u"MyVar", buf, MAX_PATH), 0u);
  // "=" ends the name in an environment entry, so it cannot be part of one.
  EXPECT_FALSE(SetEnvironmentVariableW(u"a=b", u"c"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// A machine with Windows on D: after its registry and environment were
// first read: every folder the machine names moves with it, and files of
// drive D: are files under the machine root like those of C:.
class WindowsOnD : public ::testing::Test {
 protected:
  // The system drive is state of the machine and not of one test. TearDown runs even after a
  // failed ASSERT, so later tests find Windows on C: again.
  void TearDown() override { plat::SetSystemDrive(u'C'); }
};

// Moves Windows to D: and compares what the folder calls, the environment, the registry and the
// print system then answer. The sources are wrapped as readers that return text, so a single table
// can hold them all.
TEST_F(WindowsOnD, FoldersEnvironmentAndRegistryNameDriveD) {
  HKEY seed = nullptr;
  // Opened only for its effect: the registry is in use while Windows is still on C:, so the move
  // has to change values that are already there.
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE", 0, KEY_READ, &seed), ERROR_SUCCESS);
  RegCloseKey(seed);
  WCHAR before[MAX_PATH];
  // Does the same for the environment and keeps the old answer. The check at the end that it names
  // C: shows that the rows for D: come from an update and not from a first filling.
  ASSERT_GT(GetEnvironmentVariableW(u"SystemRoot", before, MAX_PATH), 0u);
  plat::SetSystemDrive(u'D');

  using Reader = std::function<std::u16string()>;
  // Wraps the calls that share the signature of GetWindowsDirectoryW. They return 0 on failure,
  // which becomes a text no path can equal, so the row fails with a clear message and not with an
  // empty string.
  auto call = [](UINT (*get)(LPWSTR, UINT)) {
    return Reader([get] {
      WCHAR buf[MAX_PATH] = {};
      return get(buf, MAX_PATH) ? std::u16string(buf) : std::u16string(u"<failed>");
    });
  };
  // Keeps two failures apart: the call refuses the id, or it names a path that is no folder on
  // disk. A move that changed only the names would show up as "<no folder>".
  auto folder = [](int csidl) {
    return Reader([csidl] {
      WCHAR buf[MAX_PATH] = {};
      if (SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, buf) != S_OK) return std::u16string(u"<missing>");
      return PathIsDirectoryW(buf) ? std::u16string(buf) : std::u16string(u"<no folder>");
    });
  };
  // An empty value would read as "<unset>" too, since both give a length of 0; no row expects an
  // empty value.
  auto env = [](const char16_t* name) {
    return Reader([name] {
      WCHAR buf[1024] = {};
      return GetEnvironmentVariableW(name, buf, 1024) ? std::u16string(buf) : std::u16string(u"<unset>");
    });
  };
  // The reader captures the pointers and not the text, so the key and value names must live until
  // the table has been read.
  auto reg = [](HKEY root, const char16_t* key, const char16_t* value) {
    return Reader([root, key, value] {
      WCHAR buf[1024] = {};
      // RegGetValueW takes the size of the buffer in bytes and writes back the size of the data,
      // so it is set anew at each read.
      DWORD size = sizeof buf;
      // Any result but 0 is an error. RRF_NOEXPAND returns the stored text as it is, so a value
      // that still held a variable such as %SystemDrive% would not match; the registry itself has
      // to name D:.
      if (RegGetValueW(root, key, value, RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, nullptr, buf, &size))
        return std::u16string(u"<none>");
      return std::u16string(buf);
    });
  };
  const std::u16string user = plat::Utf16(plat::MachineSetting("UserName", "User"));
  const std::u16string profile = u"D:\\Users\\" + user;
  const char16_t* shellFolders = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
  WCHAR sid[256] = {};
  DWORD sidSize = sizeof sid;
  // The user's profile entry: the one account of the machine's own domain.
  HKEY list = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList", 0,
                          KEY_READ, &list),
            ERROR_SUCCESS);
  for (DWORD i = 0; RegEnumKeyExW(list, i, sid, &sidSize, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS; ++i) {
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    // S-1-5-21 begins the ids of ordinary accounts, unlike those of built-in ones such as
    // S-1-5-18.
    if (std::u16string(sid).rfind(u"S-1-5-21", 0) == 0) break;
    // The call has replaced the size with the length of the name it returned, so the room in
    // characters is put back before the next name is read.
    sidSize = sizeof sid / sizeof sid[0];
  }
  RegCloseKey(list);
  // Kept in a variable of its own because the "profile" row passes its c_str() to a reader that
  // runs only in the loop below; a temporary string would be gone by then.
  const std::u16string profileKey = u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList\\" + std::u16string(sid);
  const Reader driverDir([] {
    WCHAR buf[MAX_PATH] = {};
    DWORD need = 0;
    // The size is given in bytes although the buffer holds wide characters. Passing null for the
    // environment asks for the machine's own, which is why the expected folder ends in x64 or
    // W32X86 by word size.
    if (!GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(buf), sizeof buf, &need))
      return std::u16string(u"<failed>");
    return std::u16string(buf);
  });

  // The readers are only stored here and run in the loop below, one for each row, with the label
  // in the message of a mismatch.
  struct Case {
    const char* what;
    Reader read;
    std::u16string expected;
  } cases[] = {
      {"Windows folder", call(GetWindowsDirectoryW), u"D:\\Windows"},
      {"system Windows folder", call(GetSystemWindowsDirectoryW), u"D:\\Windows"},
      {"system folder", call(GetSystemDirectoryW), u"D:\\Windows\\System32"},
      // Only a 64-bit Windows has a folder of 32-bit system files.
      {"32-bit system folder", call(GetSystemWow64DirectoryW), plat::NativeIs64() ? u"D:\\Windows\\SysWOW64" : u"<failed>"},
      {"fonts", folder(CSIDL_FONTS), u"D:\\Windows\\Fonts"},
      {"program files", folder(CSIDL_PROGRAM_FILES), u"D:\\Program Files"},
      {"program data", folder(CSIDL_COMMON_APPDATA), u"D:\\ProgramData"},
      {"common programs", folder(CSIDL_COMMON_PROGRAMS), u"D:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs"},
      {"public desktop", folder(CSIDL_COMMON_DESKTOPDIRECTORY), u"D:\\Users\\Public\\Desktop"},
      {"desktop", folder(CSIDL_DESKTOPDIRECTORY), profile + u"\\Desktop"},
      {"application data", folder(CSIDL_APPDATA), profile + u"\\AppData\\Roaming"},
      {"SystemDrive", env(u"SystemDrive"), u"D:"},
      {"SystemRoot", env(u"SystemRoot"), u"D:\\Windows"},
      {"windir", env(u"windir"), u"D:\\Windows"},
      {"ComSpec", env(u"ComSpec"), u"D:\\Windows\\system32\\cmd.exe"},
      {"Path", env(u"Path"), u"D:\\Windows\\system32;D:\\Windows;D:\\Windows\\System32\\Wbem"},
      {"ProgramFiles", env(u"ProgramFiles"), u"D:\\Program Files"},
      // Only a 64-bit Windows names a folder of 32-bit programs.
      {"ProgramFiles(x86)", env(u"ProgramFiles(x86)"), plat::NativeIs64() ? u"D:\\Program Files (x86)" : u"<unset>"},
      {"ALLUSERSPROFILE", env(u"ALLUSERSPROFILE"), u"D:\\ProgramData"},
      {"PUBLIC", env(u"PUBLIC"), u"D:\\Users\\Public"},
      {"HOMEDRIVE", env(u"HOMEDRIVE"), u"D:"},
      {"HOMEPATH", env(u"HOMEPATH"), u"\\Users\\" + user},
      {"USERPROFILE", env(u"USERPROFILE"), profile},
      {"TEMP", env(u"TEMP"), profile + u"\\AppData\\Local\\Temp"},
      {"Common Programs", reg(HKEY_LOCAL_MACHINE, shellFolders, u"Common Programs"),
       u"D:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs"},
      {"Common Desktop", reg(HKEY_LOCAL_MACHINE, shellFolders, u"Common Desktop"), u"D:\\Users\\Public\\Desktop"},
      {"user's Desktop", reg(HKEY_CURRENT_USER, u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                             u"Desktop"),
       profile + u"\\Desktop"},
      {"profile", reg(HKEY_LOCAL_MACHINE, profileKey.c_str(), u"ProfileImagePath"), profile},
      {"printer driver directory", driverDir,
       plat::NativeIs64() ? u"D:\\Windows\\System32\\spool\\drivers\\x64" : u"D:\\Windows\\System32\\spool\\drivers\\W32X86"},
  };
  // The comparison is exact, case included: Path and ComSpec are expected with "system32" while
  // the folder calls give "System32".
  for (const Case& c : cases) EXPECT_EQ(plat::Utf8(c.read()), plat::Utf8(c.expected)) << c.what;
  EXPECT_EQ(std::u16string(before), u"C:\\Windows");  // read before Windows moved

  // The command interpreter is in the system folder on D:.
  EXPECT_TRUE(std::filesystem::exists(plat::MachineRoot() + "/d/Windows/System32/cmd.exe"));
}

TEST_F(WindowsOnD, FilesOfDriveDLieUnderTheMachineRoot) {
  plat::SetSystemDrive(u'D');
  // Fails when the folder is already there, as CREATE_NEW below does for the file, so the test
  // needs a drive D: on which neither exists yet.
  ASSERT_TRUE(CreateDirectoryW(u"D:\\Data", nullptr));
  HANDLE h = CreateFileW(u"D:\\Data\\Note.txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(h, "on d", 4, &written, nullptr));
  // Closed before the file is read from the Linux side, because it was opened without sharing and
  // the writing should be over by then.
  CloseHandle(h);
  // Opens the file by its place under the root, past the Windows calls, which shows both where
  // drive D: lies and that new names keep the case they were created with.
  std::ifstream linux(plat::MachineRoot() + "/d/Data/Note.txt");
  std::string text;
  std::getline(linux, text);
  EXPECT_EQ(text, "on d");
  WIN32_FIND_DATAW found{};
  // Folder and pattern are in another case than the names on disk; the search must still match and
  // return the name as stored, Note.txt.
  HANDLE find = FindFirstFileW(u"d:\\data\\*.TXT", &found);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  EXPECT_EQ(std::u16string(found.cFileName), u"Note.txt");
  FindClose(find);
  // A drive-relative name on D: and a name without a drive from the system
  // drive's root both find it.
  EXPECT_NE(GetFileAttributesW(u"D:Data\\Note.txt"), INVALID_FILE_ATTRIBUTES);
  // Without a drive letter the path depends on SetSystemDrive above; on a machine with Windows on
  // C: it would point to C:\Data.
  EXPECT_NE(GetFileAttributesW(u"\\Data\\Note.txt"), INVALID_FILE_ATTRIBUTES);
  // Free space is the drive's own.
  plat::SetDriveFreeSpace('D', 4096, 1 << 20);
  ULARGE_INTEGER free{}, total{};
  ASSERT_TRUE(GetDiskFreeSpaceExW(u"D:\\Data", &free, &total, nullptr));
  EXPECT_EQ(free.QuadPart, 4096u);
  // Asks C: as well to show that the amount set for D: did not change both drives. Totals the
  // caller does not want may be null.
  ASSERT_TRUE(GetDiskFreeSpaceExW(u"C:\\", &free, nullptr, nullptr));
  EXPECT_NE(free.QuadPart, 4096u);
}

// Follows a version record through its life: a file without one, the record being attached, copied
// and queried, and its loss when the file is written anew.
TEST(FileVersion, QueryProtocol) {
  const char16_t* file = u"C:\\Windows\\System32\\vxtest.dll";
  HANDLE h = CreateFileW(file, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  // Starts at a value other than 0, so the check below shows that the call clears it even when it
  // finds no version information.
  DWORD handle = 7;
  EXPECT_EQ(GetFileVersionInfoSizeW(file, &handle), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_TYPE_NOT_FOUND));
  EXPECT_EQ(handle, 0u);
  // A missing file and a file without version information both give 0; only the error code tells
  // them apart.
  EXPECT_EQ(GetFileVersionInfoSizeW(u"C:\\Windows\\none.dll", &handle), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

  // Only the four numbers and one string are given. The FileVersion and ProductVersion texts
  // queried below are not among the strings, so they have to be formed from the numbers.
  plat::FileVersionRecord r;
  r.major = 3;
  r.minor = 1;
  r.build = 20;
  r.revision = 7;
  r.strings = {{u"CompanyName", u"Maker"}};
  // Attached under another spelling of the path; the record must still belong to the file that was
  // created above.
  ASSERT_TRUE(plat::SetFileVersion(u"c:\\windows\\system32\\VXTEST.DLL", r));
  // The record travels with copies.
  ASSERT_TRUE(CopyFileW(file, u"C:\\Windows\\Temp\\copy.dll", FALSE));
  DWORD size = GetFileVersionInfoSizeW(u"C:\\Windows\\Temp\\copy.dll", &handle);
  ASSERT_GT(size, 0u);
  // The pointers that VerQueryValueW returns point into this block, so it must stay alive and keep
  // its size while they are in use.
  std::vector<BYTE> block(size);
  ASSERT_TRUE(GetFileVersionInfoW(u"C:\\Windows\\Temp\\copy.dll", 0, size, block.data()));

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT len = 0;
  ASSERT_TRUE(VerQueryValueW(block.data(), u"\\", reinterpret_cast<void**>(&fixed), &len));
  EXPECT_EQ(len, sizeof(VS_FIXEDFILEINFO));
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  // Two 16-bit numbers share each half, the higher one first: 3 and 1 give 0x00030001, and build
  // 20 (0x14) with revision 7 gives 0x00140007 in the lower half.
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00030001u);
  EXPECT_EQ(fixed->dwFileVersionLS, 0x00140007u);
  // The test sets no product version of its own; the block repeats the file version for it.
  EXPECT_EQ(fixed->dwProductVersionMS, 0x00030001u);

  WORD* trans = nullptr;
  ASSERT_TRUE(VerQueryValueW(block.data(), u"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&trans), &len));
  EXPECT_EQ(len, 4u);
  // US English, followed by code page 1200 for Unicode, which is 0x04B0. Written as hexadecimal
  // digits the pair is "040904b0", the name of the string table in the queries below.
  EXPECT_EQ(trans[0], 0x0409);
  EXPECT_EQ(trans[1], 1200);

  // Names in a query match without regard to case, as the second row shows. The rows without a
  // value fail at different steps: an unknown string, a language the block lacks, a malformed
  // table name and an unknown root entry.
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
    // Both conditions are needed: if a query succeeded against expectation, c.value would be null
    // and could not be compared; the check above has already recorded that failure.
    if (ok && c.value) {
      EXPECT_EQ(std::u16string(value), c.value);
      EXPECT_EQ(len, std::u16string(c.value).size() + 1);
    }
  }
  // A cut block answers only what lies inside it.
  std::vector<BYTE> cut(70);
  // VerQueryValueW is given no size, so the block itself has to tell that it was cut at 70 bytes.
  // The fixed part must still be found, while the string lookup has to fail and not read past the
  // end.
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
  // The copy has a record of its own, which the rewriting of the original must not touch.
  EXPECT_GT(GetFileVersionInfoSizeW(u"C:\\Windows\\Temp\\copy.dll", &handle), 0u);
}

}  // namespace
