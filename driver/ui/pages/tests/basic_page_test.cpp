// The Basic page driven as a user drives it, in the document sheet hosted by
// the Common Property Sheet UI: the devmode the sheet returns is checked
// field by field, the favorites are read back from the settings file, and
// the page is painted.
#include <gtest/gtest.h>
#include <plat/gditest.h>
#include <plat/machine.h>
#include <plat/propsheet.h>
#include <plat/uitest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "basic_page.h"
#include "host_file.h"
#include "basic_page_fixture.h"
#include "devmode_std.h"
#include "page_framework.h"
#include "propsheets.h"
#include "settings_file.h"
#include "settings_store.h"
#include "ui_test_util.h"
#include "uicontext.h"

namespace {

using plat::uitest::Click;
using plat::uitest::PumpUntilIdle;

HWND Item(HWND page, int id) { return GetDlgItem(page, id); }
// Compares with BST_CHECKED exactly, so an indeterminate check box counts as not checked.
bool Checked(HWND page, int id) { return SendMessageW(Item(page, id), BM_GETCHECK, 0, 0) == BST_CHECKED; }
bool Enabled(HWND page, int id) { return IsWindowEnabled(Item(page, id)) != FALSE; }
// Reads the control's own WS_VISIBLE bit instead of asking IsWindowVisible, which would also
// depend on whether the parent windows are visible at that moment.
bool Shown(HWND page, int id) { return (GetWindowLongW(Item(page, id), GWL_STYLE) & WS_VISIBLE) != 0; }
// Works on any window that answers WM_GETTEXT, including a combo box, where it gives the text of
// the edit part. Text beyond 299 characters would be cut, because the buffer also holds the
// terminator.
std::u16string Text(HWND w) {
  WCHAR buf[300] = {};
  GetWindowTextW(w, buf, 300);
  return buf;
}
// The sheet enables Apply once a page reports a change, so the tests use this as the "something
// changed" flag.
bool ApplyEnabled(HWND sheet) { return IsWindowEnabled(GetDlgItem(sheet, plat::propsheet::kApplyButtonId)) != FALSE; }
DriverUiContext* Ctx(HWND page) { return PageContext(page); }

// The text a tooltip of the page gives for one of its info icons.
std::u16string TipText(HWND page, int icon) {
  // Builds by hand the request a tooltip control would send, so no mouse has to hover over the
  // icon. With TTF_IDISHWND, idFrom carries the icon's window handle and not its control id. The
  // message goes out synchronously, so the answer is in `info` when SendMessageW returns.
  NMTTDISPINFOW info{};
  info.hdr.hwndFrom = nullptr;
  info.hdr.idFrom = reinterpret_cast<UINT_PTR>(Item(page, icon));
  info.hdr.code = TTN_GETDISPINFOW;
  info.uFlags = TTF_IDISHWND;
  SendMessageW(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&info));
  // A page that leaves lpszText null gives an empty string here, so a missing tip shows up as a
  // failed comparison and not as a crash.
  return info.lpszText ? std::u16string(info.lpszText) : std::u16string();
}

// Selects the whole text first (0 to -1), so the first typed character replaces it. The characters
// go through the edit's typing path with its filters and notifications; tests that want to get
// around that path call SetWindowTextW instead.
void SetEditText(HWND edit, const char16_t* text) {
  SetFocus(edit);
  SendMessageW(edit, EM_SETSEL, 0, -1);
  plat::uitest::TypeText(edit, text);
}

// An editable combo box keeps its text in a child window of class Edit, and typing has to be aimed
// at that child. Gives null if the combo has none.
HWND ComboEdit(HWND combo) { return FindWindowExW(combo, nullptr, u"Edit", nullptr); }

// Fixture that holds one document sheet's input devmode, output buffer and the header pointing at
// both. A test edits input_ or header_, calls Run with the user's actions, then reads Out();
// Reopen() between two runs feeds the result back in. header_ keeps raw pointers into input_ and
// output_, so after SetUp neither may be replaced or resized, only written in place.
class BasicPage : public uitestfix::DriverMachine {
 protected:
  void SetUp() override {
    DriverMachine::SetUp();
    // The DLLs are written before the UI state is released, so the first sheet of the test starts
    // from these files. Tests that write other DLLs later repeat the same two steps in the same
    // order.
    basicfix::WriteBasicPageDlls();
    ReleaseProcessUiState();
    input_ = std::make_unique<DriverDevmode>();
    InitDefaultDevmode(input_.get(), uitestfix::kDriver);
    // Zero-filled and exactly one DriverDevmode long; its size is what cbOut tells the sheet it
    // may write.
    output_.assign(sizeof(DriverDevmode), 0);
    header_.cbSize = sizeof(header_);
    header_.hPrinter = printer_;
    header_.pszPrinterName = const_cast<LPWSTR>(uitestfix::kPrinter);
    header_.pdmIn = &input_->dmPublic;
    header_.pdmOut = reinterpret_cast<DEVMODEW*>(output_.data());
    header_.cbOut = (DWORD)output_.size();
    // Asks for pdmIn to be read and the result to be written to pdmOut. A test may add further
    // flags before its Run, as the DM_NOPERMISSION one does.
    header_.fMode = DM_IN_BUFFER | DM_OUT_BUFFER | DM_COPY;
  }
  void TearDown() override {
    // Reverse of SetUp: the UI state goes while the machine that the base class set up is still
    // there.
    ReleaseProcessUiState();
    DriverMachine::TearDown();
  }
  // Runs the sheet; `action` gets the sheet and the Basic page, then OK closes it.
  DWORD Run(std::function<void(HWND sheet, HWND page)> action, bool ok = true) {
    // Registered before the sheet opens, because CommonPropertySheetUIW returns only after the
    // sheet has closed; the script runs from inside its modal loop. `action` is captured by copy.
    // An ASSERT_ that fails inside an action returns from that action alone, so the closing click
    // below still happens and the sheet doesn't stay open.
    plat::uitest::OnModalIdle([action, ok](HWND sheet) {
      HWND page = PropSheet_GetCurrentPageHwnd(sheet);
      // Pumped before the action so that messages left from opening are handled first, and again
      // after it so that the page has seen the action's notifications before OK or Cancel is
      // clicked.
      PumpUntilIdle();
      action(sheet, page);
      PumpUntilIdle();
      Click(GetDlgItem(sheet, ok ? IDOK : IDCANCEL));
    });
    // The header travels to the provider through this static, since the lParam of the call below
    // is 0. It must be set before each call.
    uitestfix::DocumentSheetHost::Header() = reinterpret_cast<LPARAM>(&header_);
    DWORD result = 0;
    CommonPropertySheetUIW(nullptr, &uitestfix::DocumentSheetHost::Provider, 0, &result);
    // A script still pending means the sheet never reached its idle loop and the action's checks
    // never ran; without this line such a test would pass.
    EXPECT_EQ(plat::uitest::PendingModalScript(), 0u);
    return result;
  }
  // The returned devmode becomes the next sheet's input.
  void Reopen() { memcpy(input_.get(), output_.data(), sizeof(DriverDevmode)); }
  // A view into output_, not a copy: the reference from an earlier call shows new values after the
  // next Run. What it holds counts as a result only once Run has returned.
  const DriverDevmode& Out() const { return *reinterpret_cast<const DriverDevmode*>(output_.data()); }

  std::unique_ptr<DriverDevmode> input_;
  std::vector<BYTE> output_;
  DOCUMENTPROPERTYHEADER header_{};
};

