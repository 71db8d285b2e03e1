// Dialog boxes: creation from templates (dialog units and the dialog font,
// both following the screen's dots per inch, WM_SETFONT, WM_INITDIALOG and
// its focus rule), the modal loop with the owner disabled, EndDialog and
// DefDlgProcW.
#include <algorithm>
#include <atomic>

#include <plat/machine.h>

#include "ctl_draw.h"

extern "C" {
// Builds a dialog window from a parsed template and runs it, modal or modeless. The exported calls
// parse a template and hand it to CreateDialogFromTemplate, directly or through RunModalDialog,
// which adds the disabled owner and the message loop. Both share a DialogInfo held by the window:
// it carries base units, font, default button id, saved focus and the ended flag and result that
// EndDialog leaves for the loop. Messages reach DefDlgProcW, which asks the dialog procedure first
// and falls back to DefaultDialogHandling. The GDI and resource functions are weak symbols, so
// each is tested for null before use.
HFONT WINAPI CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                         DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                         DWORD quality, DWORD pitchAndFamily, LPCWSTR face) __attribute__((weak));
BOOL WINAPI DeleteObject(HGDIOBJ object) __attribute__((weak));
int WINAPI GetDeviceCaps(HDC dc, int index) __attribute__((weak));
HICON WINAPI LoadIconW(HINSTANCE instance, LPCWSTR name) __attribute__((weak));
HBITMAP WINAPI LoadBitmapW(HINSTANCE instance, LPCWSTR name) __attribute__((weak));
HRSRC WINAPI FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type) __attribute__((weak));
HGLOBAL WINAPI LoadResource(HMODULE module, HRSRC resource) __attribute__((weak));
LPVOID WINAPI LockResource(HGLOBAL data) __attribute__((weak));
DWORD WINAPI SizeofResource(HMODULE module, HRSRC resource) __attribute__((weak));
}

