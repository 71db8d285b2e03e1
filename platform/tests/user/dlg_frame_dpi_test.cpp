// The window frame at the screen's resolution: the system metrics of the
// caption, scroll bars, check marks and sizing frames grow with the dots per
// inch (96 keeps the classic sizes), and a dialog with a caption, a scrolled
// list, a scrolled text field, check boxes and radio buttons paints them at
// those sizes without one part running into another. Each dialog is written
// as a PNG under the build tree.
#include <gtest/gtest.h>
#include <plat/gditest.h>
#include <plat/machine.h>
#include <plat/uitest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dlg_test_template.h"
#include "run_output.h"

namespace {

INT_PTR CALLBACK PlainProc(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG ? TRUE : FALSE; }

unsigned Rgb(int sysColor) {
  COLORREF c = GetSysColor(sysColor);
  return (static_cast<unsigned>(GetRValue(c)) << 16) | (static_cast<unsigned>(GetGValue(c)) << 8) | GetBValue(c);
}

struct ScreenDpi {
  explicit ScreenDpi(int dpi) { plat::SetMachineSetting("ScreenDpi", std::to_string(dpi).c_str()); }
  ~ScreenDpi() { plat::SetMachineSetting("ScreenDpi", "96"); }
};

TEST(FrameDpi, SystemMetricsGrowWithTheScreenResolution) {
  const struct {
    int dpi;
    int scroll, caption, check, button, frame, menu, minWidth;
  } cases[] = {
      {96, 17, 23, 13, 36, 4, 20, 136},
      {120, 21, 29, 16, 45, 5, 25, 170},
      {144, 26, 35, 20, 54, 6, 30, 204},
  };
  for (const auto& k : cases) {
    ScreenDpi dpi(k.dpi);
    for (int m : {SM_CXVSCROLL, SM_CYVSCROLL, SM_CYHSCROLL, SM_CXHSCROLL, SM_CYVTHUMB, SM_CXHTHUMB})
      EXPECT_EQ(GetSystemMetrics(m), k.scroll) << k.dpi << " metric " << m;
    EXPECT_EQ(GetSystemMetrics(SM_CYCAPTION), k.caption) << k.dpi;
    EXPECT_EQ(GetSystemMetrics(SM_CYSMCAPTION), k.caption) << k.dpi;
    EXPECT_EQ(GetSystemMetrics(SM_CXMENUCHECK), k.check) << k.dpi;
    EXPECT_EQ(GetSystemMetrics(SM_CYMENUCHECK), k.check) << k.dpi;
    EXPECT_EQ(GetSystemMetrics(SM_CXSIZE), k.button) << k.dpi;
    EXPECT_EQ(GetSystemMetrics(SM_CYSIZE), k.button) << k.dpi;
    EXPECT_EQ(GetSystemMetrics(SM_CXFRAME), k.frame) << k.dpi;
    EXPECT_EQ(GetSystemMetrics(SM_CXPADDEDBORDER), k.frame) << k.dpi;
    EXPECT_EQ(GetSystemMetrics(SM_CYMENU), k.menu) << k.dpi;
    EXPECT_EQ(GetSystemMetrics(SM_CXMIN), k.minWidth) << k.dpi;
    EXPECT_EQ(GetSystemMetrics(SM_CXMAXIMIZED), 1920 + 4 * k.frame) << k.dpi;
    // The thin lines stay thin, and the screen keeps its pixels.
    EXPECT_EQ(GetSystemMetrics(SM_CXBORDER), 1) << k.dpi;
    EXPECT_EQ(GetSystemMetrics(SM_CXEDGE), 2) << k.dpi;
    EXPECT_EQ(GetSystemMetrics(SM_CXDLGFRAME), 3) << k.dpi;
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1920) << k.dpi;
    // A captioned dialog's frame is made of those metrics.
    RECT r{0, 0, 100, 100};
    ASSERT_TRUE(AdjustWindowRectEx(&r, WS_POPUP | WS_CAPTION | WS_SYSMENU, FALSE, WS_EX_DLGMODALFRAME));
    EXPECT_EQ(r.top, -(3 + k.caption)) << k.dpi;
    EXPECT_EQ(r.left, -3) << k.dpi;
    r = RECT{0, 0, 100, 100};
    ASSERT_TRUE(AdjustWindowRectEx(&r, WS_OVERLAPPEDWINDOW, FALSE, 0));
    EXPECT_EQ(r.left, -2 * k.frame) << k.dpi;
  }
}

