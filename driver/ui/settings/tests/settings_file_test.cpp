#include "settings_file.h"

#include <gtest/gtest.h>
#include <plat/machine.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "ui_test_util.h"

namespace {

const std::string kNewFile = std::string(
                                 "<object:cfgobj,type:null,len:0,childobjs:1>\n"
                                 "<object:version,type:string,len:6,childobjs:0>1.001") +
                             std::string(1, '\0') + "<endobj>\n<endobj>\n";

std::u16string Path() {
  WCHAR path[MAX_PATH];
  EXPECT_TRUE(SettingsFilePath(path, MAX_PATH));
  return path;
}

std::unique_ptr<CfgObject> Parse(const std::string& text) {
  std::unique_ptr<CfgObject> root;
  if (!ParseCfgText(reinterpret_cast<const BYTE*>(text.data()), text.size(), &root)) return nullptr;
  return root;
}

TEST(SettingsFile, PathLiesUnderTheApplicationDataFolder) {
  std::u16string path = Path();
  WCHAR appData[MAX_PATH];
  ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, 0, appData), S_OK);
  EXPECT_EQ(path, std::u16string(appData) + u"\\VX\\ZX5531B7\\ZX5531B7settings.dat");
  std::u16string folder = path.substr(0, path.rfind(u'\\'));
  EXPECT_NE(GetFileAttributesW(folder.c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
}

// The folders are made whenever they are missing, whatever an earlier call
// found: after they were removed, and on another machine.
TEST(SettingsFile, FoldersAreMadeAgainWhenTheyAreGone) {
  const std::u16string path = Path();
  const std::u16string folder = path.substr(0, path.rfind(u'\\'));
  const std::u16string vendor = folder.substr(0, folder.rfind(u'\\'));
  CfgFile* file = LoadSettingsFile(path.c_str());
  ASSERT_NE(file, nullptr);
  FreeCfgTree(file);
  ASSERT_TRUE(DeleteFileW(path.c_str()));
  ASSERT_TRUE(RemoveDirectoryW(folder.c_str()));
  ASSERT_TRUE(RemoveDirectoryW(vendor.c_str()));
  EXPECT_EQ(Path(), path);
  EXPECT_NE(GetFileAttributesW(folder.c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
  EXPECT_NE(GetFileAttributesW(folder.c_str()), INVALID_FILE_ATTRIBUTES);

  // A second machine: the same path names a folder that is not there yet.
  const std::string first = plat::MachineRoot();
  const std::string second = first + "-other";
  plat::SetMachineRoot(second);
  EXPECT_EQ(Path(), path);
  EXPECT_NE(GetFileAttributesW(folder.c_str()), INVALID_FILE_ATTRIBUTES);
  file = LoadSettingsFile(path.c_str());
  ASSERT_NE(file, nullptr);
  EXPECT_NE(FindCfgChild(file->root.get(), u"version"), nullptr);
  FreeCfgTree(file);
  plat::SetMachineRoot(first);
  std::error_code ec;
  std::filesystem::remove_all(second, ec);
}

TEST(SettingsFile, NewFileHasTheVersionTreeByteForByte) {
  std::u16string path = Path();
  DeleteFileW(path.c_str());
  CfgFile* file = LoadSettingsFile(path.c_str());
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(ReadWholeFile(path.c_str()), kNewFile);
  ASSERT_NE(file->root, nullptr);
  EXPECT_STREQ(file->root->name, "cfgobj");
  CfgObject* version = FindCfgChild(file->root.get(), u"version");
  ASSERT_NE(version, nullptr);
  EXPECT_STREQ(version->type, "string");
  ASSERT_EQ(version->len, 6);
  EXPECT_EQ(memcmp(version->data.get(), "1.001", 6), 0);
  FreeCfgTree(file);
}

TEST(SettingsFile, TextsWithTagCharactersRoundTrip) {
  std::u16string path = Path();
  CfgFile* file = LoadSettingsFile(path.c_str());
  ASSERT_NE(file, nullptr);
  CfgObject* list = AddCfgChild(file->root.get(), u"list>one", "null", nullptr, 0);
  ASSERT_NE(list, nullptr);
  const std::string data = "<object:x,type:y,len:1,childobjs:0>\n<endobj>\n>\r\n<";
  ASSERT_NE(AddCfgChild(list, u"a:b,c <d>", "binary", data.data(), (INT32)data.size()), nullptr);
  ASSERT_NE(AddCfgChild(list, u"\u00e9t\u00e9 \u65e5\u672c", "binary", "\n", 1), nullptr);
  ASSERT_TRUE(SaveSettingsFile(file));
  std::string saved = ReadWholeFile(path.c_str());
  FreeCfgTree(file);

  file = LoadSettingsFile(path.c_str());
  ASSERT_NE(file, nullptr);
  CfgObject* back = FindCfgChild(file->root.get(), u"list>one");
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->childobjs, 2);
  CfgObject* entry = FindCfgChild(back, u"a:b,c <d>");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(entry->data.get()), entry->len), data);
  EXPECT_NE(FindCfgChild(back, u"\u00e9t\u00e9 \u65e5\u672c"), nullptr);
  EXPECT_EQ(SerializeCfgTree(*file->root), saved);
  FreeCfgTree(file);
}

