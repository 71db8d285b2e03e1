// The Layout page and its advanced image dialog driven as a user drives
// them in the document sheet: the refusals between pages per sheet, poster,
// two-sided printing, watermark, negative image and scale; order, border,
// orientation and scale; the preview; the painted closed fields of the
// owner-drawn lists; and the devmode the sheet returns.
#include <gtest/gtest.h>
#include <plat/gditest.h>
#include <plat/machine.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "basic_page.h"
#include "layout_page.h"
#include "paper_pages_fixture.h"
#include "ui_test_util.h"

namespace {

using namespace paperfix;
using plat::uitest::PumpUntilIdle;

// Positions of the pages in the sheet, counted from 0, as Run takes them.
constexpr int kPaperPage = 1;
constexpr int kLayoutPage = 2;

class LayoutPage : public PaperSheet {};

// Chooses pages per sheet `n` as a user does, answering the box that a
// refusal shows; the boxes shown.
std::vector<std::string> ChooseNup(HWND page, int n, const char16_t* expectBox = nullptr) {
  // Boxes are counted first so that the result holds just those this choice raised. A script still
  // pending afterwards means that the expected refusal did not come.
  size_t before = BoxCount();
  if (expectBox) plat::ScriptMessageBox(IDOK, expectBox);
  EXPECT_TRUE(ChooseData(Item(page, 1044), n));
  EXPECT_EQ(plat::PendingMessageBoxScript(), 0u);
  return BoxesSince(before);
}

// Reads what is on the screen at that moment, so callers have to invalidate and pump first or they
// get the previous picture.
COLORREF CentreColour(HWND control) {
  RECT r;
  GetClientRect(control, &r);
  HDC dc = GetDC(control);
  COLORREF c = GetPixel(dc, r.right / 2, r.bottom / 2);
  ReleaseDC(control, dc);
  return c;
}

// Painting the closed fields of the pages-per-sheet and order lists puts
// them back on the devmode's values, on screens of 150 dots per inch and
// more; below, the closed field is the system's and the selection stays.
TEST_F(LayoutPage, ClosedFieldsReselectTheCurrentLayoutOnFineScreens) {
  // The limit itself is among the cases: 150 reselects, 144 does not.
  const struct Case {
    const char* dpi;
    SHORT nup, order;
    bool reselects;
  } cases[] = {{"192", 4, 3, true}, {"150", 2, 1, true}, {"144", 4, 3, false}, {"96", 9, 5, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dpi);
    plat::SetMachineSetting("ScreenDpi", c.dpi);
    InitDefaultDevmode(input_.get(), uitestfix::kDriver);
    input_->dmPrivate.MultipleUp = c.nup;
    input_->dmPrivate.PageOrder = c.order;
    Run(kLayoutPage, [&](HWND, HWND page) {
      HWND nupList = Item(page, 1044), orderList = Item(page, 1046);
      const LRESULT nupAt = SendMessageW(nupList, CB_GETCURSEL, 0, 0);
      const LRESULT orderAt = SendMessageW(orderList, CB_GETCURSEL, 0, 0);
      // The test moves both lists to entry 0 below. If the devmode's own entry were 0 as well, a
      // reselection could not be told from a list left alone.
      ASSERT_GE(nupAt, 1);
      ASSERT_GE(orderAt, 1);
      // Selections the devmode does not hold, as a refused choice leaves them.
      SendMessageW(nupList, CB_SETCURSEL, 0, 0);
      SendMessageW(orderList, CB_SETCURSEL, 0, 0);
      for (HWND list : {nupList, orderList}) InvalidateRect(list, nullptr, TRUE);
      PumpUntilIdle();
      EXPECT_EQ(SendMessageW(nupList, CB_GETCURSEL, 0, 0), c.reselects ? nupAt : 0);
      EXPECT_EQ(SendMessageW(orderList, CB_GETCURSEL, 0, 0), c.reselects ? orderAt : 0);
      // CB_SETCURSEL notifies nobody, and the repaint must not write either, so the devmode keeps
      // its values whether or not the lists were put back.
      EXPECT_EQ(WorkPriv(page).MultipleUp, c.nup);
      EXPECT_EQ(WorkPriv(page).PageOrder, c.order);
    });
  }
}

// The box of the pixels of `ink` (or of every colour but `ink` when `other`)
// in the rows [top, bottom) of a painted window.
RECT InkBox(const plat::gdi::WindowPixels& p, COLORREF ink, bool other, int top, int bottom, int left, int right) {
  // Starts inside out, with the far edges as left and top, so the first hit sets all four sides.
  // Without a hit it stays that way: a search of rows 2 to 20 returns top 20 and bottom 2, which
  // callers can detect as top not below bottom.
  RECT box{right, bottom, left, top};
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) {
      // The pixels hold red in the high byte, while a COLORREF holds it in the low one, so the
      // channels are taken apart and put together again. For example 0xFF8000 becomes RGB(255,
      // 128, 0), which is 0x000080FF.
      const unsigned px = p.rgb[(size_t)y * p.width + x];
      const COLORREF c = RGB((px >> 16) & 0xFF, (px >> 8) & 0xFF, px & 0xFF);
      // With `other` false a pixel counts when it equals `ink`, with `other` true when it differs.
      if ((c == ink) != other) {
        box.left = std::min<LONG>(box.left, x);
        // Right and bottom are exclusive: a single pixel at x = 5 gives left 5 and right 6, a
        // width of 1.
        box.right = std::max<LONG>(box.right, x + 1);
        box.top = std::min<LONG>(box.top, y);
        box.bottom = std::max<LONG>(box.bottom, y + 1);
      }
    }
  return box;
}

