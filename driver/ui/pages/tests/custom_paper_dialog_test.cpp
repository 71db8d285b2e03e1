// The custom paper size dialog, opened from the Paper/Quality page in the
// document sheet and driven as a user drives it: typed sizes and their
// limits in both units, saving, replacing and deleting sizes in the settings
// file, and the paper the devmode keeps on OK and on Cancel.
#include <gtest/gtest.h>
#include <plat/gditest.h>

#include "custom_paper_dialog.h"
#include "paper_pages_fixture.h"
#include "ui_test_util.h"

namespace {

using namespace paperfix;
using plat::uitest::PumpUntilIdle;

constexpr int kPaperPage = 1;
constexpr int kCustomButton = 1407;

// Gives the sizes in the order the settings file lists them, which need not be the order of their
// paper codes. The array has room for a full name table, the most the list call may fill in.
std::vector<CustomPaperEntry> SavedSizes() {
  CustomPaperEntry all[kNameTableEntries];
  int n = ListCustomPapers(all);
  return std::vector<CustomPaperEntry>(all, all + n);
}

// After a save the settings file still parses, and everything in it loads.
void ExpectSettingsFileSound() {
  // Call StoreNeighbours before the saves: the checks below look for the favorite and the
  // watermark it stored. A failed ASSERT in here leaves this helper alone, and the calling test
  // goes on.
  WCHAR path[MAX_PATH];
  ASSERT_TRUE(SettingsFilePath(path, MAX_PATH));
  std::string bytes = ReadWholeFile(path);
  std::unique_ptr<CfgObject> root;
  // Parses the raw bytes of the whole file first, so damage outside the sections the stores read
  // is noticed as well.
  EXPECT_TRUE(ParseCfgText(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size(), &root));
  CustomPaperStore store;
  // The table comes from CreateNameTable and has to go back through FreeNameTable, so the pointer
  // carries that function as its deleter.
  std::unique_ptr<NameTable, void (*)(NameTable*)> names(CreateNameTable(), FreeNameTable);
  int n = store.ListNames(names.get(), kNameTableEntries);
  for (int i = 0; i < n; ++i) {
    CustomPaperEntry e;
    // A name in the list is not enough: its record must also load at full size.
    EXPECT_TRUE(store.Load(names->entries[i], &e, sizeof(e))) << i;
  }
  FavoriteStore favorites;
  UiContext probe{};  // no devmode: the favorite's record is only checked
  EXPECT_TRUE(favorites.Load(u"Kept favorite", &probe, 0));
  std::vector<WatermarkRecord> marks;
  LoadAllWatermarks(&marks);
  bool kept = false;
  // Looks through all watermarks by name, since the file may hold others besides the stored one.
  for (auto& m : marks) kept = kept || std::u16string(m.Name) == u"Kept mark";
  EXPECT_TRUE(kept);
}

// A favorite and a watermark saved before the sizes, which every save of a
// size must leave loadable.
void StoreNeighbours() {
  auto dm = std::make_unique<DriverDevmode>();
  InitDefaultDevmode(dm.get(), uitestfix::kDriver);
  UiContext context{dm.get(), {}};
  // Comes before the first save, so that the stores find a settings file they can write to.
  ASSERT_TRUE(CheckSettingsFile());
  FavoriteStore favorites;
  ASSERT_TRUE(favorites.Save(u"Kept favorite", &context, sizeof(context)));
  WatermarkRecord mark{};
  mark.Index = 1;
  mark.Type = 1;
  lstrcpyW(mark.Name, u"Kept mark");
  lstrcpyW(mark.Text, u"Draft");
  mark.FontSize = 72;
  WatermarkStore marks;
  ASSERT_TRUE(marks.Save(u"Kept mark", &mark, sizeof(mark)));
}

// The tests address the dialog's controls by number: 1009 is the name box, 1358 the width, 1442
// the length, 1110 and 1111 the buttons for millimetres and inches, 1274 and 1275 the unit labels,
// 1421 saves and 1417 deletes. Out() holds the devmode the closed sheet gave back, so it is read
// after RunCustom.
class CustomPaperDialog : public PaperSheet {
 protected:
  // Runs the sheet on the Paper/Quality page and the dialog from its button.
  void RunCustom(std::function<void(HWND dialog, HWND page)> action, int closeId = IDOK) {
    // Two modal loops, one inside the other: the sheet runs, its button opens the dialog, and the
    // action works while both are open. closeId ends the dialog alone. The lambdas capture by
    // reference, which holds because both loops are over before this returns.
    Run(kPaperPage, [&](HWND, HWND page) {
      RunDialog(page, kCustomButton, [&](HWND dialog) { action(dialog, page); }, closeId);
    });
  }
  // Types into the edit part of the combo box, as a user would, and does not pick an entry from
  // its list.
  static void Name(HWND dialog, const char16_t* name) { TypeInto(ComboEdit(Item(dialog, 1009)), name); }
};

TEST_F(CustomPaperDialog, NothingSavedShowsTheUntitledA4) {
  RunCustom([&](HWND dialog, HWND) {
    EXPECT_EQ(Text(dialog), u"Custom sizes");
    EXPECT_EQ(ItemText(dialog, 1009), u"Untitled");
    // With no stored size there is nothing to delete, and "Untitled" is not a name to save under,
    // so both buttons are off. Closing with OK then stores nothing and the paper stays 9, A4.
    EXPECT_FALSE(Enabled(dialog, 1421));
    EXPECT_FALSE(Enabled(dialog, 1417));
    EXPECT_EQ(ItemText(dialog, 1358), u"210.0");
    EXPECT_EQ(ItemText(dialog, 1442), u"297.0");
    EXPECT_TRUE(Checked(dialog, 1110));
    EXPECT_EQ(ItemText(dialog, 1274), u"mm");
    EXPECT_TRUE(plat::gdi::SaveWindowPng(dialog, plat::MachineRoot() + "/custom_empty.png"));
  });
  EXPECT_TRUE(SavedSizes().empty());
  EXPECT_EQ(Out().dmPublic.dmPaperSize, 9);
}

TEST_F(CustomPaperDialog, TypedSizesStayWithinTheLimits) {
  // The width runs from 75.0 to 216.0 mm or 2.96 to 8.50 in, the length from 148.0 to 356.0 mm or
  // 5.83 to 14.00 in. 75 mm is 2.953 in, so the inch limit is rounded up into the range. An
  // emptied field takes the lower limit and not its last value: the length stood at 14.00 before
  // the last case and becomes 5.83.
  struct Case {
    int unitButton;
    int edit;
    const char16_t* typed;
    const char16_t* shown;
  } cases[] = {
      {1110, 1358, u"300", u"216.0"}, {1110, 1358, u"70", u"75.0"},  {1110, 1442, u"400", u"356.0"},
      {1110, 1442, u"100", u"148.0"}, {1111, 1358, u"9", u"8.50"},   {1111, 1358, u"2", u"2.96"},
      {1111, 1442, u"5", u"5.83"},    {1111, 1442, u"15", u"14.00"}, {1110, 1358, u"", u"75.0"},
      {1111, 1442, u"", u"5.83"},
  };
  RunCustom([&](HWND dialog, HWND page) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.typed, c.typed + std::char_traits<char16_t>::length(c.typed)) + " " +
                   std::to_string(c.edit));
      // The cases share one dialog, so each one chooses its unit first; the fields still hold what
      // the case before left there.
      ClickNow(Item(dialog, c.unitButton));
      if (c.typed[0]) {
        TypeAndLeave(Item(dialog, c.edit), c.typed);
      } else {
        // The focus is set by hand before the field is emptied, so that leaving it afterwards is a
        // real change of focus and triggers the check of the limits.
        SetFocus(Item(dialog, c.edit));
        SetWindowTextW(Item(dialog, c.edit), u"");
        plat::uitest::LeaveField(Item(dialog, c.edit));
        PumpUntilIdle();
      }
      EXPECT_EQ(ItemText(dialog, c.edit), c.shown);
      // A size that was typed belongs to no stored name, so the name box falls back to "Untitled"
      // and saving stays off until a name is typed.
      EXPECT_FALSE(Enabled(dialog, 1421));
      EXPECT_EQ(ItemText(dialog, 1009), u"Untitled");
    }
    // Nothing reaches the devmode until a size is saved.
    EXPECT_EQ(WorkStd(page).dmPaperSize, 9);
  });
  EXPECT_EQ(Out().dmPublic.dmPaperSize, 9);
}