// Typed copies are brought into range and the change is judged against the value the sheet opened
// with. A typed 0 becomes 1: starting from 1 that is no change and Apply stays disabled, while
// starting from 4 it is one and Apply is enabled.
TEST_F(BasicPage, CopiesTypedAndLeft) {
  struct Case {
    SHORT start;
    const char16_t* typed;
    const char16_t* shown;
    SHORT copies;
    bool changed;
  } cases[] = {{1, u"0", u"1", 1, false}, {1, u"25", u"25", 25, true}, {4, u"0", u"1", 1, true}};
  for (const Case& c : cases) {
    // Gives each case its own number in a failure message: the start value times 100 plus the code
    // of the first typed character, here 148, 150 and 448.
    SCOPED_TRACE(c.start * 100 + c.typed[0]);
    input_->dmPublic.dmCopies = c.start;
    Run([&](HWND sheet, HWND page) {
      SetEditText(Item(page, 1019), c.typed);
      plat::uitest::LeaveField(Item(page, 1019));
      PumpUntilIdle();
      EXPECT_EQ(Text(Item(page, 1019)), c.shown);
      EXPECT_EQ(Ctx(page)->workingDevmode.dmPublic.dmCopies, c.copies);
      EXPECT_EQ(ApplyEnabled(sheet), c.changed);
      // Applies to the second case alone. UDM_GETPOS returns the position in the low word and an
      // error flag in the high word, so the cast to SHORT keeps just the position.
      if (c.copies == 25) {
        EXPECT_EQ((int)(SHORT)SendMessageW(Item(page, 1020), UDM_GETPOS, 0, 0), 25);
        EXPECT_TRUE(Enabled(page, 1008));
      }
    });
    EXPECT_EQ(Out().dmPublic.dmCopies, c.copies);
  }
}

// One press of the up arrow from 998 gives 999 and counts as a change. From 999 the same press
// leaves the text and the devmode alone, so Apply must stay disabled.
TEST_F(BasicPage, SpinUpStopsAt999) {
  for (SHORT start : {998, 999}) {
    input_->dmPublic.dmCopies = start;
    Run([&](HWND sheet, HWND page) {
      ASSERT_TRUE(plat::uitest::PressUpDownArrow(Item(page, 1020), true));
      PumpUntilIdle();
      EXPECT_EQ(Text(Item(page, 1019)), u"999");
      EXPECT_EQ(Ctx(page)->workingDevmode.dmPublic.dmCopies, 999);
      EXPECT_EQ(ApplyEnabled(sheet), start == 998);
    });
  }
}

TEST_F(BasicPage, EmptiedCopiesKeepThePageAndAFourthDigitIsRefused) {
  Run([&](HWND sheet, HWND page) {
    SetEditText(Item(page, 1019), u"12");
    // The digits are typed one by one without selecting the text again, so they add to "12": the 3
    // is accepted and gives "123", the 4 would make a fourth digit and is dropped.
    plat::uitest::TypeText(Item(page, 1019), u"3");
    plat::uitest::TypeText(Item(page, 1019), u"4");
    EXPECT_EQ(Text(Item(page, 1019)), u"123");
    // Emptied directly, without typing, so the page meets an empty field when it is asked to let
    // go.
    SetWindowTextW(Item(page, 1019), u"");
    // The answer has to be scripted before the page change, because the box comes up inside
    // PropSheet_SetCurSel. The zero count of pending scripts further down proves that it did come
    // up.
    plat::ScriptMessageBox(IDOK, u"Copies empty");
    // A false result means that the page refused to lose the activation; the next check confirms
    // that it is still the current one.
    EXPECT_FALSE(PropSheet_SetCurSel(sheet, nullptr, 1));
    EXPECT_EQ(PropSheet_GetCurrentPageHwnd(sheet), page);
    EXPECT_EQ(plat::PendingMessageBoxScript(), 0u);
  });
  auto boxes = plat::JournalEntries("msgbox");
  ASSERT_FALSE(boxes.empty());
  EXPECT_NE(boxes.back().text.find("Copies empty"), std::string::npos);
}

// Choosing long edge while the poster layout is set must bring up the warning and fall back to
// control 1240. The media type comes back as 1 although 261 went in, so the returned devmode isn't
// a plain copy of the input here.
TEST_F(BasicPage, LongEdgeWithThePosterStaysOneSided) {
  input_->dmPrivate.MultipleUp = 22;
  input_->dmPublic.dmMediaType = 261;
  Run([&](HWND, HWND page) {
    // The radios are disabled under the poster layout; the choice still
    // reaches the page as a command.
    EXPECT_FALSE(Enabled(page, 1125));
    plat::ScriptMessageBox(IDOK, u"Poster warning");
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(1125, BN_CLICKED), reinterpret_cast<LPARAM>(Item(page, 1125)));
    PumpUntilIdle();
    EXPECT_TRUE(Checked(page, 1240));
    EXPECT_FALSE(Checked(page, 1125));
  });
  EXPECT_EQ(Out().dmPublic.dmDuplex, DMDUP_SIMPLEX);
  EXPECT_EQ(Out().dmPublic.dmMediaType, 1u);
}

// Manual two-sided is the value 5, which lies outside the DMDUP_ values 1 to 3. While the sheet is
// open the working devmode carries it in dmDuplex; the returned devmode says DMDUP_SIMPLEX there
// and keeps the 5 in the private Duplex field. Reopening has to restore the check mark from that
// private field. The three runs build on each other through Reopen.
TEST_F(BasicPage, ManualTwoSidedSurvivesApplyAndReopening) {
  Run([&](HWND, HWND page) {
    Click(Item(page, 1414));
    PumpUntilIdle();
    EXPECT_EQ(Ctx(page)->workingDevmode.dmPublic.dmDuplex, 5);
    EXPECT_FALSE(Enabled(page, 1394));
  });
  // An application reading the public part must see a plain one-sided job; the private field alone
  // remembers the manual mode.
  EXPECT_EQ(Out().dmPublic.dmDuplex, DMDUP_SIMPLEX);
  EXPECT_EQ(Out().dmPrivate.Duplex, 5);
  Reopen();
  Run([&](HWND sheet, HWND page) {
    EXPECT_TRUE(Checked(page, 1414));
    EXPECT_FALSE(Enabled(page, 1394));
    // Away and back: the mark stays.
    EXPECT_TRUE(PropSheet_SetCurSel(sheet, nullptr, 1));
    EXPECT_TRUE(PropSheet_SetCurSel(sheet, nullptr, 0));
    EXPECT_TRUE(Checked(page, 1414));
    EXPECT_EQ(Ctx(page)->workingDevmode.dmPrivate.Duplex, 5);
  });
  EXPECT_EQ(Out().dmPrivate.Duplex, 5);
  Reopen();
  Run([&](HWND, HWND page) {
    Click(Item(page, 1414));  // unchecked
    PumpUntilIdle();
    EXPECT_TRUE(Enabled(page, 1394));
  });
  // Unchecking puts the private field back to 1, so the two fields agree again.
  EXPECT_EQ(Out().dmPublic.dmDuplex, DMDUP_SIMPLEX);
  EXPECT_EQ(Out().dmPrivate.Duplex, 1);
}

