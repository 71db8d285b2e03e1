// The registry a fresh machine starts with.
#include <gtest/gtest.h>
#include <plat/machine.h>
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// Gives "<missing>" for every failure, an absent key or value as well as text too long for the
// buffer. RRF_NOEXPAND goes together with RRF_RT_REG_EXPAND_SZ: asking for the expandable type
// without it is refused as a bad parameter, and with it the text comes back with its %NAME% parts
// as stored.
std::u16string ReadString(HKEY root, const std::u16string& key, const char16_t* value) {
  WCHAR buf[MAX_PATH];
  DWORD size = sizeof buf;
  if (RegGetValueW(root, key.c_str(), value, RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, nullptr, buf,
                   &size) != ERROR_SUCCESS)
    return u"<missing>";
  return buf;
}

// CSIDL_FLAG_DONT_VERIFY asks for the path alone, so a folder that has not been made on disk yet
// still gives its name to compare with the registry.
std::u16string Folder(int csidl) {
  WCHAR buf[MAX_PATH];
  EXPECT_EQ(SHGetFolderPathW(nullptr, csidl | CSIDL_FLAG_DONT_VERIFY, nullptr, SHGFP_TYPE_CURRENT, buf), S_OK);
  return buf;
}

const char16_t kShellFolders[] = u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
const char16_t kProfileList[] = u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList";

// A key that cannot be opened and a key without subkeys both give an empty list, so callers that
// need to tell them apart must check for the key themselves.
std::vector<std::u16string> Subkeys(HKEY root, const char16_t* path) {
  std::vector<std::u16string> out;
  HKEY k;
  if (RegOpenKeyExW(root, path, 0, KEY_READ, &k) != ERROR_SUCCESS) return out;
  WCHAR name[256];
  // The walk stops at the first result that is not success, which is normally the end of the list.
  for (DWORD i = 0; RegEnumKeyW(k, i, name, 256) == ERROR_SUCCESS; ++i) out.push_back(name);
  RegCloseKey(k);
  return out;
}

TEST(FreshRegistry, ShellFoldersAgreeWithTheFolderTable) {
  struct Case {
    HKEY root;
    const char16_t* value;
    int csidl;
  } cases[] = {
      {HKEY_LOCAL_MACHINE, u"Common Programs", CSIDL_COMMON_PROGRAMS},
      {HKEY_LOCAL_MACHINE, u"Common Desktop", CSIDL_COMMON_DESKTOPDIRECTORY},
      {HKEY_CURRENT_USER, u"Desktop", CSIDL_DESKTOPDIRECTORY},
      {HKEY_CURRENT_USER, u"AppData", CSIDL_APPDATA},
      {HKEY_CURRENT_USER, u"Programs", CSIDL_PROGRAMS},
  };
  // The two sides are read by separate routes, one from the stored value and one from the folder
  // call. A value that is absent reads as "<missing>", which matches no path.
  for (const Case& c : cases) EXPECT_EQ(ReadString(c.root, kShellFolders, c.value), Folder(c.csidl)) << plat::Utf8(c.value);
}