TEST_F(CustomPaperDialog, TooManyDecimalsBlanksAndLengthAreRefusedAsTyped) {
  // Millimetres take one decimal, so the second one in "1.23" is dropped. In "1 2" nothing after
  // the blank survives. Values under 75 stay as they are, because the lower limit waits until the
  // field is left.
  struct Case {
    const char16_t* typed;
    const char16_t* shown;
  } cases[] = {{u"1.23", u"1.2"}, {u"1 2", u"1"}, {u"100.55", u"100.5"}, {u"1.2.", u"1.2"}, {u"4x", u"4"}};
  RunCustom([&](HWND dialog, HWND) {
    for (const Case& c : cases) {
      TypeInto(Item(dialog, 1358), c.typed);
      EXPECT_EQ(ItemText(dialog, 1358), c.shown);
    }
  }, IDCANCEL);
}

TEST_F(CustomPaperDialog, TheLargestSizeShownInInchesAndSavedWhole) {
  StoreNeighbours();
  RunCustom([&](HWND dialog, HWND) {
    // This button fills in the largest size, 216.0 by 356.0 mm.
    ClickNow(Item(dialog, 1064));
    EXPECT_EQ(ItemText(dialog, 1358), u"216.0");
    EXPECT_EQ(ItemText(dialog, 1442), u"356.0");
    ClickNow(Item(dialog, 1111));
    EXPECT_EQ(ItemText(dialog, 1358), u"8.50");
    EXPECT_EQ(ItemText(dialog, 1442), u"14.00");
    EXPECT_EQ(ItemText(dialog, 1275), u"in");
    // Going back to millimetres before saving must not pick up the rounding of the inch display:
    // 8.50 in would come back as 215.9 mm.
    ClickNow(Item(dialog, 1110));
    Name(dialog, u"Big");
    EXPECT_TRUE(Enabled(dialog, 1421));
    ClickNow(Item(dialog, 1421));
  });
  auto saved = SavedSizes();
  ASSERT_EQ(saved.size(), 1u);
  // Stored sizes count 600 to the inch: 216 / 25.4 x 600 is 5102.4, kept as 5102, and 356 mm gives
  // 8409. From the rounded 8.50 in it would have been 5100. The devmode below keeps tenths of a
  // millimetre instead, 2160 and 3560.
  EXPECT_EQ(saved[0].Width, 5102);
  EXPECT_EQ(saved[0].Length, 8409);
  EXPECT_EQ(saved[0].PaperCode, 288);
  EXPECT_EQ(saved[0].Unit, 1);
  EXPECT_EQ(std::u16string(saved[0].Name), u"Big");
  EXPECT_EQ(Out().dmPublic.dmPaperSize, 288);
  EXPECT_EQ(Out().dmPublic.dmPaperWidth, 2160);
  EXPECT_EQ(Out().dmPublic.dmPaperLength, 3560);
  Reopen();
  RunCustom([&](HWND dialog, HWND page) {
    EXPECT_EQ(ItemText(dialog, 1009), u"Big");
    EXPECT_EQ(ItemText(dialog, 1358), u"216.0");
    EXPECT_EQ(ItemText(dialog, 1442), u"356.0");
    // The page's own paper list has to know the new size too and show it as selected.
    EXPECT_EQ(SelectedData(Item(page, 1404)), 288);
  });
  ExpectSettingsFileSound();
}