// The prompt setting takes effect on opening, before any input: dmCollate goes in as
// DMCOLLATE_FALSE, yet the working devmode already says DMCOLLATE_TRUE. Control 1008 is checked
// and locked, and both info icons are shown with their own reasons.
TEST_F(BasicPage, DuplexPromptForcesShortEdgeAndCollation) {
  input_->dmPrivate.DuplexPrompt = 1;
  input_->dmPublic.dmCollate = DMCOLLATE_FALSE;
  Run([&](HWND, HWND page) {
    EXPECT_TRUE(Checked(page, 1008));
    EXPECT_FALSE(Enabled(page, 1008));
    EXPECT_TRUE(Shown(page, 1450));
    EXPECT_FALSE(Enabled(page, 1394));
    EXPECT_TRUE(Shown(page, 1448));
    EXPECT_EQ(TipText(page, 1450), u"Prompt collate");
    EXPECT_EQ(TipText(page, 1448), u"Prompt reverse");
    EXPECT_EQ(Ctx(page)->workingDevmode.dmPublic.dmCollate, DMCOLLATE_TRUE);
  });
}

// Control 1394 is a toggle. The first click disables the four two-sided controls and shows icon
// 1447; the second undoes both, which is why ReverseOrder comes back as 0 although the setting was
// on for a while.
TEST_F(BasicPage, ReverseOrderLocksTwoSidedAndReleasesIt) {
  Run([&](HWND sheet, HWND page) {
    Click(Item(page, 1394));
    PumpUntilIdle();
    EXPECT_TRUE(Checked(page, 1394));
    for (int id : {1240, 1125, 1241, 1414}) EXPECT_FALSE(Enabled(page, id)) << id;
    EXPECT_TRUE(Shown(page, 1447));
    std::u16string tip = TipText(page, 1447);
    // Compares the last ten characters, the length of "Reverse on", so the tip may carry other
    // text in front of it.
    EXPECT_EQ(tip.substr(tip.size() - 10), u"Reverse on");
    EXPECT_TRUE(ApplyEnabled(sheet));
    EXPECT_TRUE(plat::gdi::SaveWindowPng(page, plat::MachineRoot() + "/basic_reverse.png"));
    // Sampled from the picture control's own DC at (20, 20), a point counted from the control's
    // corner. The picture must already be painted, which the pump after the click and the saved
    // PNG see to.
    COLORREF reverseOnly = GetPixel(GetDC(Item(page, 1176)), 20, 20);
    EXPECT_EQ(reverseOnly, basicfix::PictureColours().at(5021));
    Click(Item(page, 1394));
    PumpUntilIdle();
    for (int id : {1240, 1125, 1241, 1414}) EXPECT_TRUE(Enabled(page, id)) << id;
    EXPECT_FALSE(Shown(page, 1447));
  });
  EXPECT_EQ(Out().dmPrivate.ReverseOrder, 0);
}

// Two causes lock the two-sided choice at once, the media type and the poster layout. The tip has
// to list both, joined by " / ", in this order.
TEST_F(BasicPage, TwoSidedTooltipNamesEveryReason) {
  input_->dmPublic.dmMediaType = 261;
  input_->dmPrivate.MultipleUp = 22;
  Run([&](HWND, HWND page) {
    EXPECT_TRUE(Shown(page, 1447));
    EXPECT_EQ(TipText(page, 1447), u"Media / Poster");
  });
}

TEST_F(BasicPage, ResolutionAndPictures) {
  input_->dmPublic.dmCollate = DMCOLLATE_TRUE;
  Run([&](HWND sheet, HWND page) {
    EXPECT_TRUE(Checked(page, 1242));
    // Clicking the radio that is already checked isn't a change, so Apply must stay disabled; the
    // click on 1243 after it is a change.
    Click(Item(page, 1242));
    PumpUntilIdle();
    EXPECT_FALSE(ApplyEnabled(sheet));
    Click(Item(page, 1243));
    PumpUntilIdle();
    EXPECT_TRUE(Checked(page, 1243));
    EXPECT_FALSE(Checked(page, 1242));
    EXPECT_TRUE(ApplyEnabled(sheet));
    Click(Item(page, 1125));
    PumpUntilIdle();
    // Forces a full repaint before the pixels are read, so that the pictures match the choices
    // just made.
    InvalidateRect(page, nullptr, TRUE);
    PumpUntilIdle();
    EXPECT_TRUE(plat::gdi::SaveWindowPng(page, plat::MachineRoot() + "/basic_long_edge.png"));
    HDC dc = GetDC(page);
    // One pixel from the middle of a control is enough to tell the pictures apart, because the
    // fixture gives each expected colour by picture number.
    auto centre = [&](int id) { return ControlCentrePixel(page, dc, id); };
    EXPECT_EQ(centre(1453), basicfix::PictureColours().at(902));   // portrait, long edge
    EXPECT_EQ(centre(1176), basicfix::PictureColours().at(426));   // collate only
    ReleaseDC(page, dc);
  });
  EXPECT_EQ(Out().dmPublic.dmPrintQuality, 1200);
  EXPECT_EQ(Out().dmPublic.dmDuplex, DMDUP_VERTICAL);
}

// The page's fixed pictures: 1022 from the language DLL, 1032 by the feed
// orientation, 1387, 1033, 1066 and 1174 always the same, all told apart in
// the page's PNG.
TEST_F(BasicPage, FixedPicturesAndTheFeedPicture) {
  for (SHORT feed : {1, 2}) {
    SCOPED_TRACE(feed);
    input_->dmPrivate.FeedOrient = feed;
    Run([&](HWND, HWND page) {
      InvalidateRect(page, nullptr, TRUE);
      PumpUntilIdle();
      // The feed value is part of the file name, so the second pass doesn't overwrite the first
      // one's picture.
      EXPECT_TRUE(plat::gdi::SaveWindowPng(page, plat::MachineRoot() + "/basic_pictures_" + std::to_string(feed) +
                                                     ".png"));
      HDC dc = GetDC(page);
      auto centre = [&](int id) { return ControlCentrePixel(page, dc, id); };
      const auto& colour = basicfix::PictureColours();
      // Only the row for 1032 depends on the loop: picture 902 for feed 1 and 903 for feed 2. The
      // other five rows must hold in both passes.
      const struct {
        int control;
        COLORREF shown;
      } pictures[] = {{1022, basicfix::kLanguagePictureColour},
                      {1032, colour.at(feed == 1 ? 902 : 903)},
                      {1387, colour.at(902)},
                      {1033, colour.at(905)},
                      {1066, colour.at(901)},
                      {1174, colour.at(631)}};
      for (const auto& p : pictures) EXPECT_EQ(centre(p.control), p.shown) << p.control;
      ReleaseDC(page, dc);
    });
  }
}

// The flag in the header must disable each of these controls. The sheet is closed with Cancel, so
// no returned devmode is looked at.
TEST_F(BasicPage, NoPermissionDisablesTheChangingControls) {
  header_.fMode |= DM_NOPERMISSION;
  Run([&](HWND, HWND page) {
    for (int id : {1181, 1008, 1009, 1064, 1182}) EXPECT_FALSE(Enabled(page, id)) << id;
  }, false);
}

// ---- Favorites ------------------------------------------------------------------------------

std::vector<std::u16string> StoredFavorites() {
  // Reads the names through a store object of its own and not from the combo box, so a favorite
  // that is merely listed and not saved is noticed. It can be called while a sheet is open as well
  // as after it closed.
  FavoriteStore store;
  std::unique_ptr<NameTable, void (*)(NameTable*)> names(CreateNameTable(), FreeNameTable);
  int n = store.ListNames(names.get(), kNameTableEntries);
  std::vector<std::u16string> out;
  // The names are copied out because the table is freed when this function returns.
  for (int i = 0; i < n; ++i) out.push_back(names->entries[i]);
  return out;
}

