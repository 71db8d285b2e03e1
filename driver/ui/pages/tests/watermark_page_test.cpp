// The Watermark page and its dialogs driven as a user drives them, in the
// document sheet: the devmode the sheet returns is checked field by field,
// the stored watermarks are read back from the settings file, and the page
// and dialogs are painted.
#include <gtest/gtest.h>
#include <plat/files.h>
#include <plat/gditest.h>
#include <plat/machine.h>
#include <plat/propsheet.h>
#include <plat/spooler.h>
#include <plat/uitest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <winddiui.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "devmode_std.h"
#include "entry_points.h"
#include "host_file.h"
#include "page_framework.h"
#include "propsheets.h"
#include "settings_file.h"
#include "settings_store.h"
#include "ui_test_util.h"
#include "uicontext.h"
#include "watermark_fixture.h"
#include "watermark_list.h"
#include "watermark_page.h"


namespace {

using plat::uitest::Click;
using plat::uitest::PumpUntilIdle;

HWND Item(HWND w, int id) { return GetDlgItem(w, id); }
bool Enabled(HWND w, int id) { return IsWindowEnabled(Item(w, id)) != FALSE; }
// Longer texts are cut to 299 characters, which is enough for the captions and fields checked
// here. The zeroed buffer gives an empty string when the window has no text.
std::u16string Text(HWND w) {
  WCHAR buf[300] = {};
  GetWindowTextW(w, buf, 300);
  return buf;
}
// Stops at the first zero or at the end of the field, so a record whose text fills its array
// without a terminator is still read within bounds.
std::u16string Field(const WCHAR* f, size_t n) {
  size_t k = 0;
  while (k < n && f[k]) ++k;
  return std::u16string(f, k);
}
// Takes the length from the array type, so it works on a record's member arrays but not on a
// pointer.
#define FIELD(f) Field(f, sizeof(f) / sizeof(WCHAR))

// One watermark as the tests compare it: the name and the record's index. The same type serves for
// the list box and for the store, so the two can be set against the same expectation.
struct Line {
  std::u16string name;
  int index;
  bool operator==(const Line&) const = default;
};
// GoogleTest finds this through the argument's type and prints a mismatch as, for example,
// "Confidential/1" instead of raw bytes.
void PrintTo(const Line& l, std::ostream* os) { *os << plat::Utf8(l.name) << "/" << l.index; }
// Reads the list box itself. The index comes from the item data, because a line's position and its
// record's index can differ: with the indexes 0, 1, 2 and 5 stored, the last line has position 3
// and index 5.
std::vector<Line> ListLines(HWND page) {
  std::vector<Line> out;
  HWND list = Item(page, 1145);
  const int n = (int)SendMessageW(list, LB_GETCOUNT, 0, 0);
  for (int i = 0; i < n; ++i) {
    WCHAR t[300] = {};
    SendMessageW(list, LB_GETTEXT, i, (LPARAM)t);
    out.push_back({t, (int)SendMessageW(list, LB_GETITEMDATA, i, 0)});
  }
  return out;
}
// Gives the records in the order the store returns them, without sorting, so that a test can see
// whether the page has rewritten the store.
std::vector<Line> StoredLines() {
  std::vector<WatermarkRecord> all;
  LoadAllWatermarks(&all);
  std::vector<Line> out;
  for (auto& r : all) out.push_back({FIELD(r.Name), r.Index});
  return out;
}
// Returns the position of the first line with this name, or -1 when the list has none. The name is
// the one shown, which for "no watermark" can differ from the stored one.
int LineOf(HWND page, const std::u16string& name) {
  auto lines = ListLines(page);
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i].name == name) return (int)i;
  return -1;
}

// The name of "no watermark" as this process has it (string 146 of the first
// language DLL the process read it from), under which a new store keeps it.
std::u16string NoneName() { return FIELD(BuiltInWatermark(0).Name); }
// The name the list shows for it: string 146 of the fixture's language DLL.
const std::u16string kShownNone = u"(none)";

// A text mark that differs from the built-in in its index, name, text and angle; the angle of 10
// in place of 45 tells the two apart. The caller chooses an index that is free in the store.
WatermarkRecord UserMark(SHORT index, const std::u16string& name) {
  WatermarkRecord r = wmfix::Confidential();
  r.Index = index;
  WMFIX_SET(r.Name, name);
  WMFIX_SET(r.Text, name);
  r.Angle = 10;
  return r;
}

// Runs the real document sheet on one devmode and collects the one it returns. A test fills
// input_, calls Run with what the user does on the page, and then looks at Out() and at the store;
// Reopen feeds the result into a further sheet. Choose, InDialog and Type are the user's steps
// inside Run.
class WatermarkPage : public uitestfix::DriverMachine {
 protected:
  void SetUp() override {
    DriverMachine::SetUp();
    wmfix::WriteWatermarkDlls();
    // Comes after the DLLs are written, so that the process takes up this machine's language DLL
    // and not one kept from an earlier test, and before the default devmode is built.
    ReleaseProcessUiState();
    input_ = std::make_unique<DriverDevmode>();
    InitDefaultDevmode(input_.get(), uitestfix::kDriver);
    AimHeaderAtTheDevmodes();
    CreateDirectoryW(u"C:\\pictures", nullptr);
    // A picture of 40 by 10 pixels, the left half black and the right half white, so that the mark
    // has something to print and something to leave blank.
    ASSERT_TRUE(WriteWholeFile(u"C:\\pictures\\logo.bmp", wmfix::MakeColourBmp(40, 10, 24, false, [](int x, int) {
                                 return x < 20 ? 0x000000u : 0xFFFFFFu;
                               })));
  }
  // The sheet header reads input_ and writes output_.
  void AimHeaderAtTheDevmodes() {
    // The header keeps plain pointers into input_ and output_. Replacing the object in input_ or
    // resizing output_ later would leave them dangling, so this has to run again after either;
    // changing the contents in place is fine.
    output_.assign(sizeof(DriverDevmode), 0);
    header_.cbSize = sizeof(header_);
    header_.hPrinter = printer_;
    header_.pszPrinterName = const_cast<LPWSTR>(uitestfix::kPrinter);
    header_.pdmIn = &input_->dmPublic;
    header_.pdmOut = reinterpret_cast<DEVMODEW*>(output_.data());
    header_.cbOut = (DWORD)output_.size();
    // The in and copy flags make the sheet start from pdmIn and write its result to pdmOut.
    // Without the copy flag the tests would find only the zeros put into output_ above.
    header_.fMode = DM_IN_BUFFER | DM_OUT_BUFFER | DM_COPY;
  }
  void TearDown() override {
    ReleaseProcessUiState();
    DriverMachine::TearDown();
  }
  // Runs the sheet on the Watermark page; `action` gets the sheet and the page, then OK (or Cancel) closes it.
  void Run(std::function<void(HWND sheet, HWND page)> action, bool ok = true) {
    // The script has to be queued before the sheet is opened, because CommonPropertySheetUIW
    // returns only once the sheet has closed. `action` therefore runs inside that call, while the
    // test's own frame is still alive, and may capture locals by reference.
    plat::uitest::OnModalIdle([action, ok](HWND sheet) {
      PumpUntilIdle();
      // Page 3, counted from zero, is the Watermark page. The messages are pumped before and after
      // the switch so that the page exists and has settled before its window is asked for.
      PropSheet_SetCurSel(sheet, nullptr, 3);
      PumpUntilIdle();
      HWND page = PropSheet_GetCurrentPageHwnd(sheet);
      action(sheet, page);
      PumpUntilIdle();
      // Run closes the sheet itself, so an action must leave it open. With `ok` false the sheet is
      // cancelled and output_ should not be relied on.
      Click(GetDlgItem(sheet, ok ? IDOK : IDCANCEL));
    });
    // The sheet host is a plain callback with no argument of ours, so the header reaches it
    // through this static slot, which must be set before the call.
    uitestfix::DocumentSheetHost::Header() = reinterpret_cast<LPARAM>(&header_);
    DWORD result = 0;
    CommonPropertySheetUIW(nullptr, &uitestfix::DocumentSheetHost::Provider, 0, &result);
    // A script still waiting means that a dialog or a message box the test expected did not come
    // up. Checking here ties the failure to the sheet that caused it and keeps the script from
    // answering in the next one.
    EXPECT_EQ(plat::uitest::PendingModalScript(), 0u);
    EXPECT_EQ(plat::PendingMessageBoxScript(), 0u);
  }
  // Copies into the existing object rather than replacing it, so header_.pdmIn stays valid. The
  // next Run then starts from what the last one returned, as an application that keeps its devmode
  // would.
  void Reopen() { memcpy(input_.get(), output_.data(), sizeof(DriverDevmode)); }
  const DriverDevmode& Out() const { return *reinterpret_cast<const DriverDevmode*>(output_.data()); }
  const WatermarkRecord& OutMark() const { return Out().dmPrivate.WatermarkData; }
  // Fails when the name is not in the list. The assertion ends this helper but not the action that
  // called it, so later steps still run with the old choice.
  void Choose(HWND page, const std::u16string& name) {
    const int at = LineOf(page, name);
    ASSERT_GE(at, 0) << std::string(name.begin(), name.end());
    plat::uitest::ChooseListItem(Item(page, 1145), at);
    PumpUntilIdle();
  }
  // Opens a dialog with `button` and runs `inside` in it.
  void InDialog(HWND page, int button, std::function<void(HWND dialog)> inside) {
    // Queued before the click, since the click does not return until the modal dialog has ended.
    // `inside` has to end the dialog itself with OK or Cancel; nothing here closes it.
    plat::uitest::OnModalIdle([inside](HWND dialog) {
      PumpUntilIdle();
      inside(dialog);
      PumpUntilIdle();
    });
    Click(Item(page, button));
    PumpUntilIdle();
  }
  // Selecting the whole text first makes the typed characters replace it. Typing sends single
  // characters through the field's own filter, which a direct SetWindowTextW would pass by; tests
  // choose between the two for that reason.
  void Type(HWND edit, const std::u16string& text) {
    SetFocus(edit);
    SendMessageW(edit, EM_SETSEL, 0, -1);
    plat::uitest::TypeText(edit, text);
    PumpUntilIdle();
  }