TEST_F(CustomPaperDialog, NamesAreCleanedAsTypedAndStandardNamesRefused) {
  // Forbidden characters vanish while typing and the rest may be saved. Names of standard papers,
  // "Untitled" and blanks stay visible as typed but keep the save button off.
  struct Case {
    const char16_t* typed;
    const char16_t* shown;
    bool save;
  } cases[] = {
      {u"my.size", u"mysize", true}, {u"a,b", u"ab", true},  {u"<x>:y", u"xy", true},
      {u"A4", u"A4", false},         {u"Legal", u"Legal", false}, {u"Untitled", u"Untitled", false},
      {u"   ", u"   ", false},
  };
  RunCustom([&](HWND dialog, HWND) {
    for (const Case& c : cases) {
      Name(dialog, c.typed);
      EXPECT_EQ(ItemText(dialog, 1009), c.shown);
      EXPECT_EQ(Enabled(dialog, 1421), c.save) << ItemText(dialog, 1009).size();
    }
  }, IDCANCEL);
}

TEST_F(CustomPaperDialog, NamesOfEveryScriptRoundTrip) {
  StoreNeighbours();
  // The second name has 16 characters, none of them ASCII, and must come back whole. The first
  // mixes letters with an umlaut and a multiplication sign.
  const char16_t* names[] = {u"B\u00fcro 10\u00d715", u"\u7528\u7d19\u30b5\u30a4\u30ba\u4e00\u4e8c\u4e09\u56db\u4e94"
                             u"\u516d\u4e03\u516b\u4e5d\u5341\u767e"};
  for (const char16_t* name : names) {
    RunCustom([&](HWND dialog, HWND) {
      Name(dialog, name);
      ClickNow(Item(dialog, 1421));
    });
    // Checked after each save and not once at the end, so a failure points to the name that caused
    // it.
    ExpectSettingsFileSound();
  }
  auto saved = SavedSizes();
  ASSERT_EQ(saved.size(), 2u);
  EXPECT_EQ(std::u16string(saved[0].Name), names[0]);
  EXPECT_EQ(std::u16string(saved[1].Name), names[1]);
  EXPECT_EQ(std::u16string(saved[1].Name).size(), 16u);
  EXPECT_EQ(saved[1].PaperCode, 289);
}

