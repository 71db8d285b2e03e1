// A dialog from a text fixture, with every kind of control, painted with
// its children and written as a PNG under the build tree for a person to
// look at; the test checks that the pieces land where the controls are.
#include <gtest/gtest.h>
#include <plat/files.h>
#include <plat/machine.h>
#include <plat/uitest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <utility>

#include "dlg_test_template.h"
#include "gdi_surface.h"
#include "res_module.h"
#include "run_output.h"

namespace {

INT_PTR CALLBACK EveryControlProc(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG ? TRUE : FALSE; }

// Reads back through a DC of the control, which draws into its root window's buffer.
COLORREF PixelAt(HWND control, int x, int y) {
  HDC dc = GetDC(control);
  COLORREF c = GetPixel(dc, x, y);
  ReleaseDC(control, dc);
  return c;
}

TEST(DialogPaint, EveryControlKindPaintsIntoThePng) {
  std::string module = plat::MachineRoot() + "/every_control.vxres";
  std::string error;
  ASSERT_TRUE(plat::res::CompileModule(std::string(VX_TEST_FIXTURE_DIR) + "/dlg_every_control.rc", module, &error))
      << error;
  HMODULE m = plat::res::OpenModule(module, &error);
  ASSERT_NE(m, nullptr) << error;
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_WIN95_CLASSES};
  InitCommonControlsEx(&icc);
  HWND dlg = CreateDialogParamW(m, MAKEINTRESOURCEW(100), nullptr, EveryControlProc, 0);
  ASSERT_NE(dlg, nullptr);

  HWND combo = GetDlgItem(dlg, 1008);
  for (const char16_t* s : {u"Letter", u"A4", u"Legal"}) SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  SendMessageW(combo, CB_SETCURSEL, 1, 0);
  HWND list = GetDlgItem(dlg, 1009);
  for (const char16_t* s : {u"Tray 1", u"Tray 2", u"Manual feed"}) SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  SendMessageW(list, LB_SETCURSEL, 1, 0);
  CheckDlgButton(dlg, 1004, BST_CHECKED);
  CheckRadioButton(dlg, 1005, 1006, 1006);
  CheckDlgButton(dlg, 1007, BST_INDETERMINATE);
  SendDlgItemMessageW(dlg, 1003, UDM_SETRANGE32, 1, 999);

