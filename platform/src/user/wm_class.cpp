// Window classes: registration, look-up, the predefined classes (the dialog
// class "#32770", the standard and common controls), class longs, and
// window properties.
#include <algorithm>
#include <atomic>

#include "wm_window.h"

namespace plat::wm {
namespace {

// Keeps the process's table of window classes, and reads and changes class data and window
// properties. Program classes and predefined ones live in two lists behind one lock, WmLock, and
// look-ups try the program's list before the predefined one, except for names such as "#32770".
// The predefined classes are added on first need by RegisterSystemClasses, which has to run before
// WmLock is taken. A window refers to its class record, so a change through SetClassLongPtrW
// reaches every window sharing that record. Property changes on top-level windows are followed by
// RemoteRegister, and GetPropW and GetClassNameW turn to RemoteLookup for handles not found
// locally.
struct Classes {
  std::vector<ClassRef> local;   // registered by the program
  std::vector<ClassRef> system;  // predefined
  ATOM nextAtom = 0xC000;
};

Classes& C() {
  // Allocated once and not freed, so the table stays usable while other static objects are being
  // destroyed at exit.
  static Classes* c = new Classes;
  return *c;
}

ClassRef MakeSystem(const char16_t* name, ATOM atom, WNDPROC proc, int wndExtra, UINT style, int bg, HCURSOR cursor) {
  auto c = std::make_shared<WndClass>();
  c->name = name;
  c->atom = atom;
  c->proc = proc;
  c->wndExtra = wndExtra;
  c->style = style | CS_GLOBALCLASS;
  c->system = true;
  // A class background may be a system colour index plus one cast to a brush, the one keeping
  // index 0 distinct from "no brush". COLOR_BTNFACE (15) is stored as 16; -1 stores null.
  c->background = bg >= 0 ? reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(bg + 1)) : nullptr;
  c->cursor = cursor;
  return c;
}

// The caller must hold WmLock. Returns null when nothing matches.
ClassRef FindLocked(LPCWSTR name, HINSTANCE instance) {
  Classes& c = C();
  // A small integer in place of a pointer is a class atom; it is compared with atoms only and must
  // not be read as a string.
  if (IS_INTRESOURCE(name)) {
    ATOM atom = static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(name));
    for (auto& k : c.local)
      if (k->atom == atom) return k;
    for (auto& k : c.system)
      if (k->atom == atom) return k;
    return nullptr;
  }
  std::u16string_view n(name);
  if (n.size() > 1 && n[0] == u'#') {
    // "#32770" names the dialog class by its atom.
    bool digits = std::all_of(n.begin() + 1, n.end(), [](char16_t ch) { return ch >= u'0' && ch <= u'9'; });
    // Only predefined classes are reachable this way: "#32770" gives 32770 = 0x8002, the dialog
    // class's atom. Without a match the search goes on with the text as an ordinary name.
    if (digits) {
      unsigned v = 0;
      for (char16_t ch : n.substr(1)) v = v * 10 + static_cast<unsigned>(ch - u'0');
      if (v <= 0xFFFF)
        for (auto& k : c.system)
          if (k->atom == v) return k;
    }
  }
  // A class of the given instance first, then any local class of that name
  // (modules of one program share their classes here), then the system's.
  for (auto& k : c.local)
    if (k->instance == instance && CaseInsensitiveEqual(k->name, n)) return k;
  for (auto& k : c.local)
    if (CaseInsensitiveEqual(k->name, n)) return k;
  for (auto& k : c.system)
    if (CaseInsensitiveEqual(k->name, n)) return k;
  return nullptr;
}

void FillClassInfo(const ClassRef& k, WNDCLASSEXW* wc) {
  // CS_GLOBALCLASS is hidden for predefined classes, where MakeSystem adds it; the next line puts
  // a program class's style back unchanged.
  wc->style = k->style & ~CS_GLOBALCLASS;
  if (!k->system) wc->style = k->style;
  wc->lpfnWndProc = k->proc;
  wc->cbClsExtra = k->clsExtra;
  wc->cbWndExtra = k->wndExtra;
  wc->hInstance = k->instance;
  wc->hIcon = k->icon;
  wc->hIconSm = k->iconSmall;
  wc->hCursor = k->cursor;
  wc->hbrBackground = k->background;
  // The menu and class name pointers lead into the class record itself, so they are good only as
  // long as that record exists.
  wc->lpszMenuName = k->menuName.empty() ? nullptr : k->menuName.c_str();
  wc->lpszClassName = k->name.c_str();
}

}  // namespace

