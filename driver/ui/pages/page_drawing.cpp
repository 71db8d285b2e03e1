// Drawing helpers of the settings pages: pictures centred in their control,
// the scaled layout preview, and the owner-drawn list items with a mark.
#include <strsafe.h>

#include <algorithm>
#include <vector>

#include "page_framework.h"

#include <commctrl.h>
#include <prsht.h>

// Gives the settings pages their shared window and drawing helpers: change reports, label texts,
// help, tooltips, pictures and list rows. The drawing functions paint into the caller's device
// context and put back the colours they change there. Bitmaps loaded here are deleted here, while
// those passed in stay the caller's to delete. MeasureListItem and DrawMarkedListItem work out the
// row height by the same rule and must be changed together.
void NotifyChanged(HWND page) { SendMessageW(GetParent(page), PSM_CHANGED, (WPARAM)page, 0); }

void ShowPageIcon(HWND window, int id, bool show) {
  if (HWND icon = GetDlgItem(window, id)) ShowWindow(icon, show ? SW_SHOW : SW_HIDE);
}

// A string that is missing or empty leaves the control with the text it has, and a title number of
// 0 leaves the title. Text beyond 255 characters is cut off.
void SetDialogTexts(HWND window, HMODULE module, UINT titleId, const LabelText* labels, size_t count) {
  WCHAR text[256];
  if (titleId && LoadStringW(module, titleId, text, 256) > 0) SetWindowTextW(window, text);
  for (size_t i = 0; i < count; ++i) {
    HWND control = GetDlgItem(window, labels[i].control);
    if (control && LoadStringW(module, labels[i].string, text, 256) > 0) SetWindowTextW(control, text);
  }
}

void ShowControlHelp(HWND window, LPARAM helpInfo, const HelpEntry* table, size_t count) {
  auto* info = reinterpret_cast<HELPINFO*>(helpInfo);
  if (!info) return;
  for (size_t i = 0; i < count; ++i)
    if (table[i].control == info->iCtrlId) ShowPageHelp(window, table[i].context);
}

void AnswerToolTip(NMHDR* header, const std::function<void(int icon, WCHAR (&text)[1024])>& fill) {
  auto* info = reinterpret_cast<NMTTDISPINFOW*>(header);
  // The tooltip reads the text after this function has returned, so the buffer must outlive the
  // call. Each thread has its own, and the next request on that thread overwrites it.
  static thread_local WCHAR text[1024];
  text[0] = 0;
  // Only with TTF_IDISHWND is idFrom a window handle; otherwise `fill` is not called and the text
  // stays empty.
  if (info->uFlags & TTF_IDISHWND) fill(GetDlgCtrlID(reinterpret_cast<HWND>(header->idFrom)), text);
  info->lpszText = text;
}

void DrawResourceBitmapCentred(HDC dc, HMODULE module, int bitmapId, const RECT& r) {
  if (!module || !bitmapId) return;
  HBITMAP bitmap = LoadBitmapW(module, MAKEINTRESOURCEW(bitmapId));
  BITMAP info{};
  if (!bitmap || !GetObjectW(bitmap, sizeof(info), &info)) {
    if (bitmap) DeleteObject(bitmap);
    return;
  }
  RECT at;
  // A picture 20 wide in a control 100 wide that starts at 10 goes to 10 + 80 / 2 = 50. A picture
  // larger than the control sticks out equally on both sides.
  at.left = r.left + ((r.right - r.left) - info.bmWidth) / 2;
  at.top = r.top + ((r.bottom - r.top) - info.bmHeight) / 2;
  at.right = at.left + info.bmWidth;
  at.bottom = at.top + info.bmHeight;
  DrawBitmapInRect(dc, bitmap, at);
  DeleteObject(bitmap);
}

