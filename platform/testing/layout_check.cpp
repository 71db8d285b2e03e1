// The layout check of painted pages and dialogs (see layout_check.h).
#include "layout_check.h"

#include <plat/machine.h>
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

namespace plat::uitest {

namespace {

std::u16string WindowTextOf(HWND w) {
  WCHAR text[512] = {};
  GetWindowTextW(w, text, 512);
  return text;
}
std::string Narrow(const std::u16string& s) { return plat::Utf8(s); }

}  // namespace

std::vector<std::string> LayoutFaults(HWND window, double stretch) {
  struct Item {
    HWND w;
    int id;
    RECT r;
    std::u16string cls;
    LONG style;
  };
  std::vector<Item> items;
  RECT client;
  GetClientRect(window, &client);
  for (HWND c = GetWindow(window, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    if (!IsWindowVisible(c)) continue;
    WCHAR cls[64] = {};
    GetClassNameW(c, cls, 64);
    RECT r;
    GetWindowRect(c, &r);
    MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&r), 2);
    if (r.left > r.right) std::swap(r.left, r.right);  // a mirrored window
    std::u16string name = cls;
    std::transform(name.begin(), name.end(), name.begin(), [](char16_t ch) { return ch < 128 ? (char16_t)tolower(ch) : ch; });
    if (name == u"combobox") {  // the closed field; the list drops over the page
      const LRESULT field = SendMessageW(c, CB_GETITEMHEIGHT, (WPARAM)-1, 0);
      r.bottom = std::min<LONG>(r.bottom, r.top + (LONG)field + 8);
    }
    items.push_back({c, GetDlgCtrlID(c), r, name, GetWindowLongW(c, GWL_STYLE)});
  }
  std::vector<std::string> faults;
  auto where = [&](const Item& i) { return "control " + std::to_string(i.id) + " \"" + Narrow(WindowTextOf(i.w)) + "\""; };
  auto isGroup = [](const Item& i) { return i.cls == u"button" && (i.style & BS_TYPEMASK) == BS_GROUPBOX; };
  for (const Item& i : items) {
    if (i.r.left < client.left || i.r.top < client.top || i.r.right > client.right || i.r.bottom > client.bottom)
      faults.push_back(where(i) + " leaves the window");
    const std::u16string text = WindowTextOf(i.w);
    // A text the language DLL lacks shows as "id:<n> missing!".
    std::vector<std::u16string> shown{text};
    const bool list = i.cls == u"listbox";
    if (list || i.cls == u"combobox") {
      const LRESULT n = SendMessageW(i.w, list ? LB_GETCOUNT : CB_GETCOUNT, 0, 0);
      for (LRESULT k = 0; k < n; ++k) {
        WCHAR item[512] = {};
        if (SendMessageW(i.w, list ? LB_GETTEXTLEN : CB_GETLBTEXTLEN, (WPARAM)k, 0) < 512)
          SendMessageW(i.w, list ? LB_GETTEXT : CB_GETLBTEXT, (WPARAM)k, reinterpret_cast<LPARAM>(item));
        shown.push_back(item);
      }
    }
    for (const std::u16string& t : shown)
      if (t.find(u"missing!") != std::u16string::npos) faults.push_back(where(i) + " shows " + Narrow(t));
    if (text.empty() || list || i.cls == u"combobox" || i.cls == u"edit") continue;
    HDC dc = GetDC(i.w);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(i.w, WM_GETFONT, 0, 0)));
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    SIZE extent{};
    GetTextExtentPoint32W(dc, text.c_str(), (int)text.size(), &extent);
    extent.cx = (LONG)(extent.cx * stretch + 0.5);
    const LONG width = i.r.right - i.r.left, height = i.r.bottom - i.r.top;
    if (i.cls == u"button") {
      const UINT type = (UINT)(i.style & BS_TYPEMASK);
      const bool box = type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_RADIOBUTTON ||
                       type == BS_AUTORADIOBUTTON || type == BS_3STATE || type == BS_AUTO3STATE;
      const LONG room = isGroup(i) ? width - 16 : box && !(i.style & BS_PUSHLIKE) ? width - 18 : width - 6;
      if (!isGroup(i) && (i.style & BS_MULTILINE)) {
        // A wrapped label: its lines in the room beside the mark, within the height.
        RECT need{0, 0, (LONG)(room / stretch), 0};
        DrawTextW(dc, text.c_str(), (int)text.size(), &need, DT_CALCRECT | DT_WORDBREAK);
        need.right = (LONG)(need.right * stretch + 0.5);
        if (need.right > room || need.bottom > height)
          faults.push_back(where(i) + " is cut: needs " + std::to_string(need.right) + "x" +
                           std::to_string(need.bottom) + " of " + std::to_string(room) + "x" + std::to_string(height));
      } else if (extent.cx > room) {
        faults.push_back(where(i) + " is cut: " + std::to_string(extent.cx) + " > " + std::to_string(room));
      }
      if (!isGroup(i) && tm.tmHeight > height)
        faults.push_back(where(i) + " is too low: " + std::to_string(tm.tmHeight) + " > " + std::to_string(height));
    } else if (i.cls == u"static" && (i.style & SS_TYPEMASK) <= SS_RIGHT) {
      RECT need{0, 0, (LONG)(width / stretch), 0};
      DrawTextW(dc, text.c_str(), (int)text.size(), &need, DT_CALCRECT | DT_WORDBREAK);
      need.right = (LONG)(need.right * stretch + 0.5);
      if (need.right > width || need.bottom > height)
        faults.push_back(where(i) + " is cut: needs " + std::to_string(need.right) + "x" + std::to_string(need.bottom) +
                         " of " + std::to_string(width) + "x" + std::to_string(height));
    }
    SelectObject(dc, old);
    ReleaseDC(i.w, dc);
  }
  for (size_t a = 0; a < items.size(); ++a)
    for (size_t b = a + 1; b < items.size(); ++b) {
      const Item &x = items[a], &y = items[b];
      RECT both;
      if (!IntersectRect(&both, &x.r, &y.r)) continue;
      if (isGroup(x) || isGroup(y)) {
        const Item& g = isGroup(x) ? x : y;
        const Item& o = isGroup(x) ? y : x;
        if (isGroup(o) || !EqualRect(&both, &o.r)) faults.push_back(where(o) + " crosses the edge of " + where(g));
        continue;
      }
      faults.push_back(where(x) + " overlaps " + where(y));
    }
  return faults;
}

}  // namespace plat::uitest