// What one dialog's pieces measured at one resolution.
struct Measured {
  int captionInk = 0;  // rows of title text
  int arrowInk = 0;    // pixels of the list's up arrow
  int tickInk = 0;     // pixels of the checked box's tick
};

// Rows [from, to) of column x, as runs of one colour.
std::vector<std::pair<unsigned, int>> Runs(const plat::gdi::WindowPixels& px, int x, int from, int to) {
  std::vector<std::pair<unsigned, int>> runs;
  for (int y = from; y < to; ++y) {
    if (runs.empty() || runs.back().first != px.At(x, y)) runs.emplace_back(px.At(x, y), y);
  }
  return runs;
}

// The rectangle of a child in the dialog's window pixels.
RECT InDialog(HWND dlg, HWND child) {
  RECT d, c;
  GetWindowRect(dlg, &d);
  GetWindowRect(child, &c);
  OffsetRect(&c, -d.left, -d.top);
  return c;
}

constexpr unsigned kInk = 0xFF000000;  // any dark pixel: text, ticks, arrows

// Pixels of a colour (or kInk: any with every channel below 128) in r, and
// their bounds (inclusive).
int CountColour(const plat::gdi::WindowPixels& px, RECT r, unsigned rgb, RECT* bounds = nullptr) {
  int n = 0;
  RECT b{r.right, r.bottom, r.left - 1, r.top - 1};
  auto matches = [rgb](unsigned p) {
    if (rgb != kInk) return p == rgb;
    return ((p >> 16) & 0xFF) < 128 && ((p >> 8) & 0xFF) < 128 && (p & 0xFF) < 128;
  };
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x)
      if (matches(px.At(x, y))) {
        ++n;
        b = RECT{std::min<LONG>(b.left, x), std::min<LONG>(b.top, y), std::max<LONG>(b.right, x), std::max<LONG>(b.bottom, y)};
      }
  if (bounds) *bounds = b;
  return n;
}

