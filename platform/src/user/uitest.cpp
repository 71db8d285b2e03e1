// The test driver of plat/uitest.h.
#include <plat/machine.h>
#include <plat/uitest.h>

#include <algorithm>
#include <deque>

#include "mfc_internal.h"
#include "wm_window.h"

namespace plat::wm {
// Drives the program's windows as a user would: it turns clicks, drags, key presses and typed text
// into window messages posted to the calling thread and then pumps that thread until the queue is
// empty. Mouse helpers come down to ButtonDown and ButtonUp, which go through PostMouse; key
// helpers come down to PressKey, which goes through PostKey. Key and button state is set through
// wm::SetKeyDown before the matching message is posted, so handlers that ask for the state see it
// agree. A separate queue of actions, filled by OnModalIdle, is consumed one at a time by
// wm::ModalIdle with the dialog's handle.
void ComboUserChoose(HWND hwnd, int index);
void ListBoxUserChoose(HWND hwnd, int index, bool doubleClick);
// The point helpers give client coordinates of the window passed in; callers convert them with
// ToScreen and use them only after a true result.
bool ListViewCheckBoxPoint(HWND hwnd, int row, POINT* out);
bool ListViewCellPoint(HWND hwnd, int row, int column, POINT* out);
bool LinkItemPoint(HWND hwnd, int index, POINT* out);
bool ListViewHeaderPoint(HWND hwnd, int column, POINT* out);
}  // namespace plat::wm