std::vector<std::u16string> BoxEntries(HWND combo) {
  std::vector<std::u16string> out;
  LRESULT n = SendMessageW(combo, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; ++i) {
    // CB_GETLBTEXT takes no buffer size, so each entry has to stay below 64 characters. The names
    // listed in these tests do: the page limits typing to 16 and the store keeps 31.
    WCHAR t[64] = {};
    SendMessageW(combo, CB_GETLBTEXT, (WPARAM)i, reinterpret_cast<LPARAM>(t));
    out.push_back(t);
  }
  return out;
}

// With no favorites stored yet, opening the sheet is enough to create the default one, and it must
// be in the store after OK.
TEST_F(BasicPage, FirstUseSavesTheDefaultFavoriteWhichCannotBeDeleted) {
  Run([&](HWND, HWND page) {
    EXPECT_EQ(BoxEntries(Item(page, 1009)), std::vector<std::u16string>{u"Default Set"});
    EXPECT_EQ(Text(Item(page, 1009)), u"Default Set");
    EXPECT_FALSE(Enabled(page, 1182));
    plat::ScriptMessageBox(IDOK, u"The default settings can not be deleted");
    // A disabled button takes no click, so the command is sent straight to the page. The handler
    // has to refuse by itself with the message, not rely on the disabled button.
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(1182, BN_CLICKED), 0);
    EXPECT_EQ(plat::PendingMessageBoxScript(), 0u);
  });
  EXPECT_EQ(StoredFavorites(), std::vector<std::u16string>{u"Default Set"});
}

TEST_F(BasicPage, TypedNamesAreCleanedLimitedAndSomeRefused) {
  Run([&](HWND, HWND page) {
    HWND box = Item(page, 1009);
    HWND edit = ComboEdit(box);
    ASSERT_NE(edit, nullptr);
    // The angle brackets are dropped from the typed text while the rest stays, giving "Myset".
    SetEditText(edit, u"My<set>");
    PumpUntilIdle();
    EXPECT_EQ(Text(box), u"Myset");
    // Seventeen letters are typed and the last one, q, is refused, so the limit for a typed name
    // is 16.
    SetEditText(edit, u"abcdefghijklmnopq");
    EXPECT_EQ(Text(box), u"abcdefghijklmnop");
    EXPECT_TRUE(Enabled(page, 1181));
    // These names can't be used for saving, so 1181 must be disabled for each. A failure prints
    // the code of the first letter: 85, 80 or 68.
    for (const char16_t* refused : {u"Untitled", u"Plain A4", u"Default Set"}) {
      SetEditText(edit, refused);
      EXPECT_FALSE(Enabled(page, 1181)) << (int)refused[0];
    }
    SetEditText(edit, u"Office");
    // Clears the box without typing and then reports the loss of focus by hand. The page must put
    // back the last name that was typed, so the box isn't left empty.
    SetWindowTextW(box, u"");
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(1009, CBN_KILLFOCUS), reinterpret_cast<LPARAM>(box));
    EXPECT_EQ(Text(box), u"Office");
  }, false);
}

TEST_F(BasicPage, SavingReplacingAndTheSeventeenthFavorite) {
  Run([&](HWND, HWND page) {
    HWND box = Item(page, 1009);
    HWND edit = ComboEdit(box);
    // Types a name over the old one and clicks 1181. Any message box the save leads to must be
    // scripted before this is called.
    auto save = [&](const char16_t* name) {
      SetEditText(edit, name);
      Click(Item(page, 1181));
      PumpUntilIdle();
    };
    save(u"One");
    save(u"Two");
    EXPECT_TRUE(Enabled(page, 1182));
    // Saving under an existing name asks first. After Yes the entry is moved to the end, so the
    // order becomes Default Set, Two, One and the name still occurs once.
    plat::ScriptMessageBox(IDYES, u"Replace it?");
    save(u"One");
    EXPECT_EQ(BoxEntries(box), (std::vector<std::u16string>{u"Default Set", u"Two", u"One"}));
    // Thirteen more names, "Fd" to "Fp", on top of the three already there make sixteen, the most
    // the store takes here.
    for (int i = 3; i < 16; ++i) save((u"F" + std::u16string(1, (char16_t)(u'a' + i))).c_str());
    EXPECT_EQ(StoredFavorites().size(), 16u);
    // The seventeenth save must end in this message. The counts after the sheet has closed confirm
    // that "Extra" wasn't stored.
    plat::ScriptMessageBox(IDOK, u"Too many");
    save(u"Extra");
    EXPECT_EQ(plat::PendingMessageBoxScript(), 0u);
  });
  std::vector<std::u16string> stored = StoredFavorites();
  ASSERT_EQ(stored.size(), 16u);
  EXPECT_EQ(stored[0], u"Default Set");
  EXPECT_EQ(stored[2], u"One");
  EXPECT_EQ(std::count(stored.begin(), stored.end(), u"One"), 1);
}

// The box and the store tell names apart by letter case alike: "work" is its
// own favorite beside "Work", chosen, named and deleted as itself.
TEST_F(BasicPage, FavoritesThatDifferOnlyInCaseStayApart) {
  Run([&](HWND, HWND page) {
    HWND box = Item(page, 1009);
    for (const char16_t* name : {u"Work", u"work"}) {
      SetEditText(ComboEdit(box), name);
      Click(Item(page, 1181));
      PumpUntilIdle();
    }
    ASSERT_EQ(BoxEntries(box), (std::vector<std::u16string>{u"Default Set", u"Work", u"work"}));
    // Goes from "Work" to "work" and back, by position. CB_FINDSTRINGEXACT ignores case, so a page
    // that looked the chosen name up that way would land on the first of the two for both.
    for (int at : {1, 2, 1}) {
      const std::u16string name = BoxEntries(box)[(size_t)at];
      SCOPED_TRACE(std::string(name.begin(), name.end()));
      ASSERT_TRUE(plat::uitest::ChooseComboItem(box, at));
      PumpUntilIdle();
      EXPECT_EQ(Text(box), name);
      EXPECT_EQ(std::u16string(Ctx(page)->workingDevmode.dmPrivate.FavoriteName), name);
      EXPECT_TRUE(Enabled(page, 1182));
    }
    // Deletes the second of the pair; a lookup that ignored case would remove "Work" instead,
    // which the two lists below would show.
    ASSERT_TRUE(plat::uitest::ChooseComboItem(box, 2));
    PumpUntilIdle();
    Click(Item(page, 1182));
    PumpUntilIdle();
    EXPECT_EQ(BoxEntries(box), (std::vector<std::u16string>{u"Default Set", u"Work"}));
  });
  EXPECT_EQ(StoredFavorites(), (std::vector<std::u16string>{u"Default Set", u"Work"}));
}