// The caption, the list's scroll bar and the check and radio glyphs grow
// with the screen's resolution, and at each one the title stays clear of
// the close button, the list's items stay out of its scroll bar, and the
// labels start after their glyphs. Clicking the bar's arrows and its track
// scrolls the list.
TEST(FrameDpi, CaptionScrollBarsAndCheckGlyphsGrowAndStayApart) {
  const struct {
    int dpi;
    int scroll, caption, check, radio, gap;
  } cases[] = {
      {96, 17, 23, 13, 12, 4},
      {120, 21, 29, 16, 15, 5},
      {144, 26, 35, 20, 18, 6},
  };
  std::vector<Measured> measured;
  for (const auto& k : cases) {
    ScreenDpi dpi(k.dpi);
    DialogTemplateBuilder b(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 170, 100, u"Paper trays");
    b.Item(u"ListBox", 101, WS_BORDER | WS_VSCROLL | LBS_NOINTEGRALHEIGHT, 7, 7, 75, 44)
        .Item(u"Edit", 102, WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_READONLY, 88, 7, 75, 44)
        .Item(u"Button", 103, BS_AUTOCHECKBOX | WS_TABSTOP, 7, 56, 75, 10, u"Collate")
        .Item(u"Button", 104, BS_AUTOCHECKBOX | WS_TABSTOP, 7, 68, 75, 10, u"Staple")
        .Item(u"Button", 105, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 88, 56, 75, 10, u"Portrait")
        .Item(u"Button", 106, BS_AUTORADIOBUTTON, 88, 68, 75, 10, u"Landscape")
        .Item(u"Button", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, 113, 82, 50, 14, u"OK");
    HWND dlg = CreateDialogIndirectParamW(nullptr, b.Get(), nullptr, PlainProc, 0);
    ASSERT_NE(dlg, nullptr) << k.dpi;
    HWND list = GetDlgItem(dlg, 101), edit = GetDlgItem(dlg, 102);
    for (int i = 1; i <= 12; ++i) {
      std::u16string item = u"Tray " + std::u16string(1, static_cast<char16_t>(u'0' + i % 10));
      SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
    }
    SendMessageW(list, LB_SETTOPINDEX, 4, 0);
    std::u16string text;
    for (int i = 0; i < 12; ++i) text += u"The printer feeds paper from the tray chosen here. ";
    SetWindowTextW(edit, reinterpret_cast<LPCWSTR>(text.c_str()));
    CheckDlgButton(dlg, 103, BST_CHECKED);
    CheckRadioButton(dlg, 105, 106, 105);
    ShowWindow(dlg, SW_SHOW);
    plat::uitest::PumpUntilIdle();
    ASSERT_TRUE(plat::gdi::SaveWindowPng(
        dlg, plat::test::RunOutputFolder("window_pictures") + "/dlg_frame_" + std::to_string(k.dpi) + ".png"));
    plat::gdi::WindowPixels px;
    ASSERT_TRUE(plat::gdi::ReadWindowPixels(dlg, &px));
    Measured m;

    // The caption: SM_CYCAPTION rows of caption colour below the dialog frame,
    // the title's ink inside them and left of the close button.
    RECT wr, cr;
    GetWindowRect(dlg, &wr);
    GetClientRect(dlg, &cr);
    MapWindowPoints(dlg, nullptr, reinterpret_cast<POINT*>(&cr), 2);
    EXPECT_EQ(cr.top - wr.top, 3 + k.caption) << k.dpi;
    auto bar = Runs(px, 3, 3, 3 + k.caption + 1);
    ASSERT_EQ(bar.size(), 2u) << k.dpi;
    EXPECT_EQ(bar[0].first, Rgb(COLOR_ACTIVECAPTION)) << k.dpi;
    EXPECT_EQ(bar[1].second, 3 + k.caption) << k.dpi;
    const int inset = MulDiv(2, k.dpi, 96);
    const int closeLeft = px.width - 3 - k.caption + inset;
    EXPECT_EQ(px.At(closeLeft + 3, 3 + inset + 3), Rgb(COLOR_BTNFACE)) << k.dpi << ": the close button";
    RECT titleInk;
    ASSERT_GT(CountColour(px, RECT{3, 3, closeLeft, 3 + k.caption}, kInk, &titleInk), 0) << k.dpi;
    m.captionInk = titleInk.bottom - titleInk.top + 1;
    EXPECT_GT(titleInk.top, 3) << k.dpi;
    EXPECT_LT(titleInk.bottom, 3 + k.caption - 1) << k.dpi;
    EXPECT_LT(titleInk.right, closeLeft - 2) << k.dpi << ": the title runs into the close button";

    // The list: its client area ends where its SM_CXVSCROLL-wide bar begins.
    RECT lw = InDialog(dlg, list), lc;
    GetClientRect(list, &lc);
    EXPECT_EQ(lc.right, (lw.right - lw.left) - 2 - k.scroll) << k.dpi;
    RECT barRect{lw.right - 1 - k.scroll, lw.top + 1, lw.right - 1, lw.bottom - 1};
    // Down its middle: the up button, the track with the thumb moved down
    // by the four items above the top, the down button.
    auto column = Runs(px, (barRect.left + barRect.right) / 2, barRect.top, barRect.bottom);
    std::vector<std::pair<int, int>> track;  // runs of track colour: [start, end)
    for (size_t i = 0; i < column.size(); ++i) {
      int end = i + 1 < column.size() ? column[i + 1].second : barRect.bottom;
      if (column[i].first == Rgb(COLOR_SCROLLBAR)) track.emplace_back(column[i].second, end);
    }
    ASSERT_EQ(track.size(), 2u) << k.dpi << ": the thumb splits the track in two";
    EXPECT_EQ(track[0].first, barRect.top + k.scroll) << k.dpi;
    EXPECT_EQ(track[1].second, barRect.bottom - k.scroll) << k.dpi;
    const int trackLength = barRect.bottom - barRect.top - 2 * k.scroll;
    const int fit = lc.bottom / static_cast<int>(SendMessageW(list, LB_GETITEMHEIGHT, 0, 0));
    const int thumb = track[1].first - track[0].second;
    EXPECT_NEAR(thumb, trackLength * fit / 12, 1) << k.dpi;
    EXPECT_NEAR(track[0].second - track[0].first, (trackLength - thumb) * 4 / (12 - fit), 1) << k.dpi;
    RECT upButton{barRect.left, barRect.top, barRect.right, barRect.top + k.scroll};
    m.arrowInk = CountColour(px, upButton, Rgb(COLOR_BTNTEXT));
    // No item text in the track: it holds only its own colour and the thumb's face and edges.
    const unsigned barColours[] = {Rgb(COLOR_SCROLLBAR), Rgb(COLOR_BTNFACE), Rgb(COLOR_3DLIGHT),
                                   Rgb(COLOR_BTNHIGHLIGHT), Rgb(COLOR_BTNSHADOW), Rgb(COLOR_3DDKSHADOW)};
    int strays = 0;
    for (int y = barRect.top + k.scroll; y < barRect.bottom - k.scroll; ++y)
      for (int x = barRect.left; x < barRect.right; ++x)
        strays += std::find(std::begin(barColours), std::end(barColours), px.At(x, y)) == std::end(barColours);
    EXPECT_EQ(strays, 0) << k.dpi;

    // The text field always has its bar, and its text is taller than it: a thumb.
    RECT ew = InDialog(dlg, edit), ec;
    GetClientRect(edit, &ec);
    EXPECT_EQ(ec.right, (ew.right - ew.left) - 2 - k.scroll) << k.dpi;
    auto editColumn = Runs(px, ew.right - 1 - k.scroll / 2, ew.top + 1 + k.scroll, ew.bottom - 1 - k.scroll);
    ASSERT_GE(editColumn.size(), 2u) << k.dpi;
    EXPECT_NE(editColumn[0].first, Rgb(COLOR_SCROLLBAR)) << k.dpi << ": the thumb at the top";
    EXPECT_EQ(editColumn.back().first, Rgb(COLOR_SCROLLBAR)) << k.dpi;

    // The check boxes: an unchecked box is as wide as the metric, its white
    // the inside within the two-pixel sunken edge and the edge's highlight
    // along the bottom and right; the checked one has a tick; the labels'
    // ink starts after the box and the gap and stays inside the button.
    RECT unchecked = InDialog(dlg, GetDlgItem(dlg, 104)), checked = InDialog(dlg, GetDlgItem(dlg, 103));
    RECT white;
    EXPECT_EQ(CountColour(px, unchecked, 0xFFFFFF, &white), (k.check - 4) * (k.check - 4) + 2 * k.check - 1) << k.dpi;
    EXPECT_EQ(white.left, unchecked.left) << k.dpi;
    EXPECT_EQ(white.right - white.left + 1, k.check) << k.dpi;
    EXPECT_EQ(white.bottom - white.top + 1, k.check) << k.dpi;
    RECT checkedBox{checked.left, checked.top, checked.left + k.check, checked.bottom};
    m.tickInk = CountColour(px, checkedBox, Rgb(COLOR_WINDOWTEXT));
    for (RECT button : {unchecked, checked}) {
      RECT label{button.left + k.check, button.top, button.right, button.bottom}, ink;
      ASSERT_GT(CountColour(px, label, kInk, &ink), 0) << k.dpi;
      EXPECT_GE(ink.left, button.left + k.check + k.gap) << k.dpi << ": a label runs into its box";
      EXPECT_LT(ink.right, button.right) << k.dpi;
      EXPECT_GE(ink.top, button.top) << k.dpi;
    }
    // The radio buttons: the unchecked circle's white is as wide as the
    // circle less its outline, the checked one has a dot in the middle.
    RECT off = InDialog(dlg, GetDlgItem(dlg, 106)), on = InDialog(dlg, GetDlgItem(dlg, 105)), circle;
    ASSERT_GT(CountColour(px, RECT{off.left, off.top, off.left + k.radio, off.bottom}, 0xFFFFFF, &circle), 0) << k.dpi;
    EXPECT_NEAR(circle.right - circle.left + 1, k.radio - 2, 1) << k.dpi;
    RECT dot;
    ASSERT_GT(CountColour(px, RECT{on.left, on.top, on.left + k.radio, on.bottom}, Rgb(COLOR_WINDOWTEXT), &dot), 0);
    EXPECT_NEAR(dot.left + dot.right, 2 * on.left + k.radio - 1, 1) << k.dpi;

    // No two controls overlap.
    std::vector<RECT> rects;
    for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) rects.push_back(InDialog(dlg, c));
    for (size_t i = 0; i < rects.size(); ++i)
      for (size_t j = i + 1; j < rects.size(); ++j) {
        RECT both;
        EXPECT_FALSE(IntersectRect(&both, &rects[i], &rects[j])) << k.dpi << ": controls " << i << " and " << j;
      }

    // A user's clicks on the bar: the down arrow, then the track below the
    // thumb (a page), then the up arrow.
    RECT ls;
    GetWindowRect(list, &ls);
    const int x = ls.right - 1 - k.scroll / 2;
    auto click = [&](int y) {
      ASSERT_TRUE(plat::uitest::PressMouse(list, POINT{x, y})) << k.dpi;
      plat::uitest::ReleaseMouse(POINT{x, y});
      plat::uitest::PumpUntilIdle();
    };
    click(ls.bottom - 1 - k.scroll / 2);
    EXPECT_EQ(SendMessageW(list, LB_GETTOPINDEX, 0, 0), 5) << k.dpi;
    click(ls.bottom - 1 - k.scroll - 1);
    EXPECT_EQ(SendMessageW(list, LB_GETTOPINDEX, 0, 0), 12 - fit) << k.dpi << ": a page down stops at the last page";
    click(ls.top + 1 + k.scroll / 2);
    EXPECT_EQ(SendMessageW(list, LB_GETTOPINDEX, 0, 0), 11 - fit) << k.dpi;
    measured.push_back(m);
    DestroyWindow(dlg);
  }
  // The glyphs and the title grow from one resolution to the next.
  for (size_t i = 1; i < measured.size(); ++i) {
    EXPECT_GT(measured[i].captionInk, measured[i - 1].captionInk) << cases[i].dpi;
    EXPECT_GT(measured[i].arrowInk, measured[i - 1].arrowInk) << cases[i].dpi;
    EXPECT_GT(measured[i].tickInk, measured[i - 1].tickInk) << cases[i].dpi;
  }
}

