// Resource modules: compiling a description, string and resource lookup,
// dialog templates, version blocks, and refusal of malformed modules.
#include <gtest/gtest.h>
#include <plat/machine.h>
#include <windows.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <random>

#include "heap_in_use.h"
#include "res_module.h"

namespace {

// Compiles resource descriptions into modules and checks what the Win32 resource calls and the
// plat::res parsers make of them. The fixture tests work on a module compiled afresh in SetUp,
// while the compile tests feed in short texts or small files they write themselves. The malformed
// tests start from good bytes, damage them and expect a refusal, both from the parsers in memory
// and from OpenModule on a file. Those edits use fixed byte offsets, so a change to the module
// layout or the dialog template writer has to be carried over to them.
std::string Fixture(const char* name) { return std::string(VX_TEST_FIXTURE_DIR) + "/" + name; }

std::string BuildDir() {
  std::string d = plat::MachineRoot() + "/res";
  std::filesystem::create_directories(d);
  return d;
}

// Compiles the basic fixture once per test and opens it as a data-file module.
class ResModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = BuildDir() + "/basic.vxres";
    std::string error;
    ASSERT_TRUE(plat::res::CompileModule(Fixture("res_basic.rc"), path_, &error)) << error;
    module_ = plat::res::OpenModule(path_, &error);
    ASSERT_NE(module_, nullptr) << error;
  }
  void TearDown() override { plat::res::CloseModule(module_); }
  // Kept beside the handle because the version test reads the block from the file and not from the
  // open module.
  std::string path_;
  // gtest runs TearDown even when SetUp fails, so CloseModule may be handed this before any module
  // is open. It must hold a defined value by then.
  HMODULE module_ = nullptr;
};

TEST_F(ResModuleTest, LoadStringByIdAndMissingIdGivesZero) {
  // Strings are stored in blocks of 16, so ids 15 and 16 sit on either side of a border: 15 / 16 =
  // 0 and 16 / 16 = 1. Id 107 shares block 6 with 106 but has no text, whereas 5000 would need
  // block 312, which is absent. Both kinds of miss must look the same to the caller.
  struct Case {
    UINT id;
    const char16_t* text;  // null: missing
  } cases[] = {
      {106, u"Basic"},  // the US English table wins over the French one
      {202, u"My Favorite"},
      {207, u"The device could not be queried.\nCheck the connection."},
      {4017, u"Tray 1"},
      {15, u"last of block 0"},
      {16, u"first of block 1"},
      {107, nullptr},   // in a block that exists
      {5000, nullptr},  // in a block that does not
  };
  for (const Case& c : cases) {
    WCHAR buf[128];
    // A nonzero first character shows that a miss really writes an empty string and does not just
    // leave the buffer alone.
    buf[0] = u'x';
    int n = LoadStringW(module_, c.id, buf, 128);
    if (!c.text) {
      EXPECT_EQ(n, 0) << c.id;
      EXPECT_EQ(buf[0], 0) << c.id;
    } else {
      EXPECT_EQ(std::u16string(buf), c.text) << c.id;
      EXPECT_EQ(n, static_cast<int>(std::u16string(c.text).size())) << c.id;
    }
  }
}

TEST_F(ResModuleTest, LoadStringTruncatesAndZeroBufferGivesPointer) {
  WCHAR small[4];
  // Four characters of room hold three of text and the terminator. The result counts what was
  // copied, 3, not the full length of 5.
  EXPECT_EQ(LoadStringW(module_, 106, small, 4), 3);
  EXPECT_EQ(std::u16string(small), u"Bas");

  const WCHAR* p = nullptr;
  // With a size of 0 the buffer argument is taken as the address of a pointer, which is set to the
  // text inside the module. That text has no terminator of its own, so the length returned must go
  // with it.
  int n = LoadStringW(module_, 202, reinterpret_cast<LPWSTR>(&p), 0);
  ASSERT_EQ(n, 11);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(std::u16string(p, n), u"My Favorite");

  char ansi[16];
  EXPECT_EQ(LoadStringA(module_, 4017, ansi, sizeof ansi), 6);
  EXPECT_STREQ(ansi, "Tray 1");
  EXPECT_EQ(LoadStringW(nullptr, 106, small, 4), 0);  // the program itself has no resources here
}