// The box of the ink of `text` written in `font`, as a label would write it.
RECT TextInk(HFONT font, const WCHAR* text) {
  HDC dc = CreateCompatibleDC(nullptr);
  BITMAPINFO bi{};
  // The negative height puts the top row first in memory, as InkBox reads it, and 32 bits per
  // pixel leave no padding between rows, so the whole block can be copied as 200 * 40 values.
  bi.bmiHeader = {sizeof(BITMAPINFOHEADER), 200, -40, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP b = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ oldBitmap = SelectObject(dc, b);
  HGDIOBJ oldFont = SelectObject(dc, font);
  RECT all{0, 0, 200, 40};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  SetTextColor(dc, RGB(0, 0, 0));
  SetBkMode(dc, TRANSPARENT);
  // The place of the text does not matter, since callers compare the size of the box and not its
  // position. The offset leaves room for glyphs that reach a little left of or above their origin.
  TextOutW(dc, 4, 4, text, lstrlenW(text));
  plat::gdi::WindowPixels p;
  p.width = 200;
  p.height = 40;
  // Copied now because the memory behind `bits` belongs to the bitmap and goes with DeleteObject.
  p.rgb.assign(static_cast<const uint32_t*>(bits), static_cast<const uint32_t*>(bits) + 200 * 40);
  for (unsigned& px : p.rgb) px &= 0xFFFFFF;
  // The old objects go back first: a bitmap still selected into a device context cannot be
  // deleted, and `font` belongs to the caller.
  SelectObject(dc, oldFont);
  SelectObject(dc, oldBitmap);
  DeleteObject(b);
  DeleteDC(dc);
  // White is the background here, so whatever is not white counts as ink, the smoothed edges of
  // the glyphs included.
  return InkBox(p, RGB(255, 255, 255), true, 0, 40, 0, 200);
}

// The closed fields of the owner-drawn pages-per-sheet and order lists, as
// painted: the text in the page's font, and the highlight of a focused list
// across the whole field, a pixel inside the box's edge above and below.
TEST_F(LayoutPage, ClosedFieldsWriteInThePagesFontAndHighlightTheWholeField) {
  for (const char* dpi : {"96", "120"}) {
    SCOPED_TRACE(dpi);
    plat::SetMachineSetting("ScreenDpi", dpi);
    InitDefaultDevmode(input_.get(), uitestfix::kDriver);
    input_->dmPrivate.MultipleUp = 4;
    input_->dmPrivate.PageOrder = 2;
    Run(kLayoutPage, [&](HWND, HWND page) {
      // The font is asked of the page, not of the list, because the page's font is what the field
      // has to write in.
      HFONT font = reinterpret_cast<HFONT>(SendMessageW(page, WM_GETFONT, 0, 0));
      ASSERT_NE(font, nullptr);
      for (int id : {1044, 1046}) {
        SCOPED_TRACE(id);
        HWND list = Item(page, id);
        // The highlight is that of a focused list, so without the focus there would be no lit rows
        // to measure.
        SetFocus(list);
        InvalidateRect(list, nullptr, TRUE);
        PumpUntilIdle();
        plat::gdi::WindowPixels p;
        ASSERT_TRUE(plat::gdi::ReadWindowPixels(list, &p));
        EXPECT_TRUE(plat::gdi::SaveWindowPng(page, plat::MachineRoot() + "/layout_field_" + dpi + "_" + std::to_string(id) + ".png"));
        // Inside the sunken edge (2 pixels) and left of the drop-down button.
        const int left = 2, right = p.width - 2 - GetSystemMetrics(SM_CXVSCROLL), top = 2, bottom = p.height - 2;
        const RECT lit = InkBox(p, GetSysColor(COLOR_HIGHLIGHT), false, top, bottom, left, right);
        // Catches the inside-out box InkBox returns when no pixel has the highlight colour, before
        // its numbers are used below.
        ASSERT_LT(lit.top, lit.bottom);
        // Item -1 stands for the closed field, whose height may differ from that of the entries in
        // the list. The highlight must fill exactly that height.
        EXPECT_EQ(lit.bottom - lit.top, SendMessageW(list, CB_GETITEMHEIGHT, (WPARAM)-1, 0));
        // Equal gaps above and below mean that the highlight sits in the middle of the box.
        EXPECT_EQ(lit.top - top, bottom - lit.bottom) << "highlight rows " << lit.top << " to " << lit.bottom;
        WCHAR text[64] = {};
        SendMessageW(list, CB_GETLBTEXT, SendMessageW(list, CB_GETCURSEL, 0, 0), reinterpret_cast<LPARAM>(text));
        // An empty text would leave no ink, and the boxes compared below would have no meaning.
        ASSERT_NE(text[0], 0);
        // Within the highlight, the pixels of another colour are the text, so this box is that of
        // the painted words.
        const RECT ink = InkBox(p, GetSysColor(COLOR_HIGHLIGHT), true, lit.top, lit.bottom, lit.left, lit.right);
        const RECT want = TextInk(font, text);
        // Only the sizes are compared, as the field and TextInk write at different places. A wrong
        // font would show in width or height; one pixel of difference is allowed.
        EXPECT_NEAR(ink.right - ink.left, want.right - want.left, 1) << plat::Utf8(text);
        EXPECT_NEAR(ink.bottom - ink.top, want.bottom - want.top, 1) << plat::Utf8(text);
      }
    });
  }
}

// Help of the Paper/Quality and Layout pages: the page's context for the
// sheet's Help button, each listed control's context for WM_HELP, nothing
// for a control the table does not list.
TEST_F(LayoutPage, PageAndControlHelpOfThePaperAndLayoutPages) {
  // A pair in `controls` is a control's id and the help context expected for it. Several controls
  // may share a context, as the size and source lists of one group do.
  const struct Case {
    int page;
    DWORD pageContext;
    std::vector<std::pair<int, DWORD>> controls;
    int unlisted;
  } cases[] = {
      {kPaperPage, 512, {{1404, 1157}, {1009, 1157}, {1407, 1157}, {1393, 1158}, {1240, 1158}, {1125, 1158}, {1064, 2002}}, 1028},
      {kLayoutPage, 506, {{1044, 1172}, {1393, 1172}, {1046, 1172}, {1025, 1172}, {1240, 1165}, {1125, 1165},
                          {1413, 1125}, {1064, 2004}}, 1067},
  };
  // Only the file's presence and name matter here; its content is a placeholder, not real help.
  std::ofstream(plat::PrinterDriverVersionFolder() + "/ZX5531B7enus.chm") << "help";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    std::vector<std::string> expected;
    // The journal keeps growing over both cases, so the entries of this one are counted from here.
    size_t before = plat::JournalEntries("help").size();
    Run(c.page, [&](HWND, HWND page) {
      // The notice the sheet sends for its Help button, given to the page directly.
      NMHDR help{nullptr, 0, PSN_HELP};
      SendMessageW(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&help));
      expected.push_back("context " + std::to_string(c.pageContext) + "|");
      for (auto& [id, context] : c.controls) {
        AskControlHelp(page, id);
        expected.push_back("context " + std::to_string(context) + "|");
      }
      // Asked last and given no expected entry. The comparison of counts then fails if this
      // control opens help: the Paper/Quality page must add 1 + 7 = 8 entries, the Layout page 1 +
      // 8 = 9.
      AskControlHelp(page, c.unlisted);
    }, false);
    auto help = plat::JournalEntries("help");
    ASSERT_EQ(help.size() - before, expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
      const std::string& text = help[before + i].text;
      // rfind from position 0 tests for a prefix. The bar at the end of the expected text keeps a
      // context from matching a longer number that starts with the same digits.
      EXPECT_EQ(text.rfind(expected[i], 0), 0u) << text;
      EXPECT_NE(text.find("ZX5531B7enus.chm"), std::string::npos) << text;
    }
  }
}