  std::unique_ptr<DriverDevmode> input_;
  std::vector<BYTE> output_;
  DOCUMENTPROPERTYHEADER header_{};
};

TEST_F(WatermarkPage, EmptyStoreGetsTheThreeBuiltInsAndTheButtonsFollowTheChoice) {
  Run([&](HWND sheet, HWND page) {
    EXPECT_EQ(ListLines(page), (std::vector<Line>{{kShownNone, 0}, {u"Confidential", 1}, {u"Watermark", 2}}));
    // The same record has two names here: the list shows the text of the language DLL, while the
    // store keeps the name this process gave the built-in record. Index 0 ties them together.
    EXPECT_EQ(StoredLines(), (std::vector<Line>{{NoneName(), 0}, {u"Confidential", 1}, {u"Watermark", 2}}));
    EXPECT_EQ(SendMessageW(Item(page, 1145), LB_GETCURSEL, 0, 0), 0);
    // With "no watermark" chosen there is nothing to edit, to delete or to limit to the first
    // page, so these three are disabled while a new mark can still be made.
    for (int id : {1182, 1066, 1195}) EXPECT_FALSE(Enabled(page, id)) << id;
    EXPECT_TRUE(Enabled(page, 1185));
    EXPECT_TRUE(IsWindowVisible(Item(page, 1193)));
    EXPECT_FALSE(IsWindowVisible(Item(page, 1350)));
    RECT r{};
    GetClientRect(Item(page, 1193), &r);
    EXPECT_EQ(r.right, 117);
    EXPECT_EQ(r.bottom, 163);

    Choose(page, u"Confidential");
    // A built-in mark can be limited to the first page, but it can be neither edited nor deleted.
    EXPECT_TRUE(Enabled(page, 1195));
    EXPECT_FALSE(Enabled(page, 1182));
    EXPECT_FALSE(Enabled(page, 1066));
    // Choosing another mark counts as a change and enables Apply.
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(sheet, plat::propsheet::kApplyButtonId)));
    Click(Item(page, 1195));
    PumpUntilIdle();
    // Double-clicking a built-in watermark opens nothing.
    plat::uitest::ChooseListItem(Item(page, 1145), 2, true);
    PumpUntilIdle();
    EXPECT_TRUE(plat::gdi::SaveWindowPng(sheet, plat::MachineRoot() + "/watermark_page.png"));
  });
  // The mark returned is "Watermark", not this one, so the comparison covers what the two
  // built-ins share: the type, the font, the size of 114 and the angle of 45.
  const WatermarkRecord want = wmfix::Confidential();
  EXPECT_EQ(OutMark().Index, 2);
  EXPECT_EQ(FIELD(OutMark().Name), u"Watermark");  // the double click chose it
  EXPECT_EQ(OutMark().Type, 1);
  EXPECT_EQ(FIELD(OutMark().FontName), FIELD(want.FontName));
  EXPECT_EQ(OutMark().FontSize, 114);
  EXPECT_EQ(OutMark().Angle, 45);
  // The box was ticked while "Confidential" was chosen. It belongs to the job and not to the mark,
  // so it outlasts the move to the other mark.
  EXPECT_EQ(Out().dmPrivate.FirstPageOnly, 1);
  // Once a setting is changed, the devmode no longer goes by the name of a stored favourite.
  EXPECT_EQ(FIELD(Out().dmPrivate.FavoriteName), u"Untitled");
}

TEST_F(WatermarkPage, StoreOutOfIndexOrderIsListedAndRewrittenSorted) {
  std::vector<WatermarkRecord> seed;
  LoadAllWatermarks(&seed);  // 0, 1, 2
  WatermarkStore store;
  // Deleting the built-in and adding it again after "Five" puts index 5 ahead of index 2 in the
  // store: 0, 1, 5, 2. The assertion below makes sure of that order before the page is opened.
  store.Delete(u"Watermark");
  AddWatermark(UserMark(5, u"Five"));
  AddWatermark(BuiltInWatermark(2));
  ASSERT_EQ(StoredLines(), (std::vector<Line>{{NoneName(), 0}, {u"Confidential", 1}, {u"Five", 5}, {u"Watermark", 2}}));
  input_->dmPrivate.WatermarkData = UserMark(5, u"Five");
  Run([&](HWND, HWND page) {
    // Both the list and the store must end up in index order. They differ in the first name alone,
    // which the list takes from the language DLL.
    const std::vector<Line> sorted{{NoneName(), 0}, {u"Confidential", 1}, {u"Watermark", 2}, {u"Five", 5}};
    std::vector<Line> shown = sorted;
    shown[0].name = kShownNone;
    EXPECT_EQ(ListLines(page), shown);
    // Opening the page is enough to rewrite the store; the user has pressed nothing at this point.
    EXPECT_EQ(StoredLines(), sorted);
    EXPECT_EQ(SendMessageW(Item(page, 1145), LB_GETCURSEL, 0, 0), 3);  // by index, not position
    EXPECT_TRUE(Enabled(page, 1182));
    EXPECT_TRUE(Enabled(page, 1066));
  });
  EXPECT_EQ(OutMark().Index, 5);
  EXPECT_EQ(FIELD(OutMark().Name), u"Five");
}

TEST_F(WatermarkPage, DevmodeWatermarkNotStoredFallsBackToNone) {
  // Index 7 is not in the store, as when a document was saved with a mark that has been deleted
  // since. The sheet returns the whole "none" record, its type and name included, and not the
  // stale one.
  input_->dmPrivate.WatermarkData = UserMark(7, u"Deleted");
  Run([&](HWND, HWND page) { EXPECT_EQ(SendMessageW(Item(page, 1145), LB_GETCURSEL, 0, 0), 0); });
  EXPECT_EQ(OutMark().Index, 0);
  EXPECT_EQ(OutMark().Type, 0);
  EXPECT_EQ(FIELD(OutMark().Name), NoneName());
}