TEST_F(ResModuleTest, DialogAndBitmapSharingANumberAreToldApartByType) {
  HRSRC dlg = FindResourceW(module_, MAKEINTRESOURCEW(101), RT_DIALOG);
  HRSRC bmp = FindResourceW(module_, MAKEINTRESOURCEW(101), RT_BITMAP);
  ASSERT_NE(dlg, nullptr);
  ASSERT_NE(bmp, nullptr);
  EXPECT_NE(dlg, bmp);

  // The bitmap is a packed DIB of the 4 x 2 gray map.
  auto* info = static_cast<const BITMAPINFOHEADER*>(LockResource(LoadResource(module_, bmp)));
  // A packed DIB carries no file header, so the resource begins directly with biSize. The memory
  // belongs to the module and is not freed here.
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->biSize, 40u);
  EXPECT_EQ(info->biWidth, 4);
  EXPECT_EQ(info->biHeight, 2);

  const void* data = LockResource(LoadResource(module_, dlg));
  plat::res::DialogTemplate t;
  std::string error;
  // The resource size goes in with the pointer because the parser has to know where the template
  // ends.
  ASSERT_TRUE(plat::res::ParseDialogTemplate(data, SizeofResource(module_, dlg), &t, &error)) << error;
  EXPECT_TRUE(t.extended);
  EXPECT_EQ(t.style, 0x40000440u);  // WS_CHILD | DS_CONTROL | DS_SETFONT
  EXPECT_EQ(t.cx, 252);
  EXPECT_EQ(t.cy, 218);
  EXPECT_EQ(t.caption, u"Basic");
  EXPECT_TRUE(t.hasFont);
  EXPECT_EQ(t.pointSize, 8);
  EXPECT_EQ(t.faceName, u"MS Shell Dlg");
  ASSERT_EQ(t.items.size(), 6u);
  // The styles all begin with 0x5, the WS_CHILD | WS_VISIBLE a control starts with; the lower
  // digits are what its own statement adds.
  struct Item {
    DWORD id;
    const char16_t* cls;
    DWORD style;
  } items[] = {
      {1000, u"Static", 0x50000000},
      {1001, u"Edit", 0x50812000},
      {1002, u"Button", 0x50010003},
      {1003, u"ComboBox", 0x50210003},
      {1004, u"Static", 0x5000000E},
      {1005, u"SysListView32", 0x50800001},
  };
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(t.items[i].id, items[i].id);
    EXPECT_EQ(t.items[i].ClassName(), items[i].cls);
    EXPECT_EQ(t.items[i].style, items[i].style) << items[i].id;
  }
  EXPECT_EQ(t.items[0].text.text, u"Copies:");
  EXPECT_EQ(t.items[1].exStyle, 0x00000200u);
  // A control's text may be a number in place of characters, so isOrdinal tells which of the two
  // fields counts.
  EXPECT_TRUE(t.items[4].text.isOrdinal);
  EXPECT_EQ(t.items[4].text.ordinal, 145);
  EXPECT_EQ(t.items[1].x, 70);
  EXPECT_EQ(t.items[1].cy, 12);

  // No string table entry 101 exists, and type 12 has no entries at all.
  EXPECT_EQ(FindResourceW(module_, MAKEINTRESOURCEW(101), RT_GROUP_CURSOR), nullptr);
  // A type with no entries and a missing name under a known type give different errors. Each must
  // be read straight after its failing lookup, before another call can change it.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_TYPE_NOT_FOUND));
  EXPECT_EQ(FindResourceW(module_, MAKEINTRESOURCEW(102), RT_DIALOG), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
}