// A long unsaved-settings name fills the favorite name's field and no more:
// the fields behind it keep their values.
TEST_F(BasicPage, ALongUntitledNameStaysInsideItsField) {
  // The name is 259 characters and the field holds 256 with its terminator, so exactly 255 must
  // arrive.
  const std::string untitled(259, 'u');
  basicfix::WriteBasicPageDlls({}, "0x0409", "ZX5531B7enus.dll", {{5005, untitled}});
  ReleaseProcessUiState();
  // Known values in the neighbouring fields; an overlong copy would overwrite them with the letter
  // u. They are checked in the returned devmode too, FavoriteIndex also while the sheet is open.
  input_->dmPrivate.FavoriteIndex = 5;
  input_->dmPrivate.ImageAdjustMode = 1;
  input_->dmPrivate.ImageType[0] = 1;
  input_->dmPrivate.ImageType[1] = 2;
  Run([&](HWND, HWND page) {
    // This change makes the settings differ from the favorite, which is what puts the untitled
    // name into FavoriteName.
    Click(Item(page, 1008));
    PumpUntilIdle();
    const PrivateDevmode& p = Ctx(page)->workingDevmode.dmPrivate;
    EXPECT_EQ(std::u16string(p.FavoriteName), std::u16string(255, u'u'));
    EXPECT_EQ(p.FavoriteIndex, 5);
  });
  const PrivateDevmode& out = Out().dmPrivate;
  EXPECT_EQ(out.FavoriteIndex, 5);
  EXPECT_EQ(out.ImageAdjustMode, 1);
  EXPECT_EQ(out.ImageType[0], 1);
  EXPECT_EQ(out.ImageType[1], 2);
}

TEST_F(BasicPage, ChoosingAFavoriteWhosePaperIsGoneGivesTheDefaultPaper) {
  ASSERT_TRUE(CheckSettingsFile());
  // Papers 288 and 289 exist under the names "Size0" and "Size1". Code 290, used below, has no
  // entry, so a favorite that holds it refers to a paper that is gone.
  for (int code : {288, 289}) {
    CustomPaperEntry entry{};
    entry.Width = 3000;
    entry.Length = 4000;
    entry.PaperCode = code;
    entry.Unit = 1;
    std::u16string name = u"Size" + std::u16string(1, (char16_t)(u'0' + code - 288));
    ASSERT_TRUE(CustomPaperStore().Save(name.c_str(), &entry, sizeof(entry)));
  }
  Run([&](HWND, HWND page) {
    // Written straight into the context, past the page's controls, so that the favorite is saved
    // with the unknown paper. The size is then moved off 290 before choosing, so the choice itself
    // has to deal with the stored value.
    Ctx(page)->workingDevmode.dmPublic.dmPaperSize = 290;
    SetEditText(ComboEdit(Item(page, 1009)), u"Gone");
    Click(Item(page, 1181));
    Ctx(page)->workingDevmode.dmPublic.dmPaperSize = 1;
    // The -1 starts the search at the first entry; a negative result would mean that the favorite
    // wasn't added to the box.
    int at = (int)SendMessageW(Item(page, 1009), CB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM)u"Gone");
    ASSERT_GE(at, 0);
    ASSERT_TRUE(plat::uitest::ChooseComboItem(Item(page, 1009), at));
    PumpUntilIdle();
    EXPECT_EQ(Ctx(page)->workingDevmode.dmPublic.dmPaperSize, IsMetricCountry() ? DMPAPER_A4 : DMPAPER_LETTER);
    EXPECT_EQ(Text(Item(page, 1009)), u"Gone");
  });
}

// Four settings are moved away from the defaults, which turns the shown name into "Untitled", and
// then 1064 takes them all back. The returned collation is compared with the input, not with a
// constant, because 1008 was clicked as well and must be undone.
TEST_F(BasicPage, DefaultsTakeTheDefaultFavoritesValues) {
  Run([&](HWND, HWND page) {
    SetEditText(Item(page, 1019), u"7");
    plat::uitest::LeaveField(Item(page, 1019));
    Click(Item(page, 1008));
    Click(Item(page, 1414));
    Click(Item(page, 1243));
    PumpUntilIdle();
    EXPECT_EQ(Text(Item(page, 1009)), u"Untitled");
    Click(Item(page, 1064));
    PumpUntilIdle();
    EXPECT_EQ(Text(Item(page, 1019)), u"1");
    EXPECT_FALSE(Checked(page, 1414));
    EXPECT_TRUE(Checked(page, 1242));
  });
  EXPECT_EQ(Out().dmPublic.dmCopies, 1);
  EXPECT_EQ(Out().dmPublic.dmDuplex, DMDUP_SIMPLEX);
  EXPECT_EQ(Out().dmPrivate.Duplex, 1);
  EXPECT_EQ(Out().dmPublic.dmPrintQuality, 600);
  EXPECT_EQ(Out().dmPublic.dmCollate, input_->dmPublic.dmCollate);
}

// The name is checked each time the page is entered again. The first round trip changes no setting
// and must keep "Mine"; the second changes the media type behind the page's back and must give
// "Untitled". ActivePage is set by the test before each return, in place of the other page.
TEST_F(BasicPage, AChangeOnAnotherPageUntitlesTheNameAtTheReturn) {
  Run([&](HWND sheet, HWND page) {
    SetEditText(ComboEdit(Item(page, 1009)), u"Mine");
    Click(Item(page, 1181));
    PumpUntilIdle();
    EXPECT_TRUE(PropSheet_SetCurSel(sheet, nullptr, 1));
    Ctx(page)->ActivePage = 2;  // the Paper page's own mark
    EXPECT_TRUE(PropSheet_SetCurSel(sheet, nullptr, 0));
    EXPECT_EQ(Text(Item(page, 1009)), u"Mine");  // nothing changed
    EXPECT_TRUE(PropSheet_SetCurSel(sheet, nullptr, 1));
    Ctx(page)->ActivePage = 2;
    Ctx(page)->workingDevmode.dmPublic.dmMediaType = 259;
    EXPECT_TRUE(PropSheet_SetCurSel(sheet, nullptr, 0));
    EXPECT_EQ(Text(Item(page, 1009)), u"Untitled");
  });
}

TEST_F(BasicPage, IncomingFavoriteNamesAreStoredAndLoadAgain) {
  // The first four names hold characters and words of the settings file's own syntax, such as
  // commas, colons, angle brackets and "endobj". The fifth is 32 characters long and so loses its
  // last one, and the sixth has letters outside ASCII.
  const char16_t* names[] = {u"a,type:x,len:9999", u"endobj>1", u"k:v,typed", u"x<y>",
                             u"abcdefghijklmnopqrstuvwxyz012345", u"Grüße ∂"};
  std::vector<std::u16string> seen;
  for (const char16_t* name : names) {
    SCOPED_TRACE(std::string(name, name + 3));
    InitDefaultDevmode(input_.get(), uitestfix::kDriver);
    lstrcpynW(input_->dmPrivate.FavoriteName, name, 256);
    // The store keeps the first 31 characters of a name.
    std::u16string kept = std::u16string(name).substr(0, kStoreNameKeptChars);
    Run([&](HWND, HWND page) { EXPECT_EQ(Text(Item(page, 1009)), kept); });
    seen.push_back(kept);
    std::vector<std::u16string> stored = StoredFavorites();
    // All names stored so far are looked up again after each new one, so a name that damages an
    // earlier entry is caught in the pass that caused it.
    for (const std::u16string& s : seen) {
      EXPECT_NE(std::find(stored.begin(), stored.end(), s), stored.end());
      auto probe = std::make_unique<DriverUiContext>();
      // Each load gets a fresh context, and its parts are aimed before the store fills it; the
      // tests that save a context take the same step first.
      AimContextParts(probe.get());
      EXPECT_TRUE(FavoriteStore().Load(s.c_str(), probe.get(), sizeof(DriverUiContext)));
    }
  }
  WCHAR path[MAX_PATH];
  ASSERT_TRUE(SettingsFilePath(path, MAX_PATH));
  std::unique_ptr<CfgObject> root;
  std::string bytes = ReadWholeFile(path);
  // After all six names the file as a whole must still parse, not just the entries that were
  // looked up.
  EXPECT_TRUE(ParseCfgText(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size(), &root));
}

