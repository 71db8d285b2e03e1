/*
 * Runs the favorite, custom paper and watermark stores against one settings file and checks both
 * what they report and what the file then holds. Stores are made without a path and a second
 * object sees what a first one saved, so the file is the state they share. Before each fixture
 * test the file is deleted and CheckSettingsFile builds it again, because a list has to exist
 * before Save can add to it. Several tests go round the stores: they edit the file's text or swap
 * an entry's bytes, then see how the stores take the result. The last test does its saves from two
 * threads at once.
 */
#include "settings_store.h"

#include <gtest/gtest.h>
#include <plat/machine.h>
#include <plat/process.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "devmode_std.h"
#include "settings_file.h"
#include "ui_test_util.h"

namespace {

// Asking for the path also makes its folders when they are missing, so a test can write the file
// right after calling this.
std::u16string Path() {
  WCHAR path[MAX_PATH];
  EXPECT_TRUE(SettingsFilePath(path, MAX_PATH));
  return path;
}

// A devmode with default settings and the UiContext that refers to it. ui.devmode points at the dm
// of the same object, so a copy of a Context would still work on the original's dm; tests that
// need two contexts construct two.
struct Context {
  DriverDevmode dm;
  UiContext ui;
  Context() {
    // Both parts are zeroed first, so a field that the two Init functions leave alone is zero and
    // not stack garbage.
    memset(&dm, 0, sizeof(dm));
    InitStandardDevmode(&dm.dmPublic, u"VX ZX5531B7");
    InitPrivateDevmodeNumeric(&dm.dmPrivate);
    ui.devmode = &dm;
    BuildPrivateFieldTable(&ui);
  }
};

class SettingsStoreTest : public ::testing::Test {
 protected:
  // Only the settings file is deleted; a copy set aside as ".refused" is not touched here. When
  // the check fails, the fatal ASSERT keeps the test body from running on a file without lists.
  void SetUp() override {
    DeleteFileW(Path().c_str());
    ASSERT_EQ(CheckSettingsFile(), 1);
  }
};

// Builds a record whose unset bytes are zero. The Name inside it is "Card" whatever name the entry
// is later saved under, so tests tell entries apart by the saved name, the code or the size.
CustomPaperEntry Paper(int code, SHORT width = 3000, SHORT length = 4000) {
  CustomPaperEntry e;
  memset(&e, 0, sizeof(e));
  e.Width = width;
  e.Length = length;
  e.PaperCode = code;
  lstrcpyW(e.Name, u"Card");
  return e;
}

TEST_F(SettingsStoreTest, CheckFileBuildsTheListsAndKeepsEntries) {
  CustomPaperStore papers;
  EXPECT_EQ(papers.CountNames(), 0);
  CfgFile* file = LoadSettingsFile(Path().c_str());
  ASSERT_NE(file, nullptr);
  CfgObject* ui = FindCfgChild(file->root.get(), u"UIParam");
  ASSERT_NE(ui, nullptr);
  for (const WCHAR* list : {u"savesetting", u"cursetting", u"cuspapersetting", u"watermarksetting"})
    EXPECT_NE(FindCfgChild(ui, list), nullptr);
  FreeCfgTree(file);

  CustomPaperEntry e = Paper(300);
  ASSERT_EQ(papers.Save(u"Card", &e, 0), 1);
  // Running the check over a finished file must add nothing and drop nothing, since each store can
  // run it again at a later time.
  EXPECT_EQ(CheckSettingsFile(), 1);
  EXPECT_EQ(papers.CountNames(), 1);
}

TEST_F(SettingsStoreTest, ListsAreMissingUntilCheckFileAndAFileWithoutVersionIsReplaced) {
  std::u16string path = Path();
  // This file parses but has no UIParam node, so there is no list to look in: counting gives 0 and
  // Save reports 0 without building the list itself.
  ASSERT_TRUE(WriteWholeFile(path.c_str(), "<object:cfgobj,type:null,len:0,childobjs:0>\n<endobj>\n"));
  CustomPaperStore papers;
  CustomPaperEntry e = Paper(300);
  EXPECT_EQ(papers.CountNames(), 0);
  EXPECT_EQ(papers.Save(u"Card", &e, 0), 0);
  EXPECT_EQ(papers.CheckFile(), 1);
  EXPECT_EQ(papers.CountNames(), 0);
  EXPECT_EQ(papers.Save(u"Card", &e, 0), 1);
  EXPECT_EQ(papers.CountNames(), 1);

  // The favorites' check adds no watermark list.
  ASSERT_TRUE(WriteWholeFile(path.c_str(), ""));
  FavoriteStore favorites;
  // An empty file loads without a root, so this check has to build the tree from the top.
  EXPECT_EQ(favorites.CheckFile(), 1);
  CfgFile* file = LoadSettingsFile(path.c_str());
  CfgObject* ui = FindCfgChild(file->root.get(), u"UIParam");
  EXPECT_NE(FindCfgChild(ui, u"savesetting"), nullptr);
  EXPECT_EQ(FindCfgChild(ui, u"watermarksetting"), nullptr);
  FreeCfgTree(file);
}

// A refused file is kept aside for recovery; the stores work on a new one.
TEST_F(SettingsStoreTest, AFileThatDoesNotParseIsKeptAsideAndTheStoresWorkOn) {
  std::u16string path = Path();
  // The text ends inside the second tag, so the whole file is refused although its first header is
  // well formed.
  const std::string broken = "<object:cfgobj,type:null,len:0,childobjs:1>\n<object:version,type:string,len:";
  ASSERT_TRUE(WriteWholeFile(path.c_str(), broken));
  CustomPaperStore papers;
  CustomPaperEntry e = Paper(300);
  EXPECT_NE(papers.CheckFile(), 0);
  EXPECT_NE(papers.Save(u"Card", &e, 0), 0);
  EXPECT_EQ(papers.CountNames(), 1);
  EXPECT_EQ(ReadWholeFile((path + u".refused").c_str()), broken);
}

// Names the tag text cannot hold as they are are saved and found again, and
// the other entries stay reachable.
// A list whose header states another number of entries than it holds: the
// list is taken as it is, counted by what it holds, and every later save and
// delete writes it whole with its true count.
TEST_F(SettingsStoreTest, AListHeaderThatMiscountsItsEntriesIsTakenAsItIs) {
  // Too many stated, too few stated, and none stated. With {3, 1} the counts run 3, then 4 after
  // "Added" is saved, then 3 after it is deleted. With {2, 0} they run 0, 1, 0: the reader refuses
  // a child under a header that states 0 children, so a new file without the two entries takes
  // over.
  const struct Case {
    int held;
    int stated;
  } cases[] = {{1, 3}, {3, 1}, {2, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stated);
    std::u16string path = Path();
    DeleteFileW(path.c_str());
    ASSERT_EQ(CheckSettingsFile(), 1);
    CustomPaperStore papers;
    for (int i = 0; i < c.held; ++i) {
      CustomPaperEntry e = Paper(300 + i);
      // Each entry needs a name of its own, because saving under a name that exists replaces that
      // entry and the list would hold fewer than c.held.
      const std::u16string name = u"Card" + std::u16string(1, (char16_t)(u'0' + i));
      ASSERT_EQ(papers.Save(name.c_str(), &e, 0), 1);
    }
    std::string text = ReadWholeFile(path.c_str());
    // Spelled exactly as the writer puts it. The closing ">" ends the count, and the ASSERT on the
    // position makes sure that the edit really lands; without it a case could pass on an undamaged
    // file.
    const std::string header = "<object:cuspapersetting,type:null,len:0,childobjs:" + std::to_string(c.held) + ">";
    const size_t at = text.find(header);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, header.size(),
                 "<object:cuspapersetting,type:null,len:0,childobjs:" + std::to_string(c.stated) + ">");
    ASSERT_TRUE(WriteWholeFile(path.c_str(), text));

    EXPECT_EQ(CheckSettingsFile(), 1);
    // A list stated empty is not searched: its entries are not there for the
    // stores, and the first save starts it afresh.
    const int seen = c.stated > 0 ? c.held : 0;
    EXPECT_EQ(papers.CountNames(), seen);
    CustomPaperEntry added = Paper(320);
    EXPECT_EQ(papers.Save(u"Added", &added, 0), 1);
    EXPECT_EQ(papers.CountNames(), c.stated > 0 ? c.held + 1 : 1);
    EXPECT_EQ(papers.Delete(u"Added"), 1);
    EXPECT_EQ(papers.CountNames(), c.stated > 0 ? c.held : 0);
    // What was saved reads back with a header that counts its entries.
    CfgFile* file = LoadSettingsFile(path.c_str());
    ASSERT_NE(file, nullptr);
    CfgObject* list = FindCfgChild(FindCfgChild(file->root.get(), u"UIParam"), u"cuspapersetting");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->childobjs, (INT32)list->children.size());
    FreeCfgTree(file);
  }
}