ClassRef FindClass(LPCWSTR name, HINSTANCE instance) {
  if (!name) return nullptr;
  // Called before the guard below, for the lock order explained in RegisterSystemClasses.
  RegisterSystemClasses();
  WmGuard g(WmLock());
  return FindLocked(name, instance);
}

void RegisterSystemClasses() {
  // The arrow cursor is loaded before the window manager's lock is taken:
  // loading it takes GDI's lock, and GDI holds its own while it asks the
  // window manager about a window, so the other order could deadlock.
  static std::atomic<bool> registered{false};
  // The usual path once the classes exist: no lock and no cursor load.
  if (registered.load(std::memory_order_acquire)) return;
  const HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW);
  WmGuard g(WmLock());
  Classes& c = C();
  // Two threads can both pass the first test and load the cursor; the second to get the lock stops
  // here, so the classes are added once.
  if (registered.load(std::memory_order_relaxed)) return;
  // The flag goes up before the list is filled. A thread that sees it early still has to wait for
  // WmLock to read the list, and that lock is held here until the last class is in.
  registered.store(true, std::memory_order_release);
  c.system.push_back(MakeSystem(u"#32770", 0x8002, DefDlgProcW, DLGWINDOWEXTRA, CS_SAVEBITS | CS_DBLCLKS, COLOR_BTNFACE, arrow));
  c.system.push_back(MakeSystem(u"Button", 0xC001, ButtonProc, 0, CS_DBLCLKS | CS_PARENTDC, -1, arrow));
  c.system.push_back(MakeSystem(u"Static", 0xC002, StaticProc, 0, CS_DBLCLKS | CS_PARENTDC, -1, arrow));
  c.system.push_back(MakeSystem(u"Edit", 0xC003, EditProc, 0, CS_DBLCLKS | CS_PARENTDC, -1, arrow));
  c.system.push_back(MakeSystem(u"ComboBox", 0xC004, ComboBoxProc, 0, CS_DBLCLKS | CS_PARENTDC, -1, arrow));
  c.system.push_back(MakeSystem(u"ListBox", 0xC005, ListBoxProc, 0, CS_DBLCLKS | CS_PARENTDC, -1, arrow));
  c.system.push_back(MakeSystem(WC_LISTVIEWW, 0xC006, ListViewProc, 0, CS_DBLCLKS, COLOR_WINDOW, arrow));
  c.system.push_back(MakeSystem(PROGRESS_CLASSW, 0xC007, ProgressProc, 0, CS_HREDRAW | CS_VREDRAW, -1, arrow));
  c.system.push_back(MakeSystem(TRACKBAR_CLASSW, 0xC008, TrackbarProc, 0, CS_DBLCLKS, -1, arrow));
  c.system.push_back(MakeSystem(UPDOWN_CLASSW, 0xC009, UpDownProc, 0, CS_HREDRAW | CS_VREDRAW, -1, arrow));
  c.system.push_back(MakeSystem(TOOLTIPS_CLASSW, 0xC00A, ToolTipProc, 0, CS_DBLCLKS | CS_SAVEBITS, -1, arrow));
  c.system.push_back(MakeSystem(WC_LINK, 0xC00B, LinkProc, 0, CS_DBLCLKS | CS_PARENTDC, -1, arrow));
  // Program classes get atoms from 0xC100 up, clear of the fixed ones above, which end at 0xC00B.
  // This holds because RegisterClassExW calls this function before it hands out an atom.
  c.nextAtom = 0xC100;
}

}  // namespace plat::wm

using namespace plat::wm;

