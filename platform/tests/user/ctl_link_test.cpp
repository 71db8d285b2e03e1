// The SysLink control: its markup, the NM_CLICK and NM_RETURN notices with
// their NMLINK, the item calls, and how it paints.
#include <gtest/gtest.h>
#include <plat/gditest.h>
#include <plat/machine.h>
#include <plat/uitest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "run_output.h"

namespace {

struct LinkNote {
  UINT code;
  int id;
  int link;
  std::u16string linkId, url;
};
std::vector<LinkNote> g_notes;

LRESULT CALLBACK ParentProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NOTIFY) {
    auto* nm = reinterpret_cast<NMLINK*>(lParam);
    if (nm->hdr.code == static_cast<UINT>(NM_CLICK) || nm->hdr.code == static_cast<UINT>(NM_RETURN))
      g_notes.push_back(LinkNote{nm->hdr.code, static_cast<int>(nm->hdr.idFrom), nm->item.iLink, nm->item.szID,
                                 nm->item.szUrl});
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

class SysLink : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSW wc{};
    wc.lpfnWndProc = ParentProc;
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = u"LinkTestParent";
    RegisterClassW(&wc);
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_LINK_CLASS};
    InitCommonControlsEx(&icc);
    parent_ = CreateWindowExW(0, u"LinkTestParent", u"", WS_POPUP | WS_VISIBLE, 100, 100, 320, 120, nullptr, nullptr,
                              nullptr, nullptr);
    g_notes.clear();
  }
  void TearDown() override { DestroyWindow(parent_); }
  HWND Make(const char16_t* markup, int id = 1092, int width = 300) {
    return CreateWindowExW(0, WC_LINK, markup, WS_CHILD | WS_VISIBLE | WS_TABSTOP, 10, 10, width, 40, parent_,
                           reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), nullptr, nullptr);
  }
  static std::vector<std::pair<std::u16string, std::u16string>> Items(HWND link) {
    std::vector<std::pair<std::u16string, std::u16string>> out;
    for (int i = 0;; ++i) {
      LITEM item{};
      item.mask = LIF_ITEMINDEX | LIF_ITEMID | LIF_URL;
      item.iLink = i;
      if (!SendMessageW(link, LM_GETITEM, 0, reinterpret_cast<LPARAM>(&item))) return out;
      out.emplace_back(item.szID, item.szUrl);
    }
  }
  HWND parent_ = nullptr;
};

TEST_F(SysLink, MarkupGivesLinksWithTheirIdsAndUrls) {
  using Items_ = std::vector<std::pair<std::u16string, std::u16string>>;
  struct Case {
    const char16_t* markup;
    Items_ items;
  } cases[] = {
      {u"\u8fd4\u56de<a>\u4e00\u952e\u5b89\u88c5</a>", {{u"", u""}}},
      {u"Read <a href=\"https://vx.example/guide.pdf\" id=guide>the guide</a> or the <A ID='lic'>licence</A>.",
       {{u"guide", u"https://vx.example/guide.pdf"}, {u"lic", u""}}},
      {u"<b>bold</b> <apple> no links", {}},
      {u"<a href=x>unclosed", {{u"", u"x"}}},
  };
  for (const Case& c : cases) {
    HWND link = Make(c.markup);
    EXPECT_EQ(Items(link), c.items) << plat::Utf8(c.markup);
    WCHAR text[128];
    GetWindowTextW(link, text, 128);
    EXPECT_EQ(std::u16string(text), c.markup);  // the window text keeps the markup
    DestroyWindow(link);
  }
  HWND link = Make(u"<a>one</a>");
  SetWindowTextW(link, u"<a id=a>x</a> <a id=b>y</a>");
  EXPECT_EQ(Items(link), (Items_{{u"a", u""}, {u"b", u""}}));
  LITEM byId{};
  byId.mask = LIF_ITEMID | LIF_STATE;
  byId.stateMask = LIS_ENABLED;
  memcpy(byId.szID, u"b", 4);
  ASSERT_TRUE(SendMessageW(link, LM_GETITEM, 0, reinterpret_cast<LPARAM>(&byId)));
  EXPECT_EQ(byId.iLink, 1);
  EXPECT_EQ(byId.state, static_cast<UINT>(LIS_ENABLED));
}

