// Internal state of the window manager: window and class records, the
// per-thread message queues and the helpers the wm_*, dlg_* and ctl_* files
// share. Window procedures are never called with a lock held.
#pragma once

#include <windows.h>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "kobject.h"
#include "res_module.h"

#ifndef ERROR_CANNOT_FIND_WND_CLASS
#define ERROR_CANNOT_FIND_WND_CLASS 1407L
#endif
#ifndef ERROR_WINDOW_OF_OTHER_THREAD
#define ERROR_WINDOW_OF_OTHER_THREAD 1408L
#endif
#ifndef ERROR_TLW_WITH_WSCHILD
#define ERROR_TLW_WITH_WSCHILD 1406L
#endif
#ifndef ERROR_MESSAGE_SYNC_ONLY
#define ERROR_MESSAGE_SYNC_ONLY 1159L
#endif
#ifndef ERROR_INVALID_THREAD_ID
#define ERROR_INVALID_THREAD_ID 1444L
#endif
#ifndef ERROR_NO_SYSTEM_MENU
#define ERROR_NO_SYSTEM_MENU 1437L
#endif
#ifndef ERROR_CONTROL_ID_NOT_FOUND
#define ERROR_CONTROL_ID_NOT_FOUND 1421L
#endif
#ifndef ERROR_RESOURCE_NAME_NOT_FOUND
#define ERROR_RESOURCE_NAME_NOT_FOUND 1814L
#endif