  HWND lv = GetDlgItem(dlg, 1012);
  ListView_SetExtendedListViewStyle(lv, LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
  const char16_t* columns[] = {u"Printer", u"Address"};
  for (int c = 0; c < 2; ++c) {
    LVCOLUMNW col{};
    col.mask = LVCF_TEXT | LVCF_WIDTH;
    col.pszText = const_cast<LPWSTR>(columns[c]);
    col.cx = c == 0 ? 200 : 220;
    (void)ListView_InsertColumn(lv, c, &col);
  }
  const char16_t* rows[][2] = {{u"Office laser", u"192.168.0.20"}, {u"Second floor", u"192.168.0.31"}};
  for (int r = 0; r < 2; ++r) {
    LVITEMW it{};
    it.mask = LVIF_TEXT;
    it.iItem = r;
    it.pszText = const_cast<LPWSTR>(rows[r][0]);
    (void)ListView_InsertItem(lv, &it);
    ListView_SetItemText(lv, r, 1, const_cast<LPWSTR>(rows[r][1]));
  }
  ListView_SetCheckState(lv, 0, TRUE);
  ListView_SetItemState(lv, 1, LVIS_SELECTED, LVIS_SELECTED);
  HWND progress = GetDlgItem(dlg, 1013);
  SendMessageW(progress, PBM_SETRANGE32, 0, 100);
  SendMessageW(progress, PBM_SETPOS, 60, 0);
  SendDlgItemMessageW(dlg, 1014, TBM_SETRANGE, TRUE, MAKELPARAM(0, 10));
  SendDlgItemMessageW(dlg, 1014, TBM_SETPOS, TRUE, 7);
  ShowWindow(dlg, SW_SHOW);
  plat::uitest::PumpUntilIdle();

  std::string png = plat::test::RunOutputFolder("window_pictures") + "/dlg_every_control.png";
  ASSERT_TRUE(plat::gdi::SaveWindowPng(dlg, png));

  // The dialog face, the progress bar's fill left of 60 % and its empty part, a
  // window-coloured list view and the checked box of row 0.
  RECT pc;
  GetClientRect(progress, &pc);
  EXPECT_EQ(PixelAt(progress, pc.right * 30 / 100, pc.bottom / 2), GetSysColor(COLOR_HIGHLIGHT));
  EXPECT_EQ(PixelAt(progress, pc.right * 90 / 100, pc.bottom / 2), GetSysColor(COLOR_BTNFACE));
  EXPECT_EQ(PixelAt(dlg, 2, 2), GetSysColor(COLOR_BTNFACE));
  RECT lc;
  GetClientRect(lv, &lc);
  EXPECT_EQ(PixelAt(lv, lc.right - 3, lc.bottom - 3), GetSysColor(COLOR_WINDOW));
  RECT row1;
  ASSERT_TRUE(ListView_GetItemRect(lv, 1, &row1, LVIR_BOUNDS));
  EXPECT_EQ(PixelAt(lv, row1.right - 30, row1.top + 2), GetSysColor(COLOR_HIGHLIGHT));
  DestroyWindow(dlg);
  plat::res::CloseModule(m);
}

// The parent's WM_CTLCOLOR* answer colours a control's background: a check
// box and a read-only edit ask as statics, a plain edit as an edit.
TEST(DialogPaint, ControlsPaintWithTheParentsColourAnswer) {
  static HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  static HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
  WNDCLASSW wc{};
  wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    if (m == WM_CTLCOLORSTATIC) return reinterpret_cast<LRESULT>(red);
    if (m == WM_CTLCOLOREDIT) return reinterpret_cast<LRESULT>(green);
    return DefWindowProcW(h, m, w, l);
  };
  wc.lpszClassName = u"CtlColorParent";
  RegisterClassW(&wc);
  HWND parent = CreateWindowExW(0, u"CtlColorParent", u"", WS_POPUP | WS_VISIBLE, 0, 0, 300, 100, nullptr, nullptr,
                                nullptr, nullptr);
  auto make = [parent](const char16_t* cls, DWORD style, int y) {
    return CreateWindowExW(0, cls, u"x", WS_CHILD | WS_VISIBLE | style, 10, y, 200, 20, parent, nullptr, nullptr, nullptr);
  };
  HWND check = make(u"Button", BS_AUTOCHECKBOX, 0);
  HWND readOnly = make(u"Edit", ES_READONLY, 25);
  HWND edit = make(u"Edit", 0, 50);
  plat::uitest::PumpUntilIdle();
  EXPECT_EQ(PixelAt(check, 190, 10), RGB(255, 0, 0));
  EXPECT_EQ(PixelAt(readOnly, 190, 10), RGB(255, 0, 0));
  EXPECT_EQ(PixelAt(edit, 190, 10), RGB(0, 255, 0));
  DestroyWindow(parent);
}

