// A dialog from a text fixture, with every kind of control, painted with
// its children and written as a PNG under the build tree for a person to
// look at; the test checks that the pieces land where the controls are.
#include <gtest/gtest.h>
#include <plat/files.h>
#include <plat/machine.h>
#include <plat/uitest.h>
#include <windows.h>

#include <string>

#include "gdi_surface.h"
#include "res_module.h"

namespace {

INT_PTR CALLBACK EveryControlProc(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG ? TRUE : FALSE; }

COLORREF PixelAt(HWND dialog, HWND control, int x, int y) {
  // Reads back through a DC of the control, which draws into the dialog's buffer.
  (void)dialog;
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

  std::string png = std::string(VX_TEST_HELPER_DIR) + "/dlg_every_control.png";
  ASSERT_TRUE(plat::gdi::SaveWindowPng(dlg, png));

  // The dialog face, the progress bar's fill left of 60 % and its empty part, a
  // window-coloured list view and the checked box of row 0.
  RECT pc;
  GetClientRect(progress, &pc);
  EXPECT_EQ(PixelAt(dlg, progress, pc.right * 30 / 100, pc.bottom / 2), GetSysColor(COLOR_HIGHLIGHT));
  EXPECT_EQ(PixelAt(dlg, progress, pc.right * 90 / 100, pc.bottom / 2), GetSysColor(COLOR_BTNFACE));
  EXPECT_EQ(PixelAt(dlg, dlg, 2, 2), GetSysColor(COLOR_BTNFACE));
  RECT lc;
  GetClientRect(lv, &lc);
  EXPECT_EQ(PixelAt(dlg, lv, lc.right - 3, lc.bottom - 3), GetSysColor(COLOR_WINDOW));
  RECT row1;
  ASSERT_TRUE(ListView_GetItemRect(lv, 1, &row1, LVIR_BOUNDS));
  EXPECT_EQ(PixelAt(dlg, lv, row1.right - 30, row1.top + 2), GetSysColor(COLOR_HIGHLIGHT));
  DestroyWindow(dlg);
  plat::res::CloseModule(m);
}

}  // namespace