// Devmodes with values out of range must neither stop the sheet from opening nor come back
// unchanged in dmCopies: 0 and 1000 lie outside 1 to 999, while 5 and 3 are fine and are paired
// with bad duplex values. Duplex itself isn't checked afterwards.
TEST_F(BasicPage, BadDevmodesOpenApplyAndClose) {
  struct Case {
    SHORT copies, duplex, privateDuplex;
  } cases[] = {{0, 1, 1}, {1000, 4, 2}, {5, 9, 9}, {3, 1, 7}};
  for (const Case& c : cases) {
    InitDefaultDevmode(input_.get(), uitestfix::kDriver);
    input_->dmPublic.dmCopies = c.copies;
    input_->dmPublic.dmDuplex = c.duplex;
    input_->dmPrivate.Duplex = c.privateDuplex;
    // Fills the whole array, terminator included, so the name has no end of its own.
    for (WCHAR& ch : input_->dmPrivate.FavoriteName) ch = u'z';
    // Applies inside the action and then closes with OK, so the devmode is delivered by both ways
    // out.
    Run([&](HWND sheet, HWND) { PropSheet_Apply(sheet); });
    EXPECT_GE(Out().dmPublic.dmCopies, 1);
    EXPECT_LE(Out().dmPublic.dmCopies, 999);
  }
}

// The page object belongs to one sheet. Its slot in the table must be empty once the first sheet
// has closed, and the object found during the second must point at the new page window.
TEST_F(BasicPage, ASecondSheetOnTheThreadGetsFreshObjects) {
  BasicPageObject* first = nullptr;
  Run([&](HWND, HWND) { first = GetBasicPageObject(); });
  EXPECT_EQ(PageObjectTable::Get(kBasicPageObject), nullptr);
  Run([&](HWND, HWND page) {
    BasicPageObject* second = GetBasicPageObject();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->Page, page);
  });
  (void)first;
}

}  // namespace

#ifdef VX_VXPRINT  // the print tool and the graphics DLL are built 64-bit only
// ---- The returned devmode printed -------------------------------------------------------------

namespace {

// Five white pages, page k with a black bar at a height of its own.
std::string FivePages() {
  // Builds the files and also the command line piece that names them, each path quoted and with a
  // leading space so it can be appended as it is.
  std::string args;
  for (int k = 1; k <= 5; ++k) {
    std::string path = plat::MachineRoot() + "/page" + std::to_string(k) + ".pgm";
    std::ofstream out(path, std::ios::binary);
    const int w = 800, h = 1200;
    // Binary PGM: a text header, then one byte for each pixel, 255 being white. Bar k covers rows
    // 100k to 100k+59, so page 5 has it in rows 500 to 559, and no two pages look alike.
    out << "P5\n" << w << " " << h << "\n255\n";
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) out.put(y >= 100 * k && y < 100 * k + 60 && x > 100 && x < 700 ? 0 : (char)255);
    args += " '" + path + "'";
  }
  return args;
}

}  // namespace

// Prints the same five pages twice, once from the devmode the sheet returned and once from command
// line options with the same meaning, and compares the decoded sheets. The page choices and the
// options have to be kept in step: a setting changed in one must be changed in the other.
TEST_F(BasicPage, TheReturnedDevmodePrintsAsTheOptionsWould) {
  Run([&](HWND, HWND page) {
    SetEditText(Item(page, 1019), u"3");
    plat::uitest::LeaveField(Item(page, 1019));
    // Clicking toggles 1008, so it is clicked only when it isn't checked yet.
    if (!Checked(page, 1008)) Click(Item(page, 1008));
    Click(Item(page, 1243));
    Click(Item(page, 1414));
    PumpUntilIdle();
  });
  ASSERT_EQ(Out().dmPrivate.Duplex, 5);
  const std::string dir = plat::MachineRoot();
  // The stream is a temporary that closes at the end of the statement, so the file is complete
  // before the print program reads it.
  std::ofstream(dir + "/sheet.devmode", std::ios::binary)
      .write(reinterpret_cast<const char*>(output_.data()), (std::streamsize)sizeof(DriverDevmode));
  const std::string pages = FivePages();
  int code = -1;
  std::string out = RunProgram(std::string(VX_VXPRINT) + " --devmode '" + dir + "/sheet.devmode'" + pages + " -o '" +
                                   dir + "/sheet.prn'",
                               &code);
  ASSERT_EQ(code, 0) << out;
  // The sheet's paper is the country's (Letter here).
  out = RunProgram(std::string(VX_VXPRINT) + " --paper " + std::to_string(Out().dmPublic.dmPaperSize) +
                       " --copies 3 --collate --quality 1200 --duplex manual" + pages + " -o '" +
                       dir + "/options.prn'",
                   &code);
  ASSERT_EQ(code, 0) << out;
  // Both jobs' sheets, decoded, are the same (the jobs differ only in the
  // job's id and time).
  std::string decoded = RunProgram(std::string(VX_VXDECODE) + " '" + dir + "/options.prn' --quiet --pages '" + dir +
                                       "/options'",
                                   &code);
  ASSERT_EQ(code, 0) << decoded;
  decoded = RunProgram(std::string(VX_VXDECODE) + " '" + dir + "/sheet.prn' --quiet --pages '" + dir + "/sheet'", &code);
  EXPECT_EQ(code, 0) << decoded;
  // Three copies of the odd sides, the turn, then of the even sides after the blank that backs 5.
  EXPECT_NE(decoded.find("18 pages, 1 paper turn, all checks passed"), std::string::npos) << decoded;
  // The file names count from page-001.pbm to page-018.pbm, matching the 18 pages above.
  for (int sheet = 1; sheet <= 18; ++sheet) {
    char name[32];
    snprintf(name, sizeof(name), "/page-%03d.pbm", sheet);
    const std::string x = plat::test::ReadHostFile(dir + "/sheet" + name);
    const std::string y = plat::test::ReadHostFile(dir + "/options" + name);
    // Two files that are both missing or empty would compare as equal, so content is required
    // first.
    EXPECT_FALSE(x.empty()) << name;
    EXPECT_TRUE(x == y) << name;
  }

  // Unchecked, the job prints one-sided.
  Reopen();
  Run([&](HWND, HWND page) { Click(Item(page, 1414)); });
  std::ofstream(dir + "/plain.devmode", std::ios::binary)
      .write(reinterpret_cast<const char*>(output_.data()), (std::streamsize)sizeof(DriverDevmode));
  out = RunProgram(std::string(VX_VXPRINT) + " --devmode '" + dir + "/plain.devmode'" + pages + " -o '" + dir +
                       "/plain.prn'",
                   &code);
  ASSERT_EQ(code, 0) << out;
  decoded = RunProgram(std::string(VX_VXDECODE) + " '" + dir + "/plain.prn' --quiet", &code);
  // Five pages in three copies give 15 one-sided sheets, with no turn.
  EXPECT_NE(decoded.find("15 pages, 0 paper turns, all checks passed"), std::string::npos) << decoded;

  // A file that is not a whole devmode of this driver is refused.
  std::ofstream(dir + "/short.devmode", std::ios::binary).write(reinterpret_cast<const char*>(output_.data()), 220);
  out = RunProgram(std::string(VX_VXPRINT) + " --devmode '" + dir + "/short.devmode' -o '" + dir + "/x.prn'", &code);
  EXPECT_EQ(code, 2) << out;
}
#endif  // VX_VXPRINT

