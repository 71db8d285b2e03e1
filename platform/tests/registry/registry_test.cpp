// The registry contract: names, raw values, the size-query protocol,
// deletion rules, enumeration order, the 32-bit view, HKEY_CLASSES_ROOT and
// HKEY_CURRENT_USER, handles and bad input.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <plat/machine.h>
#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Key = std::unique_ptr<HKEY__, LSTATUS (*)(HKEY)>;

// Takes over an open handle and closes it when the Key goes away. The deleter is a function
// pointer, so a Key cannot be default-constructed, and Own(nullptr) is the way to make an empty
// one. unique_ptr does not call its deleter for null, so an empty Key closes nothing.
Key Own(HKEY h) { return Key(h, RegCloseKey); }

// The handle belongs to the returned Key. A caller that drops the result closes the handle at the
// end of that statement, while the registry key itself stays, which is how many tests make a key
// they only need to exist. A failure is reported but does not stop the calling test.
Key Create(HKEY root, const char16_t* path, REGSAM sam = KEY_ALL_ACCESS, DWORD* disposition = nullptr) {
  HKEY h = nullptr;
  LSTATUS rc = RegCreateKeyExW(root, path, 0, nullptr, 0, sam, nullptr, &h, disposition);
  EXPECT_EQ(rc, ERROR_SUCCESS) << plat::Utf8(path);
  return Own(h);
}

// Assigning to *out closes whatever handle it held before. The status is returned unchecked, so
// that callers can test for failures as well as for success.
LSTATUS Open(HKEY root, const char16_t* path, REGSAM sam, Key* out) {
  HKEY h = nullptr;
  LSTATUS rc = RegOpenKeyExW(root, path, 0, sam, &h);
  *out = Own(h);
  return rc;
}

// Any failure to open counts as not existing, a refused right or a bad path included. The handle
// is closed again on return, so the check leaves nothing open.
bool Exists(HKEY root, const char16_t* path, REGSAM sam = KEY_READ) {
  Key k = Own(nullptr);
  return Open(root, path, sam, &k) == ERROR_SUCCESS;
}

// With the terminator, one character past the end of the view is read, so the text must come from
// a null-terminated string such as a literal. The size is in bytes: "USB001" is (6 + 1) * 2 = 14.
// The ASSERT leaves only this helper, and the calling test goes on.
void SetString(HKEY key, const char16_t* name, std::u16string_view text, bool withTerminator = true) {
  DWORD bytes = static_cast<DWORD>((text.size() + (withTerminator ? 1 : 0)) * sizeof(WCHAR));
  ASSERT_EQ(RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.data()), bytes), ERROR_SUCCESS);
}

std::u16string GetString(HKEY key, const char16_t* name) {
  WCHAR buf[256] = {};
  // One character is held back from the size offered. The buffer starts zeroed, so a value stored
  // without a terminator still ends in a null after it is read.
  DWORD size = sizeof(buf) - sizeof(WCHAR);
  if (RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &size) != ERROR_SUCCESS)
    return u"<missing>";
  // Going through c_str() cuts the text at its first null, which drops a stored terminator. Values
  // stored with and without one therefore compare equal here, and tests that care about the
  // difference have to look at the size.
  return std::u16string(buf, size / sizeof(WCHAR)).c_str();
}

std::vector<std::u16string> Subkeys(HKEY key) {
  std::vector<std::u16string> out;
  WCHAR name[256];
  // Stops at the first failure of any kind, so the list holds the names up to that index in the
  // order the registry gives them.
  for (DWORD i = 0; RegEnumKeyW(key, i, name, 256) == ERROR_SUCCESS; ++i) out.push_back(name);
  return out;
}

std::vector<std::u16string> ValueNames(HKEY key) {
  std::vector<std::u16string> out;
  WCHAR name[256];
  // The count is both input and output: it goes in as the room in the buffer and comes back as the
  // length of the name. The loop sets it to 256 again each time, or after reading "v1" the next
  // call would be told there is room for only 2 characters.
  DWORD chars = 256;
  for (DWORD i = 0; RegEnumValueW(key, i, name, &chars, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
       ++i, chars = 256)
    out.push_back(name);
  return out;
}

// The length is given explicitly, so nulls inside the data are kept. It also decides whether a
// literal's terminator is part of the value: 8 bytes of u"abc" include it and 6 do not.
std::string Bytes(const void* p, size_t n) { return std::string(static_cast<const char*>(p), n); }

}  // namespace

TEST(Registry, NamesCompareWithoutCaseAndKeepTheirCase) {
  DWORD disposition = 0;
  Key k = Create(HKEY_LOCAL_MACHINE, u"Software\\CaseTest\\MixedKey", KEY_ALL_ACCESS, &disposition);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  // A second, separate handle to the same key. Writing through one and reading through the other
  // shows that the values belong to the key and not to the handle.
  Key again = Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\casetest\\MIXEDKEY", KEY_ALL_ACCESS, &disposition);
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);

  SetString(k.get(), u"Language", u"German");
  EXPECT_EQ(GetString(again.get(), u"LANGUAGE"), u"German");
  SetString(again.get(), u"language", u"French");  // overwrites, keeps the first spelling
  EXPECT_THAT(ValueNames(k.get()), testing::ElementsAre(u"Language"));
  EXPECT_EQ(GetString(k.get(), u"Language"), u"French");

  Key parent = Own(nullptr);
  ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, u"software\\CASETEST", KEY_READ, &parent), ERROR_SUCCESS);
  EXPECT_THAT(Subkeys(parent.get()), testing::ElementsAre(u"MixedKey"));
  // The dump prints the spelling that is stored, not the one asked for. The \0 at the end of the
  // text is the stored terminator, made visible.
  EXPECT_EQ(plat::RegistryDump(u"HKLM\\SOFTWARE\\casetest"),
            "HKLM\\SOFTWARE\\CaseTest\n"  // a fresh machine spells it so
            "HKLM\\SOFTWARE\\CaseTest\\MixedKey\n"
            "  \"Language\" REG_SZ \"French\\0\"\n");
}