// A caller without the right to change the settings: the Paper/Quality page
// disables its Defaults button, the Layout page its changing controls; the
// rest stays as it was.
TEST_F(LayoutPage, NoPermissionDisablesThePaperAndLayoutControls) {
  // Set once, before the sheets are opened, and in force for both pages.
  header_.fMode |= DM_NOPERMISSION;
  const struct Case {
    int page;
    std::vector<int> disabled, enabled;
  } cases[] = {
      {kPaperPage, {1064}, {1404, 1009}},
      {kLayoutPage, {1043, 1047, 1044, 1025, 1064}, {1125, 1240, 1413}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    Run(c.page, [&](HWND, HWND page) {
      for (int id : c.disabled) EXPECT_FALSE(IsWindowEnabled(Item(page, id))) << id;
      for (int id : c.enabled) EXPECT_TRUE(IsWindowEnabled(Item(page, id))) << id;
    }, false);
  }
}

// While an overlay or the watermark lock is on, every pages-per-sheet entry
// but 1-up and the current one carries the lock mark (bitmap 118 of the
// language DLL), drawn left of the text; without either no entry does.
TEST_F(LayoutPage, LockMarksOfThePagesPerSheetEntries) {
  // The mark reaches into the item only where items are more than 16 pixels high.
  plat::SetMachineSetting("ScreenDpi", "192");
  // A COLORREF has blue in the high byte, so this is red 0, green 128, blue 255.
  const COLORREF kMark = 0x00FF8000;
  const struct Case {
    // The entries are 1, 2, 4, 9 and 22. With 1-up current the other four are marked; with 4-up
    // current 1 and 4 are spared, which leaves 2, 9 and 22.
    SHORT overlay, lock, current;
    std::vector<int> marked;  // item data of the entries with the mark
  } cases[] = {{1, 0, 1, {2, 4, 9, 22}}, {0, 1, 4, {2, 9, 22}}, {0, 0, 2, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.overlay * 100 + c.lock * 10 + c.current);
    InitDefaultDevmode(input_.get(), uitestfix::kDriver);
    input_->dmPrivate.OverlayFlag = c.overlay;
    input_->dmPrivate.WatermarkLock = c.lock;
    input_->dmPrivate.MultipleUp = c.current;
    if (c.current == 4) input_->dmPrivate.PageOrder = 2;
    Run(kLayoutPage, [&](HWND, HWND page) {
      HWND list = Item(page, 1044);
      HDC screen = GetDC(nullptr);
      HDC dc = CreateCompatibleDC(screen);
      // Made for the screen's device context and not for `dc`: a new memory context holds a
      // monochrome bitmap, and one compatible with it could not show the mark's colour.
      HBITMAP target = CreateCompatibleBitmap(screen, 200, 40);
      HGDIOBJ old = SelectObject(dc, target);
      std::vector<int> marked;
      const int count = (int)SendMessageW(list, CB_GETCOUNT, 0, 0);
      ASSERT_EQ(count, 5);
      for (int i = 0; i < count; ++i) {
        // The page draws the entries of its list as the owner, so a hand-made WM_DRAWITEM shows
        // how an entry looks without dropping the list down.
        DRAWITEMSTRUCT item{};
        item.CtlType = ODT_COMBOBOX;
        item.CtlID = 1044;
        item.itemID = (UINT)i;
        item.itemAction = ODA_DRAWENTIRE;
        item.hwndItem = list;
        item.hDC = dc;
        item.rcItem = RECT{0, 0, 200, 32};
        item.itemData = (ULONG_PTR)SendMessageW(list, CB_GETITEMDATA, (WPARAM)i, 0);
        SendMessageW(page, WM_DRAWITEM, 1044, reinterpret_cast<LPARAM>(&item));
        // All entries are drawn into the same bitmap. One that did not paint over its background
        // would still show the mark of the entry before it and be counted wrongly.
        if (GetPixel(dc, 3, 10) == kMark) marked.push_back((int)item.itemData);
      }
      EXPECT_EQ(marked, c.marked);
      SelectObject(dc, old);
      DeleteObject(target);
      DeleteDC(dc);
      ReleaseDC(nullptr, screen);
    }, false);
  }
}

TEST_F(LayoutPage, PosterWithTwoSidedPrintingFallsBackToOneUp) {
  struct Case {
    // `standard` goes to the public dmDuplex and `mark` to the private Duplex. The case of 1 and 5
    // has DMDUP_SIMPLEX in the public field, so the private one alone is enough to refuse the
    // poster.
    SHORT standard, mark, startNup;
  } cases[] = {{2, 2, 4}, {3, 3, 1}, {1, 5, 4}, {5, 5, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.standard * 100 + c.mark * 10 + c.startNup);
    InitDefaultDevmode(input_.get(), uitestfix::kDriver);
    input_->dmPrivate.MultipleUp = c.startNup;
    // Starting from 4-up, order and border are set too, so that the fallback has something to
    // clear.
    input_->dmPrivate.PageOrder = c.startNup == 4 ? 3 : 0;
    input_->dmPrivate.PageBorder = c.startNup == 4 ? 1 : 0;
    Run(kLayoutPage, [&](HWND, HWND page) {
      // The sheet's own duplex choice reaches the layout through the devmode.
      WorkStd(page).dmDuplex = c.standard;
      WorkPriv(page).Duplex = c.mark;
      auto boxes = ChooseNup(page, 22, u"Poster warning");
      ASSERT_EQ(boxes.size(), 1u);
      // A box is recorded as its caption, a bar and its text; "Notice|Poster warning" is 21
      // characters long, and what follows is not compared.
      EXPECT_EQ(boxes[0].substr(0, 21), "Notice|Poster warning");
      EXPECT_EQ(WorkPriv(page).MultipleUp, 1);
      EXPECT_EQ(WorkPriv(page).PageOrder, 0);
      EXPECT_EQ(WorkPriv(page).PageBorder, 0);
      // The list must show 1-up as well, although the user picked 22 in it. Unlike the refusals
      // that keep the former layout, this one changes it, even from 4-up or 2-up.
      EXPECT_EQ(SelectedData(Item(page, 1044)), 1);
      EXPECT_FALSE(Enabled(page, 1046));
      EXPECT_FALSE(Enabled(page, 1393));
      EXPECT_TRUE(Enabled(page, 1025));
    });
    EXPECT_EQ(Out().dmPrivate.MultipleUp, 1);
    EXPECT_EQ(Out().dmPrivate.PageOrder, 0);
    EXPECT_EQ(Out().dmPrivate.PageBorder, 0);
  }
}

TEST_F(LayoutPage, SeveralPagesOpenTheOrderAndBorderLists) {
  Run(kLayoutPage, [&](HWND sheet, HWND page) {
    EXPECT_FALSE(Enabled(page, 1046));
    EXPECT_FALSE(Enabled(page, 1393));
    EXPECT_TRUE(ChooseNup(page, 4).empty());
    EXPECT_EQ(WorkPriv(page).MultipleUp, 4);
    // Four pages have no order 0, so the choice moves the order to 2, the value the list then
    // shows.
    EXPECT_EQ(WorkPriv(page).PageOrder, 2);
    EXPECT_EQ(SelectedData(Item(page, 1046)), 2);
    EXPECT_TRUE(Enabled(page, 1046));
    EXPECT_TRUE(Enabled(page, 1393));
    // The scale is closed while several pages share a sheet, and the mark 1452 beside it gives the
    // reason in its tip.
    EXPECT_FALSE(Enabled(page, 1025));
    EXPECT_TRUE(Shown(page, 1452));
    EXPECT_EQ(TipText(page, 1452), u"Pages scale");
    EXPECT_TRUE(ApplyEnabled(sheet));
    ASSERT_TRUE(ChooseData(Item(page, 1393), 1));
    EXPECT_EQ(WorkPriv(page).PageBorder, 1);
    ASSERT_TRUE(ChooseData(Item(page, 1046), 4));
    EXPECT_EQ(WorkPriv(page).PageOrder, 4);
    // A change of the layout by the user drops the name of the chosen favourite.
    EXPECT_EQ(std::u16string(WorkPriv(page).FavoriteName), u"Untitled");
    // Going back to 1-up clears order and border and turns the three controls round again.
    EXPECT_TRUE(ChooseNup(page, 1).empty());
    EXPECT_EQ(WorkPriv(page).PageBorder, 0);
    EXPECT_EQ(WorkPriv(page).PageOrder, 0);
    EXPECT_FALSE(Enabled(page, 1046));
    EXPECT_FALSE(Enabled(page, 1393));
    EXPECT_TRUE(Enabled(page, 1025));
    EXPECT_FALSE(Shown(page, 1452));
    // Chosen a second time to show that nothing is remembered: the order comes out as 2 below, not
    // as the 4 picked earlier, and the border has to be chosen anew.
    EXPECT_TRUE(ChooseNup(page, 4).empty());
    ASSERT_TRUE(ChooseData(Item(page, 1393), 1));
  });
  EXPECT_EQ(Out().dmPrivate.MultipleUp, 4);
  EXPECT_EQ(Out().dmPrivate.PageOrder, 2);
  EXPECT_EQ(Out().dmPrivate.PageBorder, 1);
}

TEST_F(LayoutPage, RefusedLayoutsLeaveTheFieldsAsTheyWere) {
  // `set` prepares the devmode before the sheet opens. A scale of 80 % bars 2-up and the poster
  // but not 1-up, and a negative image bars 9-up but not the poster.
  struct Case {
    const char* name;
    std::function<void(DriverDevmode&)> set;
    int nup;
    const char16_t* box;  // null: taken
  } cases[] = {
      {"2-up at 80 %", [](DriverDevmode& d) { d.dmPrivate.ScalePercent = 80; }, 2, u"Scaled pages"},
      {"poster at 80 %", [](DriverDevmode& d) { d.dmPrivate.ScalePercent = 80; }, 22, u"Scaled poster"},
      {"1-up at 80 %", [](DriverDevmode& d) { d.dmPrivate.ScalePercent = 80, d.dmPrivate.MultipleUp = 22; }, 1,
       nullptr},
      {"9-up negative", [](DriverDevmode& d) { d.dmPrivate.Negative = 1; }, 9, u"Negative pages"},
      {"poster negative", [](DriverDevmode& d) { d.dmPrivate.Negative = 1; }, 22, nullptr},
      {"poster with a watermark", [](DriverDevmode& d) { d.dmPrivate.WatermarkData.Index = 2; }, 22,
       u"Poster watermark"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InitDefaultDevmode(input_.get(), uitestfix::kDriver);
    c.set(*input_);
    const SHORT startNup = input_->dmPrivate.MultipleUp;
    Run(kLayoutPage, [&](HWND, HWND page) {
      // A name of its own makes the outcome visible: a refused choice must leave "Mine", a taken
      // one must turn it into "Untitled".
      lstrcpyW(WorkPriv(page).FavoriteName, u"Mine");
      auto boxes = ChooseNup(page, c.nup, c.box);
      if (c.box) {
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(WorkPriv(page).MultipleUp, startNup);
        // The list has already moved to the refused entry when the box appears, so the page has to
        // put it back.
        EXPECT_EQ(SelectedData(Item(page, 1044)), startNup);
        EXPECT_EQ(std::u16string(WorkPriv(page).FavoriteName), u"Mine");
      } else {
        EXPECT_TRUE(boxes.empty());
        EXPECT_EQ(WorkPriv(page).MultipleUp, c.nup);
        EXPECT_EQ(std::u16string(WorkPriv(page).FavoriteName), u"Untitled");
      }
      // True for the negative poster alone. Its scale is fixed at 100, and the tip joins two
      // reasons with a slash.
      if (c.nup == 22 && !c.box) {
        EXPECT_FALSE(Enabled(page, 1025));
        EXPECT_EQ(ItemText(page, 1025), u"100");
        EXPECT_EQ(TipText(page, 1452), u"Negative scale / Pages scale");
      }
    });
    EXPECT_EQ(Out().dmPrivate.MultipleUp, c.box ? startNup : c.nup);
  }
}

TEST_F(LayoutPage, OrientationAtTwoUpRestartsTheOrder) {
  input_->dmPrivate.MultipleUp = 2;
  input_->dmPrivate.PageOrder = 1;
  Run(kLayoutPage, [&](HWND, HWND page) {
    HWND order = Item(page, 1046);
    // The same two orders are worded by orientation: left to right in portrait becomes top to
    // bottom in landscape.
    EXPECT_EQ(ListText(order, 0), u"Left to right");
    EXPECT_EQ(ListText(order, 1), u"Right to left");
    EXPECT_EQ(SendMessageW(order, CB_GETCURSEL, 0, 0), 1);
    ClickNow(Item(page, 1240));
    EXPECT_EQ(WorkStd(page).dmOrientation, DMORIENT_LANDSCAPE);
    // The list is filled anew for the new orientation, and order 1 does not carry over.
    EXPECT_EQ(WorkPriv(page).PageOrder, 0);
    EXPECT_EQ(ListText(order, 0), u"Top to bottom");
    EXPECT_EQ(ListText(order, 1), u"Bottom to top");
    EXPECT_EQ(SendMessageW(order, CB_GETCURSEL, 0, 0), 0);
    // Picks the second entry again to show that the refilled list still writes its order to the
    // devmode.
    ASSERT_TRUE(plat::uitest::ChooseComboItem(order, 1));
    PumpUntilIdle();
    EXPECT_EQ(WorkPriv(page).PageOrder, 1);
  });
  EXPECT_EQ(Out().dmPublic.dmOrientation, DMORIENT_LANDSCAPE);
  EXPECT_EQ(Out().dmPrivate.PageOrder, 1);
}

// Leaving the field brings the number into the range of 25 to 400: 500 becomes 400 and 10 becomes
// 25, while 80 stays. Text that is no number gives 100.
TEST_F(LayoutPage, ScaleTypedAndLeft) {
  struct Case {
    const char16_t* typed;
    SHORT scale;
    const char16_t* shown;
  } cases[] = {{u"500", 400, u"400"}, {u"80", 80, u"80"}, {u"10", 25, u"25"}, {u"x", 100, u"100"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale);
    Run(kLayoutPage, [&](HWND, HWND page) {
      TypeAndLeave(Item(page, 1025), c.typed);
      EXPECT_EQ(WorkPriv(page).ScalePercent, c.scale);
      EXPECT_EQ(ItemText(page, 1025), c.shown);
    });
    EXPECT_EQ(Out().dmPrivate.ScalePercent, c.scale);
    // The accepted scale is returned in the public part of the devmode too, so both fields have to
    // agree.
    EXPECT_EQ(Out().dmPublic.dmScale, c.scale);
  }
}

// With ScaleFlag 2 the field feeds ScaleRadio, and a bad number is not corrected as in
// ScaleTypedAndLeft. The page refuses to be left: 10 keeps it in front, 150 lets the sheet move to
// page 0.
TEST_F(LayoutPage, AnUnsoundScaleOfTheScaleOptionKeepsThePage) {
  input_->dmPrivate.ScaleFlag = 2;
  Run(kLayoutPage, [&](HWND sheet, HWND page) {
    // Sets the text without moving the focus, so the number is judged when the page is about to be
    // left.
    SetWindowTextW(Item(page, 1025), u"10");
    EXPECT_FALSE(PropSheet_SetCurSel(sheet, nullptr, 0));
    EXPECT_EQ(PropSheet_GetCurrentPageHwnd(sheet), page);
    SetWindowTextW(Item(page, 1025), u"150");
    EXPECT_TRUE(PropSheet_SetCurSel(sheet, nullptr, 0));
    EXPECT_EQ(Ctx(page)->workingDevmode.dmPrivate.ScaleRadio, 150);
  });
  EXPECT_EQ(Out().dmPrivate.ScaleRadio, 150);
}

TEST_F(LayoutPage, DefaultsResetTheLayout) {
  input_->dmPrivate.MultipleUp = 4;
  input_->dmPrivate.PageOrder = 5;
  input_->dmPrivate.PageBorder = 1;
  input_->dmPublic.dmOrientation = DMORIENT_LANDSCAPE;
  // With this set the page opens with the pages-per-sheet list disabled. The reset clears it, and
  // the list is enabled again.
  input_->dmPrivate.DuplexPrompt = 1;
  Run(kLayoutPage, [&](HWND sheet, HWND page) {
    EXPECT_FALSE(Enabled(page, 1044));
    lstrcpyW(WorkPriv(page).FavoriteName, u"Mine");
    ClickNow(Item(page, 1064));
    EXPECT_TRUE(Enabled(page, 1044));
    EXPECT_TRUE(Checked(page, 1125));
    EXPECT_EQ(ItemText(page, 1025), u"100");
    // The Defaults button leaves the favourite's name alone, unlike a choice in one of the lists.
    EXPECT_EQ(std::u16string(WorkPriv(page).FavoriteName), u"Mine");
    EXPECT_TRUE(ApplyEnabled(sheet));
  });
  EXPECT_EQ(Out().dmPrivate.MultipleUp, 1);
  EXPECT_EQ(Out().dmPrivate.PageOrder, 0);
  EXPECT_EQ(Out().dmPrivate.PageBorder, 0);
  EXPECT_EQ(Out().dmPublic.dmOrientation, DMORIENT_PORTRAIT);
  EXPECT_EQ(Out().dmPrivate.ScalePercent, 100);
  EXPECT_EQ(Out().dmPrivate.DuplexPrompt, 0);
}

TEST_F(LayoutPage, PreviewFollowsTheLayout) {
  Run(kLayoutPage, [&](HWND, HWND page) {
    HWND preview = Item(page, 1067);
    // CentreColour and GetPixel read the screen, so the page has to be painted again after a
    // change and before it is looked at.
    auto paint = [&] {
      InvalidateRect(page, nullptr, TRUE);
      PumpUntilIdle();
    };
    paint();
    EXPECT_EQ(CentreColour(preview), paperfix::PictureColours().at(7000));
    EXPECT_EQ(CentreColour(Item(page, 1387)), paperfix::PictureColours().at(4026));
    EXPECT_EQ(CentreColour(Item(page, 1388)), paperfix::PictureColours().at(901));
    ChooseNup(page, 4);
    ASSERT_TRUE(ChooseData(Item(page, 1393), 1));
    paint();
    // Four pages in order 2 with a border. Without the border the picture is 7220, as the next
    // test shows.
    EXPECT_EQ(CentreColour(preview), paperfix::PictureColours().at(7221));
    EXPECT_TRUE(plat::gdi::SaveWindowPng(page, plat::MachineRoot() + "/layout_4up.png"));
    // Back to 1-up first, because the scale field is closed while several pages share a sheet.
    ChooseNup(page, 1);
    ClickNow(Item(page, 1240));
    TypeAndLeave(Item(page, 1025), u"50");
    paint();
    // At 50 % the picture fills the top-left quarter inside a black frame.
    RECT r;
    GetClientRect(preview, &r);
    HDC dc = GetDC(preview);
    // At 50 % the picture covers the first half of the width and height, so a quarter of the way
    // in is its middle. Three quarters lies outside it on white paper, and x = 0 is on the frame.
    EXPECT_EQ(GetPixel(dc, r.right / 4, r.bottom / 4), paperfix::PictureColours().at(7500));
    EXPECT_EQ(GetPixel(dc, r.right * 3 / 4, r.bottom * 3 / 4), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(dc, 0, r.bottom / 2), RGB(0, 0, 0));
    ReleaseDC(preview, dc);
    EXPECT_TRUE(plat::gdi::SaveWindowPng(page, plat::MachineRoot() + "/layout_scaled.png"));
  });
}

// A devmode's page order that the order list does not offer for its pages
// per sheet shows the picture of the order the list shows (each picture is
// stored once): two pages in order 3 as order 0, four pages in order 0 as
// order 2.
TEST_F(LayoutPage, AnOrderTheListLacksShowsThePictureOfTheListsOrder) {
  // Orders that the list does offer are mixed in: two pages in order 1 keep their own picture,
  // 7110. Four pages in order 1 are not offered and show 7220 like order 0.
  const struct {
    short nup, order;
    int picture;
  } cases[] = {{2, 3, 7100}, {2, 1, 7110}, {4, 0, 7220}, {4, 1, 7220}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.nup) + " up, order " + std::to_string(c.order));
    input_->dmPrivate.MultipleUp = c.nup;
    input_->dmPrivate.PageOrder = c.order;
    input_->dmPrivate.PageBorder = 0;
    Run(kLayoutPage, [&](HWND, HWND page) {
      InvalidateRect(page, nullptr, TRUE);
      PumpUntilIdle();
      EXPECT_EQ(CentreColour(Item(page, 1067)), paperfix::PictureColours().at(c.picture));
    });
  }
}