// Damaged headers of the layout's nodes: the reader either refuses the file,
// which is then kept aside, or takes it as it holds and the stores write
// it back whole. Either way every store checks, saves and loads again.
TEST_F(SettingsStoreTest, DamagedListHeadersNeverLockSaving) {
  // The four empty lists byte for byte as the checks write them, in their order in the file. The
  // text is searched for below, so a change of layout or order stops the test at the ASSERT and
  // does not leave a case undamaged.
  const std::string lists = "<object:savesetting,type:null,len:0,childobjs:0>\n<endobj>\n"
                            "<object:cursetting,type:null,len:0,childobjs:0>\n<endobj>\n"
                            "<object:cuspapersetting,type:null,len:0,childobjs:0>\n<endobj>\n"
                            "<object:watermarksetting,type:null,len:0,childobjs:0>\n<endobj>\n";
  const std::string uiParam = "<object:UIParam,type:null,len:0,childobjs:4>\n" + lists + "<endobj>\n";
  const std::string papersList = "<object:cuspapersetting,type:null,len:0,childobjs:0>\n";
  const std::string marksList = "<object:watermarksetting,type:null,len:0,childobjs:0>\n<endobj>\n";
  const struct Case {
    const char* shape;
    std::string from, to;
    // True when the reader refuses the damaged text, so that the ".refused" copy must equal it
    // byte for byte; false when the text is taken as it stands and no such copy may appear.
    bool setAside;
  } cases[] = {
      {"negative count on UIParam", uiParam, "<object:UIParam,type:null,len:0,childobjs:-1>\n<endobj>\n", false},
      {"negative count on a list", papersList, "<object:cuspapersetting,type:null,len:0,childobjs:-1>\n", false},
      {"zero count with an entry", papersList,
       papersList + "<object:Old,type:binary,len:2,childobjs:0>ab<endobj>\n", true},
      {"data on a list node", marksList, "<object:watermarksetting,type:null,len:3,childobjs:0>abc<endobj>\n", true},
      {"lists under a node with data", uiParam, "<object:UIParam,type:null,len:3,childobjs:0>abc<endobj>\n", true},
      {"data and lists on one node", uiParam,
       "<object:UIParam,type:null,len:3,childobjs:4>abc" + lists + "<endobj>\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shape);
    const std::u16string path = Path(), aside = path + u".refused";
    // A copy left by the previous case has to go first: with ".refused" taken, the next refused
    // file would be kept as ".refused2", and the comparison below would read the old text.
    DeleteFileW(aside.c_str());
    DeleteFileW(path.c_str());
    ASSERT_EQ(CheckSettingsFile(), 1);
    std::string text = ReadWholeFile(path.c_str());
    const size_t at = text.find(c.from);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, c.from.size(), c.to);
    ASSERT_TRUE(WriteWholeFile(path.c_str(), text));

    FavoriteStore favorites;
    CustomPaperStore papers;
    WatermarkStore marks;
    Context context;
    CustomPaperEntry paper = Paper(300);
    WatermarkRecord mark{};
    mark.Index = 7;
    // The favorites' check comes first, so the other two work on the file as it leaves it. All
    // three are needed before saving, since the favorites' check makes no watermark list.
    EXPECT_EQ(favorites.CheckFile(), 1);
    EXPECT_EQ(papers.CheckFile(), 1);
    EXPECT_EQ(marks.CheckFile(), 1);
    EXPECT_EQ(favorites.Save(u"Kept", &context.ui, 0), 1);
    EXPECT_EQ(papers.Save(u"Card", &paper, 0), 1);
    EXPECT_EQ(marks.Save(u"Mark", &mark, sizeof(mark)), 1);
    CustomPaperEntry paperBack{};
    WatermarkRecord markBack{};
    EXPECT_EQ(favorites.Load(u"Kept", nullptr, 0), 1);
    EXPECT_EQ(papers.Load(u"Card", &paperBack, 0), 1);
    EXPECT_EQ(marks.Load(u"Mark", &markBack, sizeof(markBack)), 1);
    EXPECT_EQ(markBack.Index, 7);
    // Compares the copy with the damaged text, not merely its presence, so a refused file must be
    // kept unchanged and an accepted one must not be set aside.
    EXPECT_EQ(ReadWholeFile(aside.c_str()) == text, c.setAside);
    // What was saved reads back with every list counting what it holds.
    CfgFile* file = LoadSettingsFile(path.c_str());
    ASSERT_NE(file, nullptr);
    CfgObject* ui = FindCfgChild(file->root.get(), u"UIParam");
    ASSERT_NE(ui, nullptr);
    EXPECT_EQ(ui->childobjs, (INT32)ui->children.size());
    for (const auto& list : ui->children) EXPECT_EQ(list->childobjs, (INT32)list->children.size()) << list->name;
    FreeCfgTree(file);
  }
}