// Any name is carried: the characters a tag cannot hold are escaped in the
// file and every name reads back as it was given.
TEST(SettingsFile, EveryNameReadsBackAsGiven) {
  const char16_t* names[] = {u"endobj>1", u"childobjs>2", u"a,type:x,len:9999", u"Draft: <v2>, final",
                             u"100%", u"%3C stays %3C", u"%", u"<>,:%"};
  for (const char16_t* name : names) {
    SCOPED_TRACE(plat::Utf8(name));
    auto root = Parse(kNewFile);
    ASSERT_NE(root, nullptr);
    CfgObject* list = AddCfgChild(root.get(), name, "null", nullptr, 0);
    ASSERT_NE(list, nullptr);
    ASSERT_NE(AddCfgChild(list, name, "binary", "abc", 3), nullptr);
    auto back = Parse(SerializeCfgTree(*root));
    ASSERT_NE(back, nullptr);
    CfgObject* backList = FindCfgChild(back.get(), name);
    ASSERT_NE(backList, nullptr);
    CfgObject* entry = FindCfgChild(backList, name);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(entry->data.get()), entry->len), "abc");
    EXPECT_NE(FindCfgChild(back.get(), u"version"), nullptr);
  }
  // Files written before names were escaped read as they always did: only
  // the five escape sequences are decoded.
  auto old = Parse("<object:a:b %41 50%,type:null,len:0,childobjs:0>\n<endobj>\n");
  ASSERT_NE(old, nullptr);
  EXPECT_STREQ(old->name, "a:b %41 50%");
}

// Edits keep the tree one that the reader takes back: a node with data takes
// no children, one whose header gave a negative count takes them as an empty
// node does and is written with the count it holds, and a save never writes
// a text the reader refuses.
TEST(SettingsFile, EditedTreesReadBackAsTheyAre) {
  auto root = Parse("<object:cfgobj,type:null,len:0,childobjs:2>\n"
                    "<object:UIParam,type:null,len:3,childobjs:0>abc<endobj>\n"
                    "<object:list,type:null,len:0,childobjs:-1>\n<endobj>\n<endobj>\n");
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(AddCfgChild(FindCfgChild(root.get(), u"UIParam"), u"entry", "binary", "x", 1), nullptr);
  EXPECT_NE(AddCfgChild(FindCfgChild(root.get(), u"list"), u"entry", "binary", "x", 1), nullptr);
  auto back = Parse(SerializeCfgTree(*root));
  ASSERT_NE(back, nullptr);
  CfgObject* list = FindCfgChild(back.get(), u"list");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->childobjs, 1);
  ASSERT_NE(FindCfgChild(list, u"entry"), nullptr);
  EXPECT_EQ(FindCfgChild(list, u"entry")->data[0], 'x');

  // A tree built past those rules is not saved, and the file keeps its text.
  std::u16string path = Path();
  CfgFile* file = LoadSettingsFile(path.c_str());
  ASSERT_NE(file, nullptr);
  const std::string before = ReadWholeFile(path.c_str());
  CfgObject* version = FindCfgChild(file->root.get(), u"version");
  ASSERT_NE(version, nullptr);
  auto child = std::make_unique<CfgObject>();
  strcpy(child->name, "x");
  strcpy(child->type, "null");
  child->parent = version;
  version->children.push_back(std::move(child));
  version->childobjs = 1;  // data and a child at once
  EXPECT_FALSE(SaveSettingsFile(file));
  EXPECT_EQ(ReadWholeFile(path.c_str()), before);
  FreeCfgTree(file);
}