TEST_F(WatermarkPage, RefusedChoicesFallBackToNone) {
  // Loading from an empty store fills it with the three built-ins; tests that add marks do this
  // first, so that theirs come after.
  std::vector<WatermarkRecord> seed;
  LoadAllWatermarks(&seed);
  AddWatermark(wmfix::BitmapMark(u"C:\\pictures\\gone.bmp"));
  struct Case {
    const char* what;
    SHORT multipleUp;
    std::u16string choose, box;
  } cases[] = {
      {"poster", 22, u"Confidential", u"Not with poster"},
      {"bitmap file missing", 1, u"Logo", u"Bitmap gone"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // input_ is not reopened between the cases, so both begin with "no watermark" and with the
    // layout set here; 22 is the poster.
    input_->dmPrivate.MultipleUp = c.multipleUp;
    Run([&](HWND, HWND page) {
      // The answer has to be queued before the choice that raises the box, and the text given with
      // it pins which refusal is meant.
      plat::ScriptMessageBox(IDOK, c.box);
      Choose(page, c.choose);
      // After the refusal the list goes back to its first line and the devmode carries the "none"
      // record, not the refused mark.
      EXPECT_EQ(SendMessageW(Item(page, 1145), LB_GETCURSEL, 0, 0), 0);
      if (c.multipleUp == 22) {
        Choose(page, kShownNone);  // no watermark is allowed with a poster
      }
    });
    EXPECT_EQ(OutMark().Index, 0);
    EXPECT_EQ(OutMark().Type, 0);
    // The stored bitmap watermark is kept: its file may come back.
    EXPECT_EQ(StoredLines().size(), 4u);
  }
}

TEST_F(WatermarkPage, LimitsOfNewWatermarks) {
  std::vector<WatermarkRecord> seed;
  LoadAllWatermarks(&seed);
  // Thirteen marks, MarkD for index 3 up to MarkP for index 15, join the three built-ins and bring
  // the store to its limit of 16.
  for (SHORT i = 3; i < 16; ++i) AddWatermark(UserMark(i, u"Mark" + std::u16string(1, (char16_t)(u'A' + i))));
  ASSERT_EQ(CountStoredWatermarks(), 16);
  Run([&](HWND, HWND page) {
    // Both kinds of new mark count against the same limit. The refusal comes at the button, before
    // a dialog opens, so no dialog script is queued.
    for (int button : {1185, 1186}) {
      plat::ScriptMessageBox(IDOK, u"Too many watermarks");
      Click(Item(page, button));
      PumpUntilIdle();
    }
  });
  EXPECT_EQ(CountStoredWatermarks(), 16);
}

TEST_F(WatermarkPage, PrinterOfAPrintServerGetsNoBitmapWatermarks) {
  std::vector<WatermarkRecord> seed;
  LoadAllWatermarks(&seed);
  AddWatermark(wmfix::BitmapMark(u"C:\\pictures\\logo.bmp"));
  ASSERT_TRUE(plat::AddPrinterConnection(u"server", u"p", uitestfix::kDriver));
  HANDLE connection = nullptr;
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"\\\\server\\p"), &connection, nullptr));
  // The sheet learns which printer it serves from this handle, so swapping it for the connection
  // is all that turns the local printer into one of a server. The handle must stay open until Run
  // has returned.
  header_.hPrinter = connection;
  Run([&](HWND, HWND page) {
    // A bitmap mark is refused in two places on such a printer: when a new one is asked for, and
    // when one already in the store is chosen.
    plat::ScriptMessageBox(IDOK, u"No bitmaps here");
    Click(Item(page, 1186));
    PumpUntilIdle();
    plat::ScriptMessageBox(IDOK, u"No bitmaps here");
    Choose(page, u"Logo");
    EXPECT_EQ(SendMessageW(Item(page, 1145), LB_GETCURSEL, 0, 0), 0);
  });
  EXPECT_EQ(OutMark().Type, 0);
  ClosePrinter(connection);
}

TEST_F(WatermarkPage, ApplyCopiesTheBitmapIntoTheConfigurationFolder) {
  std::vector<WatermarkRecord> seed;
  LoadAllWatermarks(&seed);
  AddWatermark(wmfix::BitmapMark(u"C:\\pictures\\logo.bmp"));
  WatermarkRecord text = UserMark(4, u"Words");
  WMFIX_SET(text.BitmapPath, u"C:\\pictures\\logo.bmp");  // a text watermark's path is not looked at
  AddWatermark(text);
  WCHAR folder[MAX_PATH];
  WatermarkConfigFolder(folder);
  const std::u16string target = std::u16string(folder) + u"\\logo.bmp";
  // The first sheet is the counter-check: the chosen text mark carries a bitmap path, and yet no
  // file may appear in the folder.
  Run([&](HWND, HWND page) { Choose(page, u"Words"); });
  EXPECT_EQ(GetFileAttributesW(target.c_str()), INVALID_FILE_ATTRIBUTES);
  Reopen();
  Run([&](HWND, HWND page) {
    Choose(page, u"Logo");
    EXPECT_TRUE(plat::gdi::SaveWindowPng(GetParent(page), plat::MachineRoot() + "/watermark_page_bitmap.png"));
  });
  EXPECT_EQ(OutMark().Type, 2);
  // The devmode keeps the path the user gave, not that of the copy. The copy sits in the
  // configuration folder under the file's own name with the same bytes.
  EXPECT_EQ(FIELD(OutMark().BitmapPath), u"C:\\pictures\\logo.bmp");
  EXPECT_EQ(ReadWholeFile(target.c_str()), ReadWholeFile(u"C:\\pictures\\logo.bmp"));
}

TEST_F(WatermarkPage, CopyRefusesLinksAndOtherThanDrivePaths) {
  WCHAR base[MAX_PATH], folder[MAX_PATH];
  WatermarkBaseFolder(base);
  WatermarkConfigFolder(folder);
  // The parent has to exist first, because the junction is made at the configuration folder's own
  // path.
  CreateDirectoryW((std::u16string(base) + u"\\VX").c_str(), nullptr);
  CreateDirectoryW(u"C:\\elsewhere", nullptr);
  // With the folder replaced by a junction, a copy would end up in C:\elsewhere. The call must
  // fail, and the file must not turn up at the other end either.
  ASSERT_TRUE(plat::CreateJunction(folder, u"C:\\elsewhere"));
  EXPECT_FALSE(CopyWatermarkBitmap(u"C:\\pictures\\logo.bmp"));
  EXPECT_EQ(GetFileAttributesW(u"C:\\elsewhere\\logo.bmp"), INVALID_FILE_ATTRIBUTES);
  // Removes the junction but not its target, so that the last copy below can succeed with an
  // ordinary folder in its place.
  RemoveDirectoryW(folder);
  // In turn a network path, a relative path, a path that names a folder, and an empty one.
  for (const char16_t* path : {u"\\\\server\\share\\logo.bmp", u"pictures\\logo.bmp", u"C:\\pictures", u""})
    EXPECT_FALSE(CopyWatermarkBitmap(path));
  EXPECT_TRUE(CopyWatermarkBitmap(u"C:\\pictures\\logo.bmp"));
}

TEST_F(WatermarkPage, NewTextWatermarkNamesFollowTheText) {
  std::vector<WatermarkRecord> seed;
  LoadAllWatermarks(&seed);
  const struct {
    std::u16string typed, name;
  } cases[] = {{u"Proof", u"Proof"}, {u"Proof", u"Proof~1"}, {u"Proof", u"Proof~2"},
               {u"Draft: <v2>, final", u"Draft: <v2>, final"}, {u"Draft: <v2>, final", u"Draft: <v2>, final~1"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name.begin(), c.name.end()));
    // The store keeps the marks from round to round, which is what produces the suffixes: the
    // third "Proof" finds "Proof" and "Proof~1" taken and becomes "Proof~2".
    Run([&](HWND, HWND page) {
      InDialog(page, 1185, [&](HWND dialog) {
        EXPECT_EQ(Text(dialog), u"New text watermark");
        Type(Item(dialog, 1218), c.typed);
        // The name field follows the text while it is being typed, so the free name shows before
        // OK is pressed.
        EXPECT_EQ(Text(Item(dialog, 1173)), c.name);
        Click(Item(dialog, IDOK));
      });
      // A new mark gets an index above the existing ones here, and the list is in index order, so
      // it stands last.
      EXPECT_EQ(ListLines(page).back().name, c.name);
    });
    EXPECT_EQ(FIELD(OutMark().Name), c.name);
    EXPECT_EQ(FIELD(OutMark().Text), c.typed);
    EXPECT_GE(OutMark().Index, 3);
    // Every watermark stored so far still loads by its name.
    for (const Line& l : StoredLines()) {
      // The names double as keys in the settings file. This catches a name whose colon, comma or
      // angle brackets do not survive being written and read back.
      WatermarkRecord back{};
      WatermarkStore store;
      EXPECT_TRUE(store.Load(l.name.c_str(), &back, sizeof(back))) << std::string(l.name.begin(), l.name.end());
    }
  }
  // Editing a watermark and leaving its text keeps its name, also when an
  // earlier record is named by that text ("Proof" before "Proof~2").
  for (const std::u16string name : {u"Proof", u"Proof~2"}) {
    SCOPED_TRACE(std::string(name.begin(), name.end()));
    WatermarkRecord proof{};
    WatermarkStore store;
    ASSERT_TRUE(store.Load(name.c_str(), &proof, sizeof(proof)));
    // The devmode carries the stored record, so the page opens with this mark chosen and Edit is
    // enabled without a click in the list.
    input_->dmPrivate.WatermarkData = proof;
    Run([&](HWND, HWND page) {
      InDialog(page, 1182, [&](HWND dialog) {
        EXPECT_EQ(Text(dialog), u"Edit text watermark");
        EXPECT_EQ(Text(Item(dialog, 1173)), name);
        // Retyping the same text must not start a new search for a free name: "Proof~2" would
        // otherwise collide with "Proof" and come out under another one.
        Type(Item(dialog, 1218), u"Proof");
        EXPECT_EQ(Text(Item(dialog, 1173)), name);
        Click(Item(dialog, IDOK));
      });
    });
    EXPECT_EQ(FIELD(OutMark().Name), name);
    EXPECT_EQ(OutMark().Index, proof.Index);
    // Three built-ins and the five marks made above. An edit replaces its record under the same
    // index and adds none.
    EXPECT_EQ(StoredLines().size(), 8u);
    EXPECT_TRUE(store.Load(name.c_str(), &proof, sizeof(proof)));
  }
}