TEST_F(CustomPaperDialog, TheSeventeenthSizeIsRefused) {
  // Fills the store directly, without the dialog: the names Sa to Sp with the codes 288 to 303.
  for (int i = 0; i < 16; ++i) StoreCustomPaper((u"S" + std::u16string(1, (char16_t)(u'a' + i))).c_str(), 288 + i, 2000, 4000, 1);
  size_t before = BoxCount();
  RunCustom([&](HWND dialog, HWND) {
    // The second name is already stored, yet the answer is the same warning: a full store is
    // reported before the question about replacing would come up.
    for (const char16_t* name : {u"New", u"Sa"}) {
      TypeAndLeave(Item(dialog, 1358), u"100");
      Name(dialog, name);
      plat::ScriptMessageBox(IDOK, u"Store full");
      ClickNow(Item(dialog, 1421));
      EXPECT_EQ(plat::PendingMessageBoxScript(), 0u);
    }
  }, IDCANCEL);
  auto boxes = BoxesSince(before);
  ASSERT_EQ(boxes.size(), 2u);
  // Compares the first 18 characters, the caption and the start of the text, and leaves out the
  // flags that follow.
  for (auto& b : boxes) EXPECT_EQ(b.substr(0, 18), "Warning|Store full");
  auto saved = SavedSizes();
  ASSERT_EQ(saved.size(), 16u);
  EXPECT_EQ(saved[0].Width, 2000);
}

TEST_F(CustomPaperDialog, SavingUnderAStoredNameAsksAndKeepsTheCode) {
  StoreCustomPaper(u"Card", 288, 2000, 4000, 1);
  StoreCustomPaper(u"Other", 289, 2100, 4100, 1);
  // No comes first, so the pass with Yes still finds the stored width of 2000 to replace.
  for (int answer : {IDNO, IDYES}) {
    SCOPED_TRACE(answer);
    RunCustom([&](HWND dialog, HWND) {
      TypeAndLeave(Item(dialog, 1358), u"120");
      Name(dialog, u"Card");
      plat::ScriptMessageBox(answer, u"Replace size?");
      ClickNow(Item(dialog, 1421));
      EXPECT_EQ(plat::PendingMessageBoxScript(), 0u);
      // Refused, the size is still unsaved: Cancel leaves it so.
    }, answer == IDYES ? IDOK : IDCANCEL);
    CustomPaperEntry card;
    ASSERT_EQ(FindCustomPaperByCode(288, &card), 1);
    EXPECT_EQ(std::u16string(card.Name), u"Card");
    // 120 mm is 120 / 25.4 x 600 = 2834.6, rounded to 2835. The entry is found by code 288 both
    // times, so replacing a size keeps its code.
    EXPECT_EQ(card.Width, answer == IDYES ? 2835 : 2000);
    EXPECT_EQ(SavedSizes().size(), 2u);
  }
  EXPECT_EQ(Out().dmPublic.dmPaperSize, 288);
  EXPECT_EQ(Out().dmPublic.dmPaperWidth, 1200);
}

