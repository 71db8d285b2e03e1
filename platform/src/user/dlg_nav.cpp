// Keyboard handling of dialogs: IsDialogMessageW (Tab and Shift+Tab over
// WS_TABSTOP controls, arrows within WS_GROUP groups, Enter for the default
// button, Escape for IDCANCEL), the tab and group walks, and the small
// dialog-item helpers.
#include "wm_window.h"

namespace plat::wm {
namespace {

// Moves the focus between a dialog's controls and turns keys into dialog commands.
// IsDialogMessageW asks the target control through WM_GETDLGCODE which keys it wants, then handles
// the rest: Tab walks the list built by TabOrder, arrows circle within a WS_GROUP run, and Enter
// and Escape become WM_COMMAND. What it does not consume it translates and dispatches itself. The
// remaining functions look up items by id and send them button messages.
DWORD StyleOf(HWND h) { return static_cast<DWORD>(GetWindowLongW(h, GWL_STYLE)); }
DWORD ExStyleOf(HWND h) { return static_cast<DWORD>(GetWindowLongW(h, GWL_EXSTYLE)); }
// Looks at the window's own style bits only; a control inside a hidden or disabled parent still
// passes.
bool Usable(HWND h) { return (StyleOf(h) & WS_VISIBLE) && !(StyleOf(h) & WS_DISABLED); }

// Every window a Tab walk passes, in order: children, and the children of
// WS_EX_CONTROLPARENT containers (child dialogs, property pages) in place.
void TabOrder(HWND parent, std::vector<HWND>& all, std::vector<bool>& stop) {
  for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    // The container itself is listed but is no stop. A hidden or disabled container falls through
    // to the code below, so its children are left out of the walk altogether. Both vectors grow
    // together and share their indexes.
    if ((ExStyleOf(c) & WS_EX_CONTROLPARENT) && Usable(c)) {
      all.push_back(c);
      stop.push_back(false);
      TabOrder(c, all, stop);
      continue;
    }
    all.push_back(c);
    stop.push_back(Usable(c) && (StyleOf(c) & WS_TABSTOP));
  }
}

}  // namespace
}  // namespace plat::wm

using namespace plat::wm;

extern "C" {

HWND WINAPI GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous) {
  if (!GetOrFail(dialog)) return nullptr;
  std::vector<HWND> all;
  std::vector<bool> stop;
  TabOrder(dialog, all, stop);
  if (all.empty()) return nullptr;
  long n = static_cast<long>(all.size());
  long start = -1;
  if (control) {
    // A window inside a control (the edit of a combo box) counts as that control.
    HWND c = control;
    while (c && c != dialog) {
      auto it = std::find(all.begin(), all.end(), c);
      if (it != all.end()) {
        start = it - all.begin();
        break;
      }
      c = GetParent(c);
    }
  }
  if (start < 0) start = previous ? 0 : n - 1;  // so that the first step lands on the first / last
  // Counting up to n includes the starting control as the last candidate, so a lone tab stop
  // returns itself. The double modulo keeps the index in range going backwards: with 5 entries, a
  // step back from 0 gives -1, then 4.
  for (long i = 1; i <= n; ++i) {
    long k = ((start + (previous ? -i : i)) % n + n) % n;
    if (stop[static_cast<size_t>(k)]) return all[static_cast<size_t>(k)];
  }
  // With no usable stop the caller's control comes back unchanged, which is null if none was
  // given.
  return control;
}

HWND WINAPI GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous) {
  if (!GetOrFail(dialog)) return nullptr;
  HWND parent = control ? GetParent(control) : dialog;
  if (!parent) return nullptr;
  std::vector<HWND> sib;
  for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) sib.push_back(c);
  if (sib.empty()) return nullptr;
  if (!control) control = sib.front();
  long pos = std::find(sib.begin(), sib.end(), control) - sib.begin();
  if (pos >= static_cast<long>(sib.size())) return control;
  // The group runs from the nearest WS_GROUP control at or before this one up to the next WS_GROUP
  // control, or to the ends of the sibling list. With WS_GROUP at 2 and 5 and the control at 3,
  // first is 2 and last is 5, so going forward tries 4 and then 2.
  long first = pos;
  while (first > 0 && !(StyleOf(sib[static_cast<size_t>(first)]) & WS_GROUP)) --first;
  long last = pos + 1;
  while (last < static_cast<long>(sib.size()) && !(StyleOf(sib[static_cast<size_t>(last)]) & WS_GROUP)) ++last;
  long span = last - first;
  for (long i = 1; i < span; ++i) {
    long k = first + (((pos - first) + (previous ? -i : i)) % span + span) % span;
    if (Usable(sib[static_cast<size_t>(k)])) return sib[static_cast<size_t>(k)];
  }
  return control;
}

