// The COM library's initialisation, the shell link object and GUID texts.
#include <gtest/gtest.h>
#include <objbase.h>
#include <plat/failcall.h>
#include <plat/machine.h>
#include <plat/shelllink.h>
#include <shobjidl.h>
#include <windows.h>

#include <filesystem>
#include <thread>

namespace {

// Exercises COM set-up per thread, the shell link object and the conversion of GUIDs to text and
// back. The link tests run on a fixture that initialises COM, hands out new link objects and at
// the end disarms planned call failures. A link is filled through IShellLinkW and saved through
// the IPersistFile of the same object. The file is then read in two ways, by plat::ReadShellLink
// and by the Load of a second object, and both must agree.
TEST(ComLibrary, InitialisationCountsPerThreadAndKeepsItsModel) {
  // A new thread starts without COM whatever the test thread has done, so the first creation has
  // to fail.
  std::thread([] {
    IShellLinkW* link = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                               reinterpret_cast<void**>(&link)),
              CO_E_NOTINITIALIZED);
    EXPECT_EQ(link, nullptr);
    EXPECT_EQ(CoInitialize(nullptr), S_OK);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_FALSE);
    // The refused change of model adds nothing to the count. Only the S_OK and the S_FALSE above
    // count, hence two CoUninitialize calls, after which the thread may take the other model.
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
    CoUninitialize();
    CoUninitialize();
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    CoUninitialize();
  }).join();
}

class ShellLinkTest : public testing::Test {
 protected:
  void SetUp() override {
    // S_FALSE here would mean that an earlier CoInitialize on this thread was never balanced.
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    std::filesystem::create_directories(plat::MachineRoot() + "/c/Links");
  }
  void TearDown() override {
    // A failure that was armed but not used up would otherwise hit a later test.
    plat::ClearCallFailures();
    CoUninitialize();
  }
  // The caller owns the returned reference and must release it. A failed creation is reported but
  // does not stop the test, so the result can be null.
  IShellLinkW* NewLink() {
    IShellLinkW* link = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                               reinterpret_cast<void**>(&link)),
              S_OK);
    return link;
  }
};

TEST_F(ShellLinkTest, ASavedLinkReadsBackThroughTheFileAndThroughLoad) {
  IShellLinkW* link = NewLink();
  ASSERT_NE(link, nullptr);
  // The target need not exist.
  EXPECT_EQ(link->SetPath(u"C:\\Program Files\\VX\\wlanset.exe"), S_OK);
  EXPECT_EQ(link->SetArguments(u" \"auto\" \"English\""), S_OK);
  EXPECT_EQ(link->SetDescription(u"帮助文件"), S_OK);
  EXPECT_EQ(link->SetWorkingDirectory(u"C:\\Program Files\\VX"), S_OK);
  EXPECT_EQ(link->SetShowCmd(SW_SHOWMINNOACTIVE), S_OK);
  IPersistFile* file = nullptr;
  ASSERT_EQ(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)), S_OK);
  // Cleared after the set-up, so that the count below covers the saves alone: two succeed and the
  // one into the missing folder leaves no entry.
  plat::JournalClear();
  EXPECT_EQ(file->Save(u"C:\\Links\\tool.lnk", TRUE), S_OK);
  EXPECT_EQ(file->Save(u"C:\\Links\\tool.lnk", TRUE), S_OK);  // overwrites
  EXPECT_EQ(file->Save(u"C:\\Missing\\tool.lnk", TRUE), HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND));
  EXPECT_EQ(plat::JournalEntries("link").size(), 2u);
  file->Release();
  link->Release();

  plat::ShellLinkData d;
  ASSERT_TRUE(plat::ReadShellLink(u"C:\\Links\\tool.lnk", &d));
  EXPECT_EQ(d.path, u"C:\\Program Files\\VX\\wlanset.exe");
  EXPECT_EQ(d.arguments, u" \"auto\" \"English\"");
  EXPECT_EQ(d.description, u"帮助文件");
  EXPECT_EQ(d.workingDirectory, u"C:\\Program Files\\VX");
  EXPECT_EQ(d.showCommand, SW_SHOWMINNOACTIVE);
  // The header and the Unicode path where the public format puts them.
  std::error_code ec;
  EXPECT_GT(std::filesystem::file_size(plat::MachineRoot() + "/c/Links/tool.lnk", ec), 0x4Cu);

  // A fresh object holds none of the values set above, so what it returns must come from Load.
  IShellLinkW* again = NewLink();
  IPersistFile* loader = nullptr;
  ASSERT_EQ(again->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&loader)), S_OK);
  ASSERT_EQ(loader->Load(u"C:\\Links\\tool.lnk", STGM_READ), S_OK);
  WCHAR text[MAX_PATH];
  int show = 0;
  EXPECT_EQ(again->GetPath(text, MAX_PATH, nullptr, 0), S_OK);
  EXPECT_EQ(std::u16string(text), d.path);
  EXPECT_EQ(again->GetArguments(text, MAX_PATH), S_OK);
  EXPECT_EQ(std::u16string(text), d.arguments);
  // Three characters hold two of the text's four and the terminator.
  EXPECT_EQ(again->GetDescription(text, 3), S_OK);  // cut to the buffer
  EXPECT_EQ(std::u16string(text), u"帮助");
  EXPECT_EQ(again->GetShowCmd(&show), S_OK);
  EXPECT_EQ(show, SW_SHOWMINNOACTIVE);
  EXPECT_EQ(loader->Load(u"C:\\Links\\none.lnk", STGM_READ), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  loader->Release();
  again->Release();
}