TEST_F(ResModuleTest, NamedAndCustomTypedResources) {
  // A name or type can be given as a number in a pointer, as text, or as text such as "#101",
  // which means the number 101.
  struct Case {
    LPCWSTR name;
    LPCWSTR type;
    size_t size;  // 0: only present
    const char* prefix;
  } cases[] = {
      {u"title", RT_BITMAP, 0, nullptr},  // names compare without case
      {u"#101", RT_BITMAP, 0, nullptr},
      {MAKEINTRESOURCEW(12035), u"PNG", 0, "\x89PNG"},
      {MAKEINTRESOURCEW(7), u"jpg", 4, "\xFF\xD8\xFF\xE0"},
      {MAKEINTRESOURCEW(5), RT_RCDATA, 9, "raw bytes"},
      {MAKEINTRESOURCEW(2), RT_MANIFEST, 0, "<assembly"},
      {MAKEINTRESOURCEW(1), RT_GROUP_ICON, 20, nullptr},
  };
  for (const Case& c : cases) {
    HRSRC r = FindResourceW(module_, c.name, c.type);
    ASSERT_NE(r, nullptr);
    DWORD size = SizeofResource(module_, r);
    if (c.size) {
      EXPECT_EQ(size, c.size);
    }
    auto* p = static_cast<const char*>(LockResource(LoadResource(module_, r)));
    ASSERT_NE(p, nullptr);
    if (c.prefix) {
      // Resource data has no terminator, so the compared length comes from the expected prefix.
      EXPECT_EQ(std::string(p, strlen(c.prefix)), c.prefix);
    }
  }

  std::vector<std::string> names;
  // The lambda must capture nothing to convert to a plain callback pointer, so the vector travels
  // through the LONG_PTR argument.
  EnumResourceNamesW(
      module_, RT_BITMAP,
      [](HMODULE, LPCWSTR, LPWSTR name, LONG_PTR lp) -> BOOL {
        auto* v = reinterpret_cast<std::vector<std::string>*>(lp);
        // A numeric name is the number itself in a pointer. Reading it as text would dereference
        // address 101, so it is tested first.
        v->push_back(IS_INTRESOURCE(name) ? std::to_string(reinterpret_cast<uintptr_t>(name)) : plat::Utf8(name));
        // Returning FALSE would end the enumeration after the first name.
        return TRUE;
      },
      reinterpret_cast<LONG_PTR>(&names));
  // The name comes back in upper case, although the lookup above finds it as "title".
  EXPECT_EQ(names, (std::vector<std::string>{"101", "TITLE"}));
}

TEST_F(ResModuleTest, VersionBlockOfAModuleFile) {
  std::vector<BYTE> block;
  ASSERT_TRUE(plat::res::ReadVersionBlock(path_, &block));
  // The fixed file info starts at byte 40 and is 52 bytes long, so a block that holds it has at
  // least 92.
  ASSERT_GE(block.size(), 92u);
  WORD length = static_cast<WORD>(block[0] | (block[1] << 8));
  EXPECT_EQ(length, block.size());
  // Three 16-bit fields come before the key, which puts it at byte 6. Its 15 letters and
  // terminator take 32 bytes.
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(block.data() + 6)), u"VS_VERSION_INFO");
  // The fixed file info follows the key, aligned to four bytes: 6 + 32 bytes -> 40.
  uint32_t signature, fileMS, fileLS;
  // File versions sit 8 and 12 bytes into the fixed info, at 48 and 52. Their 16-bit halves read
  // 9, 0, 1, 2. Copying with memcpy avoids any demand on the alignment of the bytes.
  memcpy(&signature, block.data() + 40, 4);
  memcpy(&fileMS, block.data() + 48, 4);
  memcpy(&fileLS, block.data() + 52, 4);
  EXPECT_EQ(signature, 0xFEEF04BDu);
  EXPECT_EQ(fileMS, 0x00090000u);
  EXPECT_EQ(fileLS, 0x00010002u);
  std::u16string all(reinterpret_cast<const char16_t*>(block.data()), block.size() / 2);
  EXPECT_NE(all.find(u"ProductVersion"), std::u16string::npos);
  EXPECT_NE(all.find(u"9, 0, 0, 0"), std::u16string::npos);
  // An ordinary picture file is no module, so the call must return false.
  EXPECT_FALSE(plat::res::ReadVersionBlock(Fixture("gray4x2.pgm"), &block));
}