namespace plat::uitest {
namespace {

// Guards g_script only; g_pressed is read and written without it.
std::mutex g_scriptLock;
HWND g_pressed = nullptr;  // the window PressMouse pressed, until ReleaseMouse
std::deque<std::function<void(HWND)>> g_script;

// The dialog whose keyboard handling a message goes through, as the
// message loop of a dialog program passes it.
HWND DialogFor(HWND hwnd) {
  // The walk keeps overwriting `found`, so the outermost dialog wins: for an edit on a child
  // dialog page inside a dialog, the outer dialog is returned. It ends at the first window without
  // WS_CHILD, after testing that window itself, so it does not cross from a popup to its owner.
  HWND found = nullptr;
  for (HWND h = hwnd; h; h = GetAncestor(h, GA_PARENT)) {
    if (h == GetDesktopWindow()) break;
    if (wm::IsDialogWindow(h)) found = h;
    if (!(GetWindowLongW(h, GWL_STYLE) & WS_CHILD)) break;
  }
  return found;
}

// A message passes the filter of the loop running on this thread, as that
// loop would pass it; with no loop running, the program's own filter (the
// application object's) or else the keyboard handling of its dialog.
bool PreTranslate(MSG* m) {
  wm::LoopFilter filter;
  // A true result means the filter consumed the message, and DispatchOne then neither translates
  // nor dispatches it.
  if (wm::CurrentLoopFilter(&filter)) return filter(m);
  if (AfxGetApp()) return afx_detail::AfxLoopFilter(nullptr, m);
  HWND dlg = m->hwnd ? DialogFor(m->hwnd) : nullptr;
  return dlg && IsDialogMessageW(dlg, m);
}

bool DispatchOne() {
  MSG m;
  if (!PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) return false;
  if (m.message == WM_QUIT) {
    // The quit message was just removed from the queue, so it is posted again for the program's
    // own loop to find. Returning false ends the pump; carrying on would fetch the same quit again
    // and again.
    PostQuitMessage(static_cast<int>(m.wParam));
    return false;
  }
  if (!PreTranslate(&m)) {
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
  return true;
}

// Builds the lParam of a key message: repeat count 1 in the low word, the virtual key itself in
// the scan code bits, and for a release the previous-state and transition bits. VK_TAB (9) gives
// 0x00090001 when pressed and 0xC0090001 when released.
LPARAM KeyParam(UINT vk, bool up) {
  LPARAM l = 1;
  l |= static_cast<LPARAM>((vk & 0xFF)) << 16;
  if (up) l |= (static_cast<LPARAM>(1) << 30) | (static_cast<LPARAM>(1) << 31);
  return l;
}

void PostKey(UINT msg, UINT vk) {
  // The target is looked up for each message, so a key-down that moves the focus sends its key-up
  // to the newly focused window. With neither a focus nor an active window the key is dropped.
  HWND target = GetFocus();
  if (!target) target = GetActiveWindow();
  if (!target) return;
  bool alt = GetKeyState(VK_MENU) < 0;
  UINT m = msg;
  // Alt held, or Alt itself, turns the message into its WM_SYS form. The test for Alt itself
  // matters on release, when PressKey has already cleared its state and `alt` is false.
  if (alt || vk == VK_MENU) m = msg == WM_KEYDOWN ? WM_SYSKEYDOWN : WM_SYSKEYUP;
  // The direction is taken from `msg`, not `m`, because `m` may by now be WM_SYSKEYUP.
  LPARAM l = KeyParam(vk, msg == WM_KEYUP);
  if (alt) l |= static_cast<LPARAM>(1) << 29;
  PostMessageW(target, m, vk, l);
}

// Mouse input at a screen point for `target`, as the system delivers it:
// a window that holds the capture gets client messages; any other is asked
// where the point lies (WM_NCHITTEST) and for the cursor (WM_SETCURSOR),
// and gets the client message only over its client area, else the
// non-client one with the hit-test code and the screen point.
void PostMouse(HWND target, UINT clientMessage, WPARAM keys, POINT screen) {
  if (GetCapture() != target) {
    LRESULT hit = SendMessageW(target, WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y));
    // Sent messages run the window's own code at once, and that code may destroy the window, hence
    // a check after each send.
    if (!IsWindow(target)) return;
    SendMessageW(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target), MAKELPARAM(hit, clientMessage));
    if (!IsWindow(target)) return;
    if (hit != HTCLIENT) {
      // Client and non-client mouse messages run in the same order from their move message, so
      // shifting the base converts one to the other: WM_LBUTTONDOWN 0x201 - 0x200 + 0xA0 = 0xA1,
      // WM_NCLBUTTONDOWN.
      PostMessageW(target, clientMessage - WM_MOUSEMOVE + WM_NCMOUSEMOVE, static_cast<WPARAM>(hit),
                   MAKELPARAM(screen.x, screen.y));
      return;
    }
  }
  POINT c = screen;
  ScreenToClient(target, &c);
  PostMessageW(target, clientMessage, keys, MAKELPARAM(c.x, c.y));
}

POINT Centre(HWND hwnd) {
  RECT r;
  GetWindowRect(hwnd, &r);
  return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// Presses the left button at a screen point that must fall on `hwnd` or a
// child of it. With `release` false the button stays down (a drag follows).
bool ButtonDown(HWND hwnd, POINT p, HWND* pressed) {
  // Refuses a hidden or disabled window before anything moves. On success `*pressed` receives the
  // window that got the press, which may be a child of `hwnd` and may already be destroyed by the
  // time the pump returns; on failure it is left untouched.
  if (!IsWindowVisible(hwnd) || !IsWindowEnabled(hwnd)) return false;
  MoveMouse(p);
  // Looked up only after the move has been pumped, since handling the move can change the capture
  // or the window under the point.
  HWND target = GetCapture() ? GetCapture() : WindowFromPoint(p);
  if (!target || (target != hwnd && !IsChild(hwnd, target))) return false;
  if (!IsWindowEnabled(target)) return false;
  HWND root = GetAncestor(target, GA_ROOT);
  // A press activates the top-level window it lands in, so that happens before the button message
  // is posted.
  if (root != GetActiveWindow()) SetActiveWindow(root);
  wm::SetKeyDown(VK_LBUTTON, true);
  PostMouse(target, WM_LBUTTONDOWN, MK_LBUTTON, p);
  PumpUntilIdle();
  *pressed = target;
  return true;
}

void ButtonUp(HWND target, POINT p) {
  wm::SetKeyDown(VK_LBUTTON, false);
  // A control that took the capture on the press gets the release even when the point lies outside
  // it; otherwise the pressed window does. A null or destroyed target gets no message, but the
  // button state is still cleared.
  HWND upTarget = GetCapture() ? GetCapture() : target;
  if (IsWindow(upTarget)) PostMouse(upTarget, WM_LBUTTONUP, 0, p);
  PumpUntilIdle();
}

bool MouseButtonAt(HWND hwnd, POINT p, bool twice) {
  HWND target = nullptr;
  if (!ButtonDown(hwnd, p, &target)) return false;
  ButtonUp(target, p);
  // A double click is down, up, double-click, up. The first click may have destroyed the target,
  // and then the second half is skipped and the result is still true: it reports that the press
  // was delivered, not what it did.
  if (twice && IsWindow(target)) {
    wm::SetKeyDown(VK_LBUTTON, true);
    PostMouse(target, WM_LBUTTONDBLCLK, MK_LBUTTON, p);
    PumpUntilIdle();
    ButtonUp(target, p);
  }
  return true;
}

bool MouseButton(HWND hwnd, bool twice) { return MouseButtonAt(hwnd, Centre(hwnd), twice); }

POINT ToScreen(HWND hwnd, POINT client) {
  ClientToScreen(hwnd, &client);
  return client;
}

}  // namespace

int PumpUntilIdle() {
  int n = 0;
  // The bound stops a window that keeps posting to itself from holding the pump forever. The
  // result counts messages handled, without a WM_QUIT.
  for (int guard = 0; guard < 100000; ++guard) {
    wm::ProcessIncomingSends();
    if (!DispatchOne()) break;
    ++n;
  }
  return n;
}

bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs) {
  // What `done` looks at can change with no message to this thread (another
  // process ends, a file appears). In real time a wait for a message lasts
  // a few milliseconds at a time, so that `done` is looked at again soon
  // after it holds rather than only at the next message or the time-out.
  // On the virtual clock the wait lets the clock move, and so runs on.
  constexpr DWORD kRealTimeLookMs = 10;
  uint64_t start = ClockNowMs();
  for (;;) {
    // Pumping and testing come before the time check, so a time-out of 0 still handles what is
    // queued and looks at `done` once.
    PumpUntilIdle();
    if (done()) return true;
    uint64_t now = ClockNowMs();
    if (now - start >= timeoutMs) return false;
    DWORD wait = static_cast<DWORD>(timeoutMs - (now - start));
    if (!ClockIsVirtual()) wait = std::min(wait, kRealTimeLookMs);
    wm::WaitForMessage(wait);
  }
}