// Composes the preview in a memory bitmap and copies it over in one step, so the user does not see
// the separate drawing steps. At 100 percent the picture is neither whitened at its edges nor
// framed.
void DrawScaledPreview(HDC dc, HBITMAP bitmap, const RECT& rect, int percent) {
  const int w = rect.right - rect.left, h = rect.bottom - rect.top;
  if (w <= 0 || h <= 0) return;
  HDC memory = CreateCompatibleDC(dc);
  HBITMAP target = memory ? CreateCompatibleBitmap(dc, w, h) : nullptr;
  if (!memory || !target) {
    if (target) DeleteObject(target);
    if (memory) DeleteDC(memory);
    return;
  }
  HGDIOBJ old = SelectObject(memory, target);
  RECT all{0, 0, w, h};
  // A new compatible bitmap has undefined contents; the white also shows around a smaller picture
  // and when the pixels cannot be read.
  FillRect(memory, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  SIZE size{};
  std::vector<BYTE> pixels;
  BITMAPINFOHEADER header{};
  if (GetDib24(dc, bitmap, &size, &pixels, &header)) {
    BITMAPINFO bi{};
    bi.bmiHeader = header;
    const int shownW = (int)std::min<LONG>(w, size.cx), shownH = (int)std::min<LONG>(h, size.cy);
    if (percent == 100) {
      // The lower-left area of the picture, unscaled.
      SetDIBitsToDevice(memory, 0, h - shownH, (DWORD)shownW, (DWORD)shownH, 0, 0, 0, (UINT)size.cy, pixels.data(),
                        &bi, DIB_RGB_COLORS);
    } else {
      // A white margin inside the picture keeps its edge off the frame.
      const int stride = (int)(((size_t)size.cx * 3 + 3) & ~(size_t)3);
      for (int row = 0; row < size.cy; ++row) {
        // Rows are padded to a multiple of four bytes: 101 pixels take 303 bytes and a stride of
        // 304.
        BYTE* line = pixels.data() + (size_t)row * (size_t)stride;
        // Of 100 rows, 0 to 2 and 98 to 99 turn white entirely; the others lose just their first
        // and last pixel.
        if (row <= 2 || row >= size.cy - 2) {
          std::fill(line, line + size.cx * 3, 0xFF);
        } else {
          std::fill(line, line + 3, 0xFF);
          std::fill(line + (size.cx - 1) * 3, line + size.cx * 3, 0xFF);
        }
      }
      // At 50 percent a control 200 wide gets a picture 100 wide at its upper left. At 150 percent
      // the picture is 300 wide and the memory bitmap cuts it off.
      const int scaledW = w * percent / 100, scaledH = h * percent / 100;
      int mode = SetStretchBltMode(memory, COLORONCOLOR);
      StretchDIBits(memory, 0, 0, scaledW, scaledH, 0, 0, shownW, shownH, pixels.data(), &bi, DIB_RGB_COLORS,
                    SRCCOPY);
      SetStretchBltMode(memory, mode);
      // The frame is drawn after the picture, which would otherwise cover it.
      HGDIOBJ pen = SelectObject(memory, GetStockObject(BLACK_PEN));
      MoveToEx(memory, 0, 0, nullptr);
      LineTo(memory, w - 1, 0);
      LineTo(memory, w - 1, h - 1);
      LineTo(memory, 0, h - 1);
      LineTo(memory, 0, 0);
      SelectObject(memory, pen);
    }
  }
  BitBlt(dc, rect.left, rect.top, w, h, memory, 0, 0, SRCCOPY);
  // The bitmap has to be out of the device context before it can be deleted.
  SelectObject(memory, old);
  DeleteObject(target);
  DeleteDC(memory);
}

namespace {

// Twelve points in pixels: 16 at 96 dots per inch, 24 at 144. Without a device context 16 is
// assumed.
int TwelvePointPixels(HWND control) {
  HDC dc = GetDC(control);
  int h = dc ? GetDeviceCaps(dc, LOGPIXELSY) * 12 / 72 : 16;
  if (dc) ReleaseDC(control, dc);
  return h;
}

}  // namespace

void MeasureListItem(HWND page, MEASUREITEMSTRUCT* item) {
  if (!item) return;
  HWND control = GetDlgItem(page, (int)item->CtlID);
  // Rows are at least 16 pixels high, and the page stands in for a control that cannot be found.
  item->itemHeight = (UINT)std::max(16, TwelvePointPixels(control ? control : page));
}

void DrawMarkedListItem(HWND page, const DRAWITEMSTRUCT* item, HBITMAP mark, const WCHAR* text) {
  if (!item || !item->hDC) return;
  int h = GetDeviceCaps(item->hDC, LOGPIXELSY) * 12 / 72;
  int scale = 1;
  // The mark grows in whole steps only: a row of 24 keeps scale 1, and one of 32 doubles it.
  if (h <= 16) h = 16;
  else scale = h / 16;
  // Sets the height of the list's rows again from the device being drawn on, which may differ from
  // the one measured earlier.
  if (item->hwndItem) SendMessageW(item->hwndItem, CB_SETITEMHEIGHT, 0, h);
  (void)page;
  COLORREF back, fore;
  if (item->itemState & ODS_SELECTED) {
    back = GetSysColor(COLOR_HIGHLIGHT);
    fore = GetSysColor(COLOR_HIGHLIGHTTEXT);
  } else if (item->itemState & ODS_DISABLED) {
    back = GetSysColor(COLOR_BTNFACE);
    fore = GetSysColor(COLOR_GRAYTEXT);
  } else {
    back = GetSysColor(COLOR_WINDOW);
    fore = GetSysColor(COLOR_WINDOWTEXT);
  }
  const LONG top = item->rcItem.top;
  RECT row{-16, top, item->rcItem.right, top + h};
  HBRUSH brush = CreateSolidBrush(back);
  if (brush) {
    FillRect(item->hDC, &row, brush);
    DeleteObject(brush);
  }
  WCHAR shown[256] = {};
  // Text from the caller wins over the item's own, which lets a page show something other than the
  // selection.
  if (text && text[0]) {
    StringCchCopyW(shown, 256, text);
  } else if (item->hwndItem && item->itemID != (UINT)-1) {
    LRESULT length = SendMessageW(item->hwndItem, CB_GETLBTEXTLEN, item->itemID, 0);
    // CB_GETLBTEXT takes no buffer size, so the length is checked first: 255 characters and the
    // terminator just fit. An error is negative and leaves the text empty.
    if (length >= 0 && length < 256) SendMessageW(item->hwndItem, CB_GETLBTEXT, item->itemID, reinterpret_cast<LPARAM>(shown));
  }
  COLORREF oldFore = SetTextColor(item->hDC, fore);
  COLORREF oldBack = SetBkColor(item->hDC, back);
  TextOutW(item->hDC, h - 12, top + h / 6, shown, lstrlenW(shown));
  SetBkColor(item->hDC, oldBack);
  SetTextColor(item->hDC, oldFore);
  BITMAP info{};
  if (mark && GetObjectW(mark, sizeof(info), &info)) {
    // In taller rows the mark moves down a tenth of the height, 3 pixels for a row of 32.
    LONG markTop = h > 16 ? top + h / 10 : top;
    RECT at{-16, markTop, -16 + info.bmWidth * scale, markTop + info.bmHeight * scale};
    DrawBitmapInRect(item->hDC, mark, at);
  }
}