// None of these values has a place in the controls: 3 pages, order 9, a scale of 0 and a thickness
// above the slider's end. The page and its dialog must still open, paint and apply.
TEST_F(LayoutPage, UnsoundLayoutValuesOpenAndApply) {
  input_->dmPrivate.MultipleUp = 3;
  input_->dmPrivate.PageOrder = 9;
  input_->dmPrivate.ScalePercent = 0;
  input_->dmPrivate.Thickness = 7;
  Run(kLayoutPage, [&](HWND, HWND page) {
    InvalidateRect(page, nullptr, TRUE);
    PumpUntilIdle();
    // Whether the choice is taken or refused with a box is left open.
    EXPECT_TRUE(ChooseNup(page, 2).size() <= 1u);
    // The dialog is opened and closed without touching it, which is enough to bring the thickness
    // into 0 to 2 for the checks below.
    RunDialog(page, 1413, [](HWND) {});
  });
  EXPECT_GE(Out().dmPrivate.Thickness, 0);
  EXPECT_LE(Out().dmPrivate.Thickness, 2);
}

// ---- The advanced image dialog ---------------------------------------------------------

class AdvancedImage : public PaperSheet {
 protected:
  // Opens the Layout page and from it the advanced dialog. `closeId` closes the dialog alone; the
  // sheet around it is closed by Run as in the other tests, so Out() shows what the dialog handed
  // back to the page.
  void RunAdvanced(std::function<void(HWND dialog, HWND page)> action, int closeId = IDOK) {
    Run(kLayoutPage, [&](HWND, HWND page) {
      RunDialog(page, 1413, [&](HWND dialog) { action(dialog, page); }, closeId);
    });
  }
};