TEST_F(SettingsStoreTest, NamesWithTagCharactersAreKept) {
  CustomPaperStore papers;
  ASSERT_NE(papers.CheckFile(), 0);
  CustomPaperEntry plain = Paper(300);
  ASSERT_NE(papers.Save(u"Card", &plain, 0), 0);
  // Each of these names holds text that would be read as part of a tag if it were written as it
  // is. In the third, the comma followed by "type" would end the name after "a".
  for (const char16_t* name : {u"endobj>1", u"childobjs>2", u"a,type:x,len:9999", u"Draft: <v2>, final"}) {
    SCOPED_TRACE(plat::Utf8(name));
    CustomPaperEntry e = Paper(301);
    EXPECT_NE(papers.Save(name, &e, 0), 0);
  }
  CustomPaperStore again;
  ASSERT_NE(again.CheckFile(), 0);
  // "Card" and the four names above make 5. Counting through a second store shows that the entries
  // come back from the file.
  EXPECT_EQ(again.CountNames(), 5);
}

TEST_F(SettingsStoreTest, FavoritesSaveReplaceLoadAndDelete) {
  FavoriteStore favorites;
  Context a, b;
  a.dm.dmPublic.dmCopies = 3;
  a.dm.dmPrivate.MultipleUp = 4;
  ASSERT_EQ(favorites.Save(u"First", &a.ui, 0), 1);
  ASSERT_EQ(favorites.Save(u"Second", &a.ui, 0), 1);
  a.dm.dmPublic.dmCopies = 7;
  ASSERT_EQ(favorites.Save(u"First", &a.ui, 0), 1);  // replaced, and moved to the end

  std::unique_ptr<NameTable, void (*)(NameTable*)> names(CreateNameTable(), FreeNameTable);
  ASSERT_EQ(favorites.ListNames(names.get(), 32), 2);
  EXPECT_EQ(std::u16string(names->entries[0]), u"Second");
  EXPECT_EQ(std::u16string(names->entries[1]), u"First");
  EXPECT_TRUE(NameTableContains(names.get(), u"First"));
  EXPECT_FALSE(NameTableContains(names.get(), u"first"));

  EXPECT_EQ(favorites.Load(u"First", nullptr, 0), 1);  // presence only
  // The saved favorite carries the name "VX ZX5531B7". Giving the target another name first lets
  // the last check below tell a header that was kept from one copied out of the favorite.
  lstrcpyW(b.dm.dmPublic.dmDeviceName, u"Other driver");
  ASSERT_EQ(favorites.Load(u"First", &b.ui, 0), 1);
  EXPECT_EQ(b.dm.dmPublic.dmCopies, 7);
  EXPECT_EQ(b.dm.dmPrivate.MultipleUp, 4);
  EXPECT_EQ(std::u16string(b.dm.dmPublic.dmDeviceName), u"Other driver");

  EXPECT_EQ(favorites.Delete(u"First"), 1);
  EXPECT_EQ(favorites.Delete(u"First"), 0);
  EXPECT_EQ(favorites.Load(u"First", nullptr, 0), 0);
  EXPECT_EQ(favorites.CountNames(), 1);
  EXPECT_EQ(favorites.MaxEntries(), 16);
}

