// The registry of a fresh machine: what Windows holds before anything is
// installed and the product's code reads or fills.
#include <plat/machine.h>
#include <windows.h>

#include "files_internal.h"
#include "process_internal.h"
#include "registry_store.h"

namespace plat::reg {

// Fills a registry store with the keys and values that exist before anything is installed: shell
// folder locations, the profile list and a few empty keys. Small helpers build a path part by
// part, Store::CreatePath turns it into a key id, and the values are written under that id.
// Creating a key or setting a value that already exists is harmless, so seeding can be repeated.
// No transaction is opened here; a caller that needs all or nothing must hold a Store::Txn around
// the call.
std::u16string UserSidOf(const std::u16string& userName);

namespace {

const char16_t kMachine[] = u"HKEY_LOCAL_MACHINE";
const char16_t kUsers[] = u"HKEY_USERS";

struct FolderValue {
  const char16_t* name;
  int csidl;
};

// The "Shell Folders" values, from the same table SHGetFolderPathW answers from.
const FolderValue kCommonFolders[] = {
    {u"Common AppData", CSIDL_COMMON_APPDATA},       {u"Common Desktop", CSIDL_COMMON_DESKTOPDIRECTORY},
    {u"Common Documents", CSIDL_COMMON_DOCUMENTS},   {u"Common Programs", CSIDL_COMMON_PROGRAMS},
    {u"Common Start Menu", CSIDL_COMMON_STARTMENU},  {u"Common Startup", CSIDL_COMMON_STARTUP},
    {u"Common Templates", CSIDL_COMMON_TEMPLATES},
};
const FolderValue kUserFolders[] = {
    {u"AppData", CSIDL_APPDATA},       {u"Desktop", CSIDL_DESKTOPDIRECTORY}, {u"Local AppData", CSIDL_LOCAL_APPDATA},
    {u"Personal", CSIDL_PERSONAL},     {u"Programs", CSIDL_PROGRAMS},        {u"Start Menu", CSIDL_STARTMENU},
    {u"Startup", CSIDL_STARTUP},       {u"Templates", CSIDL_TEMPLATES},
};

const char16_t kShellFolders[] = u"Shell Folders";

Path Software(std::initializer_list<const char16_t*> rest) {
  Path p{kMachine, u"SOFTWARE"};
  for (const char16_t* r : rest) p.push_back(r);
  return p;
}

void PutString(Store& s, KeyId key, const char16_t* name, const std::u16string& text, DWORD type = REG_SZ) {
  // The size is in bytes and counts the terminating null: "Run" is stored as 8 bytes, an empty
  // string as 2.
  s.SetValue(key, name, type, text.c_str(), (text.size() + 1) * sizeof(char16_t));
}

void PutFolders(Store& s, const Path& key, const FolderValue* folders, size_t count) {
  KeyId id = s.CreatePath(key, nullptr);
  for (size_t i = 0; i < count; ++i) PutString(s, id, folders[i].name, SystemFolderPath(folders[i].csidl));
}

// Takes the base by value and extends that copy, so the same tail serves both the machine's
// SOFTWARE key and a user's Software key.
Path ExplorerKey(Path base) {
  for (const char16_t* part : {u"Microsoft", u"Windows", u"CurrentVersion", u"Explorer", kShellFolders})
    base.push_back(part);
  return base;
}

Path ProfileList() { return Software({u"Microsoft", u"Windows NT", u"CurrentVersion", u"ProfileList"}); }

void AddProfile(Store& s, const std::u16string& sid, const std::u16string& imagePath, DWORD type) {
  Path p = ProfileList();
  p.push_back(sid);
  PutString(s, s.CreatePath(p, nullptr), u"ProfileImagePath", imagePath, type);
}

// The SID is derived from the configured user name, so a changed name leads to different keys and
// leaves the old ones in place.
std::u16string CurrentUserSid() { return UserSidOf(Utf16(MachineSetting("UserName", "User"))); }

// The "Shell Folders" values of the machine and of the user.
void PutShellFolders(Store& s) {
  PutFolders(s, ExplorerKey(Software({})), kCommonFolders, std::size(kCommonFolders));
  PutFolders(s, ExplorerKey({kUsers, CurrentUserSid(), u"Software"}), kUserFolders, std::size(kUserFolders));
}

void PutUserProfile(Store& s) { AddProfile(s, CurrentUserSid(), SystemFolderPath(CSIDL_PROFILE), REG_EXPAND_SZ); }

}  // namespace

// Walk returns 0 if any part of the path is missing. AddProfile creates this key on its way to the
// SID, so SeedFolderValues and AddUserProfileIn also make this true.
bool FreshMachineSeeded(Store& s) { return s.Walk(ProfileList()) != 0; }

void SeedFreshMachine(Store& s) {
  PutShellFolders(s);
  // The variable is stored unexpanded; REG_EXPAND_SZ leaves expansion to the reader.
  AddProfile(s, u"S-1-5-18", u"%systemroot%\\system32\\config\\systemprofile", REG_EXPAND_SZ);
  AddProfile(s, u"S-1-5-19", u"%systemroot%\\ServiceProfiles\\LocalService", REG_EXPAND_SZ);
  AddProfile(s, u"S-1-5-20", u"%systemroot%\\ServiceProfiles\\NetworkService", REG_EXPAND_SZ);
  PutUserProfile(s);
  // Empty keys that installers open without creating them.
  const Path empty[] = {
      Software({u"Microsoft", u"Windows", u"CurrentVersion", u"Uninstall"}),
      Software({u"Microsoft", u"Windows", u"CurrentVersion", u"Run"}),
      Software({u"Wow6432Node"}),
      {kMachine, u"SYSTEM", u"ControlSet001", u"Control", u"Print"},
      {kMachine, u"SYSTEM", u"ControlSet001", u"Control", u"Class", u"{4d36e979-e325-11ce-bfc1-08002be10318}"},
      {kMachine, u"SYSTEM", u"ControlSet001", u"Control", u"Class", u"{6bdd1fc6-810f-11d0-bec7-08002be2092f}"},
      {kMachine, u"SYSTEM", u"ControlSet001", u"Control", u"DeviceClasses"},
  };
  for (const Path& p : empty) s.CreatePath(p, nullptr);
}

// Rewrites only the values that depend on folder locations and the user; SetValue overwrites them
// in place, and other values under those keys stay.
void SeedFolderValues(Store& s) {
  PutShellFolders(s);
  PutUserProfile(s);
}

std::u16string AddUserProfileIn(Store& s, const std::u16string& userName) {
  const std::u16string sid = UserSidOf(userName);
  AddProfile(s, sid, SystemDrive() + u"\\Users\\" + userName, REG_EXPAND_SZ);
  // Only the user's root key is made, without Shell Folders values.
  s.CreatePath({kUsers, sid}, nullptr);
  return sid;
}

}  // namespace plat::reg