TEST(ResCompile, ErrorsNameTheLine) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"STRINGTABLE {\n 5 }", "2: expected a string"},
      {"DIALOG 1 {\n CONTROL \"x\" 1 \"Button\" BS_NOSUCH 0 0 1 1 }", "2: unknown name BS_NOSUCH"},
      {"BITMAP 1 \"missing.bmp\"", "cannot read"},
      {"STRINGTABLE { 1 \"a\" 1 \"b\" }", "duplicate string 1"},
      {"DIALOG 1 { }\nDIALOG 1 { }", "duplicate resource"},
      {"FROB 1", "unknown statement FROB"},
      {"RCDATA 70000 TEXT \"x\"", "resource id out of range"},
      {"STRINGTABLE { 1 \"unterminated }", "unterminated string"},
  };
  for (const Case& c : cases) {
    std::vector<BYTE> module;
    std::string error;
    EXPECT_FALSE(plat::res::CompileModuleText(c.text, VX_TEST_FIXTURE_DIR, &module, &error)) << c.text;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.text << " -> " << error;
  }
}

// INCLUDE reads another description in place: its file names are taken from
// its own folder, the language it sets stays set, and an error inside it names
// that file and line.
TEST(ResCompile, IncludeReadsAnotherDescriptionFromItsOwnFolder) {
  const std::string dir = BuildDir() + "/include";
  std::filesystem::create_directories(dir + "/lang");
  // The picture is put only in lang, so BITMAP 7 compiles only if "pic.pgm" is looked up beside
  // de.rc and not beside top.rc. Overwriting lets the test run again in a folder that already has
  // the copy.
  std::filesystem::copy_file(Fixture("gray4x2.pgm"), dir + "/lang/pic.pgm",
                             std::filesystem::copy_options::overwrite_existing);
  // A fatal assertion in here leaves only the lambda, so the test itself carries on and fails
  // later at the compile.
  auto write = [](const std::string& path, const std::string& text) {
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
  };
  write(dir + "/lang/de.rc", "LANGUAGE 0x0407\nSTRINGTABLE { 5 \"f\u00fcnf\" }\nBITMAP 7 \"pic.pgm\"\n");
  write(dir + "/bad.rc", "STRINGTABLE { 1 \"a\" }\nFROB 1\n");
  // A file that includes itself would never end, so the compiler has to stop at some depth and
  // report it.
  write(dir + "/self.rc", "INCLUDE \"self.rc\"\n");
  write(dir + "/top.rc", "INCLUDE \"lang/de.rc\"\nSTRINGTABLE { 6 \"sechs\" }\n");

  const std::string out = dir + "/top.vxres";
  std::string error;
  ASSERT_TRUE(plat::res::CompileModule(dir + "/top.rc", out, &error)) << error;
  HMODULE module = plat::res::OpenModule(out, &error);
  ASSERT_NE(module, nullptr) << error;
  WCHAR text[16] = {};
  // The umlaut takes two bytes in UTF-8 but a single WCHAR, so a length of 4 shows the text was
  // decoded and not widened byte by byte.
  EXPECT_EQ(LoadStringW(module, 5, text, 16), 4);
  EXPECT_EQ(std::u16string(text), u"f\u00fcnf");
  // String 6 lies in the table resource numbered 6 / 16 + 1 = 1. The language asked for is the one
  // set in de.rc, as top.rc names none.
  EXPECT_NE(FindResourceExW(module, RT_STRING, MAKEINTRESOURCEW(6 / 16 + 1), 0x0407), nullptr);
  EXPECT_NE(FindResourceW(module, MAKEINTRESOURCEW(7), RT_BITMAP), nullptr);
  plat::res::CloseModule(module);

  struct Case {
    const char* top;
    const char* message;
  } cases[] = {
      {"INCLUDE \"bad.rc\"", "bad.rc:2: unknown statement FROB"},
      {"INCLUDE \"self.rc\"", "nested too deeply"},
      {"INCLUDE \"missing.rc\"", "cannot read"},
  };
  for (const Case& c : cases) {
    std::vector<BYTE> bytes;
    EXPECT_FALSE(plat::res::CompileModuleText(c.top, dir, &bytes, &error)) << c.top;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.top << " -> " << error;
  }
}