TEST_F(SettingsStoreTest, RenameKeepsTheEntryInItsPlace) {
  FavoriteStore favorites;
  Context a;
  for (const char16_t* name : {u"", u"Work", u"Home"}) {
    // The copy count marks which entry is which: the empty name gets 2, "Work" and "Home" get 6.
    // It starts at 2 because a favorite with 0 copies would not be merged on loading.
    a.dm.dmPublic.dmCopies = (SHORT)(2 + lstrlenW(name));
    ASSERT_EQ(favorites.Save(name, &a.ui, 0), 1);
  }
  // Lists the names through a new store each time, so the result shows the file and not something
  // an earlier store remembers. ListNames runs once, in the loop's start, and its result bounds
  // the loop.
  auto listed = [&] {
    FavoriteStore fresh;
    std::unique_ptr<NameTable, void (*)(NameTable*)> names(CreateNameTable(), FreeNameTable);
    std::vector<std::u16string> out;
    for (int i = 0, n = fresh.ListNames(names.get(), 32); i < n; ++i) out.push_back(names->entries[i]);
    return out;
  };
  // The empty name reads back from the file as an entry of its own.
  EXPECT_EQ(listed(), (std::vector<std::u16string>{u"", u"Work", u"Home"}));
  struct Case {
    const char16_t* from;
    const char16_t* to;
    // The cases run in this order on one file. The first fails because "Work" is taken and the
    // second because "Gone" does not exist; the third frees the empty name, which the fourth then
    // gives to "Home".
    int result;
  } cases[] = {{u"", u"Work", 0}, {u"Gone", u"New", 0}, {u"", u"Standard é", 1}, {u"Home", u"", 1}};
  for (const Case& c : cases) EXPECT_EQ(favorites.Rename(c.from, c.to), c.result) << plat::Utf8(c.to);
  EXPECT_EQ(listed(), (std::vector<std::u16string>{u"Standard é", u"Work", u""}));
  Context b;
  ASSERT_EQ(favorites.Load(u"Standard é", &b.ui, 0), 1);
  EXPECT_EQ(b.dm.dmPublic.dmCopies, 2);
  ASSERT_EQ(favorites.Load(u"", &b.ui, 0), 1);
  // 6 copies prove that this is the former "Home"; the entry that first had the empty name was
  // saved with 2.
  EXPECT_EQ(b.dm.dmPublic.dmCopies, 6);
}

