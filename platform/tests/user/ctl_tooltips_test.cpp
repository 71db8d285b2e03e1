// Tooltips: when a tip shows, what it asks its tool's window, and what stops it.
#include <plat/machine.h>
#include <plat/uitest.h>

#include "ctl_test_parent.h"

namespace {

using ctltest::ControlTest;
using ctltest::Notes;

class ToolTips : public ControlTest {
 protected:
  void SetUp() override {
    plat::SetVirtualClock(true);
    ControlTest::SetUp();
  }
  void TearDown() override {
    ControlTest::TearDown();
    plat::SetVirtualClock(false);
  }
  HWND MakeTip() {
    HWND tip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, 0, 0, 0, 0, parent_,
                               nullptr, nullptr, nullptr);
    EXPECT_NE(tip, nullptr);
    return tip;
  }
  bool AddTool(HWND tip, HWND tool, LPWSTR text) {
    TOOLINFOW ti{};
    ti.cbSize = sizeof ti;
    ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    ti.hwnd = parent_;
    ti.uId = reinterpret_cast<UINT_PTR>(tool);
    ti.lpszText = text;
    return SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti)) != 0;
  }
};

TEST_F(ToolTips, CallbackTextShowsAfterTheInitialDelay) {
  HWND button = Make(u"Button", 60, BS_PUSHBUTTON, 20, 20, 80, 24, u"Help");
  HWND tip = MakeTip();
  ASSERT_TRUE(AddTool(tip, button, LPSTR_TEXTCALLBACKW));
  EXPECT_EQ(SendMessageW(tip, TTM_SETMAXTIPWIDTH, 0, 500), -1);
  SendMessageW(tip, TTM_SETDELAYTIME, TTDT_INITIAL, 300);
  SendMessageW(tip, TTM_SETDELAYTIME, TTDT_AUTOPOP, 8000);
  EXPECT_EQ(SendMessageW(tip, TTM_GETDELAYTIME, TTDT_AUTOPOP, 0), 8000);
  int asked = 0;
  ctltest::NotifyAnswer() = [&asked, button](NMHDR* h) -> LRESULT {
    if (h->code == TTN_GETDISPINFOW) {
      ++asked;
      EXPECT_EQ(h->idFrom, reinterpret_cast<UINT_PTR>(button));
      auto* di = reinterpret_cast<NMTTDISPINFOW*>(h);
      di->lpszText = const_cast<LPWSTR>(u"Opens the printer's help");
    }
    return 0;
  };
  DWORD start = GetTickCount();
  EXPECT_EQ(plat::uitest::HoverForToolTip(button), u"Opens the printer's help");
  EXPECT_GE(GetTickCount() - start, 300u);
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(IsWindowVisible(tip));
  EXPECT_EQ(ControlTest::Codes(WM_NOTIFY), (std::vector<int>{static_cast<int>(TTN_GETDISPINFOW), static_cast<int>(TTN_SHOW)}));

  // The automatic pop-down delay hides it again.
  plat::uitest::PumpFor(8100);
  EXPECT_FALSE(IsWindowVisible(tip));
  EXPECT_EQ(ControlTest::Codes(WM_NOTIFY).back(), static_cast<int>(TTN_POP));
  DestroyWindow(tip);
}

TEST_F(ToolTips, InactiveTipsAndDeletedToolsStayHidden) {
  HWND button = Make(u"Button", 61, BS_PUSHBUTTON, 20, 20, 80, 24, u"Help");
  HWND other = Make(u"Button", 62, BS_PUSHBUTTON, 200, 20, 80, 24, u"Other");
  HWND tip = MakeTip();
  ASSERT_TRUE(AddTool(tip, button, const_cast<LPWSTR>(u"first")));
  EXPECT_EQ(SendMessageW(tip, TTM_GETTOOLCOUNT, 0, 0), 1);

  SendMessageW(tip, TTM_ACTIVATE, FALSE, 0);
  EXPECT_EQ(plat::uitest::HoverForToolTip(button, 2000), u"");
  plat::uitest::MoveMouse(POINT{0, 0});
  SendMessageW(tip, TTM_ACTIVATE, TRUE, 0);

  TOOLINFOW ti{};
  ti.cbSize = sizeof ti;
  ti.uFlags = TTF_IDISHWND;
  ti.hwnd = parent_;
  ti.uId = reinterpret_cast<UINT_PTR>(button);
  ti.lpszText = const_cast<LPWSTR>(u"second");
  SendMessageW(tip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&ti));
  EXPECT_EQ(plat::uitest::HoverForToolTip(button), u"second");
  // Leaving the tool pops the tip.
  plat::uitest::Hover(other, 300);
  EXPECT_FALSE(IsWindowVisible(tip));
  SendMessageW(tip, TTM_POP, 0, 0);

  SendMessageW(tip, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
  EXPECT_EQ(SendMessageW(tip, TTM_GETTOOLCOUNT, 0, 0), 0);
  plat::uitest::MoveMouse(POINT{0, 0});
  EXPECT_EQ(plat::uitest::HoverForToolTip(button, 2000), u"");
  // The button works as before once its subclass is gone.
  EXPECT_TRUE(plat::uitest::Click(button));
  DestroyWindow(tip);
}

}  // namespace