int SliderPos(HWND dialog) { return (int)SendMessageW(Item(dialog, 1438), TBM_GETPOS, 0, 0); }

TEST_F(AdvancedImage, TonerSavingExcludesNegativeAndThickness) {
  input_->dmPrivate.Thickness = 2;
  RunAdvanced([&](HWND dialog, HWND) {
    EXPECT_EQ(Text(dialog), u"Advanced");
    EXPECT_EQ(SliderPos(dialog), 2);
    // 1394 is negative and 1414 toner saving. Ticking one disables the other and shows a mark with
    // the reason, so negative has to be unticked before toner saving can be chosen.
    ClickNow(Item(dialog, 1394));
    EXPECT_TRUE(Checked(dialog, 1394));
    EXPECT_FALSE(Enabled(dialog, 1414));
    EXPECT_TRUE(Shown(dialog, 1449));
    EXPECT_EQ(TipText(dialog, 1449), u"Negative toner");
    ClickNow(Item(dialog, 1394));
    EXPECT_TRUE(Enabled(dialog, 1414));
    ClickNow(Item(dialog, 1414));
    EXPECT_FALSE(Checked(dialog, 1394));
    EXPECT_FALSE(Enabled(dialog, 1394));
    EXPECT_TRUE(Shown(dialog, 1448));
    EXPECT_EQ(TipText(dialog, 1448), u"Toner saving");
    // Toner saving also takes the thickness: the slider falls from 2 to 0 and is locked there, and
    // 0 is what the devmode returns.
    EXPECT_EQ(SliderPos(dialog), 0);
    EXPECT_FALSE(Enabled(dialog, 1438));
  });
  EXPECT_EQ(Out().dmPrivate.TonerSavingMode, 1);
  EXPECT_EQ(Out().dmPrivate.Negative, 0);
  EXPECT_EQ(Out().dmPrivate.Thickness, 0);
}

