// Progress bar, trackbar and up-down: ranges, positions, and which moves
// reach the parent.
#include <plat/uitest.h>

#include "ctl_test_parent.h"

namespace {

using ctltest::ControlTest;
using ctltest::Notes;

// Adds nothing to the shared fixture; it gives these tests their own suite name.
class Bars : public ControlTest {};

TEST_F(Bars, ProgressRangesPositionsAndStepWrap) {
  HWND p = Make(PROGRESS_CLASSW, 30, 0, 0, 0, 200, 16);
  // PBM_SETRANGE packs low and high into lParam and answers the previous range.
  EXPECT_EQ(SendMessageW(p, PBM_SETRANGE, 0, 0x640000), MAKELRESULT(0, 100));
  // Setting the step answers the previous one, which shows the default of 10.
  EXPECT_EQ(SendMessageW(p, PBM_SETSTEP, 30, 0), 10);
  // The rows run in order on one control, so each `previous` equals the `after` of the row before
  // it. Setting a position clamps it, while stepping past the end wraps: 95 + 30 = 125, which is
  // 100 too far and lands on 25.
  struct Case {
    UINT msg;
    WPARAM w;
    LRESULT previous;
    int after;
  } cases[] = {
      {PBM_SETPOS, 50, 0, 50},     {PBM_SETPOS, 500, 50, 100},  // clamped to the range
      {PBM_SETPOS, 40, 100, 40},   {PBM_DELTAPOS, 25, 40, 65},
      {PBM_STEPIT, 0, 65, 95},     {PBM_STEPIT, 0, 95, 25},    // 125 wraps round to 25
      {PBM_STEPIT, 0, 25, 55},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SendMessageW(p, c.msg, c.w, 0), c.previous) << c.msg;
    EXPECT_EQ(SendMessageW(p, PBM_GETPOS, 0, 0), c.after) << c.msg;
  }
  EXPECT_EQ(SendMessageW(p, PBM_SETRANGE32, 10, 20), MAKELRESULT(0, 100));
  // The position was 55 after the table, and the new range of 10 to 20 pulls it down to its upper
  // limit.
  EXPECT_EQ(SendMessageW(p, PBM_GETPOS, 0, 0), 20);
  PBRANGE r{};
  // With TRUE in wParam the message returns the low limit, and it fills the structure with both.
  EXPECT_EQ(SendMessageW(p, PBM_GETRANGE, TRUE, reinterpret_cast<LPARAM>(&r)), 10);
  EXPECT_EQ(r.iHigh, 20);
  EXPECT_EQ(SendMessageW(p, PBM_SETBARCOLOR, 0, RGB(0, 128, 0)), static_cast<LRESULT>(CLR_DEFAULT));
  EXPECT_EQ(SendMessageW(p, PBM_SETBARCOLOR, 0, RGB(1, 2, 3)), static_cast<LRESULT>(RGB(0, 128, 0)));
  // The background has a colour of its own, so its previous value is still the default although
  // the bar colour was set twice.
  EXPECT_EQ(SendMessageW(p, PBM_SETBKCOLOR, 0, RGB(9, 9, 9)), static_cast<LRESULT>(CLR_DEFAULT));
  EXPECT_TRUE(Notes().empty());  // a progress bar tells nobody anything
}

TEST_F(Bars, TrackbarProgramMovesAreSilentUserMovesScroll) {
  HWND t = Make(TRACKBAR_CLASSW, 31, WS_TABSTOP | TBS_AUTOTICKS, 10, 10, 220, 30);
  SendMessageW(t, TBM_SETRANGE, TRUE, MAKELPARAM(0, 10));
  SendMessageW(t, TBM_SETPOS, TRUE, 4);
  SendMessageW(t, TBM_SETTICFREQ, 2, 0);
  // The answer is the previous page size: 20 is still in force although the range was narrowed to
  // 0 to 10.
  EXPECT_EQ(SendMessageW(t, TBM_SETPAGESIZE, 0, 3), 20);
  EXPECT_EQ(SendMessageW(t, TBM_SETLINESIZE, 0, 1), 1);
  SendMessageW(t, TBM_SETPOS, TRUE, 99);
  EXPECT_EQ(SendMessageW(t, TBM_GETPOS, 0, 0), 10);  // clamped
  SendMessageW(t, TBM_SETRANGEMAX, TRUE, 8);
  // Lowering the maximum below the current position moves the position with it, from 10 to 8.
  EXPECT_EQ(SendMessageW(t, TBM_GETPOS, 0, 0), 8);
  SendMessageW(t, TBM_SETPOS, TRUE, 4);
  EXPECT_TRUE(Notes().empty());

  SetFocus(t);
  plat::uitest::PressKey(VK_RIGHT);
  EXPECT_EQ(SendMessageW(t, TBM_GETPOS, 0, 0), 5);
  // Page Up moves towards the minimum by the page size set above: 5 - 3 = 2. Each key press
  // reports its move and then an end of tracking.
  plat::uitest::PressKey(VK_PRIOR);
  EXPECT_EQ(SendMessageW(t, TBM_GETPOS, 0, 0), 2);
  EXPECT_EQ(Codes(WM_HSCROLL), (std::vector<int>{TB_LINEDOWN, TB_ENDTRACK, TB_PAGEUP, TB_ENDTRACK}));

  Notes().clear();
  ASSERT_TRUE(plat::uitest::DragTrackbar(t, 6));
  EXPECT_EQ(SendMessageW(t, TBM_GETPOS, 0, 0), 6);
  std::vector<int> codes = Codes(WM_HSCROLL);
  // The number of tracking notices during a drag is left open, so only the first and the last two
  // are checked, and three is the least that can hold them.
  ASSERT_GE(codes.size(), 3u);
  EXPECT_EQ(codes.front(), TB_THUMBTRACK);
  EXPECT_EQ(codes[codes.size() - 2], TB_THUMBPOSITION);
  EXPECT_EQ(codes.back(), TB_ENDTRACK);
  EXPECT_EQ(Notes()[Notes().size() - 2].scrollPos, 6);  // the position rides in the high word
}