TEST_F(CustomPaperDialog, NewCodesReuseTheLowestFreedOne) {
  RunCustom([&](HWND dialog, HWND) {
    // The three saves take the codes 288, 289 and 290 in turn, which is how "Two" can be picked by
    // 289 below.
    for (const char16_t* name : {u"One", u"Two", u"Three"}) {
      TypeAndLeave(Item(dialog, 1358), u"100");
      Name(dialog, name);
      ClickNow(Item(dialog, 1421));
    }
    HWND names = Item(dialog, 1009);
    ASSERT_TRUE(ChooseData(names, 289));
    EXPECT_EQ(ItemText(dialog, 1009), u"Two");
    EXPECT_TRUE(Enabled(dialog, 1417));
    ClickNow(Item(dialog, 1417));
    EXPECT_EQ(SendMessageW(names, CB_GETCOUNT, 0, 0), 2);
    TypeAndLeave(Item(dialog, 1442), u"200");
    Name(dialog, u"Four");
    ClickNow(Item(dialog, 1421));
  });
  std::vector<int> codes;
  for (auto& e : SavedSizes()) codes.push_back(e.PaperCode);
  // "Four" gets 289, the code "Two" gave up, and not 291. It stands last because the list follows
  // the order of saving and not the codes.
  EXPECT_EQ(codes, (std::vector<int>{288, 290, 289}));
  EXPECT_EQ(Out().dmPublic.dmPaperSize, 289);
  EXPECT_EQ(Out().dmPublic.dmPaperLength, 2000);
}

// Cancel after the opening paper was deleted leaves the country's paper with
// its own width and length; any other Cancel gives back the opening paper.
TEST_F(CustomPaperDialog, CancelAfterDeletingTheOpeningPaper) {
  // In the metric country the paper left is A4, 2100 by 2970 tenths of a millimetre, otherwise
  // Letter, 2159 by 2794. The last case keeps the opening size: 2000 / 600 in is 84.67 mm, hence
  // 847, and 4000 gives 1693.
  struct Case {
    bool metric;
    bool deleteOpening;
    SHORT paper, width, length;
  } cases[] = {{true, true, 9, 2100, 2970}, {false, true, 1, 2159, 2794}, {true, false, 288, 847, 1693}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.metric * 10 + c.deleteOpening);
    {
      // Clears what the case before left behind; on the first pass there is nothing to delete and
      // the result is ignored. The block ends this store object before the new sizes are written.
      CustomPaperStore store;
      store.Delete(u"Open");
      store.Delete(u"Spare");
    }
    StoreCustomPaper(u"Open", 288, 2000, 4000, 1);
    StoreCustomPaper(u"Spare", 289, 3000, 5000, 2);
    SetCountry(c.metric);
    input_->dmPublic.dmPaperSize = 288;
    input_->dmPublic.dmPaperWidth = 847;
    input_->dmPublic.dmPaperLength = 1693;
    RunCustom([&](HWND dialog, HWND page) {
      EXPECT_EQ(ItemText(dialog, 1009), u"Open");
      if (c.deleteOpening) {
        ClickNow(Item(dialog, 1417));
        // Deleting moves on to the size that remains and applies it to the working devmode at
        // once, before the dialog is closed.
        EXPECT_EQ(ItemText(dialog, 1009), u"Spare");
        EXPECT_EQ(WorkStd(page).dmPaperSize, 289);
      } else {
        // Here the other size is chosen and deleted, so the dialog falls back to "Open" and Cancel
        // can still return to it.
        ASSERT_TRUE(ChooseData(Item(dialog, 1009), 289));
        ClickNow(Item(dialog, 1417));
        EXPECT_EQ(WorkStd(page).dmPaperSize, 288);
      }
    }, IDCANCEL);
    EXPECT_EQ(Out().dmPublic.dmPaperSize, c.paper);
    EXPECT_EQ(Out().dmPublic.dmPaperWidth, c.width);
    EXPECT_EQ(Out().dmPublic.dmPaperLength, c.length);
  }
}