// NOT takes a style away from what the statement implies: a control starts
// WS_CHILD | WS_VISIBLE, a dialog WS_POPUP | WS_CAPTION | WS_SYSMENU until
// its STYLE line, which replaces that.
TEST(ResCompile, NotRemovesAnImpliedStyle) {
  // NOT acts on the one name after it, wherever it stands in the list. Control 11 begins as
  // WS_CHILD | WS_VISIBLE, loses WS_VISIBLE and gains WS_TABSTOP, which leaves WS_CHILD |
  // WS_TABSTOP. Control 12 has no NOT and so keeps both implied styles.
  std::vector<BYTE> bytes;
  std::string error;
  ASSERT_TRUE(plat::res::CompileModuleText(
      "DIALOG 1 { STYLE WS_CHILD | WS_VISIBLE | NOT WS_VISIBLE\n"
      " CONTROL \"\" 10 \"Static\" SS_LEFT | NOT WS_VISIBLE 0 0 1 1\n"
      " CONTROL \"\" 11 \"Button\" NOT WS_VISIBLE | WS_TABSTOP 0 0 1 1\n"
      " CONTROL \"\" 12 \"Static\" SS_LEFT 0 0 1 1 EXSTYLE WS_EX_NOPARENTNOTIFY }\n",
      VX_TEST_FIXTURE_DIR, &bytes, &error))
      << error;
  // OpenModule takes a path, so the compiled bytes go through a file first.
  const std::string path = BuildDir() + "/not_style.vxres";
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
  HMODULE module = plat::res::OpenModule(path, &error);
  ASSERT_NE(module, nullptr) << error;
  HRSRC dlg = FindResourceW(module, MAKEINTRESOURCEW(1), RT_DIALOG);
  ASSERT_NE(dlg, nullptr);
  plat::res::DialogTemplate t;
  ASSERT_TRUE(plat::res::ParseDialogTemplate(LockResource(LoadResource(module, dlg)), SizeofResource(module, dlg),
                                             &t, &error))
      << error;
  // Exact equality also proves that nothing of the default WS_POPUP | WS_CAPTION | WS_SYSMENU
  // survived the STYLE line.
  EXPECT_EQ(t.style, static_cast<DWORD>(WS_CHILD));
  ASSERT_EQ(t.items.size(), 3u);
  EXPECT_EQ(t.items[0].style, static_cast<DWORD>(WS_CHILD | SS_LEFT));
  EXPECT_EQ(t.items[1].style, static_cast<DWORD>(WS_CHILD | WS_TABSTOP));
  EXPECT_EQ(t.items[2].style, static_cast<DWORD>(WS_CHILD | WS_VISIBLE | SS_LEFT));
  EXPECT_EQ(t.items[2].exStyle, static_cast<DWORD>(WS_EX_NOPARENTNOTIFY));
  plat::res::CloseModule(module);
}

// ---- Malformed modules ------------------------------------------------------------

std::vector<BYTE> GoodModule() {
  // The module is small but varied: a string block, a dialog with a text name, one control titled
  // by text and one by number, and raw data. A failed compile is only recorded here, so callers go
  // on with whatever bytes they get.
  std::vector<BYTE> m;
  std::string error;
  std::string text;
  EXPECT_TRUE(plat::res::CompileModuleText(
      "STRINGTABLE { 1 \"one\" 2 \"two\" }\n"
      "DIALOG \"PAGE\" { FONT 8 \"Tahoma\" CONTROL \"OK\" 1 \"Button\" 0 1 2 3 4 CONTROL 7 2 \"Static\" 0 5 6 7 8 }\n"
      "RCDATA 3 HEX \"01 02 03\"\n",
      VX_TEST_FIXTURE_DIR, &m, &error))
      << error;
  return m;
}

// Writes in the machine's own byte order at any alignment. The caller must keep at + 4 within the
// vector, since nothing checks it.
void Put32(std::vector<BYTE>& m, size_t at, uint32_t v) { memcpy(m.data() + at, &v, 4); }