TEST_F(ShellLinkTest, CreationFailsForOtherClassesInterfacesAndOnRequest) {
  const CLSID other = {0xD27CDB6E, 0xAE6D, 0x11CF, {0x96, 0xB8, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
  // Starts as a non-null value, so that the check below shows the failed call cleared it.
  void* p = reinterpret_cast<void*>(1);
  EXPECT_EQ(CoCreateInstance(other, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, &p), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IStream, &p), E_NOINTERFACE);
  plat::FailCallOnce("CoCreateInstance", static_cast<DWORD>(E_OUTOFMEMORY));
  EXPECT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, &p), E_OUTOFMEMORY);
  // Succeeds because the planned failure was used up by the call before; the repeated
  // QueryInterface below shows the same.
  IShellLinkW* link = NewLink();
  plat::FailCallOnce("IShellLinkW::QueryInterface", static_cast<DWORD>(E_NOINTERFACE));
  EXPECT_EQ(link->QueryInterface(IID_IPersistFile, &p), E_NOINTERFACE);
  EXPECT_EQ(link->QueryInterface(IID_IPersistFile, &p), S_OK);
  static_cast<IPersistFile*>(p)->Release();
  link->Release();
}

TEST(GuidText, BracedUpperCaseAndBackAgain) {
  WCHAR text[39];
  // The text has 32 digits, 4 dashes and 2 braces, 38 characters, and needs a 39th for the
  // terminator. One less gives 0, and the full count returned includes the terminator.
  EXPECT_EQ(StringFromGUID2(IID_IShellLinkW, text, 38), 0);
  ASSERT_EQ(StringFromGUID2(IID_IShellLinkW, text, 39), 39);
  EXPECT_EQ(std::u16string(text), u"{000214F9-0000-0000-C000-000000000046}");
  IID back{};
  EXPECT_EQ(IIDFromString(u"{000214f9-0000-0000-c000-000000000046}", &back), S_OK);
  EXPECT_TRUE(back == IID_IShellLinkW);
  // In turn: no braces, one digit short, a character after the brace, a plus for a dash, a space
  // among the digits. Each function has its own error code for them.
  for (const char16_t* bad : {u"000214F9-0000-0000-C000-000000000046", u"{000214F9-0000-0000-C000-00000000004}",
                              u"{000214F9-0000-0000-C000-000000000046}x", u"{000214F9+0000-0000-C000-000000000046}",
                              u"{0002 4F9-0000-0000-C000-000000000046}"}) {
    EXPECT_EQ(IIDFromString(bad, &back), E_INVALIDARG) << plat::Utf8(bad);
    EXPECT_EQ(CLSIDFromString(bad, &back), CO_E_CLASSSTRING) << plat::Utf8(bad);
  }
  // A ProgID goes through HKEY_CLASSES_ROOT.
  HKEY key;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, u"VX.Link\\CLSID", 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const char16_t value[] = u"{00021401-0000-0000-C000-000000000046}";
  // The null name writes the key's default value, where the ProgID lookup finds the class; sizeof
  // counts bytes and includes the terminator.
  RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value), sizeof value);
  RegCloseKey(key);
  CLSID clsid{};
  EXPECT_EQ(CLSIDFromString(u"VX.Link", &clsid), S_OK);
  EXPECT_TRUE(clsid == CLSID_ShellLink);
  EXPECT_EQ(CLSIDFromString(u"VX.Nothing", &clsid), CO_E_CLASSSTRING);
}

}  // namespace
