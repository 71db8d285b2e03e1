// The link list on a test page whose owner custom-draws its cells from the
// records: the set-up, link and plain looks, opening a link through the
// shell, the activation answers, and records that follow their rows.
#include "link_list.h"

#include <memory>

#include "skin_fixture.h"

namespace {

using namespace skintest;

constexpr int kList = 1301, kOther = 1302;
constexpr COLORREF kLinkBlue = RGB(0, 0, 255), kVisitedPurple = RGB(128, 0, 128);

// The owner draws each cell with its record's colour and font.
class ListPage : public TestPage {
 public:
  // The number is the dialog's id in the script that SetUp compiles.
  ListPage() : TestPage(800) {}
  void DoDataExchange(CDataExchange* dx) override { DDX_Control(dx, kList, list); }
  void OnCustomDraw(NMHDR* header, LRESULT* result) {
    auto* cd = reinterpret_cast<NMLVCUSTOMDRAW*>(header);
    switch (cd->nmcd.dwDrawStage) {
      // The list sends item notices only after this answer, and cell notices only after the next
      // one. Without either, the cell case below would never run and the default look would be
      // drawn.
      case CDDS_PREPAINT: *result = CDRF_NOTIFYITEMDRAW; return;
      case CDDS_ITEMPREPAINT: *result = CDRF_NOTIFYSUBITEMDRAW; return;
      case CDDS_ITEMPREPAINT | CDDS_SUBITEM: {
        // A cell that was never given a record, such as column 1 of a freshly inserted row, yields
        // null and keeps the default look.
        CLinkItem* record = list.GetCellLink(static_cast<int>(cd->nmcd.dwItemSpec), cd->iSubItem);
        if (!record) {
          *result = CDRF_DODEFAULT;
          return;
        }
        // The colour goes back through the structure, but the font is selected straight into the
        // context, which is why the answer has to be CDRF_NEWFONT.
        cd->clrText = record->m_bVisited ? record->m_pProperties->m_clrVisited : record->m_pProperties->m_clrText;
        ::SelectObject(cd->nmcd.hdc, record->m_pProperties->m_bUnderline ? list.m_LinkFont.m_hObject
                                                                         : list.m_PlainFont.m_hObject);
        *result = CDRF_NEWFONT;
        return;
      }
      default: *result = CDRF_DODEFAULT;
    }
  }
  CListCtrlLink list;
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(ListPage, TestPage)
  ON_NOTIFY(NM_CUSTOMDRAW, kList, &ListPage::OnCustomDraw)
END_MESSAGE_MAP()

class LinkList : public SkinTest {
 protected:
  void SetUp() override {
    SkinTest::SetUp();
    std::string dir = FixtureDir();
    WritePpm(dir + "/bg.ppm", 4, 4, kBackground);
    UseModule(CompileFixture(dir, "list.vxres", R"(LANGUAGE 0x0409
BITMAP 300 "bg.ppm"
DIALOG 800 { STYLE WS_POPUP | DS_SETFONT  POS 0 0 260 140  FONT 8 "MS Shell Dlg"
  CONTROL "" 1301 "SysListView32" LVS_SMALLICON | WS_BORDER | WS_TABSTOP 5 5 240 100
  CONTROL "Other" 1302 "Button" BS_PUSHBUTTON | WS_TABSTOP 5 115 50 14 }
)"));
    Show(page_);
    CListCtrlLink& list = page_.list;
    // This style is bit 0x1, which the 0x64 expected after InitLinkList does not contain, so the
    // first test also shows that earlier extended styles are replaced. The template's small-icon
    // view serves the same purpose for the view type.
    list.SetExtendedStyle(LVS_EX_GRIDLINES);
    list.InsertColumn(0, u"Printer", LVCFMT_LEFT, 120);
    list.InsertColumn(1, u"Address", LVCFMT_LEFT, 110);
    const char16_t* names[] = {u"Office", u"Hall", u"Lab"};
    const char16_t* links[] = {u"http://10.0.0.5", u"http://10.0.0.6", u"http://10.0.0.7"};
    for (int i = 0; i < 3; ++i) {
      list.InsertLinkItem(i, names[i]);
      list.SetLinkItemText(i, 1, links[i] + 7, links[i]);
    }
    // Called after the rows are in, as the first test expects row 0 to be selected and focused.
    list.InitLinkList();
    // Clearing the journal here lets each test count only the shell calls it caused itself.
    plat::JournalClear();
  }
  void TearDown() override {
    if (page_.m_hWnd) page_.DestroyWindow();
    SkinTest::TearDown();
  }
  // Pixels of one colour in a cell, and the longest run of them in one row.
  std::pair<int, int> Count(int row, int column, COLORREF c) {
    RECT cell{};
    page_.list.GetItemRect(row, &cell, LVIR_BOUNDS);
    // The bounds cover the whole row, so a cell starts after the widths of the columns before it:
    // 120 pixels in for column 1. The loop's own c hides the colour only within this statement.
    for (int c = 0; c < column; ++c) cell.left += page_.list.GetColumnWidth(c);
    cell.right = cell.left + page_.list.GetColumnWidth(column);
    int n = 0, longest = 0;
    for (int y = cell.top; y < cell.bottom; ++y) {
      int run = 0;
      for (int x = cell.left; x < cell.right; ++x) {
        bool hit = PixelAt(page_.list.m_hWnd, x, y) == c;
        n += hit;
        // A miss ends the run: hit, hit, miss, hit counts 3 pixels with a longest run of 2. Runs
        // do not carry over to the next pixel row.
        run = hit ? run + 1 : 0;
        longest = std::max(longest, run);
      }
    }
    return {n, longest};
  }
  std::vector<std::string> ShellOpens() {
    std::vector<std::string> out;
    for (const auto& e : plat::JournalEntries("shell")) out.push_back(e.text);
    return out;
  }
  // Paints the list without the focus, so the selected row is not highlighted.
  void Repaint() {
    ::SetFocus(::GetDlgItem(page_.m_hWnd, kOther));
    page_.list.Invalidate();
    plat::uitest::PumpUntilIdle();
  }
  LRESULT Activate(int subItem, int y, UINT changed) {
    NMITEMACTIVATE nm{};
    nm.hdr.hwndFrom = page_.list.m_hWnd;
    nm.hdr.idFrom = kList;
    nm.hdr.code = LVN_ITEMACTIVATE;
    // With no item given, the list has to find the row from the action point.
    nm.iItem = -1;
    nm.iSubItem = subItem;
    nm.ptAction = POINT{5, y};
    nm.uChanged = changed;
    // Neither expected answer is -7, so a handler that leaves the result alone fails the
    // comparison.
    LRESULT result = -7;
    EXPECT_TRUE(page_.list.OnChildNotify(WM_NOTIFY, kList, reinterpret_cast<LPARAM>(&nm), &result));
    return result;
  }
  ListPage page_;
};

TEST_F(LinkList, InitSetsReportViewStylesSelectionAndFonts) {
  CListCtrlLink& list = page_.list;
  EXPECT_EQ(list.GetStyle() & LVS_TYPEMASK, static_cast<DWORD>(LVS_REPORT));
  EXPECT_EQ(list.GetExtendedStyle(), 0x64u);
  EXPECT_EQ(list.GetItemState(0, LVIS_SELECTED | LVIS_FOCUSED), static_cast<UINT>(LVIS_SELECTED | LVIS_FOCUSED));
  EXPECT_EQ(::GetFocus(), list.m_hWnd);
  LOGFONTW link{}, plain{};
  ASSERT_TRUE(list.m_LinkFont.GetLogFont(&link));
  ASSERT_TRUE(list.m_PlainFont.GetLogFont(&plain));
  EXPECT_EQ(link.lfUnderline, 1);
  EXPECT_EQ(plain.lfUnderline, 0);
  EXPECT_EQ(list.m_PlainProperties.m_clrText, 0u);
  EXPECT_EQ(CListCtrlLink::CellKey(3, 1), CString(u"3 x 1"));
}

TEST_F(LinkList, LinkCellsOpenOnceAndShowVisitedAtTheNextPaint) {
  Repaint();
  ASSERT_TRUE(plat::gdi::SaveWindowPng(page_.m_hWnd, PngPath("link_list")));
  // The pixel count proves the colour and the longest run proves the underline, since letters this
  // small have no stroke 12 pixels wide.
  auto link = Count(1, 1, kLinkBlue);
  EXPECT_GT(link.first, 0);
  EXPECT_GE(link.second, 12);  // the underline
  EXPECT_GT(Count(1, 0, RGB(0, 0, 0)).first, 0);
  EXPECT_EQ(Count(1, 0, kLinkBlue).first, 0);

  ASSERT_TRUE(plat::uitest::ClickListViewCell(page_.list.m_hWnd, 1, 1));
  EXPECT_EQ(ShellOpens().size(), 1u);
  ASSERT_FALSE(ShellOpens().empty());
  EXPECT_NE(ShellOpens()[0].find("http://10.0.0.6"), std::string::npos);
  // The record is marked as soon as the click is handled, while the purple is checked only after a
  // repaint.
  EXPECT_TRUE(page_.list.GetCellLink(1, 1)->m_bVisited);
  Repaint();
  ASSERT_TRUE(plat::gdi::SaveWindowPng(page_.m_hWnd, PngPath("link_list_visited")));
  EXPECT_GT(Count(1, 1, kVisitedPurple).first, 0);
  EXPECT_EQ(Count(1, 1, kLinkBlue).first, 0);

  // A plain cell opens nothing.
  ASSERT_TRUE(plat::uitest::ClickListViewCell(page_.list.m_hWnd, 2, 0));
  EXPECT_EQ(ShellOpens().size(), 1u);
}

TEST_F(LinkList, ActivationAnswers) {
  RECT last{};
  page_.list.GetItemRect(2, &last, LVIR_BOUNDS);
  EXPECT_EQ(Activate(1, last.bottom + 40, 0), 1);  // below the last row
  // The point is on the last row, yet a notice that reports a state change is answered with 0 and
  // opens nothing.
  EXPECT_EQ(Activate(1, last.top + 2, LVIF_STATE), 0);
  EXPECT_TRUE(ShellOpens().empty());
  // The same point without the change flag opens the link. The answer 1 also came for the point
  // below the rows, so only the shell count tells the two apart.
  EXPECT_EQ(Activate(1, last.top + 2, 0), 1);
  EXPECT_EQ(ShellOpens().size(), 1u);
}

TEST_F(LinkList, RecordsFollowTheirRowsAndRefillingReplaces) {
  CListCtrlLink& list = page_.list;
  list.DeleteItem(0);
  ASSERT_NE(list.GetCellLink(0, 1), nullptr);
  // With row 0 gone, the records of rows 1 and 2 move up to 0 and 1, and nothing may remain under
  // row 2.
  EXPECT_EQ(list.GetCellLink(0, 1)->m_strLink, CString(u"http://10.0.0.6"));
  EXPECT_EQ(list.GetCellLink(1, 1)->m_strLink, CString(u"http://10.0.0.7"));
  EXPECT_EQ(list.GetCellLink(2, 1), nullptr);
  list.InsertLinkItem(0, u"New");
  // The insertion pushes both records down again, and the new row has no record in column 1 until
  // one is set.
  EXPECT_EQ(list.GetCellLink(0, 1), nullptr);
  EXPECT_EQ(list.GetCellLink(1, 1)->m_strLink, CString(u"http://10.0.0.6"));
  // A real click checks that opening uses the moved records too: row 2 must open the address
  // ending in 7.
  ASSERT_TRUE(plat::uitest::ClickListViewCell(list.m_hWnd, 2, 1));
  ASSERT_EQ(ShellOpens().size(), 1u);
  EXPECT_NE(ShellOpens()[0].find("http://10.0.0.7"), std::string::npos);

  // Refilling a cell frees its record (the leak check sees the old one go).
  CLinkItem* before = list.GetCellLink(1, 1);
  list.SetLinkItemText(1, 1, u"plain now");
  CLinkItem* after = list.GetCellLink(1, 1);
  ASSERT_NE(after, nullptr);
  EXPECT_NE(after, before);
  // Text set without a link still gets a record, but with an empty address and the shared plain
  // look.
  EXPECT_TRUE(after->m_strLink.IsEmpty());
  EXPECT_EQ(after->m_pProperties, &list.m_PlainProperties);
  list.DeleteAllItems();
  // Deleting all rows at once must empty the map just as deleting single rows does.
  EXPECT_TRUE(list.m_CellMap.empty());
}

}  // namespace
