// Moving a window with the mouse (SC_MOVE while the left button is down, as
// a press on a caption or a program's own WM_SYSCOMMAND 0xF012 starts it).
// Windows runs a loop of its own inside DefWindowProcW; here the move is a
// state of the thread: the window takes the capture, and until the button
// comes up the mouse messages it would get move it by the pointer's travel
// instead of reaching its procedure.
#include "wm_window.h"

namespace plat::wm {
namespace {

struct MoveState {
  HWND hwnd = nullptr;
  POINT startCursor{};
  POINT startPos{};  // top-left in the parent's client coordinates (screen for top-level windows)
};

thread_local MoveState t_move;

void EndMove() {
  HWND hwnd = t_move.hwnd;
  t_move.hwnd = nullptr;
  if (GetCapture() == hwnd) ReleaseCapture();
  if (IsWindow(hwnd)) SendMessageW(hwnd, WM_EXITSIZEMOVE, 0, 0);
}

}  // namespace

void BeginMouseMove(HWND hwnd) {
  if (t_move.hwnd || GetKeyState(VK_LBUTTON) >= 0) return;  // moving by the keyboard has no screen to act on
  RECT r;
  if (!GetWindowRect(hwnd, &r)) return;
  POINT topLeft{r.left, r.top};
  if (HWND parent = GetAncestor(hwnd, GA_PARENT); parent && parent != GetDesktopWindow() &&
                                                  (GetWindowLongW(hwnd, GWL_STYLE) & WS_CHILD))
    ScreenToClient(parent, &topLeft);
  t_move.hwnd = hwnd;
  t_move.startCursor = CursorPos();
  t_move.startPos = topLeft;
  SendMessageW(hwnd, WM_ENTERSIZEMOVE, 0, 0);
  SetCapture(hwnd);
}

bool MouseMoveMessage(const MSG* msg) {
  if (!t_move.hwnd) return false;
  if (!IsWindow(t_move.hwnd) || GetCapture() != t_move.hwnd) {
    EndMove();
    return false;
  }
  if (msg->hwnd != t_move.hwnd || msg->message < WM_MOUSEFIRST || msg->message > WM_MOUSELAST) return false;
  POINT now = CursorPos();
  SetWindowPos(t_move.hwnd, nullptr, t_move.startPos.x + now.x - t_move.startCursor.x,
               t_move.startPos.y + now.y - t_move.startCursor.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  if (msg->message == WM_LBUTTONUP) EndMove();
  return true;
}

}  // namespace plat::wm
