// Menus as far as windows use them here: the system menu of a window
// (the state of its Close item decides whether SC_CLOSE closes) and small
// menus that programs build and query.
#include <unordered_map>

#include "wm_window.h"

namespace plat::wm {
namespace {

struct MenuItem {
  UINT flags = 0;
  UINT_PTR id = 0;
  std::u16string text;
};

struct Menus {
  std::unordered_map<HMENU, std::vector<MenuItem>> menus;
  uintptr_t next = 0x50000;
};

Menus& M() {
  static Menus* m = new Menus;
  return *m;
}

std::vector<MenuItem>* Find(HMENU menu) {
  auto it = M().menus.find(menu);
  if (it == M().menus.end()) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return nullptr;
  }
  return &it->second;
}

MenuItem* Item(HMENU menu, UINT position, UINT flags, size_t* index = nullptr) {
  auto* items = Find(menu);
  if (!items) return nullptr;
  if (flags & MF_BYPOSITION) {
    if (position >= items->size()) return nullptr;
    if (index) *index = position;
    return &(*items)[position];
  }
  for (size_t i = 0; i < items->size(); ++i)
    if (!((*items)[i].flags & MF_SEPARATOR) && (*items)[i].id == position) {
      if (index) *index = i;
      return &(*items)[i];
    }
  return nullptr;
}

HMENU NewMenu() {
  WmGuard g(WmLock());
  HMENU h = reinterpret_cast<HMENU>(M().next);
  M().next += 4;
  M().menus[h];
  return h;
}

}  // namespace

HMENU CreateSystemMenu(DWORD style) {
  HMENU m = NewMenu();
  bool dialogLike = !(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX)) || !(style & WS_THICKFRAME);
  WmGuard g(WmLock());
  auto& items = M().menus[m];
  items.push_back({MF_GRAYED, SC_RESTORE, u"&Restore"});
  items.push_back({0, SC_MOVE, u"&Move"});
  items.push_back({(style & WS_THICKFRAME) ? 0u : MF_GRAYED, SC_SIZE, u"&Size"});
  if (!dialogLike || (style & WS_MINIMIZEBOX)) items.push_back({0, SC_MINIMIZE, u"Mi&nimize"});
  if (!dialogLike || (style & WS_MAXIMIZEBOX)) items.push_back({0, SC_MAXIMIZE, u"Ma&ximize"});
  items.push_back({MF_SEPARATOR, 0, u""});
  items.push_back({0, SC_CLOSE, u"&Close\tAlt+F4"});
  return m;
}

void DestroyMenuTree(HMENU menu) {
  WmGuard g(WmLock());
  M().menus.erase(menu);
}

bool MenuItemDisabled(HMENU menu, UINT id) {
  WmGuard g(WmLock());
  MenuItem* it = Item(menu, id, MF_BYCOMMAND);
  return it && (it->flags & (MF_GRAYED | MF_DISABLED));
}

}  // namespace plat::wm

using namespace plat::wm;

extern "C" {

HMENU WINAPI GetSystemMenu(HWND hwnd, BOOL revert) {
  WindowRef w = GetOrFail(hwnd);
  if (!w) return nullptr;
  HMENU old = nullptr;
  DWORD style;
  {
    WmGuard g(WmLock());
    style = w->style;
    if (revert) {
      old = w->sysMenu;
      w->sysMenu = nullptr;
    }
  }
  if (revert) {
    if (old) DestroyMenuTree(old);
    if (style & WS_SYSMENU) {
      HMENU m = CreateSystemMenu(style);
      WmGuard g(WmLock());
      w->sysMenu = m;
    }
    return nullptr;
  }
  WmGuard g(WmLock());
  if (!w->sysMenu) {
    if (!(style & WS_SYSMENU)) return nullptr;
    w->sysMenu = CreateSystemMenu(style);
  }
  return w->sysMenu;
}

HMENU WINAPI CreatePopupMenu(void) { return NewMenu(); }
HMENU WINAPI CreateMenu(void) { return NewMenu(); }

BOOL WINAPI DestroyMenu(HMENU menu) {
  WmGuard g(WmLock());
  if (!Find(menu)) return FALSE;
  M().menus.erase(menu);
  return TRUE;
}

BOOL WINAPI IsMenu(HMENU menu) {
  WmGuard g(WmLock());
  return M().menus.count(menu) ? TRUE : FALSE;
}

BOOL WINAPI AppendMenuW(HMENU menu, UINT flags, UINT_PTR idNewItem, LPCWSTR text) {
  WmGuard g(WmLock());
  auto* items = Find(menu);
  if (!items) return FALSE;
  MenuItem item;
  item.flags = flags & ~MF_BYPOSITION;
  item.id = idNewItem;
  if (!(flags & MF_SEPARATOR) && text) item.text = text;
  items->push_back(item);
  return TRUE;
}

BOOL WINAPI DeleteMenu(HMENU menu, UINT position, UINT flags) {
  WmGuard g(WmLock());
  size_t index;
  if (!Item(menu, position, flags, &index)) return FALSE;
  auto* items = Find(menu);
  items->erase(items->begin() + static_cast<long>(index));
  return TRUE;
}

BOOL WINAPI RemoveMenu(HMENU menu, UINT position, UINT flags) { return DeleteMenu(menu, position, flags); }

BOOL WINAPI EnableMenuItem(HMENU menu, UINT idItem, UINT enable) {
  WmGuard g(WmLock());
  if (!Find(menu)) return -1;
  MenuItem* it = Item(menu, idItem, enable);
  if (!it) return -1;
  UINT old = it->flags & (MF_GRAYED | MF_DISABLED);
  it->flags = (it->flags & ~(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
  return static_cast<BOOL>(old);
}

DWORD WINAPI CheckMenuItem(HMENU menu, UINT idItem, UINT check) {
  WmGuard g(WmLock());
  MenuItem* it = Item(menu, idItem, check);
  if (!it) return static_cast<DWORD>(-1);
  DWORD old = it->flags & MF_CHECKED;
  it->flags = (it->flags & ~MF_CHECKED) | (check & MF_CHECKED);
  return old;
}

UINT WINAPI GetMenuState(HMENU menu, UINT id, UINT flags) {
  WmGuard g(WmLock());
  MenuItem* it = Item(menu, id, flags);
  if (!it) return static_cast<UINT>(-1);
  return it->flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_SEPARATOR | MF_POPUP);
}

int WINAPI GetMenuItemCount(HMENU menu) {
  WmGuard g(WmLock());
  auto* items = Find(menu);
  return items ? static_cast<int>(items->size()) : -1;
}

UINT WINAPI GetMenuItemID(HMENU menu, int position) {
  WmGuard g(WmLock());
  MenuItem* it = position < 0 ? nullptr : Item(menu, static_cast<UINT>(position), MF_BYPOSITION);
  if (!it || (it->flags & MF_POPUP)) return static_cast<UINT>(-1);
  return static_cast<UINT>(it->id);
}

int WINAPI GetMenuStringW(HMENU menu, UINT idItem, LPWSTR text, int maxCount, UINT flags) {
  WmGuard g(WmLock());
  MenuItem* it = Item(menu, idItem, flags);
  if (!it) return 0;
  if (!text || maxCount <= 0) return static_cast<int>(it->text.size());
  size_t n = std::min(it->text.size(), static_cast<size_t>(maxCount - 1));
  memcpy(text, it->text.data(), n * sizeof(WCHAR));
  text[n] = 0;
  return static_cast<int>(n);
}

}  // extern "C"