TEST(FreshRegistry, ProfileListHoldsTheServiceAccountsAndTheUserWhoseKeyIsTheCurrentUser) {
  std::vector<std::u16string> sids = Subkeys(HKEY_LOCAL_MACHINE, kProfileList);
  // This must stop the test on a mismatch, because the fourth element is read below. Subkeys come
  // back sorted by name, so the three short service names come before the one starting with
  // "S-1-5-21-".
  ASSERT_EQ(sids.size(), 4u);
  EXPECT_EQ(sids[0], u"S-1-5-18");
  EXPECT_EQ(sids[1], u"S-1-5-19");
  EXPECT_EQ(sids[2], u"S-1-5-20");
  const std::u16string user = sids[3];
  // Searching backwards from position 0 can match only at the very start, so a result of 0 means
  // the name has this prefix.
  EXPECT_EQ(user.rfind(u"S-1-5-21-", 0), 0u);
  EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, std::u16string(kProfileList) + u"\\" + user, u"ProfileImagePath"),
            Folder(CSIDL_PROFILE));
  // HKEY_USERS\<the user's SID> is HKEY_CURRENT_USER.
  EXPECT_EQ(ReadString(HKEY_USERS, user + u"\\" + kShellFolders, u"Programs"), Folder(CSIDL_PROGRAMS));

  // The returned text is used as the name of the new subkey of the profile list, so it has to be
  // non-empty and differ from the first user's. The list then grows from 4 keys to 5.
  const std::u16string second = plat::AddUserProfile(u"Second");
  ASSERT_FALSE(second.empty());
  EXPECT_NE(second, user);
  EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, std::u16string(kProfileList) + u"\\" + second, u"ProfileImagePath"),
            u"C:\\Users\\Second");
  EXPECT_EQ(Subkeys(HKEY_LOCAL_MACHINE, kProfileList).size(), 5u);
}

TEST(FreshRegistry, KeysInstallersOpenExistAndTheCurrentControlSetIsTheFirst) {
  for (const char16_t* path : {u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall",
                               u"Software\\Microsoft\\Windows\\CurrentVersion\\Run", u"SOFTWARE\\Wow6432Node",
                               u"SYSTEM\\CurrentControlSet\\Control\\Print",
                               u"SYSTEM\\CurrentControlSet\\Control\\DeviceClasses",
                               u"SYSTEM\\CurrentControlSet\\Control\\Class\\{4D36E979-E325-11CE-BFC1-08002BE10318}"}) {
    HKEY k;
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &k), ERROR_SUCCESS) << plat::Utf8(path);
    RegCloseKey(k);
  }
  HKEY k;
  // The key is written through CurrentControlSet and then opened through ControlSet001. It can be
  // found there only if both names lead to the same keys.
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\VX", 0, nullptr,
                            0, KEY_WRITE, nullptr, &k, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(k);
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SYSTEM\\ControlSet001\\Control\\Print\\Monitors\\VX", 0, KEY_READ, &k),
            ERROR_SUCCESS);
  RegCloseKey(k);
}

}  // namespace

// A machine removed and made afresh where another was, in the same process,
// starts from a fresh registry of its own, kept in its own root: nothing the
// removed machine held is read, and nothing written goes to its database.
TEST(FreshRegistry, AMachineMadeAfreshAtTheSameRootHasNothingOfTheRemovedOne) {
  const std::string home = plat::MachineRoot();
  const std::string root = home + "/remade";
  // The second round is the one that meets leftovers: round 0 has left a database and the key
  // Round0 at this root. If either were still read in round 1, the first check would find a
  // subkey, and the later count would be 2 instead of 1.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    // create_directories returns true only when it made a directory, so this also proves that the
    // removal above really emptied the place. Removing a root that does not exist yet, as may
    // happen in round 0, is no error.
    ASSERT_TRUE(std::filesystem::create_directories(root, ec)) << ec.message();
    plat::SetMachineRoot(root);
    EXPECT_EQ(Subkeys(HKEY_LOCAL_MACHINE, u"Software\\Remade"), std::vector<std::u16string>{});
    EXPECT_EQ(Subkeys(HKEY_LOCAL_MACHINE, kProfileList).size(), 4u);
    const std::u16string key = u"Software\\Remade\\Round" + plat::Utf16(std::to_string(round));
    HKEY h = nullptr;
    EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr),
              ERROR_SUCCESS);
    if (h) RegCloseKey(h);
    EXPECT_EQ(Subkeys(HKEY_LOCAL_MACHINE, u"Software\\Remade").size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(root + "/registry.db"));
  }
  // The root is a setting of the whole process, so it is put back for the tests that run after
  // this one.
  plat::SetMachineRoot(home);
}