TEST_F(Bars, UpDownDeltaPosCanCancelAndWritesTheBuddy) {
  HWND edit = Make(u"Edit", 40, WS_TABSTOP, 10, 10, 60, 20, u"7");
  HWND ud = Make(UPDOWN_CLASSW, 41, UDS_SETBUDDYINT | UDS_ALIGNRIGHT, 0, 0, 16, 20);
  // The default range runs from 100 down to 0.
  EXPECT_EQ(SendMessageW(ud, UDM_GETRANGE, 0, 0), MAKELRESULT(0, 100));
  EXPECT_EQ(SendMessageW(ud, UDM_SETBUDDY, reinterpret_cast<WPARAM>(edit), 0), 0);
  // The low limit is now below the high one, so from here on the up arrow raises the value.
  SendMessageW(ud, UDM_SETRANGE32, 0, 2000);
  EXPECT_EQ(SendMessageW(ud, UDM_GETPOS32, 0, 0), 7);  // read from the buddy
  // The message answers the old position, 7, while the new one is clamped from 5000 to 2000.
  EXPECT_EQ(SendMessageW(ud, UDM_SETPOS32, 0, 5000), 7);
  WCHAR buf[16];
  GetWindowTextW(edit, buf, 16);
  EXPECT_EQ(std::u16string(buf), u"2,000");  // clamped, with the thousands separator
  SendMessageW(ud, UDM_SETPOS, 0, MAKELPARAM(10, 0));
  // One acceleration entry: from second 0 onwards each step is 5, so an arrow press takes 10 to
  // 15.
  UDACCEL accel{0, 5};
  EXPECT_TRUE(SendMessageW(ud, UDM_SETACCEL, 1, reinterpret_cast<LPARAM>(&accel)));
  Notes().clear();

  ASSERT_TRUE(plat::uitest::PressUpDownArrow(ud, true));
  EXPECT_EQ(SendMessageW(ud, UDM_GETPOS32, 0, 0), 15);
  GetWindowTextW(edit, buf, 16);
  EXPECT_EQ(std::u16string(buf), u"15");
  ASSERT_FALSE(Notes().empty());
  EXPECT_EQ(Notes().front().code, static_cast<int>(UDN_DELTAPOS));
  // The notice comes before the move, so it carries the old position and the proposed change.
  EXPECT_EQ(Notes().front().ud.iPos, 10);
  EXPECT_EQ(Notes().front().ud.iDelta, 5);
  EXPECT_EQ(Codes(WM_VSCROLL), (std::vector<int>{SB_THUMBPOSITION, SB_ENDSCROLL}));

  // A nonzero answer to UDN_DELTAPOS keeps the position.
  ctltest::NotifyAnswer() = [](NMHDR* h) -> LRESULT { return h->code == UDN_DELTAPOS ? 1 : 0; };
  Notes().clear();
  ASSERT_TRUE(plat::uitest::PressUpDownArrow(ud, false));
  EXPECT_EQ(SendMessageW(ud, UDM_GETPOS32, 0, 0), 15);
  // The refused step sends no position notice, but releasing the arrow still reports the end of
  // scrolling.
  EXPECT_EQ(Codes(WM_VSCROLL), (std::vector<int>{SB_ENDSCROLL}));
}

// The default range has its lower end at 100 and its upper end at 0. The up arrow heads for the
// upper end, so it lowers the value from 1 to 0 and then stays there.
TEST_F(Bars, UpDownDefaultRangeUpArrowLowersTheValueAndStopsAtTheEnd) {
  HWND ud = Make(UPDOWN_CLASSW, 42, 0, 0, 0, 16, 24);
  SendMessageW(ud, UDM_SETPOS, 0, MAKELPARAM(1, 0));
  ASSERT_TRUE(plat::uitest::PressUpDownArrow(ud, true));
  // Only the low word is the position; the high word of this answer is an error flag.
  EXPECT_EQ(LOWORD(SendMessageW(ud, UDM_GETPOS, 0, 0)), 0);
  EXPECT_EQ(Notes().front().ud.iDelta, -1);
  ASSERT_TRUE(plat::uitest::PressUpDownArrow(ud, true));
  EXPECT_EQ(LOWORD(SendMessageW(ud, UDM_GETPOS, 0, 0)), 0);  // no wrap without UDS_WRAP
}

}  // namespace