TEST(ResMalformed, BrokenModulesAreRefusedWithAnError) {
  const std::vector<BYTE> good = GoodModule();
  // The untouched module must parse first; otherwise the refusals below would prove nothing about
  // the edits.
  ASSERT_NE(plat::res::Module::Parse(good, nullptr), nullptr);
  uint32_t dir;
  // Header fields used here are the magic at 0, version at 4, entry count at 8, directory offset
  // at 12 and file size at 16. Within a directory entry the type is at 0, the name at 4, the data
  // offset at 12 and the data size at 16.
  memcpy(&dir, good.data() + 12, 4);
  // Some values are picked to wrap in 32 bits. Data at offset 24 with size 0xFFFFFFF0 would seem
  // to end at 8, and 0xFFFFFFFF entries times the entry size wraps as well, so bounds checks must
  // not rely on such sums. Offset 25 is not a multiple of four, and type 0x12345 does not fit in
  // 16 bits.
  struct Case {
    const char* what;
    std::function<void(std::vector<BYTE>&)> mutate;
  } cases[] = {
      {"empty", [](std::vector<BYTE>& m) { m.clear(); }},
      {"truncated header", [](std::vector<BYTE>& m) { m.resize(10); }},
      {"bad magic", [](std::vector<BYTE>& m) { m[0] = 'X'; }},
      {"future version", [](std::vector<BYTE>& m) { m[4] = 2; }},
      {"truncated file", [](std::vector<BYTE>& m) { m.resize(m.size() - 1); }},
      {"size field wrong", [](std::vector<BYTE>& m) { Put32(m, 16, static_cast<uint32_t>(m.size() + 4)); }},
      {"directory past end", [](std::vector<BYTE>& m) { Put32(m, 12, static_cast<uint32_t>(m.size())); }},
      {"directory inside header", [](std::vector<BYTE>& m) { Put32(m, 12, 4); }},
      {"count too large", [](std::vector<BYTE>& m) { Put32(m, 8, 0x10000000); }},
      {"count overflows", [](std::vector<BYTE>& m) { Put32(m, 8, 0xFFFFFFFF); }},
      {"data past end", [dir](std::vector<BYTE>& m) { Put32(m, dir + 12, static_cast<uint32_t>(m.size() - 4)); }},
      {"size past end", [dir](std::vector<BYTE>& m) { Put32(m, dir + 16, 0xFFFFFFF0); }},
      {"misaligned data", [dir](std::vector<BYTE>& m) { Put32(m, dir + 12, 25); }},
      {"name record past end", [dir](std::vector<BYTE>& m) { Put32(m, dir + 4, 0x80000000u | 0x7FFFFFFF); }},
      {"type id too large", [dir](std::vector<BYTE>& m) { Put32(m, dir, 0x12345); }},
  };
  std::string path = BuildDir() + "/broken.vxres";
  for (const Case& c : cases) {
    // Every case starts from a fresh copy, so the damage does not add up.
    std::vector<BYTE> m = good;
    c.mutate(m);
    std::string error;
    EXPECT_EQ(plat::res::Module::Parse(m, &error), nullptr) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    if (!m.empty()) fwrite(m.data(), 1, m.size(), f);
    fclose(f);
    // Clears the value left by the previous round, so the error checked below must come from this
    // call.
    SetLastError(0);
    EXPECT_EQ(plat::res::OpenModule(path, &error), nullptr) << c.what;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_EXE_FORMAT)) << c.what;
  }
  EXPECT_EQ(plat::res::OpenModule(BuildDir() + "/nothing-here.vxres"), nullptr);
  // A file that is absent must be told apart from one that is there but broken.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

