// The report list view: items, sub-items, check boxes, sorting, geometry,
// and the notifications of program and user changes.
#include <plat/uitest.h>

#include <string>

#include "ctl_test_parent.h"

namespace {

using ctltest::ControlTest;
using ctltest::Notes;

class ListView : public ControlTest {
 protected:
  HWND MakeList(DWORD ex, DWORD style = 0) {
    HWND lv = Make(WC_LISTVIEWW, 50, LVS_REPORT | LVS_SHOWSELALWAYS | style | WS_TABSTOP, 0, 0, 300, 120);
    ListView_SetExtendedListViewStyle(lv, ex);
    const char16_t* titles[] = {u"Name", u"Address"};
    for (int c = 0; c < 2; ++c) {
      LVCOLUMNW col{};
      col.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
      col.pszText = const_cast<LPWSTR>(titles[c]);
      col.cx = 120;
      col.iSubItem = c;
      EXPECT_EQ(ListView_InsertColumn(lv, c, &col), c);
    }
    return lv;
  }
  int Add(HWND lv, int at, const char16_t* text, LPARAM data, const char16_t* sub = nullptr) {
    LVITEMW it{};
    it.mask = LVIF_TEXT | LVIF_PARAM;
    it.iItem = at;
    it.pszText = const_cast<LPWSTR>(text);
    it.lParam = data;
    int i = ListView_InsertItem(lv, &it);
    if (sub) ListView_SetItemText(lv, i, 1, const_cast<LPWSTR>(sub));
    return i;
  }
  static std::u16string Text(HWND lv, int i, int sub) {
    WCHAR buf[64];
    ListView_GetItemText(lv, i, sub, buf, 64);
    return buf;
  }
  // The last notice with `code`.
  static const ctltest::Note& Last(UINT code) {
    static ctltest::Note none;
    for (auto it = Notes().rbegin(); it != Notes().rend(); ++it)
      if (it->msg == WM_NOTIFY && it->code == static_cast<int>(code)) return *it;
    return none;
  }
  static int Count(int code) {
    int n = 0;
    for (auto& note : Notes()) n += note.msg == WM_NOTIFY && note.code == code;
    return n;
  }
};

TEST_F(ListView, ItemsSubItemsDataSortAndDelete) {
  HWND lv = MakeList(LVS_EX_FULLROWSELECT);
  EXPECT_EQ(Add(lv, 0, u"beta", 2, u"10.0.0.2"), 0);
  EXPECT_EQ(Add(lv, 0, u"alpha", 1, u"10.0.0.1"), 0);
  EXPECT_EQ(Add(lv, 99, u"gamma", 3), 2);  // past the end: appended
  EXPECT_EQ(ListView_GetItemCount(lv), 3);
  EXPECT_EQ(Text(lv, 1, 1), u"10.0.0.2");
  EXPECT_EQ(Text(lv, 2, 1), u"");
  WCHAR small[4];
  ListView_GetItemText(lv, 0, 0, small, 4);
  EXPECT_EQ(std::u16string(small), u"alp");  // cut to the buffer

  LVITEMW get{};
  get.mask = LVIF_PARAM;
  get.iItem = 2;
  ASSERT_TRUE(ListView_GetItem(lv, &get));
  EXPECT_EQ(get.lParam, 3);

  // Sort by item data, descending.
  ASSERT_TRUE(ListView_SortItems(lv, [](LPARAM a, LPARAM b, LPARAM) -> int { return static_cast<int>(b - a); }, 0));
  EXPECT_EQ(Text(lv, 0, 0), u"gamma");
  EXPECT_EQ(Text(lv, 2, 1), u"10.0.0.1");  // sub-items travel with their item

  Notes().clear();
  ASSERT_TRUE(ListView_DeleteItem(lv, 1));
  ASSERT_EQ(Count(LVN_DELETEITEM), 1);
  EXPECT_EQ(Notes().back().lv.lParam, 2);
  Notes().clear();
  ASSERT_TRUE(ListView_DeleteAllItems(lv));
  EXPECT_EQ(Count(LVN_DELETEALLITEMS), 1);
  EXPECT_EQ(Count(LVN_DELETEITEM), 2);
  EXPECT_EQ(ListView_GetItemCount(lv), 0);
  EXPECT_EQ(ListView_DeleteItem(lv, 0), FALSE);
}

TEST_F(ListView, CheckBoxStateImagesAndChangeNotices) {
  HWND lv = MakeList(LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
  Add(lv, 0, u"one", 11);
  // The new item's check box arrives as a state change.
  EXPECT_EQ(ctltest::ControlTest::Codes(WM_NOTIFY),
            (std::vector<int>{static_cast<int>(LVN_INSERTITEM), static_cast<int>(LVN_ITEMCHANGING),
                              static_cast<int>(LVN_ITEMCHANGED)}));
  EXPECT_EQ(Last(LVN_ITEMCHANGED).lv.uNewState, INDEXTOSTATEIMAGEMASK(1));
  Add(lv, 1, u"two", 12);
  EXPECT_EQ(ListView_GetCheckState(lv, 0), 0u);

  Notes().clear();
  ListView_SetCheckState(lv, 1, TRUE);
  EXPECT_EQ(ListView_GetCheckState(lv, 1), 1u);
  ASSERT_EQ(Count(LVN_ITEMCHANGED), 1);
  const NMLISTVIEW& changed = Last(LVN_ITEMCHANGED).lv;
  EXPECT_EQ(changed.iItem, 1);
  EXPECT_EQ(changed.uOldState & LVIS_STATEIMAGEMASK, INDEXTOSTATEIMAGEMASK(1));
  EXPECT_EQ(changed.uNewState & LVIS_STATEIMAGEMASK, INDEXTOSTATEIMAGEMASK(2));
  EXPECT_EQ(changed.lParam, 12);
  Notes().clear();
  ListView_SetCheckState(lv, 1, TRUE);  // no change, no notice
  EXPECT_TRUE(Codes(WM_NOTIFY).empty());

  // A refusal in LVN_ITEMCHANGING keeps the state.
  ctltest::NotifyAnswer() = [](NMHDR* h) -> LRESULT { return h->code == LVN_ITEMCHANGING ? TRUE : 0; };
  ListView_SetCheckState(lv, 0, TRUE);
  EXPECT_EQ(ListView_GetCheckState(lv, 0), 0u);
  EXPECT_EQ(Count(LVN_ITEMCHANGED), 0);
  ctltest::NotifyAnswer() = nullptr;

  // A user's tick on row 0 toggles it and says NM_CLICK; the selection stays.
  Notes().clear();
  ASSERT_TRUE(plat::uitest::TickListViewRow(lv, 0));
  EXPECT_EQ(ListView_GetCheckState(lv, 0), 1u);
  EXPECT_EQ(Count(LVN_ITEMCHANGED), 1);
  EXPECT_EQ(Count(NM_CLICK), 1);
  EXPECT_EQ(ListView_GetSelectedCount(lv), 0u);
  ASSERT_TRUE(plat::uitest::TickListViewRow(lv, 0));
  EXPECT_EQ(ListView_GetCheckState(lv, 0), 0u);

  // Without check boxes there is no state image: -1, as the system's macro gives.
  HWND plain = MakeList(0);
  Add(plain, 0, u"x", 0);
  EXPECT_EQ(static_cast<int>(ListView_GetCheckState(plain, 0)), -1);
  EXPECT_FALSE(plat::uitest::TickListViewRow(plain, 0));
}

TEST_F(ListView, SelectionFocusAndNextItem) {
  HWND lv = MakeList(0, LVS_SINGLESEL);
  for (int i = 0; i < 4; ++i) Add(lv, i, u"row", i);
  ListView_SetItemState(lv, 1, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  ListView_SetItemState(lv, 3, LVIS_SELECTED, LVIS_SELECTED);  // single selection: 1 gives it up
  EXPECT_EQ(ListView_GetNextItem(lv, -1, LVNI_SELECTED), 3);
  EXPECT_EQ(ListView_GetNextItem(lv, 3, LVNI_SELECTED), -1);
  EXPECT_EQ(ListView_GetNextItem(lv, -1, LVNI_FOCUSED), 1);
  EXPECT_EQ(ListView_GetSelectedCount(lv), 1u);
}

TEST_F(ListView, CtrlClickFlipsOneRowOfAMultipleSelection) {
  struct {
    const char* name;
    DWORD style;
    std::vector<int> clicks;  // rows Ctrl+clicked after a plain click on row 0
    std::vector<int> selected;
  } cases[] = {
      {"adds rows", 0, {2, 3}, {0, 2, 3}},
      {"takes one away again", 0, {2, 0}, {2}},
      {"single selection: the last one", LVS_SINGLESEL, {2, 3}, {3}},
  };
  for (const auto& c : cases) {
    HWND lv = MakeList(LVS_EX_FULLROWSELECT, c.style);
    for (int i = 0; i < 4; ++i) Add(lv, i, u"row", i);
    ASSERT_TRUE(plat::uitest::ClickListViewCell(lv, 0, 0)) << c.name;
    for (int row : c.clicks) ASSERT_TRUE(plat::uitest::CtrlClickListViewCell(lv, row, 0)) << c.name;
    std::vector<int> selected;
    for (int i = ListView_GetNextItem(lv, -1, LVNI_SELECTED); i >= 0; i = ListView_GetNextItem(lv, i, LVNI_SELECTED))
      selected.push_back(i);
    EXPECT_EQ(selected, c.selected) << c.name;
    EXPECT_EQ(ListView_GetNextItem(lv, -1, LVNI_FOCUSED), c.clicks.back()) << c.name;
    // The Ctrl key is up again: a plain click selects its row alone.
    ASSERT_TRUE(plat::uitest::ClickListViewCell(lv, 1, 0));
    EXPECT_EQ(ListView_GetSelectedCount(lv), 1u) << c.name;
    DestroyWindow(lv);
  }
}

TEST_F(ListView, UserClicksActivateAndColumnClick) {
  HWND lv = MakeList(LVS_EX_FULLROWSELECT | LVS_EX_ONECLICKACTIVATE);
  for (int i = 0; i < 3; ++i) Add(lv, i, u"printer", 100 + i, u"addr");
  Notes().clear();
  ASSERT_TRUE(plat::uitest::ClickListViewCell(lv, 2, 1));
  std::vector<int> codes;
  for (int c : Codes(WM_NOTIFY))
    if (c != static_cast<int>(LVN_ITEMCHANGING) && c != static_cast<int>(NM_SETFOCUS)) codes.push_back(c);
  EXPECT_EQ(codes, (std::vector<int>{static_cast<int>(LVN_ITEMCHANGED), static_cast<int>(NM_CLICK),
                                     static_cast<int>(LVN_ITEMACTIVATE)}));
  const NMLISTVIEW& act = Last(LVN_ITEMACTIVATE).lv;
  EXPECT_EQ(act.iItem, 2);
  EXPECT_EQ(act.iSubItem, 1);
  EXPECT_EQ(ListView_GetNextItem(lv, -1, LVNI_SELECTED), 2);

  // The activation point lies inside the row's bounds, as pages that find the row from it expect.
  RECT r;
  ASSERT_TRUE(ListView_GetItemRect(lv, 2, &r, LVIR_BOUNDS));
  EXPECT_GE(act.ptAction.y, r.top);
  EXPECT_LE(act.ptAction.y, r.bottom);
  LVHITTESTINFO ht{};
  ht.pt = act.ptAction;
  EXPECT_EQ(ListView_HitTest(lv, &ht), 2);
  EXPECT_EQ(ListView_GetTopIndex(lv), 0);

  Notes().clear();
  ASSERT_TRUE(plat::uitest::ClickListViewColumn(lv, 1));
  ASSERT_EQ(Count(LVN_COLUMNCLICK), 1);
  EXPECT_EQ(Last(LVN_COLUMNCLICK).lv.iSubItem, 1);
  EXPECT_EQ(Last(LVN_COLUMNCLICK).lv.iItem, -1);
}

TEST_F(ListView, CustomDrawStagesAndScrolledRows) {
  HWND lv = MakeList(LVS_EX_CHECKBOXES);
  for (int i = 0; i < 12; ++i) Add(lv, i, u"row", i, u"cell");
  std::vector<std::pair<DWORD, int>> stages;  // (stage, sub-item)
  ctltest::NotifyAnswer() = [&stages](NMHDR* h) -> LRESULT {
    if (h->code != static_cast<UINT>(NM_CUSTOMDRAW)) return 0;
    auto* cd = reinterpret_cast<NMLVCUSTOMDRAW*>(h);
    stages.emplace_back(cd->nmcd.dwDrawStage, cd->iSubItem);
    if (cd->nmcd.dwDrawStage == CDDS_PREPAINT) return CDRF_NOTIFYITEMDRAW;
    if (cd->nmcd.dwDrawStage == CDDS_ITEMPREPAINT) return cd->nmcd.dwItemSpec == 0 ? CDRF_NOTIFYSUBITEMDRAW : CDRF_DODEFAULT;
    if (cd->nmcd.dwDrawStage == (CDDS_ITEMPREPAINT | CDDS_SUBITEM)) {
      cd->clrText = RGB(0, 0, 255);
      return CDRF_NEWFONT;
    }
    return CDRF_DODEFAULT;
  };
  UpdateWindow(lv);
  ASSERT_GE(stages.size(), 4u);
  EXPECT_EQ(stages[0].first, CDDS_PREPAINT);
  EXPECT_EQ(stages[1].first, CDDS_ITEMPREPAINT);
  EXPECT_EQ(stages[2], (std::pair<DWORD, int>{CDDS_ITEMPREPAINT | CDDS_SUBITEM, 0}));
  EXPECT_EQ(stages[3], (std::pair<DWORD, int>{CDDS_ITEMPREPAINT | CDDS_SUBITEM, 1}));
  EXPECT_EQ(stages[4].first, CDDS_ITEMPREPAINT);  // row 1 asked for no sub-item stages
  ctltest::NotifyAnswer() = nullptr;

  // Ticking a row below the visible ones scrolls it into view first.
  ASSERT_TRUE(plat::uitest::TickListViewRow(lv, 11));
  EXPECT_EQ(ListView_GetCheckState(lv, 11), 1u);
  EXPECT_GT(ListView_GetTopIndex(lv), 0);
}

}  // namespace