// A list that holds no more than fits shows no bar (its client area keeps
// the whole width); with LBS_DISABLENOSCROLL it shows a disabled one:
// grey arrows and no thumb.
TEST(FrameDpi, ListShowsItsBarOnlyWhenItemsOverflowUnlessAskedToKeepIt) {
  ScreenDpi dpi(120);
  DialogTemplateBuilder b(WS_POPUP | DS_MODALFRAME, 170, 60, u"Lists");
  b.Item(u"ListBox", 101, WS_BORDER | WS_VSCROLL | LBS_NOINTEGRALHEIGHT, 7, 7, 75, 44)
      .Item(u"ListBox", 102, WS_BORDER | WS_VSCROLL | LBS_NOINTEGRALHEIGHT | LBS_DISABLENOSCROLL, 88, 7, 75, 44);
  HWND dlg = CreateDialogIndirectParamW(nullptr, b.Get(), nullptr, PlainProc, 0);
  ASSERT_NE(dlg, nullptr);
  for (int id : {101, 102}) SendDlgItemMessageW(dlg, id, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"Tray 1"));
  ShowWindow(dlg, SW_SHOW);
  plat::uitest::PumpUntilIdle();
  const int bar = GetSystemMetrics(SM_CXVSCROLL);
  RECT w1 = InDialog(dlg, GetDlgItem(dlg, 101)), c1, w2 = InDialog(dlg, GetDlgItem(dlg, 102)), c2;
  GetClientRect(GetDlgItem(dlg, 101), &c1);
  GetClientRect(GetDlgItem(dlg, 102), &c2);
  EXPECT_EQ(c1.right, w1.right - w1.left - 2);
  EXPECT_EQ(c2.right, w2.right - w2.left - 2 - bar);
  plat::gdi::WindowPixels px;
  ASSERT_TRUE(plat::gdi::ReadWindowPixels(dlg, &px));
  RECT barRect{w2.right - 1 - bar, w2.top + 1, w2.right - 1, w2.bottom - 1};
  auto column = Runs(px, (barRect.left + barRect.right) / 2, barRect.top + bar, barRect.bottom - bar);
  ASSERT_EQ(column.size(), 1u) << "the track has no thumb";
  EXPECT_EQ(column[0].first, Rgb(COLOR_SCROLLBAR));
  EXPECT_GT(CountColour(px, RECT{barRect.left, barRect.top, barRect.right, barRect.top + bar}, Rgb(COLOR_GRAYTEXT)), 0);
  EXPECT_EQ(CountColour(px, RECT{barRect.left, barRect.top, barRect.right, barRect.top + bar}, Rgb(COLOR_BTNTEXT)), 0);
  // Adding items past the fit brings the first list's bar.
  for (int i = 0; i < 10; ++i) SendDlgItemMessageW(dlg, 101, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"Tray"));
  GetClientRect(GetDlgItem(dlg, 101), &c1);
  EXPECT_EQ(c1.right, w1.right - w1.left - 2 - bar);
  plat::uitest::PumpUntilIdle();
  EXPECT_TRUE(plat::gdi::SaveWindowPng(dlg, plat::test::RunOutputFolder("window_pictures") + "/dlg_frame_lists.png"));
  DestroyWindow(dlg);
}

}  // namespace

