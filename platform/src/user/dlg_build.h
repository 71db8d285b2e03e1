// Dialog templates made in code, for the platform's own dialogs: the
// property sheet and the common dialogs. Coordinates are dialog units of
// the system font (the templates set no font).
#pragma once

#include <string>
#include <string_view>

#include "wm_window.h"

namespace plat::wm {

inline DialogTemplate CodeDialog(DWORD style, DWORD exStyle, short cx, short cy, std::u16string_view caption) {
  DialogTemplate t;
  t.style = style;
  t.exStyle = exStyle;
  t.cx = cx;
  t.cy = cy;
  t.caption = caption;
  return t;
}

// A visible child control of one of the predefined classes (res::kClass*).
inline void AddControl(DialogTemplate* t, WORD classOrdinal, int id, DWORD style, short x, short y, short cx, short cy,
                       std::u16string_view text = {}) {
  res::DialogItem item;
  item.style = WS_CHILD | WS_VISIBLE | style;
  item.x = x;
  item.y = y;
  item.cx = cx;
  item.cy = cy;
  item.id = static_cast<DWORD>(id);
  item.windowClass.isOrdinal = true;
  item.windowClass.ordinal = classOrdinal;
  item.text.text = text;
  t->items.push_back(std::move(item));
}

// ---- The common dialogs (dlg_commdlg.cpp) ----
// Their answer to CommDlgExtendedError.
void SetCommDlgError(DWORD error);
// A common dialog's frame: a modal popup with a caption.
DialogTemplate CommonDialogTemplate(short cx, short cy, std::u16string_view caption);
// Runs a common dialog owned by `owner`; the error is CDERR_DIALOGFAILURE
// when it cannot be made (the result is then negative), else 0.
INT_PTR RunCommonDialog(const DialogTemplate& t, HWND owner, DLGPROC proc, LPARAM param);

}  // namespace plat::wm