TEST_F(SettingsStoreTest, NameLengthLimits) {
  CustomPaperStore papers;
  CustomPaperEntry e = Paper(301);
  // A name of 33 characters is turned down by Save, Load and Delete alike, while one of 32 is
  // accepted and listed as its first 31.
  std::u16string name32(32, u'n'), name33(33, u'n');
  EXPECT_EQ(papers.Save(name33.c_str(), &e, 0), 0);
  EXPECT_EQ(papers.Load(name33.c_str(), &e, 0), 0);
  EXPECT_EQ(papers.Delete(name33.c_str()), 0);
  ASSERT_EQ(papers.Save(name32.c_str(), &e, 0), 1);
  std::unique_ptr<NameTable, void (*)(NameTable*)> names(CreateNameTable(), FreeNameTable);
  ASSERT_EQ(papers.ListNames(names.get(), 32), 1);
  EXPECT_EQ(std::u16string(names->entries[0]), std::u16string(31, u'n'));
  // The 32-character name and its first 31 characters are one entry.
  EXPECT_EQ(papers.Load(std::u16string(31, u'n').c_str(), &e, 0), 1);
}

TEST_F(SettingsStoreTest, SaveCurrentKeepsOneEntry) {
  FavoriteStore favorites;
  Context c;
  ASSERT_EQ(favorites.SaveCurrent(u"one", &c.ui), 1);
  ASSERT_EQ(favorites.SaveCurrent(u"two", &c.ui), 1);
  CfgFile* file = LoadSettingsFile(Path().c_str());
  // The current settings have a list of their own, cursetting, apart from savesetting where Save
  // puts favorites. The second SaveCurrent must push out the first entry, even though its name
  // differs.
  CfgObject* current = FindCfgChild(FindCfgChild(file->root.get(), u"UIParam"), u"cursetting");
  ASSERT_NE(current, nullptr);
  ASSERT_EQ(current->children.size(), 1u);
  EXPECT_STREQ(current->children[0]->name, "two");
  EXPECT_EQ(current->children[0]->len, (INT32)sizeof(SettingsBlob));
  FreeCfgTree(file);
  CustomPaperStore papers;
  // Custom papers have no current entry, so the call reports 0 where the favorites report 1.
  EXPECT_EQ(papers.SaveCurrent(u"x", &c.ui), 0);
}