// Making the file never replaces one that is there.
TEST(SettingsFile, CreatingNeverReplacesAFile) {
  std::u16string path = Path();
  ASSERT_TRUE(WriteWholeFile(path.c_str(), kNewFile + ""));
  const std::string mine = "<object:cfgobj,type:null,len:0,childobjs:0>\n<endobj>\n";
  ASSERT_TRUE(WriteWholeFile(path.c_str(), mine));
  EXPECT_FALSE(CreateSettingsFile(path.c_str()));
  EXPECT_EQ(ReadWholeFile(path.c_str()), mine);
  EXPECT_EQ(GetFileAttributesW((path + u".tmp").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(SettingsFile, HeadersOfNodesWithAndWithoutData) {
  CfgObject node;
  strcpy(node.name, "n");
  strcpy(node.type, "null");
  EXPECT_EQ(FormatCfgObjectHeader(node, false), "<object:n,type:null,len:0,childobjs:0>\n");
  node.len = 6;
  EXPECT_EQ(FormatCfgObjectHeader(node, false), "<object:n,type:null,len:6,childobjs:0>");
  EXPECT_EQ(FormatCfgObjectHeader(node, true), "<endobj>\n");

  // One child per level: each child sits between its parent's header line and end tag.
  auto root = Parse("<object:a,type:null,len:0,childobjs:1>\n<object:b,type:null,len:0,childobjs:1>\n"
                    "<object:c,type:null,len:0,childobjs:0>\n<endobj>\n<endobj>\n<endobj>\n");
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(SerializeCfgTree(*root),
            "<object:a,type:null,len:0,childobjs:1>\n<object:b,type:null,len:0,childobjs:1>\n"
            "<object:c,type:null,len:0,childobjs:0>\n<endobj>\n<endobj>\n<endobj>\n");
}

TEST(SettingsFile, HeaderFieldsAreReadByTheirSeparators) {
  struct Case {
    const char* file;
    const char* name;
    const char* type;
    int len;
    int childobjs;
  };
  const Case cases[] = {
      // ">" inside a name does not end the tag before "childobjs" was seen.
      {"<object:a>b,type:null,len:0,childobjs:0>", "a>b", "null", 0, 0},
      // ":" and "," inside a name.
      {"<object:x:y,z,type:null,len:0,childobjs:0>", "x:y,z", "null", 0, 0},
      // A comma followed by "type" inside the name cuts it there; the values shift.
      {"<object:n,typeX:q,type:null,len:7,childobjs:0>", "n", "q", 0, 7},
      // A value that begins with commas keeps all of them but the last.
      {"<object:n,type:,,len:0,childobjs:0>", "n", ",", 0, 0},
      // Numbers: blanks, signs, trailing text, no digits.
      {"<object:n,type:null,len: -3x,childobjs:+2>\n<endobj>\n", "n", "null", -3, 2},
      {"<object:n,type:null,len:abc,childobjs:>", "n", "null", 0, 0},
  };
  for (const Case& c : cases) {
    std::string text = std::string(c.file) + (strstr(c.file, "endobj") ? "" : "<endobj>\n");
    auto root = Parse(text);
    ASSERT_NE(root, nullptr) << c.file;
    EXPECT_STREQ(root->name, c.name) << c.file;
    EXPECT_STREQ(root->type, c.type) << c.file;
    EXPECT_EQ(root->len, c.len) << c.file;
    EXPECT_EQ(root->childobjs, c.childobjs) << c.file;
  }
}

// The reader takes the file in chunks: a tag, a ">" inside a name, a data
// block with tag characters and the tag-length limit read the same wherever
// a chunk ends. Leading blanks (outside every tag) move the chunk borders
// through the text.
TEST(SettingsFile, ChunkBordersAnywhereReadTheSameTree) {
  const std::string data = "<a>b<endobj>" + std::string(1500, 'd') + ">";
  const std::string tree = "<object:cfgobj,type:null,len:0,childobjs:2>\n"
                           "<object:x>y,type:binary,len:" + std::to_string(data.size()) + ",childobjs:0>" + data +
                           "<endobj>\n<object:" + std::string(380, 'n') + ",type:" + std::string(101, 't') +
                           ",len:0,childobjs:0>\n<endobj>\n<endobj>\n";
  const std::string tooLong = "<object:cfgobj,type:null,len:0,childobjs:1>\n<object:" + std::string(380, 'n') +
                              ",type:" + std::string(102, 't') + ",len:0,childobjs:0>\n<endobj>\n<endobj>\n";
  auto whole = Parse(tree);
  ASSERT_NE(whole, nullptr);
  CfgObject* block = FindCfgChild(whole.get(), u"x>y");
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(block->data.get()), block->len), data);
  const std::string written = SerializeCfgTree(*whole);
  for (size_t blanks = 0; blanks < 2 * kCfgChunkBytes; blanks += 7) {
    SCOPED_TRACE(blanks);
    auto root = Parse(std::string(blanks, ' ') + tree);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(SerializeCfgTree(*root), written);
    EXPECT_EQ(Parse(std::string(blanks, ' ') + tooLong), nullptr);
  }
}

TEST(SettingsFile, MalformedTextsDoNotParse) {
  // Tag text of 513 bytes: "object:" + name + ",type:" + type + ",len:0,childobjs:0".
  const std::string longTag = "<object:" + std::string(380, 'n') + ",type:" + std::string(102, 't') +
                              ",len:0,childobjs:0>";
  const char* cases[] = {
      "<objekt:n,type:null,len:0,childobjs:0>\n<endobj>\n",            // not a header
      "<object:n,typo:null,len:0,childobjs:0>\n<endobj>\n",            // no comma followed by "type"
      "<object:n,type:null,len:0childobjs:0>\n<endobj>\n",             // a value without its comma
      "<object:n,type:null,len:6,childobjs:0>1.0",                     // data cut off
      "<object:n,type:null,len:0,childobjs:1>\n<object:m,type:null",   // tag cut off
      "<object:n,type:null,len:0,childobjs:1>\n",                      // root never closed
      "<object:n,type:null,len:0,childobjs:0>\n<endobj>\n<object:m,type:null,len:0,childobjs:0>\n<endobj>\n",
      "<object:n,type:null,len:2,childobjs:1>ab<endobj>\n",            // data and children at once
      "<object:n,type:null,len:0,childobjs:0>\n<object:m,type:null,len:0,childobjs:0>\n<endobj>\n<endobj>\n",
      "<endobj>\n",
      "<object:n,type:null,len:99999999999999999999,childobjs:0>x<endobj>\n",  // longer than the file
  };
  for (const char* c : cases) EXPECT_EQ(Parse(c), nullptr) << c;
  EXPECT_EQ(Parse(longTag + "\n<endobj>\n"), nullptr);
  // A name's text (escaped, so up to three bytes a character) is at most
  // three name fields long.
  EXPECT_EQ(Parse("<object:" + std::string(385, 'n') + ",type:null,len:0,childobjs:0>\n<endobj>\n"), nullptr);
  // 512 bytes of tag text are still one tag.
  std::string fits = "<object:" + std::string(380, 'n') + ",type:" + std::string(101, 't') +
                     ",len:0,childobjs:0>\n<endobj>\n";
  EXPECT_NE(Parse(fits), nullptr);

  std::string deep, tail;
  for (int i = 0; i <= kCfgMaxDepth; ++i) {
    deep += "<object:d,type:null,len:0,childobjs:1>\n";
    tail += "<endobj>\n";
  }
  EXPECT_EQ(Parse(deep + tail), nullptr);
}

TEST(SettingsFile, ChunkBorderInsideADataBlock) {
  // 1025 bytes: one full chunk and one of a single byte; the data block spans the border.
  const std::string head = "<object:r,type:binary,len:";
  const std::string end = "<endobj>\n";
  std::string text;
  for (int len = 900; len < 1000; ++len) {
    std::string h = head + std::to_string(len) + ",childobjs:0>";
    if (h.size() + len + end.size() == 1025) {
      text = h + std::string(len, '<') + end;
      break;
    }
  }
  ASSERT_EQ(text.size(), 1025u);
  std::u16string path = Path();
  ASSERT_TRUE(WriteWholeFile(path.c_str(), text));
  CfgFile* file = LoadSettingsFile(path.c_str());
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(SerializeCfgTree(*file->root), text);
  FreeCfgTree(file);
}

TEST(SettingsFile, DeletingTheOnlyChildStopsTheSearch) {
  auto root = Parse(kNewFile);
  ASSERT_NE(root, nullptr);
  EXPECT_FALSE(DeleteCfgChild(root.get(), u"other"));
  EXPECT_TRUE(DeleteCfgChild(root.get(), u"version"));
  EXPECT_EQ(root->childobjs, 0);
  EXPECT_TRUE(root->children.empty());
  // A child added behind an inconsistent count is not searched while the count is 0.
  auto second = Parse(kNewFile);
  second->childobjs = 0;
  EXPECT_EQ(FindCfgChild(second.get(), u"version"), nullptr);
  EXPECT_FALSE(DeleteCfgChildUtf8(second.get(), "version"));
}

TEST(SettingsFile, NamesMustFitTheNameField) {
  auto root = Parse(kNewFile);
  std::u16string fits(127, u'a'), tooLong(128, u'a'), wideTooLong(43, u'\u65e5');  // 129 bytes in UTF-8
  EXPECT_NE(AddCfgChild(root.get(), fits.c_str(), "null", nullptr, 0), nullptr);
  EXPECT_EQ(AddCfgChild(root.get(), tooLong.c_str(), "null", nullptr, 0), nullptr);
  EXPECT_EQ(AddCfgChild(root.get(), wideTooLong.c_str(), "null", nullptr, 0), nullptr);
  EXPECT_EQ(FindCfgChild(root.get(), tooLong.c_str()), nullptr);
  EXPECT_EQ(root->childobjs, 2);
  EXPECT_NE(FindCfgChild(root.get(), fits.c_str()), nullptr);
}

// A file the reader refuses is kept aside for recovery, each under a name of
// its own, and a new file takes its place.
TEST(SettingsFile, AFileThatDoesNotParseIsKeptAsideAndANewOneStarted) {
  std::u16string path = Path();
  const std::string broken = "<object:cfgobj,type:null,len:0,childobjs:1>\n<object:version,type:string,len:600";
  for (const char16_t* aside : {u".refused", u".refused2"}) {
    SCOPED_TRACE(plat::Utf8(aside));
    ASSERT_TRUE(WriteWholeFile(path.c_str(), broken));
    CfgFile* file = LoadSettingsFile(path.c_str());
    ASSERT_NE(file, nullptr);
    EXPECT_NE(FindCfgChild(file->root.get(), u"version"), nullptr);
    FreeCfgTree(file);
    EXPECT_EQ(ReadWholeFile(path.c_str()), kNewFile);
    EXPECT_EQ(ReadWholeFile((path + aside).c_str()), broken);
  }

  // An empty file is a file without a root.
  ASSERT_TRUE(WriteWholeFile(path.c_str(), ""));
  CfgFile* file = LoadSettingsFile(path.c_str());
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->root, nullptr);
  FreeCfgTree(file);
}