// A module refused when loaded has no resources, and what was kept of it goes
// when it is freed: loading and freeing many such modules keeps nothing.
TEST(ResMalformed, AFreedRefusedModuleLeavesNothingBehind) {
  std::vector<BYTE> m = GoodModule();
  m[4] = 2;  // a future version
  const std::string path = plat::MachineRoot() + "/c/Lang/ZXRefused.dll";
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fwrite(m.data(), 1, m.size(), f);
  fclose(f);
  auto loadLookUpAndFree = [] {
    HMODULE module = LoadLibraryExW(u"C:\\Lang\\ZXRefused.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr) << GetLastError();
    // The load succeeds and gives a handle even though the contents were refused. The refusal
    // shows only in that no parsed module belongs to the handle, so lookups find nothing.
    EXPECT_EQ(plat::res::ModuleFor(module), nullptr);
    WCHAR text[8];
    EXPECT_EQ(LoadStringW(module, 1, text, 8), 0);
    EXPECT_TRUE(FreeLibrary(module));
  };
  // One round runs before measuring, so memory allocated once on first use and then kept does not
  // count as growth.
  loadLookUpAndFree();
  const size_t before = HeapInUse();
  for (int i = 0; i < 1000; ++i) loadLookUpAndFree();
  // The allowance is 16384 bytes over 1000 rounds, about 16 per round, so keeping even a small
  // record for each load would exceed it.
  EXPECT_LT(HeapInUse(), before + 16 * 1024);
}

TEST(ResMalformed, TruncatedAndInconsistentDialogTemplatesAreRefused) {
  plat::res::DialogTemplate t;
  t.caption = u"Page";
  t.hasFont = true;
  t.pointSize = 8;
  t.faceName = u"Tahoma";
  plat::res::DialogItem it;
  it.id = 1;
  it.windowClass.isOrdinal = true;
  it.windowClass.ordinal = plat::res::kClassButton;
  it.text.text = u"OK";
  // Three bytes end off a four-byte boundary, where the next item must start. Reading the second
  // item back correctly shows that the padding is both written and skipped.
  it.creationData = {1, 2, 3};
  t.items = {it, it};
  std::vector<BYTE> bytes = plat::res::WriteDialogTemplate(t);
  plat::res::DialogTemplate back;
  std::string error;
  ASSERT_TRUE(plat::res::ParseDialogTemplate(bytes.data(), bytes.size(), &back, &error)) << error;
  ASSERT_EQ(back.items.size(), 2u);
  EXPECT_EQ(back.items[1].creationData, (std::vector<BYTE>{1, 2, 3}));
  // Every shorter prefix is refused; a count larger than the items is refused.
  for (size_t n = 0; n < bytes.size(); ++n) {
    std::vector<BYTE> prefix(bytes.begin(), bytes.begin() + n);  // exact-size copy for the sanitizer
    EXPECT_FALSE(plat::res::ParseDialogTemplate(prefix.data(), prefix.size(), &back, &error)) << n;
  }
  std::vector<BYTE> more = bytes;
  // In an extended template 16 bytes come before the item count: two 16-bit and three 32-bit
  // fields. The count now claims three items where two follow.
  more[16] = 3;  // cDlgItems
  EXPECT_FALSE(plat::res::ParseDialogTemplate(more.data(), more.size(), &back, &error));
  // A null pointer has to be refused even when the size claims there is data.
  EXPECT_FALSE(plat::res::ParseDialogTemplate(nullptr, 100, &back, &error));
}

// Random mutations of a good module: each one is either refused or, when it
// still parses, every resource in it can be read without leaving its bounds.
TEST(ResMalformed, MutatedModulesNeverCrash) {
  const std::vector<BYTE> good = GoodModule();
  // The fixed seed gives the same 3000 modules on every run, so a failure can be repeated.
  std::mt19937 rng(1234);
  int refused = 0;
  for (int i = 0; i < 3000; ++i) {
    std::vector<BYTE> m = good;
    int edits = 1 + static_cast<int>(rng() % 4);
    for (int e = 0; e < edits; ++e) {
      size_t at = rng() % m.size();
      switch (rng() % 3) {
        case 0: m[at] = static_cast<BYTE>(rng()); break;
        case 1: m[at] ^= static_cast<BYTE>(1u << (rng() % 8)); break;
        // The index is always below the size, so this only shortens the module, and an index of 0
        // empties it.
        case 2: m.resize(at); break;
      }
      // The next edit would take a remainder by zero on an empty module.
      if (m.empty()) break;
    }
    std::string error;
    auto mod = plat::res::Module::Parse(m, &error);
    if (!mod) {
      ++refused;
      EXPECT_FALSE(error.empty());
      continue;
    }
    for (const auto& e : mod->Entries()) {
      // Copying reads every byte the entry claims, so a wrong bound shows up under a sanitizer.
      // The copy also has exactly the entry's size, so the dialog parser cannot run past the end
      // unnoticed.
      std::vector<BYTE> copy(mod->Data(e), mod->Data(e) + e.size);
      if (e.type.isId && e.type.id == 5) {
        plat::res::DialogTemplate t;
        // The result is ignored on purpose: an edit may have hit the template itself, and then
        // either answer is fine as long as the parser stays within the copy.
        plat::res::ParseDialogTemplate(copy.data(), copy.size(), &t, &error);
      }
    }
  }
  // Guards against a parser that accepts everything, which would let the loop pass without any
  // refusal being tested.
  EXPECT_GT(refused, 0);
}

}  // namespace