// Writes the data of an existing entry of a list straight into the file.
void ReplaceEntryData(const WCHAR* list, const WCHAR* name, const void* data, INT32 len) {
  CfgFile* file = LoadSettingsFile(Path().c_str());
  CfgObject* l = FindCfgChild(FindCfgChild(file->root.get(), u"UIParam"), list);
  // The old entry goes before the new one is added under the same name, so the list holds that
  // name once, now at its end. A failing ASSERT in this helper leaves only the helper; the calling
  // test goes on.
  ASSERT_TRUE(DeleteCfgChild(l, name));
  ASSERT_NE(AddCfgChild(l, name, "binary", data, len), nullptr);
  ASSERT_TRUE(SaveSettingsFile(file));
  FreeCfgTree(file);
}

TEST_F(SettingsStoreTest, RecordsFromTheFileAreCheckedBeforeUse) {
  CustomPaperStore papers;
  CustomPaperEntry e = Paper(300);
  ASSERT_EQ(papers.Save(u"Card", &e, 0), 1);
  // A stored size of the wrong length is not loaded.
  ReplaceEntryData(u"cuspapersetting", u"Card", &e, 70);
  EXPECT_EQ(papers.Load(u"Card", &e, 0), 0);
  // Out-of-range sizes and an unterminated name are mended.
  CustomPaperEntry bad = Paper(300, 100, 30000);
  for (auto& c : bad.Name) c = u'x';
  ReplaceEntryData(u"cuspapersetting", u"Card", &bad, sizeof(bad));
  CustomPaperEntry got;
  ASSERT_EQ(papers.Load(u"Card", &got, 0), 1);
  EXPECT_EQ(got.Width, 4960);
  EXPECT_EQ(got.Length, 7015);
  EXPECT_EQ(got.Name[24], 0);

  WatermarkStore marks;
  WatermarkRecord w;
  // Filling the record with 0x7F leaves no null in either string and large values in the numbers.
  // After loading, both strings must end at their last element, with Color at 0x33FF and Type at
  // 0.
  memset(&w, 0x7F, sizeof(w));
  ASSERT_EQ(marks.Save(u"Mark", &w, sizeof(w)), 1);
  WatermarkRecord back;
  // BitmapPath alone takes more than 100 bytes, so a buffer of this size cannot hold the record
  // and Load has to report 0.
  EXPECT_EQ(marks.Load(u"Mark", &back, 100), 0);
  ASSERT_EQ(marks.Load(u"Mark", &back, sizeof(back)), 1);
  EXPECT_EQ(back.Name[32], 0);
  EXPECT_EQ(back.BitmapPath[259], 0);
  EXPECT_EQ(back.Color, 0x33FFu);
  EXPECT_EQ(back.Type, 0);

  // A favorite's private part is validated; the context's header stays.
  FavoriteStore favorites;
  Context c;
  ASSERT_EQ(favorites.Save(u"Fav", &c.ui, 0), 1);
  SettingsBlob blob;
  // Every 16-bit field now reads 0x5555, which is 21845. If dmSize or dmDriverExtra were taken
  // from the file, code that trusts them would read far past the devmode, so the context's own
  // values must survive.
  memset(&blob, 0x55, sizeof(blob));
  ReplaceEntryData(u"savesetting", u"Fav", &blob, sizeof(blob));
  ASSERT_EQ(favorites.Load(u"Fav", &c.ui, 0), 1);
  EXPECT_EQ(c.dm.dmPublic.dmSize, kStandardDevmodeSize);
  EXPECT_EQ(c.dm.dmPublic.dmDriverExtra, kPrivateDevmodeSize);
  EXPECT_EQ(c.dm.dmPublic.dmDriverVersion, kDevmodeDriverVersion);
  EXPECT_EQ(std::u16string(c.dm.dmPublic.dmDeviceName), u"VX ZX5531B7");
  EXPECT_EQ(c.dm.dmPrivate.signature, kPrivateSignature);
  EXPECT_EQ(c.dm.dmPrivate.MultipleUp, 1);
  EXPECT_EQ(c.dm.dmPrivate.FavoriteName[255], 0);
}