TEST_F(WatermarkPage, IndexesAreReusedAfterCreateAndDelete) {
  std::vector<WatermarkRecord> seed;
  LoadAllWatermarks(&seed);
  for (int round = 0; round < 40; ++round) {
    // The lowest free index is taken. With 0 to 2 in use it is 3, and since each round deletes its
    // mark again, all forty rounds get 3; a counter that only rose would soon run out of range.
    const SHORT index = NextWatermarkIndex();
    ASSERT_EQ(index, 3) << round;
    WatermarkRecord r = UserMark(index, u"Cycle");
    ASSERT_TRUE(AddWatermark(r));
    WatermarkStore store;
    ASSERT_TRUE(store.Delete(u"Cycle"));
  }
  AddWatermark(UserMark(3, u"Three"));
  AddWatermark(UserMark(5, u"Five"));
  // With 0 to 3 and 5 in use, the gap at 4 is filled before 6 is considered.
  EXPECT_EQ(NextWatermarkIndex(), 4);
}

TEST_F(WatermarkPage, TextDialogAngleAndPositionRules) {
  std::vector<WatermarkRecord> seed;
  LoadAllWatermarks(&seed);
  // What the field shows while typing, and the angle once the field is left.
  const struct {
    std::u16string typed;
    std::u16string shown;
    SHORT angle;
  } angles[] = {{u"--", u"-", 0},      {u"abc", u"", -90},     {u"", u"", -90},   {u"120", u"120", 90},
                {u"-45", u"-45", -45}, {u"0", u"0", 0},        {u"00", u"", -90}, {u"-0", u"", -90}};
  // The second minus of "--" is refused while typing, and the lone minus left over counts as 0.
  // Fields that end up empty, as after "abc", "00" or "-0", give the lower limit of -90, and 120
  // is held to the upper limit of 90.
  for (const auto& a : angles) {
    SCOPED_TRACE(std::string(a.typed.begin(), a.typed.end()));
    Run([&](HWND, HWND page) {
      InDialog(page, 1185, [&](HWND dialog) {
        Type(Item(dialog, 1218), u"Angle");
        // Empties the field directly, so that what is typed meets an empty field and not the angle
        // the dialog opened with.
        SetWindowTextW(Item(dialog, 1228), u"");
        Type(Item(dialog, 1228), a.typed);
        EXPECT_EQ(Text(Item(dialog, 1228)), a.shown);
        plat::uitest::LeaveField(Item(dialog, 1228));
        PumpUntilIdle();
        EXPECT_EQ(Text(Item(dialog, 1228)), std::to_string(a.angle).size() ? [&] {
          const std::string v = std::to_string(a.angle);
          return std::u16string(v.begin(), v.end());
        }() : u"");
        // Custom placement opens the two coordinate fields. They are percentages held to 100, so
        // the 250 typed here is corrected when the field is left, not while typing.
        Click(Item(dialog, 1125));
        Type(Item(dialog, 1237), u"250");
        plat::uitest::LeaveField(Item(dialog, 1237));
        PumpUntilIdle();
        EXPECT_EQ(Text(Item(dialog, 1237)), u"100");
        EXPECT_TRUE(Enabled(dialog, 1239));
        EXPECT_TRUE(plat::gdi::SaveWindowPng(dialog, plat::MachineRoot() + "/text_dialog.png"));
        Click(Item(dialog, IDOK));
      });
    });
    EXPECT_EQ(OutMark().Angle, a.angle);
    // The radio buttons come back as numbers in the record: 10 for a custom place and 5 for the
    // centre.
    EXPECT_EQ(OutMark().Position, 10);
    EXPECT_EQ(OutMark().PositionX, 100);
    WatermarkStore store;
    // Removes the mark so that the next round finds the name "Angle" free again and the store as
    // it was.
    store.Delete(u"Angle");
  }
  Run([&](HWND, HWND page) {
    InDialog(page, 1185, [&](HWND dialog) {
      Type(Item(dialog, 1218), u"Centre");
      // Going to Custom and back shows that Centred really resets: the fields and their spin
      // buttons are disabled and the coordinate returns to 50.
      Click(Item(dialog, 1125));
      Click(Item(dialog, 1240));
      for (int id : {1237, 1239, 1238, 1245}) EXPECT_FALSE(Enabled(dialog, id)) << id;
      EXPECT_EQ(Text(Item(dialog, 1237)), u"50");
      // The sizes in order; 114 chosen.
      HWND sizes = Item(dialog, 1010);
      std::vector<int> data;
      for (int i = 0; i < (int)SendMessageW(sizes, CB_GETCOUNT, 0, 0); ++i)
        data.push_back((int)SendMessageW(sizes, CB_GETITEMDATA, i, 0));
      EXPECT_EQ(data, (std::vector<int>{12, 24, 36, 44, 54, 72, 88, 114, 140, 200, 288}));
      // Row 0 is size 12, and row 4 of the other list is darkness 4. Both differ from the
      // defaults, so the checks at the end cannot pass on untouched values.
      plat::uitest::ChooseComboItem(sizes, 0);
      plat::uitest::ChooseComboItem(Item(dialog, 1393), 4);
      Click(Item(dialog, 1243));
      Click(Item(dialog, IDOK));
    });
  });
  EXPECT_EQ(OutMark().Position, 5);
  EXPECT_EQ(OutMark().PositionX, 50);
  EXPECT_EQ(OutMark().PositionY, 50);
  EXPECT_EQ(OutMark().FontSize, 12);
  EXPECT_EQ(OutMark().Darkness, 4);
  EXPECT_EQ(OutMark().Bold, 1);
}