// TRUE means the message is finished, either consumed or dispatched here, so the caller must not
// dispatch it again. FALSE is for messages of windows outside the dialog.
BOOL WINAPI IsDialogMessageW(HWND dialog, LPMSG msg) {
  if (!msg || !dialog || !Get(dialog)) return FALSE;
  if (msg->hwnd != dialog && !IsChild(dialog, msg->hwnd)) return FALSE;
  HWND target = msg->hwnd;
  switch (msg->message) {
    case WM_KEYDOWN: {
      LRESULT code = SendMessageW(target, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg));
      // This break and those below for keys the control wants lead to the normal dispatch at the
      // end, so the control receives the key itself.
      if (code & DLGC_WANTMESSAGE) break;
      switch (msg->wParam) {
        case VK_TAB:
          if (code & DLGC_WANTTAB) break;
          {
            HWND next = GetNextDlgTabItem(dialog, GetFocus(), GetKeyState(VK_SHIFT) < 0);
            if (next) DialogSetFocus(dialog, next);
          }
          return TRUE;
        case VK_RIGHT:
        case VK_DOWN:
        case VK_LEFT:
        case VK_UP:
          if (code & DLGC_WANTARROWS) break;
          {
            bool back = msg->wParam == VK_LEFT || msg->wParam == VK_UP;
            HWND next = GetNextDlgGroupItem(dialog, target, back);
            // Only an exact match counts as a radio button. It gets the focus directly and, if it
            // is an automatic one not yet checked, a click, so the arrows move the choice too.
            // Other controls are focused through WM_NEXTDLGCTL.
            if (next && SendMessageW(next, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg)) ==
                            (DLGC_BUTTON | DLGC_RADIOBUTTON)) {
              SetFocus(next);
              if ((StyleOf(next) & BS_TYPEMASK) == BS_AUTORADIOBUTTON &&
                  SendMessageW(next, BM_GETCHECK, 0, 0) != BST_CHECKED)
                SendMessageW(next, BM_CLICK, 1, 0);
            } else if (next) {
              SendMessageW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(next), 1);
            }
          }
          return TRUE;
        case VK_ESCAPE:
        case VK_CANCEL: {
          HWND cancel = GetDlgItem(dialog, IDCANCEL);
          if (!cancel || IsWindowEnabled(cancel))
            SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
          return TRUE;
        }
        case VK_RETURN: {
          HWND focus = GetFocus();
          // A focused push button takes Enter ahead of the dialog's default button. If the button
          // in question is disabled, the key is consumed without any command.
          LRESULT fcode = focus && IsChild(dialog, focus) ? SendMessageW(focus, WM_GETDLGCODE, 0, 0) : 0;
          if (fcode & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) {
            if (IsWindowEnabled(focus))
              SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(focus), BN_CLICKED),
                           reinterpret_cast<LPARAM>(focus));
          } else {
            LRESULT def = SendMessageW(dialog, DM_GETDEFID, 0, 0);
            if (HIWORD(def) == DC_HASDEFID) {
              HWND button = GetDlgItem(dialog, LOWORD(def));
              if (!button || IsWindowEnabled(button))
                SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(LOWORD(def), BN_CLICKED), reinterpret_cast<LPARAM>(button));
            } else {
              // With no default button, IDOK is sent even if the dialog has no such control; the
              // handle is then null.
              SendMessageW(dialog, WM_COMMAND, IDOK, reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
            }
          }
          return TRUE;
        }
        default: break;
      }
      break;
    }
    case WM_CHAR: {
      LRESULT code = SendMessageW(target, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg));
      if (code & (DLGC_WANTCHARS | DLGC_WANTMESSAGE)) break;
      if (msg->wParam == u'\t' && (code & DLGC_WANTTAB)) break;
      // Tab, Enter and Escape were handled on key-down.
      if (msg->wParam == u'\t' || msg->wParam == u'\r' || msg->wParam == 0x1B) return TRUE;
      break;
    }
    default: break;
  }
  TranslateMessage(msg);
  DispatchMessageW(msg);
  return TRUE;
}

LRESULT WINAPI SendDlgItemMessageW(HWND dialog, int id, UINT msg, WPARAM wParam, LPARAM lParam) {
  HWND item = GetDlgItem(dialog, id);
  return item ? SendMessageW(item, msg, wParam, lParam) : 0;
}

BOOL WINAPI CheckDlgButton(HWND dialog, int id, UINT check) {
  HWND item = GetDlgItem(dialog, id);
  if (!item) return FALSE;
  SendMessageW(item, BM_SETCHECK, check, 0);
  return TRUE;
}

// A missing control gives 0, the same answer as an unchecked button.
UINT WINAPI IsDlgButtonChecked(HWND dialog, int id) {
  return static_cast<UINT>(SendDlgItemMessageW(dialog, id, BM_GETCHECK, 0, 0));
}

// Visits every direct child whose id lies in the range, ends included, and clears all but checkId.
// TRUE means some child was in the range, even if checkId was not among them.
BOOL WINAPI CheckRadioButton(HWND dialog, int firstId, int lastId, int checkId) {
  if (!GetOrFail(dialog)) return FALSE;
  bool any = false;
  for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    int id = GetDlgCtrlID(c);
    if (id < firstId || id > lastId) continue;
    SendMessageW(c, BM_SETCHECK, id == checkId ? BST_CHECKED : BST_UNCHECKED, 0);
    any = true;
  }
  return any ? TRUE : FALSE;
}

}  // extern "C"