// A favorite's standard part from the file goes through the merge rules of
// a devmode from outside: values out of range and a favorite without fields
// change nothing of the context.
TEST_F(SettingsStoreTest, ALoadedFavoriteIsMergedByTheDevmodeRules) {
  FavoriteStore favorites;
  Context a;
  ASSERT_EQ(favorites.Save(u"Odd", &a.ui, 0), 1);
  auto blob = std::make_unique<SettingsBlob>();
  ASSERT_EQ(favorites.Load(u"Odd", nullptr, 0), 1);
  {
    CfgFile* file = LoadSettingsFile(Path().c_str());
    CfgObject* entry = FindCfgChild(FindCfgChild(FindCfgChild(file->root.get(), u"UIParam"), u"savesetting"), u"Odd");
    ASSERT_NE(entry, nullptr);
    // An undamaged favorite as raw bytes from the file. The Load with a null context above only
    // proves that the entry exists and fills nothing, so the bytes are fetched through the tree.
    memcpy(blob.get(), entry->data.get(), sizeof(SettingsBlob));
    FreeCfgTree(file);
  }
  struct Case {
    const char* what;
    void (*damage)(DEVMODEW*);
  } cases[] = {
      {"copies 0", [](DEVMODEW* d) { d->dmCopies = 0; }},
      {"orientation 9", [](DEVMODEW* d) { d->dmOrientation = 9; }},
      {"duplex 9", [](DEVMODEW* d) { d->dmDuplex = 9; }},
      {"no fields", [](DEVMODEW* d) {
         // 5 copies would be a valid value, but with dmFields at 0 the favorite declares none of
         // its fields as set, so the context must keep its own count.
         d->dmFields = 0;
         d->dmCopies = 5;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto damaged = std::make_unique<SettingsBlob>(*blob);
    c.damage(&damaged->standardPart);
    ReplaceEntryData(u"savesetting", u"Odd", damaged.get(), sizeof(SettingsBlob));
    // A new context for each case, so a value wrongly merged in one case cannot carry over into
    // the next one's starting point.
    Context b;
    const DEVMODEW before = b.dm.dmPublic;
    ASSERT_EQ(favorites.Load(u"Odd", &b.ui, 0), 1);
    EXPECT_EQ(b.dm.dmPublic.dmCopies, before.dmCopies);
    EXPECT_EQ(b.dm.dmPublic.dmOrientation, before.dmOrientation);
    EXPECT_EQ(b.dm.dmPublic.dmDuplex, before.dmDuplex);
    EXPECT_EQ(b.dm.dmPublic.dmFields, before.dmFields);
  }
}

TEST_F(SettingsStoreTest, CustomPaperFoundByItsSixteenBitCode) {
  CustomPaperStore papers;
  // 301 + 65536 is 65837, or 0x1012D, and its low 16 bits are 0x012D, which is 301 again. The
  // search for 301 must therefore return B with its width of 2100, while 302 matches neither
  // entry.
  CustomPaperEntry a = Paper(300, 2000, 3100), b = Paper(301 + 65536, 2100, 3200);
  ASSERT_EQ(papers.Save(u"A", &a, 0), 1);
  ASSERT_EQ(papers.Save(u"B", &b, 0), 1);
  CustomPaperEntry got;
  ASSERT_EQ(FindCustomPaperByCode(301, &got), 1);
  EXPECT_EQ(got.Width, 2100);
  EXPECT_EQ(FindCustomPaperByCode(302, &got), 0);
}

TEST(SettingsStoreInterface, TheBareInterfaceRaisesNotImplemented) {
  struct Raised {
    DWORD code;
  };
  // The hook throws a C++ exception, which takes control out of the raising method and back to
  // expectRaise with the code to compare.
  plat::SetRaiseExceptionHook([](DWORD code, DWORD, DWORD, const ULONG_PTR*) { throw Raised{code}; });
  SettingsStore bare;
  int calls = 0;
  auto expectRaise = [&](auto&& call) {
    try {
      call();
    } catch (const Raised& r) {
      EXPECT_EQ(r.code, 0xC0000002u);
      // Counted only when a call raised. A method that simply returned would pass through
      // expectRaise unnoticed, and the final comparison with 8 is what catches it.
      ++calls;
    }
  };
  expectRaise([&] { bare.Save(u"a", nullptr, 0); });
  expectRaise([&] { bare.Delete(u"a"); });
  expectRaise([&] { bare.Load(u"a", nullptr, 0); });
  expectRaise([&] { bare.SaveCurrent(u"a", nullptr); });
  expectRaise([&] { bare.ListNames(nullptr, 0); });
  expectRaise([&] { bare.CheckFile(); });
  expectRaise([&] { bare.CountNames(); });
  expectRaise([&] { bare.MaxEntries(); });
  // The hook is taken out again so that an exception raised by a later test does not end up as a
  // Raised.
  plat::SetRaiseExceptionHook(nullptr);
  EXPECT_EQ(calls, 8);
}

}  // namespace

namespace {

// Operations of two threads on one file each see the other's finished work:
// no save is lost and no reader meets a half-written file.
TEST_F(SettingsStoreTest, ConcurrentSavesAreAllKept) {
  // Each thread uses its own store object, so the ordering has to hold between stores and not just
  // within one. The thread reports through its exit code: 0 for success, 1 for a failed save, 2
  // for a count that misses its own entries.
  auto saver = [](LPVOID arg) -> DWORD {
    int base = (int)(INT_PTR)arg;
    CustomPaperStore papers;
    for (int i = 0; i < 8; ++i) {
      CustomPaperEntry e = Paper(288 + base + i);
      WCHAR name[16];
      wsprintfW(name, u"P%d", base + i);
      if (papers.Save(name, &e, 0) != 1) return 1;
      // After save i this thread has i + 1 entries in the list. The other thread may have added
      // more by then, so the count is checked as a lower bound only.
      if (papers.CountNames() < i + 1) return 2;
    }
    return 0;
  };
  HANDLE a = CreateThread(nullptr, 0, saver, (LPVOID)(INT_PTR)0, 0, nullptr);
  // Bases 0 and 20 give the names P0 to P7 and P20 to P27. They never overlap, so no save replaces
  // another and the list must end with 8 + 8 = 16 entries.
  HANDLE b = CreateThread(nullptr, 0, saver, (LPVOID)(INT_PTR)20, 0, nullptr);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // Both threads must have ended before their exit codes are read, as a running thread has no
  // final code yet.
  WaitForSingleObject(a, INFINITE);
  WaitForSingleObject(b, INFINITE);
  // 9 is a code the threads never return, so a failed GetExitCodeThread shows up as an error and
  // not as success.
  DWORD ra = 9, rb = 9;
  GetExitCodeThread(a, &ra);
  GetExitCodeThread(b, &rb);
  CloseHandle(a);
  CloseHandle(b);
  EXPECT_EQ(ra, 0u);
  EXPECT_EQ(rb, 0u);
  CustomPaperStore papers;
  EXPECT_EQ(papers.CountNames(), 16);
}

}  // namespace