TEST_F(AdvancedImage, SeveralPagesPerSheetWriteNegativeBackOff) {
  input_->dmPrivate.MultipleUp = 4;
  input_->dmPrivate.Negative = 1;
  RunAdvanced([&](HWND dialog, HWND) {
    // Negative is set in the devmode but not allowed at 4-up, so the dialog opens with the box
    // cleared. Closing with OK then writes 0, though the user touched nothing.
    EXPECT_FALSE(Checked(dialog, 1394));
    EXPECT_FALSE(Enabled(dialog, 1394));
    EXPECT_TRUE(Shown(dialog, 1448));
    EXPECT_EQ(TipText(dialog, 1448), u"Pages negative");
  });
  EXPECT_EQ(Out().dmPrivate.Negative, 0);
}

TEST_F(AdvancedImage, DefaultsEnableNegativeOnlyForOnePageAtFullSize) {
  // The second and third case each break one condition: two pages at full size, one page at 80 %.
  struct Case {
    SHORT nup, scale;
    bool enabled;
  } cases[] = {{1, 100, true}, {2, 100, false}, {1, 80, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nup * 1000 + c.scale);
    input_->dmPrivate.MultipleUp = c.nup;
    input_->dmPrivate.ScalePercent = c.scale;
    // Mirror and toner saving start switched on so that the reset has something to clear.
    input_->dmPrivate.Mirror = 1;
    input_->dmPrivate.TonerSavingMode = 1;
    RunAdvanced([&](HWND dialog, HWND) {
      ClickNow(Item(dialog, 1064));
      EXPECT_EQ(Enabled(dialog, 1394), c.enabled);
      EXPECT_EQ(Shown(dialog, 1448), !c.enabled);
      EXPECT_TRUE(Enabled(dialog, 1414));
      // The middle of the slider's range from 0 to 2 is the default thickness.
      EXPECT_EQ(SliderPos(dialog), 1);
      EXPECT_FALSE(Checked(dialog, 1416));
    });
    EXPECT_EQ(Out().dmPrivate.Mirror, 0);
    EXPECT_EQ(Out().dmPrivate.TonerSavingMode, 0);
    EXPECT_EQ(Out().dmPrivate.Thickness, 1);
  }
}