extern "C" {

ATOM WINAPI RegisterClassExW(const WNDCLASSEXW* wc) {
  // The size must match exactly, and negative extra byte counts are refused before they are
  // converted to an unsigned size below.
  if (!wc || !wc->lpszClassName || wc->cbSize != sizeof(WNDCLASSEXW) || wc->cbWndExtra < 0 || wc->cbClsExtra < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  RegisterSystemClasses();
  WmGuard g(WmLock());
  Classes& c = C();
  if (!IS_INTRESOURCE(wc->lpszClassName)) {
    // Only the same name under the same instance is a duplicate. The predefined list is not
    // consulted, so a program may register its own "Button", which FindLocked then finds first.
    for (auto& k : c.local)
      if (k->instance == wc->hInstance && CaseInsensitiveEqual(k->name, wc->lpszClassName)) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
      }
  }
  auto k = std::make_shared<WndClass>();
  k->name = IS_INTRESOURCE(wc->lpszClassName) ? u"" : wc->lpszClassName;
  k->atom = c.nextAtom++;
  k->style = wc->style;
  k->proc = wc->lpfnWndProc;
  k->clsExtra = wc->cbClsExtra;
  k->wndExtra = wc->cbWndExtra;
  k->instance = wc->hInstance;
  k->icon = wc->hIcon;
  k->iconSmall = wc->hIconSm;
  k->cursor = wc->hCursor;
  k->background = wc->hbrBackground;
  if (wc->lpszMenuName && !IS_INTRESOURCE(wc->lpszMenuName)) k->menuName = wc->lpszMenuName;
  // The class's extra bytes start as zero; GetClassLongPtrW and SetClassLongPtrW address them with
  // non-negative indexes.
  k->extra.assign(static_cast<size_t>(wc->cbClsExtra), 0);
  c.local.push_back(k);
  return k->atom;
}

ATOM WINAPI RegisterClassW(const WNDCLASSW* wc) {
  if (!wc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // The older structure has no size and no small icon: the size is filled in for the check in
  // RegisterClassExW, and the small icon stays null.
  WNDCLASSEXW ex{};
  ex.cbSize = sizeof ex;
  ex.style = wc->style;
  ex.lpfnWndProc = wc->lpfnWndProc;
  ex.cbClsExtra = wc->cbClsExtra;
  ex.cbWndExtra = wc->cbWndExtra;
  ex.hInstance = wc->hInstance;
  ex.hIcon = wc->hIcon;
  ex.hCursor = wc->hCursor;
  ex.hbrBackground = wc->hbrBackground;
  ex.lpszMenuName = wc->lpszMenuName;
  ex.lpszClassName = wc->lpszClassName;
  return RegisterClassExW(&ex);
}

BOOL WINAPI UnregisterClassW(LPCWSTR className, HINSTANCE instance) {
  if (!className) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  WmGuard g(WmLock());
  // Only program classes are searched, so a predefined class cannot be removed and is reported as
  // not existing.
  auto& v = C().local;
  for (auto it = v.begin(); it != v.end(); ++it) {
    const ClassRef& k = *it;
    bool match = IS_INTRESOURCE(className) ? k->atom == static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(className))
                                           : CaseInsensitiveEqual(k->name, className);
    // A null instance matches a class of whichever instance; the first match in registration order
    // decides the outcome.
    if (!match || (instance && k->instance != instance)) continue;
    // A class that still has windows stays registered, and the call fails.
    if (ClassInUse(k)) {
      SetLastError(ERROR_CLASS_HAS_WINDOWS);
      return FALSE;
    }
    v.erase(it);
    return TRUE;
  }
  SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
  return FALSE;
}

BOOL WINAPI GetClassInfoExW(HINSTANCE instance, LPCWSTR className, LPWNDCLASSEXW wc) {
  if (!className || !wc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  ClassRef k = FindClass(className, instance);
  if (!k) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  // The lock was released between the look-up and here. The reference in `k` keeps the record
  // alive even if the class is unregistered in between.
  WmGuard g(WmLock());
  FillClassInfo(k, wc);
  // The predefined classes report the instance they were asked for, so
  // that a copy registers under the program's own instance.
  if (k->system) wc->hInstance = instance;
  // Success is reported as the class atom, which is non-zero, rather than as TRUE.
  return k->atom;
}

BOOL WINAPI GetClassInfoW(HINSTANCE instance, LPCWSTR className, LPWNDCLASSW wc) {
  if (!wc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  WNDCLASSEXW ex{};
  ex.cbSize = sizeof ex;
  // The result goes to a local structure first, so the caller's one is left untouched on failure.
  BOOL ok = GetClassInfoExW(instance, className, &ex);
  if (!ok) return FALSE;
  wc->style = ex.style;
  wc->lpfnWndProc = ex.lpfnWndProc;
  wc->cbClsExtra = ex.cbClsExtra;
  wc->cbWndExtra = ex.cbWndExtra;
  wc->hInstance = ex.hInstance;
  wc->hIcon = ex.hIcon;
  wc->hCursor = ex.hCursor;
  wc->hbrBackground = ex.hbrBackground;
  wc->lpszMenuName = ex.lpszMenuName;
  wc->lpszClassName = ex.lpszClassName;
  return ok;
}

int WINAPI GetClassNameW(HWND hwnd, LPWSTR name, int maxCount) {
  std::u16string n;
  if (WindowRef w = Get(hwnd)) {
    // Only the copy of the name is made under the lock; the length checks and the write to the
    // caller's buffer need no lock.
    WmGuard g(WmLock());
    n = w->cls->name;
  } else {
    RemoteWindow r;
    if (!hwnd || !RemoteLookup(hwnd, &r)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    n = r.className;
  }
  if (!name || maxCount <= 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // One place is kept for the terminator and longer names are cut: "Button" with maxCount 4 gives
  // "But" and returns 3.
  size_t c = std::min(n.size(), static_cast<size_t>(maxCount - 1));
  memcpy(name, n.data(), c * sizeof(WCHAR));
  name[c] = 0;
  return static_cast<int>(c);
}

ULONG_PTR WINAPI GetClassLongPtrW(HWND hwnd, int index) {
  WindowRef w = GetOrFail(hwnd);
  if (!w) return 0;
  WmGuard g(WmLock());
  const ClassRef& k = w->cls;
  if (index >= 0) {
    // The whole value must fit inside the extra bytes: with 16 of them and an 8-byte ULONG_PTR,
    // index 8 is the last one accepted.
    if (static_cast<size_t>(index) + sizeof(ULONG_PTR) > k->extra.size()) {
      SetLastError(ERROR_INVALID_INDEX);
      return 0;
    }
    ULONG_PTR v;
    // Copied byte by byte because the index need not be aligned for a ULONG_PTR.
    memcpy(&v, k->extra.data() + index, sizeof v);
    return v;
  }
  switch (index) {
    case GCLP_HBRBACKGROUND: return reinterpret_cast<ULONG_PTR>(k->background);
    case GCLP_HCURSOR: return reinterpret_cast<ULONG_PTR>(k->cursor);
    case GCLP_HICON: return reinterpret_cast<ULONG_PTR>(k->icon);
    case GCLP_HICONSM: return reinterpret_cast<ULONG_PTR>(k->iconSmall);
    case GCLP_HMODULE: return reinterpret_cast<ULONG_PTR>(k->instance);
    case GCL_CBWNDEXTRA: return static_cast<ULONG_PTR>(k->wndExtra);
    case GCL_CBCLSEXTRA: return static_cast<ULONG_PTR>(k->clsExtra);
    case GCLP_WNDPROC: return reinterpret_cast<ULONG_PTR>(k->proc);
    case GCL_STYLE: return k->style;
    case GCW_ATOM: return k->atom;
    default: SetLastError(ERROR_INVALID_INDEX); return 0;
  }
}

ULONG_PTR WINAPI SetClassLongPtrW(HWND hwnd, int index, LONG_PTR value) {
  WindowRef w = GetOrFail(hwnd);
  if (!w) return 0;
  WmGuard g(WmLock());
  const ClassRef& k = w->cls;
  // The old value is read while this function already holds WmLock, and GetClassLongPtrW takes it
  // again, so the lock must allow the same thread to enter twice.
  ULONG_PTR old = GetClassLongPtrW(hwnd, index);
  if (index >= 0) {
    // The error code was already set by GetClassLongPtrW above, which makes the same range check.
    if (static_cast<size_t>(index) + sizeof(ULONG_PTR) > k->extra.size()) return 0;
    memcpy(k->extra.data() + index, &value, sizeof value);
    return old;
  }
  switch (index) {
    case GCLP_HBRBACKGROUND: k->background = reinterpret_cast<HBRUSH>(value); break;
    case GCLP_HCURSOR: k->cursor = reinterpret_cast<HCURSOR>(value); break;
    case GCLP_HICON: k->icon = reinterpret_cast<HICON>(value); break;
    case GCLP_HICONSM: k->iconSmall = reinterpret_cast<HICON>(value); break;
    case GCLP_WNDPROC: k->proc = reinterpret_cast<WNDPROC>(value); break;
    case GCL_STYLE: k->style = static_cast<UINT>(value); break;
    // The instance, the atom and the two extra byte counts can be read but not changed, so they
    // end here too.
    default: SetLastError(ERROR_INVALID_INDEX); return 0;
  }
  return old;
}

// ---- Properties ---------------------------------------------------------------------------
static std::u16string PropKey(LPCWSTR name) {
  if (IS_INTRESOURCE(name)) {
    std::string s = "#" + std::to_string(reinterpret_cast<ULONG_PTR>(name));
    return std::u16string(s.begin(), s.end());
  }
  return name;
}

BOOL WINAPI SetPropW(HWND hwnd, LPCWSTR name, HANDLE data) {
  WindowRef w = GetOrFail(hwnd);
  if (!w || !name) return FALSE;
  std::u16string key = PropKey(name);
  bool top;
  {
    WmGuard g(WmLock());
    // Read under the lock together with the property change; the flag outlives the block because
    // RemoteRegister is called after the lock is released.
    top = !w->parent && !w->messageOnly;
    auto it = std::find_if(w->props.begin(), w->props.end(),
                           [&](const auto& p) { return CaseInsensitiveEqual(p.first, key); });
    // Names compare without regard to case. Setting an existing one replaces its data but keeps
    // the spelling it was first given.
    if (it != w->props.end())
      it->second = data;
    else
      w->props.emplace_back(key, data);
  }
  if (top) RemoteRegister(hwnd);
  return TRUE;
}

HANDLE WINAPI GetPropW(HWND hwnd, LPCWSTR name) {
  if (!name) return nullptr;
  std::u16string key = PropKey(name);
  if (WindowRef w = Get(hwnd)) {
    WmGuard g(WmLock());
    // A local window answers for itself: a property missing here gives null without asking
    // RemoteLookup.
    for (auto& p : w->props)
      if (CaseInsensitiveEqual(p.first, key)) return p.second;
    return nullptr;
  }
  RemoteWindow r;
  if (hwnd && RemoteLookup(hwnd, &r)) {
    for (auto& p : r.props)
      if (CaseInsensitiveEqual(p.first, key)) return p.second;
  }
  return nullptr;
}

HANDLE WINAPI RemovePropW(HWND hwnd, LPCWSTR name) {
  WindowRef w = GetOrFail(hwnd);
  if (!w || !name) return nullptr;
  std::u16string key = PropKey(name);
  HANDLE out = nullptr;
  bool top;
  {
    WmGuard g(WmLock());
    top = !w->parent && !w->messageOnly;
    auto it = std::find_if(w->props.begin(), w->props.end(),
                           [&](const auto& p) { return CaseInsensitiveEqual(p.first, key); });
    // An absent property changes nothing, so the function leaves before RemoteRegister.
    if (it == w->props.end()) return nullptr;
    out = it->second;
    w->props.erase(it);
  }
  if (top) RemoteRegister(hwnd);
  return out;
}

int WINAPI EnumPropsW(HWND hwnd, PROPENUMPROCW proc) {
  WindowRef w = GetOrFail(hwnd);
  if (!w || !proc) return -1;
  // The callback works from a copy and without the lock, so it may add or remove properties of
  // this window; such changes do not show in the enumeration under way.
  std::vector<std::pair<std::u16string, HANDLE>> copy;
  {
    WmGuard g(WmLock());
    copy = w->props;
  }
  // Stays -1 when the window has no properties; otherwise the result is the last callback's value,
  // and a zero from it ends the enumeration.
  int last = -1;
  for (auto& p : copy) {
    last = proc(hwnd, p.first.c_str(), p.second);
    if (!last) break;
  }
  return last;
}

UINT WINAPI RegisterWindowMessageW(LPCWSTR name) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return MachineMessageAtom(name);
}

// Message filters of elevated processes do not exist here: every message passes.
BOOL WINAPI ChangeWindowMessageFilter(UINT, DWORD flag) {
  // Only the flag is checked; the message number has no influence on the result.
  if (flag != MSGFLT_ADD && flag != MSGFLT_REMOVE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return TRUE;
}

}  // extern "C"