TEST_F(SysLink, ClickAndReturnNotifyTheParentWithTheLink) {
  HWND link = Make(u"See <a id=\"guide\" href=\"guide.pdf\">the guide</a> or <a id=\"lic\">licence</a>", 1008);
  plat::uitest::PumpUntilIdle();
  ASSERT_TRUE(plat::uitest::ClickLink(link, 1));
  ASSERT_EQ(g_notes.size(), 1u);
  EXPECT_EQ(g_notes[0].code, static_cast<UINT>(NM_CLICK));
  EXPECT_EQ(g_notes[0].id, 1008);
  EXPECT_EQ(g_notes[0].link, 1);
  EXPECT_EQ(g_notes[0].linkId, u"lic");
  ASSERT_TRUE(plat::uitest::ClickLink(link, 0));
  ASSERT_EQ(g_notes.size(), 2u);
  EXPECT_EQ(g_notes[1].url, u"guide.pdf");
  EXPECT_FALSE(plat::uitest::ClickLink(link, 2));

  // A press on the plain text ("See") says nothing.
  LHITTESTINFO hit{};
  hit.pt = POINT{2, 5};
  EXPECT_FALSE(SendMessageW(link, LM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
  POINT plain{12, 15};  // screen point 2, 5 inside the control
  ClientToScreen(parent_, &plain);
  ASSERT_TRUE(plat::uitest::PressMouse(link, plain));
  plat::uitest::ReleaseMouse(plain);
  EXPECT_EQ(g_notes.size(), 2u);

  // The clicked link has the focus: Return and Space send NM_RETURN for it.
  g_notes.clear();
  ASSERT_TRUE(plat::uitest::ClickLink(link, 1));
  plat::uitest::PressKey(VK_RETURN);
  plat::uitest::PressKey(VK_SPACE);
  ASSERT_EQ(g_notes.size(), 3u);
  EXPECT_EQ(g_notes[1].code, static_cast<UINT>(NM_RETURN));
  EXPECT_EQ(g_notes[1].link, 1);
  EXPECT_EQ(g_notes[2].code, static_cast<UINT>(NM_RETURN));
}

TEST_F(SysLink, PaintsLinksInTheHotLightColourUnderlined) {
  HWND link = Make(u"Back to <a>one-click install</a>");
  plat::uitest::PumpUntilIdle();
  std::string png = plat::test::RunOutputFolder("window_pictures") + "/ctl_link.png";
  ASSERT_TRUE(plat::gdi::SaveWindowPng(parent_, png));
  LHITTESTINFO hit{};
  // Find the link's box by hit-testing along the first line.
  int left = -1, right = -1;
  for (int x = 0; x < 300; ++x) {
    hit.pt = POINT{x, 6};
    if (SendMessageW(link, LM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit))) {
      if (left < 0) left = x;
      right = x;
    }
  }
  ASSERT_GT(left, 0);
  HDC dc = GetDC(link);
  int height = static_cast<int>(SendMessageW(link, LM_GETIDEALHEIGHT, 0, 0));
  ASSERT_GT(height, 8);
  int hot = 0, black = 0, hotRowsBelowText = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < 300; ++x) {
      COLORREF c = GetPixel(dc, x, y);
      if (c == GetSysColor(COLOR_HOTLIGHT)) {
        ++hot;
        EXPECT_TRUE(x >= left && x <= right + 1) << x;
        if (y >= height - 4) ++hotRowsBelowText;
      } else if (GetRValue(c) < 110 && GetGValue(c) < 110 && GetBValue(c) < 110 && GetBValue(c) - GetRValue(c) < 30) {
        ++black;  // dark grey to black: the plain text, smoothed
        EXPECT_LT(x, left) << x;  // the plain text lies before the link
      }
    }
  ReleaseDC(link, dc);
  EXPECT_GT(hot, 20);
  EXPECT_GT(black, 20);
  EXPECT_GT(hotRowsBelowText, (right - left) / 2);  // the underline
}

}  // namespace