void PumpFor(DWORD ms) {
  // The condition and the time-out describe the same moment, so PumpUntil's result carries no news
  // and is ignored.
  uint64_t end = ClockNowMs() + ms;
  PumpUntil([end] { return ClockNowMs() >= end; }, ms);
}

void MoveMouse(POINT screen) {
  HWND over = WindowFromPoint(screen);
  wm::MouseMovedTo(screen, over);
  HWND target = GetCapture() ? GetCapture() : over;
  // The held button is reported from the key state, which is what makes a move between press and
  // release look like a drag. A disabled window gets no move.
  if (target && IsWindowEnabled(target)) PostMouse(target, WM_MOUSEMOVE, GetKeyState(VK_LBUTTON) < 0 ? MK_LBUTTON : 0, screen);
  PumpUntilIdle();
}

bool PressMouse(HWND hwnd, POINT at) {
  // Cleared first so that a failed press leaves nothing for a later ReleaseMouse to act on.
  g_pressed = nullptr;
  return ButtonDown(hwnd, at, &g_pressed);
}

void ReleaseMouse(POINT at) {
  HWND pressed = g_pressed;
  // Forgotten before ButtonUp, because that call pumps messages and handlers may run in the
  // meantime.
  g_pressed = nullptr;
  ButtonUp(pressed, at);
}

bool Drag(HWND hwnd, POINT from, POINT to) {
  if (!PressMouse(hwnd, from)) return false;
  // The pointer jumps to the end in one move; no points in between are visited.
  MoveMouse(to);
  ReleaseMouse(to);
  return true;
}

bool Click(HWND hwnd) { return MouseButton(hwnd, false); }
bool DoubleClick(HWND hwnd) { return MouseButton(hwnd, true); }

void Hover(HWND hwnd, DWORD hoverMs) {
  MoveMouse(Centre(hwnd));
  PumpFor(hoverMs);
}

void PressKey(UINT vk) {
  wm::SetKeyDown(static_cast<int>(vk), true);
  PostKey(WM_KEYDOWN, vk);
  // The key-down is fully handled while the key still counts as down; only then is it released.
  PumpUntilIdle();
  wm::SetKeyDown(static_cast<int>(vk), false);
  PostKey(WM_KEYUP, vk);
  PumpUntilIdle();
}

