// The item list that list boxes and combo boxes share: texts, item data,
// sorted insertion and the case-insensitive searches.
#pragma once

#include "wm_window.h"

namespace plat::wm {

struct ListItem {
  std::u16string text;
  ULONG_PTR data = 0;
  bool selected = false;  // multiple-selection list boxes
};

struct ItemList {
  std::vector<ListItem> items;
  bool hasStrings = true;  // false for owner-drawn lists without LBS_HASSTRINGS: lParam is the data

  int Count() const { return static_cast<int>(items.size()); }
  bool Valid(WPARAM i) const { return static_cast<int>(i) >= 0 && static_cast<int>(i) < Count(); }

  ListItem Make(LPARAM lParam) const {
    ListItem it;
    if (hasStrings)
      it.text = lParam ? reinterpret_cast<LPCWSTR>(lParam) : u"";
    else
      it.data = static_cast<ULONG_PTR>(lParam);
    return it;
  }

  int Add(LPARAM lParam, bool sorted) {
    ListItem it = Make(lParam);
    size_t pos = items.size();
    if (sorted && hasStrings) {
      pos = 0;
      while (pos < items.size() && CompareNoCase(items[pos].text, it.text) <= 0) ++pos;
    }
    items.insert(items.begin() + static_cast<long>(pos), std::move(it));
    return static_cast<int>(pos);
  }

  int Insert(WPARAM index, LPARAM lParam) {
    int i = static_cast<int>(index);
    if (i == -1) i = Count();
    if (i < 0 || i > Count()) return -1;
    items.insert(items.begin() + i, Make(lParam));
    return i;
  }

  // From the item after `start` on, wrapping; prefix or whole-text match.
  int Find(WPARAM start, LPARAM lParam, bool exact) const {
    int n = Count();
    if (n == 0) return -1;
    int s = static_cast<int>(start);
    if (s < -1 || s >= n) s = -1;
    for (int k = 1; k <= n; ++k) {
      int i = (s + k) % n;
      const ListItem& it = items[static_cast<size_t>(i)];
      if (!hasStrings) {
        if (it.data == static_cast<ULONG_PTR>(lParam)) return i;
        continue;
      }
      std::u16string_view want = lParam ? reinterpret_cast<LPCWSTR>(lParam) : u"";
      if (exact ? CaseInsensitiveEqual(it.text, want) : StartsWithNoCase(it.text, want)) return i;
    }
    return -1;
  }

  LRESULT CopyText(WPARAM index, LPARAM buffer) const {
    if (!Valid(index)) return -1;
    const ListItem& it = items[index];
    if (!hasStrings) {
      if (buffer) *reinterpret_cast<ULONG_PTR*>(buffer) = it.data;
      return sizeof(ULONG_PTR);
    }
    if (!buffer) return -1;
    auto* out = reinterpret_cast<WCHAR*>(buffer);
    memcpy(out, it.text.data(), it.text.size() * sizeof(WCHAR));
    out[it.text.size()] = 0;
    return static_cast<LRESULT>(it.text.size());
  }
};

// Owner-draw measuring and drawing of one item, through the parent. A list
// (combo box, list box) hands its items over on a DC that holds its font
// (WM_SETFONT), so that an owner writing an item's text without a font of
// its own writes in the list's font.
inline void MeasureItem(HWND control, UINT ctlType, int index, ULONG_PTR data, UINT* height) {
  MEASUREITEMSTRUCT mis{};
  mis.CtlType = ctlType;
  mis.CtlID = static_cast<UINT>(GetDlgCtrlID(control));
  mis.itemID = static_cast<UINT>(index);
  mis.itemHeight = *height;
  mis.itemData = data;
  RECT rc;
  GetClientRect(control, &rc);
  mis.itemWidth = static_cast<UINT>(rc.right);
  SendMessageW(GetParent(control), WM_MEASUREITEM, mis.CtlID, reinterpret_cast<LPARAM>(&mis));
  *height = mis.itemHeight;
}

inline void DrawItem(HWND control, UINT ctlType, HDC dc, int index, ULONG_PTR data, UINT state, RECT rc,
                     HFONT font = nullptr) {
  DRAWITEMSTRUCT dis{};
  dis.CtlType = ctlType;
  dis.CtlID = static_cast<UINT>(GetDlgCtrlID(control));
  dis.itemID = static_cast<UINT>(index);
  dis.itemAction = ODA_DRAWENTIRE;
  dis.itemState = state;
  dis.hwndItem = control;
  dis.hDC = dc;
  dis.rcItem = rc;
  dis.itemData = data;
  HGDIOBJ old = dc && font ? SelectObject(dc, font) : nullptr;
  SendMessageW(GetParent(control), WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
  if (old) SelectObject(dc, old);
}

}  // namespace plat::wm