// ---- Languages, missing strings and broken files ------------------------------------------------

TEST_F(BasicPage, RightToLeftBoxesAndHelpOfTheLanguage) {
  // The language DLL is written, the language is selected and then the UI state is released, all
  // before the sheet opens, so the sheet comes up in Arabic. The help file carries the DLL's name
  // with the ending .chm.
  basicfix::WriteBasicPageDlls({}, "0x0401", "ZX5531B7ar.dll");
  uitestfix::SetLanguage(u"Arabic");
  ReleaseProcessUiState();
  std::string helpFile = plat::PrinterDriverVersionFolder() + "/ZX5531B7ar.chm";
  std::ofstream(helpFile) << "help";
  Run([&](HWND, HWND page) {
    plat::ScriptMessageBox(IDOK, u"Empty name");
    // A chosen entry whose text is blank.
    HWND box = Item(page, 1009);
    // Adds an entry of two spaces. It lands at the last index, the count minus one, and choosing
    // it must bring up the message scripted above.
    SendMessageW(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"  "));
    int blank = (int)SendMessageW(box, CB_GETCOUNT, 0, 0) - 1;
    ASSERT_TRUE(plat::uitest::ChooseComboItem(box, blank));
    // Sends the notification the sheet's Help button would cause; the journal then shows which
    // file and context were opened.
    NMHDR help{nullptr, 0, PSN_HELP};
    SendMessageW(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&help));
  }, false);
  auto boxes = plat::JournalEntries("msgbox");
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.back().text, "Favorites|Empty name|00180000");  // MB_RTLREADING | MB_RIGHT, OK
  auto help = plat::JournalEntries("help");
  ASSERT_FALSE(help.empty());
  // rfind with start position 0 matches at the very beginning or not at all, so this tests for a
  // prefix.
  EXPECT_EQ(help.back().text.rfind("context 500|", 0), 0u) << help.back().text;
  EXPECT_NE(help.back().text.find("ZX5531B7ar.chm"), std::string::npos) << help.back().text;
}

TEST_F(BasicPage, AModuleWithoutTheNamesGivesTheirFallbacks) {
  // The listed ids are the strings left out of the module: 202 names the default favorite, 5005
  // the unsaved settings, and 2001 is the message for empty copies. The page then shows "id:N
  // missing!" for each.
  basicfix::WriteBasicPageDlls({202, 5005, 2001});
  ReleaseProcessUiState();
  // The fallback texts are shown, never stored: not in the devmode, not in the settings file.
  auto storesNoFallback = [&](const std::u16string& name) {
    // What is stored in place of a fallback text is the empty name, both in the devmode and as the
    // one favorite in the file.
    EXPECT_EQ(name, u"");
    WCHAR path[MAX_PATH];
    ASSERT_TRUE(SettingsFilePath(path, MAX_PATH));
    EXPECT_EQ(ReadWholeFile(path).find("missing!"), std::string::npos);
    EXPECT_EQ(StoredFavorites(), std::vector<std::u16string>{u""});
  };
  // An incoming devmode without a favorite name: the default one is the module's.
  input_->dmPrivate.FavoriteName[0] = 0;
  Run([&](HWND sheet, HWND page) {
    EXPECT_EQ(BoxEntries(Item(page, 1009)), std::vector<std::u16string>{u"id:202 missing!"});
    EXPECT_EQ(Text(Item(page, 1009)), u"id:202 missing!");
    // Empty copies still block leaving the page, now with the fallback text as the message.
    SetWindowTextW(Item(page, 1019), u"");
    plat::ScriptMessageBox(IDOK, u"id:2001 missing!");
    EXPECT_FALSE(PropSheet_SetCurSel(sheet, nullptr, 1));
    // Text the edit refuses while typing never reaches the check.
    SetWindowTextW(Item(page, 1019), u"12a");
    EXPECT_TRUE(PropSheet_SetCurSel(sheet, nullptr, 1));
    EXPECT_TRUE(PropSheet_SetCurSel(sheet, nullptr, 0));
    SetEditText(Item(page, 1019), u"12");
    EXPECT_TRUE(PropSheet_SetCurSel(sheet, nullptr, 1));
    EXPECT_EQ(Ctx(page)->workingDevmode.dmPublic.dmCopies, 12);
    EXPECT_TRUE(PropSheet_SetCurSel(sheet, nullptr, 0));
    Click(Item(page, 1008));
    PumpUntilIdle();
    EXPECT_EQ(Text(Item(page, 1009)), u"id:5005 missing!");
  });
  storesNoFallback(Out().dmPrivate.FavoriteName);
  EXPECT_EQ(Out().dmPublic.dmCopies, 12);

  // A second sheet on the same file and devmode: the same entries, and the
  // changed settings still shown as unsaved; choosing the default favorite
  // brings back its settings under its shown name.
  Reopen();
  Run([&](HWND, HWND page) {
    HWND box = Item(page, 1009);
    EXPECT_EQ(BoxEntries(box), std::vector<std::u16string>{u"id:202 missing!"});
    EXPECT_EQ(Text(box), u"id:5005 missing!");
    ASSERT_TRUE(plat::uitest::ChooseComboItem(box, 0));
    PumpUntilIdle();
    EXPECT_EQ(Text(box), u"id:202 missing!");
    // The copies go from 12 back to 1, which shows that the default favorite was found under its
    // empty stored name and loaded, not just displayed.
    EXPECT_EQ(Ctx(page)->workingDevmode.dmPublic.dmCopies, 1);
  });
  storesNoFallback(Out().dmPrivate.FavoriteName);

  // The devmode of the default favorite opens as that favorite, and so it
  // stays when the defaults are restored.
  Reopen();
  Run([&](HWND, HWND page) {
    EXPECT_EQ(Text(Item(page, 1009)), u"id:202 missing!");
    Click(Item(page, 1064));
    PumpUntilIdle();
    EXPECT_EQ(Text(Item(page, 1009)), u"id:202 missing!");
    EXPECT_EQ(std::u16string(Ctx(page)->workingDevmode.dmPrivate.FavoriteName), u"");
  });
  storesNoFallback(Out().dmPrivate.FavoriteName);

  // Once the module has string 202, the stored default favorite is listed
  // under its text, in its place, and no second one is saved.
  basicfix::WriteBasicPageDlls({5005, 2001});
  ReleaseProcessUiState();
  Reopen();
  Run([&](HWND, HWND page) {
    EXPECT_EQ(BoxEntries(Item(page, 1009)), std::vector<std::u16string>{u"Default Set"});
    EXPECT_EQ(Text(Item(page, 1009)), u"Default Set");
    EXPECT_FALSE(Enabled(page, 1182));
  });
  // The entry that was stored with an empty name now carries the module's text, and there is still
  // just one.
  EXPECT_EQ(StoredFavorites(), std::vector<std::u16string>{u"Default Set"});
  EXPECT_EQ(std::u16string(Out().dmPrivate.FavoriteName), u"Default Set");
}