void PressKeyWith(UINT modifierVk, UINT vk) {
  // Only the modifier's state changes; no message is posted for it. PressKey pumps until idle, so
  // the modifier is still held while the key is handled.
  wm::SetKeyDown(static_cast<int>(modifierVk), true);
  PressKey(vk);
  wm::SetKeyDown(static_cast<int>(modifierVk), false);
}

void PressF1() { PressKey(VK_F1); }

void TypeText(HWND edit, std::u16string_view text) {
  // A click is made only when the focus is elsewhere, so text typed into a field that already has
  // the focus goes in at the current caret.
  if (GetFocus() != edit && !IsChild(edit, GetFocus())) Click(edit);
  for (char16_t ch : text) {
    UINT vk;
    bool shift = false;
    if (ch >= u'a' && ch <= u'z') {
      // Letter key codes equal the capital letters: 'a' is 97, and 97 - 32 = 65, the code of the A
      // key. Digits and space equal their own key codes.
      vk = static_cast<UINT>(ch - 32);
    } else if (ch >= u'A' && ch <= u'Z') {
      vk = static_cast<UINT>(ch);
      shift = true;
    } else if ((ch >= u'0' && ch <= u'9') || ch == u' ') {
      vk = static_cast<UINT>(ch);
    } else {
      vk = VK_PACKET;
      // A character without a direct key here travels as VK_PACKET. It is pushed before PressKey,
      // since PressKey handles the key before it returns.
      wm::PushPacketChar(ch);
    }
    if (shift) wm::SetKeyDown(VK_SHIFT, true);
    PressKey(vk);
    if (shift) wm::SetKeyDown(VK_SHIFT, false);
  }
}

void LeaveField(HWND field) {
  if (GetFocus() != field && !IsChild(field, GetFocus())) SetFocus(field);
  PressKey(VK_TAB);
}

bool ChooseComboItem(HWND combo, int index) {
  if (!IsWindowVisible(combo) || !IsWindowEnabled(combo)) return false;
  // The handlers behind the helper are reached only with an index from 0 to count - 1; an empty
  // list refuses every index.
  if (index < 0 || index >= static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0))) return false;
  HWND focus = GetFocus();
  if (focus != combo && !IsChild(combo, focus)) SetFocus(combo);
  PumpUntilIdle();
  wm::ComboUserChoose(combo, index);
  PumpUntilIdle();
  return true;
}

bool ChooseListItem(HWND list, int index, bool doubleClick) {
  if (!IsWindowVisible(list) || !IsWindowEnabled(list)) return false;
  if (index < 0 || index >= static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0))) return false;
  wm::ListBoxUserChoose(list, index, doubleClick);
  PumpUntilIdle();
  return true;
}

bool TickListViewRow(HWND listView, int row) {
  POINT p;
  if (!IsWindowVisible(listView) || !wm::ListViewCheckBoxPoint(listView, row, &p)) return false;
  PumpUntilIdle();
  return MouseButtonAt(listView, ToScreen(listView, p), false);
}

bool ClickListViewCell(HWND listView, int row, int column, bool doubleClick) {
  POINT p;
  if (!IsWindowVisible(listView) || !wm::ListViewCellPoint(listView, row, column, &p)) return false;
  PumpUntilIdle();
  return MouseButtonAt(listView, ToScreen(listView, p), doubleClick);
}

bool CtrlClickListViewCell(HWND listView, int row, int column) {
  wm::SetKeyDown(VK_CONTROL, true);
  // The click is pumped to its end inside this call, so Control stays down throughout, and it is
  // released whether or not the click succeeded.
  const bool clicked = ClickListViewCell(listView, row, column, false);
  wm::SetKeyDown(VK_CONTROL, false);
  return clicked;
}

bool ClickLink(HWND link, int index) {
  POINT p;
  if (!IsWindowVisible(link) || !wm::LinkItemPoint(link, index, &p)) return false;
  return MouseButtonAt(link, ToScreen(link, p), false);
}

bool ClickListViewColumn(HWND listView, int column) {
  POINT p;
  if (!IsWindowVisible(listView) || !wm::ListViewHeaderPoint(listView, column, &p)) return false;
  return MouseButtonAt(listView, ToScreen(listView, p), false);
}