// A multi-line check box or radio button places its wrapped label as a
// single line is placed: centred beside the mark unless BS_TOP or BS_BOTTOM
// says otherwise; the label wraps in the control's width.
TEST(DialogPaint, MultiLineButtonLabelsWrapAndStandBesideTheMark) {
  HWND parent = CreateWindowExW(0, u"Static", u"", WS_POPUP | WS_VISIBLE, 0, 0, 300, 300, nullptr, nullptr, nullptr,
                                nullptr);
  // The rows of the label's ink (x past the mark) of a painted button: first and last.
  auto inkRows = [&](HWND button) {
    plat::uitest::PumpUntilIdle();
    RECT r;
    GetClientRect(button, &r);
    int first = -1, last = -1;
    for (int y = 0; y < r.bottom; ++y)
      for (int x = 30; x < r.right; ++x) {
        const COLORREF c = PixelAt(button, x, y);
        if (GetRValue(c) + GetGValue(c) + GetBValue(c) < 3 * 0x80) {
          if (first < 0) first = y;
          last = y;
          break;
        }
      }
    return std::pair{first, last};
  };
  const struct {
    DWORD type;
    DWORD align;
    const char16_t* text;
    int width;
    bool wraps;
  } cases[] = {
      {BS_RADIOBUTTON, 0, u"Short", 200, false},
      {BS_AUTOCHECKBOX, 0, u"Short", 200, false},
      {BS_RADIOBUTTON, 0, u"If the light is off, configuration is unsuccessful. Click Back.", 200, true},
      {BS_RADIOBUTTON, BS_TOP, u"Short", 200, false},
      {BS_RADIOBUTTON, BS_BOTTOM, u"Short", 200, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(plat::Utf8(k.text) + " " + std::to_string(k.align));
    HWND b = CreateWindowExW(0, u"Button", reinterpret_cast<LPCWSTR>(k.text),
                             WS_CHILD | WS_VISIBLE | k.type | k.align | BS_MULTILINE, 10, 10, k.width, 60, parent,
                             nullptr, nullptr, nullptr);
    const auto [first, last] = inkRows(b);
    ASSERT_GE(first, 0) << "the label is drawn";
    const int middle = (first + last) / 2;
    if (k.align == BS_TOP) EXPECT_LT(first, 4);
    else if (k.align == BS_BOTTOM) EXPECT_GT(last, 52);
    else EXPECT_NEAR(middle, 30, 4) << first << ".." << last;
    EXPECT_EQ(last - first > 15, k.wraps) << first << ".." << last;
    DestroyWindow(b);
  }
  DestroyWindow(parent);
}

// Dialog units follow the screen's dots per inch: an 8-point dialog's font is
// 8 points at the screen's resolution, and its base units (and so every
// control, the dialog itself and MapDialogRect) grow with it, as do the
// system font's units; list items and combo box fields hold a line of the
// grown font. Its label in "MS Shell Dlg" shows Chinese from the
// linked face beside Latin text, all of it inside the label, at each
// resolution; each dialog is written as a PNG.
TEST(DialogPaint, DialogUnitsAndTheDialogFontFollowTheScreenResolution) {
  const struct {
    int dpi;
    int baseX, baseY;  // of the 8-point dialog font
    LONG fontHeight;   // its LOGFONT height
    int systemX, systemY;
  } cases[] = {
      {96, 6, 13, -11, 8, 16},
      {120, 8, 16, -13, 10, 20},
      {192, 12, 26, -21, 16, 32},
  };
  const char16_t* label = u"中文 English";
  for (const auto& k : cases) {
    plat::SetMachineSetting("ScreenDpi", std::to_string(k.dpi).c_str());
    DialogTemplateBuilder b(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 160, 84, u"Layout");
    b.Item(u"Static", 100, SS_LEFT, 7, 7, 146, 10, label)
        .Item(u"ListBox", 101, WS_BORDER | WS_VSCROLL | LBS_NOINTEGRALHEIGHT, 7, 19, 146, 40)
        .Item(u"ComboBox", 102, WS_TABSTOP | CBS_DROPDOWNLIST | WS_VSCROLL, 7, 63, 80, 60)
        .Item(u"Button", IDOK, WS_TABSTOP | BS_DEFPUSHBUTTON, 103, 63, 50, 14, u"OK");
    HWND dlg = CreateDialogIndirectParamW(nullptr, b.Get(), nullptr, EveryControlProc, 0);
    ASSERT_NE(dlg, nullptr) << k.dpi;
    for (const char16_t* s : {u"单面 One-sided", u"双面 Two-sided"}) {
      SendDlgItemMessageW(dlg, 101, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
      SendDlgItemMessageW(dlg, 102, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    }
    SendDlgItemMessageW(dlg, 102, CB_SETCURSEL, 1, 0);

    RECT units{0, 0, 4, 8};
    ASSERT_TRUE(MapDialogRect(dlg, &units));
    EXPECT_EQ(units.right, k.baseX) << k.dpi;
    EXPECT_EQ(units.bottom, k.baseY) << k.dpi;
    EXPECT_EQ(GetDialogBaseUnits(), MAKELONG(k.systemX, k.systemY)) << k.dpi;
    HFONT font = reinterpret_cast<HFONT>(SendMessageW(dlg, WM_GETFONT, 0, 0));
    LOGFONTW lf{};
    ASSERT_EQ(GetObjectW(font, sizeof lf, &lf), static_cast<int>(sizeof lf)) << k.dpi;
    EXPECT_EQ(lf.lfHeight, k.fontHeight) << k.dpi;
    RECT client;
    GetClientRect(dlg, &client);
    EXPECT_EQ(client.right, (160 * k.baseX + 2) / 4) << k.dpi;
    EXPECT_EQ(client.bottom, (84 * k.baseY + 4) / 8) << k.dpi;

    // The label, its list below it and the button, at their dialog units.
    HWND stat = GetDlgItem(dlg, 100), list = GetDlgItem(dlg, 101);
    RECT sr, lr, dr;
    GetWindowRect(stat, &sr);
    GetWindowRect(list, &lr);
    GetWindowRect(dlg, &dr);
    EXPECT_EQ(sr.right - sr.left, (146 * k.baseX + 2) / 4) << k.dpi;
    EXPECT_EQ(sr.bottom - sr.top, (10 * k.baseY + 4) / 8) << k.dpi;
    EXPECT_GT(lr.top, sr.bottom) << k.dpi;

    // The label's text fits it, and its ink reaches the end of the Latin
    // word, which starts after the Chinese characters' linked widths.
    HDC dc = GetDC(stat);
    HGDIOBJ old = SelectObject(dc, font);
    SIZE text;
    GetTextExtentPoint32W(dc, label, 10, &text);
    TEXTMETRICW tm;
    GetTextMetricsW(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(stat, dc);
    EXPECT_EQ(text.cy, tm.tmHeight) << k.dpi;
    EXPECT_LE(text.cx, sr.right - sr.left) << k.dpi;
    EXPECT_LE(tm.tmHeight, sr.bottom - sr.top) << k.dpi;
    // The list's items and the combo box's field hold a line of that font.
    EXPECT_GE(SendDlgItemMessageW(dlg, 101, LB_GETITEMHEIGHT, 0, 0), tm.tmHeight) << k.dpi;
    EXPECT_GE(SendDlgItemMessageW(dlg, 102, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0), tm.tmHeight) << k.dpi;
    EXPECT_GE(SendDlgItemMessageW(dlg, 102, CB_GETITEMHEIGHT, 0, 0), tm.tmHeight) << k.dpi;
    ShowWindow(dlg, SW_SHOW);
    plat::uitest::PumpUntilIdle();
    plat::gdi::WindowPixels px;
    ASSERT_TRUE(plat::gdi::ReadWindowPixels(dlg, &px));
    int inkRight = -1, inkLeft = px.width;
    for (int y = sr.top - dr.top; y < sr.bottom - dr.top; ++y)
      for (int x = sr.left - dr.left; x < sr.right - dr.left; ++x)
        if ((px.At(x, y) & 0xFF) < 128) {
          inkRight = std::max(inkRight, x - (sr.left - dr.left));
          inkLeft = std::min(inkLeft, x - (sr.left - dr.left));
        }
    EXPECT_LE(inkLeft, 1 + k.dpi / 96) << k.dpi;
    EXPECT_GT(inkRight, text.cx - 3 * k.dpi / 96) << k.dpi;
    EXPECT_LE(inkRight, text.cx) << k.dpi;
    EXPECT_TRUE(plat::gdi::SaveWindowPng(
        dlg, plat::test::RunOutputFolder("window_pictures") + "/dlg_dpi_" + std::to_string(k.dpi) + ".png"));
    DestroyWindow(dlg);
  }
  plat::SetMachineSetting("ScreenDpi", "96");
}

// A mirrored window paints with its client x growing leftwards from its
// right edge, children at mirrored places too: a band at logical x 0-10 of
// the parent lands at the right edge, a child at logical x 20 to the left of it.
TEST(DialogPaint, MirroredWindowsPaintFromTheirRightEdge) {
  static HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
  static HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  WNDCLASSW wc{};
  wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    if (m == WM_ERASEBKGND) {
      RECT all;
      GetClientRect(h, &all);
      FillRect(reinterpret_cast<HDC>(w), &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
      RECT band{0, 0, 10, all.bottom};
      FillRect(reinterpret_cast<HDC>(w), &band, GetParent(h) ? red : blue);
      return 1;
    }
    return DefWindowProcW(h, m, w, l);
  };
  wc.lpszClassName = u"MirroredPainter";
  RegisterClassW(&wc);
  HWND parent = CreateWindowExW(WS_EX_LAYOUTRTL, u"MirroredPainter", u"", WS_POPUP | WS_VISIBLE, 100, 50, 200, 60,
                                nullptr, nullptr, nullptr, nullptr);
  HWND child = CreateWindowExW(0, u"MirroredPainter", u"", WS_CHILD | WS_VISIBLE, 20, 10, 50, 30, parent, nullptr,
                               nullptr, nullptr);
  ASSERT_TRUE(child);
  ASSERT_NE(GetWindowLongW(child, GWL_EXSTYLE) & WS_EX_LAYOUTRTL, 0) << "the child inherits the layout";
  RedrawWindow(parent, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  plat::uitest::PumpUntilIdle();
  plat::gdi::WindowPixels px;
  ASSERT_TRUE(plat::gdi::ReadWindowPixels(parent, &px));
  ASSERT_EQ(px.width, 200);
  struct Probe {
    int x, y;
    unsigned rgb;
  };
  const Probe probes[] = {
      {199, 5, 0x0000FF}, {190, 55, 0x0000FF},  // the parent's band at its right edge
      {189, 5, 0xFFFFFF}, {0, 5, 0xFFFFFF},     // left of it, the parent's white
      {179, 20, 0xFF0000}, {170, 39, 0xFF0000},  // the child spans 130-180: its band at its right edge
      {169, 20, 0xFFFFFF}, {130, 20, 0xFFFFFF}, {180, 20, 0xFFFFFF},
  };
  for (const Probe& p : probes) EXPECT_EQ(px.At(p.x, p.y), p.rgb) << p.x << "," << p.y;
  EXPECT_TRUE(plat::gdi::SaveWindowPng(parent, plat::MachineRoot() + "/mirrored.png"));
  DestroyWindow(parent);
}

}  // namespace