// The text dialog's refusals load their texts as every page box does: a
// string the language DLL lacks shows its placeholder, never an empty box.
TEST_F(WatermarkPage, TextDialogBoxesShowTheirTextsOrTheirPlaceholders) {
  // Rewrites the language DLL without these two strings. The release afterwards is needed, or the
  // process would go on using the module it may already hold, which has both texts.
  wmfix::WriteWatermarkDlls({2040, 2057});
  ReleaseProcessUiState();
  std::vector<WatermarkRecord> seed;
  LoadAllWatermarks(&seed);
  // Reads the newest box from the journal, where the kind of box stands before the text. A
  // scripted answer alone would not show whether it was a warning or an error.
  auto lastBox = [] {
    auto boxes = plat::JournalEntries("msgbox");
    return boxes.empty() ? std::string() : boxes.back().text;
  };
  std::vector<std::string> shown;
  Run([&](HWND, HWND page) {
    InDialog(page, 1185, [&](HWND dialog) {
      // The text emptied gives the reserved new-watermark name: a warning.
      Type(Item(dialog, 1218), u"");
      plat::uitest::LeaveField(Item(dialog, 1218));
      PumpUntilIdle();
      ASSERT_EQ(Text(Item(dialog, 1218)), u"<New>");
      plat::ScriptMessageBox(IDOK, u"id:2040 missing!");
      Click(Item(dialog, IDOK));
      PumpUntilIdle();
      shown.push_back(lastBox());
      EXPECT_TRUE(IsWindow(dialog));
      // The name of another stored watermark: an error.
      Type(Item(dialog, 1218), u"Words");
      // Sets the name field directly, because the name derived from typed text avoids names
      // already taken and would not produce this clash.
      SetWindowTextW(Item(dialog, 1173), u"Confidential");
      PumpUntilIdle();
      ASSERT_EQ(Text(Item(dialog, 1173)), u"Confidential");
      plat::ScriptMessageBox(IDOK, u"id:2040 missing!");
      Click(Item(dialog, IDOK));
      PumpUntilIdle();
      shown.push_back(lastBox());
      EXPECT_TRUE(IsWindow(dialog));
      // A store that cannot be written: an error, and the dialog ends.
      WCHAR path[MAX_PATH];
      ASSERT_TRUE(SettingsFilePath(path, MAX_PATH));
      // With the settings file read-only the record cannot be saved. Unlike the two refusals
      // before it, this one ends the dialog, so no Cancel follows.
      ASSERT_TRUE(SetFileAttributesW(path, FILE_ATTRIBUTE_READONLY));
      // Typing into the text field makes the name follow again, which replaces the clashing
      // "Confidential" left from the step before.
      Type(Item(dialog, 1218), u"Other");
      ASSERT_EQ(Text(Item(dialog, 1173)), u"Other");
      plat::ScriptMessageBox(IDOK, u"id:2057 missing!");
      Click(Item(dialog, IDOK));
      PumpUntilIdle();
      shown.push_back(lastBox());
    });
  });
  // Fatal, because the lines below index into the list; a box that did not come up would otherwise
  // be read out of bounds.
  ASSERT_EQ(shown.size(), 3u);
  // The prefix is compared up to the end of the placeholder: "Warning|" is 8 characters and
  // "id:2040 missing!" 16, together 24. With "Error|" it is 6 + 16 = 22.
  EXPECT_EQ(shown[0].substr(0, 24), "Warning|id:2040 missing!");
  EXPECT_EQ(shown[1].substr(0, 22), "Error|id:2040 missing!");
  EXPECT_EQ(shown[2].substr(0, 22), "Error|id:2057 missing!");
  // Not stored, but chosen: it prints.
  EXPECT_EQ(FIELD(OutMark().Name), u"Other");
  EXPECT_EQ(plat::PendingMessageBoxScript(), 0u);
}

// The watermark lock: the list and every watermark button are disabled,
// whichever watermark the devmode carries; the page's help still answers for
// its controls.
TEST_F(WatermarkPage, TheLockDisablesTheWatermarkControlsAndHelpAnswers) {
  std::vector<WatermarkRecord> seed;
  LoadAllWatermarks(&seed);
  // "Confidential" is chosen on purpose: without the lock its first-page box would be enabled, so
  // finding it disabled shows the lock at work.
  input_->dmPrivate.WatermarkData = wmfix::Confidential();
  input_->dmPrivate.WatermarkLock = 1;
  // The help file shares its base name with the language DLL. Its content does not matter, since
  // the test looks at the journal of help calls.
  std::ofstream(plat::PrinterDriverVersionFolder() + "/ZX5531B7enus.chm") << "help";
  // The journal may hold earlier entries; remembering its length lets the check below take those
  // of this sheet alone.
  const size_t before = plat::JournalEntries("help").size();
  Run([&](HWND, HWND page) {
    for (int id : {1145, 1185, 1186, 1182, 1066, 1195}) EXPECT_FALSE(Enabled(page, id)) << id;
    // This is the notice a sheet sends when its Help button is pressed, so the page's general help
    // is asked for first and the single controls after it.
    NMHDR help{nullptr, 0, PSN_HELP};
    SendMessageW(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&help));
    for (int id : {1145, 1182, 1066, 1195, 1185, 1186, 1064, 1199}) AskControlHelp(page, id);
  }, false);
  std::vector<std::string> contexts;
  auto help = plat::JournalEntries("help");
  // Keeps the part before the bar, the command and its context number, and drops what follows it.
  // The order is kept too, so the list also checks which request gave which context.
  for (size_t i = before; i < help.size(); ++i) contexts.push_back(help[i].text.substr(0, help[i].text.find('|')));
  EXPECT_EQ(contexts, (std::vector<std::string>{"context 513", "context 1180", "context 1180", "context 1180",
                                                "context 1737", "context 1181", "context 1181", "context 2006"}));
}

TEST_F(WatermarkPage, DialogOkRefusalsAndPoster) {
  std::vector<WatermarkRecord> seed;
  LoadAllWatermarks(&seed);
  // Emptying the text puts back "<New>", which OK refuses.
  Run([&](HWND, HWND page) {
    InDialog(page, 1185, [&](HWND dialog) {
      Type(Item(dialog, 1218), u"");
      plat::uitest::LeaveField(Item(dialog, 1218));
      PumpUntilIdle();
      EXPECT_EQ(Text(Item(dialog, 1218)), u"<New>");
      plat::ScriptMessageBox(IDOK, u"Bad name");
      Click(Item(dialog, IDOK));
      PumpUntilIdle();
      // A refused OK must leave the dialog open for the user to correct the name. That is why
      // Cancel is still needed here, and after it nothing has been stored.
      EXPECT_TRUE(IsWindow(dialog));
      Click(Item(dialog, IDCANCEL));
    });
  });
  EXPECT_EQ(StoredLines().size(), 3u);
  // With a poster layout OK stores nothing.
  input_->dmPrivate.MultipleUp = 22;
  // Both dialogs still open with a poster layout; the refusal comes at OK and ends the dialog. The
  // bitmap dialog is confirmed with its fields untouched and still gives the poster box, so the
  // layout is looked at before the name and the path.
  for (int button : {1185, 1186}) {
    Run([&](HWND, HWND page) {
      InDialog(page, button, [&](HWND dialog) {
        if (button == 1185) Type(Item(dialog, 1218), u"Poster");
        plat::ScriptMessageBox(IDOK, u"Not with poster");
        Click(Item(dialog, IDOK));
      });
    });
    EXPECT_EQ(StoredLines().size(), 3u);
  }
}