TEST_F(BasicPage, FallbackNamesWrittenByEarlierVersionsAreTakenForWhatTheyStoodFor) {
  basicfix::WriteBasicPageDlls({202, 5005});
  ReleaseProcessUiState();
  ASSERT_TRUE(CheckSettingsFile());
  auto stored = std::make_unique<DriverUiContext>();
  AimContextParts(stored.get());
  InitDefaultDevmode(&stored->workingDevmode, uitestfix::kDriver);
  // Puts the fallback texts into the file and the devmode directly. The box looks the same during
  // the sheet, but afterwards both must have turned into the empty name, while "Work" stays as it
  // was.
  ASSERT_TRUE(FavoriteStore().Save(u"id:202 missing!", stored.get(), sizeof(DriverUiContext)));
  ASSERT_TRUE(FavoriteStore().Save(u"Work", stored.get(), sizeof(DriverUiContext)));
  lstrcpyW(input_->dmPrivate.FavoriteName, u"id:5005 missing!");
  input_->dmPublic.dmCopies = 3;
  Run([&](HWND, HWND page) {
    EXPECT_EQ(BoxEntries(Item(page, 1009)), (std::vector<std::u16string>{u"id:202 missing!", u"Work"}));
    EXPECT_EQ(Text(Item(page, 1009)), u"id:5005 missing!");
  });
  EXPECT_EQ(StoredFavorites(), (std::vector<std::u16string>{u"", u"Work"}));
  EXPECT_EQ(std::u16string(Out().dmPrivate.FavoriteName), u"");

  // The module gets both strings: the default favorite keeps the first place.
  basicfix::WriteBasicPageDlls();
  ReleaseProcessUiState();
  // With an empty name and copies back at 1 the devmode matches the stored default favorite, so it
  // opens as that one and not as unsaved settings.
  input_->dmPrivate.FavoriteName[0] = 0;
  input_->dmPublic.dmCopies = 1;
  Run([&](HWND, HWND page) {
    EXPECT_EQ(BoxEntries(Item(page, 1009)), (std::vector<std::u16string>{u"Default Set", u"Work"}));
    EXPECT_EQ(Text(Item(page, 1009)), u"Default Set");
    EXPECT_FALSE(Enabled(page, 1182));
  });
  EXPECT_EQ(StoredFavorites(), (std::vector<std::u16string>{u"Default Set", u"Work"}));
}

TEST_F(BasicPage, BrokenSettingsFileAndAModuleWithoutStrings) {
  WCHAR path[MAX_PATH];
  ASSERT_TRUE(SettingsFilePath(path, MAX_PATH));
  // A negative length and three announced children that aren't there. The sheet must still open,
  // take a change and return it.
  ASSERT_TRUE(WriteWholeFile(path, "<object:cfgobj,type:x,len:-5,childobjs:3>garbage"));
  Run([&](HWND sheet, HWND page) {
    Click(Item(page, 1243));
    PropSheet_Apply(sheet);
  });
  EXPECT_EQ(Out().dmPublic.dmPrintQuality, 1200);

  std::vector<int> every;
  // Leaves out ids 0 to 6999, which covers the string ids used in these tests, so the page runs on
  // fallback texts throughout.
  for (int id = 0; id < 7000; ++id) every.push_back(id);
  basicfix::WriteBasicPageDlls(every);
  ReleaseProcessUiState();
  Run([&](HWND sheet, HWND page) {
    Click(Item(page, 1414));
    PropSheet_Apply(sheet);
    // No expected text is given, so whatever message comes up is answered.
    plat::ScriptMessageBox(IDOK);
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(1182, BN_CLICKED), 0);
  });
  EXPECT_EQ(Out().dmPrivate.Duplex, 5);
}

TEST_F(BasicPage, SelectionCancelledOnTheDefaultFavoriteDisablesBothButtons) {
  Run([&](HWND, HWND page) {
    SetEditText(ComboEdit(Item(page, 1009)), u"Other");
    Click(Item(page, 1181));
    PumpUntilIdle();
    // CB_SETCURSEL sends the parent no notification, so the page doesn't know yet that the default
    // favorite is selected and 1182 stays enabled until the cancel message below.
    SendMessageW(Item(page, 1009), CB_SETCURSEL, 0, 0);
    EXPECT_TRUE(Enabled(page, 1182));
    // Without a context the process-wide language DLL names the default favorite.
    LONG_PTR context = GetWindowLongPtrW(page, DWLP_USER);
    SetWindowLongPtrW(page, DWLP_USER, 0);
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(1009, CBN_SELENDCANCEL), reinterpret_cast<LPARAM>(Item(page, 1009)));
    EXPECT_FALSE(Enabled(page, 1181));
    EXPECT_FALSE(Enabled(page, 1182));
    SetWindowLongPtrW(page, DWLP_USER, context);
  }, false);
}

// Differs from both A4 and Letter, so it is plain to see whether choosing a favorite kept its
// paper or replaced it.
constexpr SHORT kPaperA5 = 11;

// Two favorites are saved from the same context, with A5 paper and watermark 3, which the test
// doesn't store. Choosing either must fall back to the stored watermark 7. They part over the
// paper: "Marked" keeps A5, while "Plain A4" takes the country's standard size whatever was saved
// under it, and leaves both 1181 and 1182 disabled.
TEST_F(BasicPage, ChoosingTheStandardPaperFavoriteAndOneWhoseWatermarkIsGone) {
  ASSERT_TRUE(CheckSettingsFile());
  WatermarkRecord kept{};
  kept.Index = 7;
  kept.Type = 1;
  lstrcpynW(kept.Text, u"KEPT", 65);
  ASSERT_TRUE(WatermarkStore().Save(u"Kept", &kept, sizeof(kept)));
  auto stored = std::make_unique<DriverUiContext>();
  AimContextParts(stored.get());
  InitDefaultDevmode(&stored->workingDevmode, uitestfix::kDriver);
  stored->workingDevmode.dmPublic.dmPaperSize = kPaperA5;
  stored->workingDevmode.dmPrivate.WatermarkData.Index = 3;
  ASSERT_TRUE(FavoriteStore().Save(u"Plain A4", stored.get(), sizeof(DriverUiContext)));
  ASSERT_TRUE(FavoriteStore().Save(u"Marked", stored.get(), sizeof(DriverUiContext)));
  Run([&](HWND, HWND page) {
    HWND box = Item(page, 1009);
    for (const char16_t* name : {u"Marked", u"Plain A4"}) {
      int at = (int)SendMessageW(box, CB_FINDSTRINGEXACT, (WPARAM)-1, reinterpret_cast<LPARAM>(name));
      ASSERT_GE(at, 0);
      ASSERT_TRUE(plat::uitest::ChooseComboItem(box, at));
      PumpUntilIdle();
      const DriverDevmode& dm = Ctx(page)->workingDevmode;
      EXPECT_EQ(dm.dmPrivate.WatermarkData.Index, 7);
      EXPECT_EQ(std::u16string(dm.dmPrivate.WatermarkData.Text), u"KEPT");
      if (name[0] == u'P') {
        const bool a4 = IsMetricCountry();
        EXPECT_EQ(dm.dmPublic.dmPaperSize, a4 ? DMPAPER_A4 : DMPAPER_LETTER);
        // Devmode lengths are in tenths of a millimetre: 2100 by 2970 is A4, 2159 by 2794 is
        // Letter.
        EXPECT_EQ(dm.dmPublic.dmPaperWidth, a4 ? 2100 : 2159);
        EXPECT_EQ(dm.dmPublic.dmPaperLength, a4 ? 2970 : 2794);
        EXPECT_FALSE(Enabled(page, 1181));
        EXPECT_FALSE(Enabled(page, 1182));
      } else {
        EXPECT_EQ(dm.dmPublic.dmPaperSize, kPaperA5);
      }
    }
  });
}
