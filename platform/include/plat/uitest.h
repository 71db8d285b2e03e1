// The test driver that acts as a user on the headless window manager.
// Input goes through the message queue exactly as the system's input does
// (mouse and key messages posted to the window under the pointer or with
// the focus; a window without the capture is hit-tested and asked for the
// cursor first, and a point outside its client area gives the non-client
// mouse message), and the driver then pumps messages until the thread is idle,
// passing each through the filter of the message loop running on the
// thread, as that loop would: a dialog box's keyboard handling, the
// framework's PreTranslateMessage walk inside its modal loops and its
// application loop. With no loop running, a framework program's messages
// pass its application object's filter, others their dialog's.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <string_view>

namespace plat::uitest {

// Pumps this thread's messages until none is left (WM_PAINT and due
// timers included). Returns the number of messages handled.
int PumpUntilIdle();
// Pumps, waiting on the machine clock, until `done` holds or `timeoutMs` of
// machine time passed. True when `done` held.
bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs);
// Lets `ms` of machine time pass while pumping (timers fire on the way).
void PumpFor(DWORD ms);

// A left click in the middle of a window (control), as the mouse gives it:
// the pointer moves there, then button down and up. False when the window
// is hidden or disabled, or another window lies on top of the point.
bool Click(HWND hwnd);
bool DoubleClick(HWND hwnd);
// Moves the pointer over a window and waits for the hover time to pass.
void Hover(HWND hwnd, DWORD hoverMs = 500);
// Moves the pointer to a screen point (WM_MOUSEMOVE, WM_MOUSELEAVE of a tracked window).
void MoveMouse(POINT screen);
// Presses the left button at screen point `from` (on `hwnd` or a child),
// moves the pointer to `to` and releases it there: a drag. False when the
// press does not land on `hwnd`.
bool Drag(HWND hwnd, POINT from, POINT to);
// The same in steps, for a press that leaves a window and comes back:
// PressMouse presses the left button at screen point `at` (false when it
// does not land on `hwnd` or a child), MoveMouse moves with the button held,
// ReleaseMouse lets it go at `at` (to the window that holds the capture, else
// the one pressed).
bool PressMouse(HWND hwnd, POINT at);
void ReleaseMouse(POINT at);

// Key presses to the window with the focus (down, up).
void PressKey(UINT vk);
void PressKeyWith(UINT modifierVk, UINT vk);
// F1 on the focused control.
void PressF1();
// Focuses `edit` (clicking it unless it has the focus already) and types
// each character as a key press, which TranslateMessage turns into WM_CHAR.
void TypeText(HWND edit, std::u16string_view text);
// Leaves a field as a user does with Tab (focus moves to the next control).
void LeaveField(HWND field);

// A user's choice of entry `index` in a combo box: opens the list, picks
// the entry (CBN_SELENDOK, CBN_CLOSEUP, CBN_SELCHANGE as Windows sends).
bool ChooseComboItem(HWND combo, int index);
// A click on entry `index` of a list box (LBN_SELCHANGE, LBN_DBLCLK).
bool ChooseListItem(HWND list, int index, bool doubleClick = false);
// A click on the check box of list-view row `row` (scrolled into view first).
bool TickListViewRow(HWND listView, int row);
// A click (or double click) on a list-view cell, and on a column header.
bool ClickListViewCell(HWND listView, int row, int column, bool doubleClick = false);
bool ClickListViewColumn(HWND listView, int column);
// A click on a list-view cell with the Ctrl key held: in a list with more than
// one selection the row's selection flips and the others keep theirs.
bool CtrlClickListViewCell(HWND listView, int row, int column);
// A click on link `index` (0 first) of a SysLink control: NM_CLICK with its
// NMLINK to the parent. False when the control is hidden or has no such link.
bool ClickLink(HWND link, int index = 0);
// Drags a trackbar's thumb to `position` with the mouse (TB_THUMBTRACK,
// TB_THUMBPOSITION, TB_ENDTRACK to the parent). False outside the range.
bool DragTrackbar(HWND trackbar, int position);
// A click on the up (or right) arrow of an up-down control, or the other one.
bool PressUpDownArrow(HWND upDown, bool up);
// Rests the pointer on `tool` and pumps, on the machine clock, until a
// tooltip of this thread shows (at most `maxMs`); returns its text, empty
// when none showed.
std::u16string HoverForToolTip(HWND tool, DWORD maxMs = 5000);

// Modal dialogs run their own loop: a script entry runs inside that loop
// each time a modal dialog goes idle, in order. A modal dialog that goes
// idle with no script entry and nothing else to wait for fails the test.
void OnModalIdle(std::function<void(HWND dialog)> action);
size_t PendingModalScript();
// Drops the actions no modal loop took (the test main does at each test's end,
// so that one test's action never runs in another's dialog).
void ClearModalScript();

}  // namespace plat::uitest
