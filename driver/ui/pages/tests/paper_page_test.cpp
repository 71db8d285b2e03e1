// The Paper/Quality page driven as a user drives it in the document sheet:
// the rules between paper, source, media, feed orientation and two-sided
// printing, the custom sizes in the paper list, and the devmode the sheet
// returns, checked field by field.
#include <gtest/gtest.h>
#include <plat/gditest.h>

#include <limits>

#include "basic_page.h"
#include "paper_page.h"
#include "paper_pages_fixture.h"

namespace {

using namespace paperfix;
using plat::uitest::PumpUntilIdle;

// Zero-based position in the sheet. Run selects it with PropSheet_SetCurSel, while index 0 is the
// Basic page, which some tests switch to and back from.
constexpr int kPaperPage = 1;

class PaperPage : public PaperSheet {};

// Paper 9 is A4 and 11 is A5. The two feed radio buttons (1240 short, 1125 long) and the info icon
// 1449 are opposites: the icon shows exactly while the buttons are disabled, to explain why.
TEST_F(PaperPage, FeedOrientationOnlyForA5) {
  Run(kPaperPage, [&](HWND sheet, HWND page) {
    HWND papers = Item(page, 1404);
    EXPECT_EQ(SelectedData(papers), 9);
    EXPECT_FALSE(Enabled(page, 1240));
    EXPECT_FALSE(Enabled(page, 1125));
    EXPECT_TRUE(Shown(page, 1449));
    EXPECT_EQ(TipText(page, 1449), u"A5 only");
    ASSERT_TRUE(ChooseData(papers, 11));
    EXPECT_TRUE(Enabled(page, 1240));
    EXPECT_TRUE(Enabled(page, 1125));
    EXPECT_FALSE(Shown(page, 1449));
    EXPECT_TRUE(Checked(page, 1240));
    ClickNow(Item(page, 1125));
    EXPECT_EQ(WorkPriv(page).FeedOrient, 2);
    // A changed setting no longer matches the favourite it came from, so the page puts "Untitled"
    // in place of its name.
    EXPECT_EQ(std::u16string(WorkPriv(page).FavoriteName), u"Untitled");
    EXPECT_TRUE(ApplyEnabled(sheet));
    EXPECT_TRUE(plat::gdi::SaveWindowPng(page, plat::MachineRoot() + "/paper_a5.png"));
    // Leaving A5 has to put the feed back to 1. Otherwise a long feed of 2 would go out with an A4
    // job, with the buttons disabled and no way for the user to see or undo it.
    ASSERT_TRUE(ChooseData(papers, 9));
    EXPECT_EQ(WorkPriv(page).FeedOrient, 1);
    EXPECT_TRUE(Checked(page, 1240));
    EXPECT_FALSE(Enabled(page, 1240));
    EXPECT_FALSE(Enabled(page, 1125));
    EXPECT_TRUE(Shown(page, 1449));
  });
  // Out() holds the sheet's result only after Run has clicked OK, so these checks stand outside
  // the action.
  EXPECT_EQ(Out().dmPublic.dmPaperSize, 9);
  EXPECT_EQ(Out().dmPrivate.FeedOrient, 1);
  EXPECT_EQ(LastChosenPaper(), 9);
}

// The cases separate the two causes: the first two force the source by paper alone, the third by
// media alone, and the last by both, where the tip joins both texts with " / ".
TEST_F(PaperPage, EnvelopesAndMediaForceTheManualSource) {
  struct Case {
    const char* name;
    int paper;
    DWORD media;
    const char16_t* tip;
  } cases[] = {
      {"envelope", 20, 1, u"Envelope source"},
      {"postcard", 43, 1, u"Envelope source"},
      {"labels on A4", 9, 259, u"Media source"},
      {"labels on an envelope", 27, 259, u"Media source / Envelope source"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // input_ lives through the whole loop, so each case resets it to plain A4. Tray 2 is a start
    // value that differs from both Manual (1) and Auto (0), which makes the forced change to 1
    // visible.
    input_->dmPublic.dmMediaType = 1;
    input_->dmPublic.dmPaperSize = 9;
    input_->dmPrivate.SourceTray = 2;
    Run(kPaperPage, [&](HWND, HWND page) {
      EXPECT_EQ(SelectedData(Item(page, 1393)), 2);
      EXPECT_TRUE(Enabled(page, 1393));
      if (c.media != 1) {
        ASSERT_TRUE(ChooseData(Item(page, 1009), (LPARAM)c.media));
      }
      if (c.paper != 9) {
        ASSERT_TRUE(ChooseData(Item(page, 1404), c.paper));
      }
      // The source is kept twice and both must agree: private tray 1 goes with dmDefaultSource 4
      // (DMBIN_MANUAL), and tray 0 with 7 (DMBIN_AUTO).
      EXPECT_EQ(WorkPriv(page).SourceTray, 1);
      EXPECT_EQ(WorkStd(page).dmDefaultSource, 4);
      EXPECT_EQ(SelectedData(Item(page, 1393)), 1);
      EXPECT_FALSE(Enabled(page, 1393));
      EXPECT_TRUE(Shown(page, 1450));
      EXPECT_EQ(TipText(page, 1450), c.tip);
      // Only a lock caused by the paper goes away on returning to A4. With media 259 the source
      // stays locked on A4 too, as the third case shows.
      if (c.media == 1) {
        // Back on a plain A4 sheet the source may be chosen again; Manual stays.
        ASSERT_TRUE(ChooseData(Item(page, 1404), 9));
        EXPECT_TRUE(Enabled(page, 1393));
        EXPECT_FALSE(Shown(page, 1450));
        EXPECT_EQ(SelectedData(Item(page, 1393)), 1);
        ASSERT_TRUE(ChooseData(Item(page, 1393), 0));
        EXPECT_EQ(WorkStd(page).dmDefaultSource, 7);
      }
    });
    if (c.media == 1) {
      EXPECT_EQ(Out().dmPrivate.SourceTray, 0);
      EXPECT_EQ(Out().dmPublic.dmDefaultSource, 7);
    } else {
      EXPECT_EQ(Out().dmPrivate.SourceTray, 1);
      EXPECT_EQ(Out().dmPublic.dmMediaType, c.media);
    }
  }
}

TEST_F(PaperPage, TwoSidedPrintingLocksTheMediaList) {
  // standard goes into the public dmDuplex and mark into the private Duplex. The case {1, 5, 0}
  // has the public field at one-sided and only the private mark at 5, and the list must still be
  // locked; {1, 1, 1} locks by the prompt alone and has its own tip.
  struct Case {
    SHORT standard, mark, prompt;
    const char16_t* tip;
  } cases[] = {{2, 2, 0, u"Two-sided media"}, {3, 3, 0, u"Two-sided media"}, {1, 5, 0, u"Two-sided media"},
               {1, 1, 1, u"Prompt media"}};
  for (const Case& c : cases) {
    // The trace number spells out the three fields: {2, 2, 0} gives 220, {1, 5, 0} gives 150 and
    // {1, 1, 1} gives 111.
    SCOPED_TRACE(c.standard * 100 + c.mark * 10 + c.prompt);
    input_->dmPublic.dmDuplex = c.standard;
    input_->dmPrivate.Duplex = c.mark;
    input_->dmPrivate.DuplexPrompt = c.prompt;
    Run(kPaperPage, [&](HWND, HWND page) {
      EXPECT_FALSE(Enabled(page, 1009));
      EXPECT_TRUE(Shown(page, 1446));
      EXPECT_EQ(TipText(page, 1446), c.tip);
      EXPECT_EQ(SelectedData(Item(page, 1009)), 1);
    });
  }
}

// With the media list enabled while two-sided printing is on (manual two-sided
// printing marked in the standard field), a media that cannot be printed on
// both sides is refused with its name, and one that can ends two-sided printing.
TEST_F(PaperPage, MediaAgainstTwoSidedPrinting) {
  Run(kPaperPage, [&](HWND, HWND page) {
    PaperPageObject* o = GetPaperPageObject();
    ASSERT_NE(o, nullptr);
    // Both fields are written behind the page's back, after it has set up its controls. The list
    // is therefore still in its one-sided state, and enabling it below makes sure a choice can
    // reach the page.
    WorkStd(page).dmDuplex = 5;
    WorkPriv(page).Duplex = 5;
    lstrcpyW(WorkPriv(page).FavoriteName, u"Mine");
    EnableWindow(Item(page, 1009), TRUE);
    size_t before = BoxCount();
    // The answer must be queued before the choice that raises the box, because the choice does not
    // return until the box is closed. The pending count of 0 afterwards proves that the box came
    // up.
    plat::ScriptMessageBox(IDOK, u"Labels one side only!");
    ASSERT_TRUE(ChooseData(Item(page, 1009), 259));
    EXPECT_EQ(plat::PendingMessageBoxScript(), 0u);
    auto boxes = BoxesSince(before);
    ASSERT_EQ(boxes.size(), 1u);
    // A journal entry has its parts divided by bars. "Notice|" is 7 characters long, so searching
    // from position 7 skips the first bar, and the cut at the second one leaves title and text.
    EXPECT_EQ(boxes[0].substr(0, boxes[0].find('|', 7)), "Notice|Labels one side only!");
    EXPECT_EQ(SelectedData(Item(page, 1009)), 1);
    EXPECT_FALSE(Enabled(page, 1009));
    EXPECT_EQ(WorkStd(page).dmMediaType, 1u);
    EXPECT_EQ(std::u16string(WorkPriv(page).FavoriteName), u"Mine");
    // The refusal has put the list back to media 1 and disabled it, so it is enabled by hand once
    // more for the second choice.
    EnableWindow(Item(page, 1009), TRUE);
    ASSERT_TRUE(ChooseData(Item(page, 1009), 263));
    EXPECT_EQ(WorkStd(page).dmMediaType, 263u);
    EXPECT_EQ(WorkStd(page).dmDuplex, 1);
    EXPECT_EQ(WorkPriv(page).Duplex, 1);
    EXPECT_EQ(std::u16string(WorkPriv(page).FavoriteName), u"Untitled");
    EXPECT_EQ(o->SourceFree, 0);
  });
  EXPECT_EQ(Out().dmPublic.dmMediaType, 263u);
  EXPECT_EQ(Out().dmPublic.dmDuplex, 1);
  EXPECT_EQ(Out().dmPrivate.Duplex, 1);
}

// A choice on one page has to reach another. The flag on the Basic page's object is checked at
// once, and its controls only after switching there. Ids 1240 and 1125 also exist on the Paper
// page, so the lookup must use the handle in basic, which stays usable when the sheet returns to
// that page.
TEST_F(PaperPage, ThinMediaOnOneSidedTurnsTwoSidedOff) {
  Run(kPaperPage, [&](HWND sheet, HWND page) {
    ASSERT_TRUE(ChooseData(Item(page, 1009), 263));
    EXPECT_EQ(GetBasicPageObject()->TwoSidedAllowed, 0);
    PropSheet_SetCurSel(sheet, nullptr, 0);
    PumpUntilIdle();
    HWND basic = PropSheet_GetCurrentPageHwnd(sheet);
    for (int id : {1240, 1125, 1241}) EXPECT_FALSE(Enabled(basic, id)) << id;
    // Plain paper again gives two-sided printing back.
    PropSheet_SetCurSel(sheet, nullptr, kPaperPage);
    PumpUntilIdle();
    ASSERT_TRUE(ChooseData(Item(page, 1009), 1));
    EXPECT_EQ(GetBasicPageObject()->TwoSidedAllowed, 1);
    PropSheet_SetCurSel(sheet, nullptr, 0);
    PumpUntilIdle();
    for (int id : {1240, 1125, 1241}) EXPECT_TRUE(Enabled(basic, id)) << id;
  });
  EXPECT_EQ(Out().dmPublic.dmMediaType, 1u);
}

TEST_F(PaperPage, ManualDuplexPromptKeepsToItsPapers) {
  // A paper chosen earlier in the process is the one the prompt falls back to.
  Run(kPaperPage, [&](HWND, HWND page) { ASSERT_TRUE(ChooseData(Item(page, 1404), 5)); });
  EXPECT_EQ(LastChosenPaper(), 5);
  input_->dmPublic.dmPaperSize = 11;
  input_->dmPrivate.DuplexPrompt = 1;
  // The first box appears while the page opens, before the action runs, so both the count and the
  // scripted answer are set up ahead of Run.
  size_t before = BoxCount();
  plat::ScriptMessageBox(IDOK, u"Prompt paper");
  Run(kPaperPage, [&](HWND, HWND page) {
    EXPECT_EQ(WorkStd(page).dmPaperSize, 5);
    EXPECT_EQ(SelectedData(Item(page, 1404)), 5);
    EXPECT_EQ(BoxesSince(before).size(), 1u);
    // A paper outside the prompt's papers is refused; the name stays.
    lstrcpyW(WorkPriv(page).FavoriteName, u"Mine");
    plat::ScriptMessageBox(IDOK, u"Prompt paper");
    ASSERT_TRUE(ChooseData(Item(page, 1404), 11));
    EXPECT_EQ(SelectedData(Item(page, 1404)), 5);
    EXPECT_EQ(WorkStd(page).dmPaperSize, 5);
    EXPECT_EQ(std::u16string(WorkPriv(page).FavoriteName), u"Mine");
    // Paper 14 is one the prompt accepts. It raises no box, which is why the total below stays at
    // 2.
    ASSERT_TRUE(ChooseData(Item(page, 1404), 14));
    EXPECT_EQ(WorkStd(page).dmPaperSize, 14);
  });
  auto boxes = BoxesSince(before);
  ASSERT_EQ(boxes.size(), 2u);
  // "Notice|" has 7 characters and "Prompt paper" has 12, hence the prefix of 19.
  for (auto& b : boxes) EXPECT_EQ(b.substr(0, 19), "Notice|Prompt paper");
  EXPECT_EQ(Out().dmPublic.dmPaperSize, 14);
}

TEST_F(PaperPage, DefaultsChangeOnlyWhatDiffers) {
  struct Case {
    const char* name;
    std::function<void(DriverDevmode&)> set;
    // Whether pressing Defaults should enable Apply. With everything at its default already, the
    // press must leave the sheet unchanged.
    bool changed;
  } cases[] = {
      {"at defaults", [](DriverDevmode&) {}, false},
      {"tray", [](DriverDevmode& d) { d.dmPrivate.SourceTray = 2; }, true},
      {"A5 long feed on labels",
       [](DriverDevmode& d) {
         d.dmPublic.dmPaperSize = 11;
         d.dmPrivate.FeedOrient = 2;
         d.dmPublic.dmMediaType = 259;
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Rebuilds the whole input, so nothing set by one case leaks into the next.
    InitDefaultDevmode(input_.get(), uitestfix::kDriver);
    c.set(*input_);
    Run(kPaperPage, [&](HWND sheet, HWND page) {
      ClickNow(Item(page, 1064));
      EXPECT_EQ(ApplyEnabled(sheet), c.changed);
      EXPECT_EQ(SelectedData(Item(page, 1404)), 9);
      EXPECT_EQ(SelectedData(Item(page, 1009)), 1);
      EXPECT_EQ(SelectedData(Item(page, 1393)), 0);
      // In the labels case media 259 would have locked the source, so this also shows that
      // Defaults works out the lock anew and does not merely reset the values.
      EXPECT_TRUE(Enabled(page, 1393));
      EXPECT_EQ(GetFocus(), Item(page, 1064));
    });
    EXPECT_EQ(Out().dmPublic.dmPaperSize, 9);
    EXPECT_EQ(Out().dmPublic.dmMediaType, 1u);
    EXPECT_EQ(Out().dmPublic.dmDefaultSource, 7);
    EXPECT_EQ(Out().dmPrivate.SourceTray, 0);
    EXPECT_EQ(Out().dmPrivate.FeedOrient, 1);
  }
}

TEST_F(PaperPage, CustomSizesFollowTheStandardOnes) {
  // Sizes are stored in 600ths of an inch: 1800 / 600 is 3 inches, or 76.2 mm. The last argument
  // picks the unit of the list text, 1 for mm and 2 for inches.
  StoreCustomPaper(u"Card", 288, 1800, 3000, 1);
  StoreCustomPaper(u"Long", 289, 5100, 8409, 2);
  StoreCustomPaper(u"B\u00fcro 10\u00d715", 290, 2362, 3543, 1);
  Run(kPaperPage, [&](HWND, HWND page) {
    HWND papers = Item(page, 1404);
    // 28 standard papers, at rows 0 to 27, and the three stored sizes after them.
    ASSERT_EQ(SendMessageW(papers, CB_GETCOUNT, 0, 0), 31);
    EXPECT_EQ(ListText(papers, 0), u"Letter");
    EXPECT_EQ(ListText(papers, 27), u"P5");
    EXPECT_EQ(ListText(papers, 28), u"Card(76.2 \u00d7 127.0 mm)");
    EXPECT_EQ(ListText(papers, 29), u"Long(8.50 \u00d7 14.00 in)");
    EXPECT_EQ(ListText(papers, 30), u"B\u00fcro 10\u00d715(100.0 \u00d7 150.0 mm)");
    ASSERT_TRUE(ChooseData(papers, 289));
    EXPECT_EQ(WorkStd(page).dmPaperSize, 289);
    // The devmode takes tenths of a millimetre: 5100 * 254 / 600 = 2159, and 8409 * 254 / 600 =
    // 3559.8, rounded to 3560. The list text shows that length as 14.00 in, so the exact size
    // cannot be read back from the text.
    EXPECT_EQ(WorkStd(page).dmPaperWidth, 2159);
    EXPECT_EQ(WorkStd(page).dmPaperLength, 3560);
    // A size of its own has a row of no capabilities: every source is free.
    EXPECT_TRUE(Enabled(page, 1393));
    EXPECT_EQ(LastChosenPaper(), 289);
  });
  EXPECT_EQ(Out().dmPublic.dmPaperSize, 289);
  EXPECT_EQ(Out().dmPublic.dmPaperWidth, 2159);
  EXPECT_EQ(Out().dmPublic.dmPaperLength, 3560);
}

// Differs from PaperPage only in the language DLL that SetUp writes. The locale stays the same, so
// the comma can come only from the text of the first paper.
class CommaPaperPage : public PaperSheet {
 protected:
  bool Comma() const override { return true; }
};

TEST_F(CommaPaperPage, CustomSizesWithADecimalComma) {
  StoreCustomPaper(u"Card", 288, 1800, 3000, 1);
  StoreCustomPaper(u"Long", 289, 5100, 8409, 2);
  Run(kPaperPage, [&](HWND, HWND page) {
    EXPECT_EQ(ListText(Item(page, 1404), 28), u"Card(76,2 \u00d7 127,0 mm)");
    EXPECT_EQ(ListText(Item(page, 1404), 29), u"Long(8,50 \u00d7 14,00 in)");
  });
}

// A settings file that cannot be used leaves the page unbound, and showing it
// again does not put the devmode into its empty lists.
TEST_F(PaperPage, UnusableSettingsFileLeavesThePageUnbound) {
  WCHAR path[MAX_PATH];
  ASSERT_TRUE(SettingsFilePath(path, MAX_PATH));
  // A directory under the file's own name keeps the settings file from being opened or created.
  // The old file has to go first, since CreateDirectoryW fails on a name already taken.
  DeleteFileW(path);
  ASSERT_TRUE(CreateDirectoryW(path, nullptr));
  // Paper 5 is not the default, so a page that wrote its empty selection or a default into the
  // devmode would be noticed.
  input_->dmPublic.dmPaperSize = 5;
  size_t before = BoxCount();
  plat::ScriptMessageBox(IDOK, u"Initialize paper error.");
  Run(kPaperPage, [&](HWND sheet, HWND page) {
    EXPECT_EQ(SendMessageW(Item(page, 1404), CB_GETCOUNT, 0, 0), 0);
    PropSheet_SetCurSel(sheet, nullptr, 0);
    PumpUntilIdle();
    PropSheet_SetCurSel(sheet, nullptr, kPaperPage);
    PumpUntilIdle();
    EXPECT_EQ(WorkStd(page).dmPaperSize, 5);
    EXPECT_EQ(SendMessageW(Item(page, 1404), CB_GETCOUNT, 0, 0), 0);
  });
  auto boxes = BoxesSince(before);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].substr(0, 29), "Paper|Initialize paper error.");
  EXPECT_EQ(Out().dmPublic.dmPaperSize, 5);
  // Frees the path again; DeleteFileW would not remove a directory.
  RemoveDirectoryW(path);
}

TEST_F(PaperPage, PicturesAreDrawn) {
  Run(kPaperPage, [&](HWND, HWND page) {
    InvalidateRect(page, nullptr, TRUE);
    PumpUntilIdle();
    EXPECT_TRUE(plat::gdi::SaveWindowPng(page, plat::MachineRoot() + "/paper_page.png"));
    for (auto [control, bitmap] : {std::pair{1315, 119}, std::pair{1318, 120}, std::pair{1387, 901}}) {
      HWND w = Item(page, control);
      RECT r;
      GetClientRect(w, &r);
      HDC dc = GetDC(w);
      // Each picture is one solid colour of its own, so the centre pixel is enough to tell which
      // bitmap was drawn in the control.
      EXPECT_EQ(GetPixel(dc, r.right / 2, r.bottom / 2), paperfix::PictureColours().at(bitmap)) << control;
      ReleaseDC(w, dc);
    }
  });
}

// Values no page writes: the page opens, applies and leaves sound values.
TEST_F(PaperPage, UnsoundDevmodeValuesOpenAndApply) {
  CustomPaperEntry odd{};
  odd.PaperCode = 999;
  odd.Unit = 7;
  odd.Width = 2000;
  odd.Length = 4000;
  odd.ExactWidth = std::numeric_limits<float>::quiet_NaN();
  odd.ExactLength = -1;
  // Fills the name to its last element and leaves no terminating null, so a reader must bound it
  // by the array size.
  for (WCHAR& ch : odd.Name) ch = u'x';
  {
    CustomPaperStore store;
    ASSERT_TRUE(store.CheckFile());
    ASSERT_TRUE(store.Save(u"Odd", &odd, sizeof(odd)));
    // The second entry keeps the bad name and exact sizes and differs in its code and a unit of 0.
    // Both are listed, which gives 28 + 2 = 30 rows below.
    odd.PaperCode = 300;
    odd.Unit = 0;
    ASSERT_TRUE(store.Save(u"Zero", &odd, sizeof(odd)));
  }
  input_->dmPrivate.FeedOrient = 5;
  input_->dmPublic.dmMediaType = 0xFFFF;
  input_->dmPublic.dmPaperSize = 300;
  Run(kPaperPage, [&](HWND, HWND page) {
    HWND papers = Item(page, 1404);
    EXPECT_EQ(SendMessageW(papers, CB_GETCOUNT, 0, 0), 30);
    EXPECT_EQ(SelectedData(papers), 300);
    // Going to A4 and back makes the page write the size itself. It comes from the whole-number
    // fields, not from the NaN and -1: 2000 * 254 / 600 = 846.7 gives 847, and 4000 gives 1693.
    ASSERT_TRUE(ChooseData(papers, 9));
    ASSERT_TRUE(ChooseData(papers, 300));
    EXPECT_EQ(WorkStd(page).dmPaperWidth, 847);
    EXPECT_EQ(WorkStd(page).dmPaperLength, 1693);
    ASSERT_TRUE(ChooseData(papers, 11));
    ClickNow(Item(page, 1125));
  });
  EXPECT_EQ(Out().dmPrivate.FeedOrient, 2);
  EXPECT_EQ(Out().dmPublic.dmPaperSize, 11);
}

}  // namespace