TEST(SettingsFile, FailedOpenOrSaveIsReported) {
  std::u16string path = Path();
  std::u16string folder = path.substr(0, path.rfind(u'\\'));
  // A folder in place of the file can be neither read as a file nor replaced.
  std::u16string blocked = folder + u"\\blocked.dat";
  ASSERT_TRUE(CreateDirectoryW(blocked.c_str(), nullptr));
  EXPECT_EQ(LoadSettingsFile(blocked.c_str()), nullptr);
  CfgFile file;
  lstrcpyW(file.path, blocked.c_str());
  file.root = Parse(kNewFile);
  EXPECT_FALSE(SaveSettingsFile(&file));
  EXPECT_FALSE(SaveSettingsFile(nullptr));
  // Nothing of the failed save is left behind.
  EXPECT_EQ(GetFileAttributesW((blocked + u".tmp").c_str()), INVALID_FILE_ATTRIBUTES);
  // A missing folder cannot be created into.
  EXPECT_EQ(LoadSettingsFile((folder + u"\\no\\such\\file.dat").c_str()), nullptr);
}

TEST(SettingsFile, DeepTreesAreWrittenAndFreedWithoutRecursion) {
  auto root = Parse(kNewFile);
  CfgObject* at = root.get();
  for (int i = 0; i < 200000; ++i) at = AddCfgChild(at, u"d", "null", nullptr, 0);
  std::string text = SerializeCfgTree(*root);
  EXPECT_GT(text.size(), 200000u * 40);
  root.reset();
}