namespace plat::wm {

// The one lock over windows and classes. Recursive: helpers nest.
std::recursive_mutex& WmLock();
using WmGuard = std::lock_guard<std::recursive_mutex>;

struct WndClass {
  std::u16string name;
  ATOM atom = 0;
  UINT style = 0;
  WNDPROC proc = nullptr;
  int clsExtra = 0;
  int wndExtra = 0;
  HINSTANCE instance = nullptr;
  HICON icon = nullptr;
  HICON iconSmall = nullptr;
  HCURSOR cursor = nullptr;
  HBRUSH background = nullptr;
  std::u16string menuName;
  bool system = false;
  std::vector<BYTE> extra;
};
using ClassRef = std::shared_ptr<WndClass>;

struct DialogInfo;

// A scroll bar of a window's frame (WS_VSCROLL / WS_HSCROLL): shown or not,
// its range, page and position. A bar whose page holds the whole range is
// drawn disabled, without a thumb.
struct ScrollBarState {
  bool shown = false;
  int min = 0, max = 0;
  int page = 0;
  int pos = 0;
};

struct Window {
  HWND hwnd = nullptr;
  ClassRef cls;
  ThreadKey thread = 0;
  DWORD style = 0;
  DWORD exStyle = 0;
  WNDPROC proc = nullptr;
  HINSTANCE instance = nullptr;
  LONG_PTR id = 0;  // control id, or the menu of a top-level window
  LONG_PTR userData = 0;
  std::u16string text;
  RECT rect{};  // window rectangle in the parent's client coordinates (screen for top-level)
  uint64_t sizeSerial = 0;  // the machine-wide count of size changes at its last one
  HWND parent = nullptr;
  HWND owner = nullptr;
  std::vector<HWND> children;  // Z order, top first: creation order is tab order
  std::vector<BYTE> extra;
  std::vector<std::pair<std::u16string, HANDLE>> props;
  HICON iconBig = nullptr;
  HICON iconSmall = nullptr;
  HMENU sysMenu = nullptr;
  bool messageOnly = false;
  bool destroying = false;
  bool needPaint = false;
  bool needErase = false;
  bool inPaint = false;
  RECT update{};
  ScrollBarState vbar, hbar;
  std::shared_ptr<void> control;  // private state of a control class
  std::shared_ptr<DialogInfo> dialog;
};
using WindowRef = std::shared_ptr<Window>;

// ---- Windows and classes (wm_window.cpp, wm_class.cpp) --------------------------------
WindowRef Get(HWND hwnd);           // null without touching the last error
WindowRef GetOrFail(HWND hwnd);     // sets ERROR_INVALID_WINDOW_HANDLE when unknown
ClassRef FindClass(LPCWSTR name, HINSTANCE instance);
void RegisterSystemClasses();        // idempotent
bool IsOwnThread(const WindowRef& w);
std::vector<HWND> TopLevelWindows();  // Z order, topmost first (this process)
std::vector<HWND> ThreadWindows(ThreadKey thread);
bool IsDescendant(HWND ancestor, HWND hwnd);
// Stores the caption without sending WM_SETTEXT (DefWindowProc and the
// controls that keep their own text call it).
void StoreText(HWND hwnd, std::u16string_view text);
// Rectangles in screen coordinates.
RECT ScreenWindowRect(const WindowRef& w);
RECT ScreenClientRect(const WindowRef& w);
// Non-client widths the styles give: left, top, right, bottom.
RECT FrameInsets(DWORD style, DWORD exStyle);
// The window's whole non-client widths: its frame's, and its scroll bars'
// while they are shown (inside the client edge, as Windows places them; the
// vertical one on the left of a mirrored window).
RECT WindowInsets(const Window& w);
RECT WindowInsets(HWND hwnd);
// A control's own scroll bar (SB_VERT or SB_HORZ): shows or hides it and
// sets its range, page and position. Showing or hiding it moves the client
// area's edge; the whole window is then painted again.
void SetFrameScrollBar(HWND hwnd, int bar, const ScrollBarState& state);
ScrollBarState FrameScrollBar(HWND hwnd, int bar);
// Where the parts of a scroll bar `length` pixels long lie: its arrow
// buttons' length at each end, and the thumb's offset from the bar's start
// and its length (0: no thumb). A bar whose page holds its whole range is
// disabled: no thumb, and clicks do nothing.
struct ScrollBarParts {
  bool enabled = false;
  int button = 0;
  int thumbStart = 0;
  int thumbLength = 0;
};
ScrollBarParts ScrollBarLayout(int length, bool horizontal, const ScrollBarState& s);
// The screen's dots per inch, as the screen DC reports them (dlg_box.cpp).
int ScreenDpi();
bool CaseInsensitiveEqual(std::u16string_view a, std::u16string_view b);
int CompareNoCase(std::u16string_view a, std::u16string_view b);
bool StartsWithNoCase(std::u16string_view text, std::u16string_view prefix);

// Sends a message to a window of this thread (or across threads: see
// wm_queue.cpp). The common entry of SendMessageW.
LRESULT Send(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Calls the window procedure directly (same thread).
LRESULT CallProc(const WindowRef& w, UINT msg, WPARAM wParam, LPARAM lParam);
// WM_COMMAND with a notification code to the control's parent.
void NotifyParent(HWND control, UINT code);
// WM_NOTIFY to the parent with the header filled in; returns its result.
LRESULT NotifyParentHdr(HWND control, NMHDR* header, UINT code);

// ---- Queues (wm_queue.cpp) -------------------------------------------------------------
struct QueueState;
std::shared_ptr<QueueState> QueueOf(ThreadKey thread, bool create);
std::shared_ptr<QueueState> MyQueue();
// Posts a message to the queue of a window's thread (or the thread itself
// for a null window).
bool PostToThread(ThreadKey thread, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Runs `action` on the thread's message loop, as a message would.
bool PostAction(ThreadKey thread, std::function<void()> action);
// Runs `action` on another thread of this process as a sent message is run,
// and waits for its result, serving messages sent to the caller meanwhile;
// 0 when the thread has no queue or ends first. A `caller` descriptor (the
// connection a call of another process came on) that turns readable, the
// caller having given up or ended, ends the wait with 0; the action is still
// carried out.
LRESULT SendAction(ThreadKey thread, std::function<LRESULT()> action, int caller = -1);
// Sends a message that came from another process on the connection `caller`
// to a window of this process, as SendAction carries out an action.
LRESULT SendForCaller(const WindowRef& w, UINT msg, WPARAM wParam, LPARAM lParam, int caller);
// Waits until `ready` holds (asked with the scheduler lock held) or `fd`
// (unless -1) can be read, serving the messages sent to this thread
// meanwhile, as a thread waiting in SendMessage does; posted messages wait.
// The wait keeps the virtual clock for `holdMs` real milliseconds first (an
// answer on its way from another process; 0: none). False when `timeoutMs`
// of the machine clock ran out first.
bool WaitServingSends(const std::function<bool()>& ready, int fd, uint64_t holdMs, DWORD timeoutMs);
void PurgeWindowMessages(ThreadKey thread, HWND hwnd);
void KillWindowTimers(ThreadKey thread, HWND hwnd);
void PaintStateChanged(ThreadKey thread, int delta);
// Per-thread input state.
HWND ThreadFocus(ThreadKey thread);
HWND ThreadActive(ThreadKey thread);
HWND ThreadCapture(ThreadKey thread);
void SetThreadFocusValue(ThreadKey thread, HWND hwnd);
void SetThreadActiveValue(ThreadKey thread, HWND hwnd);
void SetThreadCaptureValue(ThreadKey thread, HWND hwnd);
// Waits until a message is there or the time-out passes (machine clock).
// Processes messages sent from other threads meanwhile.
void WaitForMessage(DWORD timeoutMs);
bool HasPendingMessages();
bool ProcessIncomingSends();

// ---- Painting (wm_paint.cpp) ------------------------------------------------------------
void InvalidateTree(HWND hwnd, bool erase);
void ValidateTree(HWND hwnd);
HWND FindWindowToPaint(ThreadKey thread);
// Device contexts come from GDI; until it provides them these are null.
HDC AcquireDC(HWND hwnd);
void ReleaseAcquiredDC(HWND hwnd, HDC dc);
// Colour set-up of a control's DC through its parent (WM_CTLCOLOR*); returns the brush.
HBRUSH ControlColor(HWND control, HDC dc, UINT ctlColorMsg);
// Fills a rectangle when GDI is there (no-op otherwise).
void FillWithBrush(HDC dc, const RECT& rect, HBRUSH brush);

// ---- Focus and input (wm_focus.cpp) -------------------------------------------------------
void ForgetWindowInput(HWND hwnd);  // a window is being destroyed
void ActivateOtherWindow(HWND leaving);
// Run on a window's thread after SetForegroundWindow of another thread or
// process made it the foreground window: activates it if it still is.
void ActivateBroughtForward(HWND root);
POINT CursorPos();
void SetKeyDown(int vk, bool down);
// Mouse moved to a screen point: WM_MOUSELEAVE for tracked windows left.
void MouseMovedTo(POINT screen, HWND over);
// Moving a window with the mouse (wm_move.cpp): SC_MOVE starts it while the
// left button is down; DispatchMessageW hands it the mouse messages of the
// moving window (true: taken).
void BeginMouseMove(HWND hwnd);
bool MouseMoveMessage(const MSG* msg);

// ---- Menus (wm_menu.cpp) -----------------------------------------------------------------
HMENU CreateSystemMenu(DWORD style);
void DestroyMenuTree(HMENU menu);
bool MenuItemDisabled(HMENU menu, UINT id);

// ---- Other processes (wm_remote.cpp) --------------------------------------------------------
HWND AllocateHwnd();
// Called when the process moves to another machine (SetMachineRoot).
void ReserveOwnHandleBlocks();
// Gives back what was kept for machines whose windows folder is gone (a
// listening socket and its thread) and for processes that ended (their
// connections). Called when the process moves to another machine.
void ForgetRemovedMachines();
void RemoteRegister(HWND hwnd);    // a top-level window appeared or changed
void RemoteUnregister(HWND hwnd);
struct RemoteWindow {
  HWND hwnd = nullptr;
  DWORD pid = 0;
  DWORD tid = 0;
  std::u16string className;
  std::u16string title;
  bool visible = false;
  bool minimized = false;
  std::vector<std::pair<std::u16string, HANDLE>> props;
};
bool RemoteLookup(HWND hwnd, RemoteWindow* out);
std::vector<RemoteWindow> RemoteWindows();  // windows of other live processes
BOOL RemotePost(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Sends to a window of another process and waits for its answer for up to
// `timeoutMs` of the machine clock (INFINITE: as long as the window takes);
// false with the thread's last error set when it could not be had.
// (ERROR_TIMEOUT when the time ran out).
bool RemoteSend(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, DWORD timeoutMs, LRESULT* result);
BOOL RemoteShow(HWND hwnd, int cmd);
BOOL RemoteForeground(HWND hwnd);
// The foreground window of the machine's desktop, shared by its processes.
void SetMachineForeground(HWND hwnd);
void ClearMachineForeground(HWND hwnd);  // only when it is `hwnd`
HWND MachineForeground();
UINT MachineMessageAtom(std::u16string_view name);

// ---- Dialogs (dlg_*.cpp) ---------------------------------------------------------------------
// Dialog templates are parsed by the resource module code (res_module.h).
using DialogTemplate = res::DialogTemplate;
HWND CreateDialogFromTemplate(HINSTANCE instance, const DialogTemplate& t, HWND owner, DLGPROC proc, LPARAM param,
                              bool modal);
INT_PTR RunModalDialog(HINSTANCE instance, const DialogTemplate& t, HWND owner, DLGPROC proc, LPARAM param);

struct DialogInfo {
  HFONT font = nullptr;
  bool ownsFont = false;
  int baseX = 6;  // dialog base units of the dialog font, in pixels
  int baseY = 13;
  WORD defId = 0;
  bool hasDefId = false;
  HWND savedFocus = nullptr;
  bool modal = false;
  bool ended = false;
  INT_PTR result = 0;
  bool ownerEnabled = false;
  DLGPROC proc = nullptr;
};
bool IsDialogWindow(HWND hwnd);
void DialogSetFocus(HWND dialog, HWND control);  // focus with the select-all rule for edits

// Control-private data of type T, made on first use.
template <class T>
std::shared_ptr<T> ControlData(HWND hwnd) {
  WindowRef w = Get(hwnd);
  if (!w) return nullptr;
  WmGuard g(WmLock());
  if (!w->control) w->control = std::make_shared<T>();
  return std::static_pointer_cast<T>(w->control);
}

// Window procedures of the predefined classes.
LRESULT CALLBACK ButtonProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK StaticProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK EditProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ComboBoxProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ListBoxProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ListViewProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ProgressProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK TrackbarProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK UpDownProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ToolTipProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK LinkProc(HWND, UINT, WPARAM, LPARAM);

// Modal loops call this when they go idle; true when a test script acted.
bool ModalIdle(HWND dialog);
// Copies a text into a WM_GETTEXT buffer of `capacity` characters; returns the length copied.
LRESULT CopyTextOut(std::u16string_view text, WPARAM capacity, LPARAM buffer);
// Default WM_CTLCOLOR* answer.
LRESULT DefaultControlColor(UINT msg, HDC dc);
// A character for the next VK_PACKET key-down (the test driver types with it).
void PushPacketChar(WCHAR ch);
// True when some window of the process still uses the class.
bool ClassInUse(const ClassRef& cls);

}  // namespace plat::wm

// ---- Message loops (wm_mfcsupport.cpp) -----------------------------------------------------------
namespace plat::wm {
// How the message loop running on a thread pre-translates a message: true
// when the message was consumed and is not dispatched.
struct LoopFilter {
  BOOL (*filter)(HWND window, MSG* msg) = nullptr;
  HWND window = nullptr;  // the dialog of a dialog-box loop
  bool operator()(MSG* m) const { return filter && filter(window, m); }
};
// Makes `filter` the filter of the innermost loop of this thread while in scope.
class RunningLoop {
 public:
  explicit RunningLoop(LoopFilter filter);
  ~RunningLoop();
  RunningLoop(const RunningLoop&) = delete;
  RunningLoop& operator=(const RunningLoop&) = delete;
};
// The filter of the innermost loop running on this thread; false when none runs.
bool CurrentLoopFilter(LoopFilter* out);
// A modal loop for `dialog` while `running()` holds: test scripts run when
// it goes idle, then the owner gets WM_ENTERIDLE and the loop waits (in test
// mode a loop that nothing feeds fails the test); WM_QUIT ends it and is
// posted again for the loop outside.
void RunModalMessageLoop(HWND dialog, LoopFilter filter, const std::function<bool()>& running);
// A thread's hook on window creation: called with each new window of the
// thread before its first message, so that the framework can attach the
// object that is making it.
using CreateHook = void (*)(HWND hwnd);
void SetCreateHook(CreateHook hook);
void RunCreateHook(HWND hwnd);
}  // namespace plat::wm