TEST_F(WatermarkPage, BitmapDialogBrowseAndOk) {
  std::vector<WatermarkRecord> seed;
  LoadAllWatermarks(&seed);
  ASSERT_TRUE(WriteWholeFile(u"C:\\pictures\\empty.bmp", ""));
  ASSERT_TRUE(WriteWholeFile(u"C:\\pictures\\text.bmp", "not a bitmap"));
  ASSERT_TRUE(CopyFileW(u"C:\\pictures\\logo.bmp", u"C:\\pictures\\logo.bmp.old", FALSE));
  {
    // A sparse file of 40 MB.
    HANDLE h = CreateFileW(u"C:\\pictures\\big.bmp", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD w = 0;
    // The file begins with the BMP signature, so it is its size and not its first bytes that gets
    // it refused.
    WriteFile(h, "BM", 2, &w, nullptr);
    LARGE_INTEGER at{};
    at.QuadPart = 40ll << 20;
    SetFilePointerEx(h, at, nullptr, FILE_BEGIN);
    SetEndOfFile(h);
    CloseHandle(h);
  }
  const struct {
    const char16_t* file;
    const char16_t* box;  // null: taken
  } browses[] = {{u"C:\\pictures\\empty.bmp", u"Not a BMP"},
                 {u"C:\\pictures\\text.bmp", u"Not a BMP"},
                 {u"C:\\pictures\\big.bmp", u"Too large"},
                 {u"C:\\pictures\\logo.bmp", nullptr}};
  Run([&](HWND, HWND page) {
    InDialog(page, 1186, [&](HWND dialog) {
      EXPECT_EQ(Text(dialog), u"New bitmap watermark");
      EXPECT_EQ(Text(Item(dialog, 1173)), u"<New>");
      for (const auto& b : browses) {
        // The file dialog opens on top of the bitmap dialog, so its script is queued while the
        // outer one is still running. It runs within the click below, before the loop moves on,
        // which makes the reference to `b` valid.
        plat::uitest::OnModalIdle([&](HWND open) {
          // 1152 is the file name field of the common file dialog.
          SetWindowTextW(GetDlgItem(open, 1152), b.file);
          Click(GetDlgItem(open, IDOK));
        });
        if (b.box) plat::ScriptMessageBox(IDOK, b.box);
        Click(Item(dialog, 1208));
        PumpUntilIdle();
      }
      // The three refused files have left no trace: the path field holds the one file that was
      // taken.
      EXPECT_EQ(Text(Item(dialog, 1207)), u"C:\\pictures\\logo.bmp");
      // "<New>" is refused; a name with a forbidden character goes back.
      plat::ScriptMessageBox(IDOK, u"Bad name");
      Click(Item(dialog, IDOK));
      PumpUntilIdle();
      Type(Item(dialog, 1173), u"Logo");
      SendMessageW(Item(dialog, 1173), EM_SETSEL, 0, -1);
      // Replacing the selection delivers the text as one piece, so the check on single typed
      // characters does not see it. The field must notice the dot afterwards and put back "Logo".
      SendMessageW(Item(dialog, 1173), EM_REPLACESEL, TRUE, (LPARAM)u"a.b");  // pasted
      EXPECT_EQ(Text(Item(dialog, 1173)), u"Logo");
      // The file exists and is a copy of a good bitmap, so what gets it refused is the ending of
      // its name.
      SetWindowTextW(Item(dialog, 1207), u"C:\\pictures\\logo.bmp.old");
      plat::ScriptMessageBox(IDOK, u"Bad bitmap path");
      Click(Item(dialog, IDOK));
      PumpUntilIdle();
      SetWindowTextW(Item(dialog, 1207), u"C:\\pictures\\logo.bmp");
      Click(Item(dialog, 1209));
      EXPECT_TRUE(plat::gdi::SaveWindowPng(dialog, plat::MachineRoot() + "/bitmap_dialog.png"));
      Click(Item(dialog, IDOK));
    });
  });
  EXPECT_EQ(OutMark().Type, 2);
  EXPECT_EQ(FIELD(OutMark().Name), u"Logo");
  EXPECT_EQ(FIELD(OutMark().BitmapPath), u"C:\\pictures\\logo.bmp");
  // The one click on box 1209 has to arrive in the record as Transparent 0.
  EXPECT_EQ(OutMark().Transparent, 0);
  EXPECT_EQ(OutMark().Index, 3);
}

TEST_F(WatermarkPage, FontListHoldsTrueTypeFacesByCodeUnits) {
  using plat::gdi::TestFontFamily;
  constexpr unsigned long kTrueType = TRUETYPE_FONTTYPE, kDevice = DEVICE_FONTTYPE, kRaster = RASTER_FONTTYPE;
  // The list must drop the device and the raster font, merge the two "alpha" entries, and sort by
  // code unit, which puts "Zeta" (Z is 0x5A) before "alpha" (a is 0x61).
  std::vector<TestFontFamily> families = {{u"alpha", kTrueType, ANSI_CHARSET},   {u"Zeta", kTrueType, ANSI_CHARSET},
                                          {u"Printer Gothic", kDevice, SHIFTJIS_CHARSET}, {u"System", kRaster, ANSI_CHARSET},
                                          {u"Arial", kTrueType, ANSI_CHARSET},   {u"alpha", kTrueType, ANSI_CHARSET}};
  plat::gdi::SetTestFontFamilies(families);
  // Two families appear between the counting and the storing pass.
  int enumerations = 0;
  plat::gdi::SetFontEnumerationHook([&] {
    // Changes the fonts after the first enumeration alone. Four TrueType entries were there to be
    // counted, "alpha" twice, and the list expected below has four names: "Beta" has come in and
    // "Omega" has not.
    if (++enumerations != 1) return;
    families.push_back({u"Beta", kTrueType, ANSI_CHARSET});
    families.push_back({u"Omega", kTrueType, ANSI_CHARSET});
    plat::gdi::SetTestFontFamilies(families);
  });
  std::vector<WatermarkRecord> seed;
  LoadAllWatermarks(&seed);
  std::vector<std::u16string> listed;
  Run([&](HWND, HWND page) {
    InDialog(page, 1185, [&](HWND dialog) {
      HWND fonts = Item(dialog, 1009);
      for (int i = 0; i < (int)SendMessageW(fonts, CB_GETCOUNT, 0, 0); ++i) {
        WCHAR t[64] = {};
        SendMessageW(fonts, CB_GETLBTEXT, i, (LPARAM)t);
        listed.push_back(t);
      }
      // "Times New Roman" of a new text watermark is not among them.
      EXPECT_EQ(SendMessageW(fonts, CB_GETCURSEL, 0, 0), CB_ERR);
      plat::uitest::ChooseComboItem(fonts, 0);
      Type(Item(dialog, 1218), u"Fonts");
      Click(Item(dialog, IDOK));
    });
  });
  // The test families are process-wide, so they are withdrawn before later tests open a font list.
  plat::gdi::ClearTestFontFamilies();
  EXPECT_EQ(listed, (std::vector<std::u16string>{u"Arial", u"Beta", u"Zeta", u"alpha"}));
  EXPECT_EQ(FIELD(OutMark().FontName), u"Arial");
  EXPECT_EQ(OutMark().FontSet, 1);
}

TEST_F(WatermarkPage, RecordsOutOfRangeOpenSafely) {
  std::vector<WatermarkRecord> seed;
  LoadAllWatermarks(&seed);
  // A stored record whose every byte is set, and a devmode carrying one.
  WatermarkRecord wild;
  // No text in this record has a terminator, and its 16-bit numbers are 0x7F7F = 32639, far
  // outside their ranges. The 0xFF fill below makes them -1, so both ends are tried.
  memset(&wild, 0x7F, sizeof(wild));
  WatermarkStore store;
  ASSERT_TRUE(store.Save(u"Wild", &wild, sizeof(wild)));
  memset(&input_->dmPrivate.WatermarkData, 0xFF, sizeof(WatermarkRecord));
  Run([&](HWND, HWND page) {
    const int at = LineOf(page, u"Wild");
    // Either outcome is accepted: the page may leave the record out or list it under another name,
    // since the name inside the record is not "Wild". If the line is there, choosing it must work.
    if (at >= 0) {
      plat::uitest::ChooseListItem(Item(page, 1145), at);
      PumpUntilIdle();
    }
    // Forces the preview to be painted with whatever is now chosen, because drawing is where a
    // wild size or angle would tell.
    InvalidateRect(Item(page, 1193), nullptr, TRUE);
    PumpUntilIdle();
  });
  EXPECT_GE(OutMark().Index, 0);
  EXPECT_LE(OutMark().Index, 32);
}

#ifdef VX_VXPRINT  // the print tool and the graphics DLL are built 64-bit only
// Runs a tool as a process of its own. The root is handed over in the environment so that the tool
// works on the same test machine, and standard error is joined to the output so that a failed
// check can show what the tool said.
std::string RunTool(const std::string& command, int* code) {
  std::string full = "VX_MACHINE_ROOT='" + plat::MachineRoot() + "' " + command + " 2>&1";
  std::string out;
  FILE* p = popen(full.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  // Only a normal exit has an exit code; a tool ended by a signal is reported as -1, which the
  // callers' check for 0 catches.
  const int status = pclose(p);
  *code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

std::string ReadLinuxFile(const std::string& path) { return plat::test::ReadHostFile(path); }

// Prints three white pages with the devmode the sheet returned and gives
// the decoded sheets.
std::vector<std::string> PrintWith(const std::vector<BYTE>& devmode, const std::string& name) {
  const std::string dir = plat::MachineRoot();
  std::string pages;
  for (int k = 1; k <= 3; ++k) {
    const std::string path = dir + "/white" + std::to_string(k) + ".pgm";
    // A binary PGM with 600 x 800 = 480000 bytes of white. On empty pages any difference between
    // two jobs comes from the watermark.
    std::ofstream out(path, std::ios::binary);
    out << "P5\n600 800\n255\n" << std::string(600 * 800, (char)255);
    pages += " '" + path + "'";
  }
  // The devmode goes out as the raw bytes of the structure, so the vector must hold at least
  // sizeof(DriverDevmode) bytes, as output_ does.
  std::ofstream(dir + "/" + name + ".devmode", std::ios::binary)
      .write(reinterpret_cast<const char*>(devmode.data()), (std::streamsize)sizeof(DriverDevmode));
  int code = -1;
  std::string out = RunTool(std::string(VX_VXPRINT) + " --devmode '" + dir + "/" + name + ".devmode'" + pages +
                                " -o '" + dir + "/" + name + ".prn'",
                            &code);
  EXPECT_EQ(code, 0) << out;
  out = RunTool(std::string(VX_VXDECODE) + " '" + dir + "/" + name + ".prn' --quiet --pages '" + dir + "/" + name + "'",
                &code);
  EXPECT_EQ(code, 0) << out;
  std::vector<std::string> sheets;
  for (int k = 1; k <= 3; ++k) {
    char file[32];
    // The decoder numbers its page files from 1 with three digits, so the second sheet is
    // page-002.pbm.
    snprintf(file, sizeof(file), "/page-%03d.pbm", k);
    sheets.push_back(ReadLinuxFile(dir + "/" + name + file));
  }
  return sheets;
}

TEST_F(WatermarkPage, ChosenWatermarksPrint) {
  Run([&](HWND, HWND page) { Choose(page, kShownNone); });
  // The job without a watermark is the yardstick for the comparisons that follow.
  const std::vector<std::string> plain = PrintWith(output_, "plain");
  // An empty result would make the equality below hold for no good reason, so it ends the test
  // here.
  ASSERT_FALSE(plain[0].empty());
  EXPECT_TRUE(plain[0] == plain[1]);

  Reopen();
  Run([&](HWND, HWND page) { Choose(page, u"Confidential"); });
  const std::vector<std::string> every = PrintWith(output_, "confidential");
  // The whole decoded pages are compared, inside EXPECT_TRUE so that a failure does not print two
  // bitmaps.
  for (int k = 0; k < 3; ++k) EXPECT_TRUE(every[k] != plain[k]) << "page " << k + 1;

  // A user's text watermark, on the first page only.
  Reopen();
  Run([&](HWND, HWND page) {
    InDialog(page, 1185, [&](HWND dialog) {
      Type(Item(dialog, 1218), u"Proof");
      Click(Item(dialog, IDOK));
    });
    // The new mark is the chosen one once its dialog has ended, and that is what enables the
    // first-page box; before it, with none chosen, the box would be disabled.
    Click(Item(page, 1195));
  });
  ASSERT_EQ(Out().dmPrivate.FirstPageOnly, 1);
  const std::vector<std::string> first = PrintWith(output_, "first");
  EXPECT_TRUE(first[0] != plain[0]);
  // Differs from the earlier watermarked page as well, so the new text was printed and not the
  // mark the devmode carried before.
  EXPECT_TRUE(first[0] != every[0]);
  EXPECT_TRUE(first[1] == plain[1]);
  EXPECT_TRUE(first[2] == plain[2]);

  // A bitmap watermark, printed from the file it names, on every page.
  Reopen();
  // Reopen has brought along the first-page setting of the last job; without this reset pages 2
  // and 3 would come out plain.
  input_->dmPrivate.FirstPageOnly = 0;
  Run([&](HWND, HWND page) {
    InDialog(page, 1186, [&](HWND dialog) {
      Type(Item(dialog, 1173), u"Logo");
      SetWindowTextW(Item(dialog, 1207), u"C:\\pictures\\logo.bmp");
      Click(Item(dialog, IDOK));
    });
  });
  ASSERT_EQ(OutMark().Type, 2);
  const std::vector<std::string> bitmap = PrintWith(output_, "bitmap");
  for (int k = 0; k < 3; ++k) EXPECT_TRUE(bitmap[k] != plain[k]) << "page " << k + 1;
}
#endif  // VX_VXPRINT

TEST(WatermarkPaths, BitmapPathRuleAtOk) {
  // This test has no fixture, so it makes its own folder and files. The result of the call is not
  // looked at, as the folder may be there already.
  CreateDirectoryW(u"C:\\pictures", nullptr);
  ASSERT_TRUE(WriteWholeFile(u"C:\\pictures\\logo.bmp", wmfix::MakeColourBmp(2, 2, 24, false, [](int, int) { return 0u; })));
  ASSERT_TRUE(WriteWholeFile(u"C:\\pictures\\fake.bmp", "XX"));
  const struct {
    const char16_t* path;
    int result;
  } cases[] = {{u"C:\\pictures\\logo.bmp", 1},  {u"c:/pictures/logo.BMP", 1},   {u"C:\\logo.bmp.old", -5},
               {u"\\\\server\\share\\x.bmp", -5}, {u"C:logo.bmp", -5},           {u"pictures\\logo.bmp", -5},
               {u"C:\\pictures\\fake.bmp", -6}, {u"C:\\pictures\\none.bmp", -6}, {u"", -5}};
  for (const auto& c : cases) EXPECT_EQ(CheckBitmapPathText(c.path), c.result) << std::u16string(c.path).size();
}

// Sessions of the driver, each as a new process has it: the UI language read
// again and the built-in watermarks with their built-in names until a sheet
// names them. The built-in records of this process are kept for the tests
// after.
class WatermarkSessions : public WatermarkPage {
 protected:
  void SetUp() override {
    WatermarkPage::SetUp();
    // The German DLL differs in the name of "no watermark" alone, while the Turkish one lacks
    // string 146 and makes the page fall back to the stored name.
    wmfix::WriteWatermarkDlls({}, "ZX5531B7de.dll", {{"(none)", "(kein)"}});
    wmfix::WriteWatermarkDlls({146}, "ZX5531B7tr.dll");
  }
  void TearDown() override {
    // The tests after start from the system language, not the last session's.
    uitestfix::SetLanguage(nullptr);
    // Has to follow the change of language, since the release is what makes the next use read the
    // setting again.
    ReleaseProcessUiState();
    WatermarkPage::TearDown();
  }
  // Puts the process back to how it starts: the language first, then the loaded UI state, and last
  // the names of the built-in records, which outlive both and would otherwise keep the previous
  // language's text.
  void NewSession(const WCHAR* language) {
    uitestfix::SetLanguage(language);
    ReleaseProcessUiState();
    // The records are shared by the whole process, so they are written under the lock that their
    // other users take.
    std::lock_guard<std::mutex> g(BuiltInWatermarkLock());
    WatermarkRecord* r = BuiltInWatermarks();
    WMFIX_SET(r[0].Name, u"[No Watermark]");
    WMFIX_SET(r[3].Name, u"<New>");
    WMFIX_SET(r[3].Text, u"<New>");
    WMFIX_SET(r[4].Name, u"<New>");
  }
  // As a member it is constructed before SetUp and destroyed after TearDown, so it spans all the
  // changes NewSession makes.
  uitestfix::KeptBuiltInWatermarks kept_;
};

// The store is made by a sheet in one language; a later session under
// another Language setting lists "no watermark" by that language's name (by
// the stored one when its DLL has none), finds the devmode's no watermark,
// lets the user choose it again, and the store and the devmode keep the name
// it was stored under.
TEST_F(WatermarkSessions, NoWatermarkIsListedInTheLanguageInUseUnderItsStoredName) {
  const struct {
    const WCHAR* first;  // the Language setting when the store is made
    const WCHAR* then;   // at the later session
    std::u16string stored, shown;
  } cases[] = {
      {u"English", u"German", u"(none)", u"(kein)"},
      {u"German", u"English", u"(kein)", u"(none)"},
      {u"German", u"German", u"(kein)", u"(kein)"},
      {u"English", u"Turkish", u"(none)", u"(none)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(plat::Utf8(std::u16string(c.first) + u" then " + c.then));
    WCHAR path[MAX_PATH];
    ASSERT_TRUE(SettingsFilePath(path, MAX_PATH));
    // Each case needs a store made in its own first language; a file left by the case before would
    // keep that one's name for index 0.
    DeleteFileW(path);
    NewSession(c.first);
    InitDefaultDevmode(input_.get(), uitestfix::kDriver);
    Run([&](HWND, HWND page) { EXPECT_EQ(ListLines(page).at(0), (Line{c.stored, 0})); });
    const std::vector<Line> stored{{c.stored, 0}, {u"Confidential", 1}, {u"Watermark", 2}};
    ASSERT_EQ(StoredLines(), stored);
    std::vector<WatermarkRecord> before, after;
    // Taken after the first session as the reference: the later one may change what the list shows
    // but not a byte of the store.
    LoadAllWatermarks(&before);

    NewSession(c.then);
    Reopen();
    Run([&](HWND sheet, HWND page) {
      EXPECT_EQ(ListLines(page), (std::vector<Line>{{c.shown, 0}, {u"Confidential", 1}, {u"Watermark", 2}}));
      EXPECT_TRUE(plat::gdi::SaveWindowPng(sheet, plat::MachineRoot() + "/watermark_" + plat::Utf8(c.first) + "_then_" +
                                                      plat::Utf8(c.then) + ".png"));
      EXPECT_EQ(SendMessageW(Item(page, 1145), LB_GETCURSEL, 0, 0), 0);
      // Moves away and back, so that "no watermark" is really chosen by its shown name and not
      // merely left as it was. The first-page box follows both moves.
      Choose(page, u"Confidential");
      EXPECT_TRUE(Enabled(page, 1195));
      Choose(page, c.shown);
      EXPECT_EQ(SendMessageW(Item(page, 1145), LB_GETCURSEL, 0, 0), 0);
      EXPECT_FALSE(Enabled(page, 1195));
    });
    EXPECT_EQ(OutMark().Index, 0);
    EXPECT_EQ(OutMark().Type, 0);
    // In the English then German case the list says "(kein)" but the devmode must still say
    // "(none)", the name the record is stored under.
    EXPECT_EQ(FIELD(OutMark().Name), c.stored);
    LoadAllWatermarks(&after);
    // Equal counts are a precondition of the byte comparison below, which reads as many records
    // from both.
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(memcmp(after.data(), before.data(), before.size() * sizeof(WatermarkRecord)), 0);
  }
}

// An application whose first call into the driver is the capabilities, the
// device query or the driver's default devmode, before it ever shows a
// sheet, in the system's language or under a Language setting of another:
// the defaults it gets, the Watermark page opened with them, and the
// watermark store the page fills all carry the texts of that language's DLL,
// never a placeholder. The process must be fresh: the default watermark's
// name is process-wide and named once.
class FirstCallsOfAProcess : public WatermarkPage {
 protected:
  void SetUp() override {
    // Calls the base of WatermarkPage and leaves out that class's own SetUp, because it builds a
    // default devmode, and the first call into the driver has to be the one under test. input_
    // stays zeroed until the driver fills it.
    DriverMachine::SetUp();
    wmfix::WriteWatermarkDlls();
    wmfix::WriteWatermarkDlls({}, "ZX5531B7fr.dll", {{"(none)", "(aucun)"}, {"Default Set", "Jeu standard"}});
    input_ = std::make_unique<DriverDevmode>();
    AimHeaderAtTheDevmodes();
  }
  void TearDown() override {
    uitestfix::SetLanguage(nullptr);
    WatermarkPage::TearDown();
  }
  enum class First { Capabilities, DeviceQuery, DefaultDevmode };
  // Runs in the child; its failures are written to standard error.
  void FirstCalls(First first, const std::u16string& none, const std::u16string& favorite) {
    // The faults are gathered as text and not asserted one by one, so a single run of the child
    // reports them all.
    std::string faults;
    auto expect = [&](bool ok, const char* what) {
      if (!ok) faults += std::string(what) + "\n";
    };
    if (first == First::Capabilities)
      expect(DrvDeviceCapabilities(printer_, const_cast<LPWSTR>(uitestfix::kDriver), DC_FIELDS, nullptr, nullptr) != 0,
             "capabilities answered");
    if (first == First::DeviceQuery) {
      // A job's devmode as another process made it: nothing of this one
      // has named the built-in watermarks yet.
      auto job = std::make_unique<DriverDevmode>();
      // These two calls set up the public part and the numbers of the private part, leaving the
      // names alone; a full default devmode would name the built-in watermarks before the query
      // does.
      InitStandardDevmode(&job->dmPublic, uitestfix::kDriver);
      InitPrivateDevmodeNumeric(&job->dmPrivate);
      DEVQUERYPRINT_INFO q{};
      q.cbSize = sizeof(q);
      q.Level = 1;
      q.hPrinter = printer_;
      q.pDevMode = &job->dmPublic;
      expect(DevQueryPrintEx(&q) != FALSE, "the job's devmode can be printed");
    }
    LONG size = (LONG)sizeof(DriverDevmode);
    // The driver fills input_ with its defaults here, and the sheet opened below starts from that
    // same devmode, so a wrong name would be carried on into the page and the store.
    expect(DrvConvertDevMode(const_cast<LPWSTR>(uitestfix::kPrinter), nullptr, &input_->dmPublic, &size,
                             CDM_DRIVER_DEFAULT) != FALSE,
           "mode 4 converted");
    expect(FIELD(input_->dmPrivate.FavoriteName) == favorite, "mode 4 favorite name is string 202");
    expect(FIELD(input_->dmPrivate.WatermarkData.Name) == none, "mode 4 watermark name is string 146");
    expect(FIELD(BuiltInWatermark(0).Name) == none, "built-in watermark named by string 146");
    std::vector<Line> lines;
    Run([&](HWND, HWND page) {
      lines = ListLines(page);
      EXPECT_TRUE(plat::gdi::SaveWindowPng(page, plat::MachineRoot() + "/watermark_first_calls.png"));
    });
    // The test for an empty list comes first and guards the access to element 0; the same holds
    // for the stored lines below.
    expect(!lines.empty() && lines[0] == Line{none, 0}, "the page lists string 146 first");
    const std::vector<Line> stored = StoredLines();
    expect(!stored.empty() && stored[0] == Line{none, 0}, "the store keeps string 146 first");
    WCHAR path[MAX_PATH];
    expect(SettingsFilePath(path, MAX_PATH) && ReadWholeFile(path).find("missing!") == std::string::npos,
           "no placeholder in the settings file");
    expect(FIELD(Out().dmPrivate.WatermarkData.Name) == none, "the sheet returns string 146");
    fprintf(stderr, "%s", faults.c_str());
    fflush(stderr);
    // _exit ends the child at once, without destructors or exit handlers. The code is 0 only when
    // neither the gathered faults nor an expectation inside Run has failed.
    _exit(faults.empty() && !::testing::Test::HasFailure() ? 0 : 1);
  }
};

TEST_F(FirstCallsOfAProcess, CapabilitiesAndDefaultDevmodeBeforeAnySheetKeepTheLanguageTexts) {
  // In this style GoogleTest starts the test program anew for the child in place of a bare fork,
  // which gives the fresh process these cases need; a forked child would inherit names already
  // given.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const struct {
    const char* what;
    First first;
    const WCHAR* language;  // the Language setting; null: the system's
    std::u16string none, favorite;
  } cases[] = {
      {"capabilities first", First::Capabilities, nullptr, u"(none)", u"Default Set"},
      {"device query first", First::DeviceQuery, nullptr, u"(none)", u"Default Set"},
      {"default devmode first", First::DefaultDevmode, nullptr, u"(none)", u"Default Set"},
      {"capabilities first, French set", First::Capabilities, u"French", u"(aucun)", u"Jeu standard"},
      {"device query first, French set", First::DeviceQuery, u"French", u"(aucun)", u"Jeu standard"},
      {"default devmode first, French set", First::DefaultDevmode, u"French", u"(aucun)", u"Jeu standard"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The child runs this test again from its start up to its own statement, so the language is
    // set on its side as well.
    uitestfix::SetLanguage(c.language);
    EXPECT_EXIT(FirstCalls(c.first, c.none, c.favorite), ::testing::ExitedWithCode(0), "");
  }
}

// A sheet's thread names the built-in watermarks from the language DLL
// while a print thread of the same application builds default devmodes from
// them, before either has named them: the print thread always copies a
// whole name.
TEST_F(FirstCallsOfAProcess, BuiltInNamesAreSetWhileAPrintThreadBuildsDefaults) {
  // The module is loaded before the threads start, so that they compete for the built-in records
  // and not for loading the DLL.
  HMODULE language = ProcessLanguageModule();
  ASSERT_NE(language, nullptr);
  // The names are given once a process: a test before this one in the same
  // process may have given them already.
  const std::u16string none = FIELD(BuiltInWatermark(0).Name), fresh = FIELD(BuiltInWatermark(3).Name);
  // The name both threads must end with: "(none)" if the record still has its built-in name, or
  // else the one an earlier test gave it, since a name once given is not replaced.
  const std::u16string named = none == u"[No Watermark]" ? u"(none)" : none;
  std::u16string printed;
  // Both threads start their work together. The meeting orders nothing
  // between them (relaxed), so that only the lock of the records does.
  std::atomic<int> started{0};
  auto meet = [&] {
    started.fetch_add(1, std::memory_order_relaxed);
    while (started.load(std::memory_order_relaxed) < 2) std::this_thread::yield();
  };
  std::thread sheet([&] {
    meet();
    LocaliseBuiltInWatermarks(language);
  });
  std::thread print([&] {
    // Allocated before the meeting, so that nothing slow lies between the common start and the
    // first copy.
    auto priv = std::make_unique<PrivateDevmode>();
    meet();
    for (int round = 0; round < 3; ++round) InitPrivateDevmode(priv.get());
    // Keeps the name from the last of the three rounds. The main thread reads it after join, which
    // orders the two accesses.
    printed = FIELD(priv->WatermarkData.Name);
  });
  sheet.join();
  print.join();
  // Whichever thread comes first, the devmode must hold the complete name from the language DLL,
  // neither "[No Watermark]" nor a mixture of the two.
  EXPECT_EQ(printed, named);
  EXPECT_EQ(FIELD(BuiltInWatermark(0).Name), named);
  EXPECT_EQ(FIELD(BuiltInWatermark(3).Name), fresh);  // this DLL's "<New>" is the built-in text
}

}  // namespace