namespace plat::wm {
namespace {

// Rounds to the nearest whole number, halves away from zero, so that negative offsets mirror
// positive ones: 5 units at base 6 over 4 give (30 + 2) / 4 = 8, and -5 units give -8.
int Scale(int v, int base, int div) { return (v * base + (v >= 0 ? div / 2 : -div / 2)) / div; }


// Copies the shared pointer under the lock, so the caller's DialogInfo stays alive even if a
// message it sends destroys the window. Null means no such window, or a window that is not a
// dialog.
std::shared_ptr<DialogInfo> InfoOf(HWND hwnd) {
  WindowRef w = Get(hwnd);
  if (!w) return nullptr;
  WmGuard g(WmLock());
  return w->dialog;
}

// The window's extra bytes take precedence over the procedure kept in DialogInfo, which serves
// only windows whose extra bytes are too few for the slot. The slot is copied with memcpy because
// it lies in a plain byte buffer. The lock is released on return, so the procedure itself never
// runs under it on this account.
DLGPROC DialogProcOf(const WindowRef& w) {
  WmGuard g(WmLock());
  if (w->extra.size() >= static_cast<size_t>(DWLP_DLGPROC) + sizeof(LONG_PTR)) {
    LONG_PTR v;
    memcpy(&v, w->extra.data() + DWLP_DLGPROC, sizeof v);
    return reinterpret_cast<DLGPROC>(v);
  }
  return w->dialog ? w->dialog->proc : nullptr;
}

// Focus outside the dialog leaves the earlier saved control in place, so a late call after focus
// has moved away does not lose it.
void SaveFocus(HWND dlg, DialogInfo* info) {
  HWND f = GetFocus();
  if (info && f && IsChild(dlg, f)) info->savedFocus = f;
}

// The saved control gets plain SetFocus, which leaves its text selection as it was; only the
// fallback to the first tab stop goes through DialogSetFocus and selects the text. The control is
// checked again because it may have been destroyed, hidden or disabled since it was saved.
void RestoreFocus(HWND dlg, DialogInfo* info) {
  if (!info || IsIconic(dlg)) return;
  HWND f = info->savedFocus;
  if (f && IsWindow(f) && IsChild(dlg, f) && IsWindowEnabled(f) && IsWindowVisible(f)) {
    SetFocus(f);
    return;
  }
  HWND first = GetNextDlgTabItem(dlg, nullptr, FALSE);
  if (first) DialogSetFocus(dlg, first);
}

LRESULT DefaultDialogHandling(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  std::shared_ptr<DialogInfo> info = InfoOf(hwnd);
  switch (msg) {
    case WM_ERASEBKGND: {
      HDC dc = reinterpret_cast<HDC>(wParam);
      // Sent to the dialog rather than answered here, so that the dialog procedure can choose the
      // background brush; a null answer falls back to the default brush.
      HBRUSH b = reinterpret_cast<HBRUSH>(SendMessageW(hwnd, WM_CTLCOLORDLG, wParam, reinterpret_cast<LPARAM>(hwnd)));
      if (!b) b = reinterpret_cast<HBRUSH>(DefWindowProcW(hwnd, WM_CTLCOLORDLG, wParam, reinterpret_cast<LPARAM>(hwnd)));
      RECT r;
      GetClientRect(hwnd, &r);
      FillWithBrush(dc, r, b);
      DrawNonClient(hwnd);  // the frame and caption, with the background
      return 1;
    }
    case WM_NCDESTROY:
      // Only a font made by CreateDialogFromTemplate is deleted. The pointer is cleared either
      // way, so a later WM_GETFONT cannot hand out a dead handle.
      if (info && info->ownsFont && info->font && DeleteObject) DeleteObject(info->font);
      if (info) info->font = nullptr;
      return DefWindowProcW(hwnd, msg, wParam, lParam);
    case WM_SHOWWINDOW:
      if (!wParam) SaveFocus(hwnd, info.get());
      return DefWindowProcW(hwnd, msg, wParam, lParam);
    case WM_ACTIVATE:
      if (LOWORD(wParam) != WA_INACTIVE)
        RestoreFocus(hwnd, info.get());
      else
        SaveFocus(hwnd, info.get());
      return 0;
    case WM_SETFOCUS: RestoreFocus(hwnd, info.get()); return 0;
    case DM_SETDEFID: {
      if (!info) return FALSE;
      // The old default button must be looked up before defId is overwritten. The DLGC_ checks
      // below restyle only controls that report themselves as push buttons, so an id naming
      // another kind of control is recorded without changing its style.
      HWND old = info->hasDefId ? GetDlgItem(hwnd, info->defId) : nullptr;
      info->defId = static_cast<WORD>(wParam);
      info->hasDefId = true;
      HWND now = GetDlgItem(hwnd, static_cast<int>(wParam));
      if (old && old != now && (SendMessageW(old, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON))
        SendMessageW(old, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
      if (now && (SendMessageW(now, WM_GETDLGCODE, 0, 0) & DLGC_UNDEFPUSHBUTTON))
        SendMessageW(now, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
      return TRUE;
    }
    case DM_GETDEFID: {
      if (info && info->hasDefId) return MAKELRESULT(info->defId, DC_HASDEFID);
      // With no id recorded, the first direct child that reports itself as a default button
      // answers. A result of 0 lacks DC_HASDEFID in its high word, which IsDialogMessageW takes as
      // a cue to use IDOK.
      for (HWND c = GetWindow(hwnd, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        if (SendMessageW(c, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON)
          return MAKELRESULT(GetDlgCtrlID(c), DC_HASDEFID);
      return 0;
    }
    case WM_NEXTDLGCTL: {
      // A nonzero lParam makes wParam the window to focus; otherwise wParam is a direction,
      // nonzero meaning the previous tab stop.
      HWND target = lParam ? reinterpret_cast<HWND>(wParam) : GetNextDlgTabItem(hwnd, GetFocus(), wParam != 0);
      if (target) DialogSetFocus(hwnd, target);
      return 0;
    }
    case WM_GETFONT: return info ? reinterpret_cast<LRESULT>(info->font) : 0;
    case WM_CLOSE: {
      // Closing is turned into a Cancel click and does not destroy the window itself. A disabled
      // Cancel button blocks it, while a dialog without one still gets the command, with a null
      // control handle.
      HWND cancel = GetDlgItem(hwnd, IDCANCEL);
      if (!cancel || IsWindowEnabled(cancel))
        PostMessageW(hwnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
      return 0;
    }
    default: return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}

// The dialog base units: the average character width and the height of the
// dialog's font (of the system font for a template without one). The font
// is as many pixels high as its points make at the screen's dots per inch,
// so the units, and with them every dialog, grow with the screen's
// resolution: the units at 96 dots per inch, scaled.
void BaseUnitsFor(const DialogTemplate& t, int dpi, int* bx, int* by) {
  // Worked example: an 8 point font gives (24 + 2) / 4 = 6 by (32 + 1) / 3 + 2 = 13 at 96 dots per
  // inch, and MulDiv makes that 9 by 20 at 144. A size of 0 or above 72 keeps the system font's 8
  // by 16.
  int x96 = 8, y96 = 16;  // the system font
  if (t.hasFont && t.pointSize != 0 && t.pointSize <= 72) {
    int pt = t.pointSize;
    x96 = (pt * 3 + 2) / 4;
    y96 = (pt * 4 + 1) / 3 + 2;
  }
  *bx = MulDiv(x96, dpi, 96);
  *by = MulDiv(y96, dpi, 96);
}

}  // namespace

// Asked of the screen DC once per machine and change of its settings: the
// system metrics ask for it whenever a frame is measured. No lock is held
// while the DC answers (GDI may be measuring a frame under its own lock);
// the answer is stored before the generations it belongs to.
int ScreenDpi() {
  static std::atomic<uint64_t> seenRoot{~0ull}, seenSettings{~0ull};
  static std::atomic<int> cached{96};
  // The generations are read before the DC is asked. If a setting changes in between, the answer
  // is stored under the old generation and the next call asks again.
  const uint64_t root = plat::MachineRootGeneration(), settings = plat::MachineSettingsGeneration();
  if (seenRoot == root && seenSettings == settings) return cached;
  int dpi = 0;
  if (GetDeviceCaps) {
    HDC screen = GetDC(nullptr);
    dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
  }
  if (dpi <= 0) dpi = 96;
  cached = dpi;
  seenSettings = settings;
  seenRoot = root;
  return dpi;
}

bool IsDialogWindow(HWND hwnd) { return InfoOf(hwnd) != nullptr; }

// Controls that report DLGC_HASSETSEL get their whole text selected (0 to -1) before the focus
// arrives, so typing replaces it.
void DialogSetFocus(HWND, HWND control) {
  if (SendMessageW(control, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) SendMessageW(control, EM_SETSEL, 0, -1);
  SetFocus(control);
}

// Creates the frame hidden, attaches the DialogInfo, makes the font and then the controls, sends
// WM_INITDIALOG and only then shows the window. Returns null if creation fails or if the window is
// destroyed along the way.
HWND CreateDialogFromTemplate(HINSTANCE instance, const DialogTemplate& t, HWND owner, DLGPROC proc, LPARAM param,
                              bool modal) {
  auto info = std::make_shared<DialogInfo>();
  const int dpi = ScreenDpi();
  BaseUnitsFor(t, dpi, &info->baseX, &info->baseY);
  info->modal = modal;
  info->proc = proc;
  DWORD style = t.style;
  DWORD exStyle = t.exStyle;
  if (style & DS_MODALFRAME) exStyle |= WS_EX_DLGMODALFRAME;
  // A dialog used as a control loses its caption, and WS_EX_CONTROLPARENT lets the tab walk of the
  // outer dialog descend into its children.
  if (style & DS_CONTROL) {
    style &= ~(WS_CAPTION | WS_SYSMENU);
    exStyle |= WS_EX_CONTROLPARENT;
  }
  // The template gives the client size, in quarters of the base width and eighths of the base
  // height. With base units 6 by 13, 200 by 100 units become 300 by 163 pixels; AdjustWindowRectEx
  // then adds the frame around them.
  RECT r{0, 0, Scale(t.cx, info->baseX, 4), Scale(t.cy, info->baseY, 8)};
  AdjustWindowRectEx(&r, style, FALSE, exStyle);
  int w = r.right - r.left, h = r.bottom - r.top;
  POINT pos{Scale(t.x, info->baseX, 4), Scale(t.y, info->baseY, 8)};
  if (!(style & WS_CHILD)) {
    if (style & DS_CENTER) {
      RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN) - 40};
      if (owner) GetWindowRect(owner, &area);
      pos.x = area.left + ((area.right - area.left) - w) / 2;
      pos.y = area.top + ((area.bottom - area.top) - h) / 2;
    } else if (owner && !(style & DS_ABSALIGN)) {
      // Without DS_ABSALIGN a popup's template position counts from the owner's client area, so it
      // is converted to screen coordinates. Child dialogs skip this whole block, as their position
      // is already relative to the parent.
      ClientToScreen(owner, &pos);
    }
    pos.x += r.left;
    pos.y += r.top;
  }
  LPCWSTR cls = WC_DIALOG;
  if (t.windowClass.isOrdinal) cls = MAKEINTATOM(t.windowClass.ordinal);
  else if (!t.windowClass.text.empty()) cls = reinterpret_cast<LPCWSTR>(t.windowClass.text.c_str());
  // WS_VISIBLE is held back so that the dialog does not appear before its controls exist and
  // WM_INITDIALOG has run; ShowWindow at the end makes up for it.
  HWND hwnd = CreateWindowExW(exStyle, cls, reinterpret_cast<LPCWSTR>(t.caption.c_str()), style & ~WS_VISIBLE, pos.x, pos.y, w, h, owner, nullptr,
                              instance, reinterpret_cast<LPVOID>(param));
  if (!hwnd) return nullptr;
  {
    WindowRef wr = Get(hwnd);
    WmGuard g(WmLock());
    // From here on the window counts as a dialog and its procedure can be found. Messages sent
    // during CreateWindowExW came before this, and the lock is dropped before any further message
    // goes out.
    wr->dialog = info;
    if (wr->extra.size() >= static_cast<size_t>(DWLP_DLGPROC) + sizeof(LONG_PTR)) {
      LONG_PTR v = reinterpret_cast<LONG_PTR>(proc);
      memcpy(wr->extra.data() + DWLP_DLGPROC, &v, sizeof v);
    }
  }
  if (t.hasFont && CreateFontW) {
    // A negative height asks for character height without internal leading: 9 points at 96 dots
    // per inch give -12.
    int height = -MulDiv(t.pointSize, dpi, 72);
    info->font = CreateFontW(height, 0, 0, 0, t.weight ? t.weight : 400, t.italic, 0, 0, 1, 0, 0, 0, 0,
                             t.faceName.c_str());
    info->ownsFont = info->font != nullptr;
  }
  if (t.hasFont) SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(info->font), FALSE);
  for (const res::DialogItem& item : t.items) {
    const std::u16string className = item.ClassName();
    const WORD titleOrdinal = item.text.isOrdinal ? item.text.ordinal : 0;
    DWORD cstyle = item.style | WS_CHILD;
    DWORD cex = item.exStyle | WS_EX_NOPARENTNOTIFY;
    int cx = Scale(item.x, info->baseX, 4), cy = Scale(item.y, info->baseY, 8);
    int cw = Scale(item.cx, info->baseX, 4), ch = Scale(item.cy, info->baseY, 8);
    LPCWSTR text = titleOrdinal ? nullptr : reinterpret_cast<LPCWSTR>(item.text.text.c_str());
    // The pointer goes straight into the template's own data, so a control that needs it after its
    // creation has to copy it.
    LPVOID create = item.creationData.empty() ? nullptr : const_cast<BYTE*>(item.creationData.data());
    HWND c = CreateWindowExW(cex, reinterpret_cast<LPCWSTR>(className.c_str()), text, cstyle, cx, cy, cw, ch, hwnd,
                             reinterpret_cast<HMENU>(static_cast<UINT_PTR>(item.id)), instance, create);
    if (!c) {
      // DS_NOFAILCREATE keeps the dialog going without the control that failed; otherwise one
      // failure takes down the whole dialog, with the controls made so far.
      if (t.style & DS_NOFAILCREATE) continue;
      DestroyWindow(hwnd);
      return nullptr;
    }
    if (info->font) SendMessageW(c, WM_SETFONT, reinterpret_cast<WPARAM>(info->font), FALSE);
    // An ordinal in place of a static control's text is the resource id of its picture, so the
    // control was created without text and receives the image here.
    if (titleOrdinal && CaseInsensitiveEqual(className, u"Static")) {
      DWORD type = item.style & SS_TYPEMASK;
      if (type == SS_ICON && LoadIconW) {
        if (HICON icon = LoadIconW(instance, MAKEINTRESOURCEW(titleOrdinal)))
          SendMessageW(c, STM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(icon));
      } else if (type == SS_BITMAP && LoadBitmapW) {
        if (HBITMAP bmp = LoadBitmapW(instance, MAKEINTRESOURCEW(titleOrdinal)))
          SendMessageW(c, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bmp));
      }
    }
  }
  HWND first = GetNextDlgTabItem(hwnd, nullptr, FALSE);
  LRESULT focusDefault = SendMessageW(hwnd, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param);
  // The dialog procedure may have destroyed the window while handling WM_INITDIALOG.
  if (!IsWindow(hwnd)) return nullptr;
  // A nonzero answer asks for the default focus; zero leaves the focus where the procedure put it.
  // The first control is looked up again if the procedure destroyed it.
  if (focusDefault) {
    HWND target = first && IsWindow(first) ? first : GetNextDlgTabItem(hwnd, nullptr, FALSE);
    if (target) DialogSetFocus(hwnd, target);
  }
  // A modal dialog is shown even without WS_VISIBLE, since its owner is disabled and the user
  // could not go on otherwise. One already ended during WM_INITDIALOG stays hidden.
  if (((t.style & WS_VISIBLE) || modal) && !info->ended) ShowWindow(hwnd, SW_SHOWNORMAL);
  return IsWindow(hwnd) ? hwnd : nullptr;
}

INT_PTR RunModalDialog(HINSTANCE instance, const DialogTemplate& t, HWND owner, DLGPROC proc, LPARAM param) {
  if (owner) {
    if (!IsWindow(owner)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return -1;
    }
    // A child window passed as owner stands for its top-level window, so the whole window is
    // disabled and not just the child.
    owner = GetAncestor(owner, GA_ROOT);
  }
  // Remembered so that an owner that was already disabled, for example by another modal dialog, is
  // not enabled when this one closes.
  bool ownerEnabled = owner && IsWindowEnabled(owner);
  if (ownerEnabled) EnableWindow(owner, FALSE);
  HWND hwnd = CreateDialogFromTemplate(instance, t, owner, proc, param, true);
  std::shared_ptr<DialogInfo> info = hwnd ? InfoOf(hwnd) : nullptr;
  if (!hwnd || !info) {
    if (ownerEnabled) EnableWindow(owner, TRUE);
    return -1;
  }
  // Passes the duty of enabling the owner to EndDialog. Whichever of EndDialog and the code after
  // the loop comes first clears the flag, so it happens once.
  info->ownerEnabled = ownerEnabled;
  // The loop's condition fails once EndDialog has set the flag or the window is gone. The shared
  // DialogInfo outlives the window, so the result can still be read afterwards.
  RunModalMessageLoop(hwnd, LoopFilter{&IsDialogMessageW, hwnd}, [&] { return IsWindow(hwnd) && !info->ended; });
  INT_PTR result = info->result;
  if (info->ownerEnabled && owner) {
    info->ownerEnabled = false;
    EnableWindow(owner, TRUE);
  }
  if (IsWindow(hwnd)) DestroyWindow(hwnd);
  return result;
}

// Dialog templates come from the module's RT_DIALOG resources.
static bool LoadTemplate(HINSTANCE instance, LPCWSTR name, DialogTemplate* t) {
  if (!FindResourceW || !LoadResource || !LockResource || !SizeofResource) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return false;
  }
  HRSRC res = FindResourceW(instance, name, MAKEINTRESOURCEW(5) /* RT_DIALOG */);
  if (!res) return false;
  HGLOBAL data = LoadResource(instance, res);
  const void* bytes = data ? LockResource(data) : nullptr;
  if (!bytes || !res::ParseDialogTemplate(bytes, SizeofResource(instance, res), t, nullptr)) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return false;
  }
  return true;
}

}  // namespace plat::wm

using namespace plat::wm;

extern "C" {

INT_PTR WINAPI DialogBoxIndirectParamW(HINSTANCE instance, LPCDLGTEMPLATEW dialogTemplate, HWND owner, DLGPROC proc,
                                       LPARAM param) {
  DialogTemplate t;
  // The caller's template carries no size: read it as far as its own counts reach.
  if (!plat::res::ParseDialogTemplate(dialogTemplate, 1u << 20, &t, nullptr)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  return RunModalDialog(instance, t, owner, proc, param);
}

INT_PTR WINAPI DialogBoxParamW(HINSTANCE instance, LPCWSTR templateName, HWND owner, DLGPROC proc, LPARAM param) {
  DialogTemplate t;
  if (!LoadTemplate(instance, templateName, &t)) return -1;
  return RunModalDialog(instance, t, owner, proc, param);
}

HWND WINAPI CreateDialogIndirectParamW(HINSTANCE instance, LPCDLGTEMPLATEW dialogTemplate, HWND parent, DLGPROC proc,
                                       LPARAM param) {
  DialogTemplate t;
  // The bound of 1u << 20, or 1,048,576 bytes, takes the place of the size that the caller's
  // pointer does not carry.
  if (!plat::res::ParseDialogTemplate(dialogTemplate, 1u << 20, &t, nullptr)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return CreateDialogFromTemplate(instance, t, parent, proc, param, false);
}

HWND WINAPI CreateDialogParamW(HINSTANCE instance, LPCWSTR templateName, HWND parent, DLGPROC proc, LPARAM param) {
  DialogTemplate t;
  if (!LoadTemplate(instance, templateName, &t)) return nullptr;
  return CreateDialogFromTemplate(instance, t, parent, proc, param, false);
}

// Does not destroy the dialog: it records the result, hides the window and wakes the loop, and
// RunModalDialog destroys it. The owner is enabled before the dialog is hidden, so that it can
// take over the activation.
BOOL WINAPI EndDialog(HWND dialog, INT_PTR result) {
  WindowRef w = GetOrFail(dialog);
  if (!w) return FALSE;
  std::shared_ptr<DialogInfo> info;
  {
    WmGuard g(WmLock());
    info = w->dialog;
  }
  if (!info) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  info->ended = true;
  info->result = result;
  HWND owner = GetWindow(dialog, GW_OWNER);
  if (info->ownerEnabled && owner) {
    info->ownerEnabled = false;
    EnableWindow(owner, TRUE);
  }
  if (IsChild(dialog, GetFocus())) SetFocus(dialog);
  SetWindowPos(dialog, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_HIDEWINDOW);
  if (dialog == GetActiveWindow()) ActivateOtherWindow(dialog);
  PostMessageW(dialog, WM_NULL, 0, 0);  // wakes the modal loop
  return TRUE;
}

LRESULT WINAPI DefDlgProcW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  WindowRef w = Get(hwnd);
  if (!w) return 0;
  DLGPROC proc = DialogProcOf(w);
  INT_PTR r = 0;
  if (proc) {
    r = proc(hwnd, msg, wParam, lParam);
    // The procedure may have destroyed the window, so neither the default handling nor
    // DWLP_MSGRESULT may be touched after that.
    if (!IsWindow(hwnd)) return r;
  }
  if (!r) return DefaultDialogHandling(hwnd, msg, wParam, lParam);
  // For these messages the procedure's return value is itself the answer, such as a brush for
  // WM_CTLCOLORDLG. For others a nonzero value only means "handled", and the answer is what the
  // procedure stored in DWLP_MSGRESULT.
  if ((msg >= WM_CTLCOLORMSGBOX && msg <= WM_CTLCOLORSTATIC) || msg == WM_COMPAREITEM || msg == WM_VKEYTOITEM ||
      msg == WM_CHARTOITEM || msg == WM_QUERYDRAGICON || msg == WM_INITDIALOG)
    return r;
  return GetWindowLongPtrW(hwnd, DWLP_MSGRESULT);
}

BOOL WINAPI MapDialogRect(HWND dialog, LPRECT rect) {
  std::shared_ptr<DialogInfo> info = InfoOf(dialog);
  if (!info || !rect) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // Edges are scaled one by one, as positions: with base units 6 by 13, left 4, top 8, right 40,
  // bottom 80 become 6, 13, 60, 130.
  rect->left = Scale(rect->left, info->baseX, 4);
  rect->right = Scale(rect->right, info->baseX, 4);
  rect->top = Scale(rect->top, info->baseY, 8);
  rect->bottom = Scale(rect->bottom, info->baseY, 8);
  return TRUE;
}

// The system font's base units, which grow with the screen's resolution too.
LONG WINAPI GetDialogBaseUnits(void) {
  // The width goes in the low word and the height in the high word: 12 and 24 at 144 dots per
  // inch.
  const int dpi = ScreenDpi();
  return MAKELONG(MulDiv(8, dpi, 96), MulDiv(16, dpi, 96));
}

}  // extern "C"