TEST_F(AdvancedImage, CancelKeepsTheFiveFields) {
  // Two fields start away from their defaults. A cancel that reset the fields would then be
  // noticed as well as one that kept the user's changes.
  input_->dmPrivate.Rotate180 = 1;
  input_->dmPrivate.Thickness = 2;
  RunAdvanced([&](HWND dialog, HWND) {
    ClickNow(Item(dialog, 1415));
    ClickNow(Item(dialog, 1416));
    ClickNow(Item(dialog, 1394));
    // By now rotate, mirror and negative have been clicked, and the slider goes to 0, so the
    // dialog holds values that must not reach the page.
    ASSERT_TRUE(plat::uitest::DragTrackbar(Item(dialog, 1438), 0));
    PumpUntilIdle();
  }, IDCANCEL);
  EXPECT_EQ(Out().dmPrivate.Rotate180, 1);
  EXPECT_EQ(Out().dmPrivate.Mirror, 0);
  EXPECT_EQ(Out().dmPrivate.Negative, 0);
  EXPECT_EQ(Out().dmPrivate.TonerSavingMode, 0);
  EXPECT_EQ(Out().dmPrivate.Thickness, 2);
}

// The picture follows negative, rotate and mirror, shaded by the thickness.
TEST_F(AdvancedImage, PictureFollowsTheChoices) {
  // `clicks` are the boxes ticked in turn: 1394 negative, 1415 rotate, 1416 mirror. Their eight
  // combinations have a bitmap each. The last two cases repeat rotate at the other thicknesses,
  // where the bitmap stays 5010 and just its shade changes.
  struct Case {
    std::vector<int> clicks;
    int thickness;
    int bitmap;
  } cases[] = {
      {{}, 1, 888},          {{1416}, 1, 5012},       {{1415}, 1, 5010},       {{1415, 1416}, 1, 5016},
      {{1394}, 1, 5009},     {{1394, 1416}, 1, 5014}, {{1394, 1415}, 1, 5013}, {{1394, 1415, 1416}, 1, 5018},
      {{1415}, 2, 5010},     {{1415}, 0, 5010},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bitmap * 10 + c.thickness);
    RunAdvanced([&](HWND dialog, HWND) {
      for (int id : c.clicks) ClickNow(Item(dialog, id));
      ASSERT_TRUE(plat::uitest::DragTrackbar(Item(dialog, 1438), c.thickness));
      PumpUntilIdle();
      InvalidateRect(dialog, nullptr, TRUE);
      PumpUntilIdle();
      HWND picture = Item(dialog, 1387);
      HDC dc = GetDC(picture);
      // Two samples are needed because the shading leaves the edge alone: the corner shows the
      // bitmap's own colour, the inner pixel the shaded one.
      COLORREF inner = GetPixel(dc, 12, 12), edge = GetPixel(dc, 0, 0);
      ReleaseDC(picture, dc);
      COLORREF plain = paperfix::PictureColours().at(c.bitmap);
      EXPECT_EQ(edge, plain);
      // Adds `delta` to the three channels and keeps them within 0 to 255. Thickness 0 lightens by
      // 120 and thickness 2 darkens by 40: a channel of 200 becomes 255 or 160, one of 30 becomes
      // 150 or 0.
      auto shade = [&](int delta) {
        auto ch = [&](int shift) { return std::clamp((int)((plain >> shift) & 0xFF) + delta, 0, 255); };
        return RGB(ch(0), ch(8), ch(16));
      };
      EXPECT_EQ(inner, c.thickness == 1 ? plain : shade(c.thickness == 0 ? 120 : -40));
      if (c.bitmap == 5018) {
        EXPECT_TRUE(plat::gdi::SaveWindowPng(dialog, plat::MachineRoot() + "/advanced.png"));
      }
    });
    EXPECT_EQ(Out().dmPrivate.Thickness, c.thickness);
  }
}

}  // namespace