TEST(Registry, ValuesKeepTheirBytesExactly) {
  Key k = Create(HKEY_LOCAL_MACHINE, u"Software\\RawTest");
  const BYTE binary[] = {0, 1, 0, 0xFF, 0};
  const DWORD dword = 0x12345678;
  const uint64_t qword = 0x1122334455667788ull;
  // The cases cover data that does not fit its type, such as a string of an odd number of bytes or
  // a type number with no name here. The registry has to store such bytes without mending them.
  struct Case {
    const char16_t* name;
    DWORD type;
    // The exact data, held in a std::string because it may contain nulls. For example, the Multi
    // case is 9 characters, "one", null, "two", null and the literal's own terminator, and so 18
    // bytes.
    std::string bytes;
  } cases[] = {
      {u"WithTerminator", REG_SZ, Bytes(u"abc", 8)},
      {u"NoTerminator", REG_SZ, Bytes(u"abc", 6)},
      {u"OddLength", REG_SZ, Bytes(u"ab", 3)},
      {u"Empty", REG_SZ, ""},
      {u"Expand", REG_EXPAND_SZ, Bytes(u"%TEMP%\\x", 18)},
      {u"Multi", REG_MULTI_SZ, Bytes(u"one\0two\0", 18)},
      {u"Dword", REG_DWORD, Bytes(&dword, 4)},
      {u"Qword", REG_QWORD, Bytes(&qword, 8)},
      {u"Binary", REG_BINARY, Bytes(binary, sizeof binary)},
      {u"EmptyBinary", REG_BINARY, ""},
      {u"", REG_SZ, Bytes(u"default", 16)},
      {u"Odd type", 0x1234, Bytes("xyz", 3)},
  };
  // All values are written before the first is read back, so a write that disturbed an earlier
  // value would be noticed.
  for (const Case& c : cases) {
    ASSERT_EQ(RegSetValueExW(k.get(), c.name, 0, c.type, reinterpret_cast<const BYTE*>(c.bytes.data()),
                             static_cast<DWORD>(c.bytes.size())),
              ERROR_SUCCESS);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(plat::Utf8(c.name));
    DWORD type = 0, size = 0;
    // With no data buffer the call succeeds and reports the type and the size, which the second
    // call then uses.
    ASSERT_EQ(RegQueryValueExW(k.get(), c.name, nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(size, c.bytes.size());
    // The size passed in is the exact size of the value, although the buffer has 4 bytes more. No
    // terminator may be added to a string stored without one, so the four filler bytes must come
    // back as they were.
    std::string back(size + 4, '\x55');  // spare room must stay untouched
    ASSERT_EQ(RegQueryValueExW(k.get(), c.name, nullptr, &type, reinterpret_cast<BYTE*>(back.data()), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(back, c.bytes + "\x55\x55\x55\x55");
  }
  // A null name is the default value.
  EXPECT_EQ(GetString(k.get(), nullptr), u"default");
}

TEST(Registry, SizeQueryProtocol) {
  Key k = Create(HKEY_LOCAL_MACHINE, u"Software\\SizeTest");
  SetString(k.get(), u"Port", u"USB001");  // 14 bytes with the terminator
  BYTE buf[64];
  DWORD size = 0;
  EXPECT_EQ(RegQueryValueExW(k.get(), u"Port", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 14u);
  // One byte short. The call fails but puts the needed 14 into size, and the next call succeeds
  // because it passes that same variable on.
  size = 13;
  EXPECT_EQ(RegQueryValueExW(k.get(), u"Port", nullptr, nullptr, buf, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 14u);
  EXPECT_EQ(RegQueryValueExW(k.get(), u"Port", nullptr, nullptr, buf, &size), ERROR_SUCCESS);
  // A data buffer without a size is refused, since the call cannot know how much room there is.
  // With neither of them, as in the next call, it only tells whether the value exists.
  EXPECT_EQ(RegQueryValueExW(k.get(), u"Port", nullptr, nullptr, buf, nullptr), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegQueryValueExW(k.get(), u"Port", nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(RegQueryValueExW(k.get(), u"Missing", nullptr, nullptr, buf, &size), ERROR_FILE_NOT_FOUND);

  // Enumeration: a name buffer too small, then data too small.
  WCHAR name[8];
  DWORD chars = 4;  // "Port" needs 5 with its terminator
  EXPECT_EQ(RegEnumValueW(k.get(), 0, name, &chars, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
  chars = 5;
  // Now the name fits and the data does not. The call still fails, and size comes back as the 14
  // bytes needed, not the 2 that were offered.
  size = 2;
  DWORD type = 0;
  EXPECT_EQ(RegEnumValueW(k.get(), 0, name, &chars, nullptr, &type, buf, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 14u);
  chars = 5;
  EXPECT_EQ(RegEnumValueW(k.get(), 0, name, &chars, nullptr, &type, buf, &size), ERROR_SUCCESS);
  // The count went in as 5, with room for the terminator, and comes back as 4, without it.
  EXPECT_EQ(chars, 4u);
  EXPECT_EQ(std::u16string(name), u"Port");
  EXPECT_EQ(type, REG_SZ);

  Key sub = Create(k.get(), u"LongerName");
  chars = 10;  // needs 11
  EXPECT_EQ(RegEnumKeyExW(k.get(), 0, name, &chars, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
  // This form takes the room by value and has no way to report the length needed. Eight characters
  // cannot hold the ten letters of the name and its terminator.
  EXPECT_EQ(RegEnumKeyW(k.get(), 0, name, 8), ERROR_MORE_DATA);
}

TEST(Registry, CreateMakesIntermediateKeysAndJournals) {
  // The journal is compared as a whole at the end, so entries made by earlier work have to go
  // first.
  plat::JournalClear();
  DWORD disposition = 0;
  Key k = Create(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Control\\DeviceClasses\\{X}\\#\\Device Parameters",
                 KEY_ALL_ACCESS, &disposition);
  // The disposition speaks of the last key of the path. The keys made on the way to it are neither
  // reported here nor given journal entries of their own: the list below has a single "create"
  // line, with the full path.
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  EXPECT_TRUE(Exists(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Control\\DeviceClasses\\{X}"));
  const DWORD port = 7;
  ASSERT_EQ(RegSetValueExW(k.get(), u"Port Number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&port), 4),
            ERROR_SUCCESS);
  ASSERT_EQ(RegDeleteValueW(k.get(), u"port number"), ERROR_SUCCESS);
  // The second delete fails and must leave no trace in the journal. The entry of the first one
  // shows the name as it was stored, "Port Number", and not as the caller spelled it.
  EXPECT_EQ(RegDeleteValueW(k.get(), u"port number"), ERROR_FILE_NOT_FOUND);
  std::vector<std::string> texts;
  for (const auto& e : plat::JournalEntries("registry")) texts.push_back(e.text);
  EXPECT_THAT(texts, testing::ElementsAre(
                         "create HKLM\\SYSTEM\\CurrentControlSet\\Control\\DeviceClasses\\{X}\\#\\Device Parameters",
                         "set HKLM\\SYSTEM\\CurrentControlSet\\Control\\DeviceClasses\\{X}\\#\\Device Parameters\\Port Number",
                         "delete value HKLM\\SYSTEM\\CurrentControlSet\\Control\\DeviceClasses\\{X}\\#\\Device "
                         "Parameters\\Port Number"));
}

TEST(Registry, DeleteKeyRefusesAKeyWithSubkeys) {
  // The result is dropped, so no handle to the deepest key stays open during the deletions below.
  Create(HKEY_LOCAL_MACHINE, u"Software\\DelTest\\Parent\\Child\\Grandchild");
  EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Software\\DelTest\\Parent"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteKeyExW(HKEY_LOCAL_MACHINE, u"Software\\DelTest\\Parent", KEY_WOW64_64KEY, 0),
            ERROR_ACCESS_DENIED);
  // A refused deletion must not have removed part of the tree. After this the keys go one at a
  // time from the deepest up, since each can be deleted only once it has no subkeys.
  EXPECT_TRUE(Exists(HKEY_LOCAL_MACHINE, u"Software\\DelTest\\Parent\\Child\\Grandchild"));
  EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Software\\DelTest\\Parent\\Child\\Grandchild"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Software\\DelTest\\Parent\\Child\\Grandchild"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Software\\DelTest\\Parent\\Child"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"software\\deltest\\parent"), ERROR_SUCCESS);
  EXPECT_FALSE(Exists(HKEY_LOCAL_MACHINE, u"Software\\DelTest\\Parent"));
  // The roots stay.
  EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u""), ERROR_ACCESS_DENIED);
  // ".." is not a step to the parent key. The call ends as it does for a key that does not exist.
  EXPECT_EQ(RegDeleteTreeW(HKEY_USERS, u"..\\x"), ERROR_FILE_NOT_FOUND);
}

TEST(Registry, DeleteTreeForms) {
  struct Case {
    const char* what;
    std::function<LSTATUS()> call;
    // True for the form given no subkey name: it empties the key behind the handle, values and
    // subkeys alike, but leaves the key itself.
    bool keyStays;
  } cases[] = {
      {"RegDeleteTreeW with a subkey", [] { return RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"Software\\TreeTest"); }, false},
      {"SHDeleteKeyW", [] { return SHDeleteKeyW(HKEY_LOCAL_MACHINE, u"Software\\TreeTest"); }, false},
      {"RegDeleteTreeW without a subkey",
       [] {
         // The call needs a handle to the key itself, so the lambda opens its own and closes it on
         // return.
         Key k = Own(nullptr);
         Open(HKEY_LOCAL_MACHINE, u"Software\\TreeTest", KEY_ALL_ACCESS, &k);
         return RegDeleteTreeW(k.get(), nullptr);
       },
       true},
  };
  // Each form gets the same tree, built anew: a value at the top, a chain three keys deep with a
  // value at its end, and a second branch. This shows that neither depth nor stored values hold a
  // deletion back.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Key top = Create(HKEY_LOCAL_MACHINE, u"Software\\TreeTest");
    SetString(top.get(), u"Top", u"x");
    Key deep = Create(top.get(), u"A\\B\\C");
    SetString(deep.get(), u"Deep", u"y");
    Create(top.get(), u"D");
    ASSERT_EQ(c.call(), ERROR_SUCCESS);
    EXPECT_EQ(Exists(HKEY_LOCAL_MACHINE, u"Software\\TreeTest"), c.keyStays);
    EXPECT_FALSE(Exists(HKEY_LOCAL_MACHINE, u"Software\\TreeTest\\A"));
    EXPECT_FALSE(Exists(HKEY_LOCAL_MACHINE, u"Software\\TreeTest\\D"));
    if (c.keyStays) {
      EXPECT_TRUE(ValueNames(top.get()).empty());
      // Removes the emptied key, so that it does not outlive the case that keeps it.
      RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Software\\TreeTest");
    }
    if (!c.keyStays) {
      // The call is made a second time, now that the tree is gone, and must report a missing key
      // instead of success.
      EXPECT_EQ(c.call(), ERROR_FILE_NOT_FOUND);
    }
  }
}

TEST(Registry, SubkeysEnumerateInUpperCaseOrderValuesInCreationOrderAndIndexesShiftAfterDelete) {
  Key k = Create(HKEY_LOCAL_MACHINE, u"Software\\EnumTest");
  // Made out of order on purpose, so that sorted output cannot come from creation order. In upper
  // case "AZ" comes before "A_B", because Z is 0x5A and the underscore 0x5F. In lower case z would
  // be 0x7A and the two would change places.
  for (const char16_t* name : {u"zeta", u"Alpha", u"mid", u"a_b", u"AZ"}) Create(k.get(), name);
  // Compared in upper case, "_" comes after the letters.
  EXPECT_THAT(Subkeys(k.get()), testing::ElementsAre(u"Alpha", u"AZ", u"a_b", u"mid", u"zeta"));
  RegDeleteKeyW(k.get(), u"a_b");
  RegDeleteKeyW(k.get(), u"AZ");
  Create(k.get(), u"Beta");
  for (const char16_t* name : {u"v3", u"v1", u"v2"}) SetString(k.get(), name, u"x");
  EXPECT_THAT(Subkeys(k.get()), testing::ElementsAre(u"Alpha", u"Beta", u"mid", u"zeta"));
  EXPECT_THAT(ValueNames(k.get()), testing::ElementsAre(u"v3", u"v1", u"v2"));

  // Deleting while walking by index: the next key moves to the index just read.
  WCHAR name[64];
  // The keys are now Alpha, Beta, mid and zeta, so index 1 is Beta. Once it is deleted, index 1 is
  // mid. A caller that deletes while walking must therefore stay at the same index, or it skips a
  // key.
  ASSERT_EQ(RegEnumKeyW(k.get(), 1, name, 64), ERROR_SUCCESS);
  ASSERT_EQ(RegDeleteKeyW(k.get(), name), ERROR_SUCCESS);
  ASSERT_EQ(RegEnumKeyW(k.get(), 1, name, 64), ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(name), u"mid");
  // Three keys are left, at indexes 0 to 2, so 3 is the first index past the end.
  EXPECT_EQ(RegEnumKeyW(k.get(), 3, name, 64), ERROR_NO_MORE_ITEMS);

  ASSERT_EQ(RegDeleteValueW(k.get(), u"V3"), ERROR_SUCCESS);
  // Overwriting does not move a value, while a new one goes to the end whatever its name. With v3
  // gone, v2 stays second and v0 comes last.
  SetString(k.get(), u"v2", u"overwritten");  // keeps its place
  SetString(k.get(), u"v0", u"new");
  EXPECT_THAT(ValueNames(k.get()), testing::ElementsAre(u"v1", u"v2", u"v0"));
}

TEST(Registry, QueryInfoKeyCountsAndLengths) {
  Key k = Create(HKEY_LOCAL_MACHINE, u"Software\\InfoTest");
  Create(k.get(), u"Short");
  Create(k.get(), u"TheLongestName");
  SetString(k.get(), u"Language", u"Simplified_Chinese");  // 38 bytes
  const DWORD d = 1;
  RegSetValueExW(k.get(), u"LongerValueName", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&d), 4);
  DWORD subkeys = 0, maxSub = 0, values = 0, maxValueName = 0, maxData = 0;
  FILETIME ft = {};
  ASSERT_EQ(RegQueryInfoKeyW(k.get(), nullptr, nullptr, nullptr, &subkeys, &maxSub, nullptr, &values, &maxValueName,
                             &maxData, nullptr, &ft),
            ERROR_SUCCESS);
  EXPECT_EQ(subkeys, 2u);
  // Name lengths are in characters without the terminator: "TheLongestName" is 14. A caller must
  // add 1 when it sizes a name buffer from them.
  EXPECT_EQ(maxSub, 14u);
  EXPECT_EQ(values, 2u);
  EXPECT_EQ(maxValueName, 15u);
  // The data length, unlike the name lengths, is in bytes and counts the stored terminator: (18 +
  // 1) * 2 = 38, more than the 4 bytes of the number.
  EXPECT_EQ(maxData, 38u);
  // A FILETIME counts steps of 100 nanoseconds from 1601, and its high half turns nonzero after
  // about seven minutes. Any real write time passes, and a field left at zero does not.
  EXPECT_NE(ft.dwHighDateTime, 0u);
}

TEST(Registry, Wow64ViewMapsSoftwareToWow6432Node) {
  // Two views exist only on a 64-bit machine, so the machine is made one before any key is
  // created.
  plat::SetMachineSetting("NativeArchitecture", "x64");
  Key k = Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Vendor32\\App", KEY_ALL_ACCESS | KEY_WOW64_32KEY);
  SetString(k.get(), u"Language", u"English");
  EXPECT_TRUE(Exists(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Wow6432Node\\Vendor32\\App", KEY_READ | KEY_WOW64_64KEY));
  // The key made in the 32-bit view must be absent from the 64-bit one. Looking for its parent
  // Vendor32 shows that the keys on the way were moved as well.
  EXPECT_FALSE(Exists(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Vendor32", KEY_READ | KEY_WOW64_64KEY));
  // Naming the 32-bit tree explicitly does not move it twice.
  EXPECT_TRUE(Exists(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Wow6432Node\\Vendor32\\App", KEY_READ | KEY_WOW64_32KEY));
  // Relative to an open SOFTWARE key the view applies too.
  Key software = Own(nullptr);
  ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, u"Software", KEY_READ, &software), ERROR_SUCCESS);
  // The handle was opened without a view flag. The flag given with this call decides, and the
  // relative path is looked up in the 32-bit tree.
  EXPECT_TRUE(Exists(software.get(), u"Vendor32\\App", KEY_READ | KEY_WOW64_32KEY));
#ifndef VX_X86
  // Without a flag the view follows the program's own width, so the same call has opposite results
  // in the two builds.
  EXPECT_FALSE(Exists(software.get(), u"Vendor32\\App"));  // the 64-bit view is the default here
#else
  EXPECT_TRUE(Exists(software.get(), u"Vendor32\\App"));
#endif
  // Classes: only the COM registration keys have a 32-bit copy; other keys
  // and the rest of the machine are shared.
  Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Classes\\CLSID\\{W}", KEY_ALL_ACCESS | KEY_WOW64_32KEY);
  // A file extension key under Classes is shared: made in the 32-bit view, it is found below at
  // the same path in the 64-bit one. The CLSID key made just before it appears under
  // Classes\Wow6432Node instead.
  Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Classes\\.w32", KEY_ALL_ACCESS | KEY_WOW64_32KEY);
  Create(HKEY_LOCAL_MACHINE, u"SYSTEM\\Shared32", KEY_ALL_ACCESS | KEY_WOW64_32KEY);
  EXPECT_TRUE(Exists(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Classes\\Wow6432Node\\CLSID\\{W}", KEY_READ | KEY_WOW64_64KEY));
  EXPECT_TRUE(Exists(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Classes\\.w32", KEY_READ | KEY_WOW64_64KEY));
  EXPECT_TRUE(Exists(HKEY_LOCAL_MACHINE, u"SYSTEM\\Shared32", KEY_READ | KEY_WOW64_64KEY));
  // Deleting in the 32-bit view.
  EXPECT_EQ(RegDeleteKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Vendor32\\App", KEY_WOW64_32KEY, 0), ERROR_SUCCESS);
  // Checked at the real place in the 64-bit view, so the deletion is shown to have reached the
  // 32-bit copy.
  EXPECT_FALSE(Exists(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Wow6432Node\\Vendor32\\App", KEY_READ | KEY_WOW64_64KEY));
}

// A 32-bit Windows has one registry: the view flags change nothing.
TEST(Registry, A32BitWindowsHasNoSecondView) {
  if (sizeof(void*) == 8) GTEST_SKIP() << "a 64-bit program has no 32-bit Windows to run on";
  plat::SetMachineSetting("NativeArchitecture", "x86");
  // Each view makes the key, finds it without any flag and deletes it again, so the next round
  // starts without it and a key left by one view cannot pass for the work of another.
  for (REGSAM view : {REGSAM(0), REGSAM(KEY_WOW64_32KEY), REGSAM(KEY_WOW64_64KEY)}) {
    SCOPED_TRACE(view);
    Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Vendor32\\App", KEY_ALL_ACCESS | view);
    EXPECT_TRUE(Exists(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Vendor32\\App"));
    EXPECT_FALSE(Exists(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Wow6432Node\\Vendor32"));
    EXPECT_EQ(RegDeleteKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Vendor32\\App", view, 0), ERROR_SUCCESS);
    EXPECT_FALSE(Exists(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Vendor32\\App"));
  }
}

TEST(Registry, ClassesRootMergesUserOverMachine) {
  Key machine = Create(HKEY_LOCAL_MACHINE, u"Software\\Classes\\MergeTest");
  Key machineServer = Create(machine.get(), u"InprocServer32");
  SetString(machineServer.get(), nullptr, u"C:\\machine.ocx");
  SetString(machine.get(), u"Shared", u"machine");
  SetString(machine.get(), u"MachineOnly", u"m");
  Create(machine.get(), u"MachineSub");
  Key user = Create(HKEY_CURRENT_USER, u"Software\\Classes\\MergeTest");
  SetString(user.get(), u"Shared", u"user");
  Create(user.get(), u"UserSub");
  // Differs from the machine's MachineSub only in case, so the merged list has to join the two and
  // choose one spelling.
  Create(user.get(), u"machinesub");  // the same key on both sides shows once

  Key merged = Own(nullptr);
  ASSERT_EQ(Open(HKEY_CLASSES_ROOT, u"MergeTest", KEY_ALL_ACCESS, &merged), ERROR_SUCCESS);
  // Both sides have this value, and the user's one hides the machine's. MachineOnly has no copy on
  // the user's side and shows through.
  EXPECT_EQ(GetString(merged.get(), u"Shared"), u"user");
  EXPECT_EQ(GetString(merged.get(), u"MachineOnly"), u"m");
  // Both sides in one sorted list, the user's spelling of a shared key first.
  EXPECT_THAT(Subkeys(merged.get()), testing::ElementsAre(u"InprocServer32", u"machinesub", u"UserSub"));
  // The user's values come first and then those of the machine that are not hidden, so Shared is
  // listed once.
  EXPECT_THAT(ValueNames(merged.get()), testing::ElementsAre(u"Shared", u"MachineOnly"));

  Key server = Own(nullptr);
  // InprocServer32 exists only on the machine's side, so this merged handle has no user's copy
  // behind it. That is why the value written through it further down lands in the machine's key.
  ASSERT_EQ(Open(HKEY_CLASSES_ROOT, u"MergeTest\\InprocServer32", KEY_ALL_ACCESS, &server), ERROR_SUCCESS);
  EXPECT_EQ(GetString(server.get(), nullptr), u"C:\\machine.ocx");

  // Values go to the user's copy when there is one; new keys to the machine.
  SetString(merged.get(), u"Written", u"w");
  EXPECT_EQ(GetString(user.get(), u"Written"), u"w");
  SetString(server.get(), u"ThreadingModel", u"Apartment");
  EXPECT_EQ(GetString(machineServer.get(), u"ThreadingModel"), u"Apartment");
  // MergeTest exists on both sides, and still the new subkey is made on the machine's. The rule
  // for new keys differs from the one for values, which go to the user's copy here.
  Create(HKEY_CLASSES_ROOT, u"MergeTest\\NewKey");
  EXPECT_TRUE(Exists(HKEY_LOCAL_MACHINE, u"Software\\Classes\\MergeTest\\NewKey"));
  EXPECT_FALSE(Exists(HKEY_CURRENT_USER, u"Software\\Classes\\MergeTest\\NewKey"));
  EXPECT_FALSE(Exists(HKEY_CLASSES_ROOT, u"NoSuchClass"));

  // One deletion through the merged root takes the key away on both sides. If only the user's copy
  // went, the machine's would show through again.
  EXPECT_EQ(SHDeleteKeyW(HKEY_CLASSES_ROOT, u"MergeTest"), ERROR_SUCCESS);
  EXPECT_FALSE(Exists(HKEY_LOCAL_MACHINE, u"Software\\Classes\\MergeTest"));
  EXPECT_FALSE(Exists(HKEY_CURRENT_USER, u"Software\\Classes\\MergeTest"));
}

TEST(Registry, CurrentUserAndCurrentConfigAreKeysOfTheMachine) {
  Key k = Create(HKEY_CURRENT_USER, u"Software\\Noviqo\\UserTest");
  SetString(k.get(), u"CurrentVersion", u"1.0");
  // Found below HKEY_USERS under a SID-like name.
  Key users = Own(nullptr);
  ASSERT_EQ(Open(HKEY_USERS, nullptr, KEY_READ, &users), ERROR_SUCCESS);
  // Counted and not just looked for: the key must be under exactly one user, so a copy written to
  // a second user's tree fails the test too.
  int found = 0;
  for (const auto& sid : Subkeys(users.get())) {
    if (sid.rfind(u"S-1-5-21-", 0) == 0 && Exists(users.get(), (sid + u"\\Software\\Noviqo\\UserTest").c_str()))
      ++found;
  }
  EXPECT_EQ(found, 1);
  EXPECT_EQ(plat::RegistryDump(u"HKCU\\Software\\Noviqo\\UserTest"),
            "HKCU\\Software\\Noviqo\\UserTest\n  \"CurrentVersion\" REG_SZ \"1.0\\0\"\n");

  // Another user has another HKEY_CURRENT_USER.
  std::string before = plat::MachineSetting("UserName", "User");
  // HKEY_CURRENT_USER follows this setting even while the process runs. The old name is kept and
  // put back, and the last check shows that the first user's key was only out of sight.
  plat::SetMachineSetting("UserName", "Other");
  EXPECT_FALSE(Exists(HKEY_CURRENT_USER, u"Software\\Noviqo\\UserTest"));
  plat::SetMachineSetting("UserName", before);
  EXPECT_TRUE(Exists(HKEY_CURRENT_USER, u"Software\\Noviqo\\UserTest"));

  // HKEY_CURRENT_CONFIG is the current hardware profile of the machine.
  Create(HKEY_CURRENT_CONFIG, u"Software\\ConfigTest");
  EXPECT_TRUE(Exists(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Hardware Profiles\\Current\\Software\\ConfigTest"));
}

TEST(Registry, BadHandlesAndBadInputFailCleanly) {
  Key k = Create(HKEY_LOCAL_MACHINE, u"Software\\BadInput\\Doomed");
  // The Key goes on owning this handle, so it is still open when its registry key is deleted. Such
  // a handle reports ERROR_KEY_DELETED, while a handle that is not open reports
  // ERROR_INVALID_HANDLE.
  HKEY doomed = k.get();
  ASSERT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Software\\BadInput\\Doomed"), ERROR_SUCCESS);
  Key closed = Create(HKEY_LOCAL_MACHINE, u"Software\\BadInput\\Closed");
  // The raw value is copied before reset() closes the handle, leaving a number that was once valid
  // and no longer is.
  HKEY closedValue = closed.get();
  closed.reset();
  HKEY bogus = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x12345));

  WCHAR name[16];
  DWORD chars = 16, size = 16, type;
  BYTE data[16];
  // Starts as something other than null, so that the first failed create can be seen to clear it.
  HKEY out = reinterpret_cast<HKEY>(1);
  struct Case {
    HKEY key;
    LSTATUS expected;
  } cases[] = {{bogus, ERROR_INVALID_HANDLE}, {closedValue, ERROR_INVALID_HANDLE}, {doomed, ERROR_KEY_DELETED}};
  // Every call must refuse the handle with the same code. The shared counts and sizes are not set
  // again between calls, since each of these is expected to fail on its handle.
  for (const Case& c : cases) {
    SCOPED_TRACE(reinterpret_cast<uintptr_t>(c.key));
    EXPECT_EQ(RegQueryValueExW(c.key, u"x", nullptr, &type, data, &size), c.expected);
    EXPECT_EQ(RegSetValueExW(c.key, u"x", 0, REG_BINARY, data, 1), c.expected);
    EXPECT_EQ(RegDeleteValueW(c.key, u"x"), c.expected);
    EXPECT_EQ(RegEnumKeyExW(c.key, 0, name, &chars, nullptr, nullptr, nullptr, nullptr), c.expected);
    EXPECT_EQ(RegEnumValueW(c.key, 0, name, &chars, nullptr, nullptr, nullptr, nullptr), c.expected);
    EXPECT_EQ(RegQueryInfoKeyW(c.key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr),
              c.expected);
    EXPECT_EQ(RegCreateKeyExW(c.key, u"sub", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &out, nullptr), c.expected);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(RegDeleteTreeW(c.key, nullptr), c.expected);
    EXPECT_EQ(RegFlushKey(c.key), c.expected);
  }
  EXPECT_EQ(RegCloseKey(bogus), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegCloseKey(closedValue), ERROR_INVALID_HANDLE);
  // Closing a predefined root succeeds and has no lasting effect: the calls below go on using it.
  EXPECT_EQ(RegCloseKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);

  // Missing keys, bad paths and missing out-parameters.
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\NoSuchKey", 0, KEY_READ, &out), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"\\Software", 0, KEY_READ, &out), ERROR_BAD_PATHNAME);
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software", 0, KEY_READ, nullptr), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, nullptr, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &out, nullptr),
            ERROR_INVALID_PARAMETER);
  // 300 characters, where a key name may have at most 255.
  std::u16string longName(300, u'k');
  EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, longName.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &out,
                            nullptr),
            ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, nullptr), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Software\\NoSuchKey"), ERROR_FILE_NOT_FOUND);
  // No data but a size of 4: the call must report this as an error and not read through the null
  // pointer.
  EXPECT_EQ(RegSetValueExW(HKEY_LOCAL_MACHINE, u"x", 0, REG_BINARY, nullptr, 4), ERROR_NOACCESS);
  EXPECT_EQ(RegEnumKeyExW(HKEY_LOCAL_MACHINE, 0, nullptr, &chars, nullptr, nullptr, nullptr, nullptr),
            ERROR_INVALID_PARAMETER);
  // An index far past the end gives the same answer as the first one past it, so a walk ends the
  // same way wherever it stops.
  EXPECT_EQ(RegEnumKeyW(HKEY_LOCAL_MACHINE, 100000, name, 16), ERROR_NO_MORE_ITEMS);
  EXPECT_EQ(plat::RegistryDump(u"HKLM\\Software\\NoSuchKey"), "");
}

TEST(Registry, AccessRightsOfAHandleAreEnforced) {
  Create(HKEY_LOCAL_MACHINE, u"Software\\AccessTest\\Sub");
  Key readOnly = Own(nullptr), writeOnly = Own(nullptr);
  ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, u"Software\\AccessTest", KEY_READ, &readOnly), ERROR_SUCCESS);
  // This handle has the right to set values and nothing more. What it may do was fixed when it was
  // opened, so reading through it fails even though the same program can read the key through the
  // other handle.
  ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, u"Software\\AccessTest", KEY_SET_VALUE, &writeOnly), ERROR_SUCCESS);
  const BYTE b = 1;
  EXPECT_EQ(RegSetValueExW(readOnly.get(), u"x", 0, REG_BINARY, &b, 1), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegSetValueExW(writeOnly.get(), u"x", 0, REG_BINARY, &b, 1), ERROR_SUCCESS);
  DWORD size = 0;
  // Asking only for the size is reading too, and needs the right to query.
  EXPECT_EQ(RegQueryValueExW(writeOnly.get(), u"x", nullptr, nullptr, nullptr, &size), ERROR_ACCESS_DENIED);
  // The read-only handle finds the value just written through the other one, which shows that the
  // refusal above came from the handle and not from a missing value.
  EXPECT_EQ(RegQueryValueExW(readOnly.get(), u"x", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
  WCHAR name[16];
  EXPECT_EQ(RegEnumKeyW(writeOnly.get(), 0, name, 16), ERROR_ACCESS_DENIED);
  HKEY out;
  // KEY_READ does not include the right to create subkeys, so making a new one is refused.
  EXPECT_EQ(RegCreateKeyExW(readOnly.get(), u"New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &out, nullptr),
            ERROR_ACCESS_DENIED);
  // Opening an existing subkey needs no right on the parent.
  ASSERT_EQ(RegCreateKeyExW(readOnly.get(), u"Sub", 0, nullptr, 0, KEY_READ, nullptr, &out, nullptr), ERROR_SUCCESS);
  RegCloseKey(out);
}

TEST(Registry, NarrowFormsConvertStrings) {
  Key k = Create(HKEY_LOCAL_MACHINE, u"Software\\NarrowTest");
  ASSERT_EQ(RegSetValueExA(k.get(), "Name", 0, REG_SZ, reinterpret_cast<const BYTE*>("abc"), 4), ERROR_SUCCESS);
  // Three bytes without a terminator become three wide characters, 6 bytes, and none is added.
  // "Name", set with 4 bytes, becomes 8.
  ASSERT_EQ(RegSetValueExA(k.get(), "NoZero", 0, REG_SZ, reinterpret_cast<const BYTE*>("abc"), 3), ERROR_SUCCESS);
  const DWORD d = 5;
  // Only text is converted. The four bytes of a number have to pass through both narrow calls as
  // they are, which the last check confirms.
  ASSERT_EQ(RegSetValueExA(k.get(), "Num", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&d), 4), ERROR_SUCCESS);

  DWORD size = 0;
  ASSERT_EQ(RegQueryValueExW(k.get(), u"name", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 8u);
  ASSERT_EQ(RegQueryValueExW(k.get(), u"NoZero", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 6u);

  HKEY opened;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "software\\narrowtest", 0, KEY_READ, &opened), ERROR_SUCCESS);
  // From here the Key closes the handle, also when an ASSERT below leaves the test early. The raw
  // value remains usable as long as the Key lives.
  Key owned = Own(opened);
  char text[8] = {};
  size = 3;
  DWORD type = 0;
  EXPECT_EQ(RegQueryValueExA(opened, "Name", nullptr, &type, reinterpret_cast<BYTE*>(text), &size), ERROR_MORE_DATA);
  // The size needed is counted in narrow bytes, "abc" and its terminator, and not in the 8 bytes
  // that are stored.
  EXPECT_EQ(size, 4u);
  ASSERT_EQ(RegQueryValueExA(opened, "Name", nullptr, &type, reinterpret_cast<BYTE*>(text), &size), ERROR_SUCCESS);
  EXPECT_EQ(std::string(text, size), std::string("abc", 4));
  EXPECT_EQ(type, REG_SZ);
  DWORD num = 0;
  size = 4;
  ASSERT_EQ(RegQueryValueExA(opened, "Num", nullptr, &type, reinterpret_cast<BYTE*>(&num), &size), ERROR_SUCCESS);
  EXPECT_EQ(num, 5u);
}

TEST(Registry, GetValueChecksTypesAndTerminatesStrings) {
  Key k = Create(HKEY_LOCAL_MACHINE, u"Software\\GetValueTest\\Sub");
  // Stored as 6 bytes without a terminator, so the checks below can see RegGetValueW add one.
  SetString(k.get(), u"Bare", u"abc", false);
  const DWORD d = 42;
  RegSetValueExW(k.get(), u"Num", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&d), 4);
  // Makes the key "Made" on the way, as no earlier step created it. The list is stored as three
  // characters, a, null and b, without either of the nulls that should end it.
  ASSERT_EQ(RegSetKeyValueW(HKEY_LOCAL_MACHINE, u"Software\\GetValueTest\\Made", u"List", REG_MULTI_SZ, u"a\0b", 6),
            ERROR_SUCCESS);

  WCHAR text[16];
  DWORD size = 0, type = 0;
  EXPECT_EQ(RegGetValueW(HKEY_LOCAL_MACHINE, u"Software\\GetValueTest\\Sub", u"Bare", RRF_RT_REG_SZ, &type, nullptr,
                         &size),
            ERROR_SUCCESS);
  EXPECT_EQ(size, 8u);  // the terminator it adds counts
  size = sizeof text;
  // With a null subkey the value is read from the handle's own key.
  ASSERT_EQ(RegGetValueW(k.get(), nullptr, u"Bare", RRF_RT_REG_SZ, &type, text, &size), ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(text), u"abc");
  EXPECT_EQ(type, REG_SZ);

  DWORD num = 0;
  size = 4;
  EXPECT_EQ(RegGetValueW(k.get(), nullptr, u"Num", RRF_RT_DWORD, nullptr, &num, &size), ERROR_SUCCESS);
  EXPECT_EQ(num, 42u);
  size = sizeof text;
  // The buffer still holds "abc" from the read above. RRF_ZEROONFAILURE must clear it, so a caller
  // that ignores the error does not go on with old text.
  EXPECT_EQ(RegGetValueW(k.get(), nullptr, u"Num", RRF_RT_REG_SZ | RRF_ZEROONFAILURE, nullptr, text, &size),
            ERROR_UNSUPPORTED_TYPE);
  EXPECT_EQ(text[0], 0);
  size = sizeof text;
  ASSERT_EQ(RegGetValueW(HKEY_LOCAL_MACHINE, u"Software\\GetValueTest\\Made", u"List", RRF_RT_REG_MULTI_SZ, &type,
                         text, &size),
            ERROR_SUCCESS);
  // Two nulls were added, one to end the last string and one to end the list, so 3 stored
  // characters come back as 5.
  EXPECT_EQ(std::u16string(text, size / 2), std::u16string(u"a\0b\0\0", 5));
  size = 2;
  EXPECT_EQ(RegGetValueW(k.get(), nullptr, u"Bare", RRF_RT_ANY, nullptr, text, &size), ERROR_MORE_DATA);
  // The size reported on failure counts the terminator that would be added: 6 stored bytes and 2
  // more.
  EXPECT_EQ(size, 8u);
  EXPECT_EQ(RegGetValueW(k.get(), nullptr, u"Missing", RRF_RT_ANY, nullptr, text, &size), ERROR_FILE_NOT_FOUND);

  // REG_EXPAND_SZ comes back expanded as REG_SZ unless asked otherwise.
  ASSERT_TRUE(SetEnvironmentVariableW(u"VXREGTEST", u"C:\\T"));
  const char16_t expand[] = u"%VXREGTEST%\\x";
  // sizeof counts the array's terminator, so the value is stored with it: 14 characters, 28 bytes,
  // which still fits the 32 bytes of text when it is read back unexpanded.
  RegSetValueExW(k.get(), u"Path", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(expand), sizeof expand);
  size = sizeof text;
  // Asking for REG_SZ accepts this value although it is stored as REG_EXPAND_SZ, because it counts
  // as REG_SZ once expanded.
  ASSERT_EQ(RegGetValueW(k.get(), nullptr, u"Path", RRF_RT_REG_SZ, &type, text, &size), ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(text), u"C:\\T\\x");
  EXPECT_EQ(type, REG_SZ);
  size = sizeof text;
  ASSERT_EQ(RegGetValueW(k.get(), nullptr, u"Path", RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, &type, text, &size),
            ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(text), expand);
  EXPECT_EQ(type, REG_EXPAND_SZ);
  EXPECT_EQ(RegGetValueW(k.get(), nullptr, u"Path", RRF_RT_REG_EXPAND_SZ, &type, text, &size),
            ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegGetValueW(k.get(), u"NoSub", u"Bare", RRF_RT_ANY, nullptr, text, &size), ERROR_FILE_NOT_FOUND);
}

TEST(Registry, ThreadsWriteAtTheSameTime) {
  constexpr int kThreads = 4, kValues = 30;
  std::vector<std::thread> threads;
  // Each thread has a key of its own and also writes to the shared parent. The first kind of write
  // tests that nothing is lost, the second that several threads setting the same name do not make
  // it twice.
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      std::u16string path = u"Software\\ThreadTest\\T" + plat::Utf16(std::to_string(t));
      HKEY h;
      // A thread that cannot make its key just ends. The failure is not lost, as the number of
      // subkeys counted after the joins then falls short.
      if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr))
        return;
      for (int i = 0; i < kValues; ++i) {
        DWORD v = static_cast<DWORD>(i);
        std::u16string name = u"v" + plat::Utf16(std::to_string(i));
        RegSetValueExW(h, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4);
        // The names v0 to v29 are the same in every thread, so 4 * 30 = 120 writes to the parent
        // must leave 30 values there.
        RegSetKeyValueW(HKEY_LOCAL_MACHINE, u"Software\\ThreadTest", name.c_str(), REG_DWORD, &v, 4);
      }
      RegCloseKey(h);
    });
  }
  // Counting starts only when all writers have finished, so the totals are final.
  for (auto& th : threads) th.join();
  Key top = Own(nullptr);
  ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, u"Software\\ThreadTest", KEY_READ, &top), ERROR_SUCCESS);
  EXPECT_EQ(Subkeys(top.get()).size(), static_cast<size_t>(kThreads));
  for (const auto& name : Subkeys(top.get())) {
    Key k = Own(nullptr);
    ASSERT_EQ(Open(top.get(), name.c_str(), KEY_READ, &k), ERROR_SUCCESS);
    EXPECT_EQ(ValueNames(k.get()).size(), static_cast<size_t>(kValues));
  }
  EXPECT_EQ(ValueNames(top.get()).size(), static_cast<size_t>(kValues));
}