namespace {

// In a mirrored dialog a list's border is drawn all round it and its scroll
// bar lies along its left edge, where the client area leaves room for it;
// a click on the bar's lower arrow there scrolls the list.
TEST(FrameDpi, MirroredListsHaveTheirBorderAndTheirBarOnTheLeft) {
  DialogTemplateBuilder b(WS_POPUP | DS_MODALFRAME, 170, 60, u"Lists", {}, WS_EX_LAYOUTRTL);
  b.Item(u"ListBox", 101, WS_BORDER | WS_VSCROLL | LBS_NOINTEGRALHEIGHT, 7, 7, 75, 44);
  HWND dlg = CreateDialogIndirectParamW(nullptr, b.Get(), nullptr, PlainProc, 0);
  ASSERT_NE(dlg, nullptr);
  HWND list = GetDlgItem(dlg, 101);
  for (int i = 0; i < 12; ++i) SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"Tray"));
  ShowWindow(dlg, SW_SHOW);
  plat::uitest::PumpUntilIdle();
  EXPECT_TRUE(
      plat::gdi::SaveWindowPng(dlg, plat::test::RunOutputFolder("window_pictures") + "/dlg_frame_mirrored.png"));
  const int bar = GetSystemMetrics(SM_CXVSCROLL);
  RECT w = InDialog(dlg, list), cs, ws;
  GetWindowRect(list, &ws);
  GetClientRect(list, &cs);
  MapWindowPoints(list, nullptr, reinterpret_cast<POINT*>(&cs), 2);
  EXPECT_EQ(std::max(cs.left, cs.right), ws.right - 1) << "the client area reaches the right border";
  EXPECT_EQ(std::min(cs.left, cs.right), ws.left + 1 + bar) << "and leaves the bar's room on the left";
  plat::gdi::WindowPixels px;
  ASSERT_TRUE(plat::gdi::ReadWindowPixels(dlg, &px));
  const unsigned frame = Rgb(COLOR_WINDOWFRAME);
  EXPECT_EQ(px.At(w.left, (w.top + w.bottom) / 2), frame);
  EXPECT_EQ(px.At(w.right - 1, (w.top + w.bottom) / 2), frame);
  EXPECT_EQ(px.At((w.left + w.right) / 2, w.top), frame);
  EXPECT_EQ(px.At((w.left + w.right) / 2, w.bottom - 1), frame);
  auto column = Runs(px, w.left + 1 + bar / 2, w.top + 1 + bar, w.bottom - 1 - bar);
  ASSERT_GE(column.size(), 2u);
  EXPECT_NE(column.front().first, Rgb(COLOR_SCROLLBAR)) << "the thumb at the top";
  EXPECT_EQ(column.back().first, Rgb(COLOR_SCROLLBAR)) << "the track below it";
  POINT down{ws.left + 1 + bar / 2, ws.bottom - 1 - bar / 2};
  ASSERT_TRUE(plat::uitest::PressMouse(list, down));
  plat::uitest::ReleaseMouse(down);
  plat::uitest::PumpUntilIdle();
  EXPECT_EQ(SendMessageW(list, LB_GETTOPINDEX, 0, 0), 1);
  DestroyWindow(dlg);
}

}  // namespace