TEST_F(CustomPaperDialog, OkSavesAndAppliesOnlyANamedSize) {
  StoreNeighbours();
  StoreCustomPaper(u"Card", 288, 2000, 4000, 1);
  input_->dmPublic.dmPaperSize = 288;
  input_->dmPublic.dmPaperWidth = 847;
  input_->dmPublic.dmPaperLength = 1693;
  RunCustom([&](HWND dialog, HWND) {
    // A size typed but not saved is not applied.
    TypeAndLeave(Item(dialog, 1358), u"150");
    EXPECT_FALSE(Enabled(dialog, 1421));
  });
  EXPECT_EQ(Out().dmPublic.dmPaperSize, 288);
  EXPECT_EQ(Out().dmPublic.dmPaperWidth, 847);
  Reopen();
  RunCustom([&](HWND dialog, HWND page) {
    // The save button is not pressed this time: with a name typed, OK stores the size by itself
    // and gives it the next code, 289. The width was not touched and stays at the 847 of "Card".
    TypeAndLeave(Item(dialog, 1442), u"250");
    Name(dialog, u"Wide");
    (void)page;
  });
  auto saved = SavedSizes();
  ASSERT_EQ(saved.size(), 2u);
  EXPECT_EQ(std::u16string(saved[1].Name), u"Wide");
  EXPECT_EQ(Out().dmPublic.dmPaperSize, 289);
  EXPECT_EQ(Out().dmPublic.dmPaperWidth, 847);
  EXPECT_EQ(Out().dmPublic.dmPaperLength, 2500);
  ExpectSettingsFileSound();
}

TEST_F(CustomPaperDialog, InchSizesOpenInInches) {
  // The last argument is the unit kept with the size, 2 for inches, and it decides how the dialog
  // opens. 5100 / 600 is 8.50 in. 8409 / 600 is 14.015 in, which shows as the upper limit, 14.00.
  StoreCustomPaper(u"Inch", 288, 5100, 8409, 2);
  input_->dmPublic.dmPaperSize = 288;
  RunCustom([&](HWND dialog, HWND) {
    EXPECT_TRUE(Checked(dialog, 1111));
    EXPECT_EQ(ItemText(dialog, 1358), u"8.50");
    EXPECT_EQ(ItemText(dialog, 1442), u"14.00");
    EXPECT_EQ(ItemText(dialog, 1274), u"in");
    // Up one step from 8.50 would leave the limits; down one is taken.
    ASSERT_TRUE(plat::uitest::PressUpDownArrow(Item(dialog, 1270), true));
    PumpUntilIdle();
    EXPECT_EQ(ItemText(dialog, 1358), u"8.50");
    ASSERT_TRUE(plat::uitest::PressUpDownArrow(Item(dialog, 1270), false));
    PumpUntilIdle();
    EXPECT_EQ(ItemText(dialog, 1358), u"8.49");
    // One step of 0.01 in already makes it a different size from the stored one, so the name goes
    // back to "Untitled" and there is nothing to delete.
    EXPECT_EQ(ItemText(dialog, 1009), u"Untitled");
    EXPECT_FALSE(Enabled(dialog, 1417));
  }, IDCANCEL);
}

class CommaCustomPaperDialog : public CustomPaperDialog {
 protected:
  // Switches the fixture to a decimal comma, so the fields must both show and accept it.
  bool Comma() const override { return true; }
};

TEST_F(CommaCustomPaperDialog, SizesWithADecimalComma) {
  RunCustom([&](HWND dialog, HWND) {
    EXPECT_EQ(ItemText(dialog, 1358), u"210,0");
    TypeAndLeave(Item(dialog, 1358), u"100,5");
    EXPECT_EQ(ItemText(dialog, 1358), u"100,5");
    // With the comma as separator a dot is a forbidden character and is dropped as typed.
    TypeInto(Item(dialog, 1442), u"200.");
    EXPECT_EQ(ItemText(dialog, 1442), u"200");
  }, IDCANCEL);
}

}  // namespace