bool DragTrackbar(HWND trackbar, int position) {
  RECT thumb, channel;
  SendMessageW(trackbar, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
  SendMessageW(trackbar, TBM_GETCHANNELRECT, 0, reinterpret_cast<LPARAM>(&channel));
  int low = static_cast<int>(SendMessageW(trackbar, TBM_GETRANGEMIN, 0, 0));
  int high = static_cast<int>(SendMessageW(trackbar, TBM_GETRANGEMAX, 0, 0));
  // A position outside the control's range is refused before the mouse moves.
  if (position < low || position > high) return false;
  bool vertical = (GetWindowLongW(trackbar, GWL_STYLE) & TBS_VERT) != 0;
  POINT from{(thumb.left + thumb.right) / 2, (thumb.top + thumb.bottom) / 2};
  // At least 1, so a range whose ends are equal does not divide by zero.
  long long span = std::max(1, high - low);
  POINT to = from;
  // Maps the position linearly onto the channel, leaving the other axis at the thumb's centre.
  // With range 0 to 100 and a channel from 10 to 210, position 25 lands at 10 + 25 * 200 / 100 =
  // 60.
  if (vertical) to.y = channel.top + static_cast<int>((position - low) * (channel.bottom - channel.top) / span);
  else to.x = channel.left + static_cast<int>((position - low) * (channel.right - channel.left) / span);
  HWND target = nullptr;
  if (!ButtonDown(trackbar, ToScreen(trackbar, from), &target)) return false;
  MoveMouse(ToScreen(trackbar, to));
  ButtonUp(target, ToScreen(trackbar, to));
  return true;
}

bool PressUpDownArrow(HWND upDown, bool up) {
  RECT rc;
  GetClientRect(upDown, &rc);
  bool horizontal = (GetWindowLongW(upDown, GWL_STYLE) & UDS_HORZ) != 0;
  // Aims at the middle of one half of the control. Up is the right half when horizontal and the
  // upper half when vertical: 40 wide, up is pressed at x = 30 and down at x = 10.
  POINT p = horizontal ? POINT{up ? rc.right * 3 / 4 : rc.right / 4, rc.bottom / 2}
                       : POINT{rc.right / 2, up ? rc.bottom / 4 : rc.bottom * 3 / 4};
  return MouseButtonAt(upDown, ToScreen(upDown, p), false);
}

std::u16string HoverForToolTip(HWND tool, DWORD maxMs) {
  MoveMouse(Centre(tool));
  std::u16string text;
  // Takes the first visible tooltip window of this thread, without checking which tool it belongs
  // to. An empty result can mean a time-out or a tooltip with no text.
  auto shown = [&text] {
    for (HWND h : wm::ThreadWindows(CurrentThreadKey())) {
      WCHAR cls[32];
      if (!IsWindowVisible(h) || !GetClassNameW(h, cls, 32) || !wm::CaseInsensitiveEqual(cls, TOOLTIPS_CLASSW)) continue;
      WCHAR buf[1024];
      int n = GetWindowTextW(h, buf, 1024);
      text.assign(reinterpret_cast<const char16_t*>(buf), static_cast<size_t>(std::max(0, n)));
      return true;
    }
    return false;
  };
  PumpUntil(shown, maxMs);
  return text;
}

void OnModalIdle(std::function<void(HWND)> action) {
  // Actions run in the order they were queued, one for each ModalIdle call that finds the queue
  // non-empty.
  std::lock_guard<std::mutex> g(g_scriptLock);
  g_script.push_back(std::move(action));
}

size_t PendingModalScript() {
  std::lock_guard<std::mutex> g(g_scriptLock);
  return g_script.size();
}

void ClearModalScript() {
  std::lock_guard<std::mutex> g(g_scriptLock);
  g_script.clear();
}

}  // namespace plat::uitest

namespace plat::wm {

// Runs at most one queued action and tells whether it did.
bool ModalIdle(HWND dialog) {
  std::function<void(HWND)> action;
  {
    std::lock_guard<std::mutex> g(uitest::g_scriptLock);
    if (uitest::g_script.empty()) return false;
    // The action leaves the queue and the lock is released before it runs, because it may queue
    // further actions or open another dialog that asks for the next one; std::mutex cannot be
    // taken twice by one thread.
    action = std::move(uitest::g_script.front());
    uitest::g_script.pop_front();
  }
  action(dialog);
  return true;
}

}  // namespace plat::wm