// Bounded mutation fuzzing of the reader: whatever the bytes, it answers
// with a tree or a refusal, and a tree it accepts is written back into bytes
// that read as the same tree.
TEST(SettingsFileFuzz, MutatedFilesNeverBreakTheReader) {
  std::string seed = "<object:cfgobj,type:null,len:0,childobjs:2>\n"
                     "<object:version,type:string,len:6,childobjs:0>1.001" + std::string(1, '\0') + "<endobj>\n"
                     "<object:UIParam,type:null,len:0,childobjs:1>\n"
                     "<object:savesetting,type:null,len:0,childobjs:1>\n"
                     "<object:fav,type:binary,len:12,childobjs:0><>\n,:endobj>\n<endobj>\n<endobj>\n<endobj>\n<endobj>\n";
  ASSERT_NE(Parse(seed), nullptr);
  TestRandom rnd(7);
  const char alphabet[] = "<>:,\n0123456789-+ objectendobjchildobjslentype";
  int accepted = 0;
  for (int iter = 0; iter < 20000; ++iter) {
    std::string text = seed;
    int edits = 1 + (int)rnd.Below(6);
    for (int e = 0; e < edits && !text.empty(); ++e) {
      size_t at = rnd.Below((unsigned)text.size());
      switch (rnd.Below(4)) {
        case 0: text[at] = alphabet[rnd.Below(sizeof(alphabet) - 1)]; break;
        case 1: text.erase(at, 1 + rnd.Below(8)); break;
        case 2: text.insert(at, 1, (char)rnd.Below(256)); break;
        case 3: text.resize(at); break;
      }
    }
    auto root = Parse(text);
    if (!root) continue;
    ++accepted;
    std::string again = SerializeCfgTree(*root);
    auto reread = Parse(again);
    ASSERT_NE(reread, nullptr) << text;
    EXPECT_EQ(SerializeCfgTree(*reread), again);
  }
  EXPECT_GT(accepted, 0);
}

}  // namespace
